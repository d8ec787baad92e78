/*
 * Opens a 1200 x 800 window and runs the tour app.
 */
#include "kitewire.h"
#include "tourApp.h"

int main() {
  kwSetupOpenGL(1200, 800, KW_WINDOW);
  kwRunApp(new tourApp());
  return 0;
}
