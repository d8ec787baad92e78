// kwSimpleApp: the base class of every Kitewire application.
//
// Derive from it, override the handlers you need and hand one instance,
// created with new, to kwRunApp. From then on the framework owns the object:
// the exit routine calls exit() and deletes it when the process ends.
//
// All handlers run on the main thread inside the window toolkit's callbacks,
// except audioReceived and audioRequested, which the audio stream calls on its
// own thread, concurrently with the others and without any lock.
//
// The audio handlers come from kwAudioHandler, the interface the audio stream
// calls, so they sit first in the class's virtual table.
#pragma once

#include "sound/kwaudiohandler.h"
#include "utils/kwexport.h"

class KW_API kwSimpleApp : public kwAudioHandler {
public:
  kwSimpleApp() = default;
  ~kwSimpleApp() override;

  virtual void setup() {}
  virtual void update() {}
  virtual void draw() {}
  virtual void exit() {}

  // Ordinary keys arrive as their 8-bit code (0-255); special keys as GLUT's
  // special-key code plus 256 (F1 is 257, the left arrow 356).
  virtual void keyPressed(int key) { (void)key; }
  virtual void keyReleased(int key) { (void)key; }

  // Positions are window pixels, origin at the top-left corner, y downward.
  // Buttons are GLUT's: left 0, middle 1, right 2.
  virtual void mouseMoved(int x, int y) { (void)x, (void)y; }
  virtual void mouseDragged(int x, int y, int button) { (void)x, (void)y, (void)button; }
  virtual void mousePressed(int x, int y, int button) { (void)x, (void)y, (void)button; }
  virtual void mouseReleased() {}

  // Called right after mouseReleased(), with the position and the button that
  // went up. Either form can be overridden alone.
  virtual void mouseReleased(int x, int y, int button) { (void)x, (void)y, (void)button; }
  // The mouse wheel: one notch is 1, up is positive y and right positive x;
  // (x, y) is the pointer. Each notch then reaches mousePressed and
  // mouseReleased as GLUT's button 3 (up), 4 (down), 5 (left) or 6 (right).
  virtual void mouseScrolled(int x, int y, float scrollX, float scrollY) {
    (void)x, (void)y, (void)scrollX, (void)scrollY;
  }
  // After the window's size changed: resized by the user or by
  // kwSetWindowShape, entering or leaving full screen. kwGetWidth and
  // kwGetHeight already give the new size.
  virtual void windowResized(int w, int h) { (void)w, (void)h; }

  int mouseX = 0;
  int mouseY = 0;
};
