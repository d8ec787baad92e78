// Internal: the frame loop's hooks into the recorder (kwrecording.h). Not
// installed. Main thread, with the window's GL context current.
#pragma once

#include <memory>
#include <string>

#include "platform/record/kwencoder.h"

// Starts the recording KITEWIRE_RECORD asks for, before setup.
void kwRecorderStartFromSettings();
// At the start of each frame, before its sound is mixed: the clock of a
// recording asked for during the last frame starts stepping here.
void kwRecorderBeforeFrame();
// Before draw: a recording asked for starts with this frame.
void kwRecorderBeforeDraw();
// After draw, before the swap, framesDrawn frames being drawn before this
// one: writes the frames kwSaveFrame asked for and reads this one back for
// the recording.
void kwRecorderAfterDraw(int framesDrawn);

// What opens the writer of the next recording: kwEncoderOpen, unless a
// benchmark puts in a writer of its own to time the read path alone (null:
// kwEncoderOpen again).
using kwRecorderOpener = std::unique_ptr<kwEncoder> (*)(const std::string& path,
                                                        const kwEncoderSettings& settings,
                                                        std::string* error);
void kwRecorderSetOpener(kwRecorderOpener open);
