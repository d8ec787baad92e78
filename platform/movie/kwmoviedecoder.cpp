// The movie's video decoder and its worker thread.
//
// The worker serves one request at a time: decode from a time, forwards or
// backwards, into the queue. Forwards it seeks back to a key frame at or
// before the time and decodes on, keeping one frame in hand until the next
// one tells where it ends. Backwards it walks the stream a group of pictures
// at a time: it seeks to a key frame before the earliest frame handed out so
// far, decodes forwards into a small cache the frames up to that one (keeping
// the latest when a group is longer than the cache) and queues them latest
// first. A newer request (a jump, a change of direction) supersedes the one
// in progress at the next frame.
#include <algorithm>
#include <chrono>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "platform/movie/kwmovieinternal.h"

namespace {

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr AVRational movieUnits{1, static_cast<int>(kwMovieTimeScale)};
// Frames in hand besides the queue and the reverse cache: the first frame, the
// worker's pending and next frames, the one the main thread draws.
constexpr int framesInHand = 4;

}  // namespace

// ----------------------------------------------------------------------------
// Read guard and demuxer
// ----------------------------------------------------------------------------

void kwReadGuard::arm(bool network) {
  deadline = network ? steadySeconds() + kwMovieNetworkTimeoutSeconds : 0.0;
}

int kwReadGuard::interrupted(void* opaque) {
  const kwReadGuard* guard = static_cast<const kwReadGuard*>(opaque);
  if (guard->quit && guard->quit->load()) return 1;
  const double deadline = guard->deadline.load();
  return deadline > 0.0 && steadySeconds() > deadline;
}

int kwOpenDemuxer(const kwMovieSource& source, kwReadGuard& guard, AVFormatContext** out) {
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return AVERROR(ENOMEM);
  format->interrupt_callback.callback = kwReadGuard::interrupted;
  format->interrupt_callback.opaque = &guard;
  // A path is a file and nothing else; an address reaches only HTTP.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", source.network ? "http,tcp" : "file", 0);
  guard.arm(source.network);
  const int error = avformat_open_input(&format, source.location.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (error < 0) return error;  // the context is freed on failure
  *out = format;
  return 0;
}

// ----------------------------------------------------------------------------
// Opening
// ----------------------------------------------------------------------------

kwMovieDecoder::kwMovieDecoder() { guard.quit = &quit_; }

kwMovieDecoder::~kwMovieDecoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (AVFrame* frame : all_) av_frame_free(&frame);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

int kwMovieDecoder::open(AVFormatContext* format, const kwMovieSource& source) {
  format_ = format;
  network_ = source.network;
  int error = avformat_find_stream_info(format_, nullptr);
  if (error < 0) return error;

  const AVCodec* decoder = nullptr;
  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream_ < 0) return stream_;
  AVStream* stream = format_->streams[stream_];
  // Cover art is a picture, not a movie.
  if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return AVERROR_STREAM_NOT_FOUND;
  hasSound_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;

  codec_ = avcodec_alloc_context3(decoder);
  packet_ = av_packet_alloc();
  if (!codec_ || !packet_) return AVERROR(ENOMEM);
  error = avcodec_parameters_to_context(codec_, stream->codecpar);
  if (error < 0) return error;
  codec_->pkt_timebase = stream->time_base;
  // A thread per core, each holding a picture in flight, up to a limit.
  codec_->thread_count = static_cast<int>(
      std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kwMovieMaxDecodeThreads)));
  error = avcodec_open2(codec_, decoder, nullptr);
  if (error < 0) return error;
  width_ = codec_->width;
  height_ = codec_->height;
  if (width_ <= 0 || height_ <= 0 || width_ > kwMovieMaxSide || height_ > kwMovieMaxSide ||
      static_cast<int64_t>(width_) * height_ > kwMovieMaxPixels) {
    return AVERROR_INVALIDDATA;
  }

  timeBase_ = stream->time_base;
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
    frameDuration_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(stream->avg_frame_rate), timeBase_));
  } else {
    frameDuration_ = 1;
  }
  startPts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
    framePeriodMillis_ = static_cast<int>(std::clamp<int64_t>(
        av_rescale_q(1000, av_inv_q(stream->avg_frame_rate), AVRational{1, 1}), 1, 1000));
  }

  // The pool: the reverse cache gives way so that the movie's own pictures
  // stay within kwMovieFrameBudgetBytes.
  const int pictureBytes = av_image_get_buffer_size(
      codec_->pix_fmt != AV_PIX_FMT_NONE ? codec_->pix_fmt : AV_PIX_FMT_RGBA, width_, height_, 1);
  const int64_t budgetFrames = pictureBytes > 0 ? kwMovieFrameBudgetBytes / pictureBytes : 0;
  reverseCapacity_ = static_cast<int>(
      std::clamp<int64_t>(budgetFrames - queueCapacity - framesInHand, 2, reverseCacheCapacity));
  const int poolSize = queueCapacity + reverseCapacity_ + framesInHand;
  all_.reserve(poolSize);
  free_.reserve(poolSize);
  for (int i = 0; i < poolSize; i++) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return AVERROR(ENOMEM);
    all_.push_back(frame);
    free_.push_back(frame);
  }

  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    duration_ = av_rescale_q(stream->duration, timeBase_, movieUnits);
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    duration_ = av_rescale_q(format_->duration, AV_TIME_BASE_Q, movieUnits);
  } else {
    duration_ = scanDuration();
  }

  // The first frame proves the stream decodes and says where the movie starts.
  first_ = free_.back();
  free_.pop_back();
  int64_t start = 0;
  error = decodeNext(first_, start);
  if (error <= 0) return error < 0 ? error : AVERROR_INVALIDDATA;
  if (stream->start_time == AV_NOPTS_VALUE && first_->best_effort_timestamp != AV_NOPTS_VALUE) {
    startPts_ = first_->best_effort_timestamp;
    lastPts_ = AV_NOPTS_VALUE;
    start = frameStart(first_);
  }
  firstFrameStart_ = start;
  return 0;
}

