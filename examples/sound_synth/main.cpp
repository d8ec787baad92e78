// sound_synth: a sine tone whose pitch follows the mouse.
//
// Move the pointer left and right to sweep from 110 Hz to 880 Hz, up and
// down for the volume. The tone is written sample by sample in
// audioRequested, on the audio thread; draw() shows the latest block, copied
// under a lock because the two threads share it.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "kitewire.h"

constexpr float kTwoPi = 6.28318530718f;

class synthApp : public kwSimpleApp {
public:
  void setup() override {
    kwSetBackgroundColor(24, 28, 40);
    kwSoundStreamSetup(2, 0, *this);
  }

  void update() override {
    const float x = std::clamp(mouseX / float(std::max(1, kwGetWidth() - 1)), 0.0f, 1.0f);
    const float y = std::clamp(mouseY / float(std::max(1, kwGetHeight() - 1)), 0.0f, 1.0f);
    std::lock_guard<std::mutex> lock(mutex_);
    frequency_ = 110.0f * std::pow(2.0f, 3.0f * x);  // three octaves
    volume_ = 0.1f + 0.4f * (1.0f - y);
  }

  void draw() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shown_ = lastBlock_;
    }
    const float w = float(kwGetWidth()), h = float(kwGetHeight());
    kwSetColor(70, 80, 110);
    kwDrawLine(0, h / 2, w, h / 2);
    if (shown_.size() < 2) return;
    // The block as an open outline, two pixels wide (there is no framework
    // call for the line width).
    kwSetColor(120, 220, 255);
    kwDisableFill();
    glLineWidth(2);
    kwBeginShape();
    for (size_t i = 0; i < shown_.size(); i++) {
      kwVertex(w * i / (shown_.size() - 1), h / 2 - shown_[i] * h * 0.8f);
    }
    kwEndShape(false);
    glLineWidth(1);
    kwEnableFill();
  }

  void audioRequested(float* output, int bufferSize, int nChannels) override {
    float frequency, volume;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frequency = frequency_;
      volume = volume_;
    }
    const float step = kTwoPi * frequency / 44100.0f;
    for (int i = 0; i < bufferSize; i++) {
      const float sample = volume * std::sin(phase_);
      phase_ = std::fmod(phase_ + step, kTwoPi);
      for (int c = 0; c < nChannels; c++) output[i * nChannels + c] = sample;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lastBlock_.resize(bufferSize);
    for (int i = 0; i < bufferSize; i++) lastBlock_[i] = output[i * nChannels];
  }

private:
  std::mutex mutex_;
  float frequency_ = 110.0f;
  float volume_ = 0.3f;
  std::vector<float> lastBlock_;
  std::vector<float> shown_;
  float phase_ = 0.0f;  // audio thread only
};

int main() {
  kwSetupOpenGL(640, 480, KW_WINDOW);
  kwRunApp(new synthApp());
  return 0;
}
