// The movie layer's public functions: creating movies, the time base, and
// kwMovieTask, which draws the frame for the current time.
//
// Depends on FFmpeg (libavformat, libavcodec, libswscale) and on the decoder
// and sound parts beside it. Does no drawing with OpenGL: it fills the
// caller's ARGB surface and tells the caller.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/log/kwlogcore.h"
#include "platform/movie/kwmovieinternal.h"

struct kwMovieFile {
  std::unique_ptr<kwMovie> movie;  // the movie being made, until it is handed over
  AVFormatContext* format = nullptr;
  ~kwMovieFile() { avformat_close_input(&format); }
};

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

kwMovieClock installedClock = nullptr;

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

double steadyClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double now() { return kwMovieClockNow(); }

// Opens path for reading when it is a regular file: a descriptor, or the
// error number. Never blocks: a FIFO or a device is opened without waiting,
// looked at and refused before anything reads it.
int openRegularFile(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return AVERROR(errno);
  if (S_ISDIR(info.st_mode)) return AVERROR(EISDIR);
  if (!S_ISREG(info.st_mode)) return AVERROR(EINVAL);
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return AVERROR(errno);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? AVERROR(EISDIR) : AVERROR(EINVAL);
    ::close(fd);
    return error;
  }
  return fd;
}

// Image files open as one-picture streams; they are not movies.
bool isStillImage(const AVFormatContext* format) {
  const char* name = format->iformat ? format->iformat->name : "";
  const std::size_t length = std::strlen(name);
  return std::strcmp(name, "image2") == 0 ||
         (length > 5 && std::strcmp(name + length - 5, "_pipe") == 0);
}

// Completes a movie whose decoder is open.
kwMovie* finishMovie(std::unique_ptr<kwMovie> movie, bool active) {
  movie->timeBase.setDuration(movie->decoder.duration(), kwMovieTimeScale);
  movie->active = active;
  if (movie->decoder.hasSound()) movie->sound = kwMovieSound::create(movie->source);
  movie->decoder.startWorker();
  return movie.release();
}

// Brings the sound in line with the picture's time and rate.
void followSound(kwMovie* movie) {
  if (!movie->sound) return;
  const double t = movie->timeBase.time(now());
  const int direction = movie->timeBase.direction(now());
  const double rate = direction * std::fabs(movie->timeBase.rate());
  movie->sound->follow(t / kwMovieTimeScale, rate, movie->active, movie->volume);
}

// At the last frame going forwards, or the first going backwards, a looping
// movie next needs the frames on the other side of the loop: the worker
// starts on them while this frame shows.
void prefetchAcrossTheEnd(kwMovie* movie) {
  const long flags = movie->timeBase.flags();
  if (!(flags & kwMovieLoopTimeBase)) return;
  const bool palindrome = flags & kwMoviePalindromeLoopTimeBase;
  const int64_t duration = movie->decoder.duration();
  if (movie->lastDirection > 0 && movie->shownEnd == kwFrameAfterEverything) {
    if (palindrome) {
      movie->decoder.prefetch(duration, -1);
    } else {
      movie->decoder.restartAt(0, 1);
    }
  } else if (movie->lastDirection < 0 && movie->shownStart == kwFrameBeforeEverything) {
    if (palindrome) {
      movie->decoder.prefetch(0, 1);
    } else {
      movie->decoder.restartAt(duration, -1);
    }
  }
}

