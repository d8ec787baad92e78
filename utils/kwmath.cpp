/*
 * Implements the numeric helpers that kwmath.h declares. The range functions widen their float
 * arguments to double before they subtract or divide, so the difference of two large floats
 * neither overflows nor loses its low bits, and they round back to float only at the end.
 * kwRandom, kwRandomf and kwRandomuf each draw 15 bits from std::rand through randomBits15, so
 * they follow that generator's seed. kwRectangle keeps its centre in step through set().
 * kwPathNode computes its costs with the private Manhattan helper, which needs the node's parent
 * to be set first.
 */
#include "utils/kwmath.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// One value of the standard generator in 0..32767, whatever its RAND_MAX: the
// scale of 32768 keeps every result strictly below its upper bound.
int randomBits15() { return std::rand() & 0x7FFF; }

// Sum of the absolute axis differences: (1, 2) to (4, 0) gives 3 + 2 = 5.
int manhattan(int x0, int y0, int x1, int y1) { return std::abs(x0 - x1) + std::abs(y0 - y1); }

}  // namespace

// The cap is checked before the loop so that pow2 never has to double past 2^30 into the sign bit.
// For n <= 1 the loop does not run and 1 is returned; for n = 5, pow2 goes 1, 2, 4, 8.
int kwNextPow2(int n) {
  constexpr int largest = 1 << 30;
  if (n > largest) return largest;
  int pow2 = 1;
  while (pow2 < n) pow2 <<= 1;
  return pow2;
}

float kwRandom(float x, float y) {
  if (x == y) return x;
  const float high = x > y ? x : y;
  const float low = x > y ? y : x;
  // The drawn value is at most 32767 of 32768 steps, so the result stays below high. With bounds 0
  // and 10 the step is about 0.0003, and the largest result is just under 10.
  return static_cast<float>(randomBits15() * (static_cast<double>(high) - low) / 32768.0 + low);
}

// A draw of 0 gives -1 and a draw of 32767 gives 1 - 2/32768, so 1 itself is never reached.
float kwRandomf() { return static_cast<float>(randomBits15() / 32768.0 * 2 - 1.0); }

float kwRandomuf() { return static_cast<float>(randomBits15() / 32768.0); }

float kwMap(float value, float inMin, float inMax, float outMin, float outMax, bool clamp) {
  if (std::isnan(value)) return value;
  // This returns before the division, which would divide by zero when the input bounds are equal.
  if (inMin == inMax || outMin == outMax) return outMin;
  // Example: kwMap(5, 0, 10, 100, 200) gives a proportion of 0.5 and a result of 150; a value of
  // 20 gives 300, or 200 with clamp set.
  const double proportion = (static_cast<double>(value) - inMin) / (static_cast<double>(inMax) - inMin);
  double result = outMin + proportion * (static_cast<double>(outMax) - outMin);
  if (clamp) {
    const double low = outMin < outMax ? outMin : outMax;
    const double high = outMin < outMax ? outMax : outMin;
    if (result < low) result = low;
    if (result > high) result = high;
  }
  return static_cast<float>(result);
}

float kwClamp(float value, float low, float high) {
  if (low > high) std::swap(low, high);
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

float kwLerp(float a, float b, float t) {
  // The ends exactly, also when the other end is infinite.
  if (t == 0.0f) return a;
  if (t == 1.0f) return b;
  return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

float kwNormalize(float value, float low, float high) {
  if (std::isnan(value)) return value;
  if (low == high) return 0.0f;
  return kwClamp(static_cast<float>((static_cast<double>(value) - low) / (static_cast<double>(high) - low)),
                 0.0f, 1.0f);
}

float kwWrap(float value, float low, float high) {
  if (!std::isfinite(value)) return std::nanf("");
  if (low > high) std::swap(low, high);
  if (low == high) return low;
  const double range = static_cast<double>(high) - low;
  // fmod keeps the sign of its first argument. kwWrap(-1, 0, 360) gives -1 here, and adding the
  // range below turns it into 359.
  double offset = std::fmod(static_cast<double>(value) - low, range);
  if (offset < 0) offset += range;
  const float result = static_cast<float>(low + offset);
  // A remainder just below the range can round up to high itself in float.
  return result < high ? result : low;
}

float kwDist(float x1, float y1, float x2, float y2) {
  return static_cast<float>(std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1));
}

float kwDistSquared(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  return static_cast<float>(dx * dx + dy * dy);
}

bool kwInRange(float value, float low, float high) {
  if (low > high) std::swap(low, high);
  return value >= low && value <= high;
}

float kwDegToRad(float degrees) { return static_cast<float>(degrees * (M_PI / 180.0)); }

float kwRadToDeg(float radians) { return static_cast<float>(radians * (180.0 / M_PI)); }

kwRectangle::kwRectangle(int x, int y, int width, int height) { set(x, y, width, height); }

void kwRectangle::set(int newX, int newY, int newWidth, int newHeight) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
  updateCenter();
}

void kwRectangle::updateCenter() {
  // The shift halves the size, so a width of 5 puts centerX at x + 2.
  centerX = x + (width >> 1);
  centerY = y + (height >> 1);
}

int kwRectangle::inside(int px, int py) {
  return px >= x && py >= y && px < x + width && py < y + height ? 1 : 0;
}

bool kwRectanglesOverlap(kwRectangle& a, kwRectangle& b) {
  // Each rectangle's last pixel (x + width - 1) is compared with the other's first. Rectangles at
  // x 0 and x 10, both 10 wide, fail because 9 >= 10 is false.
  return a.x <= b.x + b.width - 1 && a.x + a.width - 1 >= b.x &&
         a.y <= b.y + b.height - 1 && a.y + a.height - 1 >= b.y;
}

kwPathNode::kwPathNode(int nodeX, int nodeY)
    : x(nodeX), y(nodeY), f(0), g(0), h(0), parent(nullptr), spare1(0), spare2(0), flag(true) {}

void kwPathNode::updateCosts(kwPathNode& goal) {
  // parent must be set before this call. g is the parent's g plus the Manhattan step to it: a
  // parent at (0, 0) with g 4 and this node at (1, 2) give g = 7.
  g = manhattan(x, y, parent->x, parent->y) + parent->g;
  updateDistance(goal);
  f = g + h;
}

void kwPathNode::updateDistance(kwPathNode& goal) { h = manhattan(x, y, goal.x, goal.y); }
