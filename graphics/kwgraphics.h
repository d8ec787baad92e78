// Drawing state, screen set-up, basic shapes and bitmap text.
//
// The graphics module's global state: background colour and auto-clear, the
// fill/outline mode, line smoothing, the rectangle anchoring mode and the
// unit-circle display list that circles and ellipses reuse. The drawing colour
// is OpenGL's current colour; nothing else keeps it. kwSetupScreen gives every
// drawing call its coordinates: window pixels, origin at the top-left corner,
// y downward, z = 0 on the window plane.
//
// The primitives (triangle, circle, ellipse, line, rectangle, bitmap string)
// draw at once through OpenGL 1.x immediate mode in the current colour, filled
// or outlined as the draw mode says; they keep nothing between calls.
// Polygons with curved edges and holes are in kwshapes.h.
//
// Main thread only, with the window's OpenGL context current.
#pragma once

#include <string>
#include "utils/kwexport.h"
#include "utils/kwvectors.h"

constexpr float KW_FILLED = 1.0f;
constexpr float KW_OUTLINE = 2.0f;
constexpr int KW_RECTMODE_CORNER = 0;
constexpr int KW_RECTMODE_CENTER = 1;

// Stores the background colour (not clamped); with auto-clear off it also
// clears the window at once.
KW_API void kwSetBackgroundColor(int r, int g, int b);
KW_API void kwSetBackgroundAutoClear(bool autoClear);
KW_API bool kwGetBackgroundAutoClear();
// The four floats r, g, b, a the loop clears with.
KW_API float* kwGetBackgroundColor();

KW_API void kwEnableFill();
KW_API void kwDisableFill();

// The drawing colour; components are clamped to 0..255.
KW_API void kwSetColor(int r, int g, int b);
KW_API void kwSetColor(int r, int g, int b, int a);
KW_API void kwSetHexColor(int hexColor);

// Outlines and lines drawn after this are anti-aliased.
KW_API void kwEnableSmoothing();
KW_API void kwDisableSmoothing();
// The attribute push and pop around one smoothed primitive.
KW_API void kwBeginSmoothing();
KW_API void kwEndSmoothing();

KW_API void kwEnableAlphaBlending();
KW_API void kwDisableAlphaBlending();

// KW_RECTMODE_CORNER or KW_RECTMODE_CENTER; other values are ignored.
KW_API void kwSetRectMode(int mode);
KW_API int kwGetRectMode();

// Rebuilds the unit circle with n vertices (n < 2 is ignored; n above 2^20
// is refused with a message and the circle stays as it was). Circles cost
// the same whatever n: the vertices live in a display list.
KW_API void kwSetCircleResolution(int n);

// Pixel projection for the current window; the loop calls it every frame. It
// resets the transform, and drops the matrices and styles left pushed.
KW_API void kwSetupScreen();

// Basic shapes, in window pixels (moved by the current transform, see
// kwtransform.h). Outlines are anti-aliased when smoothing is on; lines are
// whenever it is on; filled shapes never are. Lines and outlines are as wide
// as kwSetLineWidth says.
KW_API void kwDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
// One translate, one scale and one call of a display list holding the whole
// unit circle, filled or outlined: no trigonometry per call. The driver still
// transforms every vertex of the list, so on a software renderer the cost
// grows with the circle resolution.
KW_API void kwDrawCircle(float x, float y, float radius);
// Spans x +- radiusX and y +- radiusY; the same cost as a circle.
KW_API void kwDrawEllipse(float x, float y, float radiusX, float radiusY);
KW_API void kwDrawLine(float x1, float y1, float x2, float y2);
// (x, y) is the top-left corner or the centre, as the rectangle mode says.
KW_API void kwDrawRect(float x, float y, float w, float h);

// The same shapes at points given as vectors.
KW_API void kwDrawTriangle(kwVec2f a, kwVec2f b, kwVec2f c);
KW_API void kwDrawCircle(kwVec2f centre, float radius);
KW_API void kwDrawLine(kwVec2f a, kwVec2f b);
KW_API void kwDrawRect(kwVec2f position, float w, float h);

// Writes text in GLUT's 8 x 13 bitmap font with its first baseline at y. A line
// feed starts a new line at x, 13.6 pixels further down (truncated); other
// control characters and bytes of 128 and above are skipped. A line whose
// start lies outside the window is not drawn at all (OpenGL's raster rule).
KW_API void kwDrawBitmapString(std::string text, float x, float y);
