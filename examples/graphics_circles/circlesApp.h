// Ten thousand circles in one mesh, drawn in one call: each frame the mesh is
// refilled with circles drifting on a noise field (kwMesh::addCircle, with a
// colour each), and a dynamic mesh of unchanged size is refilled in place on
// the GPU. The frame rate is shown; a click scatters the circles again.
#pragma once

#include <vector>

#include "kitewire.h"

class circlesApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void mousePressed(int x, int y, int button) override;

 private:
  void scatter();

  std::vector<kwVec2f> positions_;
  std::vector<float> radii_;
  kwMesh circles_;
};
