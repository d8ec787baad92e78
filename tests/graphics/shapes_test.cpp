// Polygon shapes: tessellated fills, holes and winding rules, outlines,
// Catmull-Rom and Bezier vertices, drawn on the real window and read back.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/kwshapesstate.h"
#include "kitewire.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::Snapshot;

// Background level passed to beginFrame for every frame; lit and Snapshot::extent compare pixels
// against it.
constexpr int kGrey = 0;

// A pixel counts as drawn when rgbEquals finds it unlike the background, so every check must
// follow a frame cleared to kGrey.
bool lit(const Snapshot& shot, int x, int y) {
  return !shot.at(x, y).rgbEquals(kGrey, kGrey, kGrey);
}

// Lit anywhere within one pixel of (x, y): lines along pixel edges may land
// on either side.
bool litNear(const Snapshot& shot, int x, int y) {
  // Scans the 3 x 3 block centred on (x, y) and stops at the first drawn pixel; tests use it for
  // thin edges and plain lit for interiors that must stay empty.
  for (int dy = -1; dy <= 1; dy++) {
    for (int dx = -1; dx <= 1; dx++) {
      if (lit(shot, x + dx, y + dy)) return true;
    }
  }
  return false;
}

// A square's corners, clockwise on screen or the other way round.
void addSquare(float x0, float y0, float x1, float y1, bool reversed) {
  // Both orders start at (x0, y0), so only the direction of travel differs; with y growing
  // downward the first order runs right, down, left, up.
  if (!reversed) {
    kwVertex(x0, y0);
    kwVertex(x1, y0);
    kwVertex(x1, y1);
    kwVertex(x0, y1);
  } else {
    kwVertex(x0, y0);
    kwVertex(x0, y1);
    kwVertex(x1, y1);
    kwVertex(x1, y0);
  }
}

// 100..300 square with a 150..250 square inside as a second contour.
void drawSquareWithInnerSquare(bool outerReversed, bool innerReversed) {
  // kwNextContour(true) closes the outer square before the inner one starts and kwEndShape(true)
  // closes the inner, so the winding rule sees two complete loops.
  kwBeginShape();
  addSquare(100, 100, 300, 300, outerReversed);
  kwNextContour(true);
  addSquare(150, 150, 250, 250, innerReversed);
  kwEndShape(true);
}

