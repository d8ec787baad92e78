// The exit routine and the audio stream for real: stream_exit_probe runs a
// duplex stream under the frame loop and is ended with Escape. The stream
// must be closed before exit() and the deletion, and a failed set-up (no
// audio server at all) must leave the application running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/kwjackserver.h"
#include "support/kwprocess.h"

namespace {

using Lines = std::vector<std::string>;

// Sets an environment variable for the programs this test starts, and puts
// the previous value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old, hadValue_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (hadValue_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string saved_;
  bool hadValue_ = false;
};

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
  ScopedEnvironment jack("JACK_DEFAULT_SERVER", "kitewire-no-such-server");
  ScopedEnvironment pulse("PULSE_SERVER", "unix:/nonexistent/kitewire-pulse");
  kwtest::ProcessResult result = kwtest::runOnOwnDisplay({KW_STREAM_EXIT_PROBE});
  const Lines expected = {"setup",
                          "kwSoundStreamSetup: no audio server or device found",
                          "no blocks, loop running",
                          "keyPressed 27",
                          "exit",
                          "blocks after exit 0",
                          "deleted"};
  EXPECT_EQ(result.lines, expected);
  EXPECT_EQ(result.exitStatus, 0);
}

// The server killed under the running stream, and Escape at once, a little
// later, or once RtAudio has long noticed: the exit routine must finish every
// time, without a block after exit().
TEST(StreamExit, ExitsWhenTheServerWasKilledUnderTheStream) {
  const char* shared = std::getenv("JACK_DEFAULT_SERVER");
  const std::string name = std::string(shared ? shared : "kitewire") + "-exit";
  for (const char* delay : {"0", "100", "1200"}) {
    SCOPED_TRACE(std::string("Escape after ") + delay + " ms");
    kwtest::JackServer server(name);
    ASSERT_TRUE(server.ready());
    ScopedEnvironment jack("JACK_DEFAULT_SERVER", name);
    kwtest::ProcessResult result = kwtest::runOnOwnDisplay(
        {KW_STREAM_EXIT_PROBE, "server-lost", std::to_string(server.pid()), delay}, 30);
    // Whether the close finds the stream already closed by RtAudio or drops
    // it itself depends on timing; its line is left out.
    Lines lines;
    for (const std::string& line : result.lines) {
      if (line.rfind("kwSoundStream: ", 0) != 0) lines.push_back(line);
    }
    const Lines expected = {"setup", "blocks flowing",      "server killed", "keyPressed 27",
                            "exit",  "blocks after exit 0", "deleted"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(result.exitStatus, 0);
  }
  // The last server was killed outright: one more, stopped properly, gives
  // its slot in JACK's table of servers back.
  kwtest::JackServer last(name);
}

}  // namespace
