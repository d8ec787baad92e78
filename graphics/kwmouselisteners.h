// Internal: mouse events for graphics objects that follow the pointer (the
// camera's orbit). Not installed.
//
// The graphics layer cannot call up into the runtime, so the runtime's input
// callbacks notify this list, with the events the application hears (real and
// replayed, none before the first frame), before the application's handler.
// A listener removes itself before it goes away. Main thread only.
#pragma once

struct kwMouseEvent {
  enum Kind { Pressed, Dragged, Released, Scrolled };
  Kind kind;
  int x, y;
  int button;  // GLUT's: left 0, middle 1, right 2, wheel notches 3-6
  float scrollX, scrollY;
};

using kwMouseCallback = void (*)(void* owner, const kwMouseEvent& event);

// Each owner is listed at most once; adding it again replaces its callback.
void kwAddMouseListener(void* owner, kwMouseCallback callback);
void kwRemoveMouseListener(void* owner);
bool kwHasMouseListener(void* owner);

// Called by the runtime's input callbacks.
void kwNotifyMouseListeners(const kwMouseEvent& event);
