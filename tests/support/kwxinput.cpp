/*
 * Drives the window of the current GLX context with XTEST input and synthetic window events. The
 * display and window are fetched from the current context on each call, so a context must be
 * current. Key events go through keycodeOf, which prefers keycodes that mapKeysym assigned during
 * this run over Xlib's lookup. Every action ends in XSync, so the server has handled the request
 * before the call returns.
 */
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

// XSync waits until the server has processed every request sent so far, rather than only sending
// them.
void flush() { XSync(display(), False); }

// Keys that mapKeysym gave a keysym. Xlib's own keysym lookup only learns of
// a new mapping once the event that announces it has been read.
struct MappedKey {
  unsigned long keysym;
  KeyCode code;
};
// Room for sixteen keysyms; mapKeysym adds none once it is full.
MappedKey mappedKeys[16];
int mappedKeyCount = 0;

KeyCode keycodeOf(unsigned long keysym) {
  for (int i = 0; i < mappedKeyCount; i++) {
    if (mappedKeys[i].keysym == keysym) return mappedKeys[i].code;
  }
  // 0 means no key carries the keysym.
  return XKeysymToKeycode(display(), keysym);
}

}  // namespace

void mapKeysym(unsigned long keysym) {
  // Nothing to do when some key already types it or the table is full.
  if (keycodeOf(keysym) != 0 || mappedKeyCount == 16) return;
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(display(), &first, &last);
  KeySym* map = XGetKeyboardMapping(display(), static_cast<KeyCode>(first), last - first + 1,
                                    &perCode);
  // Searches from the highest keycode down; a code is spare only when every symbol column on it is
  // NoSymbol. When none is spare, nothing is mapped or recorded.
  for (int code = last; code >= first; code--) {
    bool spare = true;
    for (int i = 0; i < perCode; i++) spare = spare && map[(code - first) * perCode + i] == NoSymbol;
    if (!spare) continue;
    KeySym symbol = keysym;
    // One keysym on one code, replacing that code's empty columns.
    XChangeKeyboardMapping(display(), code, 1, &symbol, 1);
    mappedKeys[mappedKeyCount++] = {keysym, static_cast<KeyCode>(code)};
    break;
  }
  XFree(map);
  flush();
}

void focusWindow() {
  // Polls up to 500 times at 2 ms, about a second; focus is requested even if the window never
  // became viewable.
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
  XTestFakeKeyEvent(display(), keycodeOf(keysym), True, CurrentTime);
  flush();
}

void releaseKey(unsigned long keysym) {
  XTestFakeKeyEvent(display(), keycodeOf(keysym), False, CurrentTime);
  flush();
}

void movePointer(int x, int y) {
  int rootX = 0, rootY = 0;
  Window child;
  // XTEST motion takes root-window coordinates, so the window point is translated first.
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

void turnWheel(unsigned button) {
  pressButton(button);
  releaseButton(button);
}

void resizeWindow(int width, int height) {
  XResizeWindow(display(), window(), static_cast<unsigned>(width), static_cast<unsigned>(height));
  flush();
}

void requestClose() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window();
  event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The protocol atom goes in the first data word and a timestamp, here CurrentTime, in the
  // second.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), window(), False, NoEventMask, &event);
  flush();
}

void announceSize(int width, int height) {
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = window();
  event.xconfigure.window = window();
  event.xconfigure.width = width;
  event.xconfigure.height = height;
  // Only clients that selected StructureNotifyMask on the window receive it; the server changes no
  // geometry.
  XSendEvent(display(), window(), False, StructureNotifyMask, &event);
  flush();
}

bool windowTitle(char* out, int size) {
  char* name = nullptr;
  // XFetchName returns zero on failure, and out is then left untouched.
  if (!XFetchName(display(), window(), &name)) return false;
  // Copies at most size - 1 bytes and always terminates, so longer titles are cut; size must be at
  // least 1.
  std::strncpy(out, name ? name : "", size - 1);
  out[size - 1] = '\0';
  XFree(name);
  return true;
}

}  // namespace kwtest
