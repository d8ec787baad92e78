// Numeric helpers: power-of-two rounding, random numbers over the standard
// library's generator (seeded by kwSeedRandom), and two small integer types.
#pragma once

#include "utils/kwexport.h"

// The smallest power of two not below n; 1 for n <= 1. An int holds no
// larger power of two than 2^30, so every n above it gives 2^30.
KW_API int kwNextPow2(int n);

// A float between the two bounds, in either order: low <= result < high.
// Equal bounds return that value without drawing a number.
KW_API float kwRandom(float x, float y);
// A float in [-1, 1).
KW_API float kwRandomf();
// A float in [0, 1).
KW_API float kwRandomuf();

// An integer rectangle; centerX/centerY follow every change made through set().
class KW_API kwRectangle {
public:
  kwRectangle(int x, int y, int width, int height);
  ~kwRectangle() {}

  void set(int x, int y, int width, int height);
  void updateCenter();
  // 1 when (px, py) lies in the rectangle's pixels, else 0.
  int inside(int px, int py);

  int x;
  int y;
  int width;
  int height;
  int centerX;
  int centerY;
};

// True when the two rectangles share at least one pixel; touching edges do not.
KW_API bool kwRectanglesOverlap(kwRectangle& a, kwRectangle& b);

// A grid node for path searches, with Manhattan costs.
class KW_API kwPathNode {
public:
  kwPathNode(int x, int y);
  ~kwPathNode() {}

  // g from the parent (which the caller must set; it starts null), h to the goal, f = g + h.
  void updateCosts(kwPathNode& goal);
  // h alone.
  void updateDistance(kwPathNode& goal);

  int x;
  int y;
  int f;
  int g;
  int h;
  kwPathNode* parent;
  int spare1;
  int spare2;
  bool flag;
};
