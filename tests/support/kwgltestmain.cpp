// Test main for drawing tests: opens the framework's window (the same
// kwSetupOpenGL an application calls) before any test runs.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "kitewire.h"
#include "kwleakcheck.h"
#include "kwtestwindow.h"

namespace {
void displayNothing() {}
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kwSetupOpenGL(kwtest::kWindowWidth, kwtest::kWindowHeight, KW_WINDOW);
  // GLUT insists on a display callback once the window is exposed.
  glutDisplayFunc(displayNothing);
  const int status = RUN_ALL_TESTS();
  kwtest::checkLeaksNow();
  return status;
}
