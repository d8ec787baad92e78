// Offscreen canvases over framebuffer objects (OpenGL 3.0 names, which GLEW
// gives for GL_ARB_framebuffer_object too).
//
// Every limit is asked of the driver before anything is made, so a refused
// allocation leaves no OpenGL error; the one error allocation reads is the
// driver running out of memory. The open canvases are kept innermost last,
// so that end() can tell a canvas ended out of order.

#include "graphics/kwfbo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/kwgraphicsframe.h"
#include "graphics/kwgraphicsstate.h"
#include "graphics/kwimage.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

// The canvases begun and not yet ended, the innermost last.
std::vector<kwFbo*> openCanvases;

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

bool haveFramebuffers() { return GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object; }

// The two formats that allocate() also checks for float-texture support.
bool isFloatFormat(int format) { return format == GL_RGBA16F || format == GL_RGBA32F; }

// The four formats allocate() accepts; formatName below is only right for these, as its default
// names the last one.
bool isCanvasFormat(int format) {
  return format == GL_RGBA || format == GL_RGB || isFloatFormat(format);
}

GLint intLimit(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The longest side a canvas may have: what the texture, the renderbuffers and
// the viewport all accept.
int largestSide(GLenum textureTarget) {
  // GL_MAX_VIEWPORT_DIMS fills two values, the widest and the tallest viewport.
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  // Rectangle textures have their own size limit, separate from the one for GL_TEXTURE_2D.
  const GLint texture = intLimit(textureTarget == GL_TEXTURE_RECTANGLE_ARB
                                     ? GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB
                                     : GL_MAX_TEXTURE_SIZE);
  // The smallest limit wins: texture 16384, renderbuffer 8192 and viewport 16384 x 16384 give
  // 8192.
  return std::min({texture, intLimit(GL_MAX_RENDERBUFFER_SIZE), viewport[0], viewport[1]});
}

// The most samples a renderbuffer of the format may have.
int largestSampleCount(int format) {
  // GL_MAX_SAMPLES is the general ceiling; where the driver answers per format, its own list
  // replaces it.
  GLint samples = intLimit(GL_MAX_SAMPLES);
  if (GLEW_ARB_internalformat_query) {
    GLint count = 0;
    // The first query gives how many sample counts the format supports, the second fills them; a
    // count of 0 means the format cannot be multisampled, so any request above 0 is refused.
    glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count > 0) {
      std::vector<GLint> counts(count);
      glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, count, counts.data());
      samples = *std::max_element(counts.begin(), counts.end());
    } else {
      samples = 0;
    }
  }
  return samples;
}

const char* formatName(int format) {
  switch (format) {
    case GL_RGBA: return "GL_RGBA";
    case GL_RGB: return "GL_RGB";
    case GL_RGBA16F: return "GL_RGBA16F";
    default: return "GL_RGBA32F";
  }
}

// Clears the bound framebuffer to transparent black, keeping the clear values.
void clearBound() {
  // The caller's clear colour and depth are read first and put back after, so a background set
  // through glClearColor survives the canvas's own clear.
  GLfloat colour[4];
  GLfloat depth = 1.0f;
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glClearDepth(depth);
}

