// Drawing state, screen set-up, basic shapes and bitmap text over OpenGL 1.x,
// GLU and GLUT's bitmap font.
#include "graphics/kwgraphics.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

#include "graphics/kwgraphicsstate.h"
#include "platform/log/kwlogcore.h"

namespace {

// The one drawing state of the module; kwGraphics() hands it to the colour and canvas code.
kwGraphicsState graphics;

// More vertices than any screen can show; the two lists of a circle this
// fine already take 32 MB of the driver's memory.
constexpr int kMaxCircleResolution = 1 << 20;

float clampUnit(float v) {
  if (v > 1.0f) v = 1.0f;
  if (v < 0.0f) v = 0.0f;
  return v;
}

// Converts a byte component to 0..1, clamped: 300 gives 1 and -10 gives 0.
float unitColor(int component) { return clampUnit(static_cast<float>(component / 255.0)); }

// The unit circle of n vertices from angle 0, with float angle steps, drawn
// as one primitive of the given mode.
void compileCirclePrimitive(GLuint list, GLenum mode, int n) {
  glNewList(list, GL_COMPILE);
  glBegin(mode);
  // n 4 gives a step of pi/2 and vertices near (1,0), (0,1), (-1,0) and (0,-1); the last vertex is
  // one step short of the first, as the primitive closes itself.
  const float step = static_cast<float>(2.0 * M_PI / n);
  float angle = 0.0f;
  for (int i = 0; i < n; i++) {
    glVertex2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    angle += step;
  }
  glEnd();
  glEndList();
}

// Two lists under consecutive names: the filled circle, then its outline.
// Each holds a whole primitive, glBegin and glEnd included, which the driver
// can keep as one prepared draw; bare vertices called between the caller's
// own glBegin and glEnd are replayed one by one instead.
void compileCircleLists(int n) {
  // glGenLists(2) reserves two consecutive names, so the outline is always circleList + 1.
  graphics.circleList = glGenLists(2);
  compileCirclePrimitive(graphics.circleList, GL_POLYGON, n);
  compileCirclePrimitive(graphics.circleList + 1, GL_LINE_LOOP, n);
  graphics.circleListBuilt = true;
}

// In outline mode any filled primitive is drawn as the loop through its vertices.
GLenum solidOr(GLenum filledMode) { return kwIsOutlineMode() ? GL_LINE_LOOP : filledMode; }

// Smoothing applies only to outlines; fills are never smoothed.
bool smoothsOutline() { return graphics.smoothing && kwIsOutlineMode(); }

// The unit circle stretched to the given radii around (x, y).
void drawUnitCircle(float x, float y, float radiusX, float radiusY) {
  // The lists are built on first use at the stored resolution.
  kwEnsureCircleList();
  const bool smooth = smoothsOutline();
  if (smooth) kwBeginSmoothing();
  // Push and pop keep the caller's modelview; the unit circle is scaled to the radii and moved to
  // the centre.
  glPushMatrix();
  glTranslatef(x, y, 0);
  glScalef(radiusX, radiusY, 1);
  glCallList(kwIsOutlineMode() ? graphics.circleList + 1 : graphics.circleList);
  glPopMatrix();
  if (smooth) kwEndSmoothing();
}

}  // namespace

kwGraphicsState& kwGraphics() { return graphics; }

// Builds the lists once; later calls return until kwSetCircleResolution rebuilds them.
void kwEnsureCircleList() {
  if (graphics.circleListBuilt) return;
  compileCircleLists(graphics.circleResolution);
}

