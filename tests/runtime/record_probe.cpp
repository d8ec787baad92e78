// A small application for the recording tests: shapes that move with the
// clock and a looping tone, run under the real frame loop. The settings come
// from KITEWIRE_* variables; the first argument picks a scenario:
//   plain        nothing more
//   api          records to argv[3] from setup with kwStartRecording, stops
//                after frame 10 with kwStopRecording
//   exit         leaves with exit(0) in the update of frame 12
//   kill         after frame 40 waits a second, then is killed by SIGKILL
//   save         kwSaveFrame in the draws of frames 0 and 2 with each of the
//                patterns in argv[3], separated by commas
// argv[2] is the tone (a sound file) or "-" for silence.
#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kitewire.h"
#include "support/kwleakcheck.h"

namespace {

class RecordProbe : public kwSimpleApp {
 public:
  RecordProbe(const char* scenario, const char* tone, const char* target)
      : scenario_(scenario), tone_(tone), target_(target ? target : "") {}

  bool is(const char* name) const { return std::strcmp(scenario_, name) == 0; }

  void setup() override {
    if (std::strcmp(tone_, "-") != 0) {
      player_.loadSound(tone_);
      player_.setLoop(true);
      player_.play();
    }
    if (is("api")) {
      const bool started = kwStartRecording(target_, 30);
      std::printf("start %d recording %d\n", started ? 1 : 0, kwIsRecording() ? 1 : 0);
    }
  }

  void update() override {
    const int frame = kwGetFrameNum();
    if (is("exit") && frame == 11) std::exit(0);
    if (is("kill") && frame == 40) {
      std::printf("killing\n");
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::raise(SIGKILL);
    }
    if (is("api") && frame == 10) {
      kwStopRecording();
      std::printf("stopped recording %d\n", kwIsRecording() ? 1 : 0);
    }
  }

  void draw() override {
    const float t = kwGetElapsedTimef();
    kwSetColor(30, 30, 60);
    kwDrawRect(0, 0, kwGetWidth(), kwGetHeight());
    kwSetColor(255, 200, 0);
    kwDrawCircle(32 + 20 * std::sin(t * 3.0f), 24 + 12 * std::cos(t * 2.0f), 8);
    kwSetColor(0, 180, 255);
    kwDrawRect(std::fmod(t * 40.0f, 64.0f), 36, 10, 8);
    if (is("save") && (kwGetFrameNum() == 0 || kwGetFrameNum() == 2)) {
      std::size_t from = 0;
      while (from <= target_.size()) {
        const std::size_t comma = std::min(target_.find(',', from), target_.size());
        const std::string pattern = target_.substr(from, comma - from);
        std::printf("save %s %d\n", pattern.c_str(), kwSaveFrame(pattern) ? 1 : 0);
        from = comma + 1;
      }
    }
  }

  void exit() override { std::printf("left after frame %d\n", kwGetFrameNum()); }

 private:
  const char* scenario_;
  const char* tone_;
  std::string target_;
  kwSoundPlayer player_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: record_probe SCENARIO TONE [TARGET]\n");
    return 64;
  }
  kwSetupOpenGL(64, 48, KW_WINDOW);
  kwtest::checkLeaksAtExit();
  kwRunApp(new RecordProbe(argv[1], argv[2], argc > 3 ? argv[3] : nullptr));
  return 0;
}
