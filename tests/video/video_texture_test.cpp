// kwVideoPlayer's texture on the real window: each new frame is uploaded and
// drawn the right way up, and the texture is kept for movies of the same size.
#include <gtest/gtest.h>

#include "kitewire.h"
#include "support/kwmovieprobe.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::movieFixture;
using kwtest::pixelAt;

int drawnFrameAt(int x, int y) {
  const kwtest::Pixel p = pixelAt(x, y);
  return kwtest::frameIndexOfColour(p.r, p.g, p.b);
}

TEST(VideoTexture, NewFramesAreUploadedAndDrawnUpright) {
  kwtest::ManualMovieClock clock;
  kwVideoPlayer player;
  ASSERT_TRUE(player.loadMovie(movieFixture("counter.mp4")));
  EXPECT_EQ(player.tex.width, 322);
  EXPECT_EQ(player.tex.height, 242);
  beginFrame();
  player.draw(10, 20);
  EXPECT_EQ(drawnFrameAt(10 + 161, 20 + 121), 0);
  EXPECT_EQ(drawnFrameAt(10 + 321, 20 + 241), 0);
  const kwtest::Pixel corner = pixelAt(10 + 4, 20 + 4);  // the white square, top left
  EXPECT_GT(corner.r, 230);
  EXPECT_GT(corner.g, 230);
  EXPECT_GT(corner.b, 230);

  player.play();
  clock.advance(37.5 / 30);
  player.update();
  ASSERT_TRUE(player.isFrameNew());
  beginFrame();
  player.draw(0, 0, 161, 121);  // half size
  EXPECT_EQ(drawnFrameAt(80, 60), 37);
  EXPECT_EQ(drawnFrameAt(150, 110), 37);
  EXPECT_EQ(drawnFrameAt(200, 60), -1);  // outside: the background
}

TEST(VideoTexture, KeptForTheSameSizeRemadeForAnother) {
  kwtest::ManualMovieClock clock;
  kwVideoPlayer player;
  ASSERT_TRUE(player.loadMovie(movieFixture("counter.mp4")));
  const GLuint name = player.tex.textureName;
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter-mpeg4.avi")));
  EXPECT_EQ(player.tex.textureName, name);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter-vp8.webm")));
  EXPECT_EQ(player.tex.width, 160);
  EXPECT_EQ(player.tex.height, 120);
  player.play();
  clock.advance(7.5 / 25);
  player.update();
  beginFrame();
  player.draw(0, 0);
  EXPECT_EQ(drawnFrameAt(80, 60), 7);
  EXPECT_EQ(drawnFrameAt(159, 119), 7);
  EXPECT_EQ(drawnFrameAt(165, 60), -1);
}

}  // namespace
