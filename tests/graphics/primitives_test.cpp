// Basic shapes and bitmap text, drawn on the real window and read back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/kwgraphicsstate.h"
#include "kitewire.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::pixelAt;
using kwtest::Snapshot;

// Background level used for red, green and blue alike; lit() treats any pixel whose RGB differs
// from it as drawn.
constexpr int kGrey = 0;

// Inclusive pixel bounds, as in the ShapeCase note below.
struct Box {
  int x0, y0, x1, y1;
};

// Lets EXPECT messages print a box as its two inclusive ranges.
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1;
}

// When extent() finds no pixel differing from kGrey, every edge becomes -1, so a blank frame fails
// each edge check visibly instead of comparing against whatever Box{} held.
Box extentOf(const Snapshot& shot) {
  Box b{};
  if (!shot.extent(kGrey, b.x0, b.y0, b.x1, b.y1)) b = {-1, -1, -1, -1};
  return b;
}

bool lit(const kwtest::Pixel& p) { return !p.rgbEquals(kGrey, kGrey, kGrey); }

// Compares every pixel of the whole window and stops at the first difference; a single stray pixel
// anywhere makes two images differ.
bool sameImage(const Snapshot& a, const Snapshot& b) {
  for (int y = 0; y < kwtest::kWindowHeight; y++) {
    for (int x = 0; x < kwtest::kWindowWidth; x++) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

// Pixel extents are inclusive: a shape reaching x = 150 lights column 149.
struct ShapeCase {
  const char* name;
  // Each lambda sets any mode it needs itself, so a case does not depend on what an earlier case
  // left behind.
  std::function<void()> draw;
  // Expected inclusive bounds of the lit pixels.
  Box extent;
  // Allowed difference per edge: 0 for rectangles, 1 where slanted or curved edges can round
  // either way.
  int tolerance;
  // A point that must be lit when filled and unlit when outlined.
  int centreX, centreY;
};

// Worked extents: a 10 x 20 rect at (100, 100) lights x 100..109 and y 100..119; in centre mode it
// spans 100 ± 5 and 100 ± 10, giving 95..104 and 90..109; the ellipse's 50 and 25 act as
// half-widths, 100 ± 50 giving 50..149.
const ShapeCase kShapes[] = {
    {"rect corner mode", [] { kwDrawRect(100, 100, 10, 20); }, {100, 100, 109, 119}, 0, 105, 110},
    {"rect centre mode",
     [] {
       kwSetRectMode(KW_RECTMODE_CENTER);
       kwDrawRect(100, 100, 10, 20);
     },
     {95, 90, 104, 109},
     0,
     100,
     100},
    {"ellipse", [] { kwDrawEllipse(100, 100, 50, 25); }, {50, 75, 149, 124}, 1, 100, 100},
    {"circle", [] { kwDrawCircle(300, 200, 40); }, {260, 160, 339, 239}, 1, 300, 200},
    {"triangle",
     [] { kwDrawTriangle(100, 300, 200, 300, 150, 380); },
     {100, 300, 199, 379},
     1,
     150,
     330},
};

// Checks each edge on its own within the tolerance, printing the whole actual box with every
// failure.
void expectExtent(const Box& actual, const Box& expected, int tolerance, const char* what) {
  EXPECT_NEAR(actual.x0, expected.x0, tolerance) << what << ": " << actual;
  EXPECT_NEAR(actual.y0, expected.y0, tolerance) << what << ": " << actual;
  EXPECT_NEAR(actual.x1, expected.x1, tolerance) << what << ": " << actual;
  EXPECT_NEAR(actual.y1, expected.y1, tolerance) << what << ": " << actual;
}

TEST(Shapes, FilledShapesCoverTheirArea) {
  // Fixes the vertex count so curved extents are repeatable; 22 is the count the default test
  // expects.
  kwSetCircleResolution(22);
  for (const ShapeCase& c : kShapes) {
    beginFrame(kGrey);
    c.draw();
    // The snapshot reads the window when constructed, so it must come after the draw.
    const Snapshot shot;
    expectExtent(extentOf(shot), c.extent, c.tolerance, c.name);
    EXPECT_TRUE(lit(shot.at(c.centreX, c.centreY))) << c.name;
  }
}

TEST(Shapes, RectangleFillsExactlyItsPixels) {
  beginFrame(kGrey);
  kwDrawRect(100, 100, 10, 20);
  // Exactly 200 pixels: edges on whole coordinates light no extra row or column.
  EXPECT_EQ(Snapshot().countDifferent(kGrey), 10 * 20);
}

TEST(Shapes, OutlinesTraceTheSameExtentAndLeaveTheInsideEmpty) {
  kwSetCircleResolution(22);
  for (const ShapeCase& c : kShapes) {
    beginFrame(kGrey);
    c.draw();
    // The filled count is the upper bound the outline must stay under.
    const int filled = Snapshot().countDifferent(kGrey);

    beginFrame(kGrey);
    // Each iteration's first draw must be filled again, so the loop relies on this setting not
    // surviving the next beginFrame().
    kwDisableFill();
    c.draw();
    const Snapshot shot;
    // Outlines get a tolerance of 1 even for rectangles, since line rasterization may fall a pixel
    // off the filled edge.
    expectExtent(extentOf(shot), c.extent, 1, c.name);
    EXPECT_FALSE(lit(shot.at(c.centreX, c.centreY))) << c.name;
    const int outlined = shot.countDifferent(kGrey);
    EXPECT_GT(outlined, 0) << c.name;
    EXPECT_LT(outlined, filled) << c.name;
  }
}

TEST(Shapes, LineLightsThePixelsBetweenItsEnds) {
  // A line must light the same pixels whether or not fill is on.
  for (bool outline : {false, true}) {
    beginFrame(kGrey);
    if (outline) kwDisableFill();
    // Half-pixel coordinates put the line through pixel centres of row 200; from 100.5 to 300.5 it
    // lights columns 100..299, the last endpoint's pixel being left out.
    kwDrawLine(100.5f, 200.5f, 300.5f, 200.5f);
    const Box b = extentOf(Snapshot());
    EXPECT_EQ(b.y0, 200);
    EXPECT_EQ(b.y1, 200);
    EXPECT_EQ(b.x0, 100);
    EXPECT_EQ(b.x1, 299);
  }
}

TEST(Shapes, DrawInTheCurrentColour) {
  beginFrame(kGrey);
  kwSetColor(255, 0, 0);
  kwDrawCircle(200, 200, 20);
  // The hex form is read as 0xRRGGBB: 0x00FF00 must come out green.
  kwSetHexColor(0x00FF00);
  kwDrawRect(300, 300, 10, 10);
  EXPECT_TRUE(pixelAt(200, 200).rgbEquals(255, 0, 0));
  EXPECT_TRUE(pixelAt(305, 305).rgbEquals(0, 255, 0));
}

TEST(Circle, StartsAtAngleZeroAndRunsClockwiseOnScreen) {
  // Three vertices make a triangle: vertex 0 at (500, 300) and the other two at 120 and 240
  // degrees.
  kwSetCircleResolution(3);
  beginFrame(kGrey);
  kwDrawCircle(400, 300, 100);
  // The vertex at angle 0 is right of the centre; the opposite side is flat.
  EXPECT_TRUE(lit(pixelAt(495, 300)));
  // With cos 120° = -0.5 the flat side lies at x = 350, so x = 305 is outside while 495, just
  // short of the tip at 500, is inside.
  EXPECT_FALSE(lit(pixelAt(305, 300)));

  // Angle 0, then the vertex below it: clockwise on screen, which OpenGL's
  // window coordinates (y upward) see as a back face.
  glEnable(GL_CULL_FACE);
  // Culling back faces must hide the triangle and culling front faces must keep it, proving its
  // winding is clockwise on screen.
  for (GLenum culled : {GL_BACK, GL_FRONT}) {
    glCullFace(culled);
    beginFrame(kGrey);
    kwDrawCircle(400, 300, 100);
    EXPECT_EQ(lit(pixelAt(400, 300)), culled == GL_FRONT) << "culling " << culled;
  }
  // Restores cull state and the resolution so later tests start from the usual settings.
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  kwSetCircleResolution(22);
}

// The circle as the plain algorithm draws it: the unit circle's bare
// vertices in a list of the test's own, called between glBegin and glEnd
// under a translate and a scale.
class ReferenceCircle {
 public:
  // The list holds only the n unit-circle vertices starting at angle 0; glBegin and glEnd stay in
  // draw(), so one list serves both polygon and line loop.
  explicit ReferenceCircle(int n) : list_(glGenLists(1)) {
    glNewList(list_, GL_COMPILE);
    // The angle grows by repeated float addition, so vertex i is the rounded running sum, which
    // can differ in its last bits from i * step.
    const float step = static_cast<float>(2.0 * M_PI / n);
    float angle = 0.0f;
    for (int i = 0; i < n; i++) {
      glVertex2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
      angle += step;
    }
    glEndList();
  }
  // Frees the one list this object generated, so each instance must be destroyed while the GL
  // context is still current.
  ~ReferenceCircle() { glDeleteLists(list_, 1); }
  // Smoothing brackets only the outline; a smooth filled shape is drawn as a plain polygon,
  // matching the filled cases in kSmoothing that push nothing.
  void draw(float x, float y, float rx, float ry, bool outline, bool smooth) const {
    if (smooth && outline) kwBeginSmoothing();
    glPushMatrix();
    glTranslatef(x, y, 0);
    // Scaling the unit circle by rx and ry gives the ellipse, and rx == ry a circle.
    glScalef(rx, ry, 1);
    glBegin(outline ? GL_LINE_LOOP : GL_POLYGON);
    glCallList(list_);
    glEnd();
    glPopMatrix();
    if (smooth && outline) kwEndSmoothing();
  }

 private:
  GLuint list_;
};

// Circles and ellipses at fractional places and sizes, in every mode, give
// exactly the pixels of the plain algorithm, and leave the same state behind.
// They are drawn with XOR, so that every pixel shows whether it was covered an
// odd or even number of times: one pixel more or less in any shape shows.
TEST(Circle, DrawsThePixelsOfThePlainAlgorithm) {
  struct Mode {
    bool outline, smooth;
  };
  // Odd and small counts (3, 7) as well as the default 22 and a fine 100.
  for (int n : {22, 3, 7, 100}) {
    // All four combinations, including smooth filled, which must draw exactly like plain filled.
    for (Mode mode : {Mode{false, false}, Mode{true, false}, Mode{true, true}, Mode{false, true}}) {
      SCOPED_TRACE(testing::Message()
                   << n << " vertices, outline " << mode.outline << ", smooth " << mode.smooth);
      kwSetCircleResolution(n);
      const ReferenceCircle reference(n);
      // A fixed scatter of 2000 shapes: i = 0 gives a circle of radius 0.5 at (5, 5); x stays
      // within 5..795 plus under one pixel of fraction; every third i has ry = rx, making a
      // circle.
      auto place = [](int i, float& x, float& y, float& rx, float& ry) {
        x = 5 + (i * 37 % 790) + (i % 101) * 0.0097f;
        y = 5 + (i * 53 % 590) + (i % 89) * 0.0113f;
        rx = 0.5f + (i % 23) * 1.37f + (i % 13) * 0.031f;
        ry = i % 3 == 0 ? rx : 0.5f + (i % 17) * 2.11f;
      };
      beginFrame(kGrey);
      // XOR makes each pixel record whether it was covered an odd or even number of times, as the
      // test comment explains; the logic op must be off again before each snapshot.
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
      kwSetColor(0x5A, 0xC3, 0x3C);
      for (int i = 0; i < 2000; i++) {
        float x, y, rx, ry;
        place(i, x, y, rx, ry);
        reference.draw(x, y, rx, ry, mode.outline, mode.smooth);
      }
      glDisable(GL_COLOR_LOGIC_OP);
      const Snapshot expected;

      beginFrame(kGrey);
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
      kwSetColor(0x5A, 0xC3, 0x3C);
      if (mode.outline) kwDisableFill();
      if (mode.smooth) kwEnableSmoothing();
      GLfloat colourBefore[4];
      // Recorded before drawing so the test can prove the primitives leave the current colour as
      // they found it.
      glGetFloatv(GL_CURRENT_COLOR, colourBefore);
      for (int i = 0; i < 2000; i++) {
        float x, y, rx, ry;
        place(i, x, y, rx, ry);
        // Exact float equality holds because ry is a copy of rx for every third i.
        if (rx == ry) {
          kwDrawCircle(x, y, rx);
        } else {
          kwDrawEllipse(x, y, rx, ry);
        }
      }
      glDisable(GL_COLOR_LOGIC_OP);
      EXPECT_TRUE(sameImage(Snapshot(), expected));
      GLfloat colourAfter[4];
      glGetFloatv(GL_CURRENT_COLOR, colourAfter);
      for (int c = 0; c < 4; c++) EXPECT_EQ(colourAfter[c], colourBefore[c]);
      GLint depth = 0;
      glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
      // Depth 1 means every matrix push by the primitives was popped.
      EXPECT_EQ(depth, 1);
      EXPECT_EQ(kwtest::attribStackDepth(), 0);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
  // Puts back the default resolution the other tests expect.
  kwSetCircleResolution(22);
}

// The vertices a draw sends, in window coordinates, through GL's feedback mode.
std::vector<std::vector<float>> fedBackPolygons(const std::function<void()>& draw) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written; on overflow it is negative and the
  // loop below reads nothing.
  const int count = glRenderMode(GL_RENDER);
  std::vector<std::vector<float>> polygons;
  for (int i = 0; i < count;) {
    const int token = static_cast<int>(buffer[i++]);
    // Stops at the first non-polygon record, because other record kinds have other lengths and
    // could not be skipped blindly.
    if (token != GL_POLYGON_TOKEN) break;
    const int n = static_cast<int>(buffer[i++]);
    polygons.emplace_back(buffer.begin() + i, buffer.begin() + i + 2 * n);
    i += 2 * n;
  }
  return polygons;
}

// A program that never sets the resolution draws 22-vertex circles.
TEST(Circle, DefaultsTo22Vertices) {
  kwGraphicsState& state = kwGraphics();
  // Deletes the two consecutive lists starting at circleList and marks them unbuilt, so the next
  // draw must build the circle list anew.
  if (state.circleList != 0) glDeleteLists(state.circleList, 2);
  state.circleList = 0;
  state.circleListBuilt = false;

  beginFrame(kGrey);
  const auto polygons = fedBackPolygons([] { kwDrawCircle(400, 300, 100); });
  // The feedback draw itself must have rebuilt the list.
  ASSERT_TRUE(state.circleListBuilt);
  // The driver may hand the polygon back as a fan of triangles: its corners
  // are what counts.
  std::vector<std::pair<float, float>> corners;
  for (const std::vector<float>& polygon : polygons) {
    for (std::size_t i = 0; i < polygon.size(); i += 2) {
      const std::pair<float, float> corner(polygon[i], polygon[i + 1]);
      bool known = false;
      for (const auto& c : corners) {
        known = known || (std::fabs(c.first - corner.first) < 0.01f &&
                          std::fabs(c.second - corner.second) < 0.01f);
      }
      if (!known) corners.push_back(corner);
    }
  }
  ASSERT_EQ(corners.size(), 22u);
  // Window coordinates have y upward: angle k * 2 pi / 22 lies at
  // (400 + 100 cos, 300 - 100 sin) from the window's bottom-left corner.
  const float step = static_cast<float>(2.0 * M_PI / 22);
  for (int k = 0; k < 22; k++) {
    SCOPED_TRACE(k);
    // For k = 0 the expected corner is (500, 300); for k = 1 the window y is below 300 because
    // window coordinates run upward.
    const float x = static_cast<float>(400 + 100 * std::cos(k * step));
    const float y = static_cast<float>(300 - 100 * std::sin(k * step));
    bool found = false;
    for (const auto& c : corners) {
      found = found || (std::fabs(c.first - x) < 0.01f && std::fabs(c.second - y) < 0.01f);
    }
    EXPECT_TRUE(found) << x << ", " << y;
  }

  // And those are the pixels of the plain algorithm at 22 vertices.
  beginFrame(kGrey);
  // Fractional centre and radius check the pixels, not just the corners, against the 22-vertex
  // reference.
  kwDrawCircle(400.3f, 300.6f, 50.5f);
  kwDrawEllipse(100, 100, 40, 10);
  const Snapshot drawn;
  beginFrame(kGrey);
  const ReferenceCircle reference(22);
  reference.draw(400.3f, 300.6f, 50.5f, 50.5f, false, false);
  reference.draw(100, 100, 40, 10, false, false);
  EXPECT_TRUE(sameImage(drawn, Snapshot()));
}

TEST(Circle, ReusesOneDisplayList) {
  beginFrame(kGrey);
  kwDrawCircle(100, 100, 10);
  ASSERT_TRUE(kwGraphics().circleListBuilt);
  const GLuint list = kwGraphics().circleList;
  kwDrawEllipse(200, 100, 10, 20);
  kwDrawCircle(300, 100, 10);
  // The same list name after circles and an ellipse: ellipses reuse the circle list instead of
  // building their own.
  EXPECT_EQ(kwGraphics().circleList, list);
}

// Leaves room for exactly `room` more levels on the attribute stack, so that a
// primitive pushing more than that raises GL_STACK_OVERFLOW.
class AttribStackRoom {
 public:
  // Example: with a maximum depth of 16 and room 1, it pushes GL_CURRENT_BIT until the depth is
  // 15, leaving one push before overflow.
  explicit AttribStackRoom(int room) : base_(kwtest::attribStackDepth()) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &max);
    while (kwtest::attribStackDepth() < max - room) glPushAttrib(GL_CURRENT_BIT);
    // Drains every pending error flag, so the caller's glGetError() sees only errors raised by the
    // draw.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // Pops back to the depth recorded at construction and drains errors again, including the
  // overflow a test provokes on purpose.
  ~AttribStackRoom() {
    while (kwtest::attribStackDepth() > base_) glPopAttrib();
    while (glGetError() != GL_NO_ERROR) {
    }
  }

 private:
  int base_;
};

struct SmoothingCase {
  const char* name;
  std::function<void()> draw;
  bool outline;
  int pushes;  // attribute pushes (and pops) with smoothing on
};

// Smoothing costs one push only for outlined shapes and lines, lines in both modes; filled shapes
// and bitmap text push nothing, even with fill off.
const SmoothingCase kSmoothing[] = {
    {"filled triangle", [] { kwDrawTriangle(10, 10, 50, 10, 30, 40); }, false, 0},
    {"outlined triangle", [] { kwDrawTriangle(10, 10, 50, 10, 30, 40); }, true, 1},
    {"filled circle", [] { kwDrawCircle(50, 50, 20); }, false, 0},
    {"outlined circle", [] { kwDrawCircle(50, 50, 20); }, true, 1},
    {"filled ellipse", [] { kwDrawEllipse(50, 50, 20, 10); }, false, 0},
    {"outlined ellipse", [] { kwDrawEllipse(50, 50, 20, 10); }, true, 1},
    {"filled rect", [] { kwDrawRect(10, 10, 30, 30); }, false, 0},
    {"outlined rect", [] { kwDrawRect(10, 10, 30, 30); }, true, 1},
    {"line in fill mode", [] { kwDrawLine(10, 10, 60, 40); }, false, 1},
    {"line in outline mode", [] { kwDrawLine(10, 10, 60, 40); }, true, 1},
    {"bitmap string", [] { kwDrawBitmapString("abc", 10, 30); }, true, 0},
};

TEST(Smoothing, PushesOnceAroundSmoothedPrimitivesOnly) {
  for (const SmoothingCase& c : kSmoothing) {
    for (bool smoothing : {false, true}) {
      // With smoothing off no case may push at all.
      const int pushes = smoothing ? c.pushes : 0;
      beginFrame(kGrey);
      if (c.outline) kwDisableFill();
      if (smoothing) kwEnableSmoothing();
      // Depth before the room is made, compared once the room's destructor has popped its padding.
      const int depth = kwtest::attribStackDepth();
      {
        // Scoped so the destructor pops the padding before the depth check below.
        AttribStackRoom room(pushes);
        c.draw();
        EXPECT_EQ(glGetError(), GL_NO_ERROR)
            << c.name << (smoothing ? " smoothed" : "") << ": more than " << pushes << " push";
      }
      EXPECT_EQ(kwtest::attribStackDepth(), depth) << c.name;
      // Smoothing must restore line smoothing and blending after each primitive, not leave them
      // on.
      EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH)) << c.name << ": restored";
      EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.name << ": restored";
      if (pushes > 0) {
        {
          // One level less than needed, so the primitive's single push must overflow.
          AttribStackRoom noRoom(pushes - 1);
          c.draw();
          EXPECT_EQ(glGetError(), GL_STACK_OVERFLOW) << c.name << ": fewer than " << pushes;
        }
        // The refused push left the smoothing state behind: undo it.
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_BLEND);
      }
    }
  }
}

