// Helpers for the movie tests: the frame index that the fixture movies
// (tests/video/make-movie-fixtures.sh) encode in each frame's colour, and a
// clock the tests step by hand.
#pragma once

#include <string>

namespace kwtest {

// The frame index encoded by a flat colour, or -1 when the colour is not one
// of the code's (more than 12 off in a channel).
int frameIndexOfColour(int r, int g, int b);

// The frame index at (x, y) of a packed RGB frame width pixels wide.
int frameIndexAt(const unsigned char* rgb, int width, int x, int y);

// The movie layer reads this clock while a ManualMovieClock exists.
class ManualMovieClock {
 public:
  ManualMovieClock();
  ~ManualMovieClock();
  ManualMovieClock(const ManualMovieClock&) = delete;
  ManualMovieClock& operator=(const ManualMovieClock&) = delete;
  void advance(double seconds);
  double now() const;
};

// The absolute path of a fixture movie made at test time: data/name under
// the working directory.
std::string movieFixture(const std::string& name);

}  // namespace kwtest
