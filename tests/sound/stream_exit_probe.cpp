// An application with an audio stream, run under the real frame loop and
// ended with a real Escape key press. Its audio handlers read heap memory that
// its destructor frees: a block delivered after the deletion would touch freed
// memory, which the sanitizer build reports. stream_exit_test.cpp runs it and
// checks the trace and the exit status.
//
//   stream_exit_probe                          Escape once blocks flow
//   stream_exit_probe server-lost PID MILLIS   kill the JACK server PID once
//                                              blocks flow, Escape MILLIS later
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "support/kwleakcheck.h"
#include "support/kwoutput.h"
#include "support/kwxinput.h"

namespace {

using kwtest::say;

class StreamApp : public kwSimpleApp {
 public:
  StreamApp(int serverPid, int escapeDelayMillis)
      : serverPid_(serverPid), escapeDelayMillis_(escapeDelayMillis) {}

  ~StreamApp() override {
    say("blocks after exit %d", blocksAfterExit_.load());
    delete levels_;
    levels_ = nullptr;
    // Blocks come every 6 ms: any still arriving would now hit freed memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    say("deleted");
  }

  void setup() override {
    say("setup");
    kwtest::focusWindow();
    kwSoundStreamSetup(2, 2, *this);
  }

  void update() override {
    if (kwGetElapsedTimeMillis() > 20000) {
      say("timeout");
      std::exit(3);
    }
    if (kwGetFrameNum() < 3 || escaped_) return;
    if (killedAtMillis_ >= 0) {
      if (kwGetElapsedTimeMillis() - killedAtMillis_ >= escapeDelayMillis_) escape();
      return;
    }
    // With a server, wait for blocks to flow; without one, a few frames show
    // that the loop carries on.
    if (blocks_ >= 20 || (kwGetFrameNum() >= 10 && blocks_ == 0)) {
      say(blocks_ > 0 ? "blocks flowing" : "no blocks, loop running");
      if (serverPid_ > 0) {
        kill(serverPid_, SIGKILL);
        killedAtMillis_ = kwGetElapsedTimeMillis();
        say("server killed");
        return;
      }
      escape();
    }
  }

  void exit() override {
    exited_ = true;
    say("exit");
  }

  void keyPressed(int key) override { say("keyPressed %d", key); }

  void audioReceived(float* input, int bufferSize, int nChannels) override {
    touch(input, bufferSize * nChannels);
  }
  void audioRequested(float* output, int bufferSize, int nChannels) override {
    touch(output, bufferSize * nChannels);
    blocks_++;
  }

 private:
  void escape() {
    escaped_ = true;
    kwtest::pressKey(XK_Escape);
    kwtest::releaseKey(XK_Escape);
  }

  void touch(float* samples, int count) {
    if (exited_) blocksAfterExit_++;
    (*levels_)[0] = count > 0 ? samples[0] : 0.0f;
  }

  std::vector<float>* levels_ = new std::vector<float>(4);
  std::atomic<int> blocks_{0};
  std::atomic<int> blocksAfterExit_{0};
  std::atomic<bool> exited_{false};
  bool escaped_ = false;
  const int serverPid_;
  const int escapeDelayMillis_;
  int killedAtMillis_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const bool serverLost = argc > 3 && std::string(argv[1]) == "server-lost";
  kwSetupOpenGL(320, 240, KW_WINDOW);
  kwtest::checkLeaksAtExit();
  kwRunApp(new StreamApp(serverLost ? std::atoi(argv[2]) : 0, serverLost ? std::atoi(argv[3]) : 0));
  return 0;
}
