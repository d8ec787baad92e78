// A small application run under the real frame loop, one scenario per run.
// It drives itself with real X input (XTEST) from its handlers and prints
// what the framework does; loop_test.cpp runs it and checks the trace and
// the exit status.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kitewire.h"
#include "runtime/kwruntimestate.h"
#include "utils/kwexitsteps.h"
#include "support/kwleakcheck.h"
#include "support/kwoutput.h"
#include "support/kwxinput.h"

// Counts every C++ allocation, so the scenario "alloc" can show that the
// per-frame path allocates nothing.
static long allocations = 0;
static void* countedAllocation(std::size_t size) {
  allocations++;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations++;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using kwtest::say;

void escape() {
  kwtest::pressKey(XK_Escape);
  kwtest::releaseKey(XK_Escape);
}

// Keys above 127 arrive as their Latin-1 code, 160-255, never as negative
// numbers or special keys: the pound sign, e acute, y diaeresis.
const unsigned long kLatin1Keys[] = {XK_sterling, XK_eacute, XK_ydiaeresis};

struct Rgb {
  int r, g, b;
};

Rgb readPixel(int x, int y) {
  unsigned char p[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, kwGetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

class ProbeApp : public kwSimpleApp {
public:
  explicit ProbeApp(const char* scenario) : scenario_(scenario) {}
  ~ProbeApp() override { say("deleted"); }

  bool is(const char* name) const { return std::strcmp(scenario_, name) == 0; }

  void setup() override {
    say("setup frame %d mouse %d %d", kwGetFrameNum(), mouseX, mouseY);
    kwtest::focusWindow();
    if (is("autoclear")) kwSetBackgroundAutoClear(false);
    if (is("mouse-early")) {
      // Everything here reaches GLUT before the first frame is displayed.
      kwtest::movePointer(100, 50);
      kwtest::pressButton(1);
      kwtest::releaseButton(1);
      kwtest::movePointer(110, 55);
      kwtest::pressButton(3);
    }
    if (is("fullscreen-reset")) kwSetWindowPosition(200, 100);
    if (is("limit30")) kwSetFrameRate(30);
    if (is("limit60")) kwSetFrameRate(60);
    if (is("latin1")) {
      for (unsigned long keysym : kLatin1Keys) kwtest::mapKeysym(keysym);
    }
    // Replayed events land a few frames apart; a paced loop gives the X
    // server time to carry out a replayed resize in between.
    if (is("replay")) kwSetFrameRate(60);
  }

  void update() override {
    const int frame = kwGetFrameNum();
    if (kwGetElapsedTimeMillis() > 20000) {
      say("timeout");
      std::exit(3);
    }
    if (frame == 0) return;
    if (is("escape") && frame == 3) escape();
    if (is("close") && frame == 3) kwtest::requestClose();
    if (is("keys") && frame == 3) {
      kwtest::pressKey(XK_F1);
      kwtest::releaseKey(XK_F1);
      kwtest::pressKey(XK_a);
      kwtest::releaseKey(XK_a);
      kwtest::pressKey(XK_Left);
      kwtest::releaseKey(XK_Left);
    }
    if (is("keys") && frame == 6) escape();
    if (is("latin1") && frame == 3) {
      for (unsigned long keysym : kLatin1Keys) {
        kwtest::pressKey(keysym);
        kwtest::releaseKey(keysym);
      }
    }
    if (is("latin1") && frame == 6) escape();
    if (is("no-client-area") && frame == 3) kwtest::announceSize(1024, 0);
    if (is("mouse") && frame == 3) {
      kwtest::movePointer(30, 40);
      kwtest::pressButton(1);
      kwtest::movePointer(50, 60);
      kwtest::releaseButton(1);
      kwtest::pressButton(3);
      kwtest::releaseButton(3);
    }
    if (is("mouse") && frame == 6) escape();
    if (is("mouse-early") && frame == 3) {
      say("before drag mouse %d %d button %d", mouseX, mouseY, kwRuntime().lastMouseButton);
      kwtest::movePointer(120, 60);
      kwtest::releaseButton(3);
    }
    if (is("mouse-early") && frame == 6) escape();
    if (is("autoclear") && frame == 6) escape();
    if (is("window") && frame == 3) {
      char title[64] = "?";
      kwtest::windowTitle(title, sizeof title);
      say("size %d %d title \"%s\" moved %d", kwGetWidth(), kwGetHeight(), title,
          kwGetWindowPositionX() != startX_ || kwGetWindowPositionY() != startY_);
      escape();
    }
    if (is("fullscreen-reset")) fullscreenReset(frame);
    if (is("fullscreen")) fullscreen(frame);
    if (is("fullscreen-shape") || is("fullscreen-position")) fullscreenThenWindow(frame);
    if (is("gamemode") && frame == 2) {
      kwToggleFullscreen();
      kwSetFullscreen(false);
      say("mode %d pending %d", kwGetWindowMode(), kwRuntime().windowModeChangePending);
      escape();
    }
    if (is("framerate")) frameRate(frame);
    if (is("limit30")) limitedRate(frame, 30);
    if (is("limit60")) limitedRate(frame, 60);
    if (is("wheel")) wheel(frame);
    if (is("held")) heldKeys(frame);
    if (is("held")) heldButtons(frame);
    if (is("repeat")) repeat(frame);
    if (is("resize")) resize(frame);
    if (is("replay")) replay(frame);
    if (is("alloc")) {
      if (frame == 5) allocations = 0;
      if (frame == 60) {
        say("allocations %ld", allocations);
        escape();
      }
    }
  }

  void draw() override {
    const int frame = kwGetFrameNum();
    if (frame < 2 && (is("escape") || is("window"))) say("draw frame %d", frame);
    if (is("window") && frame == 0) {
      startX_ = kwGetWindowPositionX();
      startY_ = kwGetWindowPositionY();
    }
    if (is("window") && frame == 2) {
      Rgb corner = readPixel(0, 0), far = readPixel(1023, 767);
      say("pixels %d %d %d / %d %d %d", corner.r, corner.g, corner.b, far.r, far.g, far.b);
    }
    if (is("no-client-area") && frame == 6) {
      // The live height is 0; the viewport the loop set for this frame is 1.
      GLint viewport[4] = {};
      glGetIntegerv(GL_VIEWPORT, viewport);
      say("height %d, viewport %d x %d", kwGetHeight(), viewport[2], viewport[3]);
      escape();
    }
    if (is("autoclear")) {
      Rgb start = readPixel(5, 5);
      say("frame %d starts with %d %d %d", frame, start.r, start.g, start.b);
      glColor3f(1, 0, 0);
      glRectf(0, 0, 20, 20);
      if (frame == 4) {
        kwSetBackgroundColor(0, 0, 255);
        Rgb after = readPixel(5, 5);
        say("set background clears to %d %d %d", after.r, after.g, after.b);
      }
    }
  }

  void exit() override { say("exit"); }

  void keyPressed(int key) override {
    if (is("repeat") && key == 'b') {
      if (++presses_ == 1) say("keyPressed 98");
      return;
    }
    say("keyPressed %d", key);
  }
  void keyReleased(int key) override {
    // Auto-repeat may send a release with each repeated press, some of them
    // after the real release was sent: repeat() looks once they are all in.
    if (is("repeat") && key == 'b') return;
    say("keyReleased %d", key);
  }
  void mouseMoved(int x, int y) override { say("mouseMoved %d %d", x, y); }
  void mouseDragged(int x, int y, int button) override {
    say("mouseDragged %d %d %d", x, y, button);
  }
  void mousePressed(int x, int y, int button) override {
    say("mousePressed %d %d %d", x, y, button);
  }
  void mouseReleased() override { say("mouseReleased at %d %d", mouseX, mouseY); }
  void mouseReleased(int x, int y, int button) override {
    say("mouseReleased %d %d %d", x, y, button);
  }
  void mouseScrolled(int x, int y, float scrollX, float scrollY) override {
    say("mouseScrolled %d %d %g %g", x, y, scrollX, scrollY);
  }
  void windowResized(int w, int h) override {
    if (!is("resize") && !is("replay")) return;
    say("windowResized %d %d, size %d %d", w, h, kwGetWidth(), kwGetHeight());
  }

private:
  // Full screen switched on and off before it was ever applied: the next
  // frame re-applies window mode and moves the window to the saved position,
  // which is still the initial (-1, -1).
  void fullscreenReset(int frame) {
    if (frame == 3) {
      say("before at %d %d", kwGetWindowPositionX(), kwGetWindowPositionY());
      kwSetFullscreen(true);
      kwSetFullscreen(false);
      say("mode %d pending %d", kwGetWindowMode(), kwRuntime().windowModeChangePending);
    }
    if (frame == 6) {
      say("after at %d %d", kwGetWindowPositionX(), kwGetWindowPositionY());
      escape();
    }
  }

  void fullscreen(int frame) {
    if (frame == 2) {
      kwSetWindowPosition(50, 40);
      kwSetWindowShape(640, 480);
    }
    if (frame == 5) {
      say("windowed %d x %d at %d %d", kwGetWidth(), kwGetHeight(), kwGetWindowPositionX(),
          kwGetWindowPositionY());
      kwToggleFullscreen();
    }
    if (frame == 10) {
      say("fullscreen %d covers screen %d", kwGetWindowMode(),
          kwGetWidth() == kwGetScreenWidth() && kwGetHeight() == kwGetScreenHeight());
      kwToggleFullscreen();
    }
    if (frame == 15) {
      say("back %d: %d x %d at %d %d", kwGetWindowMode(), kwGetWidth(), kwGetHeight(),
          kwGetWindowPositionX(), kwGetWindowPositionY());
      escape();
    }
  }

  // Full screen left by a resize or a move: the mode follows the screen back
  // to a window of the size or at the position given, and the next toggle
  // enters full screen again.
  void fullscreenThenWindow(int frame) {
    if (frame == 2) kwSetWindowPosition(50, 40);
    if (frame == 4) kwToggleFullscreen();
    if (frame == 9) {
      sayWindow("fullscreen");
      if (is("fullscreen-shape")) kwSetWindowShape(800, 600);
      if (is("fullscreen-position")) kwSetWindowPosition(120, 90);
      say("mode %d pending %d", kwGetWindowMode(), kwRuntime().windowModeChangePending);
    }
    if (frame == 14) {
      sayWindow("window");
      kwToggleFullscreen();
    }
    if (frame == 19) {
      sayWindow("toggled");
      kwToggleFullscreen();
    }
    if (frame == 24) {
      sayWindow("toggled back");
      escape();
    }
  }

  void sayWindow(const char* when) {
    if (kwGetWidth() == kwGetScreenWidth() && kwGetHeight() == kwGetScreenHeight()) {
      say("%s: mode %d, covers the screen", when, kwGetWindowMode());
      return;
    }
    say("%s: mode %d, %d x %d at %d %d", when, kwGetWindowMode(), kwGetWidth(), kwGetHeight(),
        kwGetWindowPositionX(), kwGetWindowPositionY());
  }

  // The wheel's four directions: steps of mouseScrolled and GLUT's buttons.
  void wheel(int frame) {
    if (frame == 3) {
      kwtest::movePointer(40, 50);
      for (unsigned button : {4u, 5u, 6u, 7u}) kwtest::turnWheel(button);
    }
    if (frame == 6) {
      say("after the wheel: any button %d, drag button %d", kwGetMousePressed(),
          kwRuntime().lastMouseButton);
      escape();
    }
  }

  void sayKeys(const char* when, int first, int second) {
    say("%s: %d %d, any %d", when, kwGetKeyPressed(first), kwGetKeyPressed(second),
        kwGetKeyPressed());
  }

  // Keys held and let go, also under another Shift state than pressed.
  void heldKeys(int frame) {
    if (frame == 3) kwtest::pressKey(XK_a);
    if (frame == 4) {
      sayKeys("a down: a A", 'a', 'A');
      kwtest::pressKey(XK_Shift_L);
      kwtest::releaseKey(XK_a);
    }
    if (frame == 5) {
      sayKeys("a up under Shift: a A", 'a', 'A');
      kwtest::releaseKey(XK_Shift_L);
      kwtest::pressKey(XK_Shift_L);
      kwtest::pressKey(XK_1);
      kwtest::releaseKey(XK_Shift_L);
    }
    if (frame == 6) {
      sayKeys("1 down under Shift: ! 1", '!', '1');
      kwtest::releaseKey(XK_1);
    }
    if (frame == 7) {
      sayKeys("1 up without Shift: ! 1", '!', '1');
      kwtest::pressKey(XK_F1);
    }
    if (frame == 8) {
      sayKeys("F1 down: F1 a", 256 + GLUT_KEY_F1, 'a');
      kwtest::releaseKey(XK_F1);
    }
    if (frame == 9) {
      sayKeys("F1 up: F1 a", 256 + GLUT_KEY_F1, 'a');
      const bool above = kwGetKeyPressed(512);
      const bool below = kwGetKeyPressed(-2);
      say("out of range %d %d", above, below);
    }
  }

  void sayButtons(const char* when) {
    say("%s: left %d, right %d, any %d", when, kwGetMousePressed(0), kwGetMousePressed(2),
        kwGetMousePressed());
  }

  void heldButtons(int frame) {
    if (frame == 10) {
      kwtest::movePointer(30, 40);
      kwtest::pressButton(1);
    }
    if (frame == 11) {
      sayButtons("left down");
      kwtest::pressButton(3);
    }
    if (frame == 12) {
      sayButtons("both down");
      kwtest::releaseButton(1);
      kwtest::releaseButton(3);
    }
    if (frame == 13) {
      sayButtons("both up");
      say("out of range %d", kwGetMousePressed(32));
      escape();
    }
  }

  // A key held past the server's auto-repeat delay: more presses arrive, and
  // the key reads as held in every frame until it is let go.
  void repeat(int frame) {
    if (frame == 3) {
      kwtest::pressKey(XK_b);
      startMillis_ = kwGetElapsedTimeMillis();
      return;
    }
    if (done_ && frame == doneFrame_ + 10) {
      say("after the release: held %d", kwGetKeyPressed('b'));
      escape();
    }
    if (frame < 4 || done_) return;
    if (!kwGetKeyPressed('b')) heldThroughout_ = false;
    if (kwGetElapsedTimeMillis() - startMillis_ < 1500) return;
    kwtest::releaseKey(XK_b);
    done_ = true;
    say("repeated %d, held throughout %d", presses_ > 1, heldThroughout_);
    doneFrame_ = frame;
  }

  // Resized from outside, then full screen and back: each change once.
  void resize(int frame) {
    const bool fullscreen = kwGetWidth() == kwGetScreenWidth() && kwGetHeight() == kwGetScreenHeight();
    if (frame == 3) kwtest::resizeWindow(640, 480);
    if (step_ == 0 && kwGetWidth() == 640) {
      step_ = 1;
      kwToggleFullscreen();
    } else if (step_ == 1 && fullscreen) {
      step_ = 2;
      kwToggleFullscreen();
    } else if (step_ == 2 && kwGetWidth() == 1024 && kwGetHeight() == 768) {
      step_ = 3;
      doneFrame_ = frame;
    }
    if (step_ == 3 && frame == doneFrame_ + 5) escape();
  }

  // The events file of loop_test's replay test.
  void replay(int frame) {
    const int next = frame + 1;  // the events of this frame have been delivered
    if (next == 6 || next == 46) {
      say("frame %d: a %d, F1 %d, any key %d; left %d, any button %d", next, kwGetKeyPressed('a'),
          kwGetKeyPressed(256 + GLUT_KEY_F1), kwGetKeyPressed(), kwGetMousePressed(0),
          kwGetMousePressed());
    }
    if (next == 40) say("frame 40: size %d %d", kwGetWidth(), kwGetHeight());
  }

  // Runs for half a second of loop time, so that several samples are taken.
  void frameRate(int frame) {
    if (frame == 1) {
      say("rate after first frame %g", kwGetFrameRate());
      startMillis_ = kwGetElapsedTimeMillis();
    }
    if (frame > 1 && kwGetElapsedTimeMillis() - startMillis_ > 500 && !done_) {
      done_ = true;
      float rate = kwGetFrameRate();
      say("rate finite %d positive %d", std::isfinite(rate) ? 1 : 0, rate > 0 ? 1 : 0);
      escape();
    }
  }

  // Three seconds of real frames under a limit: the rate measured from the
  // loop's clock never exceeds what the period allows (whole milliseconds,
  // truncated: at most 30.3 and 62.5 frames a second) by more than a few
  // percent, and stays above 70% of the target, which leaves room for a
  // loaded machine that wakes sleepers late. The frame-rate figure follows
  // the measured rate within 10%.
  void limitedRate(int frame, int target) {
    const double low = 0.7 * target;
    const double high = 1.03 * 1000.0 / kwFramePeriodMillis(target);
    if (frame == 10) {
      startMillis_ = kwGetElapsedTimeMillis();
      startFrame_ = frame;
    }
    const int elapsed = kwGetElapsedTimeMillis() - startMillis_;
    if (frame <= 10 || elapsed < 3000 || done_) return;
    done_ = true;
    const double measured = (frame - startFrame_) * 1000.0 / elapsed;
    const double figure = kwGetFrameRate();
    const bool rateOk = measured >= low && measured <= high;
    const bool figureOk = figure >= 0.9 * measured && figure <= 1.1 * measured;
    say("limit %d: rate within bounds %d, figure within bounds %d", target, rateOk, figureOk);
    if (!rateOk || !figureOk) say("measured %.2f, figure %.2f", measured, figure);
    escape();
  }

  const char* scenario_;
  int startFrame_ = 0;
  int startX_ = 0;
  int startY_ = 0;
  int startMillis_ = 0;
  bool done_ = false;
  bool heldThroughout_ = true;
  int presses_ = 0;
  int step_ = 0;
  int doneFrame_ = 0;
};

void closeSound() { say("close sound system"); }
void closeMovie() { say("close movie toolkit"); }
void closeImage() { say("close image library"); }
void closeAudio() { say("close audio stream"); }

}  // namespace

int main(int argc, char** argv) {
  const char* scenario = argc > 1 ? argv[1] : "escape";
  kwSetupOpenGL(1024, 768, std::strcmp(scenario, "gamemode") == 0 ? KW_GAME_MODE : KW_WINDOW);
  if (std::strcmp(scenario, "escape") == 0) {
    kwSetExitStep(kwExitStep::soundSystem, closeSound);
    kwSetExitStep(kwExitStep::movieToolkit, closeMovie);
    kwSetExitStep(kwExitStep::imageLibrary, closeImage);
    kwSetExitStep(kwExitStep::audioStream, closeAudio);
  }
  kwtest::checkLeaksAtExit();
  kwRunApp(new ProbeApp(scenario));
  return 0;
}
