// Internal: the graphics layer's work once a frame, which the frame loop does
// for it (the graphics layer never calls up into the runtime). Not installed.
#pragma once

// Ends every canvas still begun when the application's draw() returns,
// innermost first, with one line; the window is drawn into again.
void kwEndOpenCanvases();

// Rebuilds the shaders with auto-reload on whose files changed; looks at the
// files at most twice a second. Allocates nothing when nothing changed.
void kwPollShaderFiles();
// The same at a given time in seconds on any steady clock (for tests).
void kwPollShaderFilesAt(double seconds);