// Counts pixels whose red channel is strictly between 0 and 255: blended edge values that only
// antialiasing produces against a background of 0.
int partlyCoveredPixels(const Snapshot& shot) {
  int count = 0;
  for (int y = 0; y < kwtest::kWindowHeight; y++) {
    for (int x = 0; x < kwtest::kWindowWidth; x++) {
      const int r = shot.at(x, y).r;
      if (r != 0 && r != 255) count++;
    }
  }
  return count;
}

TEST(Smoothing, AntiAliasesLinesOnlyWhenOn) {
  for (bool smoothing : {false, true}) {
    beginFrame(0);
    if (smoothing) kwEnableSmoothing();
    kwDrawLine(100, 100, 400, 170);
    EXPECT_EQ(partlyCoveredPixels(Snapshot()) > 0, smoothing) << "smoothing " << smoothing;
  }
}

// Draws each (text, x, y) on a fresh frame and returns the picture.
Snapshot drawText(std::initializer_list<std::tuple<std::string, float, float>> texts) {
  beginFrame(kGrey);
  // Every string goes onto the same frame; the snapshot shows them all together.
  for (const auto& [text, x, y] : texts) kwDrawBitmapString(text, x, y);
  return Snapshot();
}

TEST(BitmapString, GlyphsRiseFromTheBaselineAtX) {
  const Box a = extentOf(drawText({{"a", 10, 20}}));
  // For a baseline at y = 20 the glyph's lowest row is 19, the glyph lies within the 8 columns
  // from x = 10, and it is more than four rows tall.
  EXPECT_EQ(a.y1, 19) << "the baseline is the row below the glyph";
  EXPECT_GE(a.x0, 10);
  EXPECT_LT(a.x1, 18);
  EXPECT_LT(a.y0, 19 - 4);
}

