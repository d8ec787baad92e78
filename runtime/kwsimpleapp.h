// kwSimpleApp: the base class of every Kitewire application.
//
// Derive from it, override the handlers you need and hand one instance,
// created with new, to kwRunApp. From then on the framework owns the object:
// the exit routine calls exit() and deletes it when the process ends.
//
// All handlers run on the main thread inside the window toolkit's callbacks,
// except audioReceived and audioRequested, which the audio stream calls on its
// own thread, concurrently with the others and without any lock.
#pragma once

class kwSimpleApp {
public:
  kwSimpleApp() = default;
  virtual ~kwSimpleApp();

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

  // Audio blocks: bufferSize frames of nChannels interleaved 32-bit floats.
  virtual void audioReceived(float* input, int bufferSize, int nChannels) {
    (void)input, (void)bufferSize, (void)nChannels;
  }
  virtual void audioRequested(float* output, int bufferSize, int nChannels) {
    (void)output, (void)bufferSize, (void)nChannels;
  }

  int mouseX = 0;
  int mouseY = 0;
};
