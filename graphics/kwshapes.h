// Polygon shapes: concave and self-intersecting polygons, holes, Catmull-Rom
// and Bezier edges, drawn at once in the current colour.
//
// A shape is built between kwBeginShape and kwEndShape from any mix of plain
// vertices, Catmull-Rom control points, cubic Bezier segments and contour
// breaks, then drawn:
//
//   kwBeginShape();
//   kwVertex(100, 100); kwVertex(300, 100); kwVertex(300, 300); kwVertex(100, 300);
//   kwNextContour(true);                      // the outer square, closed
//   kwVertex(150, 150); kwVertex(250, 150); kwVertex(250, 250); kwVertex(150, 250);
//   kwEndShape(true);                         // a square with a square hole
//
// Each vertex keeps the drawing colour it was given in: a shape whose vertices
// differ is shaded smoothly between them (a gradient), filled or outlined, and
// where the tessellator joins edges it mixes the colours of the vertices it
// joins. A shape whose vertices share one colour is drawn in the colour
// current at kwEndShape, and the drawing colour is left as it was.
//
// Filled shapes go through GLU's tessellator, which resolves holes and
// overlaps by the winding rule set with kwSetPolyMode (GLU_TESS_WINDING_ODD by
// default). Outlines under the odd rule are each contour as a line strip, drawn
// as the contour ends and closed only when asked; under any other rule they
// are the tessellator's boundary loops of the region the rule selects, always
// closed. With smoothing on, outlines are anti-aliased.
//
// A vertex that is not a number cannot be placed by the tessellator: such a
// vertex is left out of a filled shape (or an outline the tessellator draws),
// and the operation that drew the contour prints one line for it, for
// example "kwEndShape: a vertex that is not a number was left out".
//
// Depends on OpenGL 1.x, GLU's tessellator and the drawing state of
// kwgraphics.h. Every shape is re-tessellated when it is drawn: nothing is
// cached between calls. One shape can be under construction at a time in the
// whole program; beginning another abandons it undrawn. Main thread only.
#pragma once

#include "graphics/kwgl.h"
#include "utils/kwexport.h"
#include "utils/kwvectors.h"

// GLU_TESS_WINDING_ODD, _NONZERO, _POSITIVE, _NEGATIVE or _ABS_GEQ_TWO, used
// from the next kwBeginShape on; any other value is refused with a message.
KW_API void kwSetPolyMode(int rule);

// Starts a shape; an unfinished one is abandoned undrawn.
KW_API void kwBeginShape();
// A vertex in the drawing colour current now: a colour set between vertices
// (with kwSetColor in any form, kwSetHexColor or kwPopStyle) colours the ones
// that follow, and the shape is shaded smoothly between them.
KW_API void kwVertex(float x, float y);
KW_API void kwVertex(kwVec2f p);
// A Catmull-Rom control point. From the fourth consecutive one on, each adds
// the 20-point segment between the third-last and the second-last point; a
// plain vertex or a Bezier segment ends the run.
KW_API void kwCurveVertex(float x, float y);
// A cubic Bezier segment of 20 points from the last vertex, with control
// points (x1, y1), (x2, y2), to (x3, y3). Adds nothing when there is no vertex
// yet.
KW_API void kwBezierVertex(float x1, float y1, float x2, float y2, float x3, float y3);
// Ends the current contour (closing it back to its first vertex if asked) and
// starts the next one: with the odd rule a later contour inside is a hole.
KW_API void kwNextContour(bool close);
// Ends the last contour, draws the shape and frees its vertices.
KW_API void kwEndShape(bool close);

// One Catmull-Rom segment from (x1, y1) to (x2, y2), as a shape of its own.
KW_API void kwDrawCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
// One cubic Bezier segment from (x0, y0) to (x3, y3) with control points
// (x1, y1) and (x2, y2), as a shape of its own.
KW_API void kwDrawBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
