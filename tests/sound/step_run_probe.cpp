// An application under the real frame loop with KITEWIRE_FIXED_STEP: a sound
// playing from setup and an audio stream with input. Each update (the U-th)
// prints where
// the sound stands, the frames audioRequested has made, the sum of what
// audioReceived got and a band of the spectrum; step_run_test.cpp runs it
// with no audio server and checks the trace.
//
//   step_run_probe SOUND_FILE
#include <cstdio>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "support/kwleakcheck.h"
#include "support/kwoutput.h"

namespace {

class StepApp : public kwSimpleApp {
 public:
  explicit StepApp(const char* path) : path_(path) {}

  void setup() override {
    tone_.loadSound(path_);
    tone_.play();
    kwSoundStreamSetup(2, 1, *this, 44100, 256, 4);
  }

  void update() override {
    const kwAudioChannel channel{tone_.channel.index, tone_.channel.generation,
                                 tone_.channel.system};
    const float* bands = kwSoundGetSpectrum(128);
    kwtest::say("update %d position %u requested %lld received %.6f band %.6f", ++updates_,
                kwAudioGetPosition(channel), requested_, received_, bands[10]);
  }

  void audioRequested(float* output, int bufferSize, int nChannels) override {
    for (int i = 0; i < bufferSize * nChannels; i++) output[i] = 0.0f;
    requested_ += bufferSize;
  }

  void audioReceived(float* input, int bufferSize, int nChannels) override {
    for (int i = 0; i < bufferSize * nChannels; i++) received_ += input[i];
  }

 private:
  const char* path_;
  kwSoundPlayer tone_;
  int updates_ = 0;
  long long requested_ = 0;
  double received_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  kwSetupOpenGL(160, 120, KW_WINDOW);
  kwtest::checkLeaksAtExit();
  kwRunApp(new StepApp(argv[1]));
  return 0;
}
