/*
 * Prints trace lines and captures standard output through GoogleTest's internal capture hooks.
 */
#include "kwoutput.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

namespace kwtest {

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string stdoutOf(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  // Flushes first so output still buffered by stdio is in the capture.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace kwtest