int64_t kwMovieDecoder::scanDuration() {
  int64_t end = 0;
  while (av_read_frame(format_, packet_) >= 0) {
    if (packet_->stream_index == stream_ && packet_->pts != AV_NOPTS_VALUE) {
      const int64_t packetEnd = packet_->pts - startPts_ + std::max<int64_t>(packet_->duration, 0);
      end = std::max(end, av_rescale_q(packetEnd, timeBase_, movieUnits));
    }
    av_packet_unref(packet_);
  }
  seekDemuxer(0);
  return end;
}

void kwMovieDecoder::startWorker() {
  rearmReads_ = true;
  request_ = Request{1, 0, 1};
  generation_ = 1;
  idle_ = false;
  worker_ = std::thread(&kwMovieDecoder::run, this);
}

// ----------------------------------------------------------------------------
// Main thread side
// ----------------------------------------------------------------------------

void kwMovieDecoder::restartLocked(int64_t t, int direction) {
  request_.generation++;
  request_.target = t;
  request_.direction = direction;
  generation_ = request_.generation;
  recycleQueueLocked();
  idle_ = false;
  changed_.notify_all();
}

void kwMovieDecoder::recycleQueueLocked() {
  for (; queueSize_ > 0; queueSize_--) {
    AVFrame* frame = queue_[queueHead_].frame;
    av_frame_unref(frame);
    free_.push_back(frame);
    queueHead_ = (queueHead_ + 1) % queueCapacity;
  }
}

bool kwMovieDecoder::queueCovers(int64_t t) const {
  for (int i = 0; i < queueSize_; i++) {
    const kwQueuedFrame& q = queue_[(queueHead_ + i) % queueCapacity];
    if (q.start <= t && t < q.end) return true;
  }
  return false;
}

