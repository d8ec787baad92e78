// Window control and frame queries: thin calls over GLUT and the loop's state.
// All need the window of kwSetupOpenGL and run on the main thread.
#pragma once

#include <string>
#include "utils/kwexport.h"

// The smoothed measured frame rate, in frames per second.
KW_API float kwGetFrameRate();
// Limits the loop to targetRate passes per second; 0 removes the limit.
KW_API void kwSetFrameRate(int targetRate);
// Blocks the calling thread; on the main thread this stalls the whole loop.
KW_API void kwSleepMillis(int millis);

KW_API void kwHideCursor();
KW_API void kwShowCursor();

// Moving or resizing a window in full screen brings it back to a window at
// the position or size given: the mode becomes KW_WINDOW.
KW_API void kwSetWindowPosition(int x, int y);
// Resizes the window; this size is also what leaving full screen restores.
KW_API void kwSetWindowShape(int width, int height);
KW_API int kwGetWindowPositionX();
KW_API int kwGetWindowPositionY();
KW_API int kwGetScreenWidth();
KW_API int kwGetScreenHeight();
// The window's size as GLUT last reported it, kept up to date by its reshape
// events (the height can be 0 for a window with no client area).
KW_API int kwGetWidth();
KW_API int kwGetHeight();
KW_API void kwSetWindowTitle(std::string title);

// Full-screen requests take effect at the next frame; game mode ignores them.
KW_API void kwToggleFullscreen();
KW_API void kwSetFullscreen(bool fullscreen);
// KW_WINDOW, KW_FULLSCREEN or KW_GAME_MODE.
KW_API int kwGetWindowMode();

// Asks the driver to wait (or not) for the vertical retrace at each swap;
// silently does nothing where the driver offers no swap-interval control.
KW_API void kwSetVerticalSync(bool on);
