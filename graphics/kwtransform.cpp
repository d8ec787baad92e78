// Transforms over OpenGL's model-view matrix stack, with the depth counted
// here so that a push too many or a pop too many never reaches the driver.
#include "graphics/kwtransform.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <glm/gtc/type_ptr.hpp>

#include "graphics/kwgraphicsstate.h"
#include "platform/log/kwlogcore.h"

namespace {

// The stack's first level, and one level for the framework's own drawing
// (circles, textures and fonts push once around what they draw).
constexpr int kReservedLevels = 2;

// True only when every argument is finite. The defaults of 0 let callers pass fewer than four
// values.
bool finite(float a, float b = 0, float c = 0, float d = 0) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Returns true when the caller must stop, that is when ok is false, after printing one warning
// naming the caller.
bool refuseNonFinite(const char* caller, bool ok) {
  if (!ok)
    kwLogOut(KW_LOG_WARNING,
             "%s: a value that is not a finite number; the transform is unchanged\n", caller);
  return !ok;
}

// Queries the driver's depth on first use and caches it, less kReservedLevels. A cached 0 means
// not yet queried. For example, a depth of 32 allows 30 pushes. A depth of 2 or less leaves 0, so
// the query repeats on every call and every push is refused.
int matrixDepthLimit() {
  kwGraphicsState& graphics = kwGraphics();
  if (graphics.matrixDepthLimit == 0) {
    GLint depth = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
    graphics.matrixDepthLimit = depth > kReservedLevels ? depth - kReservedLevels : 0;
  }
  return graphics.matrixDepthLimit;
}

}  // namespace

// Pops exactly the levels counted in matrixDepth, returning OpenGL's stack to its depth before any
// kwPushMatrix, then resets the floor for pops.
void kwDropPushedMatrices() {
  kwGraphicsState& graphics = kwGraphics();
  for (; graphics.matrixDepth > 0; graphics.matrixDepth--) glPopMatrix();
  graphics.matrixFloor = 0;
}

void kwPushMatrix() {
  kwGraphicsState& graphics = kwGraphics();
  // Compares the counted depth, not OpenGL's, against the cached limit, so the driver never sees
  // an overflowing push.
  if (graphics.matrixDepth >= matrixDepthLimit()) {
    kwLogOut(KW_LOG_WARNING,
             "kwPushMatrix: %d matrices are pushed already, as many as the driver allows; "
             "nothing is pushed\n",
             graphics.matrixDepth);
    return;
  }
  glPushMatrix();
  graphics.matrixDepth++;
}

void kwPopMatrix() {
  kwGraphicsState& graphics = kwGraphics();
  // A pop is refused once matrixDepth is down to matrixFloor, so the counted depth never goes
  // below the floor.
  if (graphics.matrixDepth <= graphics.matrixFloor) {
    kwLogOut(KW_LOG_WARNING, "kwPopMatrix: no matrix was pushed; nothing is popped\n");
    return;
  }
  glPopMatrix();
  graphics.matrixDepth--;
}

void kwTranslate(float x, float y, float z) {
  if (refuseNonFinite("kwTranslate", finite(x, y, z))) return;
  glTranslatef(x, y, z);
}

void kwTranslate(kwVec2f t) { kwTranslate(t.x, t.y, 0.0f); }

void kwTranslate(kwVec3f t) { kwTranslate(t.x, t.y, t.z); }

void kwRotate(float degrees) { kwRotate(degrees, 0.0f, 0.0f, 1.0f); }

void kwRotate(float degrees, float axisX, float axisY, float axisZ) {
  if (refuseNonFinite("kwRotate", finite(degrees, axisX, axisY, axisZ))) return;
  // A zero axis is refused here, before glRotatef sees it; any other axis, however short, goes to
  // glRotatef.
  if (axisX == 0.0f && axisY == 0.0f && axisZ == 0.0f) {
    kwLogOut(KW_LOG_WARNING,
             "kwRotate: the axis (0, 0, 0) has no direction; the transform is unchanged\n");
    return;
  }
  glRotatef(degrees, axisX, axisY, axisZ);
}

void kwRotateX(float degrees) { kwRotate(degrees, 1.0f, 0.0f, 0.0f); }

void kwRotateY(float degrees) { kwRotate(degrees, 0.0f, 1.0f, 0.0f); }

void kwRotateZ(float degrees) { kwRotate(degrees, 0.0f, 0.0f, 1.0f); }

void kwScale(float x, float y, float z) {
  if (refuseNonFinite("kwScale", finite(x, y, z))) return;
  glScalef(x, y, z);
}

// A z factor of 1 leaves depth unchanged.
void kwScale(kwVec2f s) { kwScale(s.x, s.y, 1.0f); }

void kwMultMatrix(const kwMatrix4x4& m) {
  const float* values = glm::value_ptr(m);
  bool ok = true;
  // All 16 entries must be finite; the && stops checking after the first one that is not.
  for (int i = 0; i < 16; i++) ok = ok && std::isfinite(values[i]);
  if (refuseNonFinite("kwMultMatrix", ok)) return;
  glMultMatrixf(values);
}

kwMatrix4x4 kwGetCurrentMatrix() {
  // Starts as the identity, which the read of GL_MODELVIEW_MATRIX then overwrites.
  kwMatrix4x4 m(1.0f);
  glGetFloatv(GL_MODELVIEW_MATRIX, glm::value_ptr(m));
  return m;
}
