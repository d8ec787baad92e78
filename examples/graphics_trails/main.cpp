/*
 * Opens a 1024 x 768 window and runs the feedback trails app.
 */
#include "kitewire.h"
#include "trailsApp.h"

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new trailsApp());
  return 0;
}
