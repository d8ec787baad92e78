/*
 * Checks the integer, random, rectangle, path-node and float range helpers, mostly against tables
 * of inputs and expected results. The random tests expect kwSeedRandom to seed the same generator
 * that std::rand draws from, so the tests can predict or replay draws. The float tables hold NaN
 * and infinities, which expectSame compares by kind rather than by value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kitewire.h"

namespace {

// Inputs of zero or below give 1, and exact powers are kept. Anything above 2^30 gives 2^30, the
// largest power an int holds, so 2^30 + 1 does not overflow to a negative value.
TEST(NextPow2, RoundsUpToAPowerOfTwo) {
  const struct {
    int n, expected;
  } table[] = {{-7, 1},     {0, 1},       {1, 1},          {2, 2},         {3, 4},
               {4, 4},      {640, 1024},  {1000, 1024},    {1025, 2048},   {1 << 30, 1 << 30},
               {(1 << 30) + 1, 1 << 30}};
  for (const auto& row : table) EXPECT_EQ(kwNextPow2(row.n), row.expected) << "n = " << row.n;
}

// Seed 7 is read once through std::rand. After reseeding, kwRandom(5, 5) must return 5 and leave
// the next std::rand value unchanged, which shows that equal bounds consume no draw.
TEST(Random, EqualBoundsReturnTheBoundWithoutDrawing) {
  kwSeedRandom(7);
  const int first = std::rand();
  kwSeedRandom(7);
  EXPECT_EQ(kwRandom(5, 5), 5.0f);
  EXPECT_EQ(std::rand(), first);
}

// Bounds given high first are accepted as the same range. Every draw is half-open: kwRandom in [2,
// 10), kwRandomf in [-1, 1) and kwRandomuf in [0, 1).
TEST(Random, StaysInsideItsRangeInEitherOrder) {
  kwSeedRandom(1);
  for (int i = 0; i < 20000; i++) {
    for (float v : {kwRandom(10, 2), kwRandom(2, 10)}) {
      ASSERT_GE(v, 2.0f);
      ASSERT_LT(v, 10.0f);
    }
    const float f = kwRandomf(), uf = kwRandomuf();
    ASSERT_GE(f, -1.0f);
    ASSERT_LT(f, 1.0f);
    ASSERT_GE(uf, 0.0f);
    ASSERT_LT(uf, 1.0f);
  }
}

TEST(Random, LargestDrawStaysBelowOne) {
  // glibc's rand() reaches 2^31 - 1; only 15 bits are used, so even the
  // largest value keeps the upper bound open. Search for a seed that gives
  // a draw with all 15 low bits set and check the result.
  for (int seed = 0; seed < 200000; seed++) {
    // std::srand here and kwSeedRandom below must start the same sequence, so a seed whose first
    // draw has the low 15 bits set also gives that draw to each function. Reseeding before each
    // call hands every function the same largest draw.
    std::srand(seed);
    if ((std::rand() & 0x7FFF) != 0x7FFF) continue;
    kwSeedRandom(seed);
    EXPECT_LT(kwRandomuf(), 1.0f);
    kwSeedRandom(seed);
    EXPECT_LT(kwRandomf(), 1.0f);
    kwSeedRandom(seed);
    EXPECT_LT(kwRandom(0, 1), 1.0f);
    // One such seed is enough. FAIL is reached only if none of the 200000 seeds gives that draw.
    return;
  }
  FAIL() << "no seed gave the largest draw";
}

// The three functions are called interleaved, so the same seed must replay the whole mixed
// sequence. A different seed must change at least one value.
TEST(Random, RepeatsAfterTheSameSeed) {
  auto sequence = [] {
    std::vector<float> values;
    for (int i = 0; i < 50; i++) {
      values.push_back(kwRandom(-3, 8));
      values.push_back(kwRandomf());
      values.push_back(kwRandomuf());
    }
    return values;
  };
  kwSeedRandom(1234);
  const std::vector<float> first = sequence();
  kwSeedRandom(1234);
  EXPECT_EQ(sequence(), first);
  kwSeedRandom(4321);
  EXPECT_NE(sequence(), first);
}

TEST(Rectangle, CentreRoundsDown) {
  kwRectangle r(10, 10, 5, 5);
  EXPECT_EQ(r.centerX, 12);
  EXPECT_EQ(r.centerY, 12);
  r.set(0, 0, -5, 4);
  EXPECT_EQ(r.centerX, -3);
  EXPECT_EQ(r.centerY, 2);
}

// A rectangle covers pixels x to x + w - 1, so at x = 10 and w = 5 pixel 14 is inside and 15 is
// not. inside returns an int, 1 or 0.
TEST(Rectangle, InsideCoversItsPixelsOnly) {
  kwRectangle r(10, 10, 5, 5);
  EXPECT_EQ(r.inside(10, 10), 1);
  EXPECT_EQ(r.inside(14, 14), 1);
  EXPECT_EQ(r.inside(15, 15), 0);
  EXPECT_EQ(r.inside(9, 12), 0);
}

// Rectangles that only meet at an edge do not overlap: a starts at 10 and is 5 wide, so one
// starting at 15 shares no pixel. A 6-wide rectangle from 5 reaches pixel 10 and does overlap.
// Each row is checked in both argument orders.
TEST(Rectangle, OverlapNeedsASharedPixel) {
  kwRectangle a(10, 10, 5, 5);
  const struct {
    int x, y, w, h;
    bool overlaps;
  } table[] = {{15, 10, 5, 5, false}, {14, 10, 5, 5, true}, {5, 5, 5, 5, false},
               {5, 5, 6, 6, true},    {11, 11, 1, 1, true}, {10, 15, 5, 5, false}};
  for (const auto& row : table) {
    kwRectangle b(row.x, row.y, row.w, row.h);
    EXPECT_EQ(kwRectanglesOverlap(a, b), row.overlaps) << row.x << "," << row.y;
    EXPECT_EQ(kwRectanglesOverlap(b, a), row.overlaps) << row.x << "," << row.y;
  }
  // A point is inside exactly when a 1 x 1 rectangle at it overlaps.
  for (int y = 8; y < 17; y++) {
    for (int x = 8; x < 17; x++) {
      kwRectangle point(x, y, 1, 1);
      EXPECT_EQ(a.inside(x, y) == 1, kwRectanglesOverlap(a, point));
    }
  }
}

// g is the parent's g plus the Manhattan step from the parent: 5 + 3 + 4 = 12. h is |10 - 3| + |1
// - 4| = 10, and f = g + h = 22. updateDistance sets only h, here |10 - 10| + |1 - 10| = 9, and
// leaves g and f at 0.
TEST(PathNode, CostsAreManhattanDistances) {
  kwPathNode start(0, 0), node(3, 4), goal(10, 1);
  start.g = 5;
  node.parent = &start;
  node.updateCosts(goal);
  EXPECT_EQ(node.g, 12);
  EXPECT_EQ(node.h, 10);
  EXPECT_EQ(node.f, 22);
  kwPathNode other(10, 10);
  other.updateDistance(goal);
  EXPECT_EQ(other.h, 9);
  EXPECT_EQ(other.g, 0);
  EXPECT_EQ(other.f, 0);
}


// The range functions over ordinary values, degenerate ranges, NaN and
// infinities. NaN in a table means the result must be NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A NaN expectation accepts any NaN, an infinite one needs exactly that infinity, and finite
// values may differ by 1e-4 times their magnitude, with the magnitude taken as at least 1.
void expectSame(float actual, float expected, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected) << what;
  } else {
    EXPECT_NEAR(actual, expected, 1e-4f * std::max(1.0f, std::fabs(expected))) << what;
  }
}

// Without clamp the value extrapolates (15 gives 150). With clamp it respects a reversed output
// range (20 over 100..0 gives 0). Equal input bounds or equal output bounds give outMin, even for
// an infinite value. NaN survives clamping. 1e30 over a 1e-30 wide range overflows the quotient,
// yet clamped it still gives 1.
TEST(RangeFunctions, Map) {
  const struct {
    float value, inMin, inMax, outMin, outMax;
    bool clamp;
    float expected;
  } table[] = {
      {5, 0, 10, 0, 100, false, 50},       {15, 0, 10, 0, 100, false, 150},
      {15, 0, 10, 0, 100, true, 100},      {-5, 0, 10, 0, 100, true, 0},
      {2.5f, 0, 10, 100, 0, false, 75},    {20, 0, 10, 100, 0, true, 0},  // reversed output
      {-20, 0, 10, 100, 0, true, 100},     {7, 10, 0, 0, 1, false, 0.3f},  // reversed input
      {3, 4, 4, 1, 2, false, 1},           {3, 4, 4, 1, 2, true, 1},      // equal input bounds
      {kInf, 4, 4, 1, 2, false, 1},        {kInf, 0, 1, 3, 3, false, 3},  // equal output bounds
      {kNaN, 0, 1, 0, 10, false, kNaN},    {kNaN, 0, 1, 0, 10, true, kNaN},
      {kInf, 0, 1, 0, 10, false, kInf},    {kInf, 0, 1, 0, 10, true, 10},
      {-kInf, 0, 1, 0, 10, true, 0},       {1e30f, 0, 1e-30f, 0, 1, true, 1},
  };
  for (const auto& r : table) {
    expectSame(kwMap(r.value, r.inMin, r.inMax, r.outMin, r.outMax, r.clamp), r.expected,
               "kwMap(" + std::to_string(r.value) + ", " + std::to_string(r.inMin) + ", " +
                   std::to_string(r.inMax) + ", " + std::to_string(r.outMin) + ", " +
                   std::to_string(r.outMax) + (r.clamp ? ", clamped)" : ")"));
  }
}

// kwClamp swaps reversed bounds. kwNormalize clamps to 0..1 and gives 0 for equal bounds. kwWrap
// lands in [min, max): 360 gives 0, and -725 + 3 * 360 gives 355. It keeps the fraction of values
// near a million, swaps reversed bounds, and returns the bound when the bounds are equal. An
// infinite input gives NaN. kwLerp extrapolates outside 0..1, and t = 0 toward infinity still
// gives the start value.
TEST(RangeFunctions, ClampNormalizeWrapLerp) {
  enum Fn { CLAMP, NORMALIZE, WRAP, LERP };
  const struct {
    Fn fn;
    float a, b, c, expected;
  } table[] = {
      {CLAMP, 5, 0, 10, 5},          {CLAMP, -1, 0, 10, 0},          {CLAMP, 11, 0, 10, 10},
      {CLAMP, 11, 10, 0, 10},        {CLAMP, kInf, 0, 1, 1},         {CLAMP, -kInf, 0, 1, 0},
      {CLAMP, kNaN, 0, 1, kNaN},     {CLAMP, 3, 3, 3, 3},
      {NORMALIZE, 5, 0, 10, 0.5f},   {NORMALIZE, 15, 0, 10, 1},      {NORMALIZE, -5, 0, 10, 0},
      {NORMALIZE, 2, 10, 0, 0.8f},   {NORMALIZE, 7, 3, 3, 0},        {NORMALIZE, kInf, 0, 10, 1},
      {NORMALIZE, kNaN, 0, 10, kNaN},
      {WRAP, 370, 0, 360, 10},       {WRAP, -1, 0, 360, 359},        {WRAP, 360, 0, 360, 0},
      {WRAP, -360, 0, 360, 0},       {WRAP, -725, 0, 360, 355},      {WRAP, 1e6f + 0.5f, 0, 1, 0.5f},
      {WRAP, -1e6f - 0.25f, 0, 1, 0.75f},  {WRAP, 5, -2, 2, 1},      {WRAP, -3, -2, 2, 1},
      {WRAP, 5, 2, -2, 1},           {WRAP, 5, 3, 3, 3},             {WRAP, -1e-8f, 0, 360, 0},
      {WRAP, kInf, 0, 1, kNaN},      {WRAP, kNaN, 0, 1, kNaN},
      {LERP, 0, 10, 0.25f, 2.5f},    {LERP, 0, 10, 1.5f, 15},        {LERP, 0, 10, -1, -10},
      {LERP, 5, kInf, 0, 5},         {LERP, 5, kInf, 1, kInf},       {LERP, 0, 10, kNaN, kNaN},
      {LERP, 3, 3, 0.7f, 3},
  };
  // Indexed by Fn, so the order of these names must follow the enum.
  const char* names[] = {"kwClamp", "kwNormalize", "kwWrap", "kwLerp"};
  for (const auto& r : table) {
    float actual = 0;
    switch (r.fn) {
      case CLAMP: actual = kwClamp(r.a, r.b, r.c); break;
      case NORMALIZE: actual = kwNormalize(r.a, r.b, r.c); break;
      case WRAP: actual = kwWrap(r.a, r.b, r.c); break;
      case LERP: actual = kwLerp(r.a, r.b, r.c); break;
    }
    expectSame(actual, r.expected,
               std::string(names[r.fn]) + "(" + std::to_string(r.a) + ", " + std::to_string(r.b) +
                   ", " + std::to_string(r.c) + ")");
  }
}

// Steps of 0.37 across ±1000 cover many periods of the 10.75-wide range. The upper bound must
// never be reached, even where rounding puts a value just below a multiple of the period.
TEST(RangeFunctions, WrapAlwaysLandsInsideTheHalfOpenRange) {
  for (float v = -1000.0f; v < 1000.0f; v += 0.37f) {
    const float w = kwWrap(v, -3.5f, 7.25f);
    ASSERT_GE(w, -3.5f) << v;
    ASSERT_LT(w, 7.25f) << v;
  }
}

// The squares of 3e20 and 4e20 exceed the float range, yet kwDist must still give 5e20, while
// kwDistSquared overflows to infinity. kwInRange includes both ends, accepts reversed bounds and
// rejects NaN.
TEST(RangeFunctions, DistancesRangesAndAngles) {
  EXPECT_FLOAT_EQ(kwDist(1, 2, 4, 6), 5.0f);
  EXPECT_FLOAT_EQ(kwDistSquared(1, 2, 4, 6), 25.0f);
  EXPECT_FLOAT_EQ(kwDist(3e20f, 0, 0, 4e20f), 5e20f);  // squares beyond float, no overflow
  EXPECT_EQ(kwDistSquared(3e20f, 0, 0, 4e20f), kInf);
  EXPECT_EQ(kwDist(0, 0, kInf, 0), kInf);
  EXPECT_TRUE(std::isnan(kwDist(0, 0, kNaN, 0)));

  const struct {
    float value, low, high;
    bool inside;
  } ranges[] = {{0, 0, 1, true},     {1, 0, 1, true},      {0.5f, 1, 0, true}, {1.0001f, 0, 1, false},
                {kNaN, 0, 1, false}, {kInf, 0, kInf, true}, {kInf, 0, 1, false}};
  for (const auto& r : ranges) {
    EXPECT_EQ(kwInRange(r.value, r.low, r.high), r.inside) << r.value << " in " << r.low << ".." << r.high;
  }

  // M_PI is a double, so it is cast to compare at float precision.
  EXPECT_FLOAT_EQ(kwDegToRad(180), static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(kwRadToDeg(static_cast<float>(M_PI / 2)), 90.0f);
  EXPECT_FLOAT_EQ(kwRadToDeg(kwDegToRad(-37.5f)), -37.5f);
}

}  // namespace
