// Easing curves, each written from its formula in double precision. Every OUT
// form is the IN form turned half a turn about (0.5, 0.5), and every IN_OUT
// form is the IN form on the first half and the OUT form on the second, each
// squeezed into half the time.
#include "utils/kweasing.h"

#include <cmath>

namespace {

enum Kind { SINE, QUAD, CUBIC, QUART, QUINT, EXPO, CIRC, BACK, ELASTIC, BOUNCE };

// How far BACK pulls away from its end: 10 % of the distance for IN and OUT.
constexpr double kBackOvershoot = 1.70158;
// Its counterpart for IN_OUT, which gives the same 10 % on each half.
constexpr double kBackOvershootInOut = kBackOvershoot * 1.525;

double bounceOut(double t) {
  // Four parabolic arcs of falling heights; 7.5625 = 121 / 16 makes the first
  // one reach 1 at t = 1 / 2.75.
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// The IN form of each kind.
double easeIn(Kind kind, double t) {
  switch (kind) {
    case SINE: return 1 - std::cos(t * M_PI / 2);
    case QUAD: return t * t;
    case CUBIC: return t * t * t;
    case QUART: return t * t * t * t;
    case QUINT: return t * t * t * t * t;
    case EXPO: return t == 0 ? 0 : std::pow(2.0, 10 * t - 10);
    case CIRC: return 1 - std::sqrt(1 - t * t);
    case BACK: return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
    case ELASTIC:
      if (t == 0 || t == 1) return t;
      return -std::pow(2.0, 10 * t - 10) * std::sin((t * 10 - 10.75) * (2 * M_PI / 3));
    case BOUNCE: return 1 - bounceOut(1 - t);
  }
  return t;
}

double easeOut(Kind kind, double t) {
  if (kind == BOUNCE) return bounceOut(t);
  return 1 - easeIn(kind, 1 - t);
}

double easeInOut(Kind kind, double t) {
  if (kind == BACK) {
    // The IN_OUT form overshoots by its own amount.
    constexpr double c = kBackOvershootInOut;
    if (t < 0.5) return (2 * t) * (2 * t) * ((c + 1) * 2 * t - c) / 2;
    const double u = 2 * t - 2;
    return (u * u * ((c + 1) * u + c) + 2) / 2;
  }
  if (kind == ELASTIC) {
    if (t == 0 || t == 1) return t;
    const double s = std::sin((20 * t - 11.125) * (2 * M_PI / 4.5));
    if (t < 0.5) return -(std::pow(2.0, 20 * t - 10) * s) / 2;
    return std::pow(2.0, -20 * t + 10) * s / 2 + 1;
  }
  if (t < 0.5) return easeIn(kind, 2 * t) / 2;
  return 1 - easeIn(kind, 2 - 2 * t) / 2;
}

}  // namespace

float kwEase(kwEasing kind, float t) {
  double x = t;
  if (!(x > 0)) x = 0;  // NaN too
  if (x > 1) x = 1;
  if (kind <= KW_EASE_LINEAR || kind > KW_EASE_IN_OUT_BOUNCE) return static_cast<float>(x);
  const int index = kind - KW_EASE_IN_SINE;
  const Kind k = static_cast<Kind>(index / 3);
  double v = 0;
  switch (index % 3) {
    case 0: v = easeIn(k, x); break;
    case 1: v = easeOut(k, x); break;
    default: v = easeInOut(k, x); break;
  }
  // The ends exactly, whatever rounding did on the way.
  if (x == 0) return 0.0f;
  if (x == 1) return 1.0f;
  return static_cast<float>(v);
}
