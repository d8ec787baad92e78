// What the benchmarks that move pixels around share: a patterned RGB picture
// and the two picture sizes they measure.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace kwbench {

inline std::vector<unsigned char> rgbFrame(int width, int height) {
  std::vector<unsigned char> data(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
  return data;
}

// Runs a benchmark at 640 x 480 and at 1920 x 1080 (its two arguments),
// reporting microseconds: ->Apply(kwbench::pictureSizes).
inline void pictureSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace kwbench