class Shapes : public testing::Test {
 protected:
  // Every test starts on a cleared frame with the odd rule, whatever an earlier test left set.
  void SetUp() override {
    beginFrame(kGrey);
    kwSetPolyMode(GLU_TESS_WINDING_ODD);
  }
  void TearDown() override {
    // Resets the rule for the next test, then checks that the test left no shape open, no pending
    // vertices and no GL error.
    kwSetPolyMode(GLU_TESS_WINDING_ODD);
    EXPECT_FALSE(kwShapeIsOpen());
    EXPECT_EQ(kwShapeVertexCount(), 0u);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
};

// One fill case: the rule, its label, the direction of each square, and whether the band between
// the squares and the inner square should be drawn.
struct WindingCase {
  int rule;
  const char* name;
  bool outerReversed, innerReversed;
  bool ring, centre;  // lit between the squares, lit inside the inner one
};

// Clockwise on screen is counter-clockwise for the tessellator, which sees
// y upward: the outer square winds +1 unless reversed.
const WindingCase kWinding[] = {
    {GLU_TESS_WINDING_ODD, "odd", false, false, true, false},
    {GLU_TESS_WINDING_ODD, "odd", false, true, true, false},
    {GLU_TESS_WINDING_NONZERO, "nonzero", false, false, true, true},
    {GLU_TESS_WINDING_NONZERO, "nonzero", false, true, true, false},
    {GLU_TESS_WINDING_POSITIVE, "positive", false, false, true, true},
    {GLU_TESS_WINDING_POSITIVE, "positive", true, true, false, false},
    {GLU_TESS_WINDING_NEGATIVE, "negative", false, false, false, false},
    {GLU_TESS_WINDING_NEGATIVE, "negative", true, true, true, true},
    {GLU_TESS_WINDING_NEGATIVE, "negative", true, false, true, false},
    {GLU_TESS_WINDING_ABS_GEQ_TWO, "abs >= 2", false, false, false, true},
    {GLU_TESS_WINDING_ABS_GEQ_TWO, "abs >= 2", true, true, false, true},
    {GLU_TESS_WINDING_ABS_GEQ_TWO, "abs >= 2", false, true, false, false},
};

// With both squares forward the band winds 1 and the centre 2, so odd fills only the band, nonzero
// and positive fill both, and abs >= 2 fills only the centre. Reversing the inner square makes the
// centre 0. Reversing both gives -1 and -2, which negative fills entirely and abs >= 2 fills only
// at the centre.
TEST_F(Shapes, SecondContourIsResolvedByTheWindingRule) {
  for (const WindingCase& c : kWinding) {
    // A fresh frame per case, so pixels from the previous case cannot satisfy this one.
    beginFrame(kGrey);
    kwSetPolyMode(c.rule);
    drawSquareWithInnerSquare(c.outerReversed, c.innerReversed);
    const Snapshot shot;
    const std::string what = std::string(c.name) + (c.outerReversed ? " outer reversed" : "") +
                             (c.innerReversed ? " inner reversed" : "");
    // (120, 200) lies in the left band and (280, 120) in the top-right band; both must match the
    // expected ring result.
    EXPECT_EQ(lit(shot, 120, 200), c.ring) << what;
    EXPECT_EQ(lit(shot, 280, 120), c.ring) << what;
    EXPECT_EQ(lit(shot, 200, 200), c.centre) << what;
    // Points just outside the outer square must stay background under every rule.
    EXPECT_FALSE(lit(shot, 90, 200)) << what;
    EXPECT_FALSE(lit(shot, 310, 310)) << what;
  }
}

TEST_F(Shapes, FillsConcaveAndSelfIntersectingPolygons) {
  // A bow tie: the edges cross at (200, 200), where the tessellator makes a
  // vertex of its own.
  kwBeginShape();
  kwVertex(100, 100);
  kwVertex(300, 300);
  kwVertex(300, 100);
  kwVertex(100, 300);
  kwEndShape(true);
  // An L: concave.
  kwBeginShape();
  kwVertex(400, 100);
  kwVertex(600, 100);
  kwVertex(600, 150);
  kwVertex(450, 150);
  kwVertex(450, 300);
  kwVertex(400, 300);
  kwEndShape(true);
  const Snapshot shot;
  // The two filled triangles meet at the crossing and span x 100..200 and 200..300 at y 200; (200,
  // 130) and (200, 270) lie in the empty wedges above and below the crossing.
  EXPECT_TRUE(lit(shot, 130, 200));
  EXPECT_TRUE(lit(shot, 270, 200));
  EXPECT_FALSE(lit(shot, 200, 130));
  EXPECT_FALSE(lit(shot, 200, 270));
  // (550, 120) is in the horizontal arm, (420, 280) in the upright arm, and (550, 250) in the
  // notch left empty by the concave corner at (450, 150).
  EXPECT_TRUE(lit(shot, 550, 120));
  EXPECT_TRUE(lit(shot, 420, 280));
  EXPECT_FALSE(lit(shot, 550, 250));
}

// close is passed to kwEndShape; sides covers the two edges drawn in every enabled case,
// closingEdge the edge from (200, 300) back to (100, 100).
struct OutlineCase {
  int rule;
  const char* name;
  bool close;
  bool sides, closingEdge;
};

const OutlineCase kOutlines[] = {
    {GLU_TESS_WINDING_ODD, "odd", false, true, false},
    {GLU_TESS_WINDING_ODD, "odd", true, true, true},
    {GLU_TESS_WINDING_NONZERO, "nonzero", false, true, true},
    {GLU_TESS_WINDING_NONZERO, "nonzero", true, true, true},
    {GLU_TESS_WINDING_POSITIVE, "positive", false, true, true},
    {GLU_TESS_WINDING_NEGATIVE, "negative", true, false, false},
    {GLU_TESS_WINDING_ABS_GEQ_TWO, "abs >= 2", true, false, false},
};

// The triangle winds +1 for the tessellator. Under odd, close alone decides the closing edge.
// Under nonzero and positive the outline traces the filled region, so it is closed even with close
// false. Negative and abs >= 2 select nothing, so no edge is drawn.
TEST_F(Shapes, OutlinedTriangleIsOpenOnlyUnderTheOddRule) {
  for (const OutlineCase& c : kOutlines) {
    beginFrame(kGrey);
    kwDisableFill();
    kwSetPolyMode(c.rule);
    kwBeginShape();
    kwVertex(100, 100);
    kwVertex(300, 100);
    kwVertex(200, 300);
    kwEndShape(c.close);
    const Snapshot shot;
    const std::string what = std::string(c.name) + (c.close ? ", closed" : ", open");
    // (200, 100) and (250, 200) are the midpoints of the first two edges, and (150, 200) is the
    // midpoint of the closing edge.
    EXPECT_EQ(litNear(shot, 200, 100), c.sides) << what;
    EXPECT_EQ(litNear(shot, 250, 200), c.sides) << what;
    EXPECT_EQ(litNear(shot, 150, 200), c.closingEdge) << what;
    EXPECT_FALSE(lit(shot, 200, 150)) << what << ": the inside stays empty";
  }
}

TEST_F(Shapes, OutlineUnderOtherRulesIsTheBoundaryOfTheSelectedRegion) {
  kwDisableFill();
  kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
  drawSquareWithInnerSquare(false, false);  // one region: the outer square
  Snapshot same;
  // Under nonzero the centre winds 2 and joins the region, so only the outer square at x 100 is
  // boundary and the inner edge at x 150 is not drawn.
  EXPECT_TRUE(litNear(same, 100, 200));
  EXPECT_FALSE(litNear(same, 150, 200)) << "the inner square is inside the region";

  beginFrame(kGrey);
  kwDisableFill();
  drawSquareWithInnerSquare(false, true);  // a ring: two boundary loops
  Snapshot ring;
  // With the inner square reversed the centre winds 0 and drops out, so both loops are drawn while
  // the band at x 125 and the centre stay empty.
  EXPECT_TRUE(litNear(ring, 100, 200));
  EXPECT_TRUE(litNear(ring, 150, 200));
  EXPECT_FALSE(lit(ring, 125, 200));
  EXPECT_FALSE(lit(ring, 200, 200));
}

TEST_F(Shapes, OddOutlineDrawsEachContourAsItsOwnStrip) {
  kwDisableFill();
  kwBeginShape();
  addSquare(100, 100, 300, 300, false);
  // Contours are drawn as they are handed over: this call leaves the outer square's left side out,
  // the next closes the inner square, and the final kwEndShape(false) receives an empty contour.
  kwNextContour(false);
  addSquare(150, 150, 250, 250, false);
  kwNextContour(true);
  kwEndShape(false);
  const Snapshot shot;
  // (300, 200) is a drawn side, (100, 200) is the outer's missing closing side, and (125, 125)
  // lies in the band between the squares, off every side of either.
  EXPECT_TRUE(litNear(shot, 300, 200));
  EXPECT_FALSE(litNear(shot, 100, 200)) << "the first contour was left open";
  EXPECT_FALSE(litNear(shot, 125, 125)) << "no edge joins the two contours";
  EXPECT_TRUE(litNear(shot, 150, 200)) << "the second contour was closed";
}

struct CurveCountCase {
  int controlPoints;
  std::size_t vertices;
};

TEST_F(Shapes, CatmullRomAddsTwentyVerticesFromTheFourthControlPointOn) {
  // From the fourth control point on, each point adds 20 vertices, so 5 points give 40 and 9 give
  // (9 - 3) x 20 = 120; fewer than four add none.
  const CurveCountCase cases[] = {{1, 0}, {3, 0}, {4, 20}, {5, 40}, {9, 120}};
  for (const CurveCountCase& c : cases) {
    kwBeginShape();
    // Alternating y keeps the control points off a straight line.
    for (int i = 0; i < c.controlPoints; i++) kwCurveVertex(100 + 30 * i, 100 + 20 * (i % 2));
    EXPECT_EQ(kwShapeVertexCount(), c.vertices) << c.controlPoints << " control points";
    // Ending the shape empties the vertex list, so each case counts from zero.
    kwEndShape(false);
  }
}

TEST_F(Shapes, CatmullRomSegmentRunsFromTheSecondToTheThirdControlPoint) {
  kwBeginShape();
  kwCurveVertex(0, 0);
  kwCurveVertex(10, 5);
  kwCurveVertex(20, 40);
  kwCurveVertex(30, 0);
  // The four points make one segment from the second control point (10, 5) to the third (20, 40).
  // The first vertex is exact, the last is within 1e-4, and z stays 0 for 2D input.
  ASSERT_EQ(kwShapeVertexCount(), 20u);
  EXPECT_DOUBLE_EQ(kwShapeVertex(0)[0], 10);
  EXPECT_DOUBLE_EQ(kwShapeVertex(0)[1], 5);
  EXPECT_NEAR(kwShapeVertex(19)[0], 20, 1e-4);
  EXPECT_NEAR(kwShapeVertex(19)[1], 40, 1e-4);
  EXPECT_DOUBLE_EQ(kwShapeVertex(7)[2], 0);
  kwEndShape(false);
}

TEST_F(Shapes, PlainVertexStartsTheCurveRunAfresh) {
  kwBeginShape();
  for (int i = 0; i < 4; i++) kwCurveVertex(10 * i, 0);
  kwVertex(50, 50);
  // Four curve points gave 20 vertices, and the plain vertex added one more.
  ASSERT_EQ(kwShapeVertexCount(), 21u);
  // The plain vertex started a new run, so three curve points are not yet enough and add nothing;
  // the fourth adds 20, giving 41.
  for (int i = 0; i < 3; i++) kwCurveVertex(60 + 10 * i, 0);
  EXPECT_EQ(kwShapeVertexCount(), 21u);
  kwCurveVertex(90, 0);
  EXPECT_EQ(kwShapeVertexCount(), 41u);
  kwEndShape(false);
}

TEST_F(Shapes, BezierVertexNeedsAStartVertexAndEndsTheCurveRun) {
  kwBeginShape();
  for (int i = 0; i < 3; i++) kwCurveVertex(10 * i, 0);
  // With no vertex in the shape the Bezier is refused, and the three earlier curve points are
  // dropped too.
  kwBezierVertex(10, 10, 20, 20, 30, 30);
  EXPECT_EQ(kwShapeVertexCount(), 0u) << "no start vertex";
  kwCurveVertex(30, 0);
  EXPECT_EQ(kwShapeVertexCount(), 0u) << "the control points before the Bezier were dropped";

  kwVertex(0, 0);
  kwBezierVertex(0, 40, 30, 40, 30, 0);
  // The start vertex plus 20 Bezier vertices: index 1 repeats the start (0, 0), and index 20 lands
  // on the end point (30, 0).
  ASSERT_EQ(kwShapeVertexCount(), 21u);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_DOUBLE_EQ(kwShapeVertex(i)[0], 0) << "the segment starts by repeating the start";
    EXPECT_DOUBLE_EQ(kwShapeVertex(i)[1], 0);
  }
  EXPECT_NEAR(kwShapeVertex(20)[0], 30, 1e-4);
  EXPECT_NEAR(kwShapeVertex(20)[1], 0, 1e-4);
  // Here y(t) = 120·t·(1 - t), which is 30 at t = 0.5, i.e. 3/4 of the control height 40; index 10
  // falls near the middle, hence the 0.1 tolerance.
  EXPECT_NEAR(kwShapeVertex(10)[1], 30, 0.1) << "half way the curve is 3/4 up to the controls";
  kwEndShape(false);
}

