/*
 * Opens a 1024 x 768 window and runs a testApp in it.
 */
#include "kitewire.h"
#include "testApp.h"

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new testApp());
  return 0;
}
