// Transforms, the style stack, line widths and per-vertex colours, drawn on
// the real window and read back: where transformed shapes land, what push and
// pop restore, how wide lines are, how gradients and the tessellator's joins
// are coloured, and that wrong arguments leave no OpenGL error.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "graphics/kwgraphicsstate.h"
#include "graphics/kwshapesstate.h"
#include "kitewire.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::Pixel;
using kwtest::pixelAt;
using kwtest::Snapshot;

// Both values count as not finite, which is what the argument checks below expect to reject. The
// NaN also poisons a matrix.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inclusive pixel bounds. x0..x1 and y0..y1 are the first and last lit column and row. They are
// compared field by field so that EXPECT_EQ can compare two boxes and print them through the
// operator below.
struct Box {
  int x0, y0, x1, y1;
  bool operator==(const Box& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};
// Prints a box as "[x0..x1] x [y0..y1]", so a failed comparison shows both ranges side by side.
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "[" << b.x0 << ".." << b.x1 << "] x [" << b.y0 << ".." << b.y1 << "]";
}

// The box of everything drawn on the black background.
Box drawnBox() {
  // The box starts at zero, so it is defined even when extent finds nothing; in that case the
  // EXPECT_TRUE below reports why.
  Box b{};
  // A fresh Snapshot reads the window as it is now. extent looks for pixels that differ from the
  // value 0 that the tests clear to with beginFrame(0). It fills the four bounds and returns false
  // when no pixel differs.
  EXPECT_TRUE(Snapshot().extent(0, b.x0, b.y0, b.x1, b.y1)) << "nothing was drawn";
  return b;
}

// This is OpenGL's own modelview depth. When every push has been popped, only the base matrix is
// left and the depth is 1.
int modelviewDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

// glm indexes [column][row], and both loops walk all 16 entries. The 1e-4 tolerance absorbs
// rounding in rotations, where for example cos(90°) is not exactly 0 in float.
bool sameMatrix(const kwMatrix4x4& a, const kwMatrix4x4& b) {
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) {
      if (std::fabs(a[c][r] - b[c][r]) > 1e-4f) return false;
    }
  }
  return true;
}

// Every test starts a frame and must end with the stacks balanced and no
// OpenGL error.
class Sketch : public testing::Test {
 protected:
  // Every test starts from a cleared black frame and a line width of 1, whatever an earlier test
  // left behind.
  void SetUp() override {
    beginFrame(0);
    kwSetLineWidth(1);
  }
  // First the shared rules are checked: no pending OpenGL error, OpenGL's stack back at depth 1,
  // and the framework's own matrixDepth back at 0. Then the line width and winding rule that some
  // tests change are put back, so later tests start alike.
  void TearDown() override {
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(modelviewDepth(), 1) << "a push was left on the stack";
    EXPECT_EQ(kwGraphics().matrixDepth, 0);
    kwSetLineWidth(1);
    kwSetPolyMode(GLU_TESS_WINDING_ODD);
  }
};

