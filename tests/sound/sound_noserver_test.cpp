// The sound player with no audio server at all: CTest runs this program with
// a JACK server name that nobody serves and no PulseAudio server. The sound
// system says so in one line and mixes on a timer thread at real time, so
// sounds still advance and end, silently.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "soundfixtures.h"
#include "support/kwoutput.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SoundWithoutServer, SaysSoOnceAndPlaysSilentlyInRealTime) {
  struct stat card;
  if (stat("/dev/snd/controlC0", &card) == 0) GTEST_SKIP() << "this machine has a sound card";
  kwtest::TempFolder folder;
  const std::string file = folder.file("tone.flac");
  ASSERT_TRUE(kwtest::writeSound(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 13230,
                                 kwtest::sine(2000, 44100, 0.8f)));  // 0.3 s

  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "sample");
    kwSoundPlayer player;
    const std::string out = kwtest::stdoutOf([&] { player.loadSound(file, stream); });
    EXPECT_EQ(out, stream ? "" : "kwSoundPlayer: no audio output found, sounds play silently\n");
    ASSERT_TRUE(player.loaded);
    EXPECT_TRUE(kwAudioUsesTimer());

    const auto start = Clock::now();
    player.play();
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(player.getIsPlaying());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NEAR(player.getPosition() * 0.3, elapsed, 0.1);
    // What would play shows in the spectrum: 2000 Hz is bin 46 of 1024 points.
    const float* spectrum = kwSoundGetSpectrum(512);
    int peak = 0;
    for (int i = 0; i < 512; i++) {
      if (spectrum[i] > spectrum[peak]) peak = i;
    }
    EXPECT_NEAR(peak, 46, 1);

    const auto until = Clock::now() + 3s;
    while (player.getIsPlaying() && Clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(player.getIsPlaying());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(seconds, 0.25);
    EXPECT_LT(seconds, 2.0);
  }
  // A new system looks again, and says so again.
  kwSoundSystemClose();
  EXPECT_EQ(kwtest::stdoutOf([] { kwSoundStopAll(); }),
            "kwSoundPlayer: no audio output found, sounds play silently\n");
  kwSoundSystemClose();
}

}  // namespace
