// kwColor: construction and clamping, hex codes, hue/saturation/brightness
// conversions both ways (primaries, secondaries, greys, wrapped hues), and
// blending between colours. Pure values: no window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "kitewire.h"

// Each component is cast to int so that a component held in a character type prints as a number in
// failure messages rather than as a character.
std::ostream& operator<<(std::ostream& out, const kwColor& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

// One argument gives a grey and two give a grey with alpha, so kwColor(-3, 400) is grey 0 with
// alpha 255. Every component is clamped to 0..255. fromHex keeps only the low 24 bits, which is
// why 0x12345678 gives 0x34, 0x56, 0x78 and -1 gives white.
TEST(Color, ConstructorsClampEachComponent) {
  const struct {
    kwColor made;
    int r, g, b, a;
  } table[] = {
      {kwColor(), 0, 0, 0, 255},
      {kwColor(10, 20, 30), 10, 20, 30, 255},
      {kwColor(300, -5, 128, 999), 255, 0, 128, 255},
      {kwColor(1, 2, 3, -1), 1, 2, 3, 0},
      {kwColor(100), 100, 100, 100, 255},
      {kwColor(100, 20), 100, 100, 100, 20},
      {kwColor(-3, 400), 0, 0, 0, 255},
      {kwColor::fromHex(0x336699), 0x33, 0x66, 0x99, 255},
      {kwColor::fromHex(0x12345678, 9), 0x34, 0x56, 0x78, 9},
      {kwColor::fromHex(-1), 255, 255, 255, 255},
  };
  for (const auto& row : table) EXPECT_EQ(row.made, kwColor(row.r, row.g, row.b, row.a));
  EXPECT_EQ(kwColor::fromHex(0x336699).getHex(), 0x336699);
  // getHex leaves alpha out, so a transparent white still reads 0xFFFFFF.
  EXPECT_EQ(kwColor(255, 255, 255, 0).getHex(), 0xFFFFFF);
  EXPECT_NE(kwColor(1, 2, 3, 4), kwColor(1, 2, 3, 5));
  EXPECT_FALSE(kwColor(1, 2, 3, 4) != kwColor(1, 2, 3, 4));
}

// Hue is taken modulo 360, so -120 lands on 240 (blue) and 840 on 120 (green). Saturation and
// brightness are clamped to 0..1. A NaN or infinite hue acts as 0. A NaN saturation acts as 0,
// giving white at full brightness, and a NaN brightness gives black. In the 210, 0.5, 0.8 row the
// largest component is 0.8 * 255 = 204 and the smallest is 204 * 0.5 = 102. Hue 210 sits halfway
// between 180 and 240, so green is 153.
TEST(Color, FromHsbGivesTheExpectedComponents) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float h, s, v;
    kwColor expected;
  } table[] = {
      {0, 1, 1, kwColor(255, 0, 0)},        {60, 1, 1, kwColor(255, 255, 0)},
      {120, 1, 1, kwColor(0, 255, 0)},      {180, 1, 1, kwColor(0, 255, 255)},
      {240, 1, 1, kwColor(0, 0, 255)},      {300, 1, 1, kwColor(255, 0, 255)},
      {30, 1, 1, kwColor(255, 128, 0)},     {210, 0.5f, 0.8f, kwColor(102, 153, 204)},
      {360, 1, 1, kwColor(255, 0, 0)},      {-120, 1, 1, kwColor(0, 0, 255)},  // hue wraps
      {840, 1, 1, kwColor(0, 255, 0)},      {-3600 + 60, 1, 1, kwColor(255, 255, 0)},
      {77, 0, 0.5f, kwColor(128)},          {77, 0, 1, kwColor(255)},          // greys
      {0, 2, 1, kwColor(255, 0, 0)},        {0, 1, -1, kwColor(0)},            // clamped
      {0, -1, 1, kwColor(255)},             {0, 1, 7, kwColor(255, 0, 0)},
      {nan, 1, 1, kwColor(255, 0, 0)},      {std::numeric_limits<float>::infinity(), 1, 1, kwColor(255, 0, 0)},
      {120, nan, 1, kwColor(255)},          {120, 1, nan, kwColor(0)},
  };
  for (const auto& row : table) {
    EXPECT_EQ(kwColor::fromHsb(row.h, row.s, row.v), row.expected)
        << "hsb " << row.h << ", " << row.s << ", " << row.v;
  }
  EXPECT_EQ(kwColor::fromHsb(0, 1, 1, 77).a, 77);
}