// A 40 x 20 rectangle at the origin under each transform.
TEST_F(Sketch, TransformedRectanglesLandOnTheExpectedPixels) {
  // Each row is a transform run between a push and a pop, together with the inclusive box the 40 x
  // 20 rectangle must cover. For example, translate(400, 300) puts the corners at (400, 300) and
  // (440, 320), which lights columns 400..439 and rows 300..319. For rotate 90, screen x turns
  // into y, so x in 0..40 becomes rows 300..339 and y in 0..20 becomes columns 380..399.
  const struct {
    const char* name;
    std::function<void()> transform;
    Box expected;
  } table[] = {
      {"none", [] {}, {0, 0, 39, 19}},
      {"translate", [] { kwTranslate(400, 300); }, {400, 300, 439, 319}},
      {"translate vec2", [] { kwTranslate(kwVec2f(400, 300)); }, {400, 300, 439, 319}},
      {"translate vec3", [] { kwTranslate(kwVec3f(400, 300, 0)); }, {400, 300, 439, 319}},
      // Clockwise on the screen: x turns towards y, which runs downward.
      {"rotate 90", [] { kwTranslate(400, 300); kwRotate(90); }, {380, 300, 399, 339}},
      {"rotateZ 90", [] { kwTranslate(400, 300); kwRotateZ(90); }, {380, 300, 399, 339}},
      {"rotate about z axis", [] { kwTranslate(400, 300); kwRotate(90, 0, 0, 2); }, {380, 300, 399, 339}},
      {"rotate -90", [] { kwTranslate(400, 300); kwRotate(-90); }, {400, 260, 419, 299}},
      {"rotate 180", [] { kwTranslate(400, 300); kwRotate(180); }, {360, 280, 399, 299}},
      {"scale", [] { kwTranslate(100, 100); kwScale(3, 2); }, {100, 100, 219, 139}},
      {"scale vec2", [] { kwTranslate(100, 100); kwScale(kwVec2f(3, 2)); }, {100, 100, 219, 139}},
      {"mirror", [] { kwTranslate(100, 100); kwScale(-1, 1); }, {60, 100, 99, 119}},
      // Translated, turned by 90 degrees, then stretched along its own x.
      {"translate rotate scale", [] { kwTranslate(400, 300); kwRotate(90); kwScale(2, 1); },
       {380, 300, 399, 379}},
      {"mult matrix", [] { kwMultMatrix(glm::translate(kwMatrix4x4(1.0f), kwVec3f(400, 300, 0))); },
       {400, 300, 439, 319}},
      // A half turn about y mirrors x about the origin.
      {"rotateY 180", [] { kwTranslate(400, 300); kwRotateY(180); }, {360, 300, 399, 319}},
      {"rotateX 180", [] { kwTranslate(400, 300); kwRotateX(180); }, {400, 280, 439, 299}},
  };
  // beginFrame clears the previous row's rectangle, so drawnBox sees only this row. The push and
  // pop keep one row's transform from carrying into the next.
  for (const auto& row : table) {
    beginFrame(0);
    kwPushMatrix();
    row.transform();
    kwDrawRect(0, 0, 40, 20);
    kwPopMatrix();
    EXPECT_EQ(drawnBox(), row.expected) << row.name;
  }
}

// Each kind of drawing, drawn at (300, 200) and drawn at the origin under a
// translation to (300, 200), covers the same pixels.
TEST_F(Sketch, EveryDrawingCallFollowsTheTransform) {
  // An all-white 16 x 16 RGB texture makes the drawn quad visible on the black background.
  kwTexture texture;
  std::vector<unsigned char> white(16 * 16 * 3, 255);
  texture.allocate(16, 16, GL_RGB);
  texture.loadData(white.data(), 16, 16, GL_RGB);
  kwTrueTypeFont font;
  // This font and the texture above are captured by reference in the rows below, so they must
  // outlive the table.
  font.loadFont(std::string(KW_TEST_DATA_DIR) + "/DejaVuSans.ttf", 20);
  // Each row draws one kind of primitive with its origin at (x, y). The loop draws it once
  // directly at (300, 200) and once at (0, 0) under a translation, and the two boxes must match.
  const struct {
    const char* name;
    std::function<void(float, float)> draw;
  } table[] = {
      {"rectangle", [](float x, float y) { kwDrawRect(x, y, 30, 20); }},
      {"circle", [](float x, float y) { kwDrawCircle(x + 20, y + 20, 15); }},
      {"triangle", [](float x, float y) { kwDrawTriangle(x, y, x + 30, y, x, y + 25); }},
      {"line", [](float x, float y) { kwDrawLine(x, y, x + 40, y + 30); }},
      {"bitmap string", [](float x, float y) { kwDrawBitmapString("Hi", x, y + 20); }},
      {"shape", [](float x, float y) {
         kwBeginShape();
         kwVertex(x, y);
         kwVertex(x + 30, y + 10);
         kwVertex(x + 5, y + 30);
         kwEndShape(true);
       }},
      {"texture", [&texture](float x, float y) { texture.draw(x, y); }},
      {"font", [&font](float x, float y) { font.drawString("Ag", x, y + 20); }},
  };
  for (const auto& row : table) {
    beginFrame(0);
    // The direct drawing gives the reference box, taken before the frame is cleared again.
    row.draw(300, 200);
    const Box direct = drawnBox();
    beginFrame(0);
    kwPushMatrix();
    kwTranslate(300, 200);
    row.draw(0, 0);
    kwPopMatrix();
    EXPECT_EQ(drawnBox(), direct) << row.name;
  }
  texture.clear();
}

