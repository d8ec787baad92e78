// Internal: what the sound engine's files share. The engine is split along
// its threads: kwaudioengine.cpp (the system, sounds' handles and channels,
// on the main thread), kwaudiomixer.cpp (the mixer, on the output's thread),
// kwaudiosounds.cpp (loading), kwaudiostreamsource.cpp (a stream's decoder
// thread) and kwaudiospectrum.cpp; the outputs are below kwaudiosink.h.
// See kwaudioengine.cpp for who owns what.
#pragma once

#include <fftw3.h>
#include <samplerate.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/kwaudiodecoder.h"
#include "platform/audio/kwaudioengine.h"
#include "platform/audio/kwaudiosink.h"

namespace kwaudio {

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

  void run();  // kwaudiostreamsource.cpp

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

}  // namespace kwaudio

// ----------------------------------------------------------------------------
// Sounds
// ----------------------------------------------------------------------------

struct kwAudioSoundData {
  std::uint32_t id = 0;
  bool stream = false;
  int channels = 0;
  int rate = 0;
  std::uint64_t length = 0;
  std::vector<float> samples;                     // a sample's frames, interleaved
  std::unique_ptr<kwaudio::StreamSource> source;  // a stream's decoder

  // Main thread: the channel a stream plays on, and whether its decoder
  // still holds the start of the file untouched.
  kwAudioChannel streamChannel;
  bool pristine = true;
  bool released = false;
};

namespace kwaudio {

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

inline std::uint64_t packStatus(unsigned position, std::uint32_t serial, std::uint32_t generation) {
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

extern System sys;
extern std::uint32_t soundCounter;  // sounds loaded in the process

// The mixer (kwaudiomixer.cpp), on the output's thread.
void applyCommands();
long converterInput(void* userData, float** data);
// The outputs' render callback.
void render(float* out, int frames, void*);

// The main thread's side (kwaudioengine.cpp).
void send(const Command& command);
kwAudioSoundData* current(const kwAudioSound& sound);
void reclaim();

// The spectrum's FFTW plans (kwaudiospectrum.cpp).
void makeSpectrumPlans();
void freeSpectrumPlans();

}  // namespace kwaudio
