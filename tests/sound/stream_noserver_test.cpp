// The audio stream with no audio server at all: CTest runs this program with
// a JACK server name that nobody serves and no PulseAudio server. The set-up
// then says once, on standard output, that nothing was found, starts nothing,
// and the program carries on with no stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kitewire.h"
#include "sound/kwsoundstreamstate.h"

namespace {

class CountingApp : public kwSimpleApp {
 public:
  void audioReceived(float*, int, int) override { blocks++; }
  void audioRequested(float*, int, int) override { blocks++; }
  std::atomic<int> blocks{0};
};

TEST(StreamWithoutServer, SaysOnceThatNothingWasFoundAndCarriesOn) {
  struct stat card;
  if (stat("/dev/snd/controlC0", &card) == 0) GTEST_SKIP() << "this machine has a sound card";

  CountingApp app;
  for (int attempt = 0; attempt < 2; attempt++) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    kwSoundStreamSetup(2, 2, app);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kwSoundStreamSetup: no audio server or device found\n");
    // Not RtAudio's and the audio libraries' reports of every system they
    // failed to reach, nor a start of the stream that never opened.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }

  // No stream: start, stop and close are silent, and no block ever comes.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  kwSoundStreamStart();
  kwSoundStreamStop();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kwSoundStreamClose();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(app.blocks, 0);
  EXPECT_EQ(kwSoundStream().streamAudio, nullptr);

  // The device list has nothing to show, and says so.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  kwSoundStreamListDevices();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kwSoundStreamListDevices: no audio server or device found\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
