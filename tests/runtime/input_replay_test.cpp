// The events file's scroll and resize lines, read by the run settings and
// delivered to a recording dispatch: what each line hands to the frame loop,
// and the message a malformed one stops the run with. No window: the real
// loop's replay is checked end to end by loop_test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/kwrunsettings.h"
#include "support/kwoutput.h"

namespace {

// Each call into the recorder appends one formatted line here; the tests clear it before each
// kwRunSettingsBeforeUpdate call whose deliveries they check.
std::vector<std::string> delivered;

// Every argument is passed as a double and printed with %g, so whole numbers show without decimals
// and 1e3 shows as 1000; a line longer than 127 characters would be cut short by snprintf.
void record(const char* format, double a, double b, double c = 0, double d = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  delivered.push_back(line);
}

// Each handler ignores the pointer position it is given and records only its key.
void keyDown(unsigned char key, int, int) { record("key %g", key, 0); }
void keyUp(unsigned char key, int, int) { record("release %g", key, 0); }
void specialDown(int key, int, int) { record("special %g", key, 0); }
void specialUp(int key, int, int) { record("special release %g", key, 0); }
void button(int which, int state, int x, int y) { record("button %g %g %g %g", which, state, x, y); }
void drag(int x, int y) { record("drag %g %g", x, y); }
void move(int x, int y) { record("move %g %g", x, y); }
void scroll(int x, int y, float dx, float dy) { record("scroll %g %g %g %g", x, y, dx, dy); }
void resize(int w, int h) { record("resize %g %g", w, h); }

// Given to kwRunSettingsStart, so every replayed event ends up as a line in delivered.
const kwInputDispatch recorder{keyDown, keyUp, specialDown, specialUp, button,
                               drag,    move,  scroll,      resize};

// Starts the run settings with this events file; what they printed goes to
// *output.
bool startWith(const std::string& events, const std::string& path, std::string* output) {
  // Returns false before touching the environment when the events file cannot be created.
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::fputs(events.c_str(), file);
  std::fclose(file);
  // The variable is set only around the start call, then removed along with the file, so later
  // tests start without an events file.
  setenv("KITEWIRE_EVENTS", path.c_str(), 1);
  bool started = false;
  *output = kwtest::stdoutOf([&] { started = kwRunSettingsStart(recorder); });
  unsetenv("KITEWIRE_EVENTS");
  unlink(path.c_str());
  return started;
}

// The process id keeps the path apart from other test processes running at the same time.
std::string eventsPath() { return testing::TempDir() + "kwreplay-" + std::to_string(getpid()); }

// Events for frame 3 arrive only at the call for frame 3, and the call for 5 also delivers frame
// 4's scroll, so a frame that is skipped hands its events to the next call.
TEST(ReplayedScrollAndResize, ReachTheDispatchBeforeTheirFrame) {
  std::string output;
  ASSERT_TRUE(startWith("3 scroll 10 20 0 2.5\n"
                        "3 resize 300 200\n"
                        "4 scroll -5 7 -1.25 1e3\n"
                        "5 resize 16384 1\n",
                        eventsPath(), &output));
  // A well-formed file starts silently.
  EXPECT_EQ(output, "");
  delivered.clear();
  kwRunSettingsBeforeUpdate(2);
  EXPECT_TRUE(delivered.empty());
  // This trace needs 3 to be the frame the events are tagged with: nothing arrived for 2.
  kwRunSettingsBeforeUpdate(3);
  EXPECT_EQ(delivered, (std::vector<std::string>{"scroll 10 20 0 2.5", "resize 300 200"}));
  delivered.clear();
  kwRunSettingsBeforeUpdate(5);
  EXPECT_EQ(delivered, (std::vector<std::string>{"scroll -5 7 -1.25 1000", "resize 16384 1"}));
}

struct BadLine {
  const char* line;
  const char* error;
};

// Lets gtest name a failing case by its bad line rather than printing raw struct bytes.
void PrintTo(const BadLine& bad, std::ostream* out) { *out << bad.line; }

class ReplayedInputLine : public testing::TestWithParam<BadLine> {};

TEST_P(ReplayedInputLine, StopsTheRunWithItsLineAndWhatWasWrong) {
  const std::string path = eventsPath();
  std::string output;
  EXPECT_FALSE(startWith(std::string("2 move 1 1\n") + GetParam().line + "\n", path, &output));
  EXPECT_EQ(output, "kitewire: KITEWIRE_EVENTS " + path + " line 2: " + GetParam().error + "\n");
}

// Cases are named by index, since the lines themselves hold spaces and quotes that cannot appear
// in test names.
INSTANTIATE_TEST_SUITE_P(
    ScrollAndResize, ReplayedInputLine,
    testing::Values(
        BadLine{"3 scroll 10 20 1", "'scroll' takes x, y and the notches across and up"},
        BadLine{"3 scroll 10 20 0 1 2", "'scroll' takes x, y and the notches across and up"},
        BadLine{"3 scroll 10 x 0 1", "the position '10 x' is not two whole numbers"},
        BadLine{"3 scroll 10 20 nan 1",
                "the scroll 'nan 1' is not two numbers from -1000000 to 1000000"},
        BadLine{"3 scroll 10 20 0 inf",
                "the scroll '0 inf' is not two numbers from -1000000 to 1000000"},
        BadLine{"3 scroll 10 20 0 1e7",
                "the scroll '0 1e7' is not two numbers from -1000000 to 1000000"},
        BadLine{"3 scroll 10 20 1up 0",
                "the scroll '1up 0' is not two numbers from -1000000 to 1000000"},
        BadLine{"3 resize 300", "'resize' takes a width and a height"},
        BadLine{"3 resize 0 200", "the size '0 200' is not two whole numbers from 1 to 16384"},
        BadLine{"3 resize 300 16385",
                "the size '300 16385' is not two whole numbers from 1 to 16384"},
        BadLine{"3 resize 300 2.5", "the size '300 2.5' is not two whole numbers from 1 to 16384"}),
    [](const testing::TestParamInfo<BadLine>& info) { return "case" + std::to_string(info.index); });

}  // namespace
