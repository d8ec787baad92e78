// Moving, turning and scaling what is drawn: the model-view matrix.
//
//   kwPushMatrix();
//   kwTranslate(400, 300);       // the origin to the window's centre
//   kwRotate(kwGetElapsedTimef() * 90);
//   kwDrawRect(-50, -50, 100, 100);
//   kwPopMatrix();
//
// Every call changes the matrix that kwSetupScreen leaves, where units are
// window pixels from the top-left corner with y downward; each new transform
// applies before the ones already made (kwTranslate then kwRotate turns about
// the translated origin). Every drawing call follows it: shapes, polygons,
// bitmap text, textures, images and fonts. kwRotate(degrees) turns about the
// z axis, and a positive angle turns clockwise on the screen.
//
// kwSetupScreen (which the loop calls at the start of every frame) resets the
// matrix and drops whatever a frame pushed and did not pop. A pop with nothing
// pushed, a push past the driver's stack depth, or a value that is not a
// finite number prints one line and changes nothing, so no OpenGL error is
// left behind.
//
// Over OpenGL's fixed-function matrix stack (the calls cost what glTranslatef
// and its kin cost). Main thread only, with the window's context current.
#pragma once

#include "utils/kwexport.h"
#include "utils/kwvectors.h"

// Saves the current matrix; the driver allows this many levels less the one
// the framework's own drawing uses (30 on Mesa's drivers).
KW_API void kwPushMatrix();
// Restores the matrix saved by the last kwPushMatrix.
KW_API void kwPopMatrix();
KW_API void kwTranslate(float x, float y, float z = 0);
KW_API void kwTranslate(kwVec2f t);
KW_API void kwTranslate(kwVec3f t);
// Degrees about the z axis: clockwise on the screen.
KW_API void kwRotate(float degrees);
// Degrees about the axis (x, y, z), which need not be of unit length; a zero
// axis is refused.
KW_API void kwRotate(float degrees, float axisX, float axisY, float axisZ);
KW_API void kwRotateX(float degrees);
KW_API void kwRotateY(float degrees);
KW_API void kwRotateZ(float degrees);
// A negative factor mirrors; 0 flattens.
KW_API void kwScale(float x, float y, float z = 1);
KW_API void kwScale(kwVec2f s);
// Applies m after the current transforms, as the other calls do.
KW_API void kwMultMatrix(const kwMatrix4x4& m);
// The model-view matrix now in force: m * kwVec4f(x, y, 0, 1) is where the
// point (x, y) lands before projection.
KW_API kwMatrix4x4 kwGetCurrentMatrix();
