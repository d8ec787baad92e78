// The 3D camera on the real window, read back: a box seen from known
// positions, the depth test, the pixel view and matrices put back by end(),
// the matrix stack's rules inside a camera, refused settings, and the mouse
// listeners a camera joins and leaves. (Orbiting by replayed input runs the
// whole frame loop: camera_orbit_test.)
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "graphics/kwgraphicsstate.h"
#include "graphics/kwmouselisteners.h"
#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::Snapshot;
using kwtest::stdoutOf;

// The box's faces in its builder's order (+x, -x, +y, -y, +z, -z), each in a
// colour of its own.
const kwColor kFaceColours[6] = {kwColor(255, 0, 0),   kwColor(0, 255, 0),   kwColor(0, 0, 255),
                                 kwColor(255, 255, 0), kwColor(255, 0, 255), kwColor(0, 255, 255)};

kwMesh colouredBox() {
  kwMesh box = kwMesh::box(2, 2, 2);
  for (const kwColor& c : kFaceColours) {
    for (int k = 0; k < 4; k++) box.addColor(c);
  }
  return box;
}

bool shows(const Snapshot& shot, int x, int y, const kwColor& c) {
  return shot.at(x, y).rgbEquals(c.r, c.g, c.b);
}

class Camera : public testing::Test {
 protected:
  void SetUp() override { beginFrame(0); }
  void TearDown() override {
    kwDisableDepthTest();
    EXPECT_EQ(kwGraphics().matrixFloor, 0);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
};

TEST_F(Camera, SeesTheBoxFacingItFromTheFront) {
  // 3 units away with a field of view of 90 degrees, the near face (1 unit
  // from the centre) spans half the view's height: 300 of 600 pixels, and as
  // many across.
  kwCamera camera;
  camera.setPosition({0, 0, 3});
  camera.lookAt({0, 0, 0});
  camera.setFov(90);
  camera.setNearFar(0.1f, 100);
  kwMesh box = colouredBox();
  kwEnableDepthTest();
  camera.begin();
  box.draw();
  camera.end();
  const Snapshot shot;
  const kwColor front = kFaceColours[4];
  for (auto [x, y] : {std::pair{400, 300}, {260, 300}, {540, 300}, {400, 160}, {400, 440}, {255, 155}}) {
    EXPECT_TRUE(shows(shot, x, y, front)) << x << ", " << y << ": " << shot.at(x, y);
  }
  for (auto [x, y] : {std::pair{240, 300}, {560, 300}, {400, 140}, {400, 460}}) {
    EXPECT_TRUE(shows(shot, x, y, kwColor(0))) << x << ", " << y << ": " << shot.at(x, y);
  }
}

TEST_F(Camera, SeesThreeFacesFromACorner) {
  // From (3, 3, 3) the near corner (1, 1, 1) is at the centre; the top face
  // lies above it, +z to the left (the camera's right is +x - z) and +x to
  // the right.
  kwCamera camera;
  camera.setPosition({3, 3, 3});
  camera.lookAt({0, 0, 0});
  kwMesh box = colouredBox();
  kwEnableDepthTest();
  camera.begin();
  box.draw();
  camera.end();
  const Snapshot shot;
  EXPECT_TRUE(shows(shot, 400, 250, kFaceColours[2])) << shot.at(400, 250);
  EXPECT_TRUE(shows(shot, 350, 320, kFaceColours[4])) << shot.at(350, 320);
  EXPECT_TRUE(shows(shot, 450, 320, kFaceColours[0])) << shot.at(450, 320);
  EXPECT_TRUE(shows(shot, 20, 20, kwColor(0)));
}

TEST_F(Camera, DepthTestHidesWhatIsFartherWhateverTheOrder) {
  // A red square at z = 1, then a green one behind it at z = -1.
  kwMesh squares;
  for (float z : {1.0f, -1.0f}) {
    const unsigned int base = static_cast<unsigned int>(squares.getNumVertices());
    for (kwVec2f corner : {kwVec2f(-1, -1), kwVec2f(1, -1), kwVec2f(1, 1), kwVec2f(-1, 1)}) {
      squares.addVertex(kwVec3f(corner, z));
      squares.addColor(z > 0 ? kwColor(255, 0, 0) : kwColor(0, 255, 0));
    }
    squares.addIndices({base, base + 1, base + 2, base, base + 2, base + 3});
  }
  kwCamera camera;
  camera.setPosition({0, 0, 5});
  for (bool depthTest : {true, false}) {
    beginFrame(0);
    if (depthTest) kwEnableDepthTest();
    camera.begin();
    squares.draw();
    camera.end();
    kwDisableDepthTest();
    const kwtest::Pixel centre = kwtest::pixelAt(400, 300);
    EXPECT_TRUE(depthTest ? centre.rgbEquals(255, 0, 0) : centre.rgbEquals(0, 255, 0))
        << (depthTest ? "depth test" : "none") << ": " << centre;
  }
}

TEST_F(Camera, EndPutsBackThePixelViewAndTheMatrices) {
  kwDrawRect(100, 100, 50, 30);
  int x0, y0, x1, y1;
  ASSERT_TRUE(Snapshot().extent(0, x0, y0, x1, y1));

  beginFrame(0);
  kwTranslate(5, 7);  // a transform in force before the camera stays after it
  kwTranslate(-5, -7);
  GLfloat projection[16], modelView[16], after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  kwCamera camera;
  camera.begin();
  kwMesh::sphere(100, 8).draw();
  camera.end();
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  EXPECT_EQ(std::memcmp(projection, after, sizeof after), 0);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(std::memcmp(modelView, after, sizeof after), 0);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  beginFrame(0);
  camera.begin();
  camera.end();
  kwDrawRect(100, 100, 50, 30);
  int cx0, cy0, cx1, cy1;
  ASSERT_TRUE(Snapshot().extent(0, cx0, cy0, cx1, cy1));
  EXPECT_EQ(cx0, x0);
  EXPECT_EQ(cy0, y0);
  EXPECT_EQ(cx1, x1);
  EXPECT_EQ(cy1, y1);
}

TEST_F(Camera, KeepsTheMatrixStackRules) {
  kwGraphicsState& graphics = kwGraphics();
  GLint stackBefore = 0, stack = 0;
  kwPushMatrix();  // pushed outside: the camera leaves it alone
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackBefore);
  kwCamera camera;
  camera.begin();
  EXPECT_EQ(stdoutOf([] { kwPopMatrix(); }), "kwPopMatrix: no matrix was pushed; nothing is popped\n");
  EXPECT_EQ(graphics.matrixDepth, 1);
  kwPushMatrix();
  kwPushMatrix();
  kwPopMatrix();
  kwPushMatrix();
  EXPECT_EQ(stdoutOf([&] { camera.end(); }),
            "kwCamera::end: 2 matrices pushed since begin were not popped; they are dropped\n");
  EXPECT_EQ(graphics.matrixDepth, 1);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stack);
  EXPECT_EQ(stack, stackBefore);
  EXPECT_EQ(stdoutOf([] { kwPopMatrix(); }), "");

  // Cameras nest: the inner one's end gives the outer one's view back.
  kwCamera outer, inner;
  inner.setPosition({0, 0, 3});
  GLfloat outerView[16], after[16];
  outer.begin();
  glGetFloatv(GL_MODELVIEW_MATRIX, outerView);
  inner.begin();
  inner.end();
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(std::memcmp(outerView, after, sizeof after), 0);
  outer.end();
}

