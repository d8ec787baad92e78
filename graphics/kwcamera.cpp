// The camera over OpenGL's projection and model-view matrices, with GLM's
// perspective and look-at matrices. begin() keeps copies of the matrices it
// replaces rather than pushing them, so a camera costs no level of the
// driver's matrix stacks; it raises the framework's matrix floor instead.
// Mouse input comes through the graphics layer's mouse listeners, which the
// runtime's input callbacks notify.
#include "graphics/kwcamera.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "graphics/kwgraphicsstate.h"
#include "graphics/kwmouselisteners.h"
#include "platform/log/kwlogcore.h"

namespace {

constexpr float kDegreesPerPixel = 0.5f;
constexpr float kWheelStep = 0.9f;  // distance kept per notch closer
constexpr float kPoleMarginDegrees = 1.0f;

bool finite3(kwVec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The viewport's width over its height (1 when there is none).
float viewportAspect() {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] < 1 || viewport[3] < 1) return 1.0f;
  return static_cast<float>(viewport[2]) / static_cast<float>(viewport[3]);
}

}  // namespace

// The camera's listener: drags orbit, the wheel moves closer and farther.
struct kwCameraInput {
  static void onMouse(void* owner, const kwMouseEvent& event) {
    kwCamera& camera = *static_cast<kwCamera*>(owner);
    // Buttons 3 to 6 are the wheel's notches, which press and release at once.
    const bool realButton = event.button >= 0 && event.button <= 2;
    switch (event.kind) {
      case kwMouseEvent::Pressed:
        if (!realButton) break;
        camera.dragging_ = true;
        camera.lastMouseX_ = event.x;
        camera.lastMouseY_ = event.y;
        break;
      case kwMouseEvent::Dragged:
        if (!camera.dragging_) break;
        camera.orbit(static_cast<float>(event.x - camera.lastMouseX_) * kDegreesPerPixel,
                     static_cast<float>(event.y - camera.lastMouseY_) * kDegreesPerPixel);
        camera.lastMouseX_ = event.x;
        camera.lastMouseY_ = event.y;
        break;
      case kwMouseEvent::Released:
        if (realButton) camera.dragging_ = false;
        break;
      case kwMouseEvent::Scrolled:
        if (event.scrollY != 0.0f) camera.moveCloser(std::pow(kWheelStep, event.scrollY));
        break;
    }
  }
};

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwCamera::kwCamera()
    : position_(0, 0, 500),
      target_(0, 0, 0),
      up_(0, 1, 0),
      fov_(60),
      near_(1),
      far_(10000),
      mouseInput_(false),
      dragging_(false),
      lastMouseX_(0),
      lastMouseY_(0),
      begun_(false),
      beganInSetup_(0),
      savedMatrixFloor_(0),
      savedProjection_(1.0f),
      savedModelView_(1.0f) {}

kwCamera::kwCamera(const kwCamera& other) : kwCamera() { *this = other; }

kwCamera& kwCamera::operator=(const kwCamera& other) {
  if (this == &other) return *this;
  position_ = other.position_;
  target_ = other.target_;
  up_ = other.up_;
  fov_ = other.fov_;
  near_ = other.near_;
  far_ = other.far_;
  if (other.mouseInput_) {
    enableMouseInput();
  } else {
    disableMouseInput();
  }
  return *this;
}

kwCamera::~kwCamera() { kwRemoveMouseListener(this); }

bool kwCamera::validView(const char* caller, kwVec3f position, kwVec3f target, kwVec3f up) const {
  const char* problem = nullptr;
  if (!finite3(position) || !finite3(target) || !finite3(up)) {
    problem = "a value that is not a finite number";
  } else if (glm::length(target - position) <= 0.0f) {
    problem = "the target is where the camera is";
  } else if (glm::length(up) <= 0.0f ||
             glm::length(glm::cross(glm::normalize(target - position), glm::normalize(up))) < 1e-6f) {
    problem = "the up vector is zero or along the line of sight";
  }
  if (problem) kwLogOut(KW_LOG_WARNING, "%s: %s; the camera is unchanged\n", caller, problem);
  return problem == nullptr;
}

void kwCamera::setPosition(kwVec3f position) {
  if (validView("kwCamera::setPosition", position, target_, up_)) position_ = position;
}

void kwCamera::lookAt(kwVec3f target) { lookAt(target, kwVec3f(0, 1, 0)); }

void kwCamera::lookAt(kwVec3f target, kwVec3f up) {
  if (!validView("kwCamera::lookAt", position_, target, up)) return;
  target_ = target;
  up_ = up;
}

void kwCamera::setFov(float degrees) {
  if (!(degrees > 0.0f && degrees < 180.0f)) {
    kwLogOut(KW_LOG_WARNING, "kwCamera::setFov: %g degrees is not between 0 and 180; the field of view is "
                "unchanged\n",
                degrees);
    return;
  }
  fov_ = degrees;
}

