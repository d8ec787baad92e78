// Internal: the close steps of the exit routine. Not installed.
//
// A subsystem that holds a process-wide library (the sound system, the movie
// toolkit, the image library, the audio stream) installs its close step here
// when it starts; the runtime's exit routine runs the steps in the enum's
// order, before the application's exit() and its deletion. This registry sits
// below every subsystem, so none of them needs to know about the runtime.
#pragma once

// The recorder comes first: it ends its file while the window, and the sound
// that feeds it, are still there.
enum class kwExitStep { recorder, soundSystem, movieToolkit, imageLibrary, audioStream, count };

// Installs (or, with nullptr, removes) the close step for one slot. Main thread.
void kwSetExitStep(kwExitStep step, void (*close)());

// Runs every installed step once, in order. The exit routine calls it.
void kwRunExitSteps();
