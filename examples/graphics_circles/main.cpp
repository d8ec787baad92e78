/*
 * Opens a 1024 by 768 window and runs the ten-thousand-circles app.
 */
#include "circlesApp.h"
#include "kitewire.h"

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new circlesApp());
  return 0;
}
