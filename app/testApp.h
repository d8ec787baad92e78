/*
 * Declares an application on kwSimpleApp that overrides its setup, update and draw steps and its
 * key and mouse callbacks; mouseReleased alone takes no position or button.
 */
#pragma once

#include "kitewire.h"

class testApp : public kwSimpleApp {
public:
  ~testApp() override {}

  void setup() override;
  void update() override;
  void draw() override;

  void keyPressed(int key) override;
  void keyReleased(int key) override;
  void mouseMoved(int x, int y) override;
  void mouseDragged(int x, int y, int button) override;
  void mousePressed(int x, int y, int button) override;
  void mouseReleased() override;
};
