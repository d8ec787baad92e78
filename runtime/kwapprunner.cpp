// The window and the frame loop over freeglut.
//
// One window and one application per process. Every callback runs on the main
// thread; nothing here is locked. The per-frame path (idle and display
// callbacks) allocates nothing and does a constant amount of work besides the
// application's handlers.
#include "runtime/kwapprunner.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "graphics/kwgraphics.h"
#include "graphics/kwgraphicsframe.h"
#include "graphics/kwgraphicsstate.h"
#include "graphics/kwmouselisteners.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/log/kwlogcore.h"
#include "platform/movie/kwmovie.h"
#include "runtime/kwinputstate.h"
#include "runtime/kwrecorder.h"
#include "runtime/kwrunsettings.h"
#include "runtime/kwruntimestate.h"
#include "runtime/kwwindowcontrol.h"
#include "utils/kwexitsteps.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

kwRuntimeState runtime;
// True while the application's draw runs: the back buffer then holds the frame
// a screenshot taken at exit should show.
bool insideDraw = false;
// Set once the exit routine has started.
bool exiting = false;

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

// Run by the standard library at process exit: subsystems close in a fixed
// order, then the application's exit() runs and the application is deleted.
void exitRoutine() {
  exiting = true;
  kwRunSettingsAtExit(insideDraw);
  kwRunExitSteps();
  if (runtime.app) {
    runtime.app->exit();
    delete runtime.app;
  }
}

// Opens the game-mode screen; when the display cannot give one (a virtual
// server, for instance) a full-screen window takes its place, so the program
// runs instead of dying at its next GLUT call.
void enterGameMode(int width, int height) {
  char gameModeString[64];
  std::snprintf(gameModeString, sizeof gameModeString, "%dx%d:%d@%d", width, height, 32, 60);
  glutGameModeString(gameModeString);
  if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) == 0) {
    kwLogOut(KW_LOG_WARNING, "game mode error: selected format (%s) not available \n",
             gameModeString);
  }
  glutEnterGameMode();
  if (glutGetWindow() == 0) {
    glutInitWindowSize(width, height);
    glutCreateWindow("");
    glutFullScreen();
  }
}

void applyWindowModeChange() {
  if (runtime.windowMode == KW_GAME_MODE || !runtime.windowModeChangePending) return;
  if (runtime.windowMode == KW_FULLSCREEN) {
    runtime.savedWindowX = glutGet(GLUT_WINDOW_X);
    runtime.savedWindowY = glutGet(GLUT_WINDOW_Y);
    glutFullScreen();
  } else if (runtime.windowMode == KW_WINDOW) {
    // Leaving full screen, GLUT puts back the size the window had before it,
    // over a reshape asked for in the same pass: leave now, and give the
    // window its saved size and position at the next frame.
    if (glutGet(GLUT_FULL_SCREEN)) {
      glutLeaveFullScreen();
      return;
    }
    glutReshapeWindow(runtime.savedWindowWidth, runtime.savedWindowHeight);
    if (runtime.frameNum > 0) glutPositionWindow(runtime.savedWindowX, runtime.savedWindowY);
  }
  runtime.windowModeChangePending = false;
}

void displayCallback() {
  applyWindowModeChange();

  runtime.viewportWidth = runtime.windowWidth;
  runtime.viewportHeight = runtime.windowHeight;
  if (runtime.viewportHeight < 1) runtime.viewportHeight = 1;
  glViewport(0, 0, runtime.viewportWidth, runtime.viewportHeight);

  if (kwGetBackgroundAutoClear() || runtime.frameNum < 3) {
    const float* bg = kwGetBackgroundColor();
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  kwSetupScreenForWindow(runtime.windowWidth, runtime.windowHeight);
  kwRecorderBeforeDraw();
  insideDraw = true;
  runtime.app->draw();
  insideDraw = false;
  kwEndOpenCanvases();
  kwRecorderAfterDraw(runtime.frameNum);
  const bool lastFrame = kwRunSettingsBeforeSwap(runtime.frameNum + 1);
  glutSwapBuffers();

  kwMeasureFrameRate(runtime, kwGetElapsedTimeMillis());
  runtime.frameNum++;
  runtime.publishedFrameNum = runtime.frameNum;
  if (lastFrame) std::exit(0);
}

// Under a fixed step, the sound of each frame's share of time is mixed before
// its update: one share for every frame drawn, not for every idle call. An
// idle call comes again without a frame drawn when the window is covered
// (GLUT draws no hidden window), and sound must not run ahead of pictures.
void mixSoundOfFramesDrawn() {
  if (!kwAudioStepActive()) return;
  // The first share goes with the frame the clock started stepping at.
  if (runtime.soundFrame < 0) runtime.soundFrame = runtime.frameNum - 1;
  while (runtime.soundFrame < runtime.frameNum) {
    kwAudioStepFrame();
    runtime.soundFrame++;
  }
}

void idleCallback() {
  if (runtime.frameNum != 0 && runtime.frameRateLimited && !kwRunSettingsFixedStep()) {
    int difference = kwGetElapsedTimeMillis() - runtime.lastIdleMillis;
    if (difference <= runtime.millisPerFrame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(runtime.millisPerFrame - difference));
    }
  }
  runtime.lastIdleMillis = kwGetElapsedTimeMillis();
  kwRecorderBeforeFrame();
  kwRunSettingsBeforeUpdate(runtime.frameNum + 1);
  kwPollShaderFiles();
  mixSoundOfFramesDrawn();
  runtime.app->update();
  glutPostRedisplay();
}

