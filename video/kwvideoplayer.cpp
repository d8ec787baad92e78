// Movie player over the movie toolkit bridge and the movie layer.
//
// Depends on kwTexture, the data-folder rule and the movie layer. The movie
// draws into an ARGB surface over offscreenPixels; every changed frame is
// converted into pixels and uploaded into the texture from the layer's
// drawing-complete procedure, which runs inside kwMovieTask on this thread.
#include "video/kwvideoplayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/movie/kwmovie.h"
#include "utils/kwutils.h"
#include "video/kwmoviesources.h"
#include "video/kwmovietoolkit.h"

// Starts with no movie and no buffers, at speed 1, with texture use on until setUseTexture turns
// it off.
kwVideoPlayer::kwVideoPlayer()
    : width(0),
      height(0),
      speed(1.0f),
      loaded(false),
      offscreenWorld(nullptr),
      movie(nullptr),
      offscreenPixels(nullptr),
      pixels(nullptr),
      pixelsChanged(false),
      useTexture(true),
      buffersAllocated(false),
      started(false),
      playing(false),
      paused(false),
      frameNew(false) {}

// The movie is disposed before the surface and buffers it draws into are freed.
kwVideoPlayer::~kwVideoPlayer() {
  closeMovie();
  releaseBuffers();
  tex.clear();
}

bool kwVideoPlayer::loadMovie(std::string name) {
  kwMovieToolkitInit();
  closeMovie();
  loaded = false;

  const bool created = name.compare(0, 7, "http://") == 0
                           ? createMovieFromURL(name, movie)
                           : createMovieFromPath(kwToDataPath(name).c_str(), &movie);
  // On failure movie is cleared, so closeMovie finds nothing to dispose and loaded stays false.
  if (!created) {
    movie = nullptr;
    return false;
  }

  int movieWidth = 0;
  int movieHeight = 0;
  kwMovieGetBox(movie, &movieWidth, &movieHeight);
  // A movie the same size as the last one, say 320 x 240 after 320 x 240, keeps the surface,
  // buffers and texture and only gets the surface attached. Any other size, or a first load with
  // width 0, frees and reallocates at the movie's box.
  if (width != 0 && height != 0 && width == movieWidth && height == movieHeight) {
    kwMovieSetSurface(movie, offscreenWorld);
  } else {
    releaseBuffers();
    width = movieWidth;
    height = movieHeight;
    allocateBuffers();
  }
  if (!movie) return false;

  // From here each frame the movie draws calls onDrawComplete with this player.
  kwMovieSetDrawingCompleteProc(movie, onDrawComplete, this);
  // Rewinding to 0 and running one task fills the surface, and takeFrame converts it, so pixels
  // and texture show frame 0 before play.
  kwMovieSetTime(movie, 0);
  kwMovieTask(movie);
  takeFrame();

  started = false;
  loaded = true;
  playing = false;
  // Cleared so the first update after a load does not report the load's own frame as new.
  pixelsChanged = false;
  speed = 1.0f;
  return true;
}

void kwVideoPlayer::allocateBuffers() {
  // The count is in size_t, so it is not limited to int. For 320 x 240 that is 76800 pixels:
  // 307232 zeroed surface bytes and 230400 RGB bytes.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  offscreenPixels = new unsigned char[count * 4 + 32]();
  pixels = new unsigned char[count * 3]();
  buffersAllocated = true;
  // The surface wraps offscreenPixels with rows width * 4 bytes apart.
  offscreenWorld = kwMovieNewSurface(offscreenPixels, width, height, width * 4);
  kwMovieSetSurface(movie, offscreenWorld);
  // The texture is allocated only if texture use is on at this point.
  if (useTexture) {
    tex.allocate(width, height, GL_RGB);
    tex.loadData(pixels, width, height, GL_RGB);
  }
}

void kwVideoPlayer::releaseBuffers() {
  // The surface goes before the memory it wraps. Repeated calls do nothing more, since the
  // pointers are nulled and the flag is cleared.
  if (offscreenWorld) kwMovieDisposeSurface(offscreenWorld);
  offscreenWorld = nullptr;
  if (buffersAllocated) {
    delete[] pixels;
    delete[] offscreenPixels;
  }
  pixels = nullptr;
  offscreenPixels = nullptr;
  buffersAllocated = false;
}

void kwVideoPlayer::takeFrame() {
  kwConvertArgbToRgb(offscreenPixels, pixels, width, height);
  if (useTexture) tex.loadData(pixels, width, height, GL_RGB);
}

// Does the same work as takeFrame and also sets pixelsChanged, which the next update turns into
// frameNew.
int kwVideoPlayer::onDrawComplete(kwMovie*, void* player) {
  kwVideoPlayer* self = static_cast<kwVideoPlayer*>(player);
  kwConvertArgbToRgb(self->offscreenPixels, self->pixels, self->width, self->height);
  self->pixelsChanged = true;
  if (self->useTexture) self->tex.loadData(self->pixels, self->width, self->height, GL_RGB);
  return 0;
}

