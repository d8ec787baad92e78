// Sound on the stepped clock. Under a fixed step (KITEWIRE_FIXED_STEP, or a
// recording), no sound goes to a device: every source (the sound player's
// mixer, an audio stream's callbacks, each movie's sound) is pulled on the
// main thread, once a frame, for exactly the samples of that frame's share of
// time. Frame N ends at sample floor(N x rate / R + 0.5) of the run, so the
// fraction carries from frame to frame and N frames are N x rate / R samples,
// rounded once.
//
// What the callers rely on:
//   - kwAudioStepStart switches every source, open now or opened later, to
//     the stepped clock; from then on nothing plays to a device until the
//     process ends;
//   - the frame loop calls kwAudioStepFrame once before each frame's update;
//     the sources' frames are mixed (summed, stereo) and handed to the tap,
//     if one is set, on the same thread, before kwAudioStepFrame returns;
//   - the tap sees every frame's samples, in order, silence included, at
//     kwAudioStepRate frames per second.
#pragma once

// Switches sound to the stepped clock at framesPerSecond frames a second
// (0.001 to 1000000), counting frames from the next kwAudioStepFrame.
// Nothing when it is already on.
void kwAudioStepStart(double framesPerSecond);
bool kwAudioStepActive();
// The mixed sound's frames per second.
int kwAudioStepRate();
// Mixes one frame's share of every source; nothing when the step is off.
void kwAudioStepFrame();

// Receives each frame's mix: frames interleaved stereo frames, in one call a
// frame (in calls of at most 65536 frames for a step slower than 0.67 frames
// a second).
using kwAudioStepTap = void (*)(const float* stereo, int frames, void* user);
// Sets (or, with null, clears) the one tap.
void kwAudioStepSetTap(kwAudioStepTap tap, void* user);

// ---------------------------------------------------------------------------
// For the outputs beside this file
// ---------------------------------------------------------------------------

// The stepped output (kwOpenStepSink, kwstepsink.cpp) is one source: while it
// lives, every kwAudioStepFrame calls render with exactly the frame's frames
// at kwAudioStepRate, on the main thread. Adding and removing may happen on
// any thread; once kwAudioStepRemoveSource has returned, render is not called
// again. A render that waits must do so for a bounded time: the frame loop
// waits for it.
using kwAudioStepRender = void (*)(float* stereo, int frames, void* user);
void kwAudioStepAddSource(kwAudioStepRender render, void* user);
// For a source that makes sound at a rate of its own before resampling it:
// the sample, at rate, where the piece being mixed ends (between frames,
// where the last frame ended). Frame N ends at N x rate / R rounded once, so
// such a source takes exactly its own share of each frame too.
long long kwAudioStepEnd(int rate);
void kwAudioStepRemoveSource(kwAudioStepRender render, void* user);

// An output already open hears of the switch through a listener, called on
// the main thread inside kwAudioStepStart, after kwAudioStepActive has become
// true: it moves its source from its device or timer to the stepped output,
// keeping its state. Added and removed on the main thread.
using kwAudioStepListener = void (*)(void* user);
void kwAudioStepListen(kwAudioStepListener listener, void* user);
void kwAudioStepUnlisten(kwAudioStepListener listener, void* user);

// ---------------------------------------------------------------------------
// For tests
// ---------------------------------------------------------------------------

// Sample frames mixed since the step started.
long long kwAudioStepSampleFrames();
// Counts frames afresh, from the next kwAudioStepFrame, at another step; the
// step must be on. Sources stay where they are.
void kwAudioStepRestart(double framesPerSecond);
