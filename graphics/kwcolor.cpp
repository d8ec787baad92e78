// kwColor's conversions, and the two calls that hand a kwColor to the drawing
// state. Hue, saturation and brightness follow the usual hexagonal model.
#include "graphics/kwcolor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "graphics/kwgraphics.h"
#include "graphics/kwgraphicsstate.h"
#include "utils/kwmath.h"

namespace {

// Clamps before narrowing, so 300 becomes 255 and -5 becomes 0 instead of wrapping as a bare cast
// to unsigned char would.
unsigned char toByte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Scales a 0..1 value to 0..255 and rounds to nearest: 0.5 gives 127.5, which lround takes to 128.
unsigned char roundToByte(double unit) { return toByte(static_cast<int>(std::lround(unit * 255.0))); }

// Within 0..1, with NaN as 0.
double unitOrZero(float v) {
  // The negated test catches NaN as well as zero and negatives, since every comparison with NaN is
  // false.
  if (!(v > 0.0f)) return 0.0;
  return v > 1.0f ? 1.0 : v;
}

}  // namespace

kwColor::kwColor() : r(0), g(0), b(0), a(255) {}

kwColor::kwColor(int red, int green, int blue, int alpha)
    : r(toByte(red)), g(toByte(green)), b(toByte(blue)), a(toByte(alpha)) {}

kwColor::kwColor(int grey, int alpha) : kwColor(grey, grey, grey, alpha) {}

kwColor kwColor::fromHex(int hex, int alpha) {
  // Masks each byte out, so 0x3366CC gives red 51, green 102 and blue 204.
  return kwColor((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

kwColor kwColor::fromHsb(float hueDegrees, float saturation, float brightness, int alpha) {
  // Infinity and NaN count as hue 0; only a finite hue goes through kwWrap.
  const double hue = std::isfinite(hueDegrees) ? kwWrap(hueDegrees, 0.0f, 360.0f) : 0.0;
  const double s = unitOrZero(saturation);
  const double v = unitOrZero(brightness);
  const double chroma = v * s;
  const double sector = hue / 60.0;  // 0 <= sector < 6
  // Hue 90 at full saturation and brightness gives sector 1.5 and second 0.5, so case 1 sets red
  // 0.5 and green 1, and the bytes come out 128, 255, 0.
  const double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
  double red = 0, green = 0, blue = 0;
  switch (static_cast<int>(sector)) {
    case 0: red = chroma; green = second; break;
    case 1: red = second; green = chroma; break;
    case 2: green = chroma; blue = second; break;
    case 3: green = second; blue = chroma; break;
    case 4: red = second; blue = chroma; break;
    default: red = chroma; blue = second; break;
  }
  const double m = v - chroma;
  kwColor c;
  c.r = roundToByte(red + m);
  c.g = roundToByte(green + m);
  c.b = roundToByte(blue + m);
  c.a = toByte(alpha);
  return c;
}

float kwColor::getHue() const {
  const int high = std::max(r, std::max(g, b));
  const int low = std::min(r, std::min(g, b));
  const double delta = high - low;
  if (delta == 0) return 0.0f;
  double hue = 0;
  // The largest channel picks the branch, red first on ties; from 128, 255, 0 the green branch
  // gives 60 * (2 - 128/255), about 89.88 rather than 90.
  if (high == r) {
    hue = 60.0 * ((g - b) / delta);
  } else if (high == g) {
    hue = 60.0 * ((b - r) / delta + 2.0);
  } else {
    hue = 60.0 * ((r - g) / delta + 4.0);
  }
  // Red largest with blue above green gives a negative angle: 255, 0, 128 gives about -30.1, moved
  // to 329.9.
  if (hue < 0) hue += 360.0;
  const float result = static_cast<float>(hue);
  // Narrowing a value just below 360 can round to 360.0f, which is folded to 0.
  return result < 360.0f ? result : 0.0f;
}

float kwColor::getSaturation() const {
  const int high = std::max(r, std::max(g, b));
  const int low = std::min(r, std::min(g, b));
  if (high == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(high - low) / high);
}

float kwColor::getBrightness() const {
  return static_cast<float>(std::max(r, std::max(g, b)) / 255.0);
}

int kwColor::getHex() const { return (r << 16) | (g << 8) | b; }

kwColor kwColor::lerp(const kwColor& to, float t) const {
  const double u = unitOrZero(t);
  auto mixByte = [u](unsigned char from, unsigned char target) {
    // The bytes are promoted to int, so a falling component works: 200 toward 100 at t 0.5 gives
    // 150.
    return toByte(static_cast<int>(std::lround(from + (target - from) * u)));
  };
  kwColor c;
  c.r = mixByte(r, to.r);
  c.g = mixByte(g, to.g);
  c.b = mixByte(b, to.b);
  c.a = mixByte(a, to.a);
  return c;
}

bool kwColor::operator==(const kwColor& o) const {
  return r == o.r && g == o.g && b == o.b && a == o.a;
}

bool kwColor::operator!=(const kwColor& o) const { return !(*this == o); }

// Hands the bytes to the four-int overload, which divides each by 255.
void kwSetColor(const kwColor& c) { kwSetColor(c.r, c.g, c.b, c.a); }

void kwSetBackgroundColor(const kwColor& c) {
  kwGraphicsState& graphics = kwGraphics();
  graphics.background[0] = static_cast<float>(c.r / 255.0);
  graphics.background[1] = static_cast<float>(c.g / 255.0);
  graphics.background[2] = static_cast<float>(c.b / 255.0);
  graphics.background[3] = static_cast<float>(c.a / 255.0);
  // Only with auto-clear off does this call clear colour and depth itself, so the new background
  // shows at once.
  if (!graphics.backgroundAutoClear) {
    glClearColor(graphics.background[0], graphics.background[1], graphics.background[2],
                 graphics.background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
}
