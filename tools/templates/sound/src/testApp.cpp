// A looping sound from data/ and its spectrum. Space pauses, a click plays
// from that point of the sound.
#include "testApp.h"

#include <algorithm>
#include <cstdlib>

void testApp::setup() {
  kwSetBackgroundColor(22, 24, 32);
  sound.loadSound("chord.wav");
  if (!sound.loaded) std::exit(1);  // the player has said why
  sound.setLoop(true);
  sound.play();
}

void testApp::draw() {
  const float w = float(kwGetWidth()), h = float(kwGetHeight());
  // The first 128 of 512 bands: up to about 5.5 kHz.
  const int bands = 128;
  const float* spectrum = kwSoundGetSpectrum(512);
  const float barWidth = (w - 40) / bands;
  const float floor = h - 80;
  kwSetColor(255, 170, 60);
  for (int i = 0; i < bands; i++) {
    const float height = std::min(1.0f, spectrum[i] / 2.0f) * (floor - 60);
    kwDrawRect(20 + i * barWidth, floor - height, barWidth - 1, height);
  }

  // Where the sound is in its loop.
  kwSetColor(90, 100, 130);
  kwDrawLine(20, floor + 20, w - 20, floor + 20);
  kwSetColor(120, 220, 255);
  kwDrawRect(20 + sound.getPosition() * (w - 40) - 3, floor + 14, 6, 12);

  kwSetColor(230, 230, 230);
  kwDrawBitmapString(
      sound.paused ? "paused: space plays" : "space pauses, a click plays from there", 20, 30);
}

void testApp::keyPressed(int key) {
  if (key == ' ') sound.setPaused(!sound.paused);
}

void testApp::mousePressed(int x, int, int) {
  sound.setPosition(kwClamp((x - 20.0f) / (kwGetWidth() - 40.0f), 0, 1));
}
