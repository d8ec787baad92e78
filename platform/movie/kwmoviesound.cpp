// A movie's sound: its first audio stream, decoded on a thread of its own,
// resampled with libswresample to stereo floats and played through an output
// of the movie's own (kwaudiosink.h: JACK, else an RtAudio device).
//
// Pitch follows the rate: at rate r the stream is resampled to the device's
// rate divided by r, so it plays r times as fast. The sound follows the
// picture's clock: when the two drift apart by more than maxDrift (a jump, a
// change of rate, a slow start) the sound thread starts again at the
// picture's time. At a rate of 0 or below, or while the movie is inactive,
// the output is silent. The output opens on the first positive rate; without
// an audio server, or when the stream does not open, the movie stays silent.
// Prints nothing but the output's line when its JACK server goes away (the
// sound then plays on into the timer, silently).
//
// Under a fixed step (kwaudiostep.h) the output is the stepped one, opened on
// the main thread at the first positive rate, and the sound keeps to the
// movie's stepped time: the frame loop takes each frame's share of samples
// from the ring, waiting (for two seconds at most) for the decoder when it is
// behind, and the sound starts again only when it is off the picture's time
// by more than maxDrift, at once, so every run mixes the same samples. A movie
// already playing when the step starts moves to the stepped output where its
// sound stands.

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/audio/kwaudiosink.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/log/kwlogcore.h"
#include "platform/movie/kwmovieinternal.h"

namespace {

constexpr int outputChannels = 2;
constexpr unsigned int blockFrames = 512;
constexpr double bufferedSeconds = 0.5;  // decoded ahead of the output
constexpr double maxDrift = 0.15;        // seconds between sound and picture
constexpr double minResyncGap = 0.5;     // seconds between two restarts
constexpr double maxSoundRate = 8.0;     // faster than this is silent
constexpr auto stepWait = std::chrono::seconds(2);  // for the decoder, stepped

// What the step mixed last, and the movie clock's reading then (main thread
// only: the step pulls on the main thread). Until the clock moves on, the
// samples of that span of movie time are mixed already.
struct LastMix {
  double clock = -1;
  double seconds = 0;
};
LastMix lastMix;

void watchStep(float*, int frames, void*) {
  const double clock = kwMovieClockNow();
  if (clock != lastMix.clock) lastMix = {clock, 0.0};
  lastMix.seconds += static_cast<double>(frames) / kwAudioStepRate();
}

// Seconds of the step mixed since the movie clock last moved.
double mixedSinceClockMoved() { return kwMovieClockNow() == lastMix.clock ? lastMix.seconds : 0.0; }

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class FFmpegSound final : public kwMovieSound {
 public:
  explicit FFmpegSound(const kwMovieSource& source) : source_(source) {
    guard_.quit = &quit_;
    static const bool watching = (kwAudioStepAddSource(watchStep, nullptr), true);
    (void)watching;
    kwAudioStepListen(&FFmpegSound::stepStarted, this);
    thread_ = std::thread(&FFmpegSound::run, this);
  }

  ~FFmpegSound() override {
    kwAudioStepUnlisten(&FFmpegSound::stepStarted, this);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void follow(double timeSeconds, double rate, bool active, short volume) override {
    gain_ = static_cast<float>(std::max<short>(volume, 0)) / kwMovieFullVolume;
    const bool audible = active && rate > 0.0 && rate <= maxSoundRate;
    const bool stepped = kwAudioStepActive();
    if (audible && stepped) openStepOutput();
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasAudible = audible_;
    audible_ = audible;
    playing_ = audible;
    if (!audible) return;
    // Where the sound stands: the time of the next sample the output takes.
    // Stepped, once this frame's samples are mixed (in update and draw, not
    // in setup or an input handler), the next ones belong to the next frame.
    const double soundTime = stepped ? timeSeconds + rate * mixedSinceClockMoved() : timeSeconds;
    const double drift = std::fabs(ringTime_ - soundTime);
    const double clock = steadySeconds();
    const bool resync = drift > maxDrift && (stepped || clock - lastRestart_ > minResyncGap);
    if (!wasAudible || rate != rate_ || resync) {
      rate_ = rate;
      restartTime_ = soundTime;
      restartGeneration_++;
      lastRestart_ = clock;
      clearRingLocked(soundTime);
      decoderIdle_ = false;
      wake_.notify_all();
    }
  }

  kwMovieSoundStatus status() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return {true, deviceOpen_.load(), blocksWithSound_.load(), blocksSilent_.load(), ringTime_};
  }

 private:
  // --------------------------------------------------------------------------
  // Output side (the output's thread)

  static void render(float* out, int frames, void* self) {
    static_cast<FFmpegSound*>(self)->fill(out, static_cast<unsigned int>(frames));
  }

  void fill(float* out, unsigned int frames) {
    if (steppedOutput_) {
      fillStepped(out, frames);
      return;
    }
    const std::size_t wanted = static_cast<std::size_t>(frames) * outputChannels;
    std::size_t copied = 0;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && playing_ && ringSize_ > 0) {
      const float gain = gain_.load();
      copied = std::min(wanted, ringSize_);
      for (std::size_t i = 0; i < copied; i++) {
        out[i] = std::clamp(ring_[(ringRead_ + i) % ring_.size()] * gain, -1.0f, 1.0f);
      }
      ringRead_ = (ringRead_ + copied) % ring_.size();
      ringSize_ -= copied;
      ringTime_ += static_cast<double>(copied / outputChannels) * rate_ / deviceRate_;
    }
    if (lock.owns_lock()) lock.unlock();
    std::fill(out + copied, out + wanted, 0.0f);
    (copied > 0 ? blocksWithSound_ : blocksSilent_).fetch_add(1, std::memory_order_relaxed);
    wake_.notify_all();
  }

