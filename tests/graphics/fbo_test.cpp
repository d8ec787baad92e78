// kwFbo on the real window: what is drawn into a canvas, read back and drawn
// upright; nesting; multisampling; float colour; every refusal, each with its
// one line and no OpenGL error left behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphics/kwgraphicsframe.h"
#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::pixelAt;
using kwtest::stdoutOf;

// Wraps GL_VIEWPORT's four integers (x, y, width, height) so that EXPECT_EQ can compare whole
// viewports.
struct Viewport {
  GLint v[4];
  bool operator==(const Viewport& o) const {
    return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
  }
};

Viewport viewport() {
  Viewport out{};
  glGetIntegerv(GL_VIEWPORT, out.v);
  return out;
}

// A result of 0 means the window's default framebuffer is the draw target.
GLint drawBinding() {
  GLint name = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
  return name;
}

// Assumes four bytes a pixel in rows of image.width. The expectations below put row 0 at the top
// of the picture.
kwtest::Pixel imagePixel(kwImage& image, int x, int y) {
  const unsigned char* p = image.getPixels() + (y * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The same picture in every canvas: red top-left quadrant, green bottom-right,
// the rest as allocated (transparent black).
void drawQuadrants(int w, int h) {
  kwSetColor(255, 0, 0);
  kwDrawRect(0, 0, w / 2.0f, h / 2.0f);
  kwSetColor(0, 255, 0);
  kwDrawRect(w / 2.0f, h / 2.0f, w / 2.0f, h / 2.0f);
  // Puts the colour back to white because canvases are tinted by the current colour when drawn.
  kwSetColor(255, 255, 255);
}

// The default case stands for GL_RGBA32F, the only other format the tests pass in.
const char* formatName(int format) {
  switch (format) {
    case GL_RGBA: return "GL_RGBA";
    case GL_RGB: return "GL_RGB";
    case GL_RGBA16F: return "GL_RGBA16F";
    default: return "GL_RGBA32F";
  }
}

TEST(FboDraw, EveryFormatAndSampleCountIsDrawnIntoReadBackAndDrawnUpright) {
  const int formats[] = {GL_RGBA, GL_RGB, GL_RGBA16F, GL_RGBA32F};
  for (int format : formats) {
    for (int samples : {0, 4}) {
      SCOPED_TRACE(testing::Message() << formatName(format) << ", " << samples << " samples");
      // The window is cleared to grey 40, which the checks outside the drawn canvases expect.
      beginFrame(40);
      const Viewport window = viewport();
      kwFbo canvas;
      ASSERT_TRUE(canvas.allocate(64, 48, format, samples));
      EXPECT_TRUE(canvas.isAllocated());
      EXPECT_EQ(canvas.getWidth(), 64);
      EXPECT_EQ(canvas.getHeight(), 48);

      canvas.begin();
      EXPECT_EQ(viewport(), (Viewport{{0, 0, 64, 48}}));
      drawQuadrants(64, 48);
      canvas.end();
      EXPECT_EQ(viewport(), window);
      EXPECT_EQ(drawBinding(), 0);

      kwImage image;
      ASSERT_TRUE(canvas.readToPixels(image));
      ASSERT_EQ(image.width, 64);
      ASSERT_EQ(image.height, 48);
      EXPECT_EQ(imagePixel(image, 2, 2), (kwtest::Pixel{255, 0, 0, 255}));
      // The quadrants split at 32 and 24, so (29, 21) is just inside the red one and (34, 26) just
      // inside the green one.
      EXPECT_EQ(imagePixel(image, 29, 21), (kwtest::Pixel{255, 0, 0, 255}));
      EXPECT_EQ(imagePixel(image, 34, 26), (kwtest::Pixel{0, 255, 0, 255}));
      EXPECT_EQ(imagePixel(image, 63, 47), (kwtest::Pixel{0, 255, 0, 255}));
      // GL_RGB has no alpha channel, so untouched pixels read back opaque.
      const int clearAlpha = format == GL_RGB ? 255 : 0;
      EXPECT_EQ(imagePixel(image, 50, 5), (kwtest::Pixel{0, 0, 0, clearAlpha}));

      // Upright in the window, at its size and stretched.
      canvas.draw(100, 100);
      // The copy at (100, 100) spans to (164, 148): (160, 145) is green and (160, 102) falls in
      // the undrawn top-right quadrant. The stretched copy spans 300..428 by 200..296, so (429,
      // 297) is background.
      canvas.draw(300, 200, 128, 96);
      EXPECT_TRUE(pixelAt(102, 102).rgbEquals(255, 0, 0));
      EXPECT_TRUE(pixelAt(160, 145).rgbEquals(0, 255, 0));
      EXPECT_TRUE(pixelAt(160, 102).rgbEquals(0, 0, 0));
      EXPECT_TRUE(pixelAt(99, 99).rgbEquals(40, 40, 40));
      EXPECT_TRUE(pixelAt(304, 204).rgbEquals(255, 0, 0));
      EXPECT_TRUE(pixelAt(424, 292).rgbEquals(0, 255, 0));
      EXPECT_TRUE(pixelAt(429, 297).rgbEquals(40, 40, 40));
      // The window is drawn into as before.
      kwDrawRect(500, 500, 10, 10);
      EXPECT_TRUE(pixelAt(505, 505).rgbEquals(255, 255, 255));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
}

TEST(FboNesting, EachEndRestoresTheEnclosingViewportMatricesAndBinding) {
  beginFrame(0);
  const Viewport window = viewport();
  const kwMatrix4x4 windowView = kwGetCurrentMatrix();
  kwFbo outer, inner;
  ASSERT_TRUE(outer.allocate(100, 80));
  ASSERT_TRUE(inner.allocate(30, 20));

  kwPushMatrix();
  // This translation is in force when the outer canvas begins, yet the blue rectangle still fills
  // the whole canvas.
  kwTranslate(5, 5);  // the window's transform does not reach into the canvas
  outer.begin();
  kwSetColor(0, 0, 255);
  kwDrawRect(0, 0, 100, 80);
  kwPushMatrix();
  kwTranslate(10, 10);
  const kwMatrix4x4 outerView = kwGetCurrentMatrix();
  GLint outerBinding = drawBinding();

  inner.begin();
  EXPECT_EQ(viewport(), (Viewport{{0, 0, 30, 20}}));
  kwSetColor(255, 255, 0);
  kwDrawRect(0, 0, 30, 20);
  kwPushMatrix();  // left pushed: dropped at end()
  kwTranslate(3, 3);
  inner.end();

  EXPECT_EQ(viewport(), (Viewport{{0, 0, 100, 80}}));
  EXPECT_EQ(drawBinding(), outerBinding);
  EXPECT_EQ(kwGetCurrentMatrix(), outerView);
  kwSetColor(255, 0, 0);
  // The red 5 x 5 square covers 10..15, which is why (12, 12) is red and (16, 16) is blue in the
  // read-back.
  kwDrawRect(0, 0, 5, 5);  // at (10, 10) of the outer canvas
  kwPopMatrix();
  kwSetColor(255, 255, 255);  // canvases are tinted by the colour
  // The 10, 10 translation was popped, so the inner canvas lands at (50, 50) through (80, 70),
  // leaving (81, 71) blue.
  inner.draw(50, 50);
  outer.end();

  EXPECT_EQ(viewport(), window);
  EXPECT_EQ(drawBinding(), 0);
  // Pops the push made before the outer canvas began.
  kwPopMatrix();
  EXPECT_EQ(kwGetCurrentMatrix(), windowView);
  // Nothing is left pushed: a pop now has nothing to pop.
  EXPECT_NE(stdoutOf([] { kwPopMatrix(); }).find("no matrix was pushed"), std::string::npos);

  kwImage image;
  ASSERT_TRUE(outer.readToPixels(image));
  EXPECT_EQ(imagePixel(image, 12, 12), (kwtest::Pixel{255, 0, 0, 255}));
  EXPECT_EQ(imagePixel(image, 16, 16), (kwtest::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(imagePixel(image, 51, 51), (kwtest::Pixel{255, 255, 0, 255}));
  EXPECT_EQ(imagePixel(image, 78, 68), (kwtest::Pixel{255, 255, 0, 255}));
  EXPECT_EQ(imagePixel(image, 81, 71), (kwtest::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Pixels neither background nor shape along a slanted edge.
int softenedEdgePixels(int samples) {
  kwFbo canvas;
  if (!canvas.allocate(64, 64, GL_RGBA, samples)) return -1;
  canvas.begin();
  kwSetColor(255, 255, 255);
  kwDrawTriangle(0, 0, 64, 20, 0, 64);
  canvas.end();
  kwImage image;
  canvas.readToPixels(image);
  int between = 0;
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      const int r = imagePixel(image, x, y).r;
      if (r > 0 && r < 255) between++;
    }
  }
  return between;
}

TEST(FboMultisample, SoftensEdgesThatAPlainCanvasLeavesHard) {
  EXPECT_EQ(softenedEdgePixels(0), 0);
  EXPECT_GT(softenedEdgePixels(4), 40);
}

TEST(FboFloat, KeepsValuesAboveOneThatEightBitsClamp) {
  struct Case {
    int format;
    float stored;
    int drawnAtHalf;  // drawn into the window tinted by 0.5
  };
  // Additive blending of 128/255 ≈ 0.502 three times stores 1.506 in a float canvas, while 8 bits
  // clamp at 1.0. Drawn tinted by 0.502, that gives about 0.756 * 255 = 193 and 0.502 * 255 = 128.
  const Case cases[] = {{GL_RGBA16F, 1.506f, 193}, {GL_RGBA32F, 1.506f, 193}, {GL_RGBA, 1.0f, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(formatName(c.format));
    beginFrame(0);
    kwFbo canvas;
    ASSERT_TRUE(canvas.allocate(16, 16, c.format));
    canvas.begin();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    kwSetColor(128, 128, 128);  // three times about 0.5
    for (int i = 0; i < 3; i++) kwDrawRect(0, 0, 16, 16);
    glDisable(GL_BLEND);
    float value[4] = {};
    // Read while the canvas is still begun, so the float value comes from the canvas and not the
    // window.
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_FLOAT, value);
    canvas.end();
    EXPECT_NEAR(value[0], c.stored, 0.01f);

    kwSetColor(128, 128, 128);
    canvas.draw(0, 0);
    EXPECT_NEAR(pixelAt(8, 8).r, c.drawnAtHalf, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST(FboCopy, CopiesStartEmptyAndAssignmentKeepsTheTargetsOwn) {
  kwFbo original;
  ASSERT_TRUE(original.allocate(8, 8));
  const GLuint name = original.getTexture().textureName;
  // A copy starts unallocated, with texture name 0.
  kwFbo copy(original);
  EXPECT_FALSE(copy.isAllocated());
  EXPECT_EQ(copy.getTexture().textureName, 0u);

  kwFbo assigned;
  ASSERT_TRUE(assigned.allocate(4, 2));
  // After assignment the target keeps its own 4-pixel width and texture, and the original's
  // texture stays alive.
  assigned = original;
  EXPECT_EQ(assigned.getWidth(), 4);
  EXPECT_NE(assigned.getTexture().textureName, name);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_TRUE(original.getTexture().flipped);
}

TEST(FboLifetime, ACanvasLeftBegunIsEndedByTheFrameLoopOrItsDestructor) {
  beginFrame(0);
  const Viewport window = viewport();
  kwFbo kept;
  ASSERT_TRUE(kept.allocate(20, 20));
  kept.begin();
  // kwEndOpenCanvases ends a canvas still begun and reports it, returning the window's viewport
  // and binding.
  const std::string said = stdoutOf([] { kwEndOpenCanvases(); });
  EXPECT_NE(said.find("still begun when draw() returned"), std::string::npos) << said;
  EXPECT_EQ(viewport(), window);
  EXPECT_EQ(drawBinding(), 0);

  kwFbo outer;
  ASSERT_TRUE(outer.allocate(30, 30));
  outer.begin();
  {
    kwFbo inner;
    ASSERT_TRUE(inner.allocate(10, 10));
    // The inner canvas goes out of scope while begun. Its destructor ends it and gives the outer
    // canvas's 30 x 30 viewport back.
    inner.begin();
  }
  EXPECT_EQ(viewport(), (Viewport{{0, 0, 30, 30}}));
  {
    kwFbo middle;
    ASSERT_TRUE(middle.allocate(12, 12));
    middle.begin();
    // Beginning kept inside middle ties it to middle, so destroying middle ends kept too. Its
    // later end() then reports that it was not begun, and find returning 0 means the message opens
    // the output.
    kept.begin();
    // The canvas begun inside is ended with it.
  }
  EXPECT_EQ(viewport(), (Viewport{{0, 0, 30, 30}}));
  // Already ended with the canvas it was begun in.
  EXPECT_EQ(stdoutOf([&] { kept.end(); }).find("kwFbo::end: the canvas was not begun"), 0u);
  outer.end();
  EXPECT_EQ(viewport(), window);
  EXPECT_EQ(drawBinding(), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(FboRefusals, EachBadCallSaysSoInOneLineAndChangesNothing) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  GLint mostSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &mostSamples);

  struct Allocation {
    int w, h, format, samples;
    const char* says;
  };
  const Allocation allocations[] = {
      {0, 10, GL_RGBA, 0, "a canvas of 0 x 10 pixels cannot be made"},
      {10, -3, GL_RGBA, 0, "a canvas of 10 x -3 pixels cannot be made"},
      {largest + 1, 4, GL_RGBA, 0, "cannot be made (sides from 1 to"},
      {4, 4, GL_RGBA8, 0, "is not GL_RGBA, GL_RGB, GL_RGBA16F or GL_RGBA32F"},
      {4, 4, GL_LUMINANCE, 0, "is not GL_RGBA, GL_RGB, GL_RGBA16F or GL_RGBA32F"},
      {4, 4, GL_RGBA, -1, "-1 samples"},
      {4, 4, GL_RGBA, mostSamples + 1, "samples are more than the driver gives"},
      {4, 4, GL_RGB, mostSamples + 1, "samples are more than the driver gives"},
      {4, 4, GL_RGBA32F, mostSamples + 1, "samples are more than the driver gives"},
  };
  for (const Allocation& a : allocations) {
    SCOPED_TRACE(a.says);
    kwFbo canvas;
    // The canvas is allocated first so each refusal can be seen to release it: afterwards the
    // width is 0 and there is no texture.
    ASSERT_TRUE(canvas.allocate(8, 8));
    const std::string said = stdoutOf([&] { EXPECT_FALSE(canvas.allocate(a.w, a.h, a.format, a.samples)); });
    EXPECT_NE(said.find(a.says), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(canvas.isAllocated());
    EXPECT_EQ(canvas.getWidth(), 0);
    EXPECT_EQ(canvas.getTexture().textureName, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  beginFrame(0);
  const Viewport window = viewport();
  kwFbo empty, a, b;
  ASSERT_TRUE(a.allocate(10, 10));
  ASSERT_TRUE(b.allocate(12, 12));
  kwImage image;
  struct Misuse {
    const char* says;
    std::function<void()> run;
    Viewport after;
  };
  // The entries run in order on shared canvases. After the double begin, a stays begun, so later
  // viewports are 10 x 10, and the last entry leaves b begun above a at 12 x 12.
  const std::vector<Misuse> misuses = {
      {"kwFbo::begin: the canvas is not allocated", [&] { empty.begin(); }, window},
      {"kwFbo::end: the canvas was not begun", [&] { a.end(); }, window},
      {"kwFbo::readToPixels: the canvas is not allocated",
       [&] { EXPECT_FALSE(empty.readToPixels(image)); }, window},
      {"kwFbo::begin: the canvas is begun already", [&] { a.begin(); a.begin(); },
       Viewport{{0, 0, 10, 10}}},
      {"kwFbo::draw: the canvas is begun", [&] { a.draw(0, 0); }, Viewport{{0, 0, 10, 10}}},
      {"kwFbo::allocate: the canvas is begun",
       [&] { EXPECT_FALSE(a.allocate(5, 5)); }, Viewport{{0, 0, 10, 10}}},
      {"kwFbo::end: a canvas begun after this one is still open", [&] { b.begin(); a.end(); },
       Viewport{{0, 0, 12, 12}}},
  };
  for (const Misuse& m : misuses) {
    SCOPED_TRACE(m.says);
    const std::string said = stdoutOf(m.run);
    EXPECT_EQ(said.find(m.says), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(viewport(), m.after);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // Ends the two canvases in reverse order of beginning, since ending a first is refused while b
  // is open.
  b.end();
  a.end();
  EXPECT_EQ(viewport(), window);
  EXPECT_TRUE(a.isAllocated());
  EXPECT_EQ(a.getWidth(), 10);
  // An unallocated canvas draws nothing, silently, as an empty texture does.
  EXPECT_EQ(stdoutOf([&] { empty.draw(0, 0); }), "");
  // beginFrame(0) cleared the window, and no pixel differs from 0 afterwards.
  EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);
}

}  // namespace