void kwSetBackgroundColor(int r, int g, int b) {
  graphics.background[0] = static_cast<float>(r / 255.0);
  graphics.background[1] = static_cast<float>(g / 255.0);
  graphics.background[2] = static_cast<float>(b / 255.0);
  // This overload always sets alpha to 1.
  graphics.background[3] = 1.0f;
  if (!graphics.backgroundAutoClear) {
    glClearColor(graphics.background[0], graphics.background[1], graphics.background[2],
                 graphics.background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
}

void kwSetBackgroundAutoClear(bool autoClear) { graphics.backgroundAutoClear = autoClear; }

bool kwGetBackgroundAutoClear() { return graphics.backgroundAutoClear; }

// A pointer into the live state, so later calls to the setters change what it points at.
float* kwGetBackgroundColor() { return graphics.background; }

void kwEnableFill() { graphics.drawMode = KW_FILLED; }

void kwDisableFill() { graphics.drawMode = KW_OUTLINE; }

// Keeps the stored colour in step with OpenGL's current colour.
void kwStoreDrawingColor(float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
  graphics.color[0] = r;
  graphics.color[1] = g;
  graphics.color[2] = b;
  graphics.color[3] = a;
}

// Alpha stays as it was.
void kwSetColor(int r, int g, int b) {
  graphics.color[0] = unitColor(r);
  graphics.color[1] = unitColor(g);
  graphics.color[2] = unitColor(b);
  glColor3f(graphics.color[0], graphics.color[1], graphics.color[2]);
}

void kwSetColor(int r, int g, int b, int a) {
  kwStoreDrawingColor(unitColor(r), unitColor(g), unitColor(b), unitColor(a));
}

// Splits the bytes as kwColor::fromHex does: 0x3366CC gives 51, 102, 204.
void kwSetHexColor(int hexColor) {
  kwSetColor((hexColor >> 16) & 0xFF, (hexColor >> 8) & 0xFF, hexColor & 0xFF);
}

void kwEnableSmoothing() { graphics.smoothing = true; }

void kwDisableSmoothing() { graphics.smoothing = false; }

void kwBeginSmoothing() {
  // Pushing the colour-buffer and enable bits lets kwEndSmoothing's pop restore the blend function
  // and the enabled flags.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void kwEndSmoothing() { glPopAttrib(); }

void kwEnableAlphaBlending() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void kwDisableAlphaBlending() { glDisable(GL_BLEND); }

// Any other mode is ignored and the current one stays.
void kwSetRectMode(int mode) {
  if (mode == KW_RECTMODE_CORNER || mode == KW_RECTMODE_CENTER) graphics.rectMode = mode;
}

int kwGetRectMode() { return graphics.rectMode; }

void kwSetCircleResolution(int n) {
  // Fewer than 2 vertices is ignored silently; too many prints one line; either way the lists stay
  // as they were.
  if (n < 2) return;
  if (n > kMaxCircleResolution) {
    kwLogOut(KW_LOG_WARNING,
             "kwSetCircleResolution: %d vertices is more than the %d a circle may have; the "
             "circle is unchanged\n",
             n, kMaxCircleResolution);
    return;
  }
  // Name 0 means no lists were built yet, so there is nothing to delete.
  if (graphics.circleList != 0) glDeleteLists(graphics.circleList, 2);
  compileCircleLists(n);
  graphics.circleResolution = n;
}

void kwSetupScreen() {
  kwSetupScreenForWindow(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

void kwSetupScreenForWindow(int w, int h) {
  glMatrixMode(GL_MODELVIEW);
  // The setup count rises before pushed matrices and styles are dropped and the pixel view is
  // loaded.
  graphics.screenSetups++;
  kwDropPushedMatrices();
  kwDropPushedStyles();
  kwLoadPixelView(w, h);
}

// For h 600: eyeY 300, half angle 30 degrees, distance 300 / tan 30 degrees, about 519.6, near
// about 52 and far about 5196; at z 0 the view spans exactly h units, so one unit is one pixel.
void kwLoadPixelView(int w, int h) {
  const float fov = 60.0f;
  const float halfAngle = fov * static_cast<float>(M_PI) / 360.0f;
  const float eyeX = w / 2.0f;
  const float eyeY = h / 2.0f;
  const float distance = eyeY / static_cast<float>(std::tan(halfAngle));
  const float nearPlane = distance / 10.0f;
  const float farPlane = distance * 10.0f;
  const float aspect = static_cast<float>(w) / static_cast<float>(h);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fov, aspect, nearPlane, farPlane);
  gluLookAt(eyeX, eyeY, distance, eyeX, eyeY, 0, 0, 1, 0);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The scale and translation map y to h - y, so y 0 is the top edge and y grows downward.
  glScalef(1, -1, 1);
  glTranslatef(0, -h, 0);
}

void kwDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  const bool smooth = smoothsOutline();
  if (smooth) kwBeginSmoothing();
  glBegin(solidOr(GL_TRIANGLES));
  glVertex2f(x1, y1);
  glVertex2f(x2, y2);
  glVertex2f(x3, y3);
  glEnd();
  if (smooth) kwEndSmoothing();
}

void kwDrawCircle(float x, float y, float radius) { drawUnitCircle(x, y, radius, radius); }

void kwDrawEllipse(float x, float y, float radiusX, float radiusY) {
  drawUnitCircle(x, y, radiusX, radiusY);
}

void kwDrawLine(float x1, float y1, float x2, float y2) {
  const bool smooth = graphics.smoothing;
  if (smooth) kwBeginSmoothing();
  glBegin(GL_LINES);
  glVertex2f(x1, y1);
  glVertex2f(x2, y2);
  glEnd();
  if (smooth) kwEndSmoothing();
}

void kwDrawRect(float x, float y, float w, float h) {
  float x1 = x, y1 = y, x2 = x + w, y2 = y + h;
  // Centre mode puts (x, y) in the middle: x 100 and w 40 span 80 to 120.
  if (graphics.rectMode == KW_RECTMODE_CENTER) {
    x1 = x - w / 2;
    y1 = y - h / 2;
    x2 = x + w / 2;
    y2 = y + h / 2;
  }
  const bool smooth = smoothsOutline();
  if (smooth) kwBeginSmoothing();
  // The vertices go around the rectangle, so in outline mode the line loop traces its edges.
  glBegin(solidOr(GL_QUADS));
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
  if (smooth) kwEndSmoothing();
}

void kwDrawTriangle(kwVec2f a, kwVec2f b, kwVec2f c) {
  kwDrawTriangle(a.x, a.y, b.x, b.y, c.x, c.y);
}

void kwDrawCircle(kwVec2f centre, float radius) { kwDrawCircle(centre.x, centre.y, radius); }

void kwDrawLine(kwVec2f a, kwVec2f b) { kwDrawLine(a.x, a.y, b.x, b.y); }

void kwDrawRect(kwVec2f position, float w, float h) { kwDrawRect(position.x, position.y, w, h); }

void kwDrawBitmapString(std::string text, float x, float y) {
  glRasterPos2f(x, y);
  float lineOffset = 0;
  for (const char byte : text) {
    // As signed char, bytes from 128 up are negative, so the c >= 32 test skips them along with
    // control characters other than newline.
    const signed char c = static_cast<signed char>(byte);
    if (c == '\n') {
      // Each newline adds 13.6 and the offset is truncated per line, so lines fall at 13, 27 and
      // 40 below y.
      lineOffset += 8 * 1.7f;
      glRasterPos2f(x, y + static_cast<int>(lineOffset));
    } else if (c >= 32) {
      // Each character moves the raster position on by its own width.
      glutBitmapCharacter(GLUT_BITMAP_8_BY_13, c);
    }
  }
}
