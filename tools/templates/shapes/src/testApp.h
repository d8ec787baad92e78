/*
 * Space toggles filled, which draw reads to choose filled shapes or three-pixel outlines.
 */
#pragma once

#include "kitewire.h"

class testApp : public kwSimpleApp {
 public:
  void setup() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  bool filled = true;
};
