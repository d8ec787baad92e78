// Internal: the audio stream on the stepped clock (kwaudiostep.h). Under a
// fixed step the stream opens no device: the frame loop pulls it once a frame,
// on the main thread, and it calls the application's handlers there, a block
// of the stream's own size at a time, as many blocks as that frame's share of
// time needs. What a block holds beyond the frame waits for the next one, so
// N frames take exactly N x rate / R frames of the stream (rounded once).
//
// audioReceived gets silence, or the file named by KITEWIRE_AUDIO_INPUT: read
// in order through the sound decoders, converted to the stream's rate and
// channel count, silence after its end. A file that cannot be read prints one
// line and gives silence. What audioRequested makes goes to the step's mix:
// a mono stream on both sides, else its first two channels, resampled when
// the stream's rate is not the step's.
#pragma once

class kwAudioHandler;

// Opens the stepped stream, running or not; a stepped stream open before is
// closed first.
void kwSteppedStreamOpen(kwAudioHandler& app, int outputChannels, int inputChannels, int sampleRate,
                         int bufferSize, bool running);
bool kwSteppedStreamIsOpen();
void kwSteppedStreamStart();
void kwSteppedStreamStop();
// Closes it; from inside one of its handlers, once the handler has returned.
void kwSteppedStreamClose();
