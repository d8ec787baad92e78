// Internal: the loop's state, shared by the frame loop and window control.
// Not installed; the tests read it to check the loop's bookkeeping.
#pragma once

#include "runtime/kwapprunner.h"

struct kwRuntimeState {
  kwSimpleApp* app = nullptr;

  int windowMode = KW_WINDOW;
  bool windowModeChangePending = true;
  int savedWindowWidth = 0;
  int savedWindowHeight = 0;
  int savedWindowX = -1;
  int savedWindowY = -1;

  // The window's size as GLUT last reported it (at creation, then with each
  // reshape event): what kwGetWidth and kwGetHeight return, without asking
  // the X server every frame.
  int windowWidth = 0;
  int windowHeight = 0;

  int viewportWidth = 0;
  int viewportHeight = 0;

  int frameNum = 0;
  int framesSinceSample = 0;
  float lastSampleTime = 0.0f;
  float smoothedFrameRate = 0.0f;

  bool frameRateLimited = false;
  int millisPerFrame = 0;
  int lastIdleMillis = 0;

  // Under the stepped sound clock: the frame whose share of sound was mixed
  // last, or -1 before the clock steps.
  int soundFrame = -1;

  int lastMouseButton = 0;
  int publishedFrameNum = 0;
};

kwRuntimeState& kwRuntime();

// The frame-rate figure's bookkeeping for a frame displayed elapsedMillis
// after GLUT started: a sample when more than 0.05 s passed since the last
// one (or on the first frame), mixed into the figure with weight 0.1; then
// the frame is counted towards the next sample.
void kwMeasureFrameRate(kwRuntimeState& state, int elapsedMillis);

// The loop's period for a target rate: 1/rate rounded to float, times 1000,
// truncated (so 50 gives 19 ms, 60 gives 16 ms).
int kwFramePeriodMillis(int targetRate);
