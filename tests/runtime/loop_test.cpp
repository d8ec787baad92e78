// The frame loop for real: loop_probe runs on an X server of its own, drives
// itself with X input events, and its trace and exit status are checked here.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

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
                           "mouseReleased 50 60 0", "mousePressed 50 60 2",
                           "mouseReleased at 50 60", "mouseReleased 50 60 2", "keyPressed 27"})},
        // Before the first frame nothing is delivered and the button is not
        // remembered, so the right-button drag that follows reports button 0.
        Scenario{"mouse-early",
                 withExit({"setup frame 0 mouse 0 0", "before drag mouse 0 0 button 0",
                           "mouseDragged 120 60 0", "mouseReleased at 120 60",
                           "mouseReleased 120 60 2", "keyPressed 27"})},
        // The wheel's four directions are steps of mouseScrolled; each notch
        // also reaches the button handlers as GLUT's buttons 3 to 6.
        Scenario{"wheel", withExit({"setup frame 0 mouse 0 0", "mouseMoved 40 50",
                                    "mouseScrolled 40 50 0 1", "mousePressed 40 50 3",
                                    "mouseReleased at 40 50", "mouseReleased 40 50 3",
                                    "mouseScrolled 40 50 0 -1", "mousePressed 40 50 4",
                                    "mouseReleased at 40 50", "mouseReleased 40 50 4",
                                    "mouseScrolled 40 50 -1 0", "mousePressed 40 50 5",
                                    "mouseReleased at 40 50", "mouseReleased 40 50 5",
                                    "mouseScrolled 40 50 1 0", "mousePressed 40 50 6",
                                    "mouseReleased at 40 50", "mouseReleased 40 50 6",
                                    "after the wheel: any button 0, drag button 6",
                                    "keyPressed 27"})},
        // Held keys and buttons. A letter is one key in either case; '1'
        // pressed under Shift comes as '!' and goes as '1', and is let go.
        // Shift itself is a special key (GLUT's 112 + 256).
        Scenario{"held",
                 withExit({"setup frame 0 mouse 0 0", "keyPressed 97", "a down: a A: 1 1, any 1",
                           "keyPressed 368", "keyReleased 65", "a up under Shift: a A: 0 0, any 1",
                           "keyReleased 368", "keyPressed 368", "keyPressed 33", "keyReleased 368",
                           "1 down under Shift: ! 1: 1 0, any 1", "keyReleased 49",
                           "1 up without Shift: ! 1: 0 0, any 0", "keyPressed 257",
                           "F1 down: F1 a: 1 0, any 1", "keyReleased 257",
                           "F1 up: F1 a: 0 0, any 0",
                           "kwGetKeyPressed: 512 is not a key code (0-511, or -1 for any key)",
                           "kwGetKeyPressed: -2 is not a key code (0-511, or -1 for any key)",
                           "out of range 0 0", "mouseMoved 30 40", "mousePressed 30 40 0",
                           "left down: left 1, right 0, any 1", "mousePressed 30 40 2",
                           "both down: left 1, right 1, any 1", "mouseReleased at 30 40",
                           "mouseReleased 30 40 0", "mouseReleased at 30 40",
                           "mouseReleased 30 40 2", "both up: left 0, right 0, any 0",
                           "kwGetMousePressed: 32 is not a mouse button (0-31, or -1 for any button)",
                           "out of range 0", "keyPressed 27"})},
        // A key held through the server's auto-repeat stays held.
        Scenario{"repeat", withExit({"setup frame 0 mouse 0 0", "keyPressed 98",
                                     "repeated 1, held throughout 1", "after the release: held 0",
                                     "keyPressed 27"})},
        // Resized from outside, to full screen and back: windowResized once
        // for each, with the new size already in kwGetWidth and kwGetHeight.
        Scenario{"resize", withExit({"setup frame 0 mouse 0 0", "windowResized 640 480, size 640 480",
                                     "windowResized 1280 1024, size 1280 1024",
                                     "windowResized 1024 768, size 1024 768", "keyPressed 27"})},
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

// Runs a scenario with an events file holding events; *path gets its name.
kwtest::ProcessResult runWithEvents(const char* scenario, const std::string& events,
                                    std::string* path) {
  char name[] = "/tmp/kwreplay-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  EXPECT_EQ(write(fd, events.data(), events.size()), static_cast<ssize_t>(events.size()));
  close(fd);
  setenv("KITEWIRE_EVENTS", name, 1);
  kwtest::ProcessResult result = runScenario(scenario);
  unsetenv("KITEWIRE_EVENTS");
  unlink(name);
  *path = name;
  return result;
}

// Replayed input reaches the same handlers and the same held state as real
// input; a replayed resize really resizes the window.
TEST(ReplayedInput, ReachesHandlersAndHeldState) {
  const std::string events =
      "3 scroll 10 20 0 2.5\n"
      "3 key a\n"
      "4 press 30 40 0\n"
      "5 key F1\n"
      "8 scroll 11 21 -1 0\n"
      "10 resize 300 200\n"
      "44 unpress 30 40 0\n"
      "45 release A\n"
      "45 release F1\n"
      "50 key Escape\n";
  std::string path;
  kwtest::ProcessResult result = runWithEvents("replay", events, &path);
  EXPECT_EQ(result.lines,
            withExit({"setup frame 0 mouse 0 0", "mouseScrolled 10 20 0 2.5", "keyPressed 97",
                      "mousePressed 30 40 0", "keyPressed 257",
                      "frame 6: a 1, F1 1, any key 1; left 1, any button 1",
                      "mouseScrolled 11 21 -1 0", "windowResized 300 200, size 300 200",
                      "frame 40: size 300 200", "mouseReleased at 30 40", "mouseReleased 30 40 0",
                      "keyReleased 65", "keyReleased 257",
                      "frame 46: a 0, F1 0, any key 0; left 0, any button 0", "keyPressed 27"}));
  EXPECT_EQ(result.exitStatus, 0);
}

// A malformed scroll or resize stops the run before setup with status 2, its
// line number and what was wrong; the application is deleted without its
// setup having run. (input_replay_test checks each malformed line.)
TEST(ReplayedInput, MalformedLineStopsTheRunBeforeSetup) {
  std::string path;
  kwtest::ProcessResult result = runWithEvents("escape", "2 move 1 1\n3 resize 0 200\n", &path);
  EXPECT_EQ(result.lines,
            (Lines{"kitewire: KITEWIRE_EVENTS " + path +
                       " line 2: the size '0 200' is not two whole numbers from 1 to 16384",
                   "deleted"}));
  EXPECT_EQ(result.exitStatus, 2);
}

}  // namespace
