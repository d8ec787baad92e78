// The exit routine and the audio stream for real: stream_exit_probe runs a
// duplex stream under the frame loop and is ended with Escape. The stream
// must be closed before exit() and the deletion, and a failed set-up (no
// audio server at all) must leave the application running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/kwprocess.h"

namespace {

using Lines = std::vector<std::string>;

TEST(StreamExit, ClosesTheStreamBeforeExitAndDeletion) {
  kwtest::ProcessResult result = kwtest::runOnOwnDisplay({KW_STREAM_EXIT_PROBE});
  const Lines expected = {"setup", "blocks flowing",      "keyPressed 27",
                          "exit",  "blocks after exit 0", "deleted"};
  EXPECT_EQ(result.lines, expected);
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(StreamExit, ApplicationRunsOnWithoutAnAudioServer) {
  // Environment of the probe only: a JACK server name nobody serves, and no
  // PulseAudio server either.
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string saved = server ? server : "";
  setenv("JACK_DEFAULT_SERVER", "kitewire-no-such-server", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent/kitewire-pulse", 1);
  kwtest::ProcessResult result = kwtest::runOnOwnDisplay({KW_STREAM_EXIT_PROBE});
  unsetenv("PULSE_SERVER");
  if (server) {
    setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
  const Lines expected = {"setup", "no blocks, loop running", "keyPressed 27",
                          "exit",  "blocks after exit 0",     "deleted"};
  EXPECT_EQ(result.lines, expected);
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