TEST_F(Shapes, DrawCurveRunsFromTheSecondToTheThirdPoint) {
  kwDisableFill();
  glPushMatrix();
  // The half-pixel offset puts integer coordinates on pixel centres, so a line along y 0 lands on
  // row 100 only.
  glTranslatef(100.5f, 100.5f, 0);
  // Four points along y 0: the curve runs from the second, x 10, to the third, x 20, i.e. screen x
  // 110 to 120.
  kwDrawCurve(0, 0, 10, 0, 20, 0, 30, 0);
  glPopMatrix();
  int x0, y0, x1, y1;
  ASSERT_TRUE(Snapshot().extent(kGrey, x0, y0, x1, y1));
  EXPECT_EQ(y0, 100);
  EXPECT_EQ(y1, 100);
  EXPECT_EQ(x0, 110);
  // Either end pixel is accepted, since the rasterizer may leave out a line's last pixel at x 120.
  EXPECT_GE(x1, 119);
  EXPECT_LE(x1, 120);
}

TEST_F(Shapes, DrawBezierIsAnOpenStrokeOrFillsUpToItsChord) {
  // At t = 0.5 the arch is at ((100 + 3·100 + 3·300 + 300)/8, (300 + 3·100 + 3·100 + 300)/8) =
  // (200, 150).
  for (bool outline : {false, true}) {
    beginFrame(kGrey);
    if (outline) kwDisableFill();
    kwDrawBezier(100, 300, 100, 100, 300, 100, 300, 300);  // arch with its apex at y 150
    const Snapshot shot;
    EXPECT_TRUE(litNear(shot, 200, 150)) << "apex, outline " << outline;
    EXPECT_FALSE(lit(shot, 200, 140)) << "above the apex, outline " << outline;
    // (200, 220) lies between the arch and the chord at y 300: it is filled only when fill is on,
    // and the stroke leaves the chord undrawn.
    EXPECT_EQ(lit(shot, 200, 220), !outline) << "under the arch, outline " << outline;
    EXPECT_EQ(litNear(shot, 200, 300), !outline) << "the chord closes only the fill";
  }
}

