// A lit sphere and box turning under a camera the mouse orbits: kwMesh's
// ready-made solids with their normals, kwCamera with mouse input (drag to
// orbit, the wheel to come closer or go farther), the depth test, and
// OpenGL's fixed-function lighting with the drawing colour as the material.
// A wireframe plane is the floor; text drawn after the camera's end() is in
// window pixels as usual.
#pragma once

#include "kitewire.h"

class sceneApp : public kwSimpleApp {
 public:
  void setup() override;
  void draw() override;

 private:
  kwCamera camera_;
  kwMesh sphere_ = kwMesh::sphere(80, 24);
  kwMesh box_ = kwMesh::box(110, 110, 110);
  kwMesh floor_ = kwMesh::plane(600, 600, 12, 12);
};
