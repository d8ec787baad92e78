// Video grabber: shows the first camera at 640 x 480, its size and the frames
// per second it delivers. Keys: d lists the devices, s opens the camera's
// settings. Without a camera, run it with KITEWIRE_FAKE_CAMERA=1 to see the
// framework's test camera (colour bars).
#pragma once

#include "kitewire.h"

class grabberApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  kwVideoGrabber grabber;
  bool open = false;
  int framesThisSecond = 0;
  int cameraFps = 0;
  int secondStartedMillis = 0;
};
