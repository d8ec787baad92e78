// A real framework window for drawing tests, opened once per test program by
// the GL test main (kwgltestmain.cpp), and pixel probes that read the back
// buffer in the framework's coordinates: origin top left, y downward.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace kwtest {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Pixel& o) const { return !(*this == o); }
  bool rgbEquals(int red, int green, int blue) const { return r == red && g == green && b == blue; }
};
std::ostream& operator<<(std::ostream& out, const Pixel& p);

// Starts a frame as the loop does: viewport, clear to the given grey, pixel
// projection. Drawing state (fill, rect mode, smoothing, colour) is reset.
void beginFrame(int grey = 0);

// The back-buffer pixel at (x, y) in framework coordinates.
Pixel pixelAt(int x, int y);

// Reads the whole back buffer once; count/extent queries then work on it.
class Snapshot {
public:
  Snapshot();
  Pixel at(int x, int y) const;
  // Pixels whose red, green or blue differs from the background grey.
  int countDifferent(int grey) const;
  // Bounding box of the pixels that differ from the background grey;
  // false when there are none.
  bool extent(int grey, int& x0, int& y0, int& x1, int& y1) const;

private:
  std::vector<uint8_t> data_;
};

// Current GL attribute stack depth (smoothing pushes one level).
int attribStackDepth();

}  // namespace kwtest
