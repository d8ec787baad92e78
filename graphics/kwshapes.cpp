// Polygon shapes over GLU's tessellator and OpenGL 1.x immediate mode.
//
// Every vertex is a separately allocated array of seven doubles, its position
// x, y, z and its colour r, g, b, a: the tessellator keeps the address of each
// vertex it is given until the polygon ends, while the vertex list keeps
// growing, so the addresses must not move. The module owns the arrays and
// frees them when a shape begins and ends. Colours are sent with the vertices
// only when they differ, so a shape of one colour makes the same OpenGL calls
// as it would without them.
#include "graphics/kwshapes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/kwgraphics.h"
#include "graphics/kwgraphicsstate.h"
#include "graphics/kwshapesstate.h"
#include "platform/log/kwlogcore.h"

namespace {

constexpr int kCurveResolution = 20;

struct kwShapeState {
  std::vector<double*> polyVertices;
  std::vector<double*> curveVertices;    // Catmull-Rom control points of the current run
  std::vector<double*> combineVertices;  // made by the tessellator where edges cross
  std::size_t contourStart = 0;
  GLUtesselator* tessellator = nullptr;
  int polyMode = GLU_TESS_WINDING_ODD;
  bool smoothed = false;     // kwBeginShape pushed the smoothing attributes
  bool multiColour = false;  // some vertex's colour differs from the first's
};

kwShapeState shape;

constexpr int kVertexSize = 7;

// A vertex at (x, y) in the drawing colour.
double* newPoint(double x, double y) {
  const float* colour = kwGraphics().color;
  return new double[kVertexSize]{x, y, 0.0, colour[0], colour[1], colour[2], colour[3]};
}

// Adds a vertex to the shape, noting whether the shape has more than one colour.
void addPolyVertex(double* vertex) {
  std::vector<double*>& vertices = shape.polyVertices;
  if (!vertices.empty() && !shape.multiColour) {
    const double* first = vertices.front();
    for (int k = 3; k < kVertexSize; k++) {
      if (vertex[k] != first[k]) shape.multiColour = true;
    }
  }
  vertices.push_back(vertex);
}

void freePoints(std::vector<double*>& points) {
  for (double* point : points) delete[] point;
  points.clear();
}

void kwClearCurveVertices() { freePoints(shape.curveVertices); }

void kwClearShapeVertices() {
  freePoints(shape.polyVertices);
  freePoints(shape.combineVertices);
  kwClearCurveVertices();
  shape.contourStart = 0;
  shape.multiColour = false;
}

bool isWindingRule(int rule) {
  return rule == GLU_TESS_WINDING_ODD || rule == GLU_TESS_WINDING_NONZERO ||
         rule == GLU_TESS_WINDING_POSITIVE || rule == GLU_TESS_WINDING_NEGATIVE ||
         rule == GLU_TESS_WINDING_ABS_GEQ_TWO;
}

bool outlinesDrawnDirectly() { return shape.polyMode == GLU_TESS_WINDING_ODD && kwIsOutlineMode(); }

void GLAPIENTRY tessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }

void GLAPIENTRY tessColouredVertex(void* data) {
  const GLdouble* vertex = static_cast<const GLdouble*>(data);
  glColor4dv(vertex + 3);
  glVertex3dv(vertex);
}

// A vertex where edges cross or meet: its colour is the mix of the vertices it
// joins, by the weights the tessellator gives (a neighbour may be absent, with
// weight 0).
void GLAPIENTRY tessCombine(GLdouble coords[3], void* neighbours[4], GLfloat weights[4],
                            void** out) {
  double* vertex = new double[kVertexSize]{coords[0], coords[1], coords[2], 0.0, 0.0, 0.0, 0.0};
  double total = 0.0;
  for (int i = 0; i < 4; i++) {
    const double* neighbour = static_cast<const double*>(neighbours[i]);
    if (!neighbour || weights[i] == 0.0f) continue;
    for (int k = 3; k < kVertexSize; k++) vertex[k] += weights[i] * neighbour[k];
    total += weights[i];
  }
  // The weights add up to 1; guard against rounding.
  if (total > 0.0) {
    for (int k = 3; k < kVertexSize; k++) vertex[k] /= total;
  }
  shape.combineVertices.push_back(vertex);
  *out = vertex;
}

