#include "utils/kwmath.h"

#include <cstdlib>

namespace {

// One value of the standard generator in 0..32767, whatever its RAND_MAX: the
// scale of 32768 keeps every result strictly below its upper bound.
int randomBits15() { return std::rand() & 0x7FFF; }

int manhattan(int x0, int y0, int x1, int y1) { return std::abs(x0 - x1) + std::abs(y0 - y1); }

}  // namespace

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
  return static_cast<float>(randomBits15() * (static_cast<double>(high) - low) / 32768.0 + low);
}

float kwRandomf() { return static_cast<float>(randomBits15() / 32768.0 * 2 - 1.0); }

float kwRandomuf() { return static_cast<float>(randomBits15() / 32768.0); }

kwRectangle::kwRectangle(int x, int y, int width, int height) { set(x, y, width, height); }

void kwRectangle::set(int newX, int newY, int newWidth, int newHeight) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
  updateCenter();
}

void kwRectangle::updateCenter() {
  centerX = x + (width >> 1);
  centerY = y + (height >> 1);
}

int kwRectangle::inside(int px, int py) {
  return px >= x && py >= y && px < x + width && py < y + height ? 1 : 0;
}

bool kwRectanglesOverlap(kwRectangle& a, kwRectangle& b) {
  return a.x <= b.x + b.width - 1 && a.x + a.width - 1 >= b.x &&
         a.y <= b.y + b.height - 1 && a.y + a.height - 1 >= b.y;
}

kwPathNode::kwPathNode(int nodeX, int nodeY)
    : x(nodeX), y(nodeY), f(0), g(0), h(0), parent(nullptr), spare1(0), spare2(0), flag(true) {}

void kwPathNode::updateCosts(kwPathNode& goal) {
  g = manhattan(x, y, parent->x, parent->y) + parent->g;
  updateDistance(goal);
  f = g + h;
}

void kwPathNode::updateDistance(kwPathNode& goal) { h = manhattan(x, y, goal.x, goal.y); }
