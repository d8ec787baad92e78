// The sound engine: channels, the mixer and the spectrum, above the outputs
// of kwaudiosink.h.
//
// Depends on the decoders and outputs beside it, libsamplerate's callback
// interface (one converter per channel, made at open, so a speed change while
// playing is ramped by the converter) and FFTW (single precision).
//
// Threads. The calling (main) thread owns the channel table as the framework
// sees it: which channel is taken, by which generation, since when. The mixer
// runs on the output's thread (JACK's, a device's, the timer's; never two at
// once), or on the caller's thread for offline renders, and owns the voices. Main sends commands
// through a single-producer, single-consumer queue; the mixer publishes each channel's position and
// end through atomics, and hands released sounds back through a second queue, so main frees them
// once the mixer has let go. Each stream has a decoder thread that fills a ring of blocks ahead of
// the mixer; the mixer reads it without locking, and the decoder polls for room. Nothing on the
// mixer's thread allocates, locks, or touches a file.
#include "platform/audio/kwaudioengine.h"

#include <fftw3.h>
#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/audio/kwaudiodecoder.h"
#include "platform/audio/kwaudiosink.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Constants
// ----------------------------------------------------------------------------

constexpr int kDefaultRate = 44100;
constexpr int kMixFrames = 1024;          // the mixer works in chunks of at most this
constexpr int kSpectrumRing = 16384;      // latest left-channel samples kept
constexpr int kMaxSpectrum = 8192;        // magnitudes at most
constexpr int kStreamBlockFrames = 2048;  // frames per block of a stream's ring
constexpr int kStreamBlocks = 16;         // blocks per ring: 0.74 s at 44100 Hz
constexpr int kCommandCapacity = 4096;
constexpr double kMinRatio = 1.0 / 256.0;  // libsamplerate's limits
constexpr double kMaxRatio = 256.0;
constexpr float kHalfPi = 1.57079632679f;

// ----------------------------------------------------------------------------
// A lock-free queue for one producer thread and one consumer thread
// ----------------------------------------------------------------------------