  // The frame loop's pull: all of the frame's share, waiting for the decoder
  // while it is behind, unless it has reached the end or stopped.
  void fillStepped(float* out, unsigned int frames) {
    const std::size_t wanted = static_cast<std::size_t>(frames) * outputChannels;
    std::size_t copied = 0;
    const auto deadline = std::chrono::steady_clock::now() + stepWait;
    std::unique_lock<std::mutex> lock(mutex_);
    const float gain = gain_.load();
    while (playing_ && copied < wanted) {
      if (ringSize_ == 0) {
        if (decoderIdle_ || quit_) break;
        wake_.notify_all();
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && ringSize_ == 0) break;
        continue;
      }
      const std::size_t n = std::min(wanted - copied, ringSize_);
      for (std::size_t i = 0; i < n; i++) {
        out[copied + i] = std::clamp(ring_[(ringRead_ + i) % ring_.size()] * gain, -1.0f, 1.0f);
      }
      ringRead_ = (ringRead_ + n) % ring_.size();
      ringSize_ -= n;
      ringTime_ += static_cast<double>(n / outputChannels) * rate_ / deviceRate_;
      copied += n;
      wake_.notify_all();
    }
    lock.unlock();
    std::fill(out + copied, out + wanted, 0.0f);
    (copied > 0 ? blocksWithSound_ : blocksSilent_).fetch_add(1, std::memory_order_relaxed);
  }

  kwAudioSinkOptions outputOptions() {
    kwAudioSinkOptions options;
    options.name = "kitewire-movie";  // JACK's client name
    options.render = &FFmpegSound::render;
    options.user = this;
    options.preferredRate = 48000;
    options.blockFrames = static_cast<int>(blockFrames);
    options.fallbackLine = "kwVideoPlayer: the audio server has gone, the movie plays on silently";
    return options;
  }

  // Sizes the ring for the output's rate; the output takes nothing until then.
  void useRateLocked(int rate) {
    deviceRate_ = rate;
    ring_.assign(static_cast<std::size_t>(deviceRate_ * bufferedSeconds * 2) * outputChannels,
                 0.0f);
    ringRead_ = 0;
    ringSize_ = 0;
  }

  // Main thread, stepped: the output opens as the movie first plays, so its
  // first frame is mixed whatever the sound thread is doing.
  void openStepOutput() {
    std::lock_guard<std::mutex> outputLock(outputMutex_);
    if (output_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      useRateLocked(kwAudioStepRate());
      steppedOutput_ = true;
    }
    output_ = kwOpenStepSink(outputOptions());
    std::lock_guard<std::mutex> lock(mutex_);
    deviceOpen_ = true;
    wake_.notify_all();  // a sound thread left without an output goes on
  }

  // Main thread, as the step starts: the device or timer output closes and
  // the stepped one takes over from where the sound stands.
  static void stepStarted(void* self) { static_cast<FFmpegSound*>(self)->moveToStep(); }

  void moveToStep() {
    std::lock_guard<std::mutex> outputLock(outputMutex_);
    if (!output_ || output_->stepped()) return;
    output_.reset();  // its thread has stopped once this returns
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const double time = ringTime_;
      useRateLocked(kwAudioStepRate());
      steppedOutput_ = true;
      if (audible_) {
        restartTime_ = time;
        restartGeneration_++;
        decoderIdle_ = false;
      }
      clearRingLocked(time);
      wake_.notify_all();
    }
    output_ = kwOpenStepSink(outputOptions());
  }

  void clearRingLocked(double timeSeconds) {
    ringRead_ = 0;
    ringSize_ = 0;
    ringTime_ = timeSeconds;
  }

  // --------------------------------------------------------------------------
  // Decoding side (the sound thread)

  void run() {
    openDevice();
    if (deviceOpen_ && openDecoder()) decodeLoop();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      decoderIdle_ = true;
      wake_.notify_all();
    }
    std::lock_guard<std::mutex> outputLock(outputMutex_);
    output_.reset();
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  void openDevice() {
    // Nothing is opened until the movie first plays with sound.
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_.load() || audible_; });
      if (quit_) return;
    }
    if (openSystemOutput()) return;
    kwLogOut(KW_LOG_WARNING, "kwVideoPlayer: no audio output found, the movie plays silently\n");
    // No output: the movie stays silent, unless a step starts and the main
    // thread opens the stepped output for it.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return quit_.load() || deviceOpen_.load(); });
  }

  bool openSystemOutput() {
    // Held throughout: a step that starts meanwhile moves the output once it
    // is open.
    std::lock_guard<std::mutex> outputLock(outputMutex_);
    if (output_) return true;  // stepped: opened on the main thread
    std::unique_ptr<kwAudioSink> output = kwOpenSystemSink(outputOptions());
    if (!output) return false;
    // Until the ring is made, the output takes nothing from it.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      useRateLocked(output->rate());
      if (output->stepped()) steppedOutput_ = true;  // the step is on
    }
    output_ = std::move(output);
    deviceOpen_ = true;
    return true;
  }

  bool openDecoder() {
    if (kwOpenDemuxer(source_, guard_, &format_) < 0) return false;
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0) return false;
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_) return false;
    if (avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
      return false;
    codec_->pkt_timebase = format_->streams[stream_]->time_base;
    return avcodec_open2(codec_, decoder, nullptr) >= 0;
  }

  // Seeks to the time and sets the resampler up for the rate.
  bool restart(double timeSeconds, double rate, int deviceRate) {
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Clamped before the conversion: a time out of range has no timestamp.
    const double clamped = std::clamp(timeSeconds, 0.0, 1e9);
    const int64_t target = start + av_rescale_q(static_cast<int64_t>(clamped * AV_TIME_BASE),
                                                AV_TIME_BASE_Q, stream->time_base);
    if (avformat_seek_file(format_, stream_, INT64_MIN, target, target, 0) < 0) {
      av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(codec_);
    skipUntil_ = timeSeconds;
    swr_free(&resampler_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int outRate = std::max(1, static_cast<int>(std::lround(deviceRate / rate)));
    if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLT, outRate, &codec_->ch_layout,
                            codec_->sample_fmt, codec_->sample_rate, 0, nullptr) < 0) {
      return false;
    }
    return swr_init(resampler_) >= 0;
  }

  void decodeLoop() {
    uint64_t generation = 0;
    bool ready = false;
    std::vector<float> converted;
    for (;;) {
      double time = 0.0;
      double rate = 1.0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Decode while the output is audible, the request is new or the ring has room.
        wake_.wait(lock, [&] {
          return quit_.load() || restartGeneration_ != generation ||
                 (audible_ && ready && ringSize_ < ring_.size() / 2);
        });
        if (quit_) return;
        if (restartGeneration_ != generation) {
          generation = restartGeneration_;
          time = restartTime_;
          rate = rate_;
          const int deviceRate = deviceRate_;
          lock.unlock();
          ready = restart(time, rate, deviceRate);
          continue;
        }
      }
      if (!decodeSome(generation, converted)) ready = false;  // the end: wait for a restart
    }
  }

  // Decodes one packet's worth into the ring. False at the end of the stream.
  bool decodeSome(uint64_t generation, std::vector<float>& converted) {
    guard_.arm(source_.network);
    if (av_read_frame(format_, packet_) < 0) return false;
    if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    while (avcodec_receive_frame(codec_, frame_) == 0) {
      const uint8_t** input = const_cast<const uint8_t**>(frame_->extended_data);
      int inputSamples = frame_->nb_samples;
      // Samples before the time asked for are skipped.
      if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
        const double frameTime =
            (frame_->best_effort_timestamp - start) * av_q2d(stream->time_base);
        const int skip = static_cast<int>(std::clamp((skipUntil_ - frameTime) * frame_->sample_rate,
                                                     0.0, static_cast<double>(inputSamples)));
        if (skip > 0) {
          if (skip == inputSamples) {
            av_frame_unref(frame_);
            continue;
          }
          uint8_t* shifted[AV_NUM_DATA_POINTERS] = {};
          const int bytes = av_get_bytes_per_sample(codec_->sample_fmt);
          const bool planar = av_sample_fmt_is_planar(codec_->sample_fmt);
          const int planes = planar ? frame_->ch_layout.nb_channels : 1;
          const int step = planar ? bytes : bytes * frame_->ch_layout.nb_channels;
          for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; p++) {
            shifted[p] = frame_->extended_data[p] + static_cast<std::ptrdiff_t>(skip) * step;
          }
          convertInto(converted, const_cast<const uint8_t**>(shifted), inputSamples - skip);
          av_frame_unref(frame_);
          if (!append(converted, generation)) return true;
          continue;
        }
      }
      convertInto(converted, input, inputSamples);
      av_frame_unref(frame_);
      if (!append(converted, generation)) return true;
    }
    return true;
  }

  void convertInto(std::vector<float>& converted, const uint8_t** input, int samples) {
    const int capacity = swr_get_out_samples(resampler_, samples);
    if (capacity <= 0) {
      converted.clear();
      return;
    }
    converted.resize(static_cast<std::size_t>(capacity) * outputChannels);
    uint8_t* output[1] = {reinterpret_cast<uint8_t*>(converted.data())};
    const int produced = swr_convert(resampler_, output, capacity, input, samples);
    converted.resize(static_cast<std::size_t>(std::max(produced, 0)) * outputChannels);
  }

  // Appends to the ring, waiting for room. False when a restart came first.
  bool append(const std::vector<float>& samples, uint64_t generation) {
    std::size_t done = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (done < samples.size()) {
      wake_.wait(lock, [&] {
        return quit_.load() || restartGeneration_ != generation || ringSize_ < ring_.size();
      });
      if (quit_ || restartGeneration_ != generation) return false;
      const std::size_t room = ring_.size() - ringSize_;
      const std::size_t n = std::min(room, samples.size() - done);
      for (std::size_t i = 0; i < n; i++) {
        ring_[(ringRead_ + ringSize_ + i) % ring_.size()] = samples[done + i];
      }
      ringSize_ += n;
      done += n;
      wake_.notify_all();  // a stepped output may be waiting for these
    }
    return true;
  }

  kwMovieSource source_;
  std::atomic<bool> quit_{false};
  kwReadGuard guard_;
  std::thread thread_;

  // Shared between the main thread, the sound thread and the output, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool audible_ = false;  // the movie plays forwards, active, at a rate with sound
  bool playing_ = false;  // the output takes samples
  double rate_ = 1.0;
  uint64_t restartGeneration_ = 0;
  double restartTime_ = 0.0;
  double lastRestart_ = 0.0;
  std::vector<float> ring_;
  std::size_t ringRead_ = 0;
  std::size_t ringSize_ = 0;
  double ringTime_ = 0.0;  // movie seconds of the sample at ringRead_
  int deviceRate_ = 48000;
  bool decoderIdle_ = false;                // the decoder is at the end, or gone, until a restart
  std::atomic<bool> steppedOutput_{false};  // the frame loop pulls the output

  std::atomic<float> gain_{1.0f};
  std::atomic<bool> deviceOpen_{false};
  std::atomic<long> blocksWithSound_{0};
  std::atomic<long> blocksSilent_{0};

  // The sound thread's, and the main thread's under a step; under outputMutex_.
  std::mutex outputMutex_;
  std::unique_ptr<kwAudioSink> output_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int stream_ = -1;
  double skipUntil_ = 0.0;
};

}  // namespace

std::unique_ptr<kwMovieSound> kwMovieSound::create(const kwMovieSource& source) {
  return std::make_unique<FFmpegSound>(source);
}
