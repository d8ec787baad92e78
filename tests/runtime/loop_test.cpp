// The frame loop for real: loop_probe runs on an X server of its own, drives
// itself with X input events, and its trace and exit status are checked here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kwprocess.h"

using Lines = std::vector<std::string>;

namespace {

kwtest::ProcessResult runScenario(const std::string& scenario) {
  return kwtest::runOnOwnDisplay({KW_LOOP_PROBE, scenario});
}

struct Scenario {
  const char* name;
  Lines expected;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class LoopScenario : public testing::TestWithParam<Scenario> {};

TEST_P(LoopScenario, PrintsExpectedTraceAndExitsWithZero) {
  const Scenario& scenario = GetParam();
  kwtest::ProcessResult result = runScenario(scenario.name);
  EXPECT_EQ(result.lines, scenario.expected);
  EXPECT_EQ(result.exitStatus, 0);
}

const Lines exitTail = {"exit", "deleted"};

Lines withExit(Lines lines) {
  lines.insert(lines.end(), exitTail.begin(), exitTail.end());
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    FrameLoop, LoopScenario,
    testing::Values(
        // Escape: keyPressed(27), then the exit routine's steps in order.
        Scenario{"escape",
                 {"setup frame 0 mouse 0 0", "draw frame 0", "draw frame 1", "keyPressed 27",
                  "close sound system", "close movie toolkit", "close image library",
                  "close audio stream", "exit", "deleted"}},
        // Closing the window ends the process through the same exit routine.
        Scenario{"close", {"setup frame 0 mouse 0 0", "exit", "deleted"}},
        // Special keys arrive as GLUT code + 256, on press and on release.
        Scenario{"keys", withExit({"setup frame 0 mouse 0 0", "keyPressed 257", "keyReleased 257",
                                   "keyPressed 97", "keyReleased 97", "keyPressed 356",
                                   "keyReleased 356", "keyPressed 27"})},
        Scenario{"latin1",
                 withExit({"setup frame 0 mouse 0 0", "keyPressed 163", "keyReleased 163",
                           "keyPressed 233", "keyReleased 233", "keyPressed 255",
                           "keyReleased 255", "keyPressed 27"})},
        Scenario{"mouse",
                 withExit({"setup frame 0 mouse 0 0", "mouseMoved 30 40", "mousePressed 30 40 0",
                           "mouseDragged 50 60 0", "mouseReleased at 50 60",
                           "mousePressed 50 60 2", "mouseReleased at 50 60", "keyPressed 27"})},
        // Before the first frame nothing is delivered and the button is not
        // remembered, so the right-button drag that follows reports button 0.
        Scenario{"mouse-early",
                 withExit({"setup frame 0 mouse 0 0", "before drag mouse 0 0 button 0",
                           "mouseDragged 120 60 0", "mouseReleased at 120 60", "keyPressed 27"})},
        // Auto-clear off: frames 0-2 are cleared anyway, later ones keep what
        // was drawn; kwSetBackgroundColor then clears at once.
        Scenario{"autoclear",
                 withExit({"setup frame 0 mouse 0 0", "frame 0 starts with 200 200 200",
                           "frame 1 starts with 200 200 200", "frame 2 starts with 200 200 200",
                           "frame 3 starts with 255 0 0", "frame 4 starts with 255 0 0",
                           "set background clears to 0 0 255", "frame 5 starts with 0 0 255",
                           "keyPressed 27"})},
        // The example's window: 1024 x 768, empty title, grey, not moved by
        // the first frame's reshape.
        Scenario{"window", withExit({"setup frame 0 mouse 0 0", "draw frame 0", "draw frame 1",
                                     "pixels 200 200 200 / 200 200 200",
                                     "size 1024 768 title \"\" moved 0", "keyPressed 27"})},
        Scenario{"fullscreen-reset",
                 withExit({"setup frame 0 mouse 0 0", "before at 200 100", "mode 0 pending 1",
                           "after at -1 -1", "keyPressed 27"})},
        Scenario{"fullscreen",
                 withExit({"setup frame 0 mouse 0 0", "windowed 640 x 480 at 50 40",
                           "fullscreen 1 covers screen 1", "back 0: 640 x 480 at 50 40",
                           "keyPressed 27"})},
        Scenario{"fullscreen-shape",
                 withExit({"setup frame 0 mouse 0 0", "fullscreen: mode 1, covers the screen",
                           "mode 0 pending 1", "window: mode 0, 800 x 600 at 50 40",
                           "toggled: mode 1, covers the screen",
                           "toggled back: mode 0, 800 x 600 at 50 40", "keyPressed 27"})},
        Scenario{"fullscreen-position",
                 withExit({"setup frame 0 mouse 0 0", "fullscreen: mode 1, covers the screen",
                           "mode 0 pending 1", "window: mode 0, 1024 x 768 at 120 90",
                           "toggled: mode 1, covers the screen",
                           "toggled back: mode 0, 1024 x 768 at 120 90", "keyPressed 27"})},
        // No game-mode screen under a virtual display: the message, then a
        // full-screen window in its place; full-screen requests do nothing.
        Scenario{"gamemode",
                 withExit({"game mode error: selected format (1024x768:32@60) not available ",
                           "setup frame 0 mouse 0 0", "mode 2 pending 1", "keyPressed 27"})},
        Scenario{"framerate", withExit({"setup frame 0 mouse 0 0", "rate after first frame 0",
                                        "rate finite 1 positive 1", "keyPressed 27"})},
        Scenario{"no-client-area", withExit({"setup frame 0 mouse 0 0",
                                             "height 0, viewport 1024 x 1", "keyPressed 27"})},
        Scenario{"limit30", withExit({"setup frame 0 mouse 0 0",
                                      "limit 30: rate within bounds 1, figure within bounds 1",
                                      "keyPressed 27"})},
        Scenario{"limit60", withExit({"setup frame 0 mouse 0 0",
                                      "limit 60: rate within bounds 1, figure within bounds 1",
                                      "keyPressed 27"})},
        // The per-frame path allocates nothing.
        Scenario{"alloc", withExit({"setup frame 0 mouse 0 0", "allocations 0", "keyPressed 27"})}),
    [](const testing::TestParamInfo<Scenario>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

}  // namespace
