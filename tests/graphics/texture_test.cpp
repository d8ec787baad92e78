// kwTexture on the real window: sizes and extents of the path the driver
// offers, upload refusal, drawn extents, row order, screen copies and tinting.
// The same program runs a second time with rectangle textures hidden from the
// driver, so both the rectangle and the power-of-two path are checked.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kitewire.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::pixelAt;

// True only when the variable is set and names the rectangle extension with a leading minus, which
// is how the second run hides it.
bool rectanglesHiddenByEnvironment() {
  const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
  return override && std::strstr(override, "-GL_ARB_texture_rectangle");
}

// Reports what GLEW found for the current context; the size and coordinate expectations below
// branch on it, so one test body checks both paths.
bool rectangles() { return GLEW_ARB_texture_rectangle != 0; }

// w x h RGB pixels in four quadrants: red, green on top; blue, white below.
std::vector<unsigned char> quadrants(int w, int h) {
  // Index 0 is top-left red, 1 top-right green, 2 bottom-left blue and 3 bottom-right white. Row 0
  // is written first, so it is the top. For odd sides the lower or right half gets the extra row
  // or column, e.g. h = 31 puts rows 0..14 on top.
  static const unsigned char colours[4][3] = {
      {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<unsigned char> data(w * h * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const unsigned char* c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      std::memcpy(&data[(y * w + x) * 3], c, 3);
    }
  }
  return data;
}

// Tightly packed RGB, three bytes per pixel, rows in order.
std::vector<unsigned char> filled(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> data(w * h * 3);
  for (int i = 0; i < w * h; i++) {
    data[i * 3] = r;
    data[i * 3 + 1] = g;
    data[i * 3 + 2] = b;
  }
  return data;
}

// Allocates an RGB texture of w x h and fills all of it with one colour.
void allocateFilled(kwTexture& texture, int w, int h, unsigned char r, unsigned char g,
                    unsigned char b) {
  // Loading data of the allocated size covers the whole texture, so drawing at natural size shows
  // only this colour.
  texture.allocate(w, h, GL_RGB);
  std::vector<unsigned char> data = filled(w, h, r, g, b);
  texture.loadData(data.data(), w, h, GL_RGB);
}

void startCapture() { testing::internal::CaptureStdout(); }

// Flush first, so that output still in the stdio buffer reaches the capture.
std::string endCapture() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(TextureTarget, FollowsTheDriverAndTheOverride) {
  // Mesa offers rectangle textures; the second run hides them.
  EXPECT_EQ(rectangles(), !rectanglesHiddenByEnvironment());
  // The target is fixed at construction from what the driver offers; the name, sizes and flag stay
  // zero or false until allocate.
  kwTexture texture;
  EXPECT_EQ(texture.textureTarget, rectanglesHiddenByEnvironment()
                                       ? GLenum(GL_TEXTURE_2D)
                                       : GLenum(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(texture.textureName, 0u);
  EXPECT_FALSE(texture.flipped);
  EXPECT_EQ(texture.width, 0);
  EXPECT_EQ(texture.allocatedWidth, 0);
}

TEST(TextureAllocate, ReservesSizesAndExtentsOfThePathInUse) {
  struct Case {
    int w, h;
    int pow2W, pow2H;
  };
  // Without rectangle textures each side rounds up to the next power of two: 640 -> 1024, 480 ->
  // 512, 100 -> 128 and 3 -> 4, while 1 and 64 already are powers of two.
  const Case cases[] = {{640, 480, 1024, 512},
                        {1, 1, 1, 1},
                        {100, 3, 128, 4},
                        {320, 240, 512, 256},
                        {64, 64, 64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    kwTexture texture;
    texture.allocate(c.w, c.h, GL_RGB);
    EXPECT_NE(texture.textureName, 0u);
    EXPECT_EQ(texture.width, c.w);
    EXPECT_EQ(texture.height, c.h);
    const int storageW = rectangles() ? c.w : c.pow2W;
    const int storageH = rectangles() ? c.h : c.pow2H;
    EXPECT_EQ(texture.allocatedWidth, storageW);
    EXPECT_EQ(texture.allocatedHeight, storageH);

    // The GL storage really has that size.
    GLint glW = 0, glH = 0;
    // Queries level 0 of the bound texture, so the check covers the driver's storage and not only
    // the object's fields.
    glBindTexture(texture.textureTarget, texture.textureName);
    glGetTexLevelParameteriv(texture.textureTarget, 0, GL_TEXTURE_WIDTH, &glW);
    glGetTexLevelParameteriv(texture.textureTarget, 0, GL_TEXTURE_HEIGHT, &glH);
    EXPECT_EQ(glW, storageW);
    EXPECT_EQ(glH, storageH);

    std::vector<unsigned char> data = filled(c.w, c.h, 1, 2, 3);
    texture.loadData(data.data(), c.w, c.h, GL_RGB);
    // Rectangle textures are addressed in texels, so the maximum is the loaded width; 2D textures
    // use fractions of the storage, e.g. 640 / 1024 = 0.625.
    EXPECT_FLOAT_EQ(texture.texCoordMaxX, rectangles() ? float(c.w) : float(c.w) / c.pow2W);
    EXPECT_FLOAT_EQ(texture.texCoordMaxY, rectangles() ? float(c.h) : float(c.h) / c.pow2H);
  }
}

TEST(TextureCopy, NeverSharesTheGlName) {
  kwTexture original;
  original.allocate(8, 8, GL_RGB);
  const GLuint name = original.textureName;

  // A copy-constructed texture starts empty and takes no name, size or flip from the original.
  kwTexture copy(original);
  EXPECT_EQ(copy.textureName, 0u);
  EXPECT_EQ(copy.width, 0);
  EXPECT_FALSE(copy.flipped);

  kwTexture assigned;
  assigned.allocate(4, 2, GL_RGB);
  const GLuint assignedName = assigned.textureName;
  // Assignment leaves the target's own name and 4 x 2 size in place.
  assigned = original;
  EXPECT_EQ(assigned.textureName, assignedName);
  EXPECT_EQ(assigned.width, 4);
  EXPECT_NE(assignedName, name);

  // Clearing each object deletes only its own name, if any, so the original's name must still be a
  // texture.
  copy.clear();
  assigned.clear();
  EXPECT_TRUE(glIsTexture(name)) << "clearing a copy must leave the original's texture alone";
  EXPECT_EQ(original.textureName, name);
}

TEST(TextureLoadData, RefusesOversizedDataAndKeepsEverything) {
  beginFrame(0);
  kwTexture texture;
  texture.allocate(16, 16, GL_RGB);
  std::vector<unsigned char> green = filled(8, 8, 0, 255, 0);
  // 16 x 16 storage on both paths with an 8 x 8 upload; this size and these coordinate maxima are
  // the state that every refusal must leave intact.
  texture.loadData(green.data(), 8, 8, GL_RGB);
  const float maxX = texture.texCoordMaxX;
  const float maxY = texture.texCoordMaxY;

  std::vector<unsigned char> red = filled(64, 64, 255, 0, 0);
  struct Case {
    int w, h;
  };
  const int limitW = texture.allocatedWidth;
  const int limitH = texture.allocatedHeight;
  // Each case is one past the storage in width, height or both, and each is refused with the same
  // line on stdout.
  for (const Case& c : {Case{limitW + 1, 8}, Case{8, limitH + 1}, Case{limitW + 1, limitH + 1}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    startCapture();
    texture.loadData(red.data(), c.w, c.h, GL_RGB);
    EXPECT_EQ(endCapture(), "image data too big for allocated texture. not uploading... \n");
    EXPECT_EQ(texture.width, 8);
    EXPECT_EQ(texture.height, 8);
    EXPECT_FLOAT_EQ(texture.texCoordMaxX, maxX);
    EXPECT_FLOAT_EQ(texture.texCoordMaxY, maxY);
  }
  // Drawing still shows the earlier green upload.
  texture.draw(0, 0);
  EXPECT_TRUE(pixelAt(4, 4).rgbEquals(0, 255, 0)) << pixelAt(4, 4);

  // A refused screen copy prints the same and still marks the texture flipped.
  startCapture();
  texture.loadScreenData(0, 0, limitW + 1, 4);
  EXPECT_EQ(endCapture(), "image data too big for allocated texture. not uploading... \n");
  EXPECT_TRUE(texture.flipped);
  EXPECT_EQ(texture.width, 8);
}

TEST(TextureLoadData, UsesOnlyTheLoadedPart) {
  beginFrame(0);
  kwTexture texture;
  allocateFilled(texture, 8, 8, 0, 255, 0);
  std::vector<unsigned char> red = filled(4, 4, 255, 0, 0);
  // The 4 x 4 upload sets width and height to 4 and the coordinate maxima to cover only those
  // texels, so the green rest of the 8 x 8 texture never shows.
  texture.loadData(red.data(), 4, 4, GL_RGB);
  texture.draw(100, 100);

  kwtest::Snapshot shot;
  int x0, y0, x1, y1;
  ASSERT_TRUE(shot.extent(0, x0, y0, x1, y1));
  EXPECT_EQ(x0, 100);
  EXPECT_EQ(y0, 100);
  // Drawn at natural size from (100, 100), the inclusive extent is 100..103 on both axes.
  EXPECT_EQ(x1, 103);
  EXPECT_EQ(y1, 103);
  for (int y = 100; y < 104; y++) {
    for (int x = 100; x < 104; x++)
      EXPECT_TRUE(shot.at(x, y).rgbEquals(255, 0, 0)) << x << "," << y << shot.at(x, y);
  }
}

TEST(TextureDraw, CoversTruncatedSizesAtTheGivenPosition) {
  kwTexture texture;
  allocateFilled(texture, 4, 4, 255, 255, 255);

  struct Case {
    int rectMode;
    float x, y, w, h;
    int x0, y0, x1, y1;  // inclusive pixel extent
  };
  // Sizes are truncated before use, so 100.9 x 50.2 covers x 10..109 and y 20..69. In centre mode
  // 101 x 51 becomes 100 x 50 before halving, so it covers 250..349 and 175..224 around (300,
  // 200), just as 100 x 50 does.
  const Case cases[] = {
      {KW_RECTMODE_CORNER, 10, 20, 100.9f, 50.2f, 10, 20, 109, 69},
      {KW_RECTMODE_CENTER, 300, 200, 101, 51, 250, 175, 349, 224},
      {KW_RECTMODE_CENTER, 300, 200, 100, 50, 250, 175, 349, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.rectMode << " size " << c.w << "x" << c.h);
    beginFrame(0);
    kwSetRectMode(c.rectMode);
    texture.draw(c.x, c.y, c.w, c.h);
    kwtest::Snapshot shot;
    int x0, y0, x1, y1;
    ASSERT_TRUE(shot.extent(0, x0, y0, x1, y1));
    EXPECT_EQ(x0, c.x0);
    EXPECT_EQ(y0, c.y0);
    EXPECT_EQ(x1, c.x1);
    EXPECT_EQ(y1, c.y1);
  }
}

TEST(TextureDraw, PutsRowZeroOnTopAndColumnZeroLeft) {
  beginFrame(0);
  kwTexture texture;
  texture.allocate(32, 32, GL_RGB);
  std::vector<unsigned char> data = quadrants(32, 32);
  texture.loadData(data.data(), 32, 32, GL_RGB);
  // Each 16-texel quadrant is scaled to 128 pixels, so each sample point lies well inside one
  // quadrant.
  texture.draw(0, 0, 256, 256);
  EXPECT_TRUE(pixelAt(40, 40).rgbEquals(255, 0, 0)) << pixelAt(40, 40);
  EXPECT_TRUE(pixelAt(200, 40).rgbEquals(0, 255, 0)) << pixelAt(200, 40);
  EXPECT_TRUE(pixelAt(40, 200).rgbEquals(0, 0, 255)) << pixelAt(40, 200);
  EXPECT_TRUE(pixelAt(200, 200).rgbEquals(255, 255, 255)) << pixelAt(200, 200);
}

TEST(TextureDraw, InsetsOneTexelOnlyForPowerOfTwoTextures) {
  // Column 0 black, the rest white, drawn 1:1: a rectangle texture shows the
  // black column; the inset of a power-of-two texture samples past it.
  beginFrame(0);
  kwTexture texture;
  texture.allocate(16, 16, GL_RGB);
  std::vector<unsigned char> data = filled(16, 16, 255, 255, 255);
  // Offset y * 16 * 3 is the first pixel of row y, so this blackens column 0 in every row.
  for (int y = 0; y < 16; y++) data[y * 16 * 3] = data[y * 16 * 3 + 1] = data[y * 16 * 3 + 2] = 0;
  texture.loadData(data.data(), 16, 16, GL_RGB);
  // A white tint, so the texels show unmodulated.
  kwSetColor(255, 255, 255);
  texture.draw(0, 0);
  const kwtest::Pixel edge = pixelAt(0, 8);
  if (rectangles()) {
    EXPECT_TRUE(edge.rgbEquals(0, 0, 0)) << edge;
  } else {
    EXPECT_GT(edge.r, 200) << edge;
    // s0 = 1/16: the first pixel's centre lies 1/16 of a texel past texel 1's
    // centre towards texel 0, so it is 15/16 white.
    EXPECT_NEAR(edge.r, 239, 3) << edge;
  }
  // The middle is white on either path.
  EXPECT_TRUE(pixelAt(8, 8).rgbEquals(255, 255, 255)) << pixelAt(8, 8);
}

TEST(TextureScreenCopy, DrawsTheRegionUprightInBothModes) {
  // Region at (50, 60), 40 x 30: red top half, blue bottom half, a green
  // block in its top-left corner.
  const int rx = 50, ry = 60, rw = 40, rh = 30;
  struct Case {
    int rectMode;
    int originX, originY;  // where the region's top-left lands when drawn at (300, 200)
  };
  // In centre mode the 40 x 30 copy centred at (300, 200) starts at (280, 185).
  for (const Case& c : {Case{KW_RECTMODE_CORNER, 300, 200}, Case{KW_RECTMODE_CENTER, 280, 185}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.rectMode);
    beginFrame(0);
    // The rectangles use the same window coordinates as the copy: the top 15 rows are red, the
    // lower 15 blue, and an 8 x 6 green block sits at the top-left.
    glColor3ub(255, 0, 0);
    glRecti(rx, ry, rx + rw, ry + rh / 2);
    glColor3ub(0, 0, 255);
    glRecti(rx, ry + rh / 2, rx + rw, ry + rh);
    glColor3ub(0, 255, 0);
    glRecti(rx, ry, rx + 8, ry + 6);
    kwSetColor(255, 255, 255);

    kwTexture texture;
    texture.allocate(rw, rh, GL_RGB);
    // flipped records that these rows are stored the other way round from a loadData upload; draw
    // still shows the region upright.
    texture.loadScreenData(rx, ry, rw, rh);
    EXPECT_TRUE(texture.flipped);
    EXPECT_EQ(texture.width, rw);
    EXPECT_EQ(texture.height, rh);

    beginFrame(0);
    kwSetRectMode(c.rectMode);
    texture.draw(300, 200);
    // Offsets (3, 2) fall in the green block, (30, 5) in the red half and (20, 25) in the blue
    // half.
    EXPECT_TRUE(pixelAt(c.originX + 3, c.originY + 2).rgbEquals(0, 255, 0))
        << pixelAt(c.originX + 3, c.originY + 2);
    EXPECT_TRUE(pixelAt(c.originX + 30, c.originY + 5).rgbEquals(255, 0, 0))
        << pixelAt(c.originX + 30, c.originY + 5);
    EXPECT_TRUE(pixelAt(c.originX + 20, c.originY + 25).rgbEquals(0, 0, 255))
        << pixelAt(c.originX + 20, c.originY + 25);
    int x0, y0, x1, y1;
    // The drawn extent matches the region's 40 x 30 size at the expected origin.
    ASSERT_TRUE(kwtest::Snapshot().extent(0, x0, y0, x1, y1));
    EXPECT_EQ(x0, c.originX);
    EXPECT_EQ(y0, c.originY);
    EXPECT_EQ(x1, c.originX + rw - 1);
    EXPECT_EQ(y1, c.originY + rh - 1);

    // An upload afterwards is top-first again.
    std::vector<unsigned char> data = quadrants(rw, rh);
    texture.loadData(data.data(), rw, rh, GL_RGB);
    EXPECT_FALSE(texture.flipped);
  }
}

TEST(TextureDraw, IsTintedByTheCurrentColour) {
  beginFrame(0);
  kwTexture texture;
  allocateFilled(texture, 8, 8, 200, 150, 100);
  // The texture is modulated by the colour: red is 200 x 255 / 255 = 200, while green and blue are
  // multiplied by 0.
  kwSetColor(255, 0, 0);
  texture.draw(0, 0, 40, 40);
  EXPECT_TRUE(pixelAt(20, 20).rgbEquals(200, 0, 0)) << pixelAt(20, 20);
  // A white tint leaves each texel as uploaded.
  kwSetColor(255, 255, 255);
  texture.draw(100, 0, 40, 40);
  EXPECT_TRUE(pixelAt(120, 20).rgbEquals(200, 150, 100)) << pixelAt(120, 20);
}

TEST(TextureClear, ForgetsTheNameAndDrawsNothing) {
  beginFrame(0);
  kwTexture texture;
  allocateFilled(texture, 8, 8, 255, 255, 255);
  texture.clear();
  EXPECT_EQ(texture.textureName, 0u);
  EXPECT_EQ(texture.width, 0);
  EXPECT_EQ(texture.height, 0);
  // After clear, neither draw overload changes any pixel of the cleared frame.
  texture.draw(10, 10);
  texture.draw(10, 10, 50, 50);
  EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);

  // The freed name may be handed to the next texture: a second clear must
  // not delete that one.
  kwTexture next;
  next.allocate(8, 8, GL_RGB);
  texture.clear();
  EXPECT_TRUE(glIsTexture(next.textureName));
}

}  // namespace

namespace {

// The side limit for the target in use: the rectangle limit when rectangles are offered, otherwise
// the 2D limit.
int largestSide() {
  GLint largest = 0;
  glGetIntegerv(rectangles() ? GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB : GL_MAX_TEXTURE_SIZE, &largest);
  return largest;
}

}  // namespace

TEST(TextureAllocate, RefusesSizesTheDriverCannotHoldAndStaysEmpty) {
  const int largest = largestSide();
  struct Case {
    int w, h;
  };
  // Negative, zero, huge, INT_MAX and one past the driver's limit on either side; each is refused
  // with a message quoting the request and the range 1..largest.
  const Case cases[] = {{-5, -5},           {0, 10},          {10, 0},         {100000, 100000},
                        {INT_MAX, INT_MAX}, {largest + 1, 1}, {1, largest + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    kwTexture texture;
    // The texture already holds storage, so the refusal must also drop it: afterwards the name and
    // every size are zero.
    allocateFilled(texture, 4, 4, 255, 0, 0);
    ASSERT_NE(texture.textureName, 0u);
    startCapture();
    texture.allocate(c.w, c.h, GL_RGB);
    const std::string said = endCapture();
    EXPECT_EQ(said, "kwTexture::allocate: a texture of " + std::to_string(c.w) + " x " +
                        std::to_string(c.h) + " pixels cannot be made (sides from 1 to " +
                        std::to_string(largest) + ")\n");
    EXPECT_EQ(texture.textureName, 0u);
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.height, 0);
    EXPECT_EQ(texture.allocatedWidth, 0);
    EXPECT_EQ(texture.allocatedHeight, 0);
    // The refusal leaves no GL error behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Nothing can be uploaded into it, and it says so.
    std::vector<unsigned char> data = filled(4, 4, 0, 255, 0);
    startCapture();
    // With zero allocated size every upload is too big, and drawing shows nothing.
    texture.loadData(data.data(), 4, 4, GL_RGB);
    EXPECT_EQ(endCapture(), "image data too big for allocated texture. not uploading... \n");
    beginFrame(0);
    texture.draw(0, 0, 50, 50);
    EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);
  }

  // The largest side itself is accepted.
  kwTexture longest;
  startCapture();
  // One row of one-channel texels at exactly the limit is accepted without a message.
  longest.allocate(largest, 1, GL_LUMINANCE);
  EXPECT_EQ(endCapture(), "");
  EXPECT_NE(longest.textureName, 0u);
  EXPECT_EQ(longest.width, largest);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureDraw, RefusesSizesThatAreNotFiniteOrBeyondInt) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  kwTexture texture;
  allocateFilled(texture, 8, 8, 255, 255, 255);
  struct Case {
    float w, h;
  };
  // NaN, both infinities, 3e9 above INT_MAX, -2147483648 and 1e38 on both sides; each must be
  // refused in both rect modes with a message that starts with the checked text.
  for (const Case& c : {Case{nan, 10}, Case{10, nan}, Case{inf, 10}, Case{10, -inf}, Case{3e9f, 10},
                        Case{10, -2147483648.0f}, Case{1e38f, 1e38f}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    for (int mode : {KW_RECTMODE_CORNER, KW_RECTMODE_CENTER}) {
      beginFrame(0);
      kwSetRectMode(mode);
      startCapture();
      texture.draw(100, 100, c.w, c.h);
      const std::string said = endCapture();
      // rfind starting at position 0 returns 0 only when said begins with the text.
      EXPECT_EQ(said.rfind("kwTexture::draw: cannot draw at a size of ", 0), 0u) << said;
      EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);
    }
  }
  // The largest sizes within range still draw, as far as the window shows.
  beginFrame(0);
  // 2147483520 is 2^31 - 128, the largest float below 2^31, so it fits an int and the texture
  // stretches across the visible window.
  texture.draw(100, 100, 2147483520.0f, 20);
  EXPECT_TRUE(pixelAt(700, 110).rgbEquals(255, 255, 255)) << pixelAt(700, 110);
}
