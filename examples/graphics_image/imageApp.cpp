/*
 * Loads data/picture.png into one image and changes it in place on key presses, while a second
 * image holds a 300 by 300 grab of the window's top-left corner. Update asks for a grab on frame
 * five. Draw takes any pending grab right after drawing the picture, and grab saves it to
 * data/grab.png before it is shown scaled on the right.
 */
#include "imageApp.h"

#include <cstdio>

namespace {
constexpr int kGrabSize = 300;
}

void imageApp::setup() {
  kwSetBackgroundColor(40, 40, 40);
  kwSetWindowTitle("graphics_image: g grey, r resize, s grab and save");
  picture.load("picture.png");
  // A width of zero is taken as the sign that the load failed.
  if (picture.width == 0) std::printf("graphics_image: could not load data/picture.png\n");
}

void imageApp::update() {
  if (kwGetFrameNum() == 5) grabPending = true;
}

void imageApp::draw() {
  kwSetColor(255, 255, 255);
  picture.draw(20, 20);

  // The grab reads what this frame drew so far, before the old grab is drawn.
  if (grabPending) {
    grab();
    grabPending = false;
  }
  if (grabbed.width > 0) {
    kwSetColor(255, 255, 255);
    grabbed.draw(560, 20, 440, 440);
  }
}

void imageApp::keyPressed(int key) {
  if (key == 'g') {
    grey = !grey;
    if (grey) {
      picture.setImageType(KW_IMAGE_GREY);
    } else {
      // Grey has no colour to give back: start again from the file.
      picture.load("picture.png");
      if (halved) picture.resize(picture.width / 2, picture.height / 2);
    }
  } else if (key == 'r') {
    halved = !halved;
    if (halved) {
      picture.resize(picture.width / 2, picture.height / 2);
    } else {
      // Halving and then doubling an odd size loses a pixel through integer division: 301 becomes
      // 150 and then 300.
      picture.resize(picture.width * 2, picture.height * 2);
    }
  } else if (key == 's') {
    grabPending = true;
  }
}

void imageApp::grab() {
  grabbed.grabScreen(0, 0, kGrabSize, kGrabSize);
  grabbed.save("grab.png");
  std::printf("graphics_image: saved %d x %d pixels to data/grab.png\n", grabbed.width,
              grabbed.height);
}
