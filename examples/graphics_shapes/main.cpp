/*
 * Opens a 1024 by 768 window and runs the shapes test sheet.
 */
#include "kitewire.h"
#include "shapesApp.h"

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new shapesApp());
  return 0;
}