// With samples 0 this is an ordinary single-sampled renderbuffer; the renderbuffer binding is left
// at 0 afterwards.
GLuint makeRenderbuffer(int samples, GLenum format, int w, int h) {
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  glBindRenderbuffer(GL_RENDERBUFFER, name);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return name;
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

void kwEndOpenCanvases() {
  // Each end() here is on the innermost canvas, so none is refused, each pops itself and restores
  // the canvas it was begun in, and the loop ends.
  if (openCanvases.empty()) return;
  kwLogOut(KW_LOG_WARNING, "kwFbo: %zu canvas(es) still begun when draw() returned; they are ended\n",
              openCanvases.size());
  while (!openCanvases.empty()) openCanvases.back()->end();
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwFbo::kwFbo()
    : drawBuffer_(0),
      resolveBuffer_(0),
      colorSamples_(0),
      depth_(0),
      width_(0),
      height_(0),
      samples_(0),
      savedDrawBinding_(0),
      savedReadBinding_(0),
      savedViewport_{0, 0, 0, 0},
      savedMatrixMode_(GL_MODELVIEW),
      savedProjection_{},
      savedModelView_{},
      savedMatrixDepth_(0) {}

// Delegating to the default constructor leaves the copy unallocated, so two destructors never
// delete the same GL names.
kwFbo::kwFbo(const kwFbo&) : kwFbo() {}

// The target keeps its own GL objects and state; nothing is taken from the source.
kwFbo& kwFbo::operator=(const kwFbo&) { return *this; }

// end() refuses while a canvas begun later is open, so the ones begun inside this one are ended
// first, innermost out, before this one.
kwFbo::~kwFbo() {
  if (isOpen()) {
    while (openCanvases.back() != this) openCanvases.back()->end();
    end();
  }
  release();
}

// A linear search through the begun canvases, as few are expected open at once.
bool kwFbo::isOpen() const {
  return std::find(openCanvases.begin(), openCanvases.end(), this) != openCanvases.end();
}

// Only nonzero names are deleted and every name is then zeroed, so a second release() does
// nothing.
void kwFbo::release() {
  if (drawBuffer_ != 0) glDeleteFramebuffers(1, &drawBuffer_);
  if (resolveBuffer_ != 0) glDeleteFramebuffers(1, &resolveBuffer_);
  if (colorSamples_ != 0) glDeleteRenderbuffers(1, &colorSamples_);
  if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
  drawBuffer_ = resolveBuffer_ = colorSamples_ = depth_ = 0;
  texture_.clear();
  texture_.allocatedWidth = texture_.allocatedHeight = 0;
  texture_.texCoordMaxX = texture_.texCoordMaxY = 0.0f;
  width_ = height_ = samples_ = 0;
}

// Every check that can refuse comes before any GL object is made.
bool kwFbo::allocate(int w, int h, int internalFormat, int numSamples) {
  if (isOpen()) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: the canvas is begun; end it before allocating it again\n");
    return false;
  }
  // Releasing first means a refused call leaves the canvas unallocated rather than keeping the
  // earlier one.
  release();
  if (!haveFramebuffers()) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: the driver offers no framebuffer objects; no canvas is made\n");
    return false;
  }
  if (!isCanvasFormat(internalFormat)) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: format 0x%X is not GL_RGBA, GL_RGB, GL_RGBA16F or GL_RGBA32F; "
                "no canvas is made\n",
                static_cast<unsigned>(internalFormat));
    return false;
  }
  // Float colour needs OpenGL 3.0 or GL_ARB_texture_float.
  if (isFloatFormat(internalFormat) && !GLEW_VERSION_3_0 && !GLEW_ARB_texture_float) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: the driver offers no float textures for %s; no canvas is made\n",
                formatName(internalFormat));
    return false;
  }
  const int largest = largestSide(texture_.textureTarget);
  // With a limit of 8192, sides 0 and 8193 are both refused, and so is any negative side.
  if (w < 1 || h < 1 || w > largest || h > largest) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: a canvas of %d x %d pixels cannot be made (sides from 1 to %d)\n",
                w, h, largest);
    return false;
  }
  if (numSamples < 0) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: %d samples; give 0 for a plain canvas or more for a "
                "multisampled one\n",
                numSamples);
    return false;
  }
  if (numSamples > 0) {
    // The sample limit is queried only when multisampling is asked for.
    const int most = largestSampleCount(internalFormat);
    if (numSamples > most) {
      kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: %d samples are more than the driver gives for %s (at most "
                  "%d); no canvas is made\n",
                  numSamples, formatName(internalFormat), most);
      return false;
    }
  }

  // Another canvas may be begun while this one allocates, so both of its bindings are saved here
  // and put back below.
  GLint previousDraw = 0, previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  // The one error to read is running out of memory: older ones are not ours.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++) {
  }

  texture_.allocate(w, h, internalFormat);
  // The flag makes kwTexture draw the canvas upright, since OpenGL fills it bottom row first.
  texture_.flipped = true;
  // Power-of-two storage is larger than the canvas, which fills its corner.
  if (texture_.textureTarget == GL_TEXTURE_2D) {
    // A 400 x 300 canvas in 512 x 512 storage gives 0.78125 and 0.5859375.
    texture_.texCoordMaxX = static_cast<float>(w) / static_cast<float>(texture_.allocatedWidth);
    texture_.texCoordMaxY = static_cast<float>(h) / static_cast<float>(texture_.allocatedHeight);
  }
  // Depth takes the same sample count as colour, as a framebuffer whose attachments differ in
  // samples is not complete.
  depth_ = makeRenderbuffer(numSamples, GL_DEPTH_COMPONENT24, w, h);
  glGenFramebuffers(1, &drawBuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, drawBuffer_);
  // A multisampled canvas draws into a colour renderbuffer and keeps the texture on a second
  // framebuffer for resolve(); a plain one draws straight into the texture.
  if (numSamples > 0) {
    colorSamples_ = makeRenderbuffer(numSamples, internalFormat, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorSamples_);
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture_.textureTarget,
                           texture_.textureName, 0);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Only a complete framebuffer is cleared, giving a new canvas transparent black colour and depth
  // 1.
  if (status == GL_FRAMEBUFFER_COMPLETE) clearBound();
  // The resolve framebuffer is made only when the first is complete, and its status replaces the
  // first, so success needs both complete.
  if (status == GL_FRAMEBUFFER_COMPLETE && numSamples > 0) {
    glGenFramebuffers(1, &resolveBuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveBuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture_.textureTarget,
                           texture_.textureName, 0);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) clearBound();
  }
  // Binding GL_FRAMEBUFFER above set both targets, so each is put back to its own earlier
  // framebuffer.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousDraw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, previousRead);

  // After the drain above, any error read here comes from this allocation's calls.
  const GLenum error = glGetError();
  if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
    if (error == GL_OUT_OF_MEMORY) {
      kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: the driver ran out of memory for a %d x %d %s canvas; no "
                  "canvas is made\n",
                  w, h, formatName(internalFormat));
    } else {
      kwLogOut(KW_LOG_ERROR, "kwFbo::allocate: the driver cannot draw into a %d x %d %s canvas with %d "
                  "samples (status 0x%X, error 0x%X); no canvas is made\n",
                  w, h, formatName(internalFormat), numSamples, status, error);
    }
    // Deletes whatever was made before the failure.
    release();
    return false;
  }
  // Sizes are stored only on success, after any release() that zeroes them.
  width_ = w;
  height_ = h;
  samples_ = numSamples;
  return true;
}