// Two nested levels are used. Each pop is checked by reading the matrix back, and the whole
// sequence is checked by where the squares land.
TEST_F(Sketch, PopRestoresWhatPushSaved) {
  const kwMatrix4x4 screen = kwGetCurrentMatrix();
  kwPushMatrix();
  kwTranslate(100, 50);
  const kwMatrix4x4 moved = kwGetCurrentMatrix();
  kwPushMatrix();
  kwRotate(30);
  kwScale(2, 2);
  kwPopMatrix();
  EXPECT_TRUE(sameMatrix(kwGetCurrentMatrix(), moved));
  // This square is drawn under translate(100, 50) alone, so it covers 100..109 by 50..59. The
  // pixel (105, 55) checks it.
  kwDrawRect(0, 0, 10, 10);
  kwPopMatrix();
  EXPECT_TRUE(sameMatrix(kwGetCurrentMatrix(), screen));
  // This square is drawn under the screen matrix and covers 0..9 by 0..9. The pixel (5, 5) checks
  // it.
  kwDrawRect(0, 0, 10, 10);
  const Snapshot shot;
  EXPECT_TRUE(shot.at(105, 55).rgbEquals(255, 255, 255));
  EXPECT_TRUE(shot.at(5, 5).rgbEquals(255, 255, 255));
  // (125, 75) lies outside both 10 x 10 squares, so it must stay black.
  EXPECT_TRUE(shot.at(125, 75).rgbEquals(0, 0, 0)) << "the inner rotate and scale were undone";
}

// Worked point: rotate(90) sends (5, 0) to (0, 5), and translate(10, 20) then gives window point
// (10, 25). Because of the flip explained below, OpenGL's y is the height minus 25.
TEST_F(Sketch, CurrentMatrixMapsPointsToTheWindow) {
  kwTranslate(10, 20);
  kwRotate(90);
  const kwMatrix4x4 m = kwGetCurrentMatrix();
  // kwSetupScreen's matrix flips y: window point (x, y) is (x, height - y) in
  // OpenGL's coordinates, where the projection then looks.
  const kwVec4f p = m * kwVec4f(5, 0, 0, 1);
  EXPECT_NEAR(p.x, 10, 1e-3f);
  EXPECT_NEAR(p.y, kwtest::kWindowHeight - 25, 1e-3f);
  // kwMultMatrix of that matrix's own inverse brings back the identity.
  kwMultMatrix(glm::inverse(m));
  // Multiplying by the inverse cancels the translate, the rotate and the screen matrix together,
  // which leaves the identity.
  EXPECT_TRUE(sameMatrix(kwGetCurrentMatrix(), kwMatrix4x4(1.0f)));
  // The identity is not a usable drawing matrix, so the screen setup is rebuilt before TearDown
  // runs.
  kwSetupScreen();
}

// Each wrong call must print exactly one line to stdout, leave the matrix as it was after
// translate(7, 9), and raise no OpenGL error.
TEST_F(Sketch, WrongTransformsPrintOneLineAndChangeNothing) {
  kwTranslate(7, 9);
  const kwMatrix4x4 before = kwGetCurrentMatrix();
  // This is the identity with NaN in column 3, row 1, which is the y translation entry under glm's
  // indexing.
  kwMatrix4x4 poisoned(1.0f);
  poisoned[3][1] = kNaN;
  const struct {
    std::function<void()> call;
    std::string message;
  } table[] = {
      {[] { kwPopMatrix(); }, "kwPopMatrix: no matrix was pushed; nothing is popped\n"},
      {[] { kwTranslate(kNaN, 0); }, "kwTranslate: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwTranslate(0, 0, kInf); }, "kwTranslate: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwTranslate(kwVec2f(-kInf, 1)); }, "kwTranslate: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwRotate(kInf); }, "kwRotate: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwRotate(10, kNaN, 0, 1); }, "kwRotate: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwRotateX(kNaN); }, "kwRotate: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwRotate(10, 0, 0, 0); }, "kwRotate: the axis (0, 0, 0) has no direction; the transform is unchanged\n"},
      {[] { kwScale(kNaN, 1); }, "kwScale: a value that is not a finite number; the transform is unchanged\n"},
      {[] { kwScale(kwVec2f(1, kInf)); }, "kwScale: a value that is not a finite number; the transform is unchanged\n"},
      {[&poisoned] { kwMultMatrix(poisoned); }, "kwMultMatrix: a value that is not a finite number; the transform is unchanged\n"},
  };
  // stdout is captured separately for each row, so each message must be the whole output of its
  // one call.
  for (const auto& row : table) {
    testing::internal::CaptureStdout();
    row.call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.message);
    EXPECT_TRUE(sameMatrix(kwGetCurrentMatrix(), before)) << row.message;
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << row.message;
  }
}

