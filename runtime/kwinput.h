// Input that an application asks about instead of waiting for a handler:
// whether a key or a mouse button is held right now.
//
// The state follows the same events the handlers see (real input and input
// replayed from KITEWIRE_EVENTS), so it agrees with keyPressed/keyReleased and
// mousePressed/mouseReleased. Main thread only, like the handlers.
//
// Keys:
// - Codes are those of keyPressed: ordinary keys 0-255, special keys GLUT's
//   code + 256 (F1 is 257, the left arrow 356).
// - A letter is one key whatever the case: 'a' and 'A' both ask about the A
//   key, so a letter pressed with Shift (or Caps Lock) and let go without it
//   is released. Latin-1 letters (e acute and E acute) are folded the same way.
// - Other characters that a modifier changes ('1' pressed, '!' released;
//   Control with a letter gives code 1-26) cannot be paired by their codes:
//   a release of a character that is not held releases the character pressed
//   most recently among those still held, so no key stays held for ever.
// - Auto-repeat, which delivers more presses (or release and press pairs)
//   while a key stays down, leaves the key held.
// - Keys held while the window lost the keyboard focus stay held until they
//   are pressed and released again: GLUT reports no focus changes.
//
// Mouse buttons are GLUT's: left 0, middle 1, right 2 (and higher numbers for
// extra buttons). A button pressed before the first frame, which reaches no
// handler, is held all the same. Each notch of the wheel calls
// mouseScrolled, then comes as a press and a release of GLUT's button 3 (up),
// 4 (down), 5 (left) or 6 (right).
//
// Inside keyPressed and mousePressed the key or button already reads as held;
// inside keyReleased and mouseReleased it no longer does.
#pragma once

#include "utils/kwexport.h"

// Whether the key with this code is held now; -1 asks whether any key is.
// Any other code outside 0-511 prints one line and gives false.
KW_API bool kwGetKeyPressed(int key = -1);
// Whether this mouse button is held now; -1 asks whether any button is.
// A button outside 0-31 prints one line and gives false.
KW_API bool kwGetMousePressed(int button = -1);
