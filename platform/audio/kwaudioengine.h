// The sound engine under kwSoundPlayer: a mixer of our own over libsndfile
// and libvorbisfile (decoding), libsamplerate (resampling), the outputs of
// kwaudiosink.h (libjack, RtAudio, a timer) and FFTW (spectrum).
//
// What the framework relies on:
//   - a system opened with a number of channels and closed again; close
//     releases every sound and channel, and a later open starts afresh.
//     Handles from a closed system are stale: calls with them do nothing;
//   - sounds loaded as samples (decoded whole at load) or streams (decoded
//     ahead on a thread of their own), with an exact length in frames at the
//     sound's own rate;
//   - channels taken by play: a free one, or else the one started earliest.
//     A channel handle carries a generation; once its channel stops, ends or
//     is taken over, the handle is stale: isPlaying is false and every setter
//     does nothing. A paused channel counts as playing;
//   - per channel: volume 0..1 (times the master volume), pan 0 = left,
//     0.5 = centre, 1 = right (clamped), a playback frequency in frames per
//     second (the sound's own rate at play), pause, loop, and a position in
//     frames. A negative frequency plays a sample backwards; a stream cannot
//     run backwards and holds still, silent, while its frequency is negative
//     or zero (as a sample does at zero);
//   - one stream plays on one channel at a time: playing it again restarts it;
//   - stop all and a master volume;
//   - the magnitude spectrum of the left output channel's latest samples.
//
// Mono sounds pan with an equal-power law (cos and sin of pan x 90 degrees,
// -3 dB each side at the centre); a stereo sound's sides get the same gains
// times sqrt(2), capped at 1, so the centre plays it unchanged.
//
// Output (kwaudiosink.h): a JACK client of the engine's own when a JACK
// server answers, else an RtAudio stream on the default device of ALSA or
// PulseAudio. Without an audio server or device, one line is printed and the
// same mixer runs from a timer thread at real time into nothing, so positions
// advance and sounds end; a JACK server that goes away while the system is
// open leaves the timer in charge the same way, with a line of its own. Tests
// can ask for an offline output instead and render blocks by hand.
//
// Every call is made on one thread (the main thread). The mixer's thread
// never waits on it: commands reach the mixer through a lock-free queue, and
// what the mixer reports comes back through atomics.
#pragma once

#include <cstdint>
#include <string>

struct kwAudioSoundData;

// A loaded sound. Empty when sound is null. Calls find the sound by its id,
// never through the pointer, so a handle kept after its sound was released
// (by a copy of a player, say) is stale and harmless.
struct kwAudioSound {
  kwAudioSoundData* sound = nullptr;
  std::uint32_t id = 0;  // unique in the process
};

// A channel as play handed it out. Empty when index is -1.
struct kwAudioChannel {
  int index = -1;
  std::uint32_t generation = 0;
  std::uint32_t system = 0;
};

// Where the mixer's output goes.
enum class kwAudioOutput {
  device,   // an audio server or device, or the timer thread when there is none
  timer,    // the timer thread, always
  offline,  // nowhere until kwAudioRenderOffline is called
};

// Opens the system with a number of channels (1 to 256); nothing when open.
void kwAudioOpen(int channels);
// Stops the output and releases every sound and channel; nothing when closed.
void kwAudioClose();
bool kwAudioIsOpen();
// Frees what the mixer has let go of. The mixer applies every call at its
// next block, with or without update.
void kwAudioUpdate();
// The output's frames per second.
int kwAudioOutputRate();

void kwAudioStopAll();
void kwAudioSetMasterVolume(float volume);

// The most frames a sample (decoded whole into memory) may hold: 2^28, about
// 100 minutes of stereo at 44.1 kHz, 2 GiB of floats. Longer sounds play as
// streams.
constexpr std::uint64_t kwAudioMaxSampleFrames = std::uint64_t{1} << 28;

// Loads a file as a sample or a stream; an empty handle when the file cannot
// be opened or decoded. Where a reason beyond that is known (a sample too
// long, memory that ran out), it goes into why, if given. Opens the system
// first if needed. A sample's memory grows with what decodes, never with the
// length a header declares.
kwAudioSound kwAudioCreateSound(const char* path, bool stream, std::string* why = nullptr);
// Why a file that kwAudioCreateSound refused is no sound it can play, in a
// few words: "not found", "a folder, not a sound file", "not a sound file
// (...)", "a sound that cannot be decoded: libsndfile's reason". Looks at the
// file again; for messages only.
std::string kwAudioWhyUnreadable(const char* path);
void kwAudioReleaseSound(kwAudioSound sound);
// Length in frames at the sound's own rate; 0 for a stale handle.
unsigned int kwAudioSoundLength(kwAudioSound sound);

// Starts the sound on a channel, from its start, at volume 1, centre pan,
// the sound's own frequency, loop off.
kwAudioChannel kwAudioPlay(kwAudioSound sound, bool paused);
bool kwAudioIsPlaying(kwAudioChannel channel);
void kwAudioStop(kwAudioChannel channel);
float kwAudioGetFrequency(kwAudioChannel channel);
void kwAudioSetFrequency(kwAudioChannel channel, float frequency);
void kwAudioSetVolume(kwAudioChannel channel, float volume);
void kwAudioSetPan(kwAudioChannel channel, float pan);
void kwAudioSetPaused(kwAudioChannel channel, bool paused);
void kwAudioSetLoop(kwAudioChannel channel, bool loop);
// Position in frames of the sound: where the next play starts reading.
void kwAudioSetPosition(kwAudioChannel channel, unsigned int frame);
unsigned int kwAudioGetPosition(kwAudioChannel channel);

// count magnitudes (count a power of two from 64 to 8192) of the latest
// 2 x count samples of the left output channel, Hann-windowed; a full-scale
// sine centred on a bin reads 1.0 there. Allocates nothing.
void kwAudioGetSpectrum(float* magnitudes, int count);

// ---------------------------------------------------------------------------
// For tests and benchmarks
// ---------------------------------------------------------------------------

// The output the next kwAudioOpen uses (device unless set).
void kwAudioSetOutput(kwAudioOutput output);
// Mixes frames stereo frames into out (2 x frames floats) through the same
// code the output's callback runs; only with the offline output, else false.
// Streams are waited for, so a render never misses decoded frames.
bool kwAudioRenderOffline(float* out, int frames);
// Whether the system runs its timer thread in place of an audio device.
bool kwAudioUsesTimer();