// GLUT reports every change of the window's size here (the X server's
// ConfigureNotify events), so the size is known without asking for it. The
// application hears of real changes only: GLUT also reports the size the
// window already has (when it is first shown, or moved).
void reshapeCallback(int width, int height) {
  const bool changed = width != runtime.windowWidth || height != runtime.windowHeight;
  runtime.windowWidth = width;
  runtime.windowHeight = height;
  if (changed && runtime.app && !exiting) runtime.app->windowResized(width, height);
}

// Takes the window's size from GLUT once, then follows its reshape events.
void followWindowSize() {
  runtime.windowWidth = glutGet(GLUT_WINDOW_WIDTH);
  runtime.windowHeight = glutGet(GLUT_WINDOW_HEIGHT);
  glutReshapeFunc(reshapeCallback);
}

void keyboardCallback(unsigned char key, int, int) {
  kwInputKeyDown(key);
  runtime.app->keyPressed(key);
  if (key == 27) std::exit(0);
}

// The user closed the window: end the process the way Escape does, while the
// window and its GL context still exist, so the exit routine (and anything an
// application releases in exit() or its destructor) runs against a live
// context. Left to GLUT, the window would be torn down first.
//
// GLUT's own exit handler destroys the window after the exit routine, which
// calls this again: leaving then would be a second exit() that replaced the
// application's exit status with 0.
void windowClosedCallback() {
  if (!exiting) std::exit(0);
}

void keyUpCallback(unsigned char key, int, int) {
  kwInputKeyUp(key);
  runtime.app->keyReleased(key);
}

void specialCallback(int key, int, int) {
  kwInputKeyDown(key | 256);
  runtime.app->keyPressed(key | 256);
}

void specialUpCallback(int key, int, int) {
  kwInputKeyUp(key | 256);
  runtime.app->keyReleased(key | 256);
}

// One step of the wheel, from the pointer at (x, y).
void scrollCallback(int x, int y, float scrollX, float scrollY) {
  if (runtime.frameNum <= 0) return;
  runtime.app->mouseX = x;
  runtime.app->mouseY = y;
  kwNotifyMouseListeners({kwMouseEvent::Scrolled, x, y, 0, scrollX, scrollY});
  runtime.app->mouseScrolled(x, y, scrollX, scrollY);
}

