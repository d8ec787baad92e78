// The held keys and buttons, fed by the frame loop's input callbacks.
//
// Two small tables of flags, one for the 512 key codes and one bit per mouse
// button; a key also keeps the number of the press that last held it, to
// release the right one when a release names a character that is not held.
// No allocation, no locking: main thread only.
#include "runtime/kwinput.h"

#include <cstdio>

#include "platform/log/kwlogcore.h"
#include "runtime/kwinputstate.h"

namespace {

constexpr int kKeyCodes = 512;
constexpr int kButtons = 32;

struct HeldInput {
  bool keys[kKeyCodes] = {};
  // For each held ordinary key, the number of the press that held it.
  unsigned long pressNumber[kKeyCodes] = {};
  unsigned long presses = 0;
  unsigned buttons = 0;
};

HeldInput held;

// One code per letter key: upper case ASCII and Latin-1 letters become their
// lower-case form (the multiplication and division signs are not letters).
int keyOf(int code) {
  if (code >= 'A' && code <= 'Z') return code + 32;
  if (code >= 0xC0 && code <= 0xDE && code != 0xD7) return code + 32;
  return code;
}

bool isKeyCode(int code) { return code >= 0 && code < kKeyCodes; }

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

void kwInputKeyDown(int key) {
  if (!isKeyCode(key)) return;
  const int code = keyOf(key);
  held.keys[code] = true;
  held.pressNumber[code] = ++held.presses;
}

void kwInputKeyUp(int key) {
  if (!isKeyCode(key)) return;
  const int code = keyOf(key);
  if (held.keys[code] || code >= 256) {
    held.keys[code] = false;
    return;
  }
  // The same key, pressed under another modifier state: its character then
  // differs, and the latest press among the held characters was most likely it.
  int latest = -1;
  for (int c = 0; c < 256; c++) {
    if (held.keys[c] && (latest < 0 || held.pressNumber[c] > held.pressNumber[latest])) latest = c;
  }
  if (latest >= 0) held.keys[latest] = false;
}

void kwInputButton(int button, bool down) {
  if (button < 0 || button >= kButtons) return;
  const unsigned bit = 1u << button;
  held.buttons = down ? held.buttons | bit : held.buttons & ~bit;
}

void kwInputReset() { held = HeldInput{}; }

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

bool kwGetKeyPressed(int key) {
  if (key == -1) {
    for (bool down : held.keys) {
      if (down) return true;
    }
    return false;
  }
  if (!isKeyCode(key)) {
    kwLogOut(KW_LOG_WARNING, "kwGetKeyPressed: %d is not a key code (0-511, or -1 for any key)\n",
             key);
    return false;
  }
  return held.keys[keyOf(key)];
}

bool kwGetMousePressed(int button) {
  if (button == -1) return held.buttons != 0;
  if (button < 0 || button >= kButtons) {
    kwLogOut(KW_LOG_WARNING,
             "kwGetMousePressed: %d is not a mouse button (0-31, or -1 for any button)\n", button);
    return false;
  }
  return (held.buttons >> button) & 1u;
}