bool kwFbo::isAllocated() const { return drawBuffer_ != 0; }

int kwFbo::getWidth() const { return width_; }

int kwFbo::getHeight() const { return height_; }

void kwFbo::begin() {
  if (!isAllocated()) {
    kwLogOut(KW_LOG_WARNING, "kwFbo::begin: the canvas is not allocated; drawing goes where it went\n");
    return;
  }
  if (isOpen()) {
    kwLogOut(KW_LOG_WARNING, "kwFbo::begin: the canvas is begun already; drawing goes where it went\n");
    return;
  }
  // Everything begin() changes is read before it changes it: both bindings, viewport, matrix mode,
  // both matrices and the matrix depth.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDrawBinding_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedReadBinding_);
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  glGetIntegerv(GL_MATRIX_MODE, &savedMatrixMode_);
  glGetFloatv(GL_PROJECTION_MATRIX, savedProjection_);
  glGetFloatv(GL_MODELVIEW_MATRIX, savedModelView_);
  savedMatrixDepth_ = kwGraphics().matrixDepth;
  // Pushed innermost last, which end() and kwEndOpenCanvases rely on.
  openCanvases.push_back(this);

  // Binding GL_FRAMEBUFFER points both drawing and reading at the canvas.
  glBindFramebuffer(GL_FRAMEBUFFER, drawBuffer_);
  glViewport(0, 0, width_, height_);
  // kwLoadPixelView gives a fresh transform with y downward from the canvas's top-left corner.
  kwLoadPixelView(width_, height_);
}

