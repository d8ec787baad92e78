// Smooth noise for sketches: values that change continuously with position,
// in one to four dimensions, over GLM's simplex noise.
//
//   float wobble = kwSignedNoise(kwGetElapsedTimef() * 0.5f);     // -1..1
//   float height = kwNoise(x * 0.01f, y * 0.01f);                   // 0..1
//
// Features are about one unit apart: scale the coordinates to choose how
// fast the values change. The field is the same in every run and on every
// machine (integer hashing and plain float arithmetic, nothing from the
// standard library's random distributions); it repeats every 289 units along
// each axis. kwSeedNoise moves to another part of the field; without it, a
// KITEWIRE_SEED in the environment (read at the first noise call) does the
// same, and otherwise seed 0 is used.
//
// The values are read from a table of offsets the seed makes: any thread may
// call the noise functions, but seed from one thread before others use them.
// Costs about as much as glm::simplex itself.
#pragma once

#include "utils/kwexport.h"

// Noise in [0, 1].
KW_API float kwNoise(float x);
KW_API float kwNoise(float x, float y);
KW_API float kwNoise(float x, float y, float z);
KW_API float kwNoise(float x, float y, float z, float w);

// Noise in [-1, 1], centred on 0: kwNoise is (kwSignedNoise + 1) / 2.
KW_API float kwSignedNoise(float x);
KW_API float kwSignedNoise(float x, float y);
KW_API float kwSignedNoise(float x, float y, float z);
KW_API float kwSignedNoise(float x, float y, float z, float w);

// Chooses the field: the same seed gives the same values.
KW_API void kwSeedNoise(unsigned int seed);
