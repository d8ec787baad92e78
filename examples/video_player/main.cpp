/*
 * Opens a 1024 x 768 window and runs the movie player app.
 */
#include "kitewire.h"
#include "videoApp.h"

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new videoApp());
  return 0;
}
