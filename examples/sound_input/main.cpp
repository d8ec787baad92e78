// sound_input: the level of the default audio input.
//
// audioReceived measures each block's peak and RMS level on the audio thread;
// draw() shows them as a meter with a slowly falling peak mark, and the block
// itself as a scope trace. The two threads share the measurements under a lock.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "kitewire.h"

class inputApp : public kwSimpleApp {
public:
  void setup() override {
    kwSetBackgroundColor(30, 30, 30);
    kwSoundStreamSetup(0, 2, *this);
  }

  void update() override {
    std::lock_guard<std::mutex> lock(mutex_);
    shownRms_ = rms_;
    peakHold_ = std::max(peak_, peakHold_ * 0.97f);
    shownBlock_ = lastBlock_;
  }

  void draw() override {
    const float w = float(kwGetWidth()), h = float(kwGetHeight());
    const float left = 40, right = w - 40, top = 40, bottom = 100;
    // The meter: a dark well, the RMS level in green, the held peak in red.
    kwSetColor(60, 60, 60);
    kwDrawRect(left, top, right - left, bottom - top);
    kwSetColor(80, 200, 90);
    kwDrawRect(left, top, (right - left) * std::min(1.0f, shownRms_), bottom - top);
    const float peakX = left + (right - left) * std::min(1.0f, peakHold_);
    kwSetColor(230, 70, 60);
    kwDrawRect(peakX - 2, top, 4, bottom - top);
    kwSetColor(200, 200, 200);
    kwDisableFill();
    kwDrawRect(left, top, right - left, bottom - top);
    // The scope: the latest block of the first channel, as an open outline.
    const float middle = (h + bottom) / 2;
    kwSetColor(90, 90, 90);
    kwDrawLine(left, middle, right, middle);
    if (shownBlock_.size() >= 2) {
      kwSetColor(240, 200, 80);
      kwBeginShape();
      for (size_t i = 0; i < shownBlock_.size(); i++) {
        const float x = left + (right - left) * i / (shownBlock_.size() - 1);
        kwVertex(x, middle - shownBlock_[i] * (h - bottom) * 0.4f);
      }
      kwEndShape(false);
    }
    kwEnableFill();
  }

  void audioReceived(float* input, int bufferSize, int nChannels) override {
    float sum = 0, peak = 0;
    for (int i = 0; i < bufferSize * nChannels; i++) {
      sum += input[i] * input[i];
      peak = std::max(peak, std::fabs(input[i]));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    rms_ = std::sqrt(sum / float(bufferSize * nChannels));
    peak_ = peak;
    lastBlock_.resize(bufferSize);
    for (int i = 0; i < bufferSize; i++) lastBlock_[i] = input[i * nChannels];
  }

private:
  std::mutex mutex_;
  float rms_ = 0, peak_ = 0;
  std::vector<float> lastBlock_;
  float shownRms_ = 0, peakHold_ = 0;
  std::vector<float> shownBlock_;
};

int main() {
  kwSetupOpenGL(640, 480, KW_WINDOW);
  kwRunApp(new inputApp());
  return 0;
}
