// Internal: run settings read from the environment at start-up, for headless,
// repeatable runs of any application (tests, grading, continuous integration).
// Not installed; the frame loop calls these hooks.
//
//   KITEWIRE_FRAMES=N          leave through the exit routine, status 0, after
//                              the N-th frame has been drawn and swapped
//   KITEWIRE_SCREENSHOT=F.png  save the last frame as a PNG before the exit
//                              routine runs
//   KITEWIRE_FIXED_STEP=R      the clock advances exactly 1/R s per frame and
//                              the loop never sleeps
//   KITEWIRE_SEED=S            seeds the random numbers (also kwSeedRandom())
//   KITEWIRE_EVENTS=FILE       input to replay, one "FRAME EVENT ..." a line
//   KITEWIRE_RECORD=FILE       record every frame and its sound (kwrecorder.h);
//                              without a fixed step, sets one at 60 frames a
//                              second, or KITEWIRE_RECORD_FPS=R
//
// Frames are counted from 1: "12 key a" is delivered just before the 12th
// frame's update. Unset variables change nothing; an invalid value prints one
// line and is ignored; a malformed events file stops the run before setup.
// The events file must be a regular file of at most 64 MB with lines of at
// most 4096 bytes, words split at any white space; a folder, a pipe, a device
// or a larger file is refused as a malformed line is, and text echoed from
// the file shows bytes outside printable ASCII as \xNN.
#pragma once

#include <string>

// The loop's input callbacks, through which replayed events are delivered.
struct kwInputDispatch {
  void (*keyDown)(unsigned char key, int x, int y);
  void (*keyUp)(unsigned char key, int x, int y);
  void (*specialDown)(int key, int x, int y);
  void (*specialUp)(int key, int x, int y);
  void (*button)(int button, int state, int x, int y);
  void (*drag)(int x, int y);
  void (*move)(int x, int y);
  void (*scroll)(int x, int y, float scrollX, float scrollY);
  void (*resize)(int width, int height);
};

// Reads the variables. Returns false, after printing why, when the events file
// cannot be used; the run must then stop.
bool kwRunSettingsStart(const kwInputDispatch& dispatch);

// True under KITEWIRE_FIXED_STEP, or once a recording has switched to the
// fixed step; the clock then reads kwFixedStepMillis.
bool kwRunSettingsFixedStep();
// Switches the clock to a fixed step of rate frames a second from now, when
// framesDrawn frames are drawn and the clock reads secondsNow; nothing when
// it already steps.
void kwRunSettingsStartFixedStep(double rate, int framesDrawn, double secondsNow);
// KITEWIRE_FRAMES, or 0.
int kwRunSettingsFrames();
// KITEWIRE_RECORD, or empty.
const std::string& kwRunSettingsRecordPath();
// The fixed clock: frames drawn so far times 1/R s, in whole milliseconds.
int kwFixedStepMillis(int framesDrawn);
// The same in seconds, exact: the movie clock under a fixed step.
double kwFixedStepSeconds(int framesDrawn);
// R of KITEWIRE_FIXED_STEP, frames a second; 0 without a fixed step.
double kwFixedStepRate();
// KITEWIRE_SEED, when set, makes every unseeded kwSeedRandom() use it.
bool kwRunSettingsSeed(unsigned* seed);

// Delivers the replayed events due before frame number frame (from 1).
void kwRunSettingsBeforeUpdate(int frame);
// Called after draw, before the swap; true when frame is the run's last, so
// the caller leaves after swapping.
bool kwRunSettingsBeforeSwap(int frame);
// Called first by the exit routine: saves the screenshot if one is asked for
// and not yet taken. insideDraw says the back buffer holds the frame being
// drawn; otherwise the front buffer shows the last finished one.
void kwRunSettingsAtExit(bool insideDraw);
