// Real X input for the window of the current GLX context, through the XTEST
// extension: the server generates the events exactly as if a user had typed
// or moved the mouse, and GLUT receives them through its ordinary loop.
#pragma once

#include <X11/keysym.h>

namespace kwtest {

// Waits until the window is viewable, then gives it the keyboard focus.
void focusWindow();
// Gives keysym a spare key of its own when the server's keyboard map has none
// for it (Latin-1 letters on a US map, say), so that pressKey can type it.
void mapKeysym(unsigned long keysym);
void pressKey(unsigned long keysym);
void releaseKey(unsigned long keysym);
// Moves the pointer to (x, y) in window pixels.
void movePointer(int x, int y);
// X buttons: 1 left, 2 middle, 3 right; the wheel is 4 up, 5 down, 6 left,
// 7 right, each notch a press and a release.
void pressButton(unsigned button);
void releaseButton(unsigned button);
// One notch of the wheel: a press and a release of its button.
void turnWheel(unsigned button);
// Resizes the window from outside, as a window manager does when the user
// drags its border: the server resizes it and tells it with ConfigureNotify.
void resizeWindow(int width, int height);
// Asks the window to close, as a window manager's close button does
// (a WM_DELETE_WINDOW message).
void requestClose();
// Tells the window it now has this size, with the event the server sends
// when a window is resized (ConfigureNotify); the window itself is untouched.
// For sizes a real window cannot have, such as no client area at all.
void announceSize(int width, int height);
// The window's title as the X server holds it.
bool windowTitle(char* out, int size);

}  // namespace kwtest
