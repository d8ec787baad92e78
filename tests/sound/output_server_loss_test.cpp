// The sound player's and a movie's JACK output when the server goes away
// under it: each round starts a server of its own, and a probe
// (output_loss_probe) plays through it, kills the server (SIGTERM, which
// tells the clients, or SIGKILL, which does not) and closes at a different
// moment of the output's handling of the loss, or waits for the output to
// hand over to the timer. No round may end the process: every one must say
// its lines and exit 0, and the fallback line comes at most once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "soundfixtures.h"
#include "support/kwjackserver.h"
#include "support/kwprocess.h"

namespace {

using Lines = std::vector<std::string>;

// When the probe closes after the server ended: at once, while the output
// may be handling the loss, later, or (-1) once the timer has taken over.
constexpr int kCloseDelaysMillis[] = {0, 5, 40, 150, -1};
constexpr int kRepeats = 3;  // x 2 signals x 5 moments: 30 rounds

// Two server names, taken in turn: the next round's server starts while a
// round's probe runs. A server killed outright leaves its slot in JACK's
// table of servers (eight at most per user), and the next server of the same
// name takes the slot back.
std::string serverName(int round) {
  const char* shared = std::getenv("JACK_DEFAULT_SERVER");
  return std::string(shared ? shared : "kitewire") + "-output-loss-" + std::to_string(round % 2);
}

// Starts a round's server without waiting for it.
std::unique_ptr<kwtest::JackServer> startServer(int round) {
  return std::make_unique<kwtest::JackServer>(serverName(round), false);
}

// Runs the rounds for one kind of playback; fallback is its line.
void runRounds(const std::string& what, const std::string& file, const std::string& fallback) {
  struct Round {
    int signal;
    int delay;
  };
  std::vector<Round> rounds;
  for (int repeat = 0; repeat < kRepeats; repeat++) {
    for (int signal : {SIGKILL, SIGTERM}) {
      for (int delay : kCloseDelaysMillis) rounds.push_back({signal, delay});
    }
  }
  // Each round's server is started while the round before runs; there are
  // no threads here, as a process forked from a multi-threaded test is at
  // the mercy of its sanitizer's locks.
  std::unique_ptr<kwtest::JackServer> next = startServer(0);
  for (int i = 0; i < static_cast<int>(rounds.size()); i++) {
    const Round& round = rounds[i];
    SCOPED_TRACE(
        std::string(round.signal == SIGKILL ? "killed" : "terminated") + ", closed " +
        (round.delay < 0 ? "after the fallback" : std::to_string(round.delay) + " ms after") +
        ", round " + std::to_string(i + 1));
    std::unique_ptr<kwtest::JackServer> server = std::move(next);
    ASSERT_TRUE(server->waitUntilReady());
    if (i + 1 < static_cast<int>(rounds.size())) next = startServer(i + 1);
    const kwtest::ProcessResult result = kwtest::runProgram(
        {KW_OUTPUT_LOSS_PROBE, what, server->name(), std::to_string(server->pid()),
         std::to_string(round.signal), std::to_string(round.delay), file},
        30);
    // A close soon after the loss may come before the output's fallback.
    Lines lines;
    int fallbacks = 0;
    for (const std::string& line : result.lines) {
      if (line == fallback) {
        fallbacks++;
      } else {
        lines.push_back(line);
      }
    }
    Lines expected = {"sound flowing", "server ended"};
    if (round.delay < 0) {
      expected.push_back("plays on");
      if (what == "player") expected.push_back("on the timer");
    }
    expected.push_back("closed within 3 s");
    EXPECT_EQ(lines, expected);
    if (round.delay < 0) {
      EXPECT_EQ(fallbacks, 1);
    } else {
      EXPECT_LE(fallbacks, 1);
    }
    EXPECT_EQ(result.exitStatus, 0);
  }
  // The last servers were killed outright: one more of each name, stopped
  // properly, gives their slots back.
  for (int i = 0; i < 2; i++) kwtest::JackServer last(serverName(i));
}

TEST(OutputServerLoss, ThePlayerPlaysOnThroughTheTimer) {
  kwtest::TempFolder folder;
  const std::string ogg = folder.file("loop.ogg");
  ASSERT_TRUE(kwtest::writeSound(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 44100,
                                 kwtest::sine(440, 44100, 0.3f)));
  runRounds("player", ogg, "kwSoundPlayer: the audio server has gone, sounds play silently");
}

TEST(OutputServerLoss, AMoviePlaysOnThroughTheTimer) {
  runRounds("movie", KW_MOVIE_DATA "/counter-tone.mkv",
            "kwVideoPlayer: the audio server has gone, the movie plays on silently");
}

}  // namespace
