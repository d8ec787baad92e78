// Looking at 3D: a perspective camera, with the mouse orbiting it if asked,
// and the depth test that 3D drawing needs.
//
//   kwCamera camera;                         // at (0, 0, 500), looking at the origin
//   camera.setPosition(kwVec3f(300, 200, 400));
//   camera.lookAt(kwVec3f(0, 0, 0));
//   camera.enableMouseInput();               // drag to orbit, wheel to come closer
//   ...
//   void draw() override {
//     kwEnableDepthTest();
//     camera.begin();
//     sphere.draw();                         // world units, y up
//     camera.end();
//     kwDisableDepthTest();
//     kwDrawBitmapString("2D again", 20, 30);  // window pixels as always
//   }
//
// Between begin() and end() every drawing call sees the world through the
// camera: right-handed, y up (with the default up vector), the vertical field
// of view given in degrees, the aspect ratio of the viewport in force
// (the window's, or a canvas's). end() puts back the projection and the
// model-view matrix exactly as begin() found them. Transforms pushed inside
// follow the usual rules: a kwPopMatrix cannot reach past the camera's
// begin(), and what is still pushed at end() is dropped, with one line.
// begin() on a camera already begun, and end() on one that is not, print one
// line and change nothing; a frame that ends with a camera begun leaves it
// ended (the next frame starts in the pixel view).
//
// A position, target, up vector, field of view or clipping range that would
// make no view (not finite, the target on the camera, up along the line of
// sight, a field of view outside 0-180 degrees, near not above 0 or far not
// beyond near) prints one line and leaves the camera as it was.
//
// With mouse input on, dragging with any button orbits the camera around its
// target (half a degree a pixel: across turns it about the up vector, up and
// down tilts it, stopping a degree short of the poles), and each notch of the
// wheel moves it 10% closer (up) or farther (down), within the clipping
// range. The camera hears the events the application hears, real or replayed,
// before the application's handlers do.
//
// Over OpenGL's fixed-function matrices; main thread only, with the window's
// context current for begin() and end().
#pragma once

#include "utils/kwexport.h"
#include "utils/kwvectors.h"

class KW_API kwCamera {
 public:
  kwCamera();
  // A copy sees what the original sees, mouse input included.
  kwCamera(const kwCamera& other);
  kwCamera& operator=(const kwCamera& other);
  ~kwCamera();

  void setPosition(kwVec3f position);
  // With the up vector (0, 1, 0), or the one given.
  void lookAt(kwVec3f target);
  void lookAt(kwVec3f target, kwVec3f up);
  // The vertical field of view, in degrees (60 at first).
  void setFov(float degrees);
  // The clipping range along the line of sight (1 to 10000 at first).
  void setNearFar(float nearDistance, float farDistance);

  kwVec3f getPosition() const;
  kwVec3f getTarget() const;
  kwVec3f getUp() const;
  float getFov() const;
  float getNear() const;
  float getFar() const;
  // The view (world to eye) and, for the viewport in force, the projection.
  kwMatrix4x4 getViewMatrix() const;
  kwMatrix4x4 getProjectionMatrix() const;

  void begin();
  void end();

  // Dragging orbits the target, the wheel moves closer and farther.
  void enableMouseInput();
  void disableMouseInput();
  bool getMouseInputEnabled() const;

 private:
  friend struct kwCameraInput;
  bool validView(const char* caller, kwVec3f position, kwVec3f target, kwVec3f up) const;
  void orbit(float degreesAcross, float degreesUp);
  void moveCloser(float factor);

  kwVec3f position_;
  kwVec3f target_;
  kwVec3f up_;
  float fov_;
  float near_;
  float far_;
  bool mouseInput_;
  bool dragging_;
  int lastMouseX_;
  int lastMouseY_;
  // What begin() found, for end(); begun_ is true only in the screen set-up
  // (the frame) where begin() ran.
  bool begun_;
  unsigned int beganInSetup_;
  int savedMatrixFloor_;
  kwMatrix4x4 savedProjection_;
  kwMatrix4x4 savedModelView_;
};

// The depth test for 3D drawing: what is nearer hides what is farther,
// whatever the order of drawing (equal depths pass, so 2D drawing at z = 0
// still overdraws). The frame loop clears the depth buffer with the colour.
KW_API void kwEnableDepthTest();
KW_API void kwDisableDepthTest();
