// The audio stream when its JACK server goes away under it: each round
// starts a server of its own, runs a duplex stream on it, kills the server
// (SIGTERM, which tells the clients, or SIGKILL, which does not) and closes
// the stream at a different moment of RtAudio's own shutdown handling. The
// close must return promptly every time, and no block may reach the
// application afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kitewire.h"
#include "sound/kwsoundstreamstate.h"
#include "support/kwjackserver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

// Points after the kill at which the stream is closed: at once (RtAudio's
// shutdown handling may still be running), and later (it has finished).
constexpr std::chrono::milliseconds kCloseDelays[] = {0ms, 5ms, 40ms, 150ms, 1200ms};

// One server name for every round: a server killed outright leaves its slot
// in JACK's table of servers (eight at most per user), and the next server of
// the same name takes the slot back.
std::string serverName() {
  const char* shared = std::getenv("JACK_DEFAULT_SERVER");
  return std::string(shared ? shared : "kitewire") + "-loss";
}

TEST(StreamServerLoss, ClosingNeverWaitsOnAKilledServer) {
  const std::string name = serverName();
  const int rounds = 2 * static_cast<int>(std::size(kCloseDelays));
  for (int round = 0; round < rounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    kwtest::JackServer server(name);
    ASSERT_TRUE(server.ready());
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);

    // Right after a server was killed under it, libjack in this process has
    // now and then missed the new server at the first look (seen under
    // ThreadSanitizer only): the set-up is tried a few times.
    CountingApp app;
    for (int attempt = 0; attempt < 5 && !kwSoundStream().streamAudio; attempt++) {
      if (attempt > 0) std::this_thread::sleep_for(200ms);
      kwSoundStreamSetup(2, 2, app);
    }
    ASSERT_TRUE(waitForBlocks(app, 10));

    server.stop(round % 2 == 0 ? SIGKILL : SIGTERM);
    std::this_thread::sleep_for(kCloseDelays[round % std::size(kCloseDelays)]);

    // A hung close ends the program here, with the round in the log.
    std::printf("round %d: closing, %s\n", round, round % 2 == 0 ? "killed" : "terminated");
    std::fflush(stdout);
    alarm(30);
    const auto start = Clock::now();
    kwSoundStreamClose();
    const auto took = Clock::now() - start;
    alarm(0);
    std::printf("round %d: closed in %.0f ms\n", round,
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(took, 3s);
    EXPECT_EQ(kwSoundStream().streamAudio, nullptr);

    const int after = app.blocks;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(app.blocks, after);
  }
  // The last server was killed outright: one more, stopped properly, gives
  // its slot back.
  kwtest::JackServer last(name);
}

}  // namespace
