// Internal: the held keys and buttons behind kwGetKeyPressed and
// kwGetMousePressed. Not installed; the frame loop's input callbacks feed it.
#pragma once

// A key went down or up, with its keyPressed code (special keys + 256).
void kwInputKeyDown(int key);
void kwInputKeyUp(int key);
// A mouse button went down or up.
void kwInputButton(int button, bool down);
// Forgets everything held: a new run starts with nothing held.
void kwInputReset();
