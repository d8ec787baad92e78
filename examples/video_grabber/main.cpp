/*
 * Opens a 680 x 560 window and runs the camera grabber app.
 */
#include "grabberApp.h"
#include "kitewire.h"

int main() {
  kwSetupOpenGL(680, 560, KW_WINDOW);
  kwRunApp(new grabberApp());
  return 0;
}