// For (255, 0, 1), blue pulls the hue back from the wrap by 60 * 1/255, giving 360 - 0.2353 =
// 359.7647. Black and greys report hue 0 and saturation 0, with brightness equal to the largest
// component / 255.
TEST(Color, ReadsBackHueSaturationAndBrightness) {
  const struct {
    kwColor c;
    float hue, saturation, brightness;
  } table[] = {
      {kwColor(255, 0, 0), 0, 1, 1},      {kwColor(255, 255, 0), 60, 1, 1},
      {kwColor(0, 255, 0), 120, 1, 1},    {kwColor(0, 255, 255), 180, 1, 1},
      {kwColor(0, 0, 255), 240, 1, 1},    {kwColor(255, 0, 255), 300, 1, 1},
      {kwColor(255, 0, 1), 359.7647f, 1, 1},  // just below the wrap
      {kwColor(0), 0, 0, 0},              {kwColor(128), 0, 0, 128 / 255.0f},
      {kwColor(255), 0, 0, 1},            {kwColor(102, 153, 204), 210, 0.5f, 0.8f},
  };
  for (const auto& row : table) {
    EXPECT_NEAR(row.c.getHue(), row.hue, 1e-3f) << row.c;
    EXPECT_NEAR(row.c.getSaturation(), row.saturation, 1e-6f) << row.c;
    EXPECT_NEAR(row.c.getBrightness(), row.brightness, 1e-6f) << row.c;
  }
}

// The loop covers 1440 hues at each of two saturations. The allowed error is half a component
// step: about 0.118 degrees at s = 1 and 0.196 at s = 0.6.
TEST(Color, HueSurvivesTheRoundTripWithinEightBits) {
  for (float hue = 0; hue < 360; hue += 0.25f) {
    for (float s : {1.0f, 0.6f}) {
      const kwColor c = kwColor::fromHsb(hue, s, 1.0f);
      const float back = c.getHue();
      ASSERT_GE(back, 0.0f);
      ASSERT_LT(back, 360.0f);
      float error = std::fabs(back - hue);
      // Near the wrap, a hue of 359.9 read back as 0.05 gives a raw difference of 359.85, which
      // this line turns into 0.15.
      error = std::min(error, 360.0f - error);  // across the wrap
      // One step of a component moves the hue by 60 / (255 s) degrees.
      ASSERT_LE(error, 0.5f * 60.0f / (255.0f * s) + 1e-3f) << "hue " << hue << " s " << s << " " << c;
      ASSERT_NEAR(c.getSaturation(), s, 1.0f / 255.0f) << "hue " << hue;
    }
  }
}

// Results are rounded: half of 0..255 is 127.5 and becomes 128, and a quarter is 63.75 and becomes
// 64. A t outside 0..1 is clamped, and a NaN t gives the starting colour.
TEST(Color, LerpMixesEveryComponentWithTClamped) {
  const kwColor from(0, 100, 200, 0), to(255, 0, 200, 255);
  const struct {
    float t;
    kwColor expected;
  } table[] = {
      {0, from},
      {1, to},
      {0.5f, kwColor(128, 50, 200, 128)},
      {0.25f, kwColor(64, 75, 200, 64)},
      {-2, from},
      {3, to},
      {std::numeric_limits<float>::quiet_NaN(), from},
  };
  for (const auto& row : table) EXPECT_EQ(from.lerp(to, row.t), row.expected) << "t " << row.t;
  EXPECT_EQ(to.lerp(from, 0.5f), kwColor(128, 50, 200, 128));
}

}  // namespace
