// A movie's sound on the stepped clock: the frame loop's order (mix the
// frame's sound, then update) driven by hand, with the movie clock stepped as
// the runtime steps it. No audio server is needed: nothing reaches a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/movie/kwmovie.h"
#include "support/kwmovieprobe.h"

namespace {

using kwtest::movieFixture;

constexpr int kStep = 25;

void tapInto(const float* stereo, int frames, void* user) {
  auto* samples = static_cast<std::vector<float>*>(user);
  samples->insert(samples->end(), stereo, stereo + frames * 2);
}

struct StepRun {
  std::vector<float> samples;        // everything mixed
  std::vector<double> soundSeconds;  // where the sound stood after each frame
  std::vector<double> movieSeconds;  // and the movie's time
};

// Plays the movie for frames frames, jumping to jumpTo seconds at jumpFrame.
StepRun play(int frames, int jumpFrame, double jumpTo) {
  StepRun run;
  kwAudioStepRestart(kStep);
  kwAudioStepSetTap(tapInto, &run.samples);
  {
    kwtest::ManualMovieClock clock;
    kwVideoPlayer player;
    player.setUseTexture(false);
    EXPECT_TRUE(player.loadMovie(movieFixture("counter-tone.mkv")));
    player.play();
    for (int frame = 0; frame < frames; frame++) {
      kwAudioStepFrame();
      if (frame == jumpFrame) player.setPosition(static_cast<float>(jumpTo / 3.0));
      player.update();
      run.soundSeconds.push_back(kwMovieGetSoundStatus(player.movie).soundSeconds);
      run.movieSeconds.push_back(static_cast<double>(kwMovieGetTime(player.movie)) /
                                 kwMovieGetTimeScale(player.movie));
      clock.advance(1.0 / kStep);
    }
  }
  kwAudioStepSetTap(nullptr, nullptr);
  return run;
}

// The loudness of the left channel over one frame's share of samples.
double rms(const std::vector<float>& samples, int frame) {
  const int share = 44100 / kStep;
  double sum = 0;
  for (int i = frame * share; i < (frame + 1) * share; i++) sum += samples[i * 2] * samples[i * 2];
  return std::sqrt(sum / share);
}

TEST(MovieStep, TheSoundKeepsToTheMoviesSteppedTime) {
  kwAudioStepStart(kStep);
  const StepRun first = play(30, 15, 2.0);
  ASSERT_EQ(first.samples.size(), 30u * 1764 * 2);
  // After the mix of frame k and the update that follows it, the next sample
  // belongs to frame k + 1: a frame after the movie's time, before the jump
  // and after it.
  for (int k = 0; k < 30; k++) {
    const double expected = k < 15 ? static_cast<double>(k) / kStep : 2.0 + (k - 15.0) / kStep;
    EXPECT_NEAR(first.movieSeconds[k], expected, 0.02) << "frame " << k;
    EXPECT_NEAR(first.soundSeconds[k], first.movieSeconds[k] + 1.0 / kStep, 1.0 / 44100)
        << "frame " << k;
  }
  // The tone (a sine of 0.125 in the fixture, give or take AAC) sounds from
  // the first frame on, and again after the jump.
  for (const int frame : {1, 10, 16, 29}) EXPECT_GT(rms(first.samples, frame), 0.05) << frame;
  const StepRun second = play(30, 15, 2.0);
  // Every run mixes the same samples up to the jump. After it, within a hair:
  // where a seek lands in the file depends on how far the demuxer had read
  // ahead by then, and the decoded sound differs in its last bits.
  const size_t jumpSample = 16u * 1764 * 2;
  ASSERT_EQ(second.samples.size(), first.samples.size());
  EXPECT_TRUE(std::equal(first.samples.begin(), first.samples.begin() + jumpSample,
                         second.samples.begin()));
  double largest = 0;
  for (size_t i = jumpSample; i < first.samples.size(); i++) {
    largest =
        std::max(largest, static_cast<double>(std::fabs(first.samples[i] - second.samples[i])));
  }
  EXPECT_LT(largest, 1e-3);
}

// With no audio server, a movie plays silently until the step starts; from
// then on its sound is mixed, and keeps to its time.
TEST(MovieStep, AMovieSilentForWantOfAnOutputSoundsOnceTheStepStarts) {
  kwtest::ManualMovieClock clock;
  kwVideoPlayer player;
  player.setUseTexture(false);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter-tone.mkv")));
  player.play();
  for (int frame = 0; frame < 5; frame++) {
    player.update();
    clock.advance(1.0 / kStep);
  }
  EXPECT_FALSE(kwMovieGetSoundStatus(player.movie).deviceOpen);
  kwAudioStepStart(kStep);
  std::vector<float> samples;
  kwAudioStepSetTap(tapInto, &samples);
  for (int frame = 5; frame < 15; frame++) {
    kwAudioStepFrame();
    player.update();
    const double movieSeconds =
        static_cast<double>(kwMovieGetTime(player.movie)) / kwMovieGetTimeScale(player.movie);
    EXPECT_NEAR(movieSeconds, frame / static_cast<double>(kStep), 0.01);
    if (frame > 5) {
      EXPECT_NEAR(kwMovieGetSoundStatus(player.movie).soundSeconds, movieSeconds + 1.0 / kStep,
                  1.0 / 44100);
    }
    clock.advance(1.0 / kStep);
  }
  kwAudioStepSetTap(nullptr, nullptr);
  EXPECT_TRUE(kwMovieGetSoundStatus(player.movie).deviceOpen);
  EXPECT_GT(rms(samples, 9), 0.05);
}

}  // namespace
