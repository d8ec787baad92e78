// Orbiting a camera with replayed drags and wheel notches, through the whole
// frame loop: each case runs camera_orbit_probe with an events file and reads
// where its camera ended up and which face of the box it sees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/kwprocess.h"

namespace {

struct Orbit {
  const char* name;
  const char* events;
  float x, y, z;  // where the camera ends
  int r, g, b;    // the face at the centre
};

void PrintTo(const Orbit& orbit, std::ostream* out) { *out << orbit.name; }

class CameraOrbit : public testing::TestWithParam<Orbit> {};

TEST_P(CameraOrbit, FollowsReplayedInput) {
  const Orbit& c = GetParam();
  const std::string path = testing::TempDir() + "kworbit-" + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(c.events, file);
  std::fclose(file);
  setenv("KITEWIRE_EVENTS", path.c_str(), 1);
  setenv("KITEWIRE_FRAMES", "8", 1);
  setenv("KITEWIRE_FIXED_STEP", "60", 1);
  const kwtest::ProcessResult result = kwtest::runProgram({KW_CAMERA_ORBIT_PROBE});
  unsetenv("KITEWIRE_EVENTS");
  unsetenv("KITEWIRE_FRAMES");
  unsetenv("KITEWIRE_FIXED_STEP");
  unlink(path.c_str());
  ASSERT_EQ(result.exitStatus, 0);
  ASSERT_FALSE(result.lines.empty());
  int frame = 0, r = -1, g = -1, b = -1;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(result.lines.back().c_str(), "frame %d position %f %f %f centre %d %d %d",
                        &frame, &x, &y, &z, &r, &g, &b),
            7)
      << result.lines.back();
  EXPECT_EQ(frame, 8);
  EXPECT_NEAR(x, c.x, 0.01);
  EXPECT_NEAR(y, c.y, 0.01);
  EXPECT_NEAR(z, c.z, 0.01);
  EXPECT_EQ(r, c.r);
  EXPECT_EQ(g, c.g);
  EXPECT_EQ(b, c.b);
}

// Half a degree a pixel; the camera starts 5 units out on +z, seeing the +z
// face (magenta). Each wheel notch keeps 0.9 of the distance.
INSTANTIATE_TEST_SUITE_P(
    DragAndWheel, CameraOrbit,
    testing::Values(
        Orbit{"still", "# no input\n", 0, 0, 5, 255, 0, 255},
        Orbit{"dragRightAQuarterTurn",
              "2 press 200 150 0\n3 drag 290 150 0\n4 drag 380 150 0\n5 unpress 380 150 0\n", -5, 0,
              0, 0, 255, 0},
        Orbit{"dragDownPastThePole",
              "2 press 200 150 2\n3 drag 200 450 2\n4 unpress 200 450 2\n", 0, 4.9992f, 0.0873f, 0, 0,
              255},
        Orbit{"dragWithoutPress", "2 move 200 150\n3 drag 380 150 0\n", 0, 0, 5, 255, 0, 255},
        Orbit{"wheelUpTwice", "2 scroll 200 150 0 1\n3 scroll 200 150 0 1\n", 0, 0, 4.05f, 255, 0,
              255},
        Orbit{"wheelDownThenDragLeft",
              "2 scroll 200 150 0 -1\n3 press 200 150 0\n4 drag 20 150 0\n5 unpress 20 150 0\n",
              5.5556f, 0, 0, 255, 0, 0}),
    [](const testing::TestParamInfo<Orbit>& info) { return std::string(info.param.name); });

}  // namespace
