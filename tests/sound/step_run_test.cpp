// The frame loop under KITEWIRE_FIXED_STEP with no audio server: the probe's
// sound and stream follow the stepped clock, no device is looked for, and two
// runs print the same trace.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "soundfixtures.h"
#include "support/kwprocess.h"

namespace {

constexpr int kRate = 44100;

std::vector<std::string> runProbe(const std::string& sound) {
  const kwtest::ProcessResult result = kwtest::runOnOwnDisplay({KW_STEP_RUN_PROBE, sound});
  EXPECT_EQ(result.exitStatus, 0);
  return result.lines;
}

TEST(StepRun, SoundFollowsTheSteppedClockWithoutADevice) {
  kwtest::TempFolder folder;
  const std::string tone = folder.file("tone.wav");
  ASSERT_TRUE(kwtest::writeSound(tone, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, 2 * kRate,
                                 kwtest::sine(441, kRate, 0.5f)));
  // A constant 0.25 a sample, 1000 frames: the stream's mono input.
  const std::string input = folder.file("input.wav");
  ASSERT_TRUE(kwtest::writeSound(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, 1000,
                                 [](long, int) { return 0.25f; }));
  setenv("KITEWIRE_FIXED_STEP", "7", 1);
  setenv("KITEWIRE_FRAMES", "6", 1);
  setenv("KITEWIRE_AUDIO_INPUT", input.c_str(), 1);
  setenv("JACK_DEFAULT_SERVER", "kitewire-no-such-server", 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent/kitewire-pulse", 1);
  const std::vector<std::string> first = runProbe(tone);
  const std::vector<std::string> second = runProbe(tone);
  unsetenv("KITEWIRE_FIXED_STEP");
  unsetenv("KITEWIRE_FRAMES");
  unsetenv("KITEWIRE_AUDIO_INPUT");

  // The step mixes before each update: after U of them the sound stands
  // U x 6300 samples in (7 frames a second), the stream's blocks of 256 cover
  // as much, and its input was the file's 1000 samples of 0.25. The first
  // frame is drawn before the first update, so 6 frames have 5 or 6 updates.
  std::vector<std::string> updates[2];
  for (int run = 0; run < 2; run++) {
    for (const std::string& line : run == 0 ? first : second) {
      EXPECT_EQ(line.find("no audio"), std::string::npos) << line;
      if (line.rfind("update ", 0) == 0) updates[run].push_back(line);
    }
    ASSERT_GE(updates[run].size(), 5u);
    updates[run].resize(5);
  }
  for (int u = 1; u <= 5; u++) {
    const long long position = u * 6300LL;
    const long long requested = (position + 255) / 256 * 256;
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "update %d position %lld requested %lld received 250.000000", u, position,
                  requested);
    EXPECT_EQ(updates[0][u - 1].rfind(expected, 0), 0u) << updates[0][u - 1];
  }
  EXPECT_EQ(updates[0], updates[1]);  // the spectrum too
}

}  // namespace
