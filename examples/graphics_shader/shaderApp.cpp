#include "shaderApp.h"

void shaderApp::setup() {
  kwSetBackgroundColor(kwColor(10, 10, 14));
  kwSetCircleResolution(64);
  // An empty vertex path: the pass-through vertex shader.
  plasma_.load("", "plasma.frag");
  plasma_.setAutoReload(true);
}

void shaderApp::draw() {
  const float width = kwGetWidth(), height = kwGetHeight();
  // The rings follow the mouse once it has moved; until then, the centre.
  const kwVec2f pointer = mouseX != 0 || mouseY != 0 ? kwVec2f(mouseX, mouseY)
                                                     : kwVec2f(width / 2, height / 2);
  if (plasma_.isLoaded()) {
    plasma_.begin();
    plasma_.setUniform1f("time", kwGetElapsedTimef());
    plasma_.setUniform2f("resolution", width, height);
    plasma_.setUniform2f("mouse", pointer.x, height - pointer.y);  // GLSL's y runs up
    kwSetColor(255, 255, 255);
    kwDrawRect(0, 0, width, height);
    // The same program over shapes: the colour reaches it as gl_Color.
    for (int ring = 0; ring < 4; ring++) {
      kwSetColor(ring % 2 == 0 ? kwColor(70, 60, 90) : kwColor(255, 255, 255));
      kwDrawCircle(pointer, 80.0f - ring * 18.0f);
    }
    plasma_.end();
  }

  kwSetColor(kwColor(230, 230, 235));
  kwDrawBitmapString(plasma_.isLoaded() ? "edit data/plasma.frag and save: it reloads; r reloads now"
                                        : "data/plasma.frag did not build: see the log, fix, save",
                     20, 30);
}

void shaderApp::keyPressed(int key) {
  if (key == 'r') plasma_.reload();
}