void drawFrame(kwMovie* movie, const AVFrame* frame) {
  const kwMovieSurface* surface = movie->surface;
  if (!surface || !surface->pixels || surface->width <= 0 || surface->height <= 0) return;
  movie->scaler = sws_getCachedContext(
      movie->scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
      surface->width, surface->height, AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!movie->scaler) return;
  // The frame's own colour matrix and range (BT.601 when it names none).
  const int space = frame->colorspace > 0 && frame->colorspace < AVCOL_SPC_NB ? frame->colorspace
                                                                              : SWS_CS_DEFAULT;
  const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  const int key = space * 2 + fullRange;
  if (movie->scaler != movie->colourScaler || key != movie->colourKey) {
    sws_setColorspaceDetails(movie->scaler, sws_getCoefficients(space), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    movie->colourScaler = movie->scaler;
    movie->colourKey = key;
  }
  uint8_t* planes[4] = {surface->pixels, nullptr, nullptr, nullptr};
  const int strides[4] = {surface->rowBytes, 0, 0, 0};
  sws_scale(movie->scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
}

}  // namespace

kwMovie::~kwMovie() { sws_freeContext(scaler); }

kwMovieDescriptor::~kwMovieDescriptor() {
  if (fd >= 0) ::close(fd);
}

// ----------------------------------------------------------------------------
// Clock seam
// ----------------------------------------------------------------------------

void kwMovieSetClock(kwMovieClock clock) { installedClock = clock; }

double kwMovieClockNow() { return installedClock ? installedClock() : steadyClock(); }

// ----------------------------------------------------------------------------
// Layer lifetime
// ----------------------------------------------------------------------------

namespace {

// FFmpeg's messages, whole lines at a time (it sends them in pieces), on
// standard error at verbose level. Its detail levels below information are
// left out, and nothing is formatted unless verbose messages are shown.
void ffmpegSays(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_INFO || !kwLogShows(KW_LOG_VERBOSE)) return;
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  char piece[1024];
  av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &printPrefix);
  pending += piece;
  if (pending.empty() || pending.back() != '\n') return;
  kwLogText(kwLogStream::err, KW_LOG_VERBOSE, pending);
  pending.clear();
}

}  // namespace

int kwMovieLayerStart() {
  av_log_set_level(AV_LOG_INFO);
  av_log_set_callback(ffmpegSays);
  return avformat_network_init();
}

