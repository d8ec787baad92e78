// An application with a camera under mouse input, run by camera_orbit_test
// under the real frame loop with replayed input (KITEWIRE_EVENTS). It draws a
// box whose faces have colours of their own and prints, every frame, where
// the camera is and the colour at the centre of the window.
#include <GL/gl.h>

#include "kitewire.h"
#include "support/kwleakcheck.h"
#include "support/kwoutput.h"

namespace {

class orbitApp : public kwSimpleApp {
 public:
  void setup() override {
    const kwColor faces[6] = {kwColor(255, 0, 0),   kwColor(0, 255, 0),   kwColor(0, 0, 255),
                              kwColor(255, 255, 0), kwColor(255, 0, 255), kwColor(0, 255, 255)};
    for (const kwColor& c : faces) {
      for (int k = 0; k < 4; k++) box_.addColor(c);
    }
    camera_.setPosition({0, 0, 5});
    camera_.enableMouseInput();
  }

  void draw() override {
    kwEnableDepthTest();
    camera_.begin();
    box_.draw();
    camera_.end();
    kwDisableDepthTest();
    unsigned char rgba[4] = {};
    glReadPixels(kwGetWidth() / 2, kwGetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const kwVec3f p = camera_.getPosition();
    kwtest::say("frame %d position %.3f %.3f %.3f centre %d %d %d", kwGetFrameNum() + 1, p.x, p.y,
                p.z, rgba[0], rgba[1], rgba[2]);
  }

 private:
  kwMesh box_ = kwMesh::box(2, 2, 2);
  kwCamera camera_;
};

}  // namespace

int main() {
  kwSetupOpenGL(400, 300, KW_WINDOW);
  kwtest::checkLeaksAtExit();
  kwRunApp(new orbitApp());
  return 0;
}
