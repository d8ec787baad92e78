// A flow field: particles drift along the angles of a slowly changing noise
// field, each drawing a short trail that fades towards its tail. kwNoise
// gives the field, kwVec2f carries positions and velocities, kwMap and kwWrap
// keep them on the screen, and each trail's colour comes from its heading
// through kwColor::fromHsb. Particles live a few seconds and start again
// elsewhere, so the streams keep changing. The wheel makes the field finer or
// coarser, a click gives another field; the same seed draws the same picture
// in every run (KITEWIRE_SEED, or kitewire-run --seed).
#pragma once

#include <array>
#include <vector>

#include "kitewire.h"

class flowApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void mousePressed(int x, int y, int button) override;
  void mouseScrolled(int x, int y, float scrollX, float scrollY) override;

 private:
  static constexpr int kTrail = 16;
  struct Particle {
    std::array<kwVec2f, kTrail> trail;  // trail[0] is the head
    kwVec2f velocity;
    int age = 0;
    int life = 0;
  };
  void respawn(Particle& particle);

  std::vector<Particle> particles_;
  float scale_ = 0.003f;  // noise units per pixel
  unsigned int seed_ = 0;
};
