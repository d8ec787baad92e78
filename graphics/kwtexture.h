// GPU texture: storage reserved once, refilled as often as needed, drawn as a
// textured rectangle in the top-left-origin pixel coordinates of kwSetupScreen.
//
// Uses rectangle textures (exact size, coordinates in texels) when the driver
// offers GL_ARB_texture_rectangle, power-of-two textures (padded storage,
// normalised coordinates, a one-texel inset when drawn) otherwise. Data is
// unsigned bytes, rows packed without padding; the first row is drawn at the
// top edge. Drawing is tinted by the current colour (GL_MODULATE) and does not
// switch blending on. Every call except the constructor needs the window's
// OpenGL context; main thread only. No OpenGL errors are checked.
#pragma once

#include "graphics/kwgl.h"
#include "utils/kwexport.h"

class KW_API kwTexture {
 public:
  kwTexture();
  // Copies start empty: two textures never share a GL name.
  kwTexture(const kwTexture& other);
  // Changes nothing: the target keeps its own texture and state.
  kwTexture& operator=(const kwTexture& other);
  ~kwTexture();

  // Reserves w x h storage (contents undefined) in a new GL texture, deleting
  // the old one. Pass GL_LUMINANCE, GL_RGB or GL_RGBA.
  void allocate(int w, int h, int internalGlFormat);
  // Uploads w x h pixels; data larger than the storage is refused with a message.
  void loadData(unsigned char* data, int w, int h, int glFormat);
  // Copies the window region with top-left corner (x, y), drawn upright later.
  void loadScreenData(int x, int y, int w, int h);
  // Anchored by the rectangle mode; sizes are truncated to whole pixels. A
  // texture without a GL name draws nothing.
  void draw(float x, float y, float w, float h);
  void draw(float x, float y);
  // Deletes the GL texture and forgets the data size.
  void clear();

  GLenum textureTarget;
  float texCoordMaxX;
  float texCoordMaxY;
  int allocatedWidth;
  int allocatedHeight;
  int width;
  int height;
  GLuint textureName;
  bool flipped;

 private:
  // Takes the size of a w x h upload and the extents it gives; refuses, with
  // the message, data larger than the storage.
  bool acceptUpload(int w, int h);
};
