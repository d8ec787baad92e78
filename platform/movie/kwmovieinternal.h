// Internal to the movie layer: the movie's parts shared by its source files.
//
// A movie has a demuxer and a video decoder that belong to its worker thread,
// a queue of decoded frames that the worker fills and kwMovieTask empties, a
// fixed pool of frame records the two pass between them (so playing allocates
// no frame records), and an optional sound part with its own demuxer.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie/kwmovie.h"
#include "platform/movie/kwmovietimebase.h"

class kwMovieSound;

struct kwMovieSurface {
  unsigned char* pixels;
  int width;
  int height;
  int rowBytes;
};

// Start and end, in movie units, of the times a frame is shown for.
constexpr int64_t kwFrameBeforeEverything = std::numeric_limits<int64_t>::min();
constexpr int64_t kwFrameAfterEverything = std::numeric_limits<int64_t>::max();

struct kwQueuedFrame {
  AVFrame* frame = nullptr;
  int64_t start = 0;
  int64_t end = 0;
};

// Where a source is read from, and the demuxer options that go with it.
struct kwMovieSource {
  std::string location;  // an FFmpeg URL: "file:..." or "http://..."
  bool network = false;
};

// Aborts blocking reads of a demuxer: when the owner quits, or when a read
// runs past its deadline.
struct kwReadGuard {
  std::atomic<bool>* quit = nullptr;
  std::atomic<double> deadline{0.0};  // steady seconds; 0 for none
  void arm(bool network);
  static int interrupted(void* guard);
};

// Opens source into *format with the guard installed and the protocols
// limited to the source's kind. 0 or the error number.
int kwOpenDemuxer(const kwMovieSource& source, kwReadGuard& guard, AVFormatContext** format);

class kwMovieDecoder {
 public:
  static constexpr int queueCapacity = 4;
  static constexpr int reverseCacheCapacity = 12;

  kwMovieDecoder();
  kwMovieDecoder(const kwMovieDecoder&) = delete;
  kwMovieDecoder& operator=(const kwMovieDecoder&) = delete;
  ~kwMovieDecoder();

  // Takes the open demuxer; finds the video stream, opens its decoder and
  // decodes the first frame. 0 or the error number (the demuxer is then
  // freed by the destructor).
  int open(AVFormatContext* format, const kwMovieSource& source);
  void startWorker();

  int width() const { return width_; }
  int height() const { return height_; }
  int64_t duration() const { return duration_; }
  bool hasSound() const { return hasSound_; }
  // The movie's frame period in milliseconds at rate 1 (1-1000; 40 when unknown).
  int framePeriodMillis() const { return framePeriodMillis_; }
  // Frames the reverse cache holds for this picture size.
  int reverseCapacity() const { return reverseCapacity_; }

  // The frame to show at time t when going in direction (+1 or -1), taken
  // from the queue, waiting for the worker at most waitMillis. Null when none
  // came. Steady playback takes the latest decoded frame when the decoder is
  // behind t, without waiting, and has the worker skip frames nothing refers
  // to until it catches up. Give it back with release().
  kwQueuedFrame take(int64_t t, int direction, bool jumped, bool steady, int waitMillis);
  void release(AVFrame* frame);
  // Makes the worker decode from t in direction, unless the queue already
  // holds frames for it.
  void prefetch(int64_t t, int direction);
  // Makes the worker decode from t in direction, whatever the queue holds.
  void restartAt(int64_t t, int direction);

  kwReadGuard guard;

 private:
  struct Request {
    uint64_t generation = 0;
    int64_t target = 0;
    int direction = 1;
  };

  void restartLocked(int64_t t, int direction);
  void recycleQueueLocked();
  bool queueCovers(int64_t t) const;

  // Worker side.
  void run();
  void runForward(const Request& request);
  void runReverse(const Request& request);
  // Positions the demuxer so that the next frame starts at or before t (or is
  // the first frame), and returns that frame, or null.
  AVFrame* seekAtOrBefore(int64_t t, const Request& request, int64_t& start);
  void seekDemuxer(int64_t t);
  // 1 and the frame with its start, 0 at the end of the stream, or an error.
  int decodeNext(AVFrame* frame, int64_t& start);
  int64_t frameStart(const AVFrame* frame);
  AVFrame* acquire(const Request& request);
  void recycle(AVFrame* frame);
  bool push(const kwQueuedFrame& queued, const Request& request);
  bool current(const Request& request) const;
  // Reads every packet for the end of the last one, then seeks back.
  int64_t scanDuration();

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  int stream_ = -1;
  AVRational timeBase_{1, 1};
  int64_t startPts_ = 0;
  int64_t firstFrameStart_ = 0;
  int64_t lastPts_ = AV_NOPTS_VALUE;
  int64_t frameDuration_ = 0;  // stream units, a guess for frames without a time
  int framePeriodMillis_ = 40;
  int reverseCapacity_ = reverseCacheCapacity;
  bool draining_ = false;
  bool network_ = false;
  bool rearmReads_ = false;  // every read gets its own time-out once playing
  bool hasSound_ = false;
  int width_ = 0;
  int height_ = 0;
  int64_t duration_ = 0;
  AVFrame* first_ = nullptr;  // the first frame, decoded at open, queued at start

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> quit_{false};
  Request request_;
  std::atomic<uint64_t> generation_{0};  // request_.generation, read without the lock
  std::atomic<bool> skipLate_{false};     // the shown frames lag: skip non-reference frames
  bool idle_ = true;  // the worker has done all of request_
  kwQueuedFrame queue_[queueCapacity];
  int queueHead_ = 0;
  int queueSize_ = 0;
  std::vector<AVFrame*> free_;
  std::vector<AVFrame*> all_;
  std::thread worker_;
};

// The checked file of a movie from a path. Its demuxers open it again
// through /proc/self/fd, so they read the file that was checked whatever the
// path names meanwhile. First in kwMovie, so it outlives them.
struct kwMovieDescriptor {
  int fd = -1;
  kwMovieDescriptor() = default;
  kwMovieDescriptor(const kwMovieDescriptor&) = delete;
  kwMovieDescriptor& operator=(const kwMovieDescriptor&) = delete;
  ~kwMovieDescriptor();
};

struct kwMovie {
  kwMovieDescriptor descriptor;
  kwMovieSource source;
  kwMovieDecoder decoder;
  std::unique_ptr<kwMovieSound> sound;

  kwMovieTimeBase timeBase;
  bool active = false;
  long hints = 0;
  short volume = 256;
  int lastDirection = 1;
  bool jumped = true;  // the time was set: the queue may not hold its frame

  kwMovieSurface* surface = nullptr;
  kwMovieDrawingCompleteProc proc = nullptr;
  void* refCon = nullptr;
  SwsContext* scaler = nullptr;
  const SwsContext* colourScaler = nullptr;  // the scaler whose colour details are set
  int colourKey = -1;                        // for this colour space and range
  bool shownValid = false;
  int64_t shownStart = 0;
  int64_t shownEnd = 0;

  ~kwMovie();
};

// Sound part: created for movies with an audio stream; opens its output on
// the first play.
class kwMovieSound {
 public:
  static std::unique_ptr<kwMovieSound> create(const kwMovieSource& source);
  virtual ~kwMovieSound() = default;
  // Follows the movie: called by kwMovieTask and by every change of rate,
  // time, volume or activity, with the movie's current time.
  virtual void follow(double timeSeconds, double rate, bool active, short volume) = 0;
  virtual kwMovieSoundStatus status() const = 0;
};
