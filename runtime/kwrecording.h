// Recording the application's own output: every frame it draws, with the
// sound of that frame, into a movie, a GIF or one PNG a frame; and single
// frames saved as PNGs.
//
// A recording runs on the fixed step (the clock advances 1/R s a frame and
// sound is mixed for exactly that time, nothing played to a device), so the
// movie is frame-exact whatever the machine's speed. The kind follows the
// name: .mp4 (H.264 and AAC, fragmented: a killed process leaves a file that
// plays up to its last quarter second), .mkv (lossless: FFV1 and 32-bit float
// PCM), .webm (VP9 and Opus), .gif (a palette per frame, no sound), or a name
// with a run of '#' ending in .png (frames/shot-####.png: one PNG a frame, the
// run the frame's number from 0, zero-padded). KITEWIRE_RECORD=FILE does the
// same from the first frame, without touching the code.
//
// Frames are read back without stalling the loop (a ring of pixel buffers:
// frame N is read while frame N+1 is drawn) and encoded on a thread of their
// own; when the encoder falls behind, the loop waits for it, so no frame is
// dropped and memory stays bounded. The file is ended at every way out (the
// end of KITEWIRE_FRAMES, Escape, exit(), the window closed,
// kwStopRecording). A recording keeps the window's size from its first
// frame; after a resize it shows the window's top-left part, black where the
// window no longer reaches. Main thread only.
#pragma once

#include <string>

#include "utils/kwexport.h"

// Starts recording to path from the next frame; the clock switches to a fixed
// step of fps frames a second then, unless it already steps (the movie then
// runs at the step's rate). False, after one line saying why, when path
// cannot be recorded to (an unknown kind, a missing encoder, a folder that
// cannot be written) or a recording already runs; the application runs on.
KW_API bool kwStartRecording(std::string path, float fps = 60);
// Ends the recording: the frames read so far are written and the file ended.
// The clock stays on the fixed step.
KW_API void kwStopRecording();
// True from kwStartRecording until the recording ends (kwStopRecording, or
// a file that cannot take more, such as a full disk).
KW_API bool kwIsRecording();
// Saves the frame being drawn, as it stands when draw() returns, as a PNG
// named by pattern with its run of '#' replaced by the frame number
// (kwGetFrameNum), zero-padded to the run's length. False, after one line,
// when the name does not end in .png or the file cannot be made.
KW_API bool kwSaveFrame(std::string pattern = "frame-####.png");