TEST_F(Shapes, PolyModeRefusesUnknownRulesWithAMessage) {
  kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
  // Each value here is none of the five rules; every one must print the message once and leave
  // nonzero in place.
  for (int rule : {100135, 100129, 0, -1}) {
    testing::internal::CaptureStdout();
    kwSetPolyMode(rule);
    // Output written to stdout may sit in the stdio buffer until flushed, so flush before reading
    // the capture.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error in kwSetPolyMode\n") << rule;
    EXPECT_EQ(kwShapePolyMode(), GLU_TESS_WINDING_NONZERO) << rule;
  }
  testing::internal::CaptureStdout();
  // Valid rules change the mode without printing anything.
  kwSetPolyMode(GLU_TESS_WINDING_ABS_GEQ_TWO);
  kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The nonzero rule is still the one that draws: same-direction squares fill.
  drawSquareWithInnerSquare(false, false);
  EXPECT_TRUE(lit(Snapshot(), 200, 200));
}

TEST_F(Shapes, TessellatorErrorsGoToStandardError) {
  testing::internal::CaptureStderr();
  kwBeginShape();
  kwVertex(100, 100);
  // An infinite coordinate makes the tessellator report GLU_TESS_COORD_TOO_LARGE, which the shape
  // code prints to stderr as "ERROR : " followed by GLU's text for it.
  kwVertex(INFINITY, 100);
  kwVertex(200, 200);
  kwEndShape(true);
  const std::string expected =
      std::string("ERROR : ") +
      reinterpret_cast<const char*>(gluErrorString(GLU_TESS_COORD_TOO_LARGE)) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST_F(Shapes, VerticesThatAreNotNumbersAreLeftOutOfTheTessellation) {
  for (bool outline : {false, true}) {
    beginFrame(kGrey);
    if (outline) kwDisableFill();
    kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
    testing::internal::CaptureStdout();
    kwBeginShape();
    // With the NaN vertices left out, the first contour is the triangle (100,100), (300,100),
    // (300,300) and the second is (100,100), (300,300), (100,300); together they cover the square.
    kwVertex(100, 100);
    kwVertex(NAN, 100);
    kwVertex(300, 100);
    kwVertex(300, 300);
    kwNextContour(true);
    kwVertex(NAN, NAN);
    kwVertex(100, 100);
    kwVertex(300, 300);
    kwVertex(100, 300);
    kwVertex(150, NAN);
    kwEndShape(true);
    std::fflush(stdout);
    // One line per contour that lost vertices, named after the call that handed it over, even
    // though the second contour lost two.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kwNextContour: a vertex that is not a number was left out\n"
              "kwEndShape: a vertex that is not a number was left out\n");
    const Snapshot shot;
    // (200, 200) lies on the diagonal the triangles share: it is inside the merged region, so
    // filled, but not on its boundary, so the outline leaves it empty; (200, 100) and (100, 200)
    // are outer sides.
    EXPECT_EQ(lit(shot, 200, 200), !outline) << "outline " << outline;
    EXPECT_TRUE(litNear(shot, 200, 100)) << "outline " << outline;
    EXPECT_TRUE(litNear(shot, 100, 200)) << "outline " << outline;
  }
}

