/*
 * Opens an 800 by 600 window and runs the lit 3D scene app.
 */
#include "kitewire.h"
#include "sceneApp.h"

int main() {
  kwSetupOpenGL(800, 600, KW_WINDOW);
  kwRunApp(new sceneApp());
  return 0;
}
