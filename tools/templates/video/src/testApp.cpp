// A movie from data/ with its sound, looping. Space pauses, the arrow keys
// change the speed (left slower, through zero into reverse; right faster).
#include "testApp.h"

#include <cstdlib>

void testApp::setup() {
  kwSetBackgroundColor(16, 16, 20);
  if (!movie.loadMovie("movie.mp4")) std::exit(1);  // the player has said why
  movie.play();
}

void testApp::update() { movie.update(); }

void testApp::draw() {
  kwSetColor(255, 255, 255);
  const float x = (kwGetWidth() - movie.width) / 2.0f;
  const float y = (kwGetHeight() - movie.height) / 2.0f;
  movie.draw(x, y);
  kwDrawBitmapString(
      "space pauses, left and right change the speed: " + kwToString(movie.getSpeed(), 2), 20, 30);
}

void testApp::keyPressed(int key) {
  if (key == ' ') movie.setPaused(!movie.paused);
  if (key == 356) movie.setSpeed(movie.getSpeed() - 0.25f);  // left arrow
  if (key == 358) movie.setSpeed(movie.getSpeed() + 0.25f);  // right arrow
}