std::string kwMovieErrorText(int error) {
  if (error == AVERROR(EISDIR)) return "a folder, not a movie file";
  if (error == AVERROR(EINVAL)) return "not a regular file (a FIFO, a device or a socket)";
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

void kwMovieLayerStop() { avformat_network_deinit(); }

// ----------------------------------------------------------------------------
// Creating movies
// ----------------------------------------------------------------------------

int kwMovieCheckPath(const char* path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return fd;
  ::close(fd);
  return 0;
}

int kwMovieOpenFile(const char* path, kwMovieFile** file) {
  auto opened = std::make_unique<kwMovieFile>();
  opened->movie = std::make_unique<kwMovie>();
  kwMovie& movie = *opened->movie;
  // The path is checked again on the descriptor FFmpeg reads through: the
  // file may have been replaced since the check.
  movie.descriptor.fd = openRegularFile(path);
  if (movie.descriptor.fd < 0) return movie.descriptor.fd;
  movie.source = {"file:/proc/self/fd/" + std::to_string(movie.descriptor.fd), false};
  const int error = kwOpenDemuxer(movie.source, movie.decoder.guard, &opened->format);
  if (error < 0) return error;
  if (isStillImage(opened->format)) return AVERROR_DEMUXER_NOT_FOUND;
  *file = opened.release();
  return 0;
}

int kwMovieNewFromFile(kwMovie** movie, kwMovieFile* file, bool active) {
  if (!file || !file->movie) return AVERROR(EINVAL);
  AVFormatContext* format = file->format;
  file->format = nullptr;  // the decoder owns it from here, whatever happens
  const int error = file->movie->decoder.open(format, file->movie->source);
  if (error < 0) {
    file->movie.reset();
    return error;
  }
  *movie = finishMovie(std::move(file->movie), active);
  return 0;
}

void kwMovieCloseFile(kwMovieFile* file) { delete file; }

int kwMovieNewFromURL(kwMovie** movie, const char* url, bool active) {
  auto made = std::make_unique<kwMovie>();
  made->source = {url, true};
  AVFormatContext* format = nullptr;
  int error = kwOpenDemuxer(made->source, made->decoder.guard, &format);
  if (error < 0) return error;
  error = made->decoder.open(format, made->source);
  if (error < 0) return error;
  *movie = finishMovie(std::move(made), active);
  return 0;
}

void kwMovieDispose(kwMovie* movie) { delete movie; }

// ----------------------------------------------------------------------------
// Surface
// ----------------------------------------------------------------------------

kwMovieSurface* kwMovieNewSurface(unsigned char* pixels, int width, int height, int rowBytes) {
  return new kwMovieSurface{pixels, width, height, rowBytes};
}

void kwMovieDisposeSurface(kwMovieSurface* surface) { delete surface; }

void kwMovieSetSurface(kwMovie* movie, kwMovieSurface* surface) {
  if (!movie) return;
  movie->surface = surface;
  movie->shownValid = false;  // the next task draws into the new surface
}

void kwMovieSetDrawingCompleteProc(kwMovie* movie, kwMovieDrawingCompleteProc proc, void* refCon) {
  if (!movie) return;
  movie->proc = proc;
  movie->refCon = refCon;
}

// ----------------------------------------------------------------------------
// Playback
// ----------------------------------------------------------------------------

void kwMovieGetBox(const kwMovie* movie, int* width, int* height) {
  *width = movie ? movie->decoder.width() : 0;
  *height = movie ? movie->decoder.height() : 0;
}

void kwMovieTask(kwMovie* movie) {
  if (!movie || !movie->active) return;
  const double t = movie->timeBase.time(now());
  const int direction = movie->timeBase.direction(now());
  if (direction != 0) movie->lastDirection = direction;
  followSound(movie);

  const int64_t time = static_cast<int64_t>(std::floor(t));
  if (movie->shownValid && movie->shownStart <= time && time < movie->shownEnd) {
    movie->jumped = false;
    return;
  }
  // The first frame after a load or a jump, and every frame on a stepped
  // clock, is the exact frame for the time, waited for; in steady playback
  // the newest decoded frame will do, waited for at most a frame period.
  const bool steady = !movie->jumped && movie->shownValid && installedClock == nullptr;
  const kwQueuedFrame queued =
      movie->decoder.take(time, movie->lastDirection, movie->jumped, steady,
                          steady ? movie->decoder.framePeriodMillis() : kwMovieFrameWaitMillis);
  movie->jumped = false;
  if (!queued.frame) return;
  drawFrame(movie, queued.frame);
  movie->decoder.release(queued.frame);
  movie->shownValid = true;
  movie->shownStart = queued.start;
  movie->shownEnd = queued.end;
  prefetchAcrossTheEnd(movie);
  if (movie->proc) movie->proc(movie, movie->refCon);
}

void kwMovieSetActive(kwMovie* movie, bool active) {
  if (!movie) return;
  movie->active = active;
  followSound(movie);
}

bool kwMovieIsActive(const kwMovie* movie) { return movie && movie->active; }

void kwMoviePreroll(kwMovie* movie, int64_t time, double rate) {
  if (!movie || rate == 0.0) return;
  movie->decoder.prefetch(time, rate > 0.0 ? 1 : -1);
}

void kwMovieSetRate(kwMovie* movie, double rate) {
  if (!movie) return;
  movie->timeBase.setRate(rate, now());
  // A new direction: the worker starts on it while the current frame shows.
  const int direction = movie->timeBase.direction(now());
  if (direction != 0 && movie->active) {
    movie->decoder.prefetch(static_cast<int64_t>(std::floor(movie->timeBase.time(now()))),
                            direction);
  }
  followSound(movie);
}

double kwMovieGetRate(const kwMovie* movie) { return movie ? movie->timeBase.rate() : 0.0; }

void kwMovieStop(kwMovie* movie) { kwMovieSetRate(movie, 0.0); }

void kwMovieSetVolume(kwMovie* movie, short volume) {
  if (!movie) return;
  movie->volume = volume;
  followSound(movie);
}

short kwMovieGetVolume(const kwMovie* movie) { return movie ? movie->volume : 0; }

long kwMovieGetTimeBaseFlags(const kwMovie* movie) { return movie ? movie->timeBase.flags() : 0; }

void kwMovieSetTimeBaseFlags(kwMovie* movie, long flags) {
  if (movie) movie->timeBase.setFlags(flags, now());
}

void kwMovieSetPlayHints(kwMovie* movie, long hints, long mask) {
  if (movie) movie->hints = (movie->hints & ~mask) | (hints & mask);
}

long kwMovieGetPlayHints(const kwMovie* movie) { return movie ? movie->hints : 0; }

int64_t kwMovieGetDuration(const kwMovie* movie) { return movie ? movie->decoder.duration() : 0; }

long kwMovieGetTimeScale(const kwMovie* movie) { return movie ? kwMovieTimeScale : 0; }

int64_t kwMovieGetTime(kwMovie* movie) {
  return movie ? static_cast<int64_t>(std::floor(movie->timeBase.time(now()))) : 0;
}

void kwMovieSetTime(kwMovie* movie, int64_t time) {
  if (!movie) return;
  movie->timeBase.setTime(static_cast<double>(time), now());
  movie->jumped = true;
  followSound(movie);
}

// ----------------------------------------------------------------------------
// Inspection
// ----------------------------------------------------------------------------

kwMovieSoundStatus kwMovieGetSoundStatus(const kwMovie* movie) {
  if (!movie || !movie->sound) return {};
  return movie->sound->status();
}