TEST_F(Shapes, SmoothedOutlinePushesAttributesOnceForTheWholeShape) {
  kwEnableSmoothing();
  const int depth = kwtest::attribStackDepth();
  for (bool outline : {false, true}) {
    if (outline) kwDisableFill();
    kwBeginShape();
    // Only an outline pushes attributes and turns on line smoothing at kwBeginShape; a fill does
    // neither.
    EXPECT_EQ(kwtest::attribStackDepth(), depth + (outline ? 1 : 0)) << "outline " << outline;
    EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH), outline ? GL_TRUE : GL_FALSE);
    addSquare(100, 100, 200, 200, false);
    kwNextContour(true);
    addSquare(120, 120, 180, 180, false);
    // There are two contours, yet kwEndShape pops exactly once and line smoothing is off again.
    kwEndShape(true);
    EXPECT_EQ(kwtest::attribStackDepth(), depth) << "outline " << outline;
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  }
}

TEST_F(Shapes, SmoothingStaysBalancedWhenTheModeChangesMidShape) {
  const int depth = kwtest::attribStackDepth();
  kwEnableSmoothing();
  kwDisableFill();
  kwBeginShape();
  addSquare(100, 100, 200, 200, false);
  kwEnableFill();
  // Fill is switched on before the end, yet kwEndShape still pops the push that kwBeginShape made
  // for the outline.
  kwEndShape(true);
  EXPECT_EQ(kwtest::attribStackDepth(), depth) << "pushed at the start, popped at the end";

  kwBeginShape();
  // Begun as a fill, nothing was pushed, so switching to outline must not make kwEndShape pop.
  kwDisableFill();
  kwEndShape(true);
  EXPECT_EQ(kwtest::attribStackDepth(), depth) << "nothing pushed, nothing popped";

  // With no shape open, kwEndShape leaves the stack alone.
  kwEndShape(false);  // no shape open
  EXPECT_EQ(kwtest::attribStackDepth(), depth);
}