// With no wheel callback registered, freeglut reports the wheel as buttons
// 3 (up), 4 (down), 5 (left) and 6 (right), X's buttons 4-7, each notch a
// press and a release. The press is one step of mouseScrolled; both then go
// on to the button handlers as every button does, as they always have.
void wheelStep(int button, int state, int x, int y) {
  static const float steps[4][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
  if (button < 3 || button > 6 || state != GLUT_DOWN) return;
  scrollCallback(x, y, steps[button - 3][0], steps[button - 3][1]);
}

void mouseCallback(int button, int state, int x, int y) {
  wheelStep(button, state, x, y);
  // The held buttons follow the hardware from the start: a button held down
  // before the first frame is still held after it.
  if (state == GLUT_DOWN || state == GLUT_UP) kwInputButton(button, state == GLUT_DOWN);
  if (runtime.frameNum <= 0) return;
  runtime.app->mouseX = x;
  runtime.app->mouseY = y;
  if (state == GLUT_DOWN) {
    kwNotifyMouseListeners({kwMouseEvent::Pressed, x, y, button, 0, 0});
    runtime.app->mousePressed(x, y, button);
  } else if (state == GLUT_UP) {
    kwNotifyMouseListeners({kwMouseEvent::Released, x, y, button, 0, 0});
    runtime.app->mouseReleased();
    runtime.app->mouseReleased(x, y, button);
  }
  runtime.lastMouseButton = button;
}

// A replayed resize, as kwSetWindowShape makes it: the window takes the size
// when the X server has resized it, and the application hears of it through
// the reshape callback like any other change.
void resizeCallback(int width, int height) { kwSetWindowShape(width, height); }

void motionCallback(int x, int y) {
  if (runtime.frameNum <= 0) return;
  runtime.app->mouseX = x;
  runtime.app->mouseY = y;
  kwNotifyMouseListeners({kwMouseEvent::Dragged, x, y, runtime.lastMouseButton, 0, 0});
  runtime.app->mouseDragged(x, y, runtime.lastMouseButton);
}

void passiveMotionCallback(int x, int y) {
  if (runtime.frameNum <= 0) return;
  runtime.app->mouseX = x;
  runtime.app->mouseY = y;
  runtime.app->mouseMoved(x, y);
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

kwRuntimeState& kwRuntime() { return runtime; }

void kwMeasureFrameRate(kwRuntimeState& state, int elapsedMillis) {
  const float timeNow = static_cast<float>(elapsedMillis / 1000.0);
  const float gap = timeNow - state.lastSampleTime;
  if (gap > 0.05f || state.framesSinceSample == 0) {
    // The first frame samples 0 frames, possibly over a gap of 0 s: its rate
    // is 0 rather than 0 / 0, which would poison the figure for good.
    const float instantRate = state.framesSinceSample == 0 ? 0.0f : state.framesSinceSample / gap;
    state.lastSampleTime = timeNow;
    state.framesSinceSample = 0;
    state.smoothedFrameRate = 0.9f * state.smoothedFrameRate + 0.1f * instantRate;
  }
  state.framesSinceSample++;
}

int kwFramePeriodMillis(int targetRate) {
  float period = 1.0f / static_cast<float>(targetRate);
  return static_cast<int>(period * 1000.0);
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

void kwSetupOpenGL(int width, int height, int windowMode) {
  static char programName[] = "kitewire";
  static char* argv[] = {programName, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);

  runtime.windowMode = windowMode;
  if (windowMode == KW_GAME_MODE) {
    enterGameMode(width, height);
  } else {
    glutInitWindowSize(width, height);
    glutCreateWindow("");
    kwSetBackgroundColor(200, 200, 200);
    kwSetHexColor(0xFFFFFF);
    runtime.savedWindowWidth = glutGet(GLUT_WINDOW_WIDTH);
    runtime.savedWindowHeight = glutGet(GLUT_WINDOW_HEIGHT);
  }
  followWindowSize();
  // Extension entry points (texture rectangles, swap control) need a context.
  glewInit();
}

namespace {

double fixedStepSeconds() { return kwFixedStepSeconds(runtime.frameNum); }

}  // namespace

void kwRunApp(kwSimpleApp* app) {
  const kwInputDispatch dispatch{keyboardCallback,      keyUpCallback,  specialCallback,
                                 specialUpCallback,     mouseCallback,  motionCallback,
                                 passiveMotionCallback, scrollCallback, resizeCallback};
  if (!kwRunSettingsStart(dispatch)) {
    delete app;
    std::exit(2);
  }
  // Movies and sound play on the loop's clock when it steps exactly.
  if (kwRunSettingsFixedStep()) {
    kwMovieSetClock(fixedStepSeconds);
    kwAudioStepStart(kwFixedStepRate());
  }
  kwRecorderStartFromSettings();
  runtime.app = app;
  kwInputReset();
  app->mouseX = 0;
  app->mouseY = 0;
  std::atexit(exitRoutine);
  runtime.frameRateLimited = false;

  glutMouseFunc(mouseCallback);
  glutMotionFunc(motionCallback);
  glutPassiveMotionFunc(passiveMotionCallback);
  glutIdleFunc(idleCallback);
  glutDisplayFunc(displayCallback);
  glutKeyboardFunc(keyboardCallback);
  glutKeyboardUpFunc(keyUpCallback);
  glutSpecialFunc(specialCallback);
  glutSpecialUpFunc(specialUpCallback);
  glutCloseFunc(windowClosedCallback);

  kwSeedRandom();
  app->setup();
  glutMainLoop();
}

int kwGetElapsedTimeMillis() {
  if (kwRunSettingsFixedStep()) return kwFixedStepMillis(runtime.frameNum);
  return glutGet(GLUT_ELAPSED_TIME);
}

float kwGetElapsedTimef() { return static_cast<float>(kwGetElapsedTimeMillis() / 1000.0); }

int kwGetFrameNum() { return runtime.publishedFrameNum; }

void kwSeedRandom() {
  unsigned seed = 0;
  if (!kwRunSettingsSeed(&seed)) seed = static_cast<unsigned>(std::time(nullptr));
  std::srand(seed);
}

void kwSeedRandom(int seed) { std::srand(static_cast<unsigned>(seed)); }
