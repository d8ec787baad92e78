// Numeric helpers: power-of-two rounding, random numbers over the standard
// library's generator (seeded by kwSeedRandom), the range functions sketches
// use (map, clamp, lerp, normalize, wrap, distances, angles), and two small
// integer types. Noise is in kwnoise.h, easing curves in kweasing.h.
//
// The range functions never trap and never invent a number: a value that is
// not a number (NaN) gives NaN (kwInRange gives false), and a degenerate range
// gives its lower end. Infinities are ordinary values where the answer is
// defined (kwClamp(INFINITY, 0, 1) is 1) and NaN where it is not (an infinite
// value has no place in a wrapped range).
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

// value taken from [inMin, inMax] to [outMin, outMax] in proportion, outside
// the range too unless clamp is set (then within the output range, whichever
// of its ends is larger). Equal input bounds give outMin.
KW_API float kwMap(float value, float inMin, float inMax, float outMin, float outMax,
                   bool clamp = false);
// value within [low, high]; bounds given the wrong way round are swapped.
KW_API float kwClamp(float value, float low, float high);
// a + (b - a) * t; t is not clamped, so t outside 0..1 extrapolates.
KW_API float kwLerp(float a, float b, float t);
// Where value lies from low (0) to high (1), clamped to 0..1; 0 when the bounds
// are equal.
KW_API float kwNormalize(float value, float low, float high);
// value moved by whole ranges into [low, high): kwWrap(370, 0, 360) is 10,
// kwWrap(-1, 0, 360) is 359, however many ranges away value is. low when the
// bounds are equal; bounds given the wrong way round are swapped.
KW_API float kwWrap(float value, float low, float high);
// Distance between two points (no overflow for large coordinates).
KW_API float kwDist(float x1, float y1, float x2, float y2);
// Its square, without the root: enough to compare distances.
KW_API float kwDistSquared(float x1, float y1, float x2, float y2);
// True when low <= value <= high, in either order of the bounds.
KW_API bool kwInRange(float value, float low, float high);
KW_API float kwDegToRad(float degrees);
KW_API float kwRadToDeg(float radians);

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
