/*
 * Opens a 640 by 360 window and runs the serial echo app.
 */
#include "kitewire.h"
#include "testApp.h"

int main() {
  kwSetupOpenGL(640, 360, KW_WINDOW);
  kwRunApp(new testApp());
  return 0;
}