void kwCamera::setNearFar(float nearDistance, float farDistance) {
  if (!(nearDistance > 0.0f && farDistance > nearDistance && std::isfinite(farDistance))) {
    kwLogOut(KW_LOG_WARNING, "kwCamera::setNearFar: near %g and far %g are not a range (0 < near < far, both "
                "finite); the range is unchanged\n",
                nearDistance, farDistance);
    return;
  }
  near_ = nearDistance;
  far_ = farDistance;
}

kwVec3f kwCamera::getPosition() const { return position_; }
kwVec3f kwCamera::getTarget() const { return target_; }
kwVec3f kwCamera::getUp() const { return up_; }
float kwCamera::getFov() const { return fov_; }
float kwCamera::getNear() const { return near_; }
float kwCamera::getFar() const { return far_; }

kwMatrix4x4 kwCamera::getViewMatrix() const { return glm::lookAt(position_, target_, up_); }

kwMatrix4x4 kwCamera::getProjectionMatrix() const {
  return glm::perspective(glm::radians(fov_), viewportAspect(), near_, far_);
}

void kwCamera::begin() {
  kwGraphicsState& graphics = kwGraphics();
  if (begun_ && beganInSetup_ == graphics.screenSetups) {
    kwLogOut(KW_LOG_WARNING, "kwCamera::begin: the camera is begun already; nothing changes\n");
    return;
  }
  glGetFloatv(GL_PROJECTION_MATRIX, glm::value_ptr(savedProjection_));
  glGetFloatv(GL_MODELVIEW_MATRIX, glm::value_ptr(savedModelView_));
  const kwMatrix4x4 projection = getProjectionMatrix();
  const kwMatrix4x4 view = getViewMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(glm::value_ptr(projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(glm::value_ptr(view));
  savedMatrixFloor_ = graphics.matrixFloor;
  graphics.matrixFloor = graphics.matrixDepth;
  begun_ = true;
  beganInSetup_ = graphics.screenSetups;
}

void kwCamera::end() {
  kwGraphicsState& graphics = kwGraphics();
  if (!begun_ || beganInSetup_ != graphics.screenSetups) {
    begun_ = false;
    kwLogOut(KW_LOG_WARNING, "kwCamera::end: the camera was not begun; nothing changes\n");
    return;
  }
  const int left = graphics.matrixDepth - graphics.matrixFloor;
  if (left > 0) {
    kwLogOut(KW_LOG_WARNING, "kwCamera::end: %d matrices pushed since begin were not popped; they are dropped\n",
                left);
    for (; graphics.matrixDepth > graphics.matrixFloor; graphics.matrixDepth--) glPopMatrix();
  }
  graphics.matrixFloor = savedMatrixFloor_;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(glm::value_ptr(savedProjection_));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(glm::value_ptr(savedModelView_));
  begun_ = false;
}

void kwCamera::enableMouseInput() {
  mouseInput_ = true;
  kwAddMouseListener(this, kwCameraInput::onMouse);
}

void kwCamera::disableMouseInput() {
  mouseInput_ = false;
  dragging_ = false;
  kwRemoveMouseListener(this);
}

bool kwCamera::getMouseInputEnabled() const { return mouseInput_; }

// Turns the camera about its target: across about the up vector (a positive
// angle, a drag to the right, moves it to the left, so the scene follows the
// drag), then up towards the up vector, stopping short of the poles.
void kwCamera::orbit(float degreesAcross, float degreesUp) {
  const kwVec3f up = glm::normalize(up_);
  const kwVec3f offset = position_ - target_;
  const float distance = glm::length(offset);
  const float polar = std::acos(std::clamp(glm::dot(offset / distance, up), -1.0f, 1.0f));
  // The horizontal direction from the target; a valid view never looks
  // straight along the up vector, so it has one.
  kwVec3f across = offset - glm::dot(offset, up) * up;
  if (glm::length(across) <= 0.0f) return;
  across = glm::normalize(across);
  const float turn = glm::radians(-degreesAcross);
  across = across * std::cos(turn) + glm::cross(up, across) * std::sin(turn);
  const float margin = glm::radians(kPoleMarginDegrees);
  const float newPolar =
      std::clamp(polar - glm::radians(degreesUp), margin, static_cast<float>(M_PI) - margin);
  const kwVec3f moved = target_ + distance * (std::cos(newPolar) * up + std::sin(newPolar) * across);
  if (finite3(moved)) position_ = moved;
}

// Scales the distance to the target, keeping it within the clipping range.
void kwCamera::moveCloser(float factor) {
  const kwVec3f offset = position_ - target_;
  const float distance = glm::length(offset);
  const float wanted = std::clamp(distance * factor, near_, far_);
  const kwVec3f moved = target_ + offset * (wanted / distance);
  if (finite3(moved) && wanted > 0.0f) position_ = moved;
}

void kwEnableDepthTest() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
}

void kwDisableDepthTest() { glDisable(GL_DEPTH_TEST); }
