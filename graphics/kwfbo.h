// Offscreen canvas: a framebuffer object whose colour lands in a kwTexture.
//
//   kwFbo canvas;
//   canvas.allocate(400, 300, GL_RGBA16F, 4);   // float colour, 4 samples
//   canvas.begin();                             // drawing goes to the canvas
//   kwDrawCircle(200, 150, 80);                 // its own pixels, top-left origin
//   canvas.end();                               // back to the window
//   canvas.draw(0, 0);                          // drawn upright, like a texture
//
// Between begin() and end() every drawing call lands in the canvas with the
// window's conventions: pixels from the canvas's top-left corner, y downward,
// the canvas's own size, and a fresh transform. end() puts back the viewport,
// the matrices and the framebuffer that were in force at begin(), so canvases
// nest: one begun inside another returns to it. A canvas left begun when the
// application's draw() returns is ended by the frame loop, with one line.
//
// The colour is a texture of the same target as every kwTexture (rectangle
// textures where the driver has them), so getTexture() can be drawn, bound or
// handed to a kwShader. A multisampled canvas draws into a multisampled buffer
// that end() resolves into that texture. Storage also holds a depth buffer.
// Every refused call prints one line and changes nothing, and leaves no
// OpenGL error behind. Needs framebuffer objects (OpenGL 3.0 or
// GL_ARB_framebuffer_object; float formats also GL_ARB_texture_float). Main
// thread only, with the window's context current.
#pragma once

#include "graphics/kwgl.h"
#include "graphics/kwtexture.h"
#include "utils/kwexport.h"

class kwImage;

class KW_API kwFbo {
 public:
  kwFbo();
  // Copies start empty: two canvases never share GL names.
  kwFbo(const kwFbo& other);
  // Changes nothing: the target keeps its own canvas.
  kwFbo& operator=(const kwFbo& other);
  // A canvas destroyed while begun is ended first (with every canvas begun
  // inside it).
  ~kwFbo();

  // Makes a w x h canvas of GL_RGBA, GL_RGB, GL_RGBA16F or GL_RGBA32F colour
  // with a depth buffer, cleared to transparent black, replacing any earlier
  // one. numSamples > 0 asks for a multisampled canvas (the driver may give
  // more samples than asked). A side below 1 or beyond the driver's limits,
  // another format, a format or sample count the driver lacks, or a
  // framebuffer the driver will not draw into prints one line and leaves the
  // canvas unallocated. Refused while the canvas is begun.
  bool allocate(int w, int h, int internalFormat = GL_RGBA, int numSamples = 0);
  bool isAllocated() const;
  int getWidth() const;
  int getHeight() const;

  // Drawing goes to the canvas until end(). Refused on an unallocated canvas
  // or one already begun.
  void begin();
  // Refused without a begin, or while a canvas begun after this one is open.
  void end();

  // Draws the colour upright, as kwTexture::draw does (anchored by the rect
  // mode, tinted by the colour). Nothing is drawn from an unallocated canvas;
  // a begun canvas is refused, as it cannot be read while drawn into.
  void draw(float x, float y);
  void draw(float x, float y, float w, float h);

  // The colour texture, drawn upright (its flipped flag is set); valid while
  // the canvas stays allocated.
  kwTexture& getTexture();

  // Fills the image with the canvas's RGBA pixels, row 0 the top row (float
  // colour clamped to 0..255). False, with one line, for an unallocated
  // canvas. Waits for the drawing to finish.
  bool readToPixels(kwImage& image);

 private:
  // Deletes every GL object; the canvas is unallocated after it.
  void release();
  // The multisampled buffer's pixels into the texture.
  void resolve();
  // Puts back what begin() saved.
  void restoreSaved();
  bool isOpen() const;

  kwTexture texture_;
  GLuint drawBuffer_;     // the framebuffer drawing goes to
  GLuint resolveBuffer_;  // multisampled canvases: the framebuffer holding the texture
  GLuint colorSamples_;   // multisampled canvases: the colour renderbuffer
  GLuint depth_;
  int width_;
  int height_;
  int samples_;

  // What begin() found, for end().
  GLint savedDrawBinding_;
  GLint savedReadBinding_;
  GLint savedViewport_[4];
  GLint savedMatrixMode_;
  GLfloat savedProjection_[16];
  GLfloat savedModelView_[16];
  int savedMatrixDepth_;
};