// Runs draw with per-vertex colours when the shape has them, leaving the
// drawing colour as it was.
template <typename Draw>
void drawKeepingColour(Draw draw) {
  if (!shape.multiColour) {
    draw();
    return;
  }
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  draw();
  glColor4fv(colour);
}

void GLAPIENTRY tessError(GLenum code) {
  kwLogErr(KW_LOG_ERROR, "ERROR : %s\n", reinterpret_cast<const char*>(gluErrorString(code)));
}

// Drops the tessellator of a shape that was never ended, without drawing it
// and without the tessellator complaining about the missing end, and undoes
// that shape's smoothing.
void abandonOpenShape() {
  if (shape.tessellator) {
    gluTessCallback(shape.tessellator, GLU_TESS_ERROR, nullptr);
    gluDeleteTess(shape.tessellator);
    shape.tessellator = nullptr;
  }
  if (shape.smoothed) {
    kwEndSmoothing();
    shape.smoothed = false;
  }
}

// Point t (0..1) of the Catmull-Rom segment from p1 to p2.
float catmullRom(float p0, float p1, float p2, float p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                 (p3 + 3 * p1 - p0 - 3 * p2) * t3);
}

// Cubic Bezier from (x0, y0) to (x3, y3), added as 20 plain vertices; the first
// repeats the start point.
void addBezierPoints(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                     float y3) {
  const float cx = 3 * (x1 - x0);
  const float bx = 3 * (x2 - x1) - cx;
  const float ax = x3 - x0 - cx - bx;
  const float cy = 3 * (y1 - y0);
  const float by = 3 * (y2 - y1) - cy;
  const float ay = y3 - y0 - cy - by;
  for (int i = 0; i < kCurveResolution; i++) {
    const float t = static_cast<float>(i) / (kCurveResolution - 1);
    const float t2 = t * t;
    const float t3 = t * t2;
    kwVertex(ax * t3 + bx * t2 + cx * t + x0, ay * t3 + by * t2 + cy * t + y0);
  }
}

// Closes the current contour if asked, then draws it as a line strip (outline
// under the odd rule) or hands it to the tessellator. caller names the
// operation in messages.
void endContour(bool close, const char* caller) {
  std::vector<double*>& vertices = shape.polyVertices;
  if (close && vertices.size() > shape.contourStart) {
    const double* first = vertices[shape.contourStart];
    double* copy = new double[kVertexSize];
    std::copy(first, first + kVertexSize, copy);
    vertices.push_back(copy);
  }
  if (outlinesDrawnDirectly()) {
    drawKeepingColour([&vertices] {
      glBegin(GL_LINE_STRIP);
      for (std::size_t i = shape.contourStart; i < vertices.size(); i++) {
        if (shape.multiColour) glColor4dv(vertices[i] + 3);
        glVertex2f(static_cast<float>(vertices[i][0]), static_cast<float>(vertices[i][1]));
      }
      glEnd();
    });
  } else if (shape.tessellator) {
    // GLU's tessellator cannot order a vertex that is not a number and
    // crashes on it; such a vertex is left out of the shape.
    bool leftOut = false;
    gluTessBeginContour(shape.tessellator);
    for (std::size_t i = shape.contourStart; i < vertices.size(); i++) {
      if (std::isnan(vertices[i][0]) || std::isnan(vertices[i][1])) {
        leftOut = true;
        continue;
      }
      gluTessVertex(shape.tessellator, vertices[i], vertices[i]);
    }
    gluTessEndContour(shape.tessellator);
    if (leftOut)
      kwLogOut(KW_LOG_WARNING, "%s: a vertex that is not a number was left out\n", caller);
  }
}

}  // namespace

