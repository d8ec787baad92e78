// Trails by feedback: every frame the last frame's canvas is drawn into the
// other canvas slightly dimmed, turned and zoomed, and fresh sparks are added
// on top, so everything drawn leaves a spiralling wake. The canvases are
// float (GL_RGBA16F): sparks add up far beyond 1.0 where they cross, and a
// wake dims smoothly to nothing instead of sticking at the last step of
// eight-bit colour. A small shader maps the bright float values to the screen
// (1 - e^-x). Space turns the spiral on and off, c clears. Under a fixed step
// (kitewire-run) the picture is the same in every run.
#pragma once

#include "kitewire.h"

class trailsApp : public kwSimpleApp {
 public:
  void setup() override;
  void draw() override;
  void keyPressed(int key) override;
  void windowResized(int w, int h) override;

 private:
  void allocateCanvases();

  kwFbo canvases_[2];
  int current_ = 0;  // the canvas holding the last frame
  kwShader toneMap_;
  bool spiral_ = true;
  float lastTime_ = 0;  // the clock at the last frame
};
