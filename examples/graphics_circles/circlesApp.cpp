/*
 * Keeps ten thousand circle positions and radii, moves each one along a noise field every update,
 * and rebuilds one dynamic mesh from them. Draw renders that mesh with alpha blending under a
 * frame-rate label. Setup must call scatter before update reads the two vectors, and a click calls
 * scatter again.
 */
#include "circlesApp.h"

#include <cmath>
#include <string>

namespace {

constexpr int kCircles = 10000;
constexpr int kSegments = 16;

}  // namespace

void circlesApp::setup() {
  kwSetBackgroundColor(kwColor::fromHex(0x0c0e12));
  circles_.setUsage(KW_MESH_DYNAMIC);
  scatter();
}

void circlesApp::scatter() {
  positions_.resize(kCircles);
  radii_.resize(kCircles);
  for (int i = 0; i < kCircles; i++) {
    positions_[i] = kwVec2f(kwRandom(0, kwGetWidth()), kwRandom(0, kwGetHeight()));
    radii_[i] = kwRandom(2, 7);
  }
}

void circlesApp::update() {
  const float t = kwGetElapsedTimef() * 0.1f;
  const float w = static_cast<float>(kwGetWidth()), h = static_cast<float>(kwGetHeight());
  circles_.clear();
  for (int i = 0; i < kCircles; i++) {
    kwVec2f& p = positions_[i];
    // The noise value times 4π is each circle's heading, and t moves the field slowly, at a tenth
    // of the elapsed seconds.
    const float angle = kwNoise(p.x * 0.004f, p.y * 0.004f, t) * 4.0f * static_cast<float>(M_PI);
    // The step length is 8 over the radius, so a circle of radius 2 moves 4 pixels a frame and one
    // of radius 7 about 1.14.
    p += kwVec2f(std::cos(angle), std::sin(angle)) * (8.0f / radii_[i]);
    p.x = kwWrap(p.x, 0, w);
    p.y = kwWrap(p.y, 0, h);
    // Adding 360 before fmod keeps the hue positive when the angle is negative: −90° becomes 270.
    const float hue = std::fmod(angle * 180.0f / static_cast<float>(M_PI) + 360.0f, 360.0f);
    circles_.addCircle(p, radii_[i], kSegments, kwColor::fromHsb(hue, 0.65f, 1.0f, 200));
  }
}

void circlesApp::draw() {
  kwEnableAlphaBlending();
  circles_.draw();
  kwDisableAlphaBlending();
  kwSetColor(kwColor(0, 180));
  kwDrawRect(10, 12, 330, 26);
  kwSetColor(kwColor(230));
  kwDrawBitmapString("10,000 circles, one draw call: " + std::to_string(static_cast<int>(kwGetFrameRate())) +
                         " fps",
                     20, 30);
}

void circlesApp::mousePressed(int, int, int) { scatter(); }
