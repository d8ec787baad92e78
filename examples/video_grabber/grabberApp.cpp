/*
 * Opens the first camera at 640 x 480 and measures how many new frames it delivers. update() polls
 * every frame and counts new frames into framesThisSecond, publishing the count as cameraFps once
 * 1000 ms have passed since secondStartedMillis. draw() shows the picture and, only if the camera
 * opened, its size and that rate.
 */
#include "grabberApp.h"

#include <cstdio>
#include <string>

namespace {

const int kWidth = 640;
const int kHeight = 480;

}  // namespace

void grabberApp::setup() {
  kwSetBackgroundColor(30, 34, 40);
  grabber.listDevices();
  grabber.initGrabber(kWidth, kHeight);
  // A null pixel pointer is taken to mean no camera; open then picks draw()'s message.
  open = grabber.getPixels() != nullptr;
  if (!open)
    std::printf(
        "video_grabber: no camera found (set KITEWIRE_FAKE_CAMERA=1 for the test camera)\n");
}

void grabberApp::update() {
  grabber.grabFrame();
  if (grabber.isFrameNew()) framesThisSecond++;
  const int now = kwGetElapsedTimeMillis();
  // For example, with the window started at 0 and a check at 1003, the count is published and the
  // next window starts at 1003, so each window runs from the moment its check fires.
  if (now - secondStartedMillis >= 1000) {
    cameraFps = framesThisSecond;
    framesThisSecond = 0;
    secondStartedMillis = now;
  }
}

void grabberApp::draw() {
  kwSetColor(255, 255, 255);
  grabber.draw(20, 20);
  kwSetColor(240, 240, 240);
  if (!open) {
    kwDrawBitmapString("no camera found: run with KITEWIRE_FAKE_CAMERA=1 for the test camera", 20,
                       40);
    return;
  }
  const std::string size = std::to_string(grabber.width) + " x " + std::to_string(grabber.height);
  // y 522 places the text just below the picture, which spans 20 to 500.
  kwDrawBitmapString("camera " + size + ", " + std::to_string(cameraFps) + " frames per second", 20,
                     522);
  kwDrawBitmapString("d: list devices   s: settings", 20, 542);
}

void grabberApp::keyPressed(int key) {
  if (key == 'd') grabber.listDevices();
  if (key == 's') grabber.showSettings();
}
