// What the benchmarks that move pixels around share: a patterned RGB picture,
// the two picture sizes they measure, and the window the drawing ones draw in.
#pragma once

#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <cstddef>
#include <vector>

#include "kitewire.h"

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

// The main of a drawing benchmark: an 800 x 600 window in the framework's
// pixel set-up, which the benchmarks draw into between their own frames.
inline int runInWindow(int argc, char** argv) {
  kwSetupOpenGL(800, 600, KW_WINDOW);
  glutDisplayFunc([] {});
  glViewport(0, 0, 800, 600);
  kwSetupScreen();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kwbench
