/*
 * Plays a movie with pause, rate, loop and seek controls, drawn scaled under a progress strip and
 * status lines. setup() loads and starts the movie, update() advances it and counts new frames,
 * and draw() shows only a hint when nothing loaded. Keys and the mouse set the player's paused
 * state, speed, loop state and position directly. paused and loopState are kept in members so
 * draw() can report them.
 */
#include "videoApp.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kLeftArrow = 356;
constexpr int kRightArrow = 358;
// Frame numbers assume 30 frames per second; for example, a 10 s movie has 300 frames, and
// position 0.5 reads frame 150.
constexpr float kMovieFps = 30.0f;

const char* loopName(int state) {
  if (state == KW_LOOP_REPEAT) return "repeat";
  if (state == KW_LOOP_PALINDROME) return "palindrome";
  return "none";
}

}  // namespace

void videoApp::setup() {
  kwSetBackgroundColor(30, 30, 34);
  kwSetWindowTitle("video_player: space pause, arrows rate, l loop, mouse seeks");
  if (!movie.loadMovie("movie.mp4")) {
    std::printf("video_player: could not load data/movie.mp4 (run make-movie.sh)\n");
    return;
  }
  movie.play();
}

void videoApp::update() {
  movie.update();
  if (movie.isFrameNew()) framesShown++;
}

void videoApp::draw() {
  if (!movie.loaded) {
    kwSetColor(255, 255, 255);
    kwDrawBitmapString("no movie: run examples/video_player/make-movie.sh", 20, 30);
    return;
  }
  const float w = static_cast<float>(kwGetWidth());
  // The width is capped at 2.5 times the movie's own width and at the window minus 40. For a
  // 320-wide movie in a 1024 window that is min(984, 800) = 800, with the height following the
  // movie's aspect ratio.
  const float shownWidth = std::min(w - 40.0f, movie.width * 2.5f);
  const float shownHeight = shownWidth * movie.height / movie.width;
  const float x = (w - shownWidth) / 2;
  kwSetColor(255, 255, 255);
  movie.draw(x, 20, shownWidth, shownHeight);

  // Where the movie stands.
  const float position = movie.getPosition();
  const float stripY = 40 + shownHeight;
  kwSetColor(80, 80, 90);
  kwDrawRect(x, stripY, shownWidth, 8);
  kwSetColor(240, 180, 60);
  kwDrawRect(x, stripY, shownWidth * position, 8);

  char line[160];
  std::snprintf(line, sizeof line, "position %.3f   rate %+.1f%s   frame %d of %d   loop %s",
                position, movie.getSpeed(), paused ? " (paused)" : "",
                static_cast<int>(position * movie.getDuration() * kMovieFps),
                static_cast<int>(movie.getDuration() * kMovieFps), loopName(loopState));
  kwSetColor(255, 255, 255);
  kwDrawBitmapString(line, x, stripY + 32);
  std::snprintf(line, sizeof line, "new frames shown %d   app %.0f fps", framesShown,
                kwGetFrameRate());
  kwDrawBitmapString(line, x, stripY + 52);
  kwDrawBitmapString("space pause   left/right rate   l loop   click or drag to seek", x,
                     stripY + 72);
}

void videoApp::keyPressed(int key) {
  if (key == ' ') {
    paused = !paused;
    movie.setPaused(paused);
  } else if (key == kRightArrow || key == kLeftArrow) {
    // Steps of a half are clamped to -4..4; from 0.5, two left presses go through 0 to -0.5, which
    // plays in reverse.
    const float step = key == kRightArrow ? 0.5f : -0.5f;
    movie.setSpeed(std::clamp(movie.getSpeed() + step, -4.0f, 4.0f));
  } else if (key == 'l') {
    // The cycle runs repeat, then palindrome, then 0, then back to repeat; loopName shows 0 as
    // "none".
    loopState = loopState == KW_LOOP_REPEAT ? KW_LOOP_PALINDROME
                : loopState == KW_LOOP_PALINDROME ? 0
                                                  : KW_LOOP_REPEAT;
    movie.setLoopState(loopState);
  }
}

void videoApp::mousePressed(int x, int, int) { seekTo(x); }

void videoApp::mouseDragged(int x, int, int) { seekTo(x); }

void videoApp::seekTo(int x) {
  // x across the window maps to 0..1; for example, x 511 in a 1024-wide window gives 0.5. max(1,
  // ...) keeps the divisor at least 1.
  movie.setPosition(std::clamp(x / static_cast<float>(std::max(1, kwGetWidth() - 1)), 0.0f, 1.0f));
}
