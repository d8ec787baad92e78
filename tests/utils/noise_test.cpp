// Noise: its ranges, smoothness, the same values in every run, and seeding by
// kwSeedNoise and KITEWIRE_SEED. Each test runs in a process of its own, so
// the first noise call of the environment test is the process's first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "kitewire.h"

namespace {

// The four forms of signed and unsigned noise at a point of four coordinates
// (the lower forms use the first ones).
struct Form {
  int dimensions;
  std::function<float(float, float, float, float)> signedNoise, noise;
};

const Form kForms[] = {
    {1, [](float x, float, float, float) { return kwSignedNoise(x); },
     [](float x, float, float, float) { return kwNoise(x); }},
    {2, [](float x, float y, float, float) { return kwSignedNoise(x, y); },
     [](float x, float y, float, float) { return kwNoise(x, y); }},
    {3, [](float x, float y, float z, float) { return kwSignedNoise(x, y, z); },
     [](float x, float y, float z, float) { return kwNoise(x, y, z); }},
    {4, [](float x, float y, float z, float w) { return kwSignedNoise(x, y, z, w); },
     [](float x, float y, float z, float w) { return kwNoise(x, y, z, w); }},
};

// Points along a long slanted line through the field, across several of its
// 289-unit periods.
void pointAt(int i, float p[4]) {
  p[0] = i * 0.0137f;
  p[1] = i * 0.0071f - 50.0f;
  p[2] = i * 0.0031f;
  p[3] = i * 0.0023f + 3.0f;
}

// Values for seed 0 (the default) and seed 12345 at (0.5, 1.25, -2, 7.5): the
// same on every machine, since the field is integer hashing and IEEE float
// arithmetic alone.
TEST(Noise, EnvironmentSeedsTheFieldAtTheFirstCall) {
  const char* env = std::getenv("KITEWIRE_SEED");
  const unsigned seed = env ? static_cast<unsigned>(std::stoll(env)) : 0u;
  float first[4];
  for (int f = 0; f < 4; f++) first[f] = kForms[f].signedNoise(0.5f, 1.25f, -2.0f, 7.5f);
  kwSeedNoise(seed);
  for (int f = 0; f < 4; f++) {
    EXPECT_EQ(first[f], kForms[f].signedNoise(0.5f, 1.25f, -2.0f, 7.5f)) << "form " << f + 1;
  }
  kwSeedNoise(seed + 1);
  EXPECT_NE(first[1], kwSignedNoise(0.5f, 1.25f));
}

TEST(Noise, GivesTheSameValuesEverywhere) {
  const struct {
    unsigned seed;
    float values[4];
  } table[] = {
      {0, {-0.411759198f, -0.562125385f, 0.435036212f, 0.201894924f}},
      {12345, {-0.129840001f, -0.0714410171f, -0.270491064f, -0.100941122f}},
  };
  for (const auto& row : table) {
    kwSeedNoise(row.seed);
    for (int f = 0; f < 4; f++) {
      EXPECT_NEAR(kForms[f].signedNoise(0.5f, 1.25f, -2.0f, 7.5f), row.values[f], 1e-6f)
          << "seed " << row.seed << ", form " << f + 1;
    }
  }
}

TEST(Noise, StaysInItsRangesAndUsesThem) {
  kwSeedNoise(3);
  for (const Form& form : kForms) {
    float low = 2, high = -2;
    for (int i = 0; i < 80000; i++) {
      float p[4];
      pointAt(i, p);
      const float s = form.signedNoise(p[0], p[1], p[2], p[3]);
      const float u = form.noise(p[0], p[1], p[2], p[3]);
      ASSERT_GE(s, -1.0f) << form.dimensions << "D at step " << i;
      ASSERT_LE(s, 1.0f) << form.dimensions << "D at step " << i;
      ASSERT_FLOAT_EQ(u, (s + 1.0f) / 2.0f) << form.dimensions << "D at step " << i;
      low = std::min(low, s);
      high = std::max(high, s);
    }
    // Scaled to the measured extremes, each form reaches well towards both ends.
    EXPECT_LT(low, -0.85f) << form.dimensions << "D";
    EXPECT_GT(high, 0.85f) << form.dimensions << "D";
  }
}

TEST(Noise, ChangesContinuouslyAlongEveryAxis) {
  kwSeedNoise(0);
  // The field's steepest slope is below 7 per unit.
  constexpr float kStep = 1e-3f;
  constexpr float kLargestChange = 7.5f * kStep;
  for (const Form& form : kForms) {
    for (int axis = 0; axis < form.dimensions; axis++) {
      for (int i = 0; i < 20000; i++) {
        float p[4], q[4];
        pointAt(i * 7, p);
        std::copy(p, p + 4, q);
        q[axis] += kStep;
        const float change =
            std::fabs(form.signedNoise(q[0], q[1], q[2], q[3]) - form.signedNoise(p[0], p[1], p[2], p[3]));
        ASSERT_LT(change, kLargestChange) << form.dimensions << "D, axis " << axis << ", step " << i;
      }
    }
  }
}

TEST(Noise, SeedsChooseOtherFieldsAndComeBack) {
  const unsigned seeds[] = {0, 1, 2, 0xFFFFFFFFu};
  float values[4][4][64];
  for (int s = 0; s < 4; s++) {
    kwSeedNoise(seeds[s]);
    for (int f = 0; f < 4; f++) {
      for (int i = 0; i < 64; i++) values[s][f][i] = kForms[f].signedNoise(i * 0.61f, i * 0.37f, i * 0.23f, i * 0.11f);
    }
  }
  for (int a = 0; a < 4; a++) {
    for (int b = a + 1; b < 4; b++) {
      for (int f = 0; f < 4; f++) {
        int same = 0;
        for (int i = 0; i < 64; i++) same += values[a][f][i] == values[b][f][i];
        EXPECT_LT(same, 4) << "seeds " << seeds[a] << " and " << seeds[b] << ", form " << f + 1;
      }
    }
  }
  kwSeedNoise(1);
  for (int f = 0; f < 4; f++) {
    for (int i = 0; i < 64; i++) {
      ASSERT_EQ(kForms[f].signedNoise(i * 0.61f, i * 0.37f, i * 0.23f, i * 0.11f), values[1][f][i]);
    }
  }
}

}  // namespace