TEST(BitmapString, LineFeedsStartNewLinesAtX) {
  const Snapshot joined = drawText({{"a\nb\nc", 10, 20}});
  // The baselines of 20, 33 and 47 pin the exact rows each line feed moves to, back at the same x.
  const Snapshot separate = drawText({{"a", 10, 20}, {"b", 10, 33}, {"c", 10, 47}});
  EXPECT_TRUE(sameImage(joined, separate)) << "lines on baselines 20, 33 and 47";
}

TEST(BitmapString, CharactersAdvanceEightPixels) {
  // "b" drawn on its own at 18 must match the second glyph of "ab" drawn at 10.
  EXPECT_TRUE(sameImage(drawText({{"ab", 10, 20}}), drawText({{"a", 10, 20}, {"b", 18, 20}})));
}

TEST(BitmapString, SkipsControlCharactersAndHighBytes) {
  const Snapshot ab = drawText({{"ab", 10, 20}});
  // The literals are split because a hex escape takes every hex digit that follows: "\xE9b" would
  // be one escape rather than 0xE9 then 'b'.
  for (const char* text : {"a\tb",
                           "a\xE9"
                           "b",
                           "\ra\x01\x1b"
                           "b\xFF"}) {
    EXPECT_TRUE(sameImage(drawText({{text, 10, 20}}), ab)) << testing::PrintToString(text);
  }
}

