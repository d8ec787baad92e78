// sound_player: sound files played with kwSoundPlayer, and the spectrum of
// what plays.
//
// Keys 1, 2 and 3 play a plucked string, a drum and a bell (several at once:
// multi-play is on); space pauses and resumes a looping chord, streamed from
// its file; s stops everything. The mouse's x sets the speed of every sound
// (a quarter to twice their own), its y their pan (top left, bottom right).
// The bars are the first 128 of kwSoundGetSpectrum's 512 bands (up to about
// 5.5 kHz); the line under them shows where the chord is in its loop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kitewire.h"

class soundPlayerApp : public kwSimpleApp {
 public:
  void setup() override {
    kwSetBackgroundColor(22, 24, 32);
    kwSetWindowTitle("sound_player: 1 2 3 play, space pauses the chord, s stops all");
    const char* files[] = {"pluck.wav", "drum.wav", "bell.wav"};
    for (int i = 0; i < 3; i++) {
      hits_[i].loadSound(files[i]);
      hits_[i].setMultiPlay(true);
    }
    chord_.loadSound("chord.wav", true);
    chord_.setLoop(true);
    chord_.setVolume(0.6f);
    chord_.play();
  }

  void update() override {
    if (!steered_) return;  // speed 1 and the centre until the mouse moves
    const float x = std::clamp(mouseX / float(std::max(1, kwGetWidth() - 1)), 0.0f, 1.0f);
    const float y = std::clamp(mouseY / float(std::max(1, kwGetHeight() - 1)), 0.0f, 1.0f);
    speed_ = std::pow(2.0f, 3.0f * x - 2.0f);  // 0.25 to 2
    pan_ = y;
    for (kwSoundPlayer& hit : hits_) {
      hit.setSpeed(speed_);
      hit.setPan(pan_);
    }
    chord_.setSpeed(speed_);
    chord_.setPan(pan_);
  }

  void draw() override {
    const float w = float(kwGetWidth()), h = float(kwGetHeight());
    const int bands = 128;
    const float* spectrum = kwSoundGetSpectrum(512);
    const float barWidth = (w - 40) / bands;
    const float floor = h - 80;
    kwSetColor(255, 170, 60);
    for (int i = 0; i < bands; i++) {
      // 512 bands come unclamped: a loud one can pass 1.
      const float height = std::min(1.0f, spectrum[i] / 2.0f) * (floor - 60);
      kwDrawRect(20 + i * barWidth, floor - height, barWidth - 1, height);
    }

    kwSetColor(90, 100, 130);
    kwDrawLine(20, floor + 20, w - 20, floor + 20);
    kwSetColor(120, 220, 255);
    kwDrawRect(20 + chord_.getPosition() * (w - 40) - 3, floor + 14, 6, 12);

    char line[128];
    kwSetColor(230, 230, 230);
    kwDrawBitmapString("1 pluck   2 drum   3 bell   space chord   s stop all", 20, 30);
    std::snprintf(line, sizeof line, "speed %.2f (mouse x)   pan %.2f (mouse y)   chord %s", speed_,
                  pan_, chord_.getIsPlaying() ? (chord_.paused ? "paused" : "playing") : "stopped");
    kwDrawBitmapString(line, 20, h - 30);
  }

  void mouseMoved(int, int) override { steered_ = true; }

  void keyPressed(int key) override {
    if (key >= '1' && key <= '3') hits_[key - '1'].play();
    if (key == ' ') {
      if (chord_.getIsPlaying()) {
        chord_.setPaused(!chord_.paused);
      } else {
        chord_.play();
      }
    }
    if (key == 's') kwSoundStopAll();
  }

 private:
  kwSoundPlayer hits_[3];
  kwSoundPlayer chord_;
  float speed_ = 1.0f;
  float pan_ = 0.5f;
  bool steered_ = false;
};

int main() {
  kwSetupOpenGL(640, 480, KW_WINDOW);
  kwRunApp(new soundPlayerApp());
  return 0;
}
