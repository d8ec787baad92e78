// Sound-file playback: kwSoundPlayer, and the free functions over the whole
// sound system.
//
//   kwSoundPlayer beat, music;
//   beat.loadSound("beat.wav");          // data/beat.wav, decoded into memory
//   beat.setVolume(0.5f);
//   beat.play();
//   music.loadSound("song.ogg", true);   // a stream, decoded as it plays
//
// Reads WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3. Each player tracks the
// channel of its latest play; with multi-play, earlier plays go on untracked.
// Pan runs from 0 (left) through 0.5 (centre) to 1 (right); volume from 0 to
// 1; speed multiplies the sound's own frequency (2 is an octave up and twice
// as fast; a negative speed plays a sample backwards, while a stream holds
// still, silent, until the speed is positive again). Values stored while
// nothing plays take effect at the next play, except a pause request.
//
// The sound system starts at the first load, stop-all, master volume or
// spectrum, and is closed at exit. It plays through the desktop's audio
// server (JACK, PulseAudio or ALSA); without one it prints one line and keeps
// running silently in real time, so positions advance and sounds end. A JACK
// server that goes away leaves it running the same way, with a line of its
// own. A sample (decoded into memory) holds at most 2^28 frames, about 100
// minutes of stereo at 44.1 kHz; longer sounds load as streams.
// Failures print one line to standard output (a file that cannot be loaded,
// a second one on standard error saying why). A copy of a player shares its
// sound until one of them unloads it; the other's calls then do nothing.
// Main thread only.
#pragma once

#include <string>

#include "utils/kwexport.h"

// The sound engine's handles for a sound and a channel, as the player keeps
// them: plain values that an application never needs to look inside.
struct kwSoundHandle {
  void* data = nullptr;  // empty when null
  unsigned int id = 0;
};
struct kwSoundChannelHandle {
  int index = -1;  // empty when -1
  unsigned int generation = 0;
  unsigned int system = 0;
};

class KW_API kwSoundPlayer {
 public:
  kwSoundPlayer();
  virtual ~kwSoundPlayer();

  // Loads a file (the data-folder rule applies) as a sample, decoded into
  // memory at once, or as a stream, decoded ahead while it plays. Unloads the
  // previous sound first and switches multi-play off.
  void loadSound(std::string fileName, bool stream = false);
  // Stops the sound and releases it (a stream too, with its decoder).
  void unloadSound();
  // Starts the sound from its start on a free channel, with the stored
  // volume, pan, speed, loop and pause settings.
  void play();
  void stop();

  void setVolume(float vol);
  void setPan(float panning);
  void setSpeed(float spd);
  void setPaused(bool isPaused);
  void setLoop(bool looping);
  void setMultiPlay(bool multi);
  // A fraction of the length, 0 to 1 (clamped; not a number is ignored);
  // only while playing.
  void setPosition(float fraction);

  // The fraction of the length played, 0 while nothing plays.
  float getPosition();
  // Whether the latest play is still playing (a paused sound is).
  bool getIsPlaying();
  float getSpeed();
  float getPan();

  bool streaming;
  bool multiPlay;
  bool loop;
  bool loaded;
  bool paused;
  float pan;
  float volume;
  float internalFreq;
  float speed;
  unsigned int length;
  int result;  // 0 when the latest load succeeded
  kwSoundChannelHandle channel;
  kwSoundHandle sound;
};

// Stops every sound playing.
KW_API void kwSoundStopAll();
// The master volume, 0 to 1, over every channel.
KW_API void kwSoundSetVolume(float vol);
// nBands log-scaled magnitudes of what is playing (left channel), each 0 to
// 1 except when nBands is 64, 128, ... 8192, where they are returned as they
// are. The array belongs to the sound system and the next call overwrites
// it. Allocates nothing.
KW_API float* kwSoundGetSpectrum(int nBands);
// Closes the sound system; the exit routine calls it. A later sound
// operation opens a new one.
KW_API void kwSoundSystemClose();
