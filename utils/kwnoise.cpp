// Noise over glm::simplex (glm/gtc/noise.hpp), seeded by moving each axis.
//
// GLM's simplex noise takes its gradients from a permutation of 289 entries,
// so its field repeats every 289 units: a seed shifts every axis of every form
// by its own amount in [0, 289), taken from an integer hash of the seed, which
// reaches every part of the field the same way on every machine.
//
// Range: GLM's values are meant to lie in [-1, 1] but do not quite. Searched
// by sampling millions of points and climbing from the highest, their largest
// magnitudes are 0.9996 in two dimensions, 1.0384 in three and 1.0824 in
// four. Each form is divided by that figure, so the whole range is used, and
// then clamped, so that a point the search missed cannot step outside it. One
// dimension is a line through the two-dimensional field.
#include "utils/kwnoise.h"

#include <glm/gtc/noise.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr float kPeriod = 289.0f;
constexpr float kScale2 = 1.0f / 0.9996f;
constexpr float kScale3 = 1.0f / 1.0384f;
constexpr float kScale4 = 1.0f / 1.0824f;

// The shifts of the four axes, for each of the four forms (index 0 is the
// one-dimensional form: its axis 1 is the fixed second coordinate).
struct NoiseField {
  float shift[4][4];
};

NoiseField field;

// A 32-bit integer mixer: each input bit changes about half the output bits.
unsigned mix(unsigned h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

void makeField(unsigned seed) {
  for (unsigned form = 0; form < 4; form++) {
    for (unsigned axis = 0; axis < 4; axis++) {
      const unsigned h = mix(seed ^ mix(form * 4 + axis + 1));
      // 24 bits are exact in a float: the same shift everywhere.
      field.shift[form][axis] = static_cast<float>(h >> 8) / 16777216.0f * kPeriod;
    }
  }
}

// KITEWIRE_SEED as the frame loop reads it: a whole number from INT_MIN to
// UINT_MAX (the loop reports a bad value; noise then keeps seed 0).
unsigned seedFromEnvironment() {
  const char* value = std::getenv("KITEWIRE_SEED");
  if (!value || *value == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(value, &end, 10);
  if (*end != '\0' || errno != 0 || number < INT_MIN || number > static_cast<long long>(UINT_MAX)) {
    return 0;
  }
  return static_cast<unsigned>(number);
}

// The field, made from the environment on first use.
const NoiseField& currentField() {
  static const bool made = (makeField(seedFromEnvironment()), true);
  (void)made;
  return field;
}

float limit(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }

float toUnit(float v) { return (v + 1.0f) * 0.5f; }

}  // namespace

float kwSignedNoise(float x) {
  const float* s = currentField().shift[0];
  return limit(glm::simplex(glm::vec2(x + s[0], s[1])) * kScale2);
}

float kwSignedNoise(float x, float y) {
  const float* s = currentField().shift[1];
  return limit(glm::simplex(glm::vec2(x + s[0], y + s[1])) * kScale2);
}

float kwSignedNoise(float x, float y, float z) {
  const float* s = currentField().shift[2];
  return limit(glm::simplex(glm::vec3(x + s[0], y + s[1], z + s[2])) * kScale3);
}

float kwSignedNoise(float x, float y, float z, float w) {
  const float* s = currentField().shift[3];
  return limit(glm::simplex(glm::vec4(x + s[0], y + s[1], z + s[2], w + s[3])) * kScale4);
}

float kwNoise(float x) { return toUnit(kwSignedNoise(x)); }

float kwNoise(float x, float y) { return toUnit(kwSignedNoise(x, y)); }

float kwNoise(float x, float y, float z) { return toUnit(kwSignedNoise(x, y, z)); }

float kwNoise(float x, float y, float z, float w) { return toUnit(kwSignedNoise(x, y, z, w)); }

void kwSeedNoise(unsigned int seed) {
  currentField();
  makeField(seed);
}
