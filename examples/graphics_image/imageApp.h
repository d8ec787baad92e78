// Loads a picture from data/, draws it, turns it grey or back with 'g',
// halves or restores its size with 'r', and with 's' grabs the window's top
// left corner and saves it as data/grab.png. The latest grab is shown on the
// right; the first is taken by itself a few frames after start.
#pragma once

#include "kitewire.h"

class imageApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  void grab();

  kwImage picture;
  kwImage grabbed;
  bool grey = false;
  bool halved = false;
  bool grabPending = false;
};
