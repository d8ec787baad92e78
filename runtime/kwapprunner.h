// The window and the frame loop.
//
// kwSetupOpenGL opens the window (or enters GLUT's game mode); kwRunApp takes
// ownership of the application, registers the GLUT callbacks and an exit
// routine, calls setup() and runs GLUT's loop, which never returns. Each loop
// pass paces itself to the frame-rate limit, calls update(), then displays a
// frame: viewport, background clear, pixel projection, draw(), swap, frame-rate
// measurement. Escape calls keyPressed(27) and ends the process with status 0.
//
// Main thread only; GLUT and OpenGL are bound to the thread that made the window.
#pragma once

#include "runtime/kwsimpleapp.h"
#include "utils/kwexport.h"

constexpr int KW_WINDOW = 0;
constexpr int KW_FULLSCREEN = 1;
constexpr int KW_GAME_MODE = 2;

// Initialises GLUT and opens a width x height window in the given mode.
KW_API void kwSetupOpenGL(int width, int height, int windowMode);

// Takes ownership of app, calls its setup() and runs the loop; never returns.
KW_API void kwRunApp(kwSimpleApp* app);

// Milliseconds since GLUT was initialised.
KW_API int kwGetElapsedTimeMillis();
// The same time in seconds.
KW_API float kwGetElapsedTimef();
// Frames displayed so far: 0 during the first draw().
KW_API int kwGetFrameNum();

// Seeds the random generator from the calendar time, or with a fixed seed.
KW_API void kwSeedRandom();
KW_API void kwSeedRandom(int seed);
