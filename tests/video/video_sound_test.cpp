// A movie's sound through the JACK server of the test command (its dummy
// driver runs a real clock), and without any audio server. The movie clock is
// the real one here, as the sound follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/movie/kwmovie.h"
#include "support/kwmovieprobe.h"

namespace {

using kwtest::movieFixture;

// Updates the player every 10 ms for a while, as a frame loop would, and
// says how many new frames it saw.
int runFor(kwVideoPlayer& player, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int frames = 0;
  while (std::chrono::steady_clock::now() < end) {
    player.update();
    if (player.isFrameNew()) frames++;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return frames;
}

TEST(MovieSound, BlocksCarrySoundAtPositiveRatesOnly) {
  kwVideoPlayer player;
  player.setUseTexture(false);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter-tone.mkv")));
  EXPECT_TRUE(kwMovieGetSoundStatus(player.movie).hasSound);
  EXPECT_FALSE(kwMovieGetSoundStatus(player.movie).deviceOpen);  // opens at the first play

  player.play();
  // Opening a JACK client takes a moment; the picture plays meanwhile.
  for (int i = 0; i < 50 && !kwMovieGetSoundStatus(player.movie).deviceOpen; i++) runFor(player, 0.1);
  ASSERT_TRUE(kwMovieGetSoundStatus(player.movie).deviceOpen);
  EXPECT_GT(runFor(player, 1.0), 5);  // 25 fps
  const kwMovieSoundStatus status = kwMovieGetSoundStatus(player.movie);
  EXPECT_GT(status.blocksWithSound, 20) << status.blocksSilent;  // 512-frame blocks: 86 a second

  for (float rate : {0.0f, -1.0f}) {
    SCOPED_TRACE(rate);
    player.setSpeed(rate);
    runFor(player, 0.2);  // blocks already on their way
    const kwMovieSoundStatus before = kwMovieGetSoundStatus(player.movie);
    runFor(player, 0.5);
    const kwMovieSoundStatus after = kwMovieGetSoundStatus(player.movie);
    EXPECT_EQ(after.blocksWithSound, before.blocksWithSound);
    EXPECT_GT(after.blocksSilent, before.blocksSilent + 10);
  }

  player.setSpeed(1.5f);
  const long withSound = kwMovieGetSoundStatus(player.movie).blocksWithSound;
  runFor(player, 0.5);
  EXPECT_GT(kwMovieGetSoundStatus(player.movie).blocksWithSound, withSound + 10);

  player.stop();
  runFor(player, 0.2);
  const long stopped = kwMovieGetSoundStatus(player.movie).blocksWithSound;
  runFor(player, 0.3);
  EXPECT_EQ(kwMovieGetSoundStatus(player.movie).blocksWithSound, stopped);
}

TEST(MovieSound, MoviesWithoutSoundOpenNoOutput) {
  kwVideoPlayer player;
  player.setUseTexture(false);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter-vp8.webm")));
  player.play();
  // The picture plays; a sanitizer build on a busy machine may take its time.
  int frames = 0;
  for (int i = 0; i < 40 && frames <= 3; i++) frames += runFor(player, 0.25);
  EXPECT_GT(frames, 3);
  EXPECT_FALSE(kwMovieGetSoundStatus(player.movie).hasSound);
  EXPECT_FALSE(kwMovieGetSoundStatus(player.movie).deviceOpen);
}

void tapInto(const float* stereo, int frames, void* user) {
  auto* samples = static_cast<std::vector<float>*>(user);
  samples->insert(samples->end(), stereo, stereo + frames * 2);
}

// A movie playing through JACK when the step starts (as a recording started
// from the application starts it) leaves JACK for the stepped clock and goes
// on from where its sound stood. The step stays on for the rest of the
// process, so this comes last.
TEST(MovieSound, APlayingMovieMovesToTheStepWhenItStarts) {
  kwtest::ManualMovieClock clock;
  kwVideoPlayer player;
  player.setUseTexture(false);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter-tone.mkv")));
  player.play();
  for (int i = 0; i < 100 && kwMovieGetSoundStatus(player.movie).blocksWithSound < 5; i++) {
    player.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(kwMovieGetSoundStatus(player.movie).blocksWithSound, 5);
  kwAudioStepStart(25);
  std::vector<float> samples;
  kwAudioStepSetTap(tapInto, &samples);
  const long blocksAtSwitch = kwMovieGetSoundStatus(player.movie).blocksWithSound +
                              kwMovieGetSoundStatus(player.movie).blocksSilent;
  // From the second frame on the sound is within the drift allowed of the
  // picture (a frame ahead, as it is mixed before the update) and moves on
  // exactly a frame's time each frame.
  double lastSound = 0;
  for (int frame = 0; frame < 10; frame++) {
    kwAudioStepFrame();
    player.update();
    const double movieSeconds =
        static_cast<double>(kwMovieGetTime(player.movie)) / kwMovieGetTimeScale(player.movie);
    const double soundSeconds = kwMovieGetSoundStatus(player.movie).soundSeconds;
    if (frame > 0) {
      EXPECT_NEAR(soundSeconds, movieSeconds + 0.04, 0.15);
      if (frame > 1) EXPECT_NEAR(soundSeconds - lastSound, 0.04, 1e-6);
    }
    lastSound = soundSeconds;
    clock.advance(0.04);
  }
  kwAudioStepSetTap(nullptr, nullptr);
  // One pull a frame from then on, none from JACK.
  const kwMovieSoundStatus status = kwMovieGetSoundStatus(player.movie);
  EXPECT_EQ(status.blocksWithSound + status.blocksSilent, blocksAtSwitch + 10);
  ASSERT_EQ(samples.size(), 10u * 1764 * 2);
  double sum = 0;
  for (size_t i = 5 * 1764 * 2; i < samples.size(); i += 2) sum += samples[i] * samples[i];
  EXPECT_GT(std::sqrt(sum / (5 * 1764)), 0.05);
}

}  // namespace
