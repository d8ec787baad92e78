// Movie player: plays a movie file or an "http://" movie and gives each new
// frame as packed RGB pixels (three bytes a pixel, top row first) and as a
// kwTexture.
//
//   kwVideoPlayer movie;
//   movie.loadMovie("clip.mov");  // data/clip.mov; the first frame is ready
//   movie.play();                 // loops (repeat) from the first play on
//   // update():  movie.update(); if (movie.isFrameNew()) use(movie.getPixels());
//   // draw():    movie.draw(20, 20);
//
// Playback advances only in update(), play() and loadMovie(), which call the
// movie layer's task: a frame is drawn, converted and uploaded only when it
// changed. Rates: 1 is normal speed, 2 double, 0 halts, negative plays
// backwards; the sound follows at positive rates. File names go through the
// data-folder rule; failures print the movie layer's messages. The surface,
// the pixel buffers and the texture are kept for the next movie of the same
// size. Main thread only; the window's OpenGL context must be current unless
// texture use is off.
#pragma once

#include <string>

#include "graphics/kwtexture.h"
#include "utils/kwexport.h"

struct kwMovie;
struct kwMovieSurface;

constexpr int KW_LOOP_PALINDROME = 2;
constexpr int KW_LOOP_REPEAT = 3;

class KW_API kwVideoPlayer {
 public:
  kwVideoPlayer();
  // A player owns its movie and buffers: it cannot be copied.
  kwVideoPlayer(const kwVideoPlayer&) = delete;
  kwVideoPlayer& operator=(const kwVideoPlayer&) = delete;
  ~kwVideoPlayer();

  // A file name (data-folder rule) or an address starting with "http://".
  // Shows the first frame, not playing, at speed 1.
  bool loadMovie(std::string name);
  // Frees the movie; the surface, buffers and texture stay.
  void closeMovie();
  // Once a frame: advances the movie and sets isFrameNew.
  void update();
  // The first play after a load also sets looping to KW_LOOP_REPEAT; later
  // plays resume where the movie stood.
  void play();
  // Halts where the movie stands.
  void stop();
  // While playing: rate 0 when paused, else speed.
  void setPaused(bool pause);
  // Takes effect at once while playing, else at the next play. Held to
  // +-1e6; NaN halts.
  void setSpeed(float speed);
  float getSpeed();
  // 256 is full volume.
  void setVolume(int volume);
  // KW_LOOP_REPEAT, KW_LOOP_PALINDROME, anything else for no looping.
  void setLoopState(int state);
  // Seeks to a fraction 0-1 of the duration (held to 0-1; NaN is 0).
  void setPosition(float pct);
  float getPosition();
  // Seconds.
  float getDuration();
  // Call before loadMovie.
  void setUseTexture(bool use);
  void draw(float x, float y, float w, float h);
  void draw(float x, float y);
  unsigned char* getPixels();
  bool isFrameNew();

  int width;
  int height;
  float speed;
  bool loaded;
  kwMovieSurface* offscreenWorld;
  kwMovie* movie;
  unsigned char* offscreenPixels;
  unsigned char* pixels;
  bool pixelsChanged;
  kwTexture tex;
  bool useTexture;
  bool buffersAllocated;
  bool started;
  bool playing;
  bool paused;
  bool frameNew;

 private:
  void allocateBuffers();
  void releaseBuffers();
  // Converts the surface into pixels and uploads them when texture use is on.
  void takeFrame();
  static int onDrawComplete(kwMovie* movie, void* player);
};
