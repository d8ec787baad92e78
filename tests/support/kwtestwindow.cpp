/*
 * Resets GL and framework drawing state for a test frame and reads back-buffer pixels, flipping y
 * because GL counts rows from the bottom. Snapshot copies the whole buffer once as RGBA rows,
 * bottom row first, and its queries index that copy.
 */
#include "kwtestwindow.h"

#include <GL/gl.h>

#include "kitewire.h"

namespace kwtest {

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

void beginFrame(int grey) {
  glViewport(0, 0, kWindowWidth, kWindowHeight);
  glDisable(GL_BLEND);
  // grey is a 0–255 level mapped onto GL's 0–1 range; alpha is opaque.
  glClearColor(grey / 255.0f, grey / 255.0f, grey / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  kwEnableFill();
  kwDisableSmoothing();
  kwSetRectMode(KW_RECTMODE_CORNER);
  kwSetColor(255, 255, 255, 255);
  kwSetupScreen();
}

Pixel pixelAt(int x, int y) {
  uint8_t rgba[4] = {};
  // Alignment 1 packs rows with no padding, which the index arithmetic in at relies on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // Example: framework y 0 is GL row 599, the top row of the 600-row window.
  glReadPixels(x, kWindowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

Snapshot::Snapshot() : data_(kWindowWidth * kWindowHeight * 4) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, data_.data());
}

Pixel Snapshot::at(int x, int y) const {
  // Row kWindowHeight - 1 - y of the copy, four bytes per pixel; x and y are not range-checked.
  const uint8_t* p = data_.data() + ((kWindowHeight - 1 - y) * kWindowWidth + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

int Snapshot::countDifferent(int grey) const {
  int count = 0;
  for (int y = 0; y < kWindowHeight; y++) {
    for (int x = 0; x < kWindowWidth; x++) {
      if (!at(x, y).rgbEquals(grey, grey, grey)) count++;
    }
  }
  return count;
}

bool Snapshot::extent(int grey, int& x0, int& y0, int& x1, int& y1) const {
  // Starts out of range so the first differing pixel sets all four bounds.
  x0 = y0 = 1 << 30;
  x1 = y1 = -1;
  for (int y = 0; y < kWindowHeight; y++) {
    for (int x = 0; x < kWindowWidth; x++) {
      if (at(x, y).rgbEquals(grey, grey, grey)) continue;
      if (x < x0) x0 = x;
      if (y < y0) y0 = y;
      if (x > x1) x1 = x;
      if (y > y1) y1 = y;
    }
  }
  // x1 stays -1 only when every pixel matched the grey; the bounds then hold their starting
  // values.
  return x1 >= 0;
}

int attribStackDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  return depth;
}

}  // namespace kwtest
