// kwSoundPlayer and the sound system's free functions over the engine of
// platform/audio.
//
// Depends on the engine, kwToDataPath, kwNextPow2 and the exit routine's
// sound-system step. Keeps the player's settings and hands them to the
// engine at play; the engine does the decoding, mixing and output. Messages
// go to standard output.
#include "sound/kwsoundplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/audio/kwaudioengine.h"
#include "platform/log/kwlogcore.h"
#include "sound/kwsoundplayerstate.h"
#include "utils/kwexitsteps.h"
#include "utils/kwmath.h"
#include "utils/kwutils.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

constexpr int kMaxBands = 8192;
constexpr int kChannels = 32;

bool soundSystemInitialized = false;
float rawSpectrum[kMaxBands];
float scaledSpectrum[kMaxBands];
float bandSpectrum[kMaxBands];

// Opens the sound system on first use and puts its close in the exit routine.
void kwSoundSystemInit() {
  if (soundSystemInitialized) return;
  kwAudioOpen(kChannels);
  kwSetExitStep(kwExitStep::soundSystem, kwSoundSystemClose);
  soundSystemInitialized = true;
}

}  // namespace

// ----------------------------------------------------------------------------
// kwSoundPlayer
// ----------------------------------------------------------------------------

kwSoundPlayer::kwSoundPlayer()
    : streaming(false),
      multiPlay(false),
      loop(false),
      loaded(false),
      paused(false),
      pan(0.5f),
      volume(1.0f),
      internalFreq(44100.0f),
      speed(1.0f),
      length(0),
      result(0) {}

kwSoundPlayer::~kwSoundPlayer() { unloadSound(); }

void kwSoundPlayer::loadSound(std::string fileName, bool stream) {
  fileName = kwToDataPath(fileName);
  multiPlay = false;
  kwSoundSystemInit();
  unloadSound();
  std::string why;
  const kwAudioSound created = kwAudioCreateSound(fileName.c_str(), stream, &why);
  sound = {created.sound, created.id};
  result = sound.data ? 0 : 1;
  if (result != 0) {
    loaded = false;
    sound = {};
    kwLogOut(KW_LOG_ERROR, "kwSoundPlayer: Could not load sound file %s \n", fileName.c_str());
    if (!why.empty()) {
      kwLogOut(KW_LOG_ERROR, "kwSoundPlayer: %s: %s\n", fileName.c_str(), why.c_str());
    } else if (kwLogShows(KW_LOG_ERROR)) {
      // Why, as a line of its own on standard error: what is printed on
      // standard output stays as it was.
      kwLogErr(KW_LOG_ERROR, "kwSoundPlayer: %s: %s\n", fileName.c_str(),
               kwAudioWhyUnreadable(fileName.c_str()).c_str());
    }
    return;
  }
  loaded = true;
  length = kwAudioSoundLength(created);
  streaming = stream;
}

void kwSoundPlayer::unloadSound() {
  if (!loaded) return;
  stop();
  if (sound.data) {
    kwAudioReleaseSound(kwEngineSound(sound));
    sound = {};
  }
}

void kwSoundPlayer::play() {
  if (!sound.data) return;
  // With looping on, the previous channel stops even in multi-play.
  if (loop) kwAudioStop(kwEngineChannel(channel));
  if (!multiPlay) kwAudioStop(kwEngineChannel(channel));
  const kwAudioChannel played = kwAudioPlay(kwEngineSound(sound), paused);
  channel = {played.index, played.generation, played.system};
  internalFreq = kwAudioGetFrequency(played);
  kwAudioSetVolume(played, volume);
  kwAudioSetPan(played, pan);
  kwAudioSetFrequency(played, internalFreq * speed);
  kwAudioSetLoop(played, loop);
  kwAudioUpdate();
}

void kwSoundPlayer::stop() { kwAudioStop(kwEngineChannel(channel)); }

void kwSoundPlayer::setVolume(float vol) {
  if (getIsPlaying()) kwAudioSetVolume(kwEngineChannel(channel), vol);
  volume = vol;
}

void kwSoundPlayer::setPan(float panning) {
  if (getIsPlaying()) kwAudioSetPan(kwEngineChannel(channel), panning);
  pan = panning;
}

