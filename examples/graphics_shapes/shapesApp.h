// Every 2D primitive and every polygon mode on one screen, labelled in
// bitmap text: basic shapes filled and outlined, the five winding rules,
// outlines open and closed, Catmull-Rom and Bezier curves, smoothing.
#pragma once

#include "kitewire.h"

class shapesApp : public kwSimpleApp {
 public:
  void setup() override;
  void draw() override;
};
