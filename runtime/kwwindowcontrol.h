// Window control and frame queries: thin calls over GLUT and the loop's state.
// All need the window of kwSetupOpenGL and run on the main thread.
#pragma once

#include <string>

// The smoothed measured frame rate, in frames per second.
float kwGetFrameRate();
// Limits the loop to targetRate passes per second; 0 removes the limit.
void kwSetFrameRate(int targetRate);
// Blocks the calling thread; on the main thread this stalls the whole loop.
void kwSleepMillis(int millis);

void kwHideCursor();
void kwShowCursor();

// Moving or resizing a window in full screen brings it back to a window at
// the position or size given: the mode becomes KW_WINDOW.
void kwSetWindowPosition(int x, int y);
// Resizes the window; this size is also what leaving full screen restores.
void kwSetWindowShape(int width, int height);
int kwGetWindowPositionX();
int kwGetWindowPositionY();
int kwGetScreenWidth();
int kwGetScreenHeight();
// The live window size (the height can be 0 for a window with no client area).
int kwGetWidth();
int kwGetHeight();
void kwSetWindowTitle(std::string title);

// Full-screen requests take effect at the next frame; game mode ignores them.
void kwToggleFullscreen();
void kwSetFullscreen(bool fullscreen);
// KW_WINDOW, KW_FULLSCREEN or KW_GAME_MODE.
int kwGetWindowMode();

// Asks the driver to wait (or not) for the vertical retrace at each swap;
// silently does nothing where the driver offers no swap-interval control.
void kwSetVerticalSync(bool on);
