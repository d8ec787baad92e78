#include "kwxinput.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kwtest {
namespace {

Display* display() { return glXGetCurrentDisplay(); }
Window window() { return static_cast<Window>(glXGetCurrentDrawable()); }

void flush() { XSync(display(), False); }

}  // namespace

void focusWindow() {
  for (int tries = 0; tries < 500; tries++) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display(), window(), &attributes);
    if (attributes.map_state == IsViewable) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XSetInputFocus(display(), window(), RevertToParent, CurrentTime);
  flush();
}

void pressKey(unsigned long keysym) {
  XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), keysym), True, CurrentTime);
  flush();
}

void releaseKey(unsigned long keysym) {
  XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), keysym), False, CurrentTime);
  flush();
}

void movePointer(int x, int y) {
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(display(), window(), DefaultRootWindow(display()), x, y, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(display(), DefaultScreen(display()), rootX, rootY, CurrentTime);
  flush();
}

void pressButton(unsigned button) {
  XTestFakeButtonEvent(display(), button, True, CurrentTime);
  flush();
}

void releaseButton(unsigned button) {
  XTestFakeButtonEvent(display(), button, False, CurrentTime);
  flush();
}

void requestClose() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window();
  event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), window(), False, NoEventMask, &event);
  flush();
}

bool windowTitle(char* out, int size) {
  char* name = nullptr;
  if (!XFetchName(display(), window(), &name)) return false;
  std::strncpy(out, name ? name : "", size - 1);
  out[size - 1] = '\0';
  XFree(name);
  return true;
}

}  // namespace kwtest
