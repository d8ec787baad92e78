// One round of the server-loss test, in a process of its own: runs a duplex
// stream on the JACK server PID, kills the server with SIGNAL once blocks
// flow, waits for it to be gone, closes the stream MILLIS later and says how
// long the close took and whether a block reached the application after it.
//
//   stream_loss_probe PID SIGNAL MILLIS
//
// A process per round, because RtAudio's own handling of a lost server can
// leave libjack's locks held in the process for good (its closing thread
// waits on a lock of a thread that has ended), so that no later JACK client
// of that process can open; the close under test is not affected.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "kitewire.h"
#include "sound/kwsoundstreamstate.h"
#include "support/kwoutput.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kwtest::say;

class CountingApp : public kwSimpleApp {
 public:
  void audioReceived(float*, int, int) override { blocks++; }
  void audioRequested(float*, int, int) override { blocks++; }
  std::atomic<int> blocks{0};
};

bool waitForBlocks(const CountingApp& app, int n) {
  for (int i = 0; i < 300 && app.blocks < n; i++) std::this_thread::sleep_for(10ms);
  return app.blocks >= n;
}

// Whether process pid has ended (it may wait as a zombie for its parent).
bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; i++) {
  }
  return !stat || field == "Z" || field == "X";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int server = std::atoi(argv[1]);
  const int signal = std::atoi(argv[2]);
  const auto delay = std::chrono::milliseconds(std::atoi(argv[3]));

  CountingApp app;
  kwSoundStreamSetup(2, 2, app);
  if (!waitForBlocks(app, 10)) {
    say("no blocks");
    return 1;
  }
  say("blocks flowing");

  kill(server, signal);
  const auto deadline = Clock::now() + 5s;
  while (!ended(server) && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  say(ended(server) ? "server ended" : "server still running");
  std::this_thread::sleep_for(delay);

  const auto start = Clock::now();
  kwSoundStreamClose();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (took < 3s) {
    say("closed within 3 s");
  } else {
    say("closed after %lld ms", static_cast<long long>(took.count()));
  }
  say(kwSoundStream().streamAudio == nullptr ? "stream gone" : "stream still there");

  const int after = app.blocks;
  std::this_thread::sleep_for(30ms);
  say("blocks after close %d", app.blocks - after);
  return 0;
}
