// The sound engine's mixer: applies main's commands, converts each voice to
// the output's rate with libsamplerate, sums the voices and keeps the left
// channel for the spectrum. Runs on the output's thread (a device's, JACK's,
// the timer's, the frame loop's under a fixed step, or the caller's offline),
// never on two at once; allocates, locks and reads nothing on the way.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/audio/kwaudioengineinternal.h"

namespace kwaudio {

namespace {

void publish(int index, const Voice& voice) {
  const double head = std::max(0.0, voice.playhead);
  const unsigned position =
      static_cast<unsigned>(std::min<double>(head, static_cast<double>(0xffffffffu)));
  sys.published[index].status.store(packStatus(position, voice.serial, voice.generation),
                                    std::memory_order_release);
}

void endVoice(int index, Voice& voice) {
  voice.active = false;
  voice.sound = nullptr;
  sys.published[index].endedGeneration.store(voice.generation, std::memory_order_release);
}

// Restarts the converter at the voice's playhead.
void rewindConverter(Voice& voice) {
  src_reset(voice.converter);
  voice.readFrame = static_cast<std::int64_t>(voice.playhead);
}

long sampleInput(Voice& voice, float** data) {
  const kwAudioSoundData& sound = *voice.sound;
  const std::int64_t length = static_cast<std::int64_t>(sound.length);
  const int channels = sound.channels;
  if (voice.frequency > 0) {
    if (voice.readFrame >= length) {
      if (!voice.loop || length == 0) return 0;
      voice.readFrame = 0;
    }
    const long frames =
        static_cast<long>(std::min<std::int64_t>(length - voice.readFrame, kMixFrames));
    *data = const_cast<float*>(sound.samples.data()) + voice.readFrame * channels;
    voice.readFrame += frames;
    return frames;
  }
  if (voice.readFrame <= 0) {
    if (!voice.loop || length == 0) return 0;
    voice.readFrame = length;
  }
  const long frames = static_cast<long>(std::min<std::int64_t>(voice.readFrame, kMixFrames));
  for (long i = 0; i < frames; i++) {
    const float* from = sound.samples.data() + (voice.readFrame - 1 - i) * channels;
    for (int c = 0; c < channels; c++) voice.reversed[i * channels + c] = from[c];
  }
  voice.readFrame -= frames;
  *data = voice.reversed.data();
  return frames;
}

}  // namespace

long converterInput(void* userData, float** data) {
  Voice& voice = *static_cast<Voice*>(userData);
  if (!voice.sound) return 0;
  if (voice.sound->stream) return voice.sound->source->next(data, voice.loop);
  return sampleInput(voice, data);
}

namespace {

void startVoice(const Command& command) {
  Voice& voice = sys.voices[command.index];
  voice.active = true;
  voice.generation = command.generation;
  voice.serial = command.serial;
  voice.sound = command.sound;
  voice.volume = 1;
  voice.pan = 0.5f;
  voice.frequency = static_cast<float>(command.sound->rate);
  voice.paused = command.value != 0;
  voice.loop = false;
  voice.playhead = 0;
  voice.converter = voice.converters[command.sound->channels - 1];
  rewindConverter(voice);
  if (voice.sound->stream) voice.sound->source->follow(command.epoch);
  publish(command.index, voice);
}

}  // namespace

// Applies what main has sent since the last block.
void applyCommands() {
  Command command;
  while (sys.commands.pop(command)) {
    if (command.op == Op::play) {
      startVoice(command);
      continue;
    }
    if (command.op == Op::stopAll) {
      for (int i = 0; i < static_cast<int>(sys.voices.size()); i++) {
        if (sys.voices[i].active) endVoice(i, sys.voices[i]);
      }
      continue;
    }
    if (command.op == Op::masterVolume) {
      sys.masterVolume = command.value;
      continue;
    }
    if (command.op == Op::release) {
      for (int i = 0; i < static_cast<int>(sys.voices.size()); i++) {
        if (sys.voices[i].active && sys.voices[i].sound == command.sound)
          endVoice(i, sys.voices[i]);
      }
      sys.retired.push(command.sound);
      continue;
    }
    Voice& voice = sys.voices[command.index];
    if (!voice.active || voice.generation != command.generation) continue;
    switch (command.op) {
      case Op::stop:
        endVoice(command.index, voice);
        break;
      case Op::volume:
        voice.volume = command.value;
        break;
      case Op::pan:
        voice.pan = command.value;
        break;
      case Op::paused:
        voice.paused = command.value != 0;
        break;
      case Op::loop:
        voice.loop = command.value != 0;
        break;
      case Op::frequency:
        // A sample turning round starts reading from where it is heard.
        if (!voice.sound->stream && (voice.frequency > 0) != (command.value > 0)) {
          voice.frequency = command.value;
          rewindConverter(voice);
        }
        voice.frequency = command.value;
        break;
      case Op::seek:
        voice.playhead = static_cast<double>(command.frame);
        voice.serial = command.serial;
        rewindConverter(voice);
        if (voice.sound->stream) voice.sound->source->follow(command.epoch);
        publish(command.index, voice);
        break;
      default:
        break;
    }
  }
}

namespace {

// The left and right gains of a voice.
void voiceGains(const Voice& voice, float& left, float& right) {
  const float pan = std::clamp(voice.pan, 0.0f, 1.0f);
  const float volume =
      std::clamp(voice.volume, 0.0f, 1.0f) * std::clamp(sys.masterVolume, 0.0f, 1.0f);
  left = std::cos(pan * kHalfPi);
  right = std::sin(pan * kHalfPi);
  if (voice.sound->channels == 2) {
    left = std::min(1.0f, left * 1.41421356f);
    right = std::min(1.0f, right * 1.41421356f);
  }
  left *= volume;
  right *= volume;
}

// Mixes one voice into out for frames frames.
void mixVoice(int index, Voice& voice, float* out, int frames) {
  const kwAudioSoundData& sound = *voice.sound;
  if (sound.length == 0) {
    endVoice(index, voice);
    return;
  }
  if (voice.paused || voice.frequency == 0 || (sound.stream && voice.frequency < 0)) return;
  const double speed = std::fabs(voice.frequency) / sys.rate;
  const double ratio = std::clamp(1.0 / speed, kMinRatio, kMaxRatio);
  const double step = 1.0 / ratio;  // frames of the sound per output frame
  if (sound.stream) {
    const long need = static_cast<long>(std::ceil(frames * step)) + 4;
    // Offline renders wait for the decoder (for at most two seconds); live
    // output plays a moment of silence instead.
    for (int waited = 0; !sound.source->ready(need, voice.loop); waited++) {
      if (!sys.offlineWaits || waited == 10000) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // Without looping, the voice ends where the sound does, whatever the
  // converter has read ahead.
  const bool forward = voice.frequency > 0;
  const double length = static_cast<double>(sound.length);
  long wanted = frames;
  if (!voice.loop) {
    const double remaining = forward ? length - voice.playhead : voice.playhead;
    wanted = static_cast<long>(std::min<double>(frames, std::ceil(remaining / step - 1e-9)));
  }
  const long made =
      wanted > 0 ? src_callback_read(voice.converter, ratio, wanted, voice.out.data()) : 0;
  float left, right;
  voiceGains(voice, left, right);
  const float* in = voice.out.data();
  if (sound.channels == 1) {
    for (long i = 0; i < made; i++) {
      out[i * 2] += left * in[i];
      out[i * 2 + 1] += right * in[i];
    }
  } else {
    for (long i = 0; i < made; i++) {
      out[i * 2] += left * in[i * 2];
      out[i * 2 + 1] += right * in[i * 2 + 1];
    }
  }
  const double moved = static_cast<double>(made) * step;
  voice.playhead += forward ? moved : -moved;
  if (voice.loop && length > 0) {
    voice.playhead = std::fmod(voice.playhead, length);
    if (voice.playhead < 0) voice.playhead += length;
  } else {
    voice.playhead = std::clamp(voice.playhead, 0.0, length);
  }
  const bool atEnd = !voice.loop && (forward ? voice.playhead >= length : voice.playhead <= 0);
  if (made < frames || atEnd) {
    endVoice(index, voice);
    return;
  }
  publish(index, voice);
}

// Keeps the left channel of a mixed chunk for the spectrum.
void keepForSpectrum(const float* out, int frames) {
  std::uint64_t written = sys.spectrumWritten.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; i++, written++) {
    sys.spectrumRing[written % kSpectrumRing].store(out[i * 2], std::memory_order_relaxed);
  }
  sys.spectrumWritten.store(written, std::memory_order_release);
}

// Fills out with frames stereo frames of everything playing.
void mix(float* out, int frames) {
  applyCommands();
  while (frames > 0) {
    const int chunk = std::min(frames, kMixFrames);
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(chunk));
    for (int i = 0; i < static_cast<int>(sys.voices.size()); i++) {
      Voice& voice = sys.voices[i];
      if (voice.active) mixVoice(i, voice, out, chunk);
    }
    keepForSpectrum(out, chunk);
    out += chunk * 2;
    frames -= chunk;
  }
  sys.mixes.fetch_add(1, std::memory_order_release);
}

}  // namespace

// The output's render callback.
void render(float* out, int frames, void*) {
  if (!sys.mixing.load(std::memory_order_acquire)) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  mix(out, frames);
}

}  // namespace kwaudio