void kwSoundPlayer::setSpeed(float spd) {
  if (getIsPlaying()) kwAudioSetFrequency(kwEngineChannel(channel), internalFreq * spd);
  speed = spd;
}

void kwSoundPlayer::setPaused(bool isPaused) {
  if (getIsPlaying()) {
    kwAudioSetPaused(kwEngineChannel(channel), isPaused);
    paused = isPaused;
  }
}

void kwSoundPlayer::setLoop(bool looping) {
  if (getIsPlaying()) kwAudioSetLoop(kwEngineChannel(channel), looping);
  loop = looping;
}

void kwSoundPlayer::setMultiPlay(bool multi) { multiPlay = multi; }

void kwSoundPlayer::setPosition(float fraction) {
  // Clamped before the conversion: a fraction out of range (or not a number)
  // has no frame of its own.
  if (std::isnan(fraction) || !getIsPlaying()) return;
  const double clamped = std::clamp(static_cast<double>(fraction), 0.0, 1.0);
  kwAudioSetPosition(kwEngineChannel(channel), static_cast<unsigned int>(clamped * length));
}

float kwSoundPlayer::getPosition() {
  if (!getIsPlaying()) return 0.0f;
  const unsigned int position = kwAudioGetPosition(kwEngineChannel(channel));
  return length > 0 ? static_cast<float>(position) / static_cast<float>(length) : 0.0f;
}

bool kwSoundPlayer::getIsPlaying() {
  if (!loaded) return false;
  return kwAudioIsPlaying(kwEngineChannel(channel));
}

float kwSoundPlayer::getSpeed() { return speed; }

float kwSoundPlayer::getPan() { return pan; }

// ----------------------------------------------------------------------------
// The sound system
// ----------------------------------------------------------------------------

void kwSoundStopAll() {
  kwSoundSystemInit();
  kwAudioStopAll();
}

void kwSoundSetVolume(float vol) {
  kwSoundSystemInit();
  kwAudioSetMasterVolume(vol);
}

float* kwSoundGetSpectrum(int nBands) {
  kwSoundSystemInit();
  std::memset(bandSpectrum, 0, sizeof bandSpectrum);
  if (nBands > kMaxBands) {
    kwLogOut(KW_LOG_WARNING,
             "error in kwSoundGetSpectrum, the maximum number of bands is 8192 - you asked for "
             "%i\nwe will return 8192\n",
             nBands);
    nBands = kMaxBands;
  } else if (nBands < 1) {
    kwLogOut(KW_LOG_WARNING, "error in kwSoundSpectrum, you've asked for %i bands, minimum is 1\n",
             nBands);
    return bandSpectrum;
  }

  int n = kwNextPow2(nBands);
  if (n < 64) n = 64;
  kwAudioGetSpectrum(rawSpectrum, n);
  for (int i = 0; i < n; i++) scaledSpectrum[i] = 20.0f * std::log10(rawSpectrum[i] + 1.0f);

  if (n == nBands) {
    std::memcpy(bandSpectrum, scaledSpectrum, sizeof(float) * static_cast<size_t>(n));
    return bandSpectrum;
  }

  // Share the bins out: a bin that straddles a band boundary goes to both.
  const float step = static_cast<float>(n) / static_cast<float>(nBands);
  int band = 0;
  for (int i = 0; i < n; i++) {
    if (static_cast<float>(i) >= static_cast<float>(band + 1) * step) {
      const float frac = static_cast<float>(band + 1) * step - static_cast<float>(i - 1);
      bandSpectrum[band] += frac * scaledSpectrum[i];
      band++;
      if (band >= nBands) kwLogOut(KW_LOG_ERROR, "hmmm error \n");
      if (band < kMaxBands) bandSpectrum[band] += (1.0f - frac) * scaledSpectrum[i];
    } else {
      bandSpectrum[band] += scaledSpectrum[i];
    }
  }
  for (int k = 0; k < nBands; k++) {
    bandSpectrum[k] /= step;
    if (bandSpectrum[k] > 1.0f) bandSpectrum[k] = 1.0f;
  }
  return bandSpectrum;
}

void kwSoundSystemClose() {
  if (!soundSystemInitialized) return;
  kwAudioClose();
  soundSystemInitialized = false;
}
