// Shapes in colour, moved with transforms, and bitmap text. Space switches
// between filled shapes and outlines.
#include "testApp.h"

#include <cmath>

void testApp::setup() {
  kwSetBackgroundColor(30, 32, 40);
  kwSetCircleResolution(64);
  kwEnableSmoothing();
}

void testApp::draw() {
  const float t = kwGetElapsedTimef();
  if (filled) {
    kwEnableFill();
  } else {
    kwDisableFill();
    kwSetLineWidth(3);
  }

  // A circle that breathes.
  kwSetColor(kwColor::fromHsb(20, 0.8f, 1.0f));
  kwDrawCircle(220, 340, 110 + 20 * std::sin(t * 2));

  // A square turning about its centre.
  kwPushMatrix();
  kwTranslate(520, 340);
  kwRotate(t * 45);
  kwSetColor(kwColor::fromHsb(140, 0.7f, 0.9f));
  kwDrawRect(-80, -80, 160, 160);
  kwPopMatrix();

  // A five-pointed star whose colour changes from point to point.
  kwBeginShape();
  for (int i = 0; i < 10; i++) {
    const float angle = kwDegToRad(i * 36.0f - 90.0f + t * 20);
    const float radius = i % 2 == 0 ? 120.0f : 50.0f;
    kwSetColor(kwColor::fromHsb(i * 36.0f, 0.8f, 1.0f));
    kwVertex(820 + radius * std::cos(angle), 340 + radius * std::sin(angle));
  }
  kwEndShape(true);

  kwEnableFill();
  kwSetLineWidth(1);
  kwSetColor(230, 230, 230);
  kwDrawBitmapString("space: filled or outlined", 20, 30);
  kwDrawBitmapString("time " + kwToString(t, 2) + " s", 20, 50);
}

void testApp::keyPressed(int key) {
  if (key == ' ') filled = !filled;
}