// One level is OpenGL's base matrix and one is kept for the framework's drawing, so user pushes
// are limited to the driver's depth minus 2. For example, a driver depth of 32 allows 30 pushes.
TEST_F(Sketch, PushesStopAtTheDriversDepthWithRoomForTheFrameworksOwn) {
  GLint driverDepth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &driverDepth);
  const int allowed = driverDepth - 2;
  for (int i = 0; i < allowed; i++) kwPushMatrix();
  // Base plus allowed pushes gives driverDepth - 1, leaving exactly one free level for the
  // framework.
  EXPECT_EQ(modelviewDepth(), driverDepth - 1);
  testing::internal::CaptureStdout();
  // One push past the limit is refused with a message giving the count, and it leaves no GL
  // stack-overflow error.
  kwPushMatrix();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kwPushMatrix: " + std::to_string(allowed) +
                " matrices are pushed already, as many as the driver allows; nothing is pushed\n");
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  // The framework's drawing still has its level: circles, textures and fonts
  // push one around what they draw.
  kwTranslate(400, 300);
  // The circle is drawn at the full user depth, so the framework's own push around it uses the
  // spare level. Its centre must still come out white.
  kwDrawCircle(0, 0, 20);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_TRUE(pixelAt(400, 300).rgbEquals(255, 255, 255));
  // These pops undo every accepted push. The one extra pop after them must then be refused, which
  // shows that the refused push was never counted.
  for (int i = 0; i < allowed; i++) kwPopMatrix();
  testing::internal::CaptureStdout();
  kwPopMatrix();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kwPopMatrix: no matrix was pushed; nothing is popped\n");
}

TEST_F(Sketch, TheNextFrameDropsWhatAFrameLeftPushed) {
  // Three matrices and three styles are left pushed, as a frame that forgets to pop would leave
  // them.
  for (int i = 0; i < 3; i++) {
    kwPushMatrix();
    kwTranslate(50, 0);
    kwPushStyle();
  }
  // kwSetupScreen starts the next frame, and it must drop both stacks to empty. The checks below
  // confirm that on both the OpenGL and the framework side.
  kwSetupScreen();
  EXPECT_EQ(modelviewDepth(), 1);
  EXPECT_EQ(kwGraphics().matrixDepth, 0);
  testing::internal::CaptureStdout();
  kwPopMatrix();
  kwPopStyle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kwPopMatrix: no matrix was pushed; nothing is popped\n"
            "kwPopStyle: no style was pushed; nothing is popped\n");
  // Frames after many unbalanced ones can still push as deep as ever.
  for (int frame = 0; frame < 40; frame++) {
    // Each simulated frame leaves one matrix and one style pushed. The 40 iterations exceed the
    // style stack's 32 levels, so a leak would make the later push print its refusal.
    kwPushMatrix();
    kwPushStyle();
    kwSetupScreen();
  }
  // Empty output means neither push was refused after the 40 unbalanced frames.
  testing::internal::CaptureStdout();
  kwPushMatrix();
  kwPushStyle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  kwPopStyle();
  kwPopMatrix();
}

// Every part of the style, as seen through the state it lives in.
struct StyleSeen {
  float color[4];
  bool outline;
  float lineWidth;
  int rectMode, circleResolution, polyMode;
  bool blending;
  GLint blendSource, blendDestination;
  bool smoothing;
  // Colours are compared exactly; the other fields are compared as stored.
  bool operator==(const StyleSeen& o) const {
    for (int i = 0; i < 4; i++) {
      if (color[i] != o.color[i]) return false;
    }
    return outline == o.outline && lineWidth == o.lineWidth && rectMode == o.rectMode &&
           circleResolution == o.circleResolution && polyMode == o.polyMode &&
           blending == o.blending && blendSource == o.blendSource &&
           blendDestination == o.blendDestination && smoothing == o.smoothing;
  }
};

