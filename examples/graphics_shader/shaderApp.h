// A fragment shader animated by time: data/plasma.frag paints the whole
// window from its uniforms (the time, the window's size, the mouse), and
// reloads whenever the file is saved, so it can be edited while it runs
// (edit the copy beside the program, build/examples/graphics_shader/data/).
// A broken edit prints the driver's log as FILE:LINE lines and the last good
// shader keeps running. The rings the mouse pulls are framework circles,
// drawn through the same program: it tints whatever it is given. Under a
// fixed step (kitewire-run) the time is the run's own, so headless runs
// draw the same picture.
#pragma once

#include "kitewire.h"

class shaderApp : public kwSimpleApp {
 public:
  void setup() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  kwShader plasma_;
};
