// A movie with a sound track on a machine without an audio server: the
// picture plays all the same, silently.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kitewire.h"
#include "platform/movie/kwmovie.h"
#include "support/kwmovieprobe.h"

namespace {

TEST(MovieWithoutAudioServer, PlaysThePictureSilently) {
  kwVideoPlayer player;
  player.setUseTexture(false);
  ASSERT_TRUE(player.loadMovie(kwtest::movieFixture("counter-tone.mkv")));
  player.play();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  int frames = 0;
  while (std::chrono::steady_clock::now() < end) {
    player.update();
    if (player.isFrameNew()) frames++;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(frames, 8);  // 25 fps
  const kwMovieSoundStatus status = kwMovieGetSoundStatus(player.movie);
  EXPECT_TRUE(status.hasSound);
  EXPECT_FALSE(status.deviceOpen);
  EXPECT_EQ(status.blocksWithSound, 0);
}

}  // namespace
