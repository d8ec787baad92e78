// The sound engine: channels, the mixer and the spectrum, above the outputs
// of kwaudiosink.h. This file holds the system and the channels, on the main
// thread; the mixer, loading, streams' decoders and the spectrum are the
// kwaudio*.cpp files beside it (kwaudioengineinternal.h).
//
// Depends on the decoders and outputs beside it, libsamplerate's callback
// interface (one converter per channel, made at open, so a speed change while
// playing is ramped by the converter) and FFTW (single precision).
//
// Threads. The calling (main) thread owns the channel table as the framework
// sees it: which channel is taken, by which generation, since when. The mixer
// runs on the output's thread (JACK's, a device's, the timer's; never two at
// once), on the caller's thread for offline renders, or on the main thread
// inside the frame loop's step, and owns the voices. Main sends commands
// through a single-producer, single-consumer queue; the mixer publishes each channel's
// position and end through atomics, and hands released sounds back through a
// second queue, so main frees them once the mixer has let go. Each stream has
// a decoder thread that fills a ring of blocks ahead of the mixer; the mixer
// reads it without locking, and the decoder polls for room. Nothing on the
// mixer's thread allocates, locks, or touches a file.
#include "platform/audio/kwaudioengine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/audio/kwaudioengineinternal.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/log/kwlogcore.h"

