// Drawing state and the pixel projection, checked on the real window.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/kwgraphicsstate.h"
#include "kitewire.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::pixelAt;

// Reads back OpenGL's current colour and returns component i, from 0 for red to 3 for alpha, so i
// must be 0 to 3.
float currentColor(int i) {
  float rgba[4];
  glGetFloatv(GL_CURRENT_COLOR, rgba);
  return rgba[i];
}

// The background colour is divided by 255 without clamping, so 300 gives about 1.176 and -5 a
// negative value, while alpha is always set to 1.
TEST(BackgroundColor, IsStoredUnclamped) {
  kwSetBackgroundColor(300, -5, 128);
  const float* bg = kwGetBackgroundColor();
  EXPECT_FLOAT_EQ(bg[0], 300 / 255.0f);
  EXPECT_FLOAT_EQ(bg[1], -5 / 255.0f);
  EXPECT_FLOAT_EQ(bg[2], 128 / 255.0f);
  EXPECT_FLOAT_EQ(bg[3], 1.0f);
}

TEST(BackgroundColor, ClearsAtOnceOnlyWithAutoClearOff) {
  beginFrame(0);
  kwSetBackgroundColor(0, 255, 0);
  // While auto clear is on, setting the colour only records it, so the frame that beginFrame(0)
  // cleared stays black.
  EXPECT_TRUE(pixelAt(10, 10).rgbEquals(0, 0, 0));

  kwSetBackgroundAutoClear(false);
  kwSetBackgroundColor(0, 255, 0);
  kwSetBackgroundAutoClear(true);
  // Both the corner near the origin and the far corner (799, 599) are checked, so the whole 800 x
  // 600 window was cleared. Auto clear was switched back on at once so later tests keep it.
  EXPECT_TRUE(pixelAt(10, 10).rgbEquals(0, 255, 0));
  EXPECT_TRUE(pixelAt(799, 599).rgbEquals(0, 255, 0));
}

// Unlike the background, the drawing colour is clamped to 0-255 before the division, so 300
// becomes 1.0 and -5 becomes 0.
TEST(DrawingColor, IsClampedAndSentToOpenGL) {
  kwSetColor(300, -5, 128);
  EXPECT_FLOAT_EQ(currentColor(0), 1.0f);
  EXPECT_FLOAT_EQ(currentColor(1), 0.0f);
  EXPECT_FLOAT_EQ(currentColor(2), 128 / 255.0f);

  kwSetColor(10, 20, 30, 400);
  EXPECT_FLOAT_EQ(currentColor(3), 1.0f);
  kwSetColor(10, 20, 30, 51);
  // 51 / 255 is 0.2. The next call shows this alpha surviving a colour change.
  EXPECT_FLOAT_EQ(currentColor(3), 0.2f);
  kwSetColor(1, 2, 3);
  EXPECT_FLOAT_EQ(currentColor(3), 0.2f) << "the three-component form leaves alpha alone";
}

TEST(DrawingColor, HexSplitsTheLowThreeBytes) {
  // Bits above the low 24 are dropped, so 0x12FF8000 and the negative int 0xFFFF8000 both act as
  // 0xFF8000. That gives red 0xFF (1.0), green 0x80 (128) and blue 0.
  for (int hex : {0xFF8000, 0x12FF8000, static_cast<int>(0xFFFF8000u)}) {
    // Resets to black, so each case must set all three components itself.
    kwSetColor(0, 0, 0);
    kwSetHexColor(hex);
    EXPECT_FLOAT_EQ(currentColor(0), 1.0f) << std::hex << hex;
    EXPECT_FLOAT_EQ(currentColor(1), 128 / 255.0f) << std::hex << hex;
    EXPECT_FLOAT_EQ(currentColor(2), 0.0f) << std::hex << hex;
  }
}

TEST(RectMode, AcceptsOnlyCornerAndCentre) {
  kwSetRectMode(KW_RECTMODE_CENTER);
  kwSetRectMode(2);
  kwSetRectMode(-1);
  // Both 2 and -1 were ignored, leaving the CENTER set first. The next call puts CORNER back for
  // the tests that follow.
  EXPECT_EQ(kwGetRectMode(), KW_RECTMODE_CENTER);
  kwSetRectMode(KW_RECTMODE_CORNER);
  EXPECT_EQ(kwGetRectMode(), KW_RECTMODE_CORNER);
}

TEST(FillMode, SwitchesBetweenFilledAndOutline) {
  kwDisableFill();
  EXPECT_EQ(kwGraphics().drawMode, KW_OUTLINE);
  kwEnableFill();
  EXPECT_EQ(kwGraphics().drawMode, KW_FILLED);
}

TEST(CircleResolution, BelowTwoChangesNothing) {
  kwSetCircleResolution(8);
  const GLuint list = kwGraphics().circleList;
  ASSERT_TRUE(glIsList(list));
  kwSetCircleResolution(1);
  kwSetCircleResolution(0);
  kwSetCircleResolution(-4);
  // A resolution below two keeps both the display list's id and the list itself.
  EXPECT_EQ(kwGraphics().circleList, list);
  EXPECT_TRUE(glIsList(list));
}

