// The sound player through a real JACK server (the test command starts one
// with its dummy driver: a real clock at 44100 Hz with no sound card).
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sndfile.h>

#include <chrono>
#include <string>
#include <thread>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "soundfixtures.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Fixture whose suite shares one temp folder of generated sounds; each test starts from a closed
// sound system with output set to the device, so playback goes through the JACK server rather than
// the timer.
class SoundServer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new kwtest::TempFolder();
    kwtest::writeSound(folder->file("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 8820,
                       kwtest::sine(440, 44100, 0.5f));  // 0.2 s
    // Three seconds of stereo Vorbis, long enough that the one-second position check below stays
    // well before the end.
    kwtest::writeSound(folder->file("long.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                       3 * 44100, kwtest::sine(1000, 44100, 0.5f));  // 3 s
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    kwSoundSystemClose();
    kwAudioSetOutput(kwAudioOutput::device);
  }
  void TearDown() override { kwSoundSystemClose(); }

  // Waits up to a time limit for the player to stop playing.
  static bool endsWithin(kwSoundPlayer& player, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (player.getIsPlaying() && Clock::now() < until) std::this_thread::sleep_for(5ms);
    return !player.getIsPlaying();
  }

  static kwtest::TempFolder* folder;
};

kwtest::TempFolder* SoundServer::folder = nullptr;

TEST_F(SoundServer, AShortSoundPlaysToItsEndInRealTime) {
  // The same file is played once loaded whole as a sample and once as a stream.
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "sample");
    kwSoundPlayer player;
    player.loadSound(folder->file("short.wav"), stream);
    ASSERT_TRUE(player.loaded);
    // With a server running, the device output is in use, not the timer fallback.
    EXPECT_FALSE(kwAudioUsesTimer());
    EXPECT_EQ(kwAudioOutputRate(), 44100);
    const auto start = Clock::now();
    player.play();
    EXPECT_TRUE(player.getIsPlaying());
    ASSERT_TRUE(endsWithin(player, 3000ms));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // 0.2 s of sound, plus the server's blocks and a loaded machine's delays.
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 2.0);
  }
}

TEST_F(SoundServer, PositionAdvancesAtRealTimePace) {
  kwSoundPlayer player;
  player.loadSound(folder->file("long.ogg"), true);
  player.play();
  const auto start = Clock::now();
  std::this_thread::sleep_for(1000ms);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The position is a fraction of the length in frames, so a fraction of 0.333 of 132300 frames
  // gives 44056 frames, about 1.0 s.
  const double played = player.getPosition() * player.length / 44100.0;
  EXPECT_NEAR(played, seconds, 0.3);
  // What plays shows in the spectrum: 1000 Hz is bin 23 of 1024 points.
  const float* spectrum = kwSoundGetSpectrum(512);
  int peak = 0;
  for (int i = 0; i < 512; i++) {
    if (spectrum[i] > spectrum[peak]) peak = i;
  }
  EXPECT_NEAR(peak, 23, 1);
  // The peak must carry real energy, not just be the largest of near-silent bins.
  EXPECT_GT(spectrum[peak], 1.0f);
}

TEST_F(SoundServer, OutputPortsAreConnectedToThePlaybackPorts) {
  kwSoundPlayer player;
  player.loadSound(folder->file("short.wav"));
  ASSERT_FALSE(kwAudioUsesTimer());
  // With JackNoStartServer the open fails instead of launching a server when none is running.
  jack_client_t* client = jack_client_open("kwsoundprobe", JackNoStartServer, nullptr);
  ASSERT_NE(client, nullptr);
  // Matches the output ports of any client whose name begins with kitewire-sound.
  const char** ports = jack_get_ports(client, "^kitewire-sound", nullptr, JackPortIsOutput);
  ASSERT_NE(ports, nullptr);
  int connected = 0, count = 0;
  for (int i = 0; ports[i]; i++, count++) {
    const char** peers = jack_port_get_all_connections(client, jack_port_by_name(client, ports[i]));
    for (int j = 0; peers && peers[j]; j++) {
      if (std::string(peers[j]).rfind("system:playback_", 0) == 0) connected++;
    }
    jack_free(peers);
  }
  jack_free(ports);
  jack_client_close(client);
  // Two output ports, and two connections in total reaching system playback ports.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(connected, 2);
}

}  // namespace
