// The first camera at 640 x 480. Without one, KITEWIRE_FAKE_CAMERA=1 shows
// the framework's test camera. s opens the camera's settings.
#include "testApp.h"

void testApp::setup() {
  kwSetBackgroundColor(20, 20, 24);
  camera.initGrabber(640, 480);
  // Once a camera is open (it has pixels), wait up to 2 s for its first
  // frame, so that the first frames drawn show it.
  const bool open = camera.getPixels() != nullptr;
  for (int i = 0; open && i < 200 && !seen; i++) {
    camera.grabFrame();
    seen = camera.isFrameNew();
    if (!seen) kwSleepMillis(10);
  }
}

void testApp::update() {
  camera.grabFrame();
  if (camera.isFrameNew()) seen = true;
}

void testApp::draw() {
  kwSetColor(255, 255, 255);
  if (seen) {
    camera.draw((kwGetWidth() - 640) / 2.0f, (kwGetHeight() - 480) / 2.0f);
    kwDrawBitmapString("s: the camera's settings", 20, 30);
  } else {
    kwDrawBitmapString("No camera: run with KITEWIRE_FAKE_CAMERA=1 to see the test camera", 20, 30);
  }
}

void testApp::keyPressed(int key) {
  if (key == 's') camera.showSettings();
}