TEST(CircleResolution, RefusesMoreVerticesThanAScreenCanShow) {
  kwSetCircleResolution(8);
  const GLuint list = kwGraphics().circleList;
  // 1 << 20 (1048576) is the largest accepted value. These cases are one past it, larger values,
  // and the int maximum.
  for (int n : {(1 << 20) + 1, (1 << 24) + 3, 2147483647}) {
    SCOPED_TRACE(n);
    testing::internal::CaptureStdout();
    kwSetCircleResolution(n);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "kwSetCircleResolution: " + std::to_string(n) +
            " vertices is more than the 1048576 a circle may have; the circle is unchanged\n");
    EXPECT_EQ(kwGraphics().circleList, list);
    EXPECT_TRUE(glIsList(list));
  }
  // The largest accepted resolution is built.
  kwSetCircleResolution(1 << 20);
  EXPECT_TRUE(glIsList(kwGraphics().circleList));
  // Building the new list deleted the one made at resolution 8.
  EXPECT_FALSE(glIsList(list)) << "the old lists are deleted";
  kwSetCircleResolution(22);
}

TEST(CircleResolution, ThreeVerticesStartAtAngleZeroAndTurnDownward) {
  kwSetCircleResolution(3);
  beginFrame(0);
  glPushMatrix();
  glTranslatef(400, 300, 0);
  glScalef(100, 100, 1);
  glCallList(kwGraphics().circleList);
  glPopMatrix();
  // Vertices at angles 0, 120 and 240 degrees, y downward on screen: (500, 300),
  // (350, 387) below the centre, (350, 213) above it.
  EXPECT_TRUE(pixelAt(495, 300).rgbEquals(255, 255, 255));
  EXPECT_TRUE(pixelAt(355, 380).rgbEquals(255, 255, 255));
  EXPECT_TRUE(pixelAt(355, 220).rgbEquals(255, 255, 255));
  // (305, 300) lies left of the triangle's left edge at x 350, so it stays background.
  EXPECT_TRUE(pixelAt(305, 300).rgbEquals(0, 0, 0));
  kwSetCircleResolution(22);
}

TEST(SetupScreen, MapsWindowPixelsWithTheOriginTopLeft) {
  beginFrame(0);
  glBegin(GL_POINTS);
  glColor3f(1, 0, 0);
  // Vertices sit at pixel centres, +0.5. Red at (0.5, 0.5) landing on pixel (0, 0) shows that the
  // origin is top-left and y grows downward.
  glVertex2f(0.5f, 0.5f);
  glColor3f(0, 1, 0);
  glVertex2f(799.5f, 599.5f);
  glColor3f(0, 0, 1);
  glVertex2f(100.5f, 20.5f);
  glEnd();
  EXPECT_TRUE(pixelAt(0, 0).rgbEquals(255, 0, 0));
  EXPECT_TRUE(pixelAt(799, 599).rgbEquals(0, 255, 0));
  EXPECT_TRUE(pixelAt(100, 20).rgbEquals(0, 0, 255));
}

TEST(SetupScreen, PutsTheCameraInTheProjectionMatrix) {
  beginFrame(0);
  double projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  // The model-view matrix holds only the flip: scale (1, -1, 1), then y - h.
  EXPECT_DOUBLE_EQ(modelview[0], 1);
  EXPECT_DOUBLE_EQ(modelview[5], -1);
  EXPECT_DOUBLE_EQ(modelview[10], 1);
  EXPECT_DOUBLE_EQ(modelview[13], 600);
  // Perspective of 60 degrees with the eye 519.6 pixels away: near 51.96, far
  // 5196. The look-at only translates by the eye position, so the depth terms
  // of the perspective can be taken back out of the product.
  const double eyeDistance = 300 / std::tan(M_PI / 6);
  // The perspective has a = -(f+n)/(f-n) and the term -2fn/(f-n). The look-at's translation adds a
  // times the eye distance to projection[14], so b undoes that. Then b/(a-1) reduces to n and
  // b/(a+1) to f.
  const double a = projection[10], b = projection[14] + a * eyeDistance;
  const double nearPlane = b / (a - 1), farPlane = b / (a + 1);
  EXPECT_NEAR(nearPlane, 51.96, 0.01);
  // The far plane gets a wider tolerance because rounding in a and b moves it far more than the
  // near plane.
  EXPECT_NEAR(farPlane, 5196.15, 0.5);
}

TEST(AlphaBlending, EnablesTheStandardFunction) {
  kwEnableAlphaBlending();
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  kwDisableAlphaBlending();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(Smoothing, BeginPushesOneAttributeLevelAndEndRestoresBlend) {
  // Blending starts off, so the check after kwEndSmoothing shows that the pop restored it rather
  // than merely leaving it on.
  glDisable(GL_BLEND);
  const int depth = kwtest::attribStackDepth();
  kwBeginSmoothing();
  EXPECT_EQ(kwtest::attribStackDepth(), depth + 1);
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  kwEndSmoothing();
  EXPECT_EQ(kwtest::attribStackDepth(), depth);
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

}  // namespace
