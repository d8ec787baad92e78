// Internal: the drawing state the primitives read. Not installed.
#pragma once

#include <GL/gl.h>

struct kwGraphicsState {
  float background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool backgroundAutoClear = true;
  float drawMode = 1.0f;  // KW_FILLED
  bool smoothing = false;
  int rectMode = 0;  // KW_RECTMODE_CORNER
  // The unit circle: this list draws it filled (GL_POLYGON), the next name
  // outlined (GL_LINE_LOOP).
  GLuint circleList = 0;
  bool circleListBuilt = false;
  int circleResolution = 22;
  // The drawing colour as the framework's colour calls last set it, and as
  // kwBeginShape read it from OpenGL: shapes give it to each vertex without
  // asking OpenGL, whose query waits for the vertices in flight.
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float lineWidth = 1.0f;
  // Levels kwPushMatrix has pushed onto OpenGL's stack, and the most it may
  // (0 until the first push asks the driver).
  int matrixDepth = 0;
  int matrixDepthLimit = 0;
  // A camera's begin() raises the floor to the depth it found, so that a pop
  // inside it cannot reach the matrices it replaced; end() lowers it again.
  int matrixFloor = 0;
  // Screen set-ups so far (one a frame): a camera begun in an earlier one
  // was dropped with the frame that began it.
  unsigned int screenSetups = 0;
  // Nothing is kept for the client arrays, on purpose: every framework call
  // leaves the vertex, colour, texture coordinate and normal arrays off, no
  // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER bound and the client-active
  // texture unit at unit 0, so a call that needs them (kwMesh::draw) knows
  // what it finds without asking OpenGL, sets what it uses and takes it down
  // again. Immediate mode (shapes, textures, fonts) ignores the arrays.
};

kwGraphicsState& kwGraphics();

// Builds the default 22-vertex unit circle unless circle lists exist.
void kwEnsureCircleList();

// True when primitives are drawn as outlines.
inline bool kwIsOutlineMode() { return kwGraphics().drawMode != 1.0f; }

// kwSetupScreen for a window of the given size, which the caller already
// knows: the frame loop keeps the window's size from GLUT's reshape events
// and spares the two queries to the X server that kwSetupScreen makes.
void kwSetupScreenForWindow(int width, int height);

// The pixel projection and the flipped model-view of kwSetupScreen for a
// surface of the given size, leaving the model-view matrix current; drops
// nothing pushed (offscreen canvases set themselves up with it).
void kwLoadPixelView(int width, int height);

// Sets OpenGL's current colour and the copy above.
void kwStoreDrawingColor(float r, float g, float b, float a);

// The start of a frame: pops what kwPushMatrix left on OpenGL's stack (the
// model-view matrix must be the current one) and forgets pushed styles.
void kwDropPushedMatrices();
void kwDropPushedStyles();