TEST_F(Camera, BeginTwiceOrEndAloneSaysSoAndChangesNothing) {
  kwCamera camera;
  EXPECT_EQ(stdoutOf([&] { camera.end(); }), "kwCamera::end: the camera was not begun; nothing changes\n");
  camera.begin();
  GLfloat view[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  EXPECT_EQ(stdoutOf([&] { camera.begin(); }),
            "kwCamera::begin: the camera is begun already; nothing changes\n");
  camera.end();
  EXPECT_EQ(stdoutOf([&] { camera.end(); }), "kwCamera::end: the camera was not begun; nothing changes\n");

  // A frame that ends with the camera begun drops it with its matrices: the
  // next frame starts in the pixel view, and the camera begins afresh.
  camera.begin();
  beginFrame(0);
  EXPECT_EQ(stdoutOf([&] { camera.end(); }), "kwCamera::end: the camera was not begun; nothing changes\n");
  EXPECT_EQ(stdoutOf([&] { camera.begin(); }), "");
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(std::memcmp(view, after, sizeof after), 0);
  camera.end();
}

TEST_F(Camera, RefusesSettingsThatMakeNoView) {
  kwCamera camera;
  camera.setPosition({1, 2, 3});
  camera.lookAt({0, 1, 0});
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { camera.setPosition({0, 1, 0}); },
       "kwCamera::setPosition: the target is where the camera is; the camera is unchanged\n"},
      {[&] { camera.setPosition({NAN, 0, 0}); },
       "kwCamera::setPosition: a value that is not a finite number; the camera is unchanged\n"},
      {[&] { camera.lookAt({1, 2, 3}); },
       "kwCamera::lookAt: the target is where the camera is; the camera is unchanged\n"},
      {[&] { camera.lookAt({1, 0, 3}); },
       "kwCamera::lookAt: the up vector is zero or along the line of sight; the camera is unchanged\n"},
      {[&] { camera.lookAt({0, 0, 0}, {0, 0, 0}); },
       "kwCamera::lookAt: the up vector is zero or along the line of sight; the camera is unchanged\n"},
      {[&] { camera.lookAt({0, 0, 0}, {0, INFINITY, 0}); },
       "kwCamera::lookAt: a value that is not a finite number; the camera is unchanged\n"},
      {[&] { camera.setFov(0); },
       "kwCamera::setFov: 0 degrees is not between 0 and 180; the field of view is unchanged\n"},
      {[&] { camera.setFov(180); },
       "kwCamera::setFov: 180 degrees is not between 0 and 180; the field of view is unchanged\n"},
      {[&] { camera.setFov(NAN); },
       "kwCamera::setFov: nan degrees is not between 0 and 180; the field of view is unchanged\n"},
      {[&] { camera.setNearFar(0, 10); },
       "kwCamera::setNearFar: near 0 and far 10 are not a range (0 < near < far, both finite); the "
       "range is unchanged\n"},
      {[&] { camera.setNearFar(5, 5); },
       "kwCamera::setNearFar: near 5 and far 5 are not a range (0 < near < far, both finite); the "
       "range is unchanged\n"},
      {[&] { camera.setNearFar(1, INFINITY); },
       "kwCamera::setNearFar: near 1 and far inf are not a range (0 < near < far, both finite); the "
       "range is unchanged\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stdoutOf(c.call), c.message);
  EXPECT_EQ(camera.getPosition(), kwVec3f(1, 2, 3));
  EXPECT_EQ(camera.getTarget(), kwVec3f(0, 1, 0));
  EXPECT_EQ(camera.getUp(), kwVec3f(0, 1, 0));
  EXPECT_EQ(camera.getFov(), 60.0f);
  EXPECT_EQ(camera.getNear(), 1.0f);
  EXPECT_EQ(camera.getFar(), 10000.0f);
}

// The listeners the runtime notifies: a camera joins with mouse input on,
// and leaves when it is switched off or destroyed (the sanitizer build would
// catch a destroyed camera still notified). A copy listens as its original does.
TEST_F(Camera, JoinsAndLeavesTheMouseListeners) {
  const kwMouseEvent press{kwMouseEvent::Pressed, 400, 300, 0, 0, 0};
  const kwMouseEvent drag{kwMouseEvent::Dragged, 580, 300, 0, 0, 0};
  const kwMouseEvent release{kwMouseEvent::Released, 580, 300, 0, 0, 0};
  kwCamera* camera = new kwCamera;
  camera->setPosition({0, 0, 10});
  EXPECT_FALSE(kwHasMouseListener(camera));
  camera->enableMouseInput();
  EXPECT_TRUE(kwHasMouseListener(camera));
  kwCamera copy(*camera);
  EXPECT_TRUE(kwHasMouseListener(&copy));
  kwNotifyMouseListeners(press);
  kwNotifyMouseListeners(drag);  // 180 pixels: a quarter turn, to the left of the target
  kwNotifyMouseListeners(release);
  for (const kwCamera* c : {static_cast<const kwCamera*>(camera), static_cast<const kwCamera*>(&copy)}) {
    EXPECT_NEAR(c->getPosition().x, -10, 1e-4);
    EXPECT_NEAR(c->getPosition().y, 0, 1e-4);
    EXPECT_NEAR(c->getPosition().z, 0, 1e-4);
  }
  delete camera;
  EXPECT_FALSE(kwHasMouseListener(camera));
  copy.disableMouseInput();
  EXPECT_FALSE(kwHasMouseListener(&copy));
  kwNotifyMouseListeners(press);
  kwNotifyMouseListeners({kwMouseEvent::Dragged, 400, 900, 0, 0, 0});
  kwNotifyMouseListeners({kwMouseEvent::Scrolled, 400, 300, 0, 0, 3});
  EXPECT_NEAR(copy.getPosition().x, -10, 1e-4);
}

}  // namespace
