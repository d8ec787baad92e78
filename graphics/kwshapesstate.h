// Internal: the shape under construction, as the tests read it. Not installed.
#pragma once

#include <cstddef>

// Vertices collected for the shape so far (curve and Bezier points included).
std::size_t kwShapeVertexCount();
// x, y, z and colour r, g, b, a (0..1) of vertex i, for i below
// kwShapeVertexCount().
const double* kwShapeVertex(std::size_t i);
// True between kwBeginShape and kwEndShape, while a tessellator exists.
bool kwShapeIsOpen();
// The winding rule the next shape uses.
int kwShapePolyMode();