namespace kwaudio {

System sys;
std::uint32_t soundCounter = 0;

// ----------------------------------------------------------------------------
// Main-thread helpers
// ----------------------------------------------------------------------------

// Whether the mixer runs on a thread of its own (not offline, not stepped).
bool mixerRuns() { return sys.sink && !sys.offline && !sys.sink->stepped(); }

void send(const Command& command) {
  while (!sys.commands.push(command)) {
    // Full: with no mixer thread the caller mixes nothing but applies the
    // commands itself; otherwise the mixer takes some at its next block.
    if (!mixerRuns()) {
      applyCommands();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

Command make(Op op, const kwAudioChannel& channel, float value = 0) {
  Command command{};
  command.op = op;
  command.index = channel.index;
  command.generation = channel.generation;
  command.value = value;
  return command;
}

// The channel's entry when the handle is current and the channel has not
// stopped or ended; null otherwise.
ChannelInfo* live(const kwAudioChannel& channel) {
  if (!sys.open || channel.system != sys.serial || channel.index < 0 ||
      channel.index >= static_cast<int>(sys.channels.size())) {
    return nullptr;
  }
  ChannelInfo& info = sys.channels[channel.index];
  if (!info.active || info.generation != channel.generation) return nullptr;
  if (sys.published[channel.index].endedGeneration.load(std::memory_order_acquire) ==
      channel.generation) {
    info.active = false;
    return nullptr;
  }
  return &info;
}

// The sound a handle names, while it is loaded and not released.
kwAudioSoundData* current(const kwAudioSound& sound) {
  if (!sys.open || !sound.sound) return nullptr;
  for (const auto& held : sys.sounds) {
    if (held->id == sound.id) return held->released ? nullptr : held.get();
  }
  return nullptr;
}

// Frees the sounds the mixer has let go of.
void reclaim() {
  kwAudioSoundData* sound;
  while (sys.retired.pop(sound)) {
    auto found = std::find_if(sys.sounds.begin(), sys.sounds.end(),
                              [sound](const auto& held) { return held.get() == sound; });
    if (found != sys.sounds.end()) sys.sounds.erase(found);
  }
}

// A channel for a new play: a free one, else the one started earliest.
int takeChannel() {
  int earliest = 0;
  for (int i = 0; i < static_cast<int>(sys.channels.size()); i++) {
    const ChannelInfo& info = sys.channels[i];
    if (!live(kwAudioChannel{i, info.generation, sys.serial})) return i;
    if (info.startOrder < sys.channels[earliest].startOrder) earliest = i;
  }
  return earliest;
}

}  // namespace kwaudio

using namespace kwaudio;

namespace {

kwAudioOutput nextOutput = kwAudioOutput::device;
std::uint32_t systemCounter = 0;

kwAudioSinkOptions sinkOptions() {
  kwAudioSinkOptions options;
  options.name = "kitewire-sound";  // JACK's client name
  options.render = render;
  options.preferredRate = kDefaultRate;
  options.blockFrames = 512;
  options.fallbackLine = "kwSoundPlayer: the audio server has gone, sounds play silently";
  return options;
}

// The step has started: the mixer moves from its output's thread to the frame
// loop. Voices, positions and queued commands stay as they are; once the old
// output is gone nothing else runs the mixer, and the rate the voices are
// converted to becomes the step's.
void switchToStep(void*) {
  if (!sys.open || sys.offline || sys.sink->stepped()) return;
  sys.sink.reset();
  sys.sink = kwOpenStepSink(sinkOptions());
  sys.rate = sys.sink->rate();
  sys.offlineWaits = true;
}

}  // namespace

// ----------------------------------------------------------------------------
// The system
// ----------------------------------------------------------------------------

void kwAudioSetOutput(kwAudioOutput output) { nextOutput = output; }

void kwAudioOpen(int channels) {
  if (sys.open) return;
  channels = std::clamp(channels, 1, 256);
  sys.serial = ++systemCounter;
  sys.output = nextOutput;
  sys.rate = kDefaultRate;
  sys.channels.assign(static_cast<size_t>(channels), ChannelInfo{});
  sys.startCounter = 0;
  sys.published.reset(new Published[channels]);
  sys.spectrumRing.reset(new std::atomic<float>[kSpectrumRing]);
  for (int i = 0; i < kSpectrumRing; i++) sys.spectrumRing[i].store(0, std::memory_order_relaxed);
  sys.spectrumWritten = 0;
  sys.masterVolume = 1;
  sys.voices.clear();
  sys.voices.resize(static_cast<size_t>(channels));
  for (Voice& voice : sys.voices) {
    for (int channels = 1; channels <= 2; channels++) {
      int error = 0;
      voice.converters[channels - 1] =
          src_callback_new(converterInput, SRC_LINEAR, channels, &error, &voice);
    }
    voice.converter = voice.converters[1];
    voice.out.resize(kMixFrames * 2);
    voice.reversed.resize(kMixFrames * 2);
  }
  makeSpectrumPlans();
  sys.open = true;

  // Stepped, streams are waited for as offline: each frame's mix is the same
  // in every run.
  sys.offlineWaits = sys.output == kwAudioOutput::offline || kwAudioStepActive();
  if (sys.output == kwAudioOutput::offline) {
    auto offline = std::make_unique<kwOfflineSink>(sinkOptions());
    sys.offline = offline.get();
    sys.sink = std::move(offline);
  } else if (kwAudioStepActive()) {
    sys.sink = kwOpenStepSink(sinkOptions());
  } else {
    if (sys.output == kwAudioOutput::device) {
      sys.sink = kwOpenSystemSink(sinkOptions());
      if (!sys.sink) {
        kwLogOut(KW_LOG_WARNING, "kwSoundPlayer: no audio output found, sounds play silently\n");
        sys.output = kwAudioOutput::timer;
      }
    }
    if (sys.output == kwAudioOutput::timer) sys.sink = kwOpenTimerSink(sinkOptions());
    kwAudioStepListen(switchToStep, nullptr);
  }
  sys.rate = sys.sink->rate();
  sys.mixing.store(true, std::memory_order_release);
}

void kwAudioClose() {
  if (!sys.open) return;
  kwAudioStepUnlisten(switchToStep, nullptr);
  sys.sink.reset();
  sys.offline = nullptr;
  sys.mixing.store(false, std::memory_order_relaxed);
  // Pairs with the last block's count: what the mixer wrote is seen here.
  (void)sys.mixes.load(std::memory_order_acquire);
  // Nothing mixes any more: what was sent is applied here, then everything goes.
  applyCommands();
  sys.sounds.clear();
  kwAudioSoundData* ignored;
  while (sys.retired.pop(ignored)) {
  }
  for (Voice& voice : sys.voices) {
    for (SRC_STATE* converter : voice.converters) src_delete(converter);
  }
  sys.voices.clear();
  sys.channels.clear();
  sys.published.reset();
  sys.spectrumRing.reset();
  freeSpectrumPlans();
  sys.open = false;
}

bool kwAudioIsOpen() { return sys.open; }

void kwAudioUpdate() {
  if (sys.open) reclaim();
}

int kwAudioOutputRate() { return sys.rate; }

bool kwAudioUsesTimer() { return sys.open && !sys.offline && sys.sink->silent(); }

void kwAudioStopAll() {
  if (!sys.open) return;
  for (ChannelInfo& info : sys.channels) info.active = false;
  Command command{};
  command.op = Op::stopAll;
  send(command);
}

void kwAudioSetMasterVolume(float volume) {
  if (!sys.open) return;
  Command command{};
  command.op = Op::masterVolume;
  command.value = volume;
  send(command);
}

// ----------------------------------------------------------------------------
// Channels
// ----------------------------------------------------------------------------

kwAudioChannel kwAudioPlay(kwAudioSound sound, bool paused) {
  kwAudioSoundData* data = current(sound);
  if (!data) return {};
  reclaim();
  if (data->stream) kwAudioStop(data->streamChannel);
  const int index = takeChannel();
  ChannelInfo& info = sys.channels[index];
  info.generation++;
  info.active = true;
  info.startOrder = ++sys.startCounter;
  info.sound = data;
  info.frequency = static_cast<float>(data->rate);
  info.seekSerial++;
  info.seekFrame = 0;
  const kwAudioChannel channel{index, info.generation, sys.serial};

  Command command = make(Op::play, channel, paused ? 1.0f : 0.0f);
  command.sound = data;
  command.serial = info.seekSerial;
  if (data->stream) {
    // A stream's decoder is already at the start until it is first played.
    command.epoch = data->pristine ? 0 : data->source->request(0);
    data->pristine = false;
    data->streamChannel = channel;
  }
  send(command);
  return channel;
}

bool kwAudioIsPlaying(kwAudioChannel channel) { return live(channel) != nullptr; }

void kwAudioStop(kwAudioChannel channel) {
  ChannelInfo* info = live(channel);
  if (!info) return;
  info->active = false;
  send(make(Op::stop, channel));
}

float kwAudioGetFrequency(kwAudioChannel channel) {
  const ChannelInfo* info = live(channel);
  return info ? info->frequency : 0.0f;
}

void kwAudioSetFrequency(kwAudioChannel channel, float frequency) {
  ChannelInfo* info = live(channel);
  if (!info || !std::isfinite(frequency)) return;
  info->frequency = frequency;
  send(make(Op::frequency, channel, frequency));
}

void kwAudioSetVolume(kwAudioChannel channel, float volume) {
  if (live(channel) && !std::isnan(volume)) send(make(Op::volume, channel, volume));
}

void kwAudioSetPan(kwAudioChannel channel, float pan) {
  if (live(channel) && !std::isnan(pan)) send(make(Op::pan, channel, pan));
}

void kwAudioSetPaused(kwAudioChannel channel, bool paused) {
  if (live(channel)) send(make(Op::paused, channel, paused ? 1.0f : 0.0f));
}

void kwAudioSetLoop(kwAudioChannel channel, bool loop) {
  if (live(channel)) send(make(Op::loop, channel, loop ? 1.0f : 0.0f));
}

void kwAudioSetPosition(kwAudioChannel channel, unsigned int frame) {
  ChannelInfo* info = live(channel);
  if (!info) return;
  // Past the end: where a play that ran out would stand.
  frame = static_cast<unsigned int>(std::min<std::uint64_t>(frame, info->sound->length));
  info->seekSerial++;
  info->seekFrame = frame;
  Command command = make(Op::seek, channel);
  command.frame = frame;
  command.serial = info->seekSerial;
  if (info->sound->stream) command.epoch = info->sound->source->request(frame);
  send(command);
}

unsigned int kwAudioGetPosition(kwAudioChannel channel) {
  const ChannelInfo* info = live(channel);
  if (!info) return 0;
  const std::uint64_t status = sys.published[channel.index].status.load(std::memory_order_acquire);
  const bool current = (status >> 48) == (channel.generation & 0xffff) &&
                       ((status >> 32) & 0xffff) == (info->seekSerial & 0xffff);
  // Until the mixer has taken the last start or seek, it is where it was sent.
  return current ? static_cast<unsigned int>(status & 0xffffffffu) : info->seekFrame;
}

bool kwAudioRenderOffline(float* out, int frames) {
  if (!sys.open || !sys.offline || frames < 0) return false;
  sys.offline->pull(out, frames);
  return true;
}
