// The audio stream when its JACK server goes away under it: each round
// starts a server of its own, and a probe (stream_loss_probe) runs a duplex
// stream on it, kills the server (SIGTERM, which tells the clients, or
// SIGKILL, which does not) and closes the stream at a different moment of
// RtAudio's own shutdown handling. The close must return promptly every time,
// and no block may reach the application afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/kwjackserver.h"
#include "support/kwprocess.h"

namespace {

using Lines = std::vector<std::string>;

// Points after the kill at which the stream is closed: at once (RtAudio's
// shutdown handling may still be running), and later (it has finished).
constexpr int kCloseDelaysMillis[] = {0, 5, 40, 150, 1200};

// One server name for every round: a server killed outright leaves its slot
// in JACK's table of servers (eight at most per user), and the next server of
// the same name takes the slot back.
std::string serverName() {
  const char* shared = std::getenv("JACK_DEFAULT_SERVER");
  return std::string(shared ? shared : "kitewire") + "-loss";
}

TEST(StreamServerLoss, ClosingNeverWaitsOnAKilledServer) {
  const std::string name = serverName();
  const char* const shared = std::getenv("JACK_DEFAULT_SERVER");
  const std::string previous = shared ? shared : "";
  for (int signal : {SIGKILL, SIGTERM}) {
    for (int delay : kCloseDelaysMillis) {
      SCOPED_TRACE(std::string(signal == SIGKILL ? "killed" : "terminated") + ", closed after " +
                   std::to_string(delay) + " ms");
      kwtest::JackServer server(name);
      ASSERT_TRUE(server.ready());
      setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
      const kwtest::ProcessResult result =
          kwtest::runProgram({KW_STREAM_LOSS_PROBE, std::to_string(server.pid()),
                              std::to_string(signal), std::to_string(delay)},
                             30);
      setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
      // Whether the close finds the stream already closed by RtAudio or drops
      // it itself depends on timing; its line is left out.
      Lines lines;
      for (const std::string& line : result.lines) {
        if (line.rfind("kwSoundStream: ", 0) != 0) lines.push_back(line);
      }
      const Lines expected = {"blocks flowing", "server ended", "closed within 3 s", "stream gone",
                              "blocks after close 0"};
      EXPECT_EQ(lines, expected);
      EXPECT_EQ(result.exitStatus, 0);
    }
  }
  // The last server was killed outright: one more, stopped properly, gives
  // its slot back.
  kwtest::JackServer last(name);
}

}  // namespace
