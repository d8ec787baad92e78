// Easing curves: end points and clamping for every kind, values of each
// formula at its middle, the shape of each kind (monotonic, overshooting,
// rebounding) and the symmetry between the three forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kitewire.h"

namespace {

enum Shape { MONOTONIC, OVERSHOOTS, REBOUNDS };

struct Kind {
  const char* name;
  kwEasing in, out, inOut;
  Shape shape;
  float inAtHalf;  // the IN form at t = 0.5, from the curve's formula
};

const Kind kKinds[] = {
    {"SINE", KW_EASE_IN_SINE, KW_EASE_OUT_SINE, KW_EASE_IN_OUT_SINE, MONOTONIC, 0.2928932f},
    {"QUAD", KW_EASE_IN_QUAD, KW_EASE_OUT_QUAD, KW_EASE_IN_OUT_QUAD, MONOTONIC, 0.25f},
    {"CUBIC", KW_EASE_IN_CUBIC, KW_EASE_OUT_CUBIC, KW_EASE_IN_OUT_CUBIC, MONOTONIC, 0.125f},
    {"QUART", KW_EASE_IN_QUART, KW_EASE_OUT_QUART, KW_EASE_IN_OUT_QUART, MONOTONIC, 0.0625f},
    {"QUINT", KW_EASE_IN_QUINT, KW_EASE_OUT_QUINT, KW_EASE_IN_OUT_QUINT, MONOTONIC, 0.03125f},
    {"EXPO", KW_EASE_IN_EXPO, KW_EASE_OUT_EXPO, KW_EASE_IN_OUT_EXPO, MONOTONIC, 0.03125f},
    {"CIRC", KW_EASE_IN_CIRC, KW_EASE_OUT_CIRC, KW_EASE_IN_OUT_CIRC, MONOTONIC, 0.1339746f},
    // 0.25 * (2.70158 * 0.5 - 1.70158)
    {"BACK", KW_EASE_IN_BACK, KW_EASE_OUT_BACK, KW_EASE_IN_OUT_BACK, OVERSHOOTS, -0.0876975f},
    // -2^-5 * sin(-5.75 * 2 pi / 3)
    {"ELASTIC", KW_EASE_IN_ELASTIC, KW_EASE_OUT_ELASTIC, KW_EASE_IN_OUT_ELASTIC, OVERSHOOTS, -0.015625f},
    // 1 - the second arc of the bounce at 0.5
    {"BOUNCE", KW_EASE_IN_BOUNCE, KW_EASE_OUT_BOUNCE, KW_EASE_IN_OUT_BOUNCE, REBOUNDS, 0.234375f},
};

constexpr int kSteps = 1000;

float at(int i) { return static_cast<float>(i) / kSteps; }

TEST(Easing, EveryCurveRunsFromZeroToOneWithTClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Kind& kind : kKinds) {
    for (kwEasing e : {kind.in, kind.out, kind.inOut}) {
      EXPECT_EQ(kwEase(e, 0.0f), 0.0f) << kind.name << " " << e;
      EXPECT_EQ(kwEase(e, 1.0f), 1.0f) << kind.name << " " << e;
      EXPECT_EQ(kwEase(e, -3.0f), 0.0f) << kind.name << " " << e;
      EXPECT_EQ(kwEase(e, 7.0f), 1.0f) << kind.name << " " << e;
      EXPECT_EQ(kwEase(e, -std::numeric_limits<float>::infinity()), 0.0f) << kind.name << " " << e;
      EXPECT_EQ(kwEase(e, nan), 0.0f) << kind.name << " " << e;
    }
  }
  EXPECT_FLOAT_EQ(kwEase(KW_EASE_LINEAR, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(kwEase(static_cast<kwEasing>(999), 0.3f), 0.3f);
  EXPECT_EQ(kwEase(static_cast<kwEasing>(-1), 1.5f), 1.0f);
}

TEST(Easing, FormsAgreeWithTheirFormulasAndWithEachOther) {
  for (const Kind& kind : kKinds) {
    EXPECT_NEAR(kwEase(kind.in, 0.5f), kind.inAtHalf, 1e-6f) << kind.name;
    // OUT is IN turned half a turn; IN_OUT is IN then OUT in half the time.
    EXPECT_NEAR(kwEase(kind.inOut, 0.5f), 0.5f, 1e-6f) << kind.name;
    for (int i = 1; i < kSteps; i++) {
      const float t = at(i);
      ASSERT_NEAR(kwEase(kind.out, t), 1.0f - kwEase(kind.in, 1.0f - t), 2e-6f) << kind.name << " at " << t;
      ASSERT_NEAR(kwEase(kind.inOut, 1.0f - t), 1.0f - kwEase(kind.inOut, t), 2e-6f) << kind.name << " at " << t;
      if (kind.shape != OVERSHOOTS && t < 0.5f) {
        ASSERT_NEAR(kwEase(kind.inOut, t), kwEase(kind.in, 2 * t) / 2, 2e-6f) << kind.name << " at " << t;
      }
    }
  }
}

TEST(Easing, EachKindHasItsShape) {
  for (const Kind& kind : kKinds) {
    for (kwEasing e : {kind.in, kind.out, kind.inOut}) {
      float low = 0, high = 1, previous = 0;
      bool falls = false;
      for (int i = 1; i <= kSteps; i++) {
        const float v = kwEase(e, at(i));
        ASSERT_TRUE(std::isfinite(v)) << kind.name << " " << e << " at " << at(i);
        if (v < previous) falls = true;
        low = std::min(low, v);
        high = std::max(high, v);
        previous = v;
      }
      switch (kind.shape) {
        case MONOTONIC:
          EXPECT_FALSE(falls) << kind.name << " " << e;
          EXPECT_EQ(low, 0.0f) << kind.name << " " << e;
          EXPECT_EQ(high, 1.0f) << kind.name << " " << e;
          break;
        case OVERSHOOTS:
          // IN pulls back below 0, OUT runs past 1, IN_OUT does both.
          EXPECT_EQ(low < -0.01f, e != kind.out) << kind.name << " " << e << " low " << low;
          EXPECT_EQ(high > 1.01f, e != kind.in) << kind.name << " " << e << " high " << high;
          break;
        case REBOUNDS:
          EXPECT_TRUE(falls) << kind.name << " " << e;
          EXPECT_GE(low, 0.0f) << kind.name << " " << e;
          EXPECT_LE(high, 1.0f) << kind.name << " " << e;
          break;
      }
    }
  }
  // The familiar amounts: BACK pulls back by 10 % of the distance.
  float backLow = 0;
  for (int i = 0; i <= kSteps; i++) backLow = std::min(backLow, kwEase(KW_EASE_IN_BACK, at(i)));
  EXPECT_NEAR(backLow, -0.1f, 0.001f);
}

}  // namespace
