// tour: what Kitewire does, on one screen: shapes and bitmap text, an image,
// a TrueType font, a looping sound with its spectrum, a movie and a camera
// (the test camera when KITEWIRE_FAKE_CAMERA=1, which scripts/run-example.sh
// sets). Space pauses the sound and the movie; Escape quits.
#pragma once

#include "kitewire.h"

class tourApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  void drawShapes(float x, float y);
  void drawImage(float x, float y);
  void drawFont(float x, float y);
  void drawSound(float x, float y);
  void drawMovie(float x, float y);
  void drawCamera(float x, float y);

  kwImage picture;
  kwTrueTypeFont title;
  kwTrueTypeFont large;
  kwTrueTypeFont small;
  kwSoundPlayer chord;
  kwVideoPlayer movie;
  kwVideoGrabber camera;
  bool cameraSeen = false;
};