// Colour and blend state are read from OpenGL, and the rest from framework getters or the graphics
// state. The line width is read from both sides, which must agree.
StyleSeen seeStyle() {
  StyleSeen s{};
  glGetFloatv(GL_CURRENT_COLOR, s.color);
  s.outline = kwIsOutlineMode();
  s.lineWidth = kwGetLineWidth();
  GLfloat glWidth = 0;
  glGetFloatv(GL_LINE_WIDTH, &glWidth);
  // The framework's line width and OpenGL's GL_LINE_WIDTH must always agree.
  EXPECT_EQ(glWidth, s.lineWidth);
  s.rectMode = kwGetRectMode();
  s.circleResolution = kwGraphics().circleResolution;
  s.polyMode = kwShapePolyMode();
  s.blending = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
  glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
  s.smoothing = kwGraphics().smoothing;
  return s;
}

// Styles A and B set the same parts to different values, so the pops can be told apart. The test
// checks that a and b differ.
void setStyleA() {
  kwSetColor(kwColor(10, 20, 30, 40));
  kwDisableFill();
  kwSetLineWidth(3);
  kwSetRectMode(KW_RECTMODE_CENTER);
  kwSetCircleResolution(7);
  kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
  kwEnableAlphaBlending();
  kwEnableSmoothing();
}

void setStyleB() {
  kwSetColor(200, 100, 50, 255);
  kwEnableFill();
  kwSetLineWidth(6);
  kwSetRectMode(KW_RECTMODE_CORNER);
  kwSetCircleResolution(40);
  kwSetPolyMode(GLU_TESS_WINDING_ABS_GEQ_TWO);
  // B sets blending through OpenGL directly. Because seeStyle reads the blend state from OpenGL,
  // the pops must bring back OpenGL's blend settings, not only the framework's flags.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  kwDisableSmoothing();
}

TEST_F(Sketch, PopStyleRestoresEveryPartOfThePushedStyle) {
  setStyleA();
  const StyleSeen a = seeStyle();
  kwPushStyle();
  setStyleB();
  const StyleSeen b = seeStyle();
  EXPECT_FALSE(a == b) << "the two styles differ";
  // The second level changes only some parts. Popping it must give exactly b back, untouched parts
  // included.
  kwPushStyle();
  kwSetColor(1, 2, 3);
  kwDisableAlphaBlending();
  kwSetCircleResolution(22);
  kwPopStyle();
  EXPECT_TRUE(seeStyle() == b);
  kwPopStyle();
  EXPECT_TRUE(seeStyle() == a);
  // The restored circle resolution is the circle drawn: a 7-gon's flat side
  // leaves a corner of the bounding square of a 40-gon empty.
  beginFrame(0);
  // The resolution 40 is pushed, changed to 7 and popped, so the circle below must be drawn as a
  // 40-gon.
  kwSetCircleResolution(40);
  kwPushStyle();
  kwSetCircleResolution(7);
  kwPopStyle();
  kwDrawCircle(400, 300, 100);
  EXPECT_TRUE(pixelAt(400, 205).rgbEquals(255, 255, 255)) << "a 40-gon reaches near the top";
  // The resolution is set to 22 and blending turned off, since the style A restored above left
  // blending on and TearDown resets neither.
  kwSetCircleResolution(22);
  kwDisableAlphaBlending();
}

TEST_F(Sketch, StyleStackHoldsThirtyTwo) {
  // Level i saves width i + 1, so after the loop all 32 levels are full and the current width is
  // 32.
  for (int i = 0; i < 32; i++) {
    kwSetLineWidth(static_cast<float>(i + 1));
    kwPushStyle();
  }
  testing::internal::CaptureStdout();
  kwPushStyle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kwPushStyle: 32 styles are pushed already, the most there may be; nothing is pushed\n");
  // Pops come back in reverse order. The first pop restores 32, which was saved by the last push,
  // and the last pop restores 1.
  for (int i = 32; i > 0; i--) {
    kwPopStyle();
    ASSERT_EQ(kwGetLineWidth(), static_cast<float>(i));
  }
  testing::internal::CaptureStdout();
  kwPopStyle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kwPopStyle: no style was pushed; nothing is popped\n");
  // The refused pop changes nothing, so the width stays at the 1 that the last valid pop restored.
  EXPECT_EQ(kwGetLineWidth(), 1.0f);
}

