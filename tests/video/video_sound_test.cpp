// A movie's sound through the JACK server of the test command (its dummy
// driver runs a real clock), and without any audio server. The movie clock is
// the real one here, as the sound follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kitewire.h"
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

}  // namespace
