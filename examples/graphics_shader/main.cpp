/*
 * Opens a 1024 by 768 window and runs the plasma shader app.
 */
#include "kitewire.h"
#include "shaderApp.h"

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new shaderApp());
  return 0;
}