TEST(BitmapString, DrawsNothingForControlsOnlyOrAStartOutsideTheWindow) {
  // Strings of control bytes only, of high bytes only, and empty; then "abc" starting at x = -5 or
  // below the window, which must draw nothing even though part of it would fit.
  const std::tuple<std::string, float, float> cases[] = {
      {"\t\r\x01\x1b", 10, 20}, {"\xE9\xFF\x80", 10, 20}, {"", 10, 20},
      {"abc", -5, 20},          {"abc", 10, 700},
  };
  for (const auto& [text, x, y] : cases) {
    EXPECT_EQ(drawText({{text, x, y}}).countDifferent(kGrey), 0)
        << testing::PrintToString(text) << " at " << x << ", " << y;
  }
}

TEST(BitmapString, UsesTheCurrentColour) {
  beginFrame(kGrey);
  kwSetColor(0, 0, 255);
  kwDrawBitmapString("MMMM", 100, 100);
  const Snapshot shot;
  int blue = 0;
  // Rows 85..99 above the baseline and 32 columns, the width of four 8-pixel glyphs; every lit
  // pixel must be exactly blue, with no blending.
  for (int y = 85; y < 100; y++) {
    for (int x = 100; x < 132; x++) {
      const kwtest::Pixel p = shot.at(x, y);
      if (lit(p)) {
        EXPECT_TRUE(p.rgbEquals(0, 0, 255)) << x << ", " << y << ": " << p;
        blue++;
      }
    }
  }
  EXPECT_GT(blue, 0);
}

}  // namespace