// Lit pixels in column x between rows y0 and y1.
int litInColumn(const Snapshot& shot, int x, int y0, int y1) {
  // Counts the non-black pixels in column x, rows y0..y1 inclusive. When one horizontal edge
  // crosses the column, the count is its thickness.
  int lit = 0;
  for (int y = y0; y <= y1; y++) lit += !shot.at(x, y).rgbEquals(0, 0, 0);
  return lit;
}

TEST_F(Sketch, LinesAndOutlinesAreAsWideAsAsked) {
  // Each width draws four horizontal edges: a line, a rectangle outline, a polygon outline, and a
  // winding-rule outline. Each is measured in a column where only that edge passes.
  for (float width : {1.0f, 3.0f, 10.0f}) {
    beginFrame(0);
    kwSetLineWidth(width);
    // y = 100.5 puts the line's centre on a pixel centre, so width w lights exactly w rows. Column
    // 400 lies between x 100 and 700.
    kwDrawLine(100, 100.5f, 700, 100.5f);
    kwDisableFill();
    kwDrawRect(100.5f, 200.5f, 300, 200);  // outline: top edge at 200.5
    kwBeginShape();                          // a polygon outline through the tessellator
    // Column 600 meets this triangle's top edge at 300.5. The other two sides meet near y 500, far
    // below rows 280..320.
    kwVertex(500.5f, 300.5f);
    kwVertex(700.5f, 300.5f);
    kwVertex(600.5f, 500.5f);
    kwEndShape(true);
    // NONZERO makes the outline go through the tessellator. The rule is set back to ODD right
    // after, so the next width starts the same.
    kwSetPolyMode(GLU_TESS_WINDING_NONZERO);
    kwBeginShape();
    // Column 600 meets the top edge at 540.5 and the slanted edge at 565.5. Only the top edge
    // falls in rows 520..560.
    kwVertex(500.5f, 540.5f);
    kwVertex(700.5f, 540.5f);
    kwVertex(700.5f, 590.5f);
    kwEndShape(true);
    kwSetPolyMode(GLU_TESS_WINDING_ODD);
    kwEnableFill();
    const Snapshot shot;
    const int w = static_cast<int>(width);
    EXPECT_EQ(litInColumn(shot, 400, 80, 120), w) << "line, width " << width;
    // Column 250 crosses the rectangle's top edge at 200.5. Its bottom edge at 400.5 lies outside
    // rows 180..220.
    EXPECT_EQ(litInColumn(shot, 250, 180, 220), w) << "rectangle outline, width " << width;
    EXPECT_EQ(litInColumn(shot, 600, 280, 320), w) << "polygon outline, width " << width;
    EXPECT_EQ(litInColumn(shot, 600, 520, 560), w) << "tessellated outline, width " << width;
  }
}

