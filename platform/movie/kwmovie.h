// Movies on Linux: our own movie layer on FFmpeg 5.1 (libavformat, libavcodec,
// libswscale, libswresample) with sound through an output of the sound
// engine's (platform/audio/kwaudiosink.h).
// The movie bridge and kwVideoPlayer rely on this layer for:
//   - a start and a close of the layer (FFmpeg's network start), once each;
//   - a movie from a local path in three steps, each failing with the
//     library's own (negative) error number: the file can be found and read,
//     and is a regular file (a FIFO or a device is refused without blocking);
//     it is a container FFmpeg can open; it holds a video stream of at most
//     kwMovieMaxPixels whose first frame decodes. Paths are always files,
//     never protocols;
//   - a movie from an "http://" address, under a time-out of
//     kwMovieNetworkTimeoutSeconds for opening and for every later read, so an
//     unreachable or stalled server never hangs the caller for long;
//   - the movie's box (width x height), its duration in units of
//     kwMovieTimeScale per second, and a time base: a time that runs at the
//     movie's rate (0 halts, negative runs backwards) on an injectable clock,
//     with the loop and palindrome flags, the play hints and an active flag;
//   - frame-accurate seeking (back to a key frame, decode forward) and
//     reverse playback (a group of pictures decoded forwards into a small
//     cache, handed out backwards);
//   - kwMovieTask: picks the frame for the movie's current time, draws it into
//     the movie's 32-bit ARGB surface (bytes A, R, G, B; rows of width x 4
//     bytes, top row first) and calls the drawing-complete procedure on the
//     calling thread, only when the drawn frame changed;
//   - sound: the first audio stream, resampled with libswresample (its pitch
//     follows the rate), played through an output of the movie's own (JACK,
//     else an RtAudio device), in step with the picture at positive rates,
//     silent at a rate of 0 or below, at the movie's volume (256 is full).
//     Without an audio server (or without an audio stream) the picture
//     plays alone; a JACK server that goes away leaves it playing, silent.
//
// Frame selection: the frame shown at time t is the last frame (in display
// order) whose start is at or before t; the first frame also covers times
// before it and the last frame every time after it. Decoding runs ahead on
// one worker thread per movie with a small queue. After a load, a jump (the
// time set) or when the surface changes, kwMovieTask waits for the frame for
// the time, at most kwMovieFrameWaitMillis, and then keeps the frame it has;
// it does the same for every frame while a clock is installed (a stepped
// clock shows exact frames). In steady playback on the steady clock it never
// waits longer than one frame period: when decoding is slower than the rate,
// it shows the newest decoded frame, drops the later ones and has the worker
// skip frames that no other frame refers to until it has caught up.
//
// Memory: a movie holds at most 4 (queue) + R (reverse cache) + 4 (in hand)
// decoded pictures of its own, R being 12, or fewer for large pictures so
// that these stay within kwMovieFrameBudgetBytes (at least 2: 8K 4:2:0
// pictures are 50 MB, so 10 of them, 500 MB). Its decoder keeps its reference
// pictures (at most 16 in H.264) and a picture in flight for each of its at
// most kwMovieMaxDecodeThreads threads.
//
// Threads: every function here is called on one thread (the main thread); the
// worker and the audio callback never call out. The layer prints nothing.
#pragma once

#include <cstdint>
#include <string>

struct kwMovie;
struct kwMovieFile;
struct kwMovieSurface;

// Movie time units per second: 90 kHz divides the common frame rates
// (24, 25, 30, 60 and 29.97 fps) into whole units.
constexpr long kwMovieTimeScale = 90000;
constexpr int kwMovieNetworkTimeoutSeconds = 15;
constexpr int kwMovieFrameWaitMillis = 2000;
constexpr int64_t kwMovieFrameBudgetBytes = 512LL * 1024 * 1024;
constexpr int kwMovieMaxDecodeThreads = 8;
constexpr int kwMovieFullVolume = 256;
// Rates are held to +-1e6 (a 1-hour movie in 3.6 ms); NaN is 0.
constexpr double kwMovieMaxRate = 1e6;
// Larger pictures (8K UHD is 7680 x 4320) are refused as invalid data.
constexpr int kwMovieMaxSide = 16384;
constexpr int64_t kwMovieMaxPixels = 7680 * 4320;

// Time base flags.
constexpr long kwMovieLoopTimeBase = 1;
constexpr long kwMoviePalindromeLoopTimeBase = 2;
// Play hints (stored and reported; the time base flags drive the looping).
constexpr long kwMovieHintsLoop = 0x2;
constexpr long kwMovieHintsPalindrome = 0x200;