void kwFbo::end() {
  if (!isOpen()) {
    kwLogOut(KW_LOG_WARNING, "kwFbo::end: the canvas was not begun; nothing changes\n");
    return;
  }
  if (openCanvases.back() != this) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::end: a canvas begun after this one is still open; end it first\n");
    return;
  }
  // Popped before resolve and restore, so the canvas counts as ended from here on.
  openCanvases.pop_back();
  // Resolve runs while the canvas's state is still in force; it puts back its own bindings.
  if (samples_ > 0) resolve();
  restoreSaved();
}

void kwFbo::restoreSaved() {
  // Matrices pushed inside the canvas and never popped go, as at a frame's start.
  kwGraphicsState& graphics = kwGraphics();
  glMatrixMode(GL_MODELVIEW);
  // Each pop lowers the shared depth in step, down to what begin() saw; popping before the loads
  // keeps glPopMatrix from overwriting the saved modelview.
  for (; graphics.matrixDepth > savedMatrixDepth_; graphics.matrixDepth--) glPopMatrix();
  glLoadMatrixf(savedModelView_);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(savedProjection_);
  // The mode found at begin() is set last, after both matrices are loaded.
  glMatrixMode(savedMatrixMode_);
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedDrawBinding_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, savedReadBinding_);
}

void kwFbo::resolve() {
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, drawBuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveBuffer_);
  // The whole canvas at the same size, so each multisampled pixel lands on its texel.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The bindings found on entry are put back, so resolve() also works while the canvas is still
  // begun.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
}

void kwFbo::draw(float x, float y) {
  // Draws at the canvas's own size.
  draw(x, y, static_cast<float>(width_), static_cast<float>(height_));
}

void kwFbo::draw(float x, float y, float w, float h) {
  if (!isAllocated()) return;
  // The texture is attached to the framebuffer being drawn into, so it cannot be sampled until
  // end().
  if (isOpen()) {
    kwLogOut(KW_LOG_ERROR, "kwFbo::draw: the canvas is begun; end it before drawing it\n");
    return;
  }
  texture_.draw(x, y, w, h);
}

kwTexture& kwFbo::getTexture() { return texture_; }

bool kwFbo::readToPixels(kwImage& image) {
  if (!isAllocated()) {
    kwLogOut(KW_LOG_WARNING, "kwFbo::readToPixels: the canvas is not allocated; the image is unchanged\n");
    return false;
  }
  // Four bytes a pixel; size_t keeps a large row count times row bytes from overflowing int.
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  std::vector<unsigned char> pixels;
  try {
    // A failed resize throws std::bad_alloc, caught here before any GL state changes.
    pixels.resize(rowBytes * height_);
  } catch (const std::bad_alloc&) {
    kwLogOut(KW_LOG_WARNING, "kwFbo::readToPixels: out of memory for %d x %d pixels; the image is unchanged\n",
                width_, height_);
    return false;
  }
  // A canvas still begun has its newest drawing in the multisampled buffer.
  if (samples_ > 0 && isOpen()) resolve();

  // The read binding, pack alignment and pixel pack buffer are saved here and each is put back
  // after the read.
  GLint read = 0, alignment = 4, packBuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  // A multisampled canvas is read from the resolved texture's framebuffer, as glReadPixels refuses
  // a multisampled one.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ > 0 ? resolveBuffer_ : drawBuffer_);
  // Alignment 1 keeps rows exactly rowBytes apart, as the row swap below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, glReadPixels would treat the pointer as an offset into that buffer,
  // so it is unbound for the read.
  if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);

  // OpenGL's rows run from the bottom up.
  std::vector<unsigned char> row(rowBytes);
  // Rows swap pairwise from the outside in: height 5 swaps 0 with 4 and 1 with 3, leaving row 2;
  // height 1 swaps nothing.
  for (int top = 0, bottom = height_ - 1; top < bottom; top++, bottom--) {
    unsigned char* a = pixels.data() + rowBytes * top;
    unsigned char* b = pixels.data() + rowBytes * bottom;
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  image.setFromPixels(pixels.data(), width_, height_, KW_IMAGE_RGBA, true);
  // The image's size decides success, so an image that did not take the pixels reports false.
  return image.width == width_ && image.height == height_;
}
