/*
 * Opens an 800 by 800 square window and runs the clock app.
 */
#include "clockApp.h"
#include "kitewire.h"

int main() {
  kwSetupOpenGL(800, 800, KW_WINDOW);
  kwRunApp(new clockApp());
  return 0;
}
