// The real-time audio stream: blocks of samples between the default audio
// devices and the application's audioReceived and audioRequested handlers.
//
// Open it once, usually from setup():
//
//   kwSoundStreamSetup(2, 0, *this);             // stereo out, 44100 Hz, 256 frames
//   kwSoundStreamSetup(2, 2, *this, 48000, 512, 4);
//
// From then on, for every block, on the audio library's own thread:
//   1. audioReceived(input, bufferSize, nInputChannels), when there is input;
//      the block is cleared to zero after the handler returns;
//   2. audioRequested(output, bufferSize, nOutputChannels), when there is
//      output; with input channels, the first bufferSize x min(input, output
//      channels) samples of the block arrive zeroed.
// Samples are 32-bit floats interleaved by channel. The handlers run
// concurrently with update(), draw() and the input handlers, without any lock:
// what they share with the main thread the application guards itself.
//
// Under a fixed step (KITEWIRE_FIXED_STEP) no device is opened: the handlers
// run on the main thread, before each frame's update, as many blocks as that
// frame's share of time needs, and audioReceived gets silence or the file
// named by KITEWIRE_AUDIO_INPUT (kwsoundstreamstep.h). A stream open when the
// step starts goes on that way, running or stopped as it was.
//
// Built on RtAudio: it picks JACK, PulseAudio or ALSA, whichever has devices.
// When none has any (no audio server running, no sound card) the set-up says
// so in one line on standard output and opens nothing. RtAudio's other errors
// (an unsupported rate, a busy device, ...) are printed with its own message
// routine, to standard error; nothing is returned and the application carries
// on without a stream. Negative channel or buffer counts and a rate below 1 Hz
// print one line to standard output and open nothing.
// One stream per process; the exit routine stops and closes it before the
// application is deleted. No block reaches the application once a close has
// begun. Stopping or closing a running stream first waits for one more block
// (half a second at most, longer only for very long buffers) to see that its
// audio server still answers; a stream whose server went away is dropped
// with a line on standard output. On JACK a stop ends the stream at once,
// without playing out its buffers. Main thread only (the handlers excepted).
//
// Known fault, left in RtAudio 5 and libjack: when a JACK server dies under
// the stream, RtAudio closes its client from a thread of its own while
// libjack's thread is still inside RtAudio's shutdown callback, writing to
// std::cerr; libjack now and then cancels that thread there, and the process
// ends through std::terminate ("terminate called without an active
// exception"; about 1 round in 15). The sound player and movies do not share
// it: they reach JACK through an output of their own over libjack.
#pragma once

#include "sound/kwaudiohandler.h"
#include "utils/kwexport.h"

// Opens the default devices at 44100 Hz, 256 frames per block, 4 buffers.
KW_API void kwSoundStreamSetup(int nOutputChannels, int nInputChannels, kwAudioHandler& app);
// Opens the default devices and starts the stream. The block size is rounded
// up to a power of two; a stream already open is closed first.
KW_API void kwSoundStreamSetup(int nOutputChannels, int nInputChannels, kwAudioHandler& app, int sampleRate,
                        int bufferSize, int nBuffers);

// Resume, pause and close the stream; without an open stream they do nothing.
KW_API void kwSoundStreamStart();
KW_API void kwSoundStreamStop();
KW_API void kwSoundStreamClose();

// Prints every audio device RtAudio finds: number (from 1), name, default
// marker and channel counts. Uses a temporary instance; the stream is untouched.
KW_API void kwSoundStreamListDevices();