kwQueuedFrame kwMovieDecoder::take(int64_t t, int direction, bool jumped, bool steady, int waitMillis) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!steady) skipLate_ = false;
  bool restarted = false;
  if (request_.direction != direction || (jumped && !queueCovers(t))) {
    restartLocked(t, direction);
    restarted = true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
  kwQueuedFrame newest{};  // steady playback: the latest frame whose time has passed
  auto recycleLocked = [&](const kwQueuedFrame& q) {
    av_frame_unref(q.frame);
    free_.push_back(q.frame);
  };
  for (;;) {
    while (queueSize_ > 0) {
      kwQueuedFrame& q = queue_[queueHead_];
      const bool passed = direction > 0 ? q.end <= t : q.start > t;
      const bool covers = q.start <= t && t < q.end;
      if (passed || covers || restarted) {
        const kwQueuedFrame taken = q;
        queueHead_ = (queueHead_ + 1) % queueCapacity;
        queueSize_--;
        changed_.notify_all();
        if (!passed) {
          if (newest.frame) recycleLocked(newest);
          skipLate_ = false;
          return taken;
        }
        if (steady) {
          if (newest.frame) recycleLocked(newest);
          newest = taken;
        } else {
          recycleLocked(taken);
        }
        continue;
      }
      // The queue leads away from t: start again there.
      restartLocked(t, direction);
      restarted = true;
    }
    if (newest.frame) {
      // The decoder is behind the time: its latest frame shows now, and it
      // leaves out frames that nothing refers to until it has caught up.
      skipLate_ = direction > 0;
      return newest;
    }
    if (idle_) {
      // The worker finished without a frame for t.
      if (restarted) return {};
      restartLocked(t, direction);
      restarted = true;
      continue;
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && queueSize_ == 0) {
      return {};
    }
  }
}

void kwMovieDecoder::release(AVFrame* frame) {
  av_frame_unref(frame);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(frame);
  }
  changed_.notify_all();
}

void kwMovieDecoder::prefetch(int64_t t, int direction) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (request_.direction != direction) restartLocked(t, direction);
}

void kwMovieDecoder::restartAt(int64_t t, int direction) {
  std::lock_guard<std::mutex> lock(mutex_);
  restartLocked(t, direction);
}

// ----------------------------------------------------------------------------
// Worker side
// ----------------------------------------------------------------------------

bool kwMovieDecoder::current(const Request& request) const {
  return !quit_.load() && generation_.load() == request.generation;
}

AVFrame* kwMovieDecoder::acquire(const Request& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty() || !current(request); });
  if (!current(request)) return nullptr;
  AVFrame* frame = free_.back();
  free_.pop_back();
  return frame;
}

void kwMovieDecoder::recycle(AVFrame* frame) {
  if (!frame) return;
  av_frame_unref(frame);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(frame);
  }
  changed_.notify_all();
}

bool kwMovieDecoder::push(const kwQueuedFrame& queued, const Request& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queueSize_ < queueCapacity || !current(request); });
  if (!current(request)) {
    lock.unlock();
    recycle(queued.frame);
    return false;
  }
  queue_[(queueHead_ + queueSize_) % queueCapacity] = queued;
  queueSize_++;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void kwMovieDecoder::run() {
  uint64_t handled = 0;
  for (;;) {
    Request request;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return quit_.load() || request_.generation != handled; });
      if (quit_) break;
      request = request_;
      handled = request.generation;
    }
    if (request.direction >= 0) {
      runForward(request);
    } else {
      runReverse(request);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (request_.generation == request.generation) idle_ = true;
    }
    changed_.notify_all();
  }
  recycle(first_);
  first_ = nullptr;
}

int64_t kwMovieDecoder::frameStart(const AVFrame* frame) {
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = lastPts_ == AV_NOPTS_VALUE ? startPts_ : lastPts_ + frameDuration_;
  lastPts_ = pts;
  const int64_t units = av_rescale_q(pts - startPts_, timeBase_, movieUnits);
  return units <= firstFrameStart_ ? kwFrameBeforeEverything : units;
}

int kwMovieDecoder::decodeNext(AVFrame* frame, int64_t& start) {
  for (;;) {
    if (quit_) return AVERROR_EXIT;
    int result = avcodec_receive_frame(codec_, frame);
    if (result == 0) {
      start = frameStart(frame);
      return 1;
    }
    if (result == AVERROR_EOF) return 0;
    if (result != AVERROR(EAGAIN)) return result;
    if (draining_) return 0;
    if (rearmReads_) guard.arm(network_);
    result = av_read_frame(format_, packet_);
    if (result < 0) {
      // The end, or a read error: what the decoder holds still comes out.
      draining_ = true;
      avcodec_send_packet(codec_, nullptr);
      continue;
    }
    // A packet the decoder refuses (corrupt data) is skipped.
    if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
  }
}

void kwMovieDecoder::seekDemuxer(int64_t t) {
  const int64_t target = startPts_ + av_rescale_q(std::max<int64_t>(t, 0), movieUnits, timeBase_);
  if (avformat_seek_file(format_, stream_, INT64_MIN, target, target, 0) < 0) {
    av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD);
  }
  avcodec_flush_buffers(codec_);
  codec_->skip_frame = AVDISCARD_DEFAULT;  // the frame sought is decoded whatever it is
  draining_ = false;
  lastPts_ = AV_NOPTS_VALUE;
}

