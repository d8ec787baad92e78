// Saving the drawing style around a part of a drawing, and line width.
//
//   kwPushStyle();
//   kwSetColor(kwColor(255, 0, 0, 128));
//   kwDisableFill();
//   kwSetLineWidth(3);
//   kwDrawCircle(100, 100, 40);
//   kwPopStyle();              // colour, fill and width as they were
//
// The style is the drawing colour with its alpha, fill or outline, line
// width, rectangle mode, circle resolution, the polygon winding rule, alpha
// blending (on or off, with its blend function) and smoothing. Transforms are
// not part of it (kwPushMatrix saves those). Up to 32 styles can be pushed; a
// push beyond that, or a pop with nothing pushed, prints one line and does
// nothing else. kwSetupScreen (the start of every frame) drops the styles a
// frame pushed and did not pop; the style in force stays as it is.
//
// Over the graphics module's state and OpenGL's current colour and line
// width. Main thread only, with the window's context current.
#pragma once

#include "utils/kwexport.h"

KW_API void kwPushStyle();
KW_API void kwPopStyle();

// Width in pixels of lines, outlines, curves and polygon outlines (default 1).
// A width that is not a finite number above 0 prints one line and is ignored.
// The driver may draw very wide lines narrower than asked (Mesa's limit is
// 255 pixels, or 10 with smoothing on some drivers).
KW_API void kwSetLineWidth(float width);
KW_API float kwGetLineWidth();
