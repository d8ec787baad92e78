/*
 * Camera app: setup and update grab frames, and draw shows the camera only once seen is set.
 */
#pragma once

#include "kitewire.h"

class testApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  kwVideoGrabber camera;
  bool seen = false;  // a frame has come
};