TEST_F(Sketch, WrongLineWidthsAreIgnored) {
  // Starting width 4. Each bad value must print a line that starts with "kwSetLineWidth: " and
  // ends with the message, and the width must stay 4 in both the framework and OpenGL. How the bad
  // value itself is printed is not checked.
  kwSetLineWidth(4);
  for (float width : {0.0f, -2.0f, kNaN, kInf, -kInf}) {
    testing::internal::CaptureStdout();
    kwSetLineWidth(width);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("kwSetLineWidth: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" is not a width above 0; the line width stays 4\n"), std::string::npos) << printed;
    EXPECT_EQ(kwGetLineWidth(), 4.0f);
    GLfloat glWidth = 0;
    glGetFloatv(GL_LINE_WIDTH, &glWidth);
    EXPECT_EQ(glWidth, 4.0f);
  }
}

// Each channel gets its own absolute tolerance, since interpolated colours round differently from
// driver to driver.
bool near(const Pixel& p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

TEST_F(Sketch, ColoursBetweenVerticesShadeTheShape) {
  // Opposite corners add up to the same colour, so the centre is (100, 100,
  // 100) whichever diagonal the tessellator splits along.
  kwBeginShape();
  // The colour set before each vertex becomes that vertex's colour.
  kwSetColor(kwColor(200, 0, 0));
  kwVertex(kwVec2f(100, 100));
  kwSetColor(kwColor(0, 200, 0));
  kwVertex(kwVec2f(300, 100));
  kwSetColor(kwColor(0, 200, 200));
  kwVertex(kwVec2f(300, 300));
  kwSetColor(kwColor(200, 0, 200));
  kwVertex(kwVec2f(100, 300));
  // A colour set after the last vertex gives no vertex a colour, but it becomes the drawing colour
  // for what follows, as the rectangle at the end checks.
  kwSetColor(kwColor(9, 8, 7));
  kwEndShape(true);
  const Snapshot shot;
  // The right and bottom corners are sampled at 299, because pixel 300 lies outside the filled
  // square.
  EXPECT_PRED5(near, shot.at(100, 100), 200, 0, 0, 3);
  EXPECT_PRED5(near, shot.at(299, 100), 0, 200, 0, 3);
  EXPECT_PRED5(near, shot.at(299, 299), 0, 200, 200, 3);
  EXPECT_PRED5(near, shot.at(100, 299), 200, 0, 200, 3);
  EXPECT_PRED5(near, shot.at(200, 200), 100, 100, 100, 3);
  // The drawing colour is still the one set last.
  kwDrawRect(500, 100, 10, 10);
  EXPECT_TRUE(pixelAt(505, 105).rgbEquals(9, 8, 7));
}

// No colour is set before any vertex, and all three pixels of the filled triangle come out in the
// blue set before kwEndShape.
TEST_F(Sketch, AShapeOfOneColourIsDrawnInTheColourAtItsEnd) {
  kwBeginShape();
  kwVertex(100, 100);
  kwVertex(200, 100);
  kwVertex(200, 200);
  kwSetColor(0, 0, 255);
  kwEndShape(true);
  EXPECT_TRUE(pixelAt(180, 120).rgbEquals(0, 0, 255));
}

TEST_F(Sketch, AColourSetThroughOpenGLBeforeTheShapeCounts) {
  // Red set through OpenGL before kwBeginShape colours the first two vertices. Blue, set after
  // them, colours the last two.
  glColor3ub(255, 0, 0);
  kwBeginShape();
  kwVertex(100, 100);
  kwVertex(300, 100);
  kwSetColor(0, 0, 255);
  kwVertex(300, 300);
  kwVertex(100, 300);
  kwEndShape(true);
  // (101, 101) sits by the first vertex, which is red, and (298, 298) by the third, which is blue.
  EXPECT_PRED5(near, pixelAt(101, 101), 255, 0, 0, 3);
  EXPECT_PRED5(near, pixelAt(298, 298), 0, 0, 255, 3);
}

TEST_F(Sketch, HolesAndCrossingsMixTheColoursTheyJoin) {
  // A red square with a blue square hole: the ring shades from red at the
  // outer edge to blue at the inner one, and the hole stays empty.
  kwSetColor(255, 0, 0);
  kwBeginShape();
  kwVertex(100, 100);
  kwVertex(300, 100);
  kwVertex(300, 300);
  kwVertex(100, 300);
  // kwNextContour starts the inner square, and the odd winding rule left by SetUp makes it a hole.
  kwNextContour(true);
  kwSetColor(0, 0, 255);
  kwVertex(150, 150);
  kwVertex(250, 150);
  kwVertex(250, 250);
  kwVertex(150, 250);
  kwEndShape(true);
  // A bow tie whose edges cross at (500, 200): the tessellator makes a vertex
  // there, which takes the mean of the four corners' colours.
  kwBeginShape();
  kwSetColor(255, 0, 0);
  kwVertex(400, 100);
  kwVertex(600, 300);
  kwSetColor(0, 0, 255);
  kwVertex(600, 100);
  kwVertex(400, 300);
  kwEndShape(true);
  const Snapshot shot;
  // Both samples sit 2 pixels inside an edge of the 50-pixel ring: x = 102 by the outer edge and x
  // = 148 by the inner one. That is why the thresholds leave about 35 of slack.
  const Pixel outer = shot.at(102, 200), inner = shot.at(148, 200);
  EXPECT_GT(outer.r, 220) << outer;
  EXPECT_LT(outer.b, 35) << outer;
  EXPECT_LT(inner.r, 35) << inner;
  EXPECT_GT(inner.b, 220) << inner;
  EXPECT_TRUE(shot.at(200, 200).rgbEquals(0, 0, 0)) << "the hole";
  // The mean of two red and two blue corners is about 128 in red and in blue, with 0 green. It is
  // sampled 3 pixels to each side of the crossing.
  EXPECT_PRED5(near, shot.at(497, 200), 128, 0, 128, 6);
  EXPECT_PRED5(near, shot.at(503, 200), 128, 0, 128, 6);
  // (401, 103) sits just inside the red corner at (400, 100).
  EXPECT_PRED5(near, shot.at(401, 103), 255, 0, 0, 8);
}

// An open two-vertex outline from red to blue, on row 100 because of the half-pixel y. The
// midpoint x = 300 is halfway, so it should be about (128, 0, 128).
TEST_F(Sketch, OutlinesShadeBetweenTheirVertices) {
  kwDisableFill();
  kwBeginShape();
  kwSetColor(255, 0, 0);
  kwVertex(100, 100.5f);
  kwSetColor(0, 0, 255);
  kwVertex(500, 100.5f);
  kwEndShape(false);
  const Snapshot shot;
  EXPECT_PRED5(near, shot.at(101, 100), 255, 0, 0, 3);
  EXPECT_PRED5(near, shot.at(300, 100), 128, 0, 128, 3);
  EXPECT_PRED5(near, shot.at(498, 100), 0, 0, 255, 3);
}

TEST_F(Sketch, ColourValuesSetTheDrawingAndBackgroundColours) {
  kwEnableAlphaBlending();
  // Worked value: red 255 at alpha 128 over black gives 255 × 128 / 255 = 128 in red.
  kwSetColor(kwColor(255, 0, 0, 128));
  kwDrawRect(10, 10, 20, 20);
  kwDisableAlphaBlending();
  EXPECT_PRED5(near, pixelAt(20, 20), 128, 0, 0, 1);
  // The stored background is in floats of value / 255: 51 gives 0.2, 102 gives 0.4, 153 gives 0.6,
  // and 204 gives 0.8.
  kwSetBackgroundColor(kwColor(51, 102, 153, 204));
  const float* bg = kwGetBackgroundColor();
  EXPECT_FLOAT_EQ(bg[0], 0.2f);
  EXPECT_FLOAT_EQ(bg[1], 0.4f);
  EXPECT_FLOAT_EQ(bg[2], 0.6f);
  EXPECT_FLOAT_EQ(bg[3], 0.8f);
  // The background is set back to black for the tests that follow.
  kwSetBackgroundColor(0, 0, 0);
}

// Each vector overload must cover exactly the same pixels as its float form, and each form is
// drawn on its own cleared frame.
TEST_F(Sketch, VectorFormsOfTheShapesDrawTheSame) {
  const struct {
    const char* name;
    std::function<void()> withFloats, withVectors;
  } table[] = {
      {"line", [] { kwDrawLine(10, 20, 300, 200); }, [] { kwDrawLine(kwVec2f(10, 20), kwVec2f(300, 200)); }},
      {"circle", [] { kwDrawCircle(200, 150, 40); }, [] { kwDrawCircle(kwVec2f(200, 150), 40); }},
      {"rect", [] { kwDrawRect(30, 40, 100, 60); }, [] { kwDrawRect(kwVec2f(30, 40), 100, 60); }},
      {"triangle", [] { kwDrawTriangle(10, 10, 200, 30, 50, 250); },
       [] { kwDrawTriangle(kwVec2f(10, 10), kwVec2f(200, 30), kwVec2f(50, 250)); }},
  };
  for (const auto& row : table) {
    beginFrame(0);
    row.withFloats();
    const Box floats = drawnBox();
    beginFrame(0);
    row.withVectors();
    EXPECT_EQ(drawnBox(), floats) << row.name;
  }
}

}  // namespace