TEST_F(Shapes, BeginningAgainAbandonsTheOpenShapeUndrawn) {
  kwEnableSmoothing();
  kwDisableFill();
  // Measured before kwBeginShape, so the push for the smoothed outline counts against it.
  const int depth = kwtest::attribStackDepth();
  testing::internal::CaptureStderr();
  kwBeginShape();
  addSquare(400, 100, 500, 200, false);
  kwNextContour(true);  // drawn already: odd outlines are drawn contour by contour
  addSquare(100, 100, 200, 200, false);
  kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
  kwNextContour(true);  // handed to the tessellator, then abandoned
  kwEnableFill();
  // Beginning again discards the pending contour undrawn, prints no tessellator error, clears the
  // vertices and pops the abandoned outline's push.
  kwBeginShape();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kwShapeVertexCount(), 0u);
  EXPECT_EQ(kwtest::attribStackDepth(), depth) << "the abandoned shape's smoothing was undone";
  addSquare(100, 300, 200, 400, false);
  kwEndShape(true);
  const Snapshot shot;
  // (500, 150) is the right side of the contour drawn early, (200, 150) would be the right side of
  // the abandoned one, and (150, 350) is inside the filled new square.
  EXPECT_TRUE(litNear(shot, 500, 150));
  EXPECT_FALSE(litNear(shot, 200, 150));
  EXPECT_TRUE(lit(shot, 150, 350));
}

TEST_F(Shapes, VerticesAddedWithoutAnOpenShapeAreDrawnByEndShapeAndFreed) {
  kwDisableFill();
  // With no shape begun the vertices still collect; kwEndShape(true) draws them, closing edge at x
  // 100 included, and TearDown confirms they were freed.
  addSquare(100, 100, 200, 200, false);
  EXPECT_EQ(kwShapeVertexCount(), 4u);
  kwEndShape(true);
  EXPECT_TRUE(litNear(Snapshot(), 100, 150));
}

}  // namespace