void kwSetPolyMode(int rule) {
  if (isWindingRule(rule)) {
    shape.polyMode = rule;
  } else {
    kwLogOut(KW_LOG_WARNING, "error in kwSetPolyMode\n");
  }
}

void kwBeginShape() {
  abandonOpenShape();
  // A colour set through OpenGL itself before the shape counts too.
  glGetFloatv(GL_CURRENT_COLOR, kwGraphics().color);
  if (kwGraphics().smoothing && kwIsOutlineMode()) {
    kwBeginSmoothing();
    shape.smoothed = true;
  }
  kwClearShapeVertices();

  GLUtesselator* tess = gluNewTess();
  if (!tess) return;
  using Callback = _GLUfuncptr;
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(glBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(tessVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<Callback>(tessCombine));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Callback>(glEnd));
  gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<Callback>(tessError));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, shape.polyMode);
  gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, kwIsOutlineMode() ? 1.0 : 0.0);
  gluTessProperty(tess, GLU_TESS_TOLERANCE, 0);
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, nullptr);
  shape.tessellator = tess;
}

void kwVertex(float x, float y) {
  addPolyVertex(newPoint(x, y));
  kwClearCurveVertices();
}

void kwVertex(kwVec2f p) { kwVertex(p.x, p.y); }

void kwCurveVertex(float x, float y) {
  std::vector<double*>& points = shape.curveVertices;
  points.push_back(newPoint(x, y));
  if (points.size() < 4) return;

  const std::size_t n = points.size();
  float px[4], py[4];
  for (int k = 0; k < 4; k++) {
    px[k] = static_cast<float>(points[n - 4 + k][0]);
    py[k] = static_cast<float>(points[n - 4 + k][1]);
  }
  for (int i = 0; i < kCurveResolution; i++) {
    const float t = static_cast<float>(i) / (kCurveResolution - 1);
    addPolyVertex(newPoint(catmullRom(px[0], px[1], px[2], px[3], t),
                           catmullRom(py[0], py[1], py[2], py[3], t)));
  }
}

void kwBezierVertex(float x1, float y1, float x2, float y2, float x3, float y3) {
  kwClearCurveVertices();
  if (shape.polyVertices.empty()) return;
  const double* start = shape.polyVertices.back();
  addBezierPoints(static_cast<float>(start[0]), static_cast<float>(start[1]), x1, y1, x2, y2, x3,
                  y3);
}

void kwNextContour(bool close) {
  endContour(close, "kwNextContour");
  shape.contourStart = shape.polyVertices.size();
}

void kwEndShape(bool close) {
  endContour(close, "kwEndShape");
  if (shape.tessellator) {
    using Callback = _GLUfuncptr;
    gluTessCallback(
        shape.tessellator, GLU_TESS_VERTEX,
        reinterpret_cast<Callback>(shape.multiColour ? tessColouredVertex : tessVertex));
    drawKeepingColour([] { gluTessEndPolygon(shape.tessellator); });
    gluDeleteTess(shape.tessellator);
    shape.tessellator = nullptr;
  }
  kwClearShapeVertices();
  if (shape.smoothed) {
    kwEndSmoothing();
    shape.smoothed = false;
  }
}

void kwDrawCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  kwBeginShape();
  for (int i = 0; i < kCurveResolution; i++) {
    const float t = static_cast<float>(i) / (kCurveResolution - 1);
    kwVertex(catmullRom(x0, x1, x2, x3, t), catmullRom(y0, y1, y2, y3, t));
  }
  kwEndShape(false);
}

void kwDrawBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  kwBeginShape();
  addBezierPoints(x0, y0, x1, y1, x2, y2, x3, y3);
  kwEndShape(false);
}

std::size_t kwShapeVertexCount() { return shape.polyVertices.size(); }

const double* kwShapeVertex(std::size_t i) { return shape.polyVertices.at(i); }

bool kwShapeIsOpen() { return shape.tessellator != nullptr; }

int kwShapePolyMode() { return shape.polyMode; }
