// A clock drawn with transforms: each hand is a line drawn straight up from
// the origin and turned into place with kwRotate, the dial's marks are one
// mark turned sixty times inside kwPushMatrix/kwPopMatrix, the colours come
// from hue, saturation and brightness, and the second hand ticks with an
// eased motion. Under a fixed step (kitewire-run) it shows the time since
// it started, so headless runs draw the same picture; otherwise the time of
// day.
#pragma once

#include "kitewire.h"

class clockApp : public kwSimpleApp {
 public:
  void setup() override;
  void draw() override;
  void keyPressed(int key) override;

 private:
  kwEasing easing_ = KW_EASE_OUT_ELASTIC;
};
