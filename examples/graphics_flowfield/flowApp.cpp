#include "flowApp.h"

#include <cmath>

namespace {

const int kParticles = 1500;
const float kSpeed = 2.5f;
const kwColor kBackground(12, 14, 20);

}  // namespace

void flowApp::setup() {
  kwSetBackgroundColor(kBackground);
  kwEnableAlphaBlending();
  kwSetFrameRate(60);
  particles_.resize(kParticles);
  for (Particle& particle : particles_) {
    respawn(particle);
    particle.age = static_cast<int>(kwRandom(0, particle.life));  // not all at once
  }
}

// A new life at a random place (kwRandom follows KITEWIRE_SEED).
void flowApp::respawn(Particle& particle) {
  const kwVec2f at(kwRandom(0, kwGetWidth()), kwRandom(0, kwGetHeight()));
  particle.trail.fill(at);
  particle.velocity = kwVec2f(0, 0);
  particle.age = 0;
  particle.life = static_cast<int>(kwRandom(120, 360));
}

void flowApp::update() {
  const float time = kwGetFrameNum() * 0.002f;
  const float width = kwGetWidth(), height = kwGetHeight();
  for (Particle& particle : particles_) {
    if (++particle.age > particle.life) respawn(particle);
    // Two turns of angle across the noise's range, so the field curls.
    const kwVec2f at = particle.trail[0] * scale_;
    const float angle = kwMap(kwNoise(at.x, at.y, time), 0, 1, 0, 4 * static_cast<float>(M_PI));
    particle.velocity = particle.velocity * 0.9f + kwVec2f(std::cos(angle), std::sin(angle)) * 0.1f;
    for (int i = kTrail - 1; i > 0; i--) particle.trail[i] = particle.trail[i - 1];
    const kwVec2f head = particle.trail[0] + particle.velocity * kSpeed;
    // Off one edge, on at the other, with the trail starting afresh there.
    const kwVec2f wrapped(kwWrap(head.x, 0, width), kwWrap(head.y, 0, height));
    if (wrapped != head) particle.trail.fill(wrapped);
    particle.trail[0] = wrapped;
  }
}

void flowApp::draw() {
  kwSetLineWidth(1.5f);
  for (const Particle& particle : particles_) {
    const float heading = kwRadToDeg(std::atan2(particle.velocity.y, particle.velocity.x));
    const kwColor colour = kwColor::fromHsb(heading + 180, 0.65f, 1.0f);
    // Fade in at birth and out before the end of a life.
    const float life = std::min(particle.age, particle.life - particle.age) / 30.0f;
    const float strength = kwClamp(life, 0, 1);
    for (int i = 0; i + 1 < kTrail; i++) {
      const float alpha = 230 * strength * kwEase(KW_EASE_IN_QUAD, 1 - i / float(kTrail - 1));
      kwSetColor(kwColor(colour.r, colour.g, colour.b, static_cast<int>(alpha)));
      kwDrawLine(particle.trail[i], particle.trail[i + 1]);
    }
  }
  kwSetLineWidth(1);

  kwSetColor(kBackground);
  kwDrawRect(10, 10, 330, 26);
  kwSetColor(kwColor(200));
  kwDrawBitmapString("wheel: field scale   click: new field", 18, 28);
}

void flowApp::mousePressed(int, int, int button) {
  if (button == 0) kwSeedNoise(++seed_);
}

void flowApp::mouseScrolled(int, int, float, float scrollY) {
  scale_ = kwClamp(scale_ * std::pow(1.25f, scrollY), 0.0005f, 0.05f);
}
