// Window control and frame queries over GLUT and the loop's state.
#include "runtime/kwwindowcontrol.h"

#include <GL/freeglut.h>

#include <chrono>
#include <thread>

#include "platform/glx/kwswapinterval.h"
#include "runtime/kwruntimestate.h"

float kwGetFrameRate() { return kwRuntime().smoothedFrameRate; }

void kwSetFrameRate(int targetRate) {
  kwRuntimeState& runtime = kwRuntime();
  if (targetRate == 0) {
    runtime.frameRateLimited = false;
    return;
  }
  runtime.frameRateLimited = true;
  runtime.millisPerFrame = kwFramePeriodMillis(targetRate);
}

void kwSleepMillis(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

void kwHideCursor() { glutSetCursor(GLUT_CURSOR_NONE); }

void kwShowCursor() { glutSetCursor(GLUT_CURSOR_LEFT_ARROW); }

namespace {

// Whether the screen shows full screen: entered, with no change waiting for
// the next frame.
bool showsFullscreen() {
  const kwRuntimeState& runtime = kwRuntime();
  return runtime.windowMode == KW_FULLSCREEN && !runtime.windowModeChangePending;
}

// GLUT leaves full screen to move or resize a window. The mode follows the
// screen back to a window, and the next frame gives that window the saved
// size and position, so that the next toggle enters full screen again.
void returnToWindowMode() {
  kwRuntime().windowMode = KW_WINDOW;
  kwRuntime().windowModeChangePending = true;
}

}  // namespace

void kwSetWindowPosition(int x, int y) {
  glutPositionWindow(x, y);
  if (showsFullscreen()) {
    kwRuntime().savedWindowX = x;
    kwRuntime().savedWindowY = y;
    returnToWindowMode();
  }
}

void kwSetWindowShape(int width, int height) {
  glutReshapeWindow(width, height);
  kwRuntime().savedWindowWidth = width;
  kwRuntime().savedWindowHeight = height;
  if (showsFullscreen()) returnToWindowMode();
}

int kwGetWindowPositionX() { return glutGet(GLUT_WINDOW_X); }

int kwGetWindowPositionY() { return glutGet(GLUT_WINDOW_Y); }

int kwGetScreenWidth() { return glutGet(GLUT_SCREEN_WIDTH); }

int kwGetScreenHeight() { return glutGet(GLUT_SCREEN_HEIGHT); }

int kwGetWidth() { return kwRuntime().windowWidth; }

int kwGetHeight() { return kwRuntime().windowHeight; }

void kwSetWindowTitle(std::string title) { glutSetWindowTitle(title.c_str()); }

void kwToggleFullscreen() {
  kwRuntimeState& runtime = kwRuntime();
  if (runtime.windowMode == KW_GAME_MODE) return;
  runtime.windowModeChangePending = true;
  runtime.windowMode = runtime.windowMode == KW_WINDOW ? KW_FULLSCREEN : KW_WINDOW;
}

void kwSetFullscreen(bool fullscreen) {
  kwRuntimeState& runtime = kwRuntime();
  if (runtime.windowMode == KW_GAME_MODE) return;
  if (fullscreen && runtime.windowMode == KW_WINDOW) {
    runtime.windowMode = KW_FULLSCREEN;
    runtime.windowModeChangePending = true;
  } else if (!fullscreen && runtime.windowMode == KW_FULLSCREEN) {
    runtime.windowMode = KW_WINDOW;
    runtime.windowModeChangePending = true;
  }
}

int kwGetWindowMode() { return kwRuntime().windowMode; }

void kwSetVerticalSync(bool on) { kwPlatformSetSwapInterval(on ? 1 : 0); }
