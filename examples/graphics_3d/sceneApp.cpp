#include "sceneApp.h"

namespace {

// One white light above and in front of the scene, fixed in the world: its
// position is given after the camera's begin(), so the view moves it with the
// scene. The drawing colour is the material's colour.
void beginLighting() {
  const GLfloat position[] = {250, 400, 300, 1};
  const GLfloat ambient[] = {0.18f, 0.18f, 0.22f, 1};
  const GLfloat diffuse[] = {0.95f, 0.95f, 0.9f, 1};
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  // The transforms below scale nothing, but normals stay unit length anyway.
  glEnable(GL_NORMALIZE);
}

void endLighting() {
  glDisable(GL_NORMALIZE);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
}

}  // namespace

void sceneApp::setup() {
  kwSetBackgroundColor(kwColor::fromHex(0x101418));
  camera_.setPosition({0, 220, 520});
  camera_.lookAt({0, 0, 0});
  camera_.setFov(50);
  camera_.enableMouseInput();
}

void sceneApp::draw() {
  const float t = kwGetElapsedTimef();
  kwEnableDepthTest();
  camera_.begin();

  // The floor, lying in the xz plane below the solids.
  kwPushMatrix();
  kwTranslate(0, -110, 0);
  kwRotateX(-90);
  kwSetColor(kwColor(70, 90, 110));
  floor_.drawWireframe();
  kwPopMatrix();

  beginLighting();
  kwPushMatrix();
  kwTranslate(-120, 0, 0);
  kwRotateY(t * 40);
  kwSetColor(kwColor::fromHsb(200, 0.6f, 1.0f));
  sphere_.draw();
  kwPopMatrix();

  kwPushMatrix();
  kwTranslate(130, 0, 0);
  kwRotateY(t * -30);
  kwRotateX(t * 45);
  kwSetColor(kwColor::fromHsb(25, 0.75f, 1.0f));
  box_.draw();
  kwPopMatrix();
  endLighting();

  camera_.end();
  kwDisableDepthTest();

  kwSetColor(kwColor(190));
  kwDrawBitmapString("drag to orbit, wheel to come closer", 20, 30);
}
