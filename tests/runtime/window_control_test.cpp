// Window control: frame periods, full-screen requests and the window state
// they leave for the loop, on the framework's real window.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "kitewire.h"
#include "platform/glx/kwswapinterval.h"
#include "runtime/kwruntimestate.h"

namespace {

// The period is 1000 / rate in single precision, truncated: 1000/24 = 41.67 gives 41; for 25 and
// 50 the float result lies just under 40 and 20, giving 39 and 19; 1001 gives 0.
TEST(FramePeriod, TruncatesTheSinglePrecisionPeriod) {
  const struct {
    int rate, millis;
  } table[] = {{24, 41}, {25, 39}, {30, 33},  {50, 19},  {60, 16},
               {100, 9}, {120, 8}, {200, 4},  {1000, 1}, {1001, 0}};
  for (const auto& row : table) {
    EXPECT_EQ(kwFramePeriodMillis(row.rate), row.millis) << "rate " << row.rate;
  }
}

TEST(FrameRate, ZeroSwitchesTheLimitOffAndKeepsThePeriod) {
  kwSetFrameRate(60);
  EXPECT_TRUE(kwRuntime().frameRateLimited);
  EXPECT_EQ(kwRuntime().millisPerFrame, 16);
  kwSetFrameRate(0);
  EXPECT_FALSE(kwRuntime().frameRateLimited);
  // Switching the limit off leaves the period of 60 frames a second, 16 ms, in place.
  EXPECT_EQ(kwRuntime().millisPerFrame, 16);
}

// Frames displayed at a steady period for a while, as the loop would feed
// the figure: times are whole milliseconds since GLUT started.
struct FrameRun {
  int periodMillis;
  int frames;
};

// Feeds each frame's cumulative time to a fresh state; for {{20, 4}} the times are 20, 40, 60 and
// 80 ms.
float figureAfter(std::initializer_list<FrameRun> runs) {
  kwRuntimeState state;
  int millis = 0;
  for (const FrameRun& run : runs) {
    for (int i = 0; i < run.frames; i++) {
      millis += run.periodMillis;
      kwMeasureFrameRate(state, millis);
    }
  }
  return state.smoothedFrameRate;
}

// Traced from the rows: {20, 4} first samples at 80 ms, which is 3 frames in 0.06 s after the
// frame at 20, or 50 a second; a tenth of that gives 5. A settled 50 followed by one 100 ms frame
// (10 a second) gives 50 + (10 - 50) / 10 = 46.
TEST(FrameRateFigure, FollowsTheFramePeriodsFed) {
  const struct {
    const char* what;
    float figure;
    std::initializer_list<FrameRun> runs;
  } table[] = {
      {"the first frame samples no frames", 0.0f, {{20, 1}}},
      {"no sample until more than 0.05 s passed", 0.0f, {{20, 3}}},
      {"the first sample weighs a tenth", 5.0f, {{20, 4}}},
      {"a gap of exactly 0.05 s does not sample", 0.0f, {{50, 2}}},
      {"the next frame does", 2.0f, {{50, 3}}},
      {"50 frames a second, settled", 50.0f, {{20, 500}}},
      {"16 ms periods: 62.5 frames a second", 62.5f, {{16, 600}}},
      {"a frame every 0.1 s samples every frame", 10.0f, {{100, 100}}},
      {"a slow frame moves a settled figure a tenth of the way", 46.0f, {{20, 499}, {100, 1}}},
  };
  for (const auto& row : table) {
    EXPECT_NEAR(figureAfter(row.runs), row.figure, 0.01f) << row.what;
  }
}

// One row: the starting mode, the request, the mode expected after it, and whether the pending
// flag should then be set.
struct ModeRequest {
  int mode;
  enum { toggle, on, off } request;
  int newMode;
  bool pendingSet;
};

// A request that matches the current mode leaves the flag clear, and game mode ignores all three
// requests.
TEST(Fullscreen, RequestsFollowTheStateMachine) {
  const ModeRequest table[] = {
      {KW_WINDOW, ModeRequest::toggle, KW_FULLSCREEN, true},
      {KW_FULLSCREEN, ModeRequest::toggle, KW_WINDOW, true},
      {KW_WINDOW, ModeRequest::on, KW_FULLSCREEN, true},
      {KW_FULLSCREEN, ModeRequest::off, KW_WINDOW, true},
      {KW_WINDOW, ModeRequest::off, KW_WINDOW, false},
      {KW_FULLSCREEN, ModeRequest::on, KW_FULLSCREEN, false},
      {KW_GAME_MODE, ModeRequest::toggle, KW_GAME_MODE, false},
      {KW_GAME_MODE, ModeRequest::on, KW_GAME_MODE, false},
      {KW_GAME_MODE, ModeRequest::off, KW_GAME_MODE, false},
  };
  kwRuntimeState& runtime = kwRuntime();
  const int startMode = runtime.windowMode;
  for (const ModeRequest& row : table) {
    // Each row sets the mode and clears the flag itself, so no row depends on the rows before it.
    runtime.windowMode = row.mode;
    runtime.windowModeChangePending = false;
    if (row.request == ModeRequest::toggle) kwToggleFullscreen();
    if (row.request == ModeRequest::on) kwSetFullscreen(true);
    if (row.request == ModeRequest::off) kwSetFullscreen(false);
    EXPECT_EQ(kwGetWindowMode(), row.newMode) << "from mode " << row.mode;
    EXPECT_EQ(runtime.windowModeChangePending, row.pendingSet) << "from mode " << row.mode;
  }
  // kwRuntime() is shared by the other tests, so the starting mode is put back.
  runtime.windowMode = startMode;
}

// The second toggle returns the mode but does not clear the flag left by the first.
TEST(Fullscreen, TwoTogglesReturnToTheStartWithThePendingFlagSet) {
  kwRuntimeState& runtime = kwRuntime();
  runtime.windowMode = KW_WINDOW;
  runtime.windowModeChangePending = false;
  kwToggleFullscreen();
  kwToggleFullscreen();
  EXPECT_EQ(kwGetWindowMode(), KW_WINDOW);
  EXPECT_TRUE(runtime.windowModeChangePending);
}

TEST(WindowShape, BecomesTheSizeRestoredFromFullScreen) {
  kwSetWindowShape(640, 480);
  EXPECT_EQ(kwRuntime().savedWindowWidth, 640);
  EXPECT_EQ(kwRuntime().savedWindowHeight, 480);
  // The position is read after kwSetWindowShape, so the check below shows that moving the window
  // in window mode leaves the saved x unchanged.
  const int savedX = kwRuntime().savedWindowX;
  kwSetWindowPosition(30, 20);
  EXPECT_EQ(kwRuntime().savedWindowX, savedX);
  // Restores the shape that the next test also sets.
  kwSetWindowShape(800, 600);
}

// Moving or resizing leaves full screen only where the screen shows it; a
// change still waiting for the next frame is left to that frame.
TEST(WindowShape, MovingOrResizingInFullScreenReturnsToWindowMode) {
  const struct {
    int mode;
    bool pending;
    int newMode;
  } table[] = {{KW_FULLSCREEN, false, KW_WINDOW},
               {KW_FULLSCREEN, true, KW_FULLSCREEN},
               {KW_WINDOW, false, KW_WINDOW},
               {KW_WINDOW, true, KW_WINDOW}};
  kwRuntimeState& runtime = kwRuntime();
  for (bool move : {false, true}) {
    for (const auto& row : table) {
      runtime.windowMode = row.mode;
      runtime.windowModeChangePending = row.pending;
      // 7 is a marker: only a move that actually leaves full screen replaces it with 30.
      runtime.savedWindowX = 7;
      if (move) kwSetWindowPosition(30, 20);
      if (!move) kwSetWindowShape(800, 600);
      const bool returned = row.newMode != row.mode;
      EXPECT_EQ(kwGetWindowMode(), row.newMode) << "move " << move << " from mode " << row.mode;
      // The flag stays set if it already was, and becomes set when the mode changed.
      EXPECT_EQ(runtime.windowModeChangePending, row.pending || returned);
      EXPECT_EQ(runtime.savedWindowX, move && returned ? 30 : 7);
    }
  }
  runtime.windowMode = KW_WINDOW;
  runtime.windowModeChangePending = false;
}

TEST(VerticalSync, IsSilentWhereTheScreenOffersNoSwapControl) {
  // The virtual display's GLX offers no swap-control extension although the
  // client library lists them: the request must be a quiet no-op, not an X error.
  kwSetVerticalSync(true);
  kwSetVerticalSync(false);
  EXPECT_FALSE(kwPlatformSetSwapInterval(1));
  // glFinish waits for the GL commands to complete before the error state is read.
  glFinish();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The screen, measured in either direction, must be at least as large as the window.
TEST(WindowQueries, ReportTheLiveWindowAndScreen) {
  EXPECT_EQ(kwGetWidth(), glutGet(GLUT_WINDOW_WIDTH));
  EXPECT_EQ(kwGetHeight(), glutGet(GLUT_WINDOW_HEIGHT));
  EXPECT_GE(kwGetScreenWidth(), kwGetWidth());
  EXPECT_GE(kwGetScreenHeight(), kwGetHeight());
}

}  // namespace