// ---------------------------------------------------------------------------
// Clock seam

// Seconds on a steady clock. Tests and the fixed-step loop install their own
// to step time exactly; movies then always show the exact frame for the time.
using kwMovieClock = double (*)();
// Installs a clock for every movie's time base; null restores the steady clock.
void kwMovieSetClock(kwMovieClock clock);
double kwMovieClockNow();

// ---------------------------------------------------------------------------
// Layer lifetime

// 0 when the layer is ready. From here on FFmpeg's own messages go to the
// logger at verbose level.
int kwMovieLayerStart();
void kwMovieLayerStop();

// ---------------------------------------------------------------------------
// Creating movies

// 0 when the path names a regular file that can be opened for reading; a
// folder is AVERROR(EISDIR), a FIFO, device or socket AVERROR(EINVAL), found
// without blocking.
int kwMovieCheckPath(const char* path);
// Opens the container at path, which must still be a regular file. 0 and
// *file set, or the error number.
int kwMovieOpenFile(const char* path, kwMovieFile** file);
// A movie from an open file: 0 and *movie set, or the error number.
int kwMovieNewFromFile(kwMovie** movie, kwMovieFile* file, bool active);
// The movie keeps what it needs; the file is closed.
void kwMovieCloseFile(kwMovieFile* file);
// A movie from an "http://" address: 0 and *movie set, or the error number.
int kwMovieNewFromURL(kwMovie** movie, const char* url, bool active);
// FFmpeg's words for an error number of this layer ("No such file or
// directory"); for kwMovieCheckPath's own refusals, what the path is instead
// ("a folder", "not a regular file").
std::string kwMovieErrorText(int error);
// Stops the worker and the sound and frees the movie. Null is ignored.
void kwMovieDispose(kwMovie* movie);

// ---------------------------------------------------------------------------
// The surface the movie draws into

// A surface over caller-owned memory of rowBytes x height bytes, ARGB.
kwMovieSurface* kwMovieNewSurface(unsigned char* pixels, int width, int height, int rowBytes);
void kwMovieDisposeSurface(kwMovieSurface* surface);
// The movie draws into surface (scaled to its size); null draws nowhere.
void kwMovieSetSurface(kwMovie* movie, kwMovieSurface* surface);

using kwMovieDrawingCompleteProc = int (*)(kwMovie* movie, void* refCon);
void kwMovieSetDrawingCompleteProc(kwMovie* movie, kwMovieDrawingCompleteProc proc, void* refCon);

// ---------------------------------------------------------------------------
// Playback

void kwMovieGetBox(const kwMovie* movie, int* width, int* height);
// Picks, draws and reports the frame for the current time (see above).
void kwMovieTask(kwMovie* movie);
// An inactive movie is not serviced by kwMovieTask and plays no sound.
void kwMovieSetActive(kwMovie* movie, bool active);
bool kwMovieIsActive(const kwMovie* movie);
// Starts decoding (and sound) at time in the direction of rate ahead of time.
void kwMoviePreroll(kwMovie* movie, int64_t time, double rate);
void kwMovieSetRate(kwMovie* movie, double rate);
double kwMovieGetRate(const kwMovie* movie);
// Rate 0; the time stays where it is.
void kwMovieStop(kwMovie* movie);
// 256 is full volume, 0 and below silent.
void kwMovieSetVolume(kwMovie* movie, short volume);
short kwMovieGetVolume(const kwMovie* movie);
long kwMovieGetTimeBaseFlags(const kwMovie* movie);
void kwMovieSetTimeBaseFlags(kwMovie* movie, long flags);
// Sets the hint bits selected by mask to those of hints.
void kwMovieSetPlayHints(kwMovie* movie, long hints, long mask);
long kwMovieGetPlayHints(const kwMovie* movie);
int64_t kwMovieGetDuration(const kwMovie* movie);
long kwMovieGetTimeScale(const kwMovie* movie);
int64_t kwMovieGetTime(kwMovie* movie);
// Clamped to 0..duration; the next kwMovieTask shows the frame there.
void kwMovieSetTime(kwMovie* movie, int64_t time);

// ---------------------------------------------------------------------------
// Inspection, for tests and benchmarks

struct kwMovieSoundStatus {
  bool hasSound;           // the movie has an audio stream
  bool deviceOpen;         // its output stream is open
  long blocksWithSound;    // output blocks that carried sound
  long blocksSilent;       // output blocks that were silent
  double soundSeconds;     // movie time of the next sample the output takes
};
kwMovieSoundStatus kwMovieGetSoundStatus(const kwMovie* movie);
