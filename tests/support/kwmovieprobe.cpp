/*
 * Decodes the frame index that the fixture movies encode as a flat colour, and swaps the movie
 * layer's clock for one stepped by hand. Each channel carries one of eight levels, so three
 * channels give 512 indices. ManualMovieClock installs manualClock on construction and removes it
 * on destruction, and advance moves the shared time value that clock returns.
 */
#include "kwmovieprobe.h"

#include <cmath>
#include <unistd.h>

#include <cstdlib>

#include "platform/movie/kwmovie.h"

namespace kwtest {

namespace {

// Shared by every ManualMovieClock and never reset, so time keeps rising from one instance to the
// next.
double manualNow = 1000.0;

double manualClock() { return manualNow; }

// The level 16 + 32 k nearest to value, or -1 when none is close.
int level(int value) {
  // Example: 150 gives round(134 / 32) = 4, level 144, 6 off, so 4.
  const int k = static_cast<int>(std::lround((value - 16) / 32.0));
  if (k < 0 || k > 7 || std::abs(value - (16 + 32 * k)) > 12) return -1;
  return k;
}

}  // namespace

int frameIndexOfColour(int r, int g, int b) {
  const int lr = level(r), lg = level(g), lb = level(b);
  if (lr < 0 || lg < 0 || lb < 0) return -1;
  // Red is the lowest base-8 digit: levels (1, 2, 3) give 1 + 16 + 192 = 209.
  return lr + 8 * lg + 64 * lb;
}

int frameIndexAt(const unsigned char* rgb, int width, int x, int y) {
  const unsigned char* p = rgb + (static_cast<long>(y) * width + x) * 3;
  return frameIndexOfColour(p[0], p[1], p[2]);
}

ManualMovieClock::ManualMovieClock() { kwMovieSetClock(manualClock); }

ManualMovieClock::~ManualMovieClock() { kwMovieSetClock(nullptr); }

void ManualMovieClock::advance(double seconds) { manualNow += seconds; }

double ManualMovieClock::now() const { return manualNow; }

std::string movieFixture(const std::string& name) {
  char* here = getcwd(nullptr, 0);
  const std::string path = std::string(here ? here : ".") + "/data/" + name;
  std::free(here);
  return path;
}

}  // namespace kwtest
