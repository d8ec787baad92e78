// GPU texture over OpenGL 1.x, with GLEW's query for rectangle textures.
//
// The target is chosen when the object is built and chosen again by every
// allocate, which creates a new GL name anyway: a texture built before the
// window existed (when no extension can be queried) gets the true answer at
// its first allocate. Size and coordinate rules follow the target in use.

#include "graphics/kwtexture.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>

#include "graphics/kwgraphics.h"
#include "platform/log/kwlogcore.h"
#include "utils/kwmath.h"

namespace {

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

GLenum preferredTarget() {
  return GLEW_ARB_texture_rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
}

void printTooBig() {
  kwLogOut(KW_LOG_ERROR, "image data too big for allocated texture. not uploading... \n");
}

// The longest side the driver accepts for a texture of this target.
int largestSide(GLenum target) {
  GLint largest = 0;
  glGetIntegerv(
      target == GL_TEXTURE_RECTANGLE_ARB ? GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB : GL_MAX_TEXTURE_SIZE,
      &largest);
  return largest;
}

// Sizes whose conversion to int is defined: finite and inside int's range.
bool drawableSize(float w, float h) {
  constexpr float kIntRange = 2147483648.0f;  // 2^31
  return std::isfinite(w) && std::isfinite(h) && std::fabs(w) < kIntRange &&
         std::fabs(h) < kIntRange;
}

}  // namespace

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwTexture::kwTexture()
    : textureTarget(preferredTarget()),
      texCoordMaxX(0.0f),
      texCoordMaxY(0.0f),
      allocatedWidth(0),
      allocatedHeight(0),
      width(0),
      height(0),
      textureName(0),
      flipped(false) {}

kwTexture::kwTexture(const kwTexture&) : kwTexture() {}

kwTexture& kwTexture::operator=(const kwTexture&) { return *this; }

kwTexture::~kwTexture() { clear(); }

void kwTexture::allocate(int w, int h, int internalGlFormat) {
  textureTarget = preferredTarget();
  const int largest = largestSide(textureTarget);
  // Power-of-two storage rounds the sides up; the driver's limit is itself a
  // power of two, so a side within it still fits once rounded.
  if (w < 1 || h < 1 || w > largest || h > largest) {
    kwLogOut(KW_LOG_ERROR,
             "kwTexture::allocate: a texture of %d x %d pixels cannot be made (sides from 1 to "
             "%d)\n",
             w, h, largest);
    clear();
    allocatedWidth = allocatedHeight = 0;
    texCoordMaxX = texCoordMaxY = 0.0f;
    return;
  }
  if (textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
    allocatedWidth = w;
    allocatedHeight = h;
    texCoordMaxX = static_cast<float>(w);
    texCoordMaxY = static_cast<float>(h);
  } else {
    allocatedWidth = kwNextPow2(w);
    allocatedHeight = kwNextPow2(h);
    texCoordMaxX = 1.0f;
    texCoordMaxY = 1.0f;
  }

  clear();
  glGenTextures(1, &textureName);
  glEnable(textureTarget);
  glBindTexture(textureTarget, textureName);
  glTexImage2D(textureTarget, 0, internalGlFormat, allocatedWidth, allocatedHeight, 0, GL_LUMINANCE,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameterf(textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameterf(textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameterf(textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameterf(textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(textureTarget);

  width = w;
  height = h;
  flipped = false;
}

bool kwTexture::acceptUpload(int w, int h) {
  if (w > allocatedWidth || h > allocatedHeight) {
    printTooBig();
    return false;
  }
  width = w;
  height = h;
  if (textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
    texCoordMaxX = static_cast<float>(w);
    texCoordMaxY = static_cast<float>(h);
  } else {
    texCoordMaxX = static_cast<float>(w) / static_cast<float>(allocatedWidth);
    texCoordMaxY = static_cast<float>(h) / static_cast<float>(allocatedHeight);
  }
  return true;
}

void kwTexture::loadData(unsigned char* data, int w, int h, int glFormat) {
  if (!acceptUpload(w, h)) return;

  GLint prevAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(textureTarget);
  glBindTexture(textureTarget, textureName);
  glTexSubImage2D(textureTarget, 0, 0, 0, w, h, glFormat, GL_UNSIGNED_BYTE, data);
  glDisable(textureTarget);
  glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlignment);
  flipped = false;
}

void kwTexture::loadScreenData(int x, int y, int w, int h) {
  const int glY = glutGet(GLUT_WINDOW_HEIGHT) - y - h;
  flipped = true;
  if (!acceptUpload(w, h)) return;

  glEnable(textureTarget);
  glBindTexture(textureTarget, textureName);
  glCopyTexSubImage2D(textureTarget, 0, 0, 0, x, glY, w, h);
  glDisable(textureTarget);
}

void kwTexture::draw(float x, float y, float w, float h) {
  // Without a GL texture the quad would show as a plain rectangle of the
  // current colour.
  if (textureName == 0) return;
  if (!drawableSize(w, h)) {
    kwLogOut(KW_LOG_WARNING, "kwTexture::draw: cannot draw at a size of %g x %g\n", w, h);
    return;
  }
  glEnable(textureTarget);
  glBindTexture(textureTarget, textureName);

  int left, top, right, bottom;
  if (kwGetRectMode() == KW_RECTMODE_CENTER) {
    left = static_cast<int>(-w) / 2;
    top = static_cast<int>(-h) / 2;
    right = static_cast<int>(w) / 2;
    bottom = static_cast<int>(h) / 2;
  } else {
    left = 0;
    top = 0;
    right = static_cast<int>(w);
    bottom = static_cast<int>(h);
  }
  if (flipped) {
    const int swap = top;
    top = bottom;
    bottom = swap;
  }

  float ox = 0.0f;
  float oy = 0.0f;
  if (textureTarget == GL_TEXTURE_2D && allocatedWidth > 0 && allocatedHeight > 0) {
    ox = 1.0f / static_cast<float>(allocatedWidth);
    oy = 1.0f / static_cast<float>(allocatedHeight);
  }
  const float s0 = ox;
  const float t0 = oy;
  const float s1 = texCoordMaxX - ox;
  const float t1 = texCoordMaxY - oy;

  glPushMatrix();
  glTranslated(x, y, 0);
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex3i(left, top, 0);
  glTexCoord2f(s1, t0);
  glVertex3i(right, top, 0);
  glTexCoord2f(s1, t1);
  glVertex3i(right, bottom, 0);
  glTexCoord2f(s0, t1);
  glVertex3i(left, bottom, 0);
  glEnd();
  glPopMatrix();
  glDisable(textureTarget);
}

void kwTexture::draw(float x, float y) {
  draw(x, y, static_cast<float>(width), static_cast<float>(height));
}

void kwTexture::clear() {
  if (textureName != 0) {
    glDeleteTextures(1, &textureName);
    textureName = 0;
  }
  width = 0;
  height = 0;
  flipped = false;
}