template <typename T, int Capacity>
class SpscQueue {
 public:
  bool push(const T& item) {
    const unsigned tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    items_[tail % Capacity] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  bool pop(T& item) {
    const unsigned head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    item = items_[head % Capacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  T items_[Capacity];
  std::atomic<unsigned> head_{0};
  std::atomic<unsigned> tail_{0};
};

// ----------------------------------------------------------------------------
// Streams: a decoder thread filling a ring of blocks
// ----------------------------------------------------------------------------

struct StreamBlock {
  std::uint32_t epoch;  // which request (start or seek) the block answers
  std::uint64_t start;  // frame of the file at the block's first frame
  int frames;
  bool endsFile;  // the file's last frame is the block's last
  float data[kStreamBlockFrames * 2];
};

class StreamSource {
 public:
  explicit StreamSource(std::unique_ptr<kwAudioDecoder> decoder)
      : decoder_(std::move(decoder)), blocks_(new StreamBlock[kStreamBlocks]) {
    thread_ = std::thread([this] { run(); });
  }

  ~StreamSource() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Main thread: asks the decoder to start again from frame; the blocks it
  // makes from there carry the returned epoch.
  std::uint32_t request(std::uint64_t frame) {
    std::uint32_t epoch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      epoch = ++requestEpoch_;
      requestFrame_ = frame;
    }
    wake_.notify_one();
    return epoch;
  }

  // ---- Mixer thread only ----

  // Starts reading the blocks of an epoch; lets go of the block handed out.
  void follow(std::uint32_t epoch) {
    releaseHeld();
    wantedEpoch_ = epoch;
    pastEnd_ = false;
  }

  // Whether the ring holds need frames of the wanted epoch beyond the block
  // handed out, or (when not looping) the file's end, so that the converter
  // will not run dry before the file ends. Blocks of an earlier epoch that
  // the decoder finished after the last drop are passed over (next drops
  // them); blocks of a later one wait for the mixer to follow it.
  bool ready(long need, bool loop) {
    if (pastEnd_ && !loop) return true;
    dropStale();
    long frames = 0;
    const unsigned write = writeIndex_.load(std::memory_order_acquire);
    unsigned i = readIndex_.load(std::memory_order_relaxed) + (held_ ? 1 : 0);
    for (; i != write; i++) {
      const StreamBlock& block = blocks_[i % kStreamBlocks];
      if (block.epoch != wantedEpoch_) {
        if (earlier(block.epoch)) continue;
        return false;
      }
      frames += block.frames;
      if (frames >= need || (block.endsFile && !loop)) return true;
    }
    return false;
  }

  // libsamplerate's input: the next run of frames, or 0 at the file's end
  // when not looping. The frames stay valid until the next call.
  long next(float** data, bool loop) {
    releaseHeld();
    if (pastEnd_) {
      if (!loop) return 0;
      pastEnd_ = false;
    }
    dropStale();
    const unsigned read = readIndex_.load(std::memory_order_relaxed);
    if (read == writeIndex_.load(std::memory_order_acquire)) return 0;
    StreamBlock& block = blocks_[read % kStreamBlocks];
    if (block.epoch != wantedEpoch_) return 0;  // a later request's, not followed yet
    *data = block.data;
    held_ = true;
    pastEnd_ = block.endsFile;
    return block.frames;
  }

  int channels() const { return decoder_->channels(); }

 private:
  void releaseHeld() {
    if (!held_) return;
    held_ = false;
    readIndex_.store(readIndex_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // Whether epoch came before the wanted one (epochs count up and may wrap).
  bool earlier(std::uint32_t epoch) const {
    return static_cast<std::int32_t>(epoch - wantedEpoch_) < 0;
  }

  // Skips blocks made for an earlier request. Those of a later request, made
  // before the mixer follows it, are kept for it.
  void dropStale() {
    if (held_) return;
    const unsigned write = writeIndex_.load(std::memory_order_acquire);
    unsigned read = readIndex_.load(std::memory_order_relaxed);
    while (read != write && earlier(blocks_[read % kStreamBlocks].epoch)) read++;
    readIndex_.store(read, std::memory_order_release);
  }

  // ---- Decoder thread ----

  void run() {
    std::uint32_t epoch = 0;
    std::uint64_t position = 0;
    bool idle = false;  // after a file end that cannot wrap (an empty file)
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (requestEpoch_ != epoch) {
        epoch = requestEpoch_;
        position = requestFrame_;
        lock.unlock();
        idle = !decoder_->seek(position);
        lock.lock();
        continue;
      }
      const unsigned write = writeIndex_.load(std::memory_order_relaxed);
      if (idle || write - readIndex_.load(std::memory_order_acquire) == kStreamBlocks) {
        wake_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      lock.unlock();
      StreamBlock& block = blocks_[write % kStreamBlocks];
      int frames = 0;
      bool end = false;
      while (frames < kStreamBlockFrames) {
        const long got =
            decoder_->read(block.data + frames * decoder_->channels(), kStreamBlockFrames - frames);
        if (got <= 0) {
          end = true;  // a decoding error ends the file where it happens
          break;
        }
        frames += static_cast<int>(got);
      }
      if (!end && position + static_cast<std::uint64_t>(frames) >= decoder_->frames()) end = true;
      block.epoch = epoch;
      block.start = position;
      block.frames = frames;
      block.endsFile = end;
      writeIndex_.store(write + 1, std::memory_order_release);
      position += static_cast<std::uint64_t>(frames);
      if (end) {
        // Go on from the start, ready for a loop.
        position = 0;
        idle = decoder_->frames() == 0 || !decoder_->seek(0);
      }
      lock.lock();
    }
  }

  std::unique_ptr<kwAudioDecoder> decoder_;
  std::unique_ptr<StreamBlock[]> blocks_;
  std::atomic<unsigned> writeIndex_{0};  // blocks made; written by the decoder
  std::atomic<unsigned> readIndex_{0};   // blocks done with; written by the mixer

  std::mutex mutex_;  // main and decoder threads only
  std::condition_variable wake_;
  std::uint32_t requestEpoch_ = 0;
  std::uint64_t requestFrame_ = 0;
  bool quit_ = false;
  std::thread thread_;

  // Mixer thread only.
  std::uint32_t wantedEpoch_ = 0;
  bool held_ = false;
  bool pastEnd_ = false;
};

}  // namespace

// ----------------------------------------------------------------------------
// Sounds
// ----------------------------------------------------------------------------

struct kwAudioSoundData {
  std::uint32_t id = 0;
  bool stream = false;
  int channels = 0;
  int rate = 0;
  std::uint64_t length = 0;
  std::vector<float> samples;            // a sample's frames, interleaved
  std::unique_ptr<StreamSource> source;  // a stream's decoder

  // Main thread: the channel a stream plays on, and whether its decoder
  // still holds the start of the file untouched.
  kwAudioChannel streamChannel;
  bool pristine = true;
  bool released = false;
};

namespace {

// ----------------------------------------------------------------------------
// Commands from main to the mixer
// ----------------------------------------------------------------------------

enum class Op {
  play,
  stop,
  stopAll,
  volume,
  pan,
  frequency,
  paused,
  loop,
  seek,
  masterVolume,
  release
};

struct Command {
  Op op;
  int index;
  std::uint32_t generation;
  float value;
  std::uint64_t frame;
  std::uint32_t serial;  // seek serial, published back with the position
  std::uint32_t epoch;   // a stream's epoch for play and seek
  kwAudioSoundData* sound;
};

// ----------------------------------------------------------------------------
// Channels: main's table and the mixer's voices
// ----------------------------------------------------------------------------

struct ChannelInfo {  // main thread
  std::uint32_t generation = 0;
  bool active = false;
  std::uint64_t startOrder = 0;
  kwAudioSoundData* sound = nullptr;
  float frequency = 0;
  std::uint32_t seekSerial = 0;
  unsigned int seekFrame = 0;
};

struct Published {  // written by the mixer, read by main
  // position (low 32 bits), seek serial (next 16), generation (top 16)
  std::atomic<std::uint64_t> status{0};
  std::atomic<std::uint32_t> endedGeneration{0};
};

struct Voice {  // mixer thread
  bool active = false;
  std::uint32_t generation = 0;
  std::uint32_t serial = 0;
  kwAudioSoundData* sound = nullptr;
  float volume = 1;
  float pan = 0.5f;
  float frequency = 0;
  bool paused = false;
  bool loop = false;
  double playhead = 0;             // frame of the sound heard now
  std::int64_t readFrame = 0;      // a sample's next frame for the converter
  SRC_STATE* converters[2] = {};   // for mono and for stereo sounds
  SRC_STATE* converter = nullptr;  // the one the sound needs
  std::vector<float> out;          // the converter's output, kMixFrames stereo frames
  std::vector<float> reversed;     // a sample's frames backwards, for the converter
};

std::uint64_t packStatus(unsigned position, std::uint32_t serial, std::uint32_t generation) {
  return std::uint64_t{position} | (std::uint64_t{serial & 0xffff} << 32) |
         (std::uint64_t{generation & 0xffff} << 48);
}

// ----------------------------------------------------------------------------
// The system
// ----------------------------------------------------------------------------

struct System {
  bool open = false;
  std::uint32_t serial = 0;
  kwAudioOutput output = kwAudioOutput::device;
  int rate = kDefaultRate;

  // Main thread.
  std::vector<ChannelInfo> channels;
  std::uint64_t startCounter = 0;
  std::vector<std::unique_ptr<kwAudioSoundData>> sounds;

  // Shared.
  SpscQueue<Command, kCommandCapacity> commands;
  SpscQueue<kwAudioSoundData*, kCommandCapacity * 2> retired;
  std::unique_ptr<Published[]> published;
  std::unique_ptr<std::atomic<float>[]> spectrumRing;
  std::atomic<std::uint64_t> spectrumWritten{0};
  std::atomic<std::uint64_t> mixes{0};  // blocks mixed; read at close

  // Mixer thread.
  std::vector<Voice> voices;
  float masterVolume = 1;
  bool offlineWaits = false;

  // The output, and the same as an offline one when it is.
  std::unique_ptr<kwAudioSink> sink;
  kwOfflineSink* offline = nullptr;
  std::atomic<bool> mixing{false};  // set once rate is; an output's first pulls may come sooner

  // Spectrum (main thread): FFTW buffers and one plan per size.
  float* fftIn = nullptr;
  fftwf_complex* fftOut = nullptr;
  fftwf_plan plans[16] = {};
  std::vector<float> hann;  // periodic Hann window of kSpectrumRing points
};

System sys;
kwAudioOutput nextOutput = kwAudioOutput::device;
std::uint32_t systemCounter = 0;
std::uint32_t soundCounter = 0;

// ----------------------------------------------------------------------------
// The mixer (mixer thread)
// ----------------------------------------------------------------------------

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

long converterInput(void* userData, float** data) {
  Voice& voice = *static_cast<Voice*>(userData);
  if (!voice.sound) return 0;
  if (voice.sound->stream) return voice.sound->source->next(data, voice.loop);
  return sampleInput(voice, data);
}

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

// ----------------------------------------------------------------------------
// Outputs
// ----------------------------------------------------------------------------

// The output's render callback.
void render(float* out, int frames, void*) {
  if (!sys.mixing.load(std::memory_order_acquire)) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  mix(out, frames);
}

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

void makeSpectrumPlans() {
  sys.fftIn = fftwf_alloc_real(kSpectrumRing);
  sys.fftOut = fftwf_alloc_complex(kSpectrumRing / 2 + 1);
  for (int size = 128, k = 0; size <= kSpectrumRing; size *= 2, k++) {
    sys.plans[k] = fftwf_plan_dft_r2c_1d(size, sys.fftIn, sys.fftOut, FFTW_ESTIMATE);
  }
  sys.hann.resize(kSpectrumRing);
  for (int n = 0; n < kSpectrumRing; n++) {
    sys.hann[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * n / kSpectrumRing));
  }
}

void freeSpectrumPlans() {
  for (fftwf_plan& plan : sys.plans) {
    if (plan) fftwf_destroy_plan(plan);
    plan = nullptr;
  }
  fftwf_free(sys.fftIn);
  fftwf_free(sys.fftOut);
  sys.fftIn = nullptr;
  sys.fftOut = nullptr;
}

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
// Sounds
// ----------------------------------------------------------------------------

namespace {

// Decodes a whole file into samples, growing with what decodes: a header may
// declare far more than the file holds. False when the file ends before the
// length it declares, or breaks.
bool decodeWhole(kwAudioDecoder& decoder, std::uint64_t length, std::vector<float>& samples) {
  constexpr long kChunk = 65536;
  const size_t channels = static_cast<size_t>(decoder.channels());
  std::vector<float> chunk(kChunk * channels);
  samples.reserve(std::min<std::uint64_t>(length, kChunk * 16) * channels);
  std::uint64_t done = 0;
  while (done < length) {
    const long want = static_cast<long>(std::min<std::uint64_t>(length - done, kChunk));
    const long got = decoder.read(chunk.data(), want);
    if (got <= 0) return false;
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
    done += static_cast<std::uint64_t>(got);
  }
  samples.shrink_to_fit();
  return true;
}

std::unique_ptr<kwAudioSoundData> loadSound(const char* path, bool stream, std::string* why) {
  std::unique_ptr<kwAudioDecoder> decoder = kwAudioDecoder::open(path);
  if (!decoder || decoder->frames() > 0xffffffffu) return nullptr;
  if (!stream && decoder->frames() > kwAudioMaxSampleFrames) {
    if (why) {
      *why = "it declares " + std::to_string(decoder->frames()) +
             " frames, more than a sound loaded whole may hold (" +
             std::to_string(kwAudioMaxSampleFrames) + "); load it as a stream";
    }
    return nullptr;
  }
  auto sound = std::make_unique<kwAudioSoundData>();
  sound->stream = stream;
  sound->channels = decoder->channels();
  sound->rate = decoder->sampleRate();
  sound->length = decoder->frames();
  if (!stream) {
    if (!decodeWhole(*decoder, sound->length, sound->samples)) return nullptr;
    return sound;
  }
  // The file must reach the end it announces.
  if (sound->length > 0) {
    float last[2];
    if (!decoder->seek(sound->length - 1) || decoder->read(last, 1) != 1 || !decoder->seek(0)) {
      return nullptr;
    }
  }
  sound->source = std::make_unique<StreamSource>(std::move(decoder));
  return sound;
}

}  // namespace

kwAudioSound kwAudioCreateSound(const char* path, bool stream, std::string* why) {
  kwAudioOpen(32);
  reclaim();
  try {
    std::unique_ptr<kwAudioSoundData> sound = loadSound(path, stream, why);
    if (!sound) return {};
    sys.sounds.reserve(sys.sounds.size() + 1);
    sound->id = ++soundCounter;
    kwAudioSound handle{sound.get(), sound->id};
    sys.sounds.push_back(std::move(sound));
    return handle;
  } catch (const std::bad_alloc&) {
    if (why) *why = "not enough memory to load it";
  } catch (const std::system_error&) {  // a stream's decoder thread could not start
    if (why) *why = "its decoder thread could not start";
  }
  return {};
}

std::string kwAudioWhyUnreadable(const char* path) { return kwAudioDecoder::whyUnreadable(path); }

void kwAudioReleaseSound(kwAudioSound sound) {
  kwAudioSoundData* data = current(sound);
  if (!data) return;
  reclaim();
  for (int i = 0; i < static_cast<int>(sys.channels.size()); i++) {
    if (sys.channels[i].sound == data) sys.channels[i].active = false;
  }
  data->released = true;
  Command command{};
  command.op = Op::release;
  command.sound = data;
  send(command);
}

unsigned int kwAudioSoundLength(kwAudioSound sound) {
  const kwAudioSoundData* data = current(sound);
  return data ? static_cast<unsigned int>(data->length) : 0;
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

// ----------------------------------------------------------------------------
// Spectrum and offline renders
// ----------------------------------------------------------------------------

void kwAudioGetSpectrum(float* magnitudes, int count) {
  if (!sys.open || count < 64 || count > kMaxSpectrum) return;
  const int size = count * 2;
  int plan = 0;
  while ((128 << plan) < size) plan++;
  const int stride = kSpectrumRing / size;
  const std::uint64_t written = sys.spectrumWritten.load(std::memory_order_acquire);
  const std::uint64_t first = written + kSpectrumRing - static_cast<std::uint64_t>(size);
  for (int n = 0; n < size; n++) {
    const float sample =
        sys.spectrumRing[(first + n) % kSpectrumRing].load(std::memory_order_relaxed);
    sys.fftIn[n] = sample * sys.hann[n * stride];
  }
  fftwf_execute(sys.plans[plan]);
  // A Hann window keeps half of a sine's amplitude and a real transform shows
  // half of it in each of two bins: size / 4 for a full-scale sine.
  const float scale = 4.0f / static_cast<float>(size);
  for (int k = 0; k < count; k++) {
    magnitudes[k] = scale * std::hypot(sys.fftOut[k][0], sys.fftOut[k][1]);
  }
}

bool kwAudioRenderOffline(float* out, int frames) {
  if (!sys.open || !sys.offline || frames < 0) return false;
  sys.offline->pull(out, frames);
  return true;
}