AVFrame* kwMovieDecoder::seekAtOrBefore(int64_t t, const Request& request, int64_t& start) {
  int64_t target = t;
  int64_t step = kwMovieTimeScale;
  for (int attempt = 0; current(request); attempt++) {
    const bool fromStart = target <= 0 || attempt >= 6;
    seekDemuxer(fromStart ? 0 : target);
    AVFrame* frame = acquire(request);
    if (!frame) return nullptr;
    int64_t s = 0;
    const int result = decodeNext(frame, s);
    if (result > 0 && (s <= t || fromStart)) {
      start = s;
      return frame;
    }
    recycle(frame);
    if (fromStart) return nullptr;
    // The key frame found lies after t (or nothing decoded): look further back.
    target = (result > 0 ? std::min(target, s) : target) - step;
    step *= 2;
  }
  return nullptr;
}

void kwMovieDecoder::runForward(const Request& request) {
  AVFrame* pending = nullptr;
  int64_t pendingStart = 0;
  if (first_ && request.generation == 1) {
    // The demuxer still stands just after the first frame.
    pending = first_;
    pendingStart = kwFrameBeforeEverything;
    first_ = nullptr;
  } else {
    recycle(first_);
    first_ = nullptr;
    pending = seekAtOrBefore(request.target, request, pendingStart);
  }
  if (!pending) return;
  for (;;) {
    AVFrame* next = current(request) ? acquire(request) : nullptr;
    if (!next) {
      recycle(pending);
      return;
    }
    codec_->skip_frame = skipLate_.load() ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    int64_t start = 0;
    if (decodeNext(next, start) <= 0) {
      recycle(next);
      push({pending, pendingStart, kwFrameAfterEverything}, request);
      return;
    }
    if (start <= pendingStart) {  // out of order or repeated: dropped
      recycle(next);
      continue;
    }
    if (start > request.target) {
      if (!push({pending, pendingStart, start}, request)) {
        recycle(next);
        return;
      }
    } else {
      recycle(pending);
    }
    pending = next;
    pendingStart = start;
  }
}

void kwMovieDecoder::runReverse(const Request& request) {
  recycle(first_);
  first_ = nullptr;
  kwQueuedFrame cache[reverseCacheCapacity];
  int head = 0;
  int count = 0;
  auto at = [&](int i) -> kwQueuedFrame& { return cache[(head + i) % reverseCapacity_]; };
  auto add = [&](AVFrame* frame, int64_t start) {
    if (count == reverseCapacity_) {  // keeps the latest frames of a long group
      recycle(at(0).frame);
      head = (head + 1) % reverseCapacity_;
      count--;
    }
    at(count++) = {frame, start, 0};
  };
  auto dropAll = [&] {
    for (; count > 0; count--) recycle(at(count - 1).frame);
  };

  // Frames starting before boundary are wanted, latest first.
  int64_t boundary = request.target == kwFrameAfterEverything ? request.target : request.target + 1;
  for (;;) {
    int64_t start = 0;
    AVFrame* frame = seekAtOrBefore(boundary - 1, request, start);
    if (!frame) return;
    head = 0;
    count = 0;
    add(frame, start);
    int64_t lastEnd = kwFrameAfterEverything;
    for (;;) {
      AVFrame* next = current(request) ? acquire(request) : nullptr;
      if (!next) {
        dropAll();
        return;
      }
      if (decodeNext(next, start) <= 0) {
        recycle(next);
        break;
      }
      if (start <= at(count - 1).start) {
        recycle(next);
        continue;
      }
      if (start >= boundary) {
        lastEnd = start;
        recycle(next);
        break;
      }
      add(next, start);
    }
    for (int i = 0; i < count; i++) at(i).end = i + 1 < count ? at(i + 1).start : lastEnd;
    const int64_t earliest = at(0).start;
    while (count > 0) {
      const kwQueuedFrame queued = at(count - 1);
      count--;
      if (!push(queued, request)) {
        dropAll();
        return;
      }
    }
    if (earliest == kwFrameBeforeEverything) return;
    boundary = earliest;
  }
}