void kwVideoPlayer::closeMovie() {
  if (loaded) {
    kwMovieDispose(movie);
    movie = nullptr;
  }
  loaded = false;
}

void kwVideoPlayer::update() {
  if (!loaded) return;
  // The task may run onDrawComplete. Copying pixelsChanged and then clearing it makes isFrameNew
  // true for one update per batch of changed frames.
  kwMovieTask(movie);
  frameNew = pixelsChanged;
  pixelsChanged = false;
}

void kwVideoPlayer::play() {
  // Only the first play after a load forces repeat looping and marks the first frame new. Later
  // plays keep any loop state set in between.
  if (!started) {
    if (!loaded) return;
    kwMovieSetActive(movie, true);
    kwMoviePreroll(movie, kwMovieGetTime(movie), speed);
    kwMovieSetRate(movie, speed);
    setLoopState(KW_LOOP_REPEAT);
    kwMovieTask(movie);
    takeFrame();
    pixelsChanged = true;
    started = true;
    playing = true;
  } else {
    playing = true;
    kwMovieSetActive(movie, true);
    kwMoviePreroll(movie, kwMovieGetTime(movie), speed);
    kwMovieSetRate(movie, speed);
    kwMovieTask(movie);
  }
}

void kwVideoPlayer::stop() {
  kwMovieStop(movie);
  playing = false;
  kwMovieSetActive(movie, false);
}

// The pause is always stored but reaches the rate only while playing; play sets the rate back to
// speed.
void kwVideoPlayer::setPaused(bool pause) {
  paused = pause;
  if (playing) kwMovieSetRate(movie, paused ? 0.0 : speed);
}

void kwVideoPlayer::setSpeed(float newSpeed) {
  speed = newSpeed;
  if (playing) kwMovieSetRate(movie, speed);
}

float kwVideoPlayer::getSpeed() { return speed; }

void kwVideoPlayer::setVolume(int volume) { kwMovieSetVolume(movie, static_cast<short>(volume)); }

// Time-base flags and play hints are set together. Repeat sets loop and clears palindrome,
// palindrome sets both, and any other value clears both.
void kwVideoPlayer::setLoopState(int state) {
  long flags = kwMovieGetTimeBaseFlags(movie);
  if (state == KW_LOOP_REPEAT) {
    flags |= kwMovieLoopTimeBase;
    flags &= ~kwMoviePalindromeLoopTimeBase;
    kwMovieSetPlayHints(movie, kwMovieHintsLoop, kwMovieHintsLoop);
    kwMovieSetPlayHints(movie, 0, kwMovieHintsPalindrome);
  } else if (state == KW_LOOP_PALINDROME) {
    flags |= kwMovieLoopTimeBase | kwMoviePalindromeLoopTimeBase;
    kwMovieSetPlayHints(movie, kwMovieHintsLoop, kwMovieHintsLoop);
    kwMovieSetPlayHints(movie, kwMovieHintsPalindrome, kwMovieHintsPalindrome);
  } else {
    flags &= ~(kwMovieLoopTimeBase | kwMoviePalindromeLoopTimeBase);
    kwMovieSetPlayHints(movie, 0, kwMovieHintsLoop | kwMovieHintsPalindrome);
  }
  kwMovieSetTimeBaseFlags(movie, flags);
}

void kwVideoPlayer::setPosition(float pct) {
  // Held to 0-1 (NaN is 0) before it becomes a time: a float far out of range
  // has no integer.
  const double fraction = std::isnan(pct) ? 0.0 : std::clamp(static_cast<double>(pct), 0.0, 1.0);
  // For example, pct 0.25 of a 600-unit duration seeks to time 150.
  const double duration = static_cast<double>(kwMovieGetDuration(movie));
  kwMovieSetTime(movie, static_cast<int64_t>(duration * fraction));
}

float kwVideoPlayer::getPosition() {
  const int64_t duration = kwMovieGetDuration(movie);
  // A duration of 0 or less reports 0 instead of dividing by it.
  if (duration <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(kwMovieGetTime(movie)) / static_cast<double>(duration));
}

float kwVideoPlayer::getDuration() {
  // Movie units over units per second: 1800 units at scale 600 is 3 seconds.
  const long scale = kwMovieGetTimeScale(movie);
  if (scale <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(kwMovieGetDuration(movie)) / scale);
}

void kwVideoPlayer::setUseTexture(bool use) { useTexture = use; }

// With texture use off this draws nothing, but pixels are still updated.
void kwVideoPlayer::draw(float x, float y, float w, float h) {
  if (useTexture) tex.draw(x, y, w, h);
}

void kwVideoPlayer::draw(float x, float y) {
  draw(x, y, static_cast<float>(width), static_cast<float>(height));
}

// Null before the first successful load; a load of a different size frees and replaces this
// buffer.
unsigned char* kwVideoPlayer::getPixels() { return pixels; }

bool kwVideoPlayer::isFrameNew() { return frameNew; }
