#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "kitewire.h"

namespace {

TEST(NextPow2, RoundsUpToAPowerOfTwo) {
  const struct {
    int n, expected;
  } table[] = {{-7, 1},     {0, 1},       {1, 1},          {2, 2},         {3, 4},
               {4, 4},      {640, 1024},  {1000, 1024},    {1025, 2048},   {1 << 30, 1 << 30},
               {(1 << 30) + 1, 1 << 30}};
  for (const auto& row : table) EXPECT_EQ(kwNextPow2(row.n), row.expected) << "n = " << row.n;
}

TEST(Random, EqualBoundsReturnTheBoundWithoutDrawing) {
  kwSeedRandom(7);
  const int first = std::rand();
  kwSeedRandom(7);
  EXPECT_EQ(kwRandom(5, 5), 5.0f);
  EXPECT_EQ(std::rand(), first);
}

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
    std::srand(seed);
    if ((std::rand() & 0x7FFF) != 0x7FFF) continue;
    kwSeedRandom(seed);
    EXPECT_LT(kwRandomuf(), 1.0f);
    kwSeedRandom(seed);
    EXPECT_LT(kwRandomf(), 1.0f);
    kwSeedRandom(seed);
    EXPECT_LT(kwRandom(0, 1), 1.0f);
    return;
  }
  FAIL() << "no seed gave the largest draw";
}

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

TEST(Rectangle, InsideCoversItsPixelsOnly) {
  kwRectangle r(10, 10, 5, 5);
  EXPECT_EQ(r.inside(10, 10), 1);
  EXPECT_EQ(r.inside(14, 14), 1);
  EXPECT_EQ(r.inside(15, 15), 0);
  EXPECT_EQ(r.inside(9, 12), 0);
}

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

}  // namespace
