// kwVideoPlayer on fixture movies whose frames encode their index in their
// colour, with the movie clock stepped by hand. Texture use is off, and the
// GL calls a texture would make are counted: none may happen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "kitewire.h"
#include "platform/movie/kwmovie.h"
#include "support/kwmovieprobe.h"
#include "support/kwoutput.h"

namespace {

// Counts every glGenTextures and glTexSubImage2D call made through the wrappers below. The fixture
// resets it in SetUp and checks it in TearDown, while the tests outside the fixture leave it
// alone.
int glCalls = 0;

}  // namespace

// Any texture work of the player would pass here first.
extern "C" void glGenTextures(GLsizei n, GLuint* names) {
  glCalls++;
  using Real = void (*)(GLsizei, GLuint*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGenTextures"));
  // The real function is called only when dlsym found it, so the count works even if no GL library
  // supplies the symbol.
  if (real) real(n, names);
}

extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                GLenum format, GLenum type, const void* data) {
  glCalls++;
  using Real = void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
  if (real) real(target, level, x, y, w, h, format, type, data);
}

namespace {

// Milliseconds every packet takes to reach the decoder: a movie that decodes
// slower than it plays.
std::atomic<int> decodeDelayMillis{0};

}  // namespace

extern "C" {
#include <libavcodec/avcodec.h>
}

// Interposes the decoder's packet entry point. Each packet first sleeps for decodeDelayMillis, and
// zero means no sleep. The value is read with load, so a change from the test thread is seen by
// whichever thread decodes.
extern "C" int avcodec_send_packet(AVCodecContext* codec, const AVPacket* packet) {
  using Real = int (*)(AVCodecContext*, const AVPacket*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "avcodec_send_packet"));
  if (const int delay = decodeDelayMillis.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  return real(codec, packet);
}

namespace {

using kwtest::movieFixture;
using kwtest::stdoutOf;

// 120 frames at 30 fps make the 4 s that getDuration reports.
constexpr double fps = 30.0;    // counter.mp4: 120 frames, 4 s, 322 x 242
constexpr int frameCount = 120;

// The clock advance that lands in the middle of frame k from time 0.
double middleOf(int k, double rate = fps) { return (k + 0.5) / rate; }

class VideoPlayer : public testing::Test {
 protected:
  // Texture use is turned off before any load, so TearDown's zero-call check holds for every test
  // in the fixture.
  void SetUp() override {
    glCalls = 0;
    player.setUseTexture(false);
  }
  void TearDown() override { EXPECT_EQ(glCalls, 0) << "texture use is off"; }

  bool load(const std::string& name) {
    bool loaded = false;
    // A successful load must print nothing. The result is returned so the caller can ASSERT on it.
    const std::string out = stdoutOf([&] { loaded = player.loadMovie(movieFixture(name)); });
    EXPECT_EQ(out, "") << name;
    return loaded;
  }
  // Reads the frame index that the fixture's colour encodes at the centre pixel.
  int frame() const { return kwtest::frameIndexAt(player.pixels, player.width, player.width / 2, player.height / 2); }
  // Moves the clock on and updates.
  int after(double seconds) {
    // The manual clock is the movie's clock, so update sees exactly this advance and the real time
    // taken does not matter.
    clock.advance(seconds);
    player.update();
    return frame();
  }

  kwtest::ManualMovieClock clock;
  kwVideoPlayer player;
};

TEST_F(VideoPlayer, LoadShowsFrameZeroNotAsNew) {
  ASSERT_TRUE(load("counter.mp4"));
  EXPECT_TRUE(player.loaded);
  EXPECT_EQ(player.width, 322);
  EXPECT_EQ(player.height, 242);
  EXPECT_EQ(frame(), 0);
  // Frame 0 is shown after the load but does not count as new.
  EXPECT_FALSE(player.isFrameNew());
  EXPECT_FALSE(player.playing);
  EXPECT_FLOAT_EQ(player.getSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(player.getDuration(), 4.0f);
  // Not playing: time does not move.
  EXPECT_EQ(after(1.0), 0);
  EXPECT_FALSE(player.isFrameNew());

  // Rows are packed, top row first: the white square sits in the top-left
  // corner and nowhere else, in the last row and column too.
  const unsigned char* p = player.getPixels();
  const int w = player.width;
  // Offset (y * w + x) * 3 is computed in long. With width 322, a packed row is 966 bytes.
  auto at = [&](int x, int y) { return p + (static_cast<long>(y) * w + x) * 3; };
  EXPECT_GT(at(4, 4)[0], 230);
  EXPECT_EQ(kwtest::frameIndexAt(p, w, 40, 4), 0);
  EXPECT_EQ(kwtest::frameIndexAt(p, w, 4, 40), 0);
  // Frame 0 is still read at the last row and the last column, which shows that every row was
  // filled.
  EXPECT_EQ(kwtest::frameIndexAt(p, w, w - 1, player.height - 1), 0);
  EXPECT_EQ(kwtest::frameIndexAt(p, w, w - 1, 0), 0);
}

TEST_F(VideoPlayer, EveryFrameInTurnForwardsAndBackwards) {
  for (const char* name : {"counter.mp4", "counter-mpeg4.avi"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(load(name));
    // The AVI fixture has 60 frames.
    const int frames = std::string(name) == "counter.mp4" ? frameCount : 60;
    player.play();
    // middleOf(0) is 1/60 s. Each later step of 1/30 s then lands in the middle of the next frame,
    // away from frame edges.
    EXPECT_EQ(after(middleOf(0)), 0);
    for (int k = 1; k < frames; k++) {
      ASSERT_EQ(after(1.0 / fps), k);
      ASSERT_TRUE(player.isFrameNew()) << k;
      // A second update without moving the clock must clear the new-frame flag.
      player.update();
      ASSERT_FALSE(player.isFrameNew()) << k;
    }
    // Backwards through every group of pictures.
    player.setSpeed(-1.0f);
    // Starts at frames - 2 because the first backward step from the middle of the last frame lands
    // on the frame before it.
    for (int k = frames - 2; k >= 0; k--) {
      ASSERT_EQ(after(1.0 / fps), k);
      ASSERT_TRUE(player.isFrameNew()) << k;
    }
  }
}

TEST_F(VideoPlayer, RatesFromTheMiddle) {
  // From 2 s (frame 60), after a time that moves the movie by 7.5 frames.
  const struct {
    float rate;
    double seconds;
    int frame;
  } table[] = {{2.0f, 0.125, 67}, {0.5f, 0.5, 67}, {1.0f, 0.25, 67}, {-1.0f, 0.25, 52},
               {-2.0f, 0.125, 52}, {0.0f, 1.0, 60}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.rate);
    ASSERT_TRUE(load("counter.mp4"));
    player.play();
    player.setSpeed(row.rate);
    player.setPosition(0.5f);
    player.update();
    EXPECT_EQ(frame(), 60);
    EXPECT_EQ(after(row.seconds), row.frame);
    EXPECT_EQ(player.isFrameNew(), row.frame != 60);
    // The position must be within half a frame of the middle of the frame shown.
    EXPECT_NEAR(player.getPosition(), (row.frame + 0.5) / frameCount, 0.5 / frameCount);
    EXPECT_DOUBLE_EQ(kwMovieGetRate(player.movie), row.rate);
  }
}

TEST_F(VideoPlayer, BackwardsInLongerStepsCrossesKeyFrames) {
  ASSERT_TRUE(load("counter.mp4"));
  player.play();
  // 119.5 / 120 is the middle of the last frame. The loop state is off so the run stops at the
  // start.
  player.setPosition(119.5f / frameCount);
  player.setSpeed(-1.0f);
  player.setLoopState(0);
  player.update();
  EXPECT_EQ(frame(), 119);
  // Steps back seven frames at a time, 112, 105 and so on down to 0, which is 17 steps.
  for (int k = 112; k >= 0; k -= 7) EXPECT_EQ(after(7.0 / fps), k);
  // Stops at the start without looping.
  EXPECT_EQ(after(10.0), 0);
  EXPECT_FLOAT_EQ(player.getPosition(), 0.0f);
}

TEST_F(VideoPlayer, StopAndPlayResumeWhereTheyStood) {
  ASSERT_TRUE(load("counter.mp4"));
  player.play();
  // Movie time 10.5 / 30 s, the middle of frame 10.
  EXPECT_EQ(after(middleOf(10)), 10);
  player.stop();
  EXPECT_FALSE(player.playing);
  EXPECT_FALSE(kwMovieIsActive(player.movie));
  // While stopped, a whole second on the clock leaves frame 10. After play, three frames on reach
  // 13.5, which reads as 13.
  EXPECT_EQ(after(1.0), 10);
  EXPECT_FALSE(player.isFrameNew());
  player.play();
  EXPECT_TRUE(player.playing);
  EXPECT_EQ(after(3.0 / fps), 13);
}

TEST_F(VideoPlayer, PauseHaltsAndPlayResumesAtSpeed) {
  ASSERT_TRUE(load("counter.mp4"));
  player.play();
  player.setSpeed(2.0f);
  // At speed 2, half of middleOf(10) on the clock moves the movie 10.5 frames.
  EXPECT_EQ(after(middleOf(10) / 2), 10);
  player.setPaused(true);
  // Pausing sets the rate to 0, and unpausing restores the speed.
  EXPECT_DOUBLE_EQ(kwMovieGetRate(player.movie), 0.0);
  EXPECT_EQ(after(1.0), 10);
  player.setPaused(false);
  EXPECT_DOUBLE_EQ(kwMovieGetRate(player.movie), 2.0);
  player.setPaused(true);
  player.play();  // resumes although paused stays set
  EXPECT_TRUE(player.paused);
  EXPECT_DOUBLE_EQ(kwMovieGetRate(player.movie), 2.0);
  // At rate 2, 2/30 s moves the movie four frames, from 10.5 to 14.5, which reads as 14.
  EXPECT_EQ(after(2.0 / fps), 14);

  // Stopped: the speed waits for the next play.
  player.stop();
  // While stopped, setSpeed is kept, but the rate stays 0 until play.
  player.setSpeed(1.0f);
  EXPECT_DOUBLE_EQ(kwMovieGetRate(player.movie), 0.0);
  player.play();
  EXPECT_DOUBLE_EQ(kwMovieGetRate(player.movie), 1.0);
}

TEST_F(VideoPlayer, LoopStates) {
  const struct {
    const char* what;
    int state;  // set after the first play
    float rate;
    float from;
    double seconds;
    int frame;
  } table[] = {
      {"repeat past the end", KW_LOOP_REPEAT, 1.0f, 0.975f, 0.25, 4},     // 3.9 s + 0.25
      {"repeat past the start", KW_LOOP_REPEAT, -1.0f, 0.025f, 0.25, 115},  // 0.1 s - 0.25
      {"palindrome at the end", KW_LOOP_PALINDROME, 1.0f, 0.975f, 0.25, 115},
      {"palindrome at the start", KW_LOOP_PALINDROME, -1.0f, 0.025f, 0.25, 4},
      {"none at the end", 0, 1.0f, 0.975f, 0.25, 119},
      {"none at the start", 0, -1.0f, 0.025f, 0.25, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(load("counter.mp4"));
    player.play();
    // The loop state is set after play because the first play sets repeat and would replace a
    // state set earlier.
    player.setLoopState(row.state);
    player.setSpeed(row.rate);
    player.setPosition(row.from);
    player.update();
    EXPECT_EQ(after(row.seconds), row.frame);
  }

  // Palindrome: back and forth, frame by frame, across the turn.
  ASSERT_TRUE(load("counter.mp4"));
  player.play();
  player.setLoopState(KW_LOOP_PALINDROME);
  // From frame 117.5, the steps reach 118.5 and 119.5, then turn at 120 to 119.5, 118.5 and 117.5.
  // Each of these reads as the frame number below it.
  player.setPosition(117.5f / frameCount);
  player.update();
  std::vector<int> seen;
  for (int i = 0; i < 5; i++) seen.push_back(after(1.0 / fps));
  EXPECT_EQ(seen, (std::vector<int>{118, 119, 119, 118, 117}));
}

TEST_F(VideoPlayer, TheFirstPlaySetsRepeat) {
  ASSERT_TRUE(load("counter.mp4"));
  player.setLoopState(KW_LOOP_PALINDROME);
  player.play();
  // A palindrome set before the first play is replaced by plain looping, as the flags show and as
  // the wrap to frame 4 confirms.
  EXPECT_EQ(kwMovieGetTimeBaseFlags(player.movie), kwMovieLoopTimeBase);
  EXPECT_EQ(kwMovieGetPlayHints(player.movie), kwMovieHintsLoop);
  player.setPosition(0.975f);
  EXPECT_EQ(after(0.25), 4);

  // Later plays leave the state alone.
  player.setLoopState(KW_LOOP_PALINDROME);
  player.stop();
  player.play();
  // A later play keeps the palindrome that was set before it.
  EXPECT_EQ(kwMovieGetTimeBaseFlags(player.movie), kwMovieLoopTimeBase | kwMoviePalindromeLoopTimeBase);
  EXPECT_EQ(kwMovieGetPlayHints(player.movie), kwMovieHintsLoop | kwMovieHintsPalindrome);
  player.setLoopState(0);
  // setLoopState(0) clears both flags at once.
  EXPECT_EQ(kwMovieGetTimeBaseFlags(player.movie), 0);
  EXPECT_EQ(kwMovieGetPlayHints(player.movie), 0);
}

TEST_F(VideoPlayer, PositionAndDuration) {
  ASSERT_TRUE(load("counter.mp4"));
  EXPECT_EQ(kwMovieGetTimeScale(player.movie), kwMovieTimeScale);
  EXPECT_EQ(kwMovieGetDuration(player.movie), 4 * kwMovieTimeScale);
  player.setPosition(0.25f);
  // Position 0.25 of a 4 s movie is one second, which is kwMovieTimeScale units.
  EXPECT_EQ(kwMovieGetTime(player.movie), kwMovieTimeScale);
  EXPECT_FLOAT_EQ(player.getPosition(), 0.25f);
  player.update();
  EXPECT_EQ(frame(), 30);
  // Not playing, yet the frame after a setPosition counts as new.
  EXPECT_TRUE(player.isFrameNew());
  // Out of range: held at the ends.
  player.setPosition(1.5f);
  EXPECT_FLOAT_EQ(player.getPosition(), 1.0f);
  player.update();
  // Position 1.0 is time 4 s, where no frame starts, so the last frame, 119, is shown.
  EXPECT_EQ(frame(), 119);
  player.setPosition(-0.5f);
  EXPECT_FLOAT_EQ(player.getPosition(), 0.0f);
  player.update();
  EXPECT_EQ(frame(), 0);
}

TEST_F(VideoPlayer, OutOfRangePositionsAndSpeedsAreHeld) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(load("counter.mp4"));
  const struct {
    float position;
    float expected;
  } positions[] = {{1e30f, 1.0f}, {-1e30f, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}, {nan, 0.0f}, {0.5f, 0.5f}};
  for (const auto& row : positions) {
    SCOPED_TRACE(row.position);
    player.setPosition(row.position);
    EXPECT_FLOAT_EQ(player.getPosition(), row.expected);
    player.update();
    // For example, 1.0 x 120 = 120 is limited to 119, and 0.5 gives 60.
    EXPECT_EQ(frame(), std::min(119, static_cast<int>(row.expected * frameCount)));
  }
  // Speeds beyond any use run the time to an end (or halt, for NaN); the
  // times read back stay within the movie, looped or not.
  const struct {
    float speed;
    float position;  // after a while, not looping
  } speeds[] = {{1e30f, 1.0f}, {inf, 1.0f}, {-1e30f, 0.0f}, {-inf, 0.0f}, {nan, 0.5f}};
  player.play();
  for (const auto& row : speeds) {
    SCOPED_TRACE(row.speed);
    // No loop is last, so the position checked after these loops comes from a run without looping.
    for (const int loop : {KW_LOOP_REPEAT, KW_LOOP_PALINDROME, 0}) {
      player.setLoopState(loop);
      player.setPosition(0.5f);
      player.setSpeed(row.speed);
      for (int i = 0; i < 3; i++) {
        after(0.01);
        const float position = player.getPosition();
        // The test is written so that a NaN position fails too, because every comparison with NaN
        // is false.
        EXPECT_TRUE(position >= 0.0f && position <= 1.0f) << position;
        EXPECT_GE(frame(), 0);
      }
    }
    EXPECT_FLOAT_EQ(player.getPosition(), row.position);
  }
}

TEST_F(VideoPlayer, VariableFrameRate) {
  // Frames 0-9 every 0.1 s, then 10-34 every 0.04 s from 1 s.
  ASSERT_TRUE(load("counter-vfr.mkv"));
  player.play();
  const struct {
    double at;
    int frame;
  } forwards[] = {{0.05, 0}, {0.35, 3}, {0.95, 9}, {1.02, 10}, {1.05, 11}, {1.5, 22}, {1.97, 34}};
  double now = 0.0;
  for (const auto& row : forwards) {
    // Advances by the difference, so the movie time reaches row.at.
    EXPECT_EQ(after(row.at - now), row.frame) << row.at;
    now = row.at;
  }
  player.setSpeed(-1.0f);
  // Movie times 1.97 - 0.47, then - 0.55, then - 0.6.
  EXPECT_EQ(after(0.47), 22);  // 1.5 s
  EXPECT_EQ(after(0.55), 9);   // 0.95 s
  EXPECT_EQ(after(0.6), 3);    // 0.35 s
}

TEST_F(VideoPlayer, OtherCodecsAndContainers) {
  const struct {
    const char* name;
    int width, height;
    double fps;
  } table[] = {{"counter-mpeg4.avi", 322, 242, 30}, {"counter-vp8.webm", 160, 120, 25},
               {"counter-vp9.webm", 160, 120, 25},  {"counter-mjpeg.mov", 160, 120, 25},
               {"counter-faststart.mp4", 322, 242, 30}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(load(row.name));
    EXPECT_EQ(player.width, row.width);
    EXPECT_EQ(player.height, row.height);
    EXPECT_EQ(frame(), 0);
    player.play();
    // middleOf(13, 25) is 13.5 / 25 s. Five more frames reach 18.5, which reads as 18.
    EXPECT_EQ(after(middleOf(13, row.fps)), 13);
    EXPECT_EQ(after(5.0 / row.fps), 18);
  }
}

TEST_F(VideoPlayer, BuffersAreKeptForTheSameSize) {
  ASSERT_TRUE(load("counter.mp4"));
  unsigned char* const pixels = player.pixels;
  unsigned char* const offscreen = player.offscreenPixels;
  kwMovieSurface* const surface = player.offscreenWorld;
  player.play();
  EXPECT_EQ(after(middleOf(50)), 50);

  ASSERT_TRUE(load("counter-mpeg4.avi"));
  // A movie of the same size reuses all three buffers, starts again at frame 0, and is not
  // started.
  EXPECT_EQ(player.pixels, pixels);
  EXPECT_EQ(player.offscreenPixels, offscreen);
  EXPECT_EQ(player.offscreenWorld, surface);
  EXPECT_EQ(frame(), 0);
  EXPECT_FALSE(player.started);
  player.play();
  EXPECT_EQ(after(middleOf(20)), 20);

  ASSERT_TRUE(load("counter-vp8.webm"));
  EXPECT_EQ(player.width, 160);
  EXPECT_EQ(player.height, 120);
  EXPECT_EQ(frame(), 0);
  // A 160 x 120 movie fills its packed pixels through to the last one, at (159, 119).
  EXPECT_EQ(kwtest::frameIndexAt(player.pixels, 160, 159, 119), 0);
}

TEST_F(VideoPlayer, ClosedPlayerIgnoresEverything) {
  ASSERT_TRUE(load("counter.mp4"));
  player.closeMovie();
  EXPECT_FALSE(player.loaded);
  // Closing drops the movie but keeps the pixel buffer. Every later call does nothing, and
  // position and duration read 0.
  EXPECT_EQ(player.movie, nullptr);
  EXPECT_NE(player.pixels, nullptr);
  player.play();
  player.update();
  player.setSpeed(2.0f);
  player.setPosition(0.5f);
  player.setLoopState(KW_LOOP_PALINDROME);
  player.setVolume(0);
  player.stop();
  EXPECT_FLOAT_EQ(player.getPosition(), 0.0f);
  EXPECT_FLOAT_EQ(player.getDuration(), 0.0f);
  EXPECT_EQ(frame(), 0);
}

TEST_F(VideoPlayer, BadInputPrintsTheMessagesAndKeepsTheBuffers) {
  ASSERT_TRUE(load("counter.mp4"));
  unsigned char* const pixels = player.pixels;
  const struct {
    const char* name;
    const char* message;  // a regular expression for the whole output
  } table[] = {
      {"no-such-movie.mp4", "NativePathNameToFSSpec failed -2\nERROR LOADINGmovie \n"},
      {"folder.mp4", "NativePathNameToFSSpec failed -21\nERROR LOADINGmovie \n"},
      {"empty.mp4", "OpenMovieFile failed -[0-9]+\n"},
      {"still.png", "OpenMovieFile failed -[0-9]+\n"},
      {"truncated-10.mp4", "OpenMovieFile failed -[0-9]+\n"},
      {"random.bin", "(OpenMovieFile|NewMovieFromFile) failed -[0-9]+\n"},
      {"tone.wav", "NewMovieFromFile failed -[0-9]+\n"},
      // Refused without reading: a FIFO with no writer would block for ever,
      // a device never ends.
      {"fifo.mp4", "NativePathNameToFSSpec failed -22\nERROR LOADINGmovie \n"},
      {"device.mp4", "NativePathNameToFSSpec failed -22\nERROR LOADINGmovie \n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    bool loaded = true;
    const std::string out = stdoutOf([&] { loaded = player.loadMovie(movieFixture(row.name)); });
    EXPECT_FALSE(loaded);
    // regex_match must match the whole output, and -[0-9]+ accepts any negative code.
    EXPECT_TRUE(std::regex_match(out, std::regex(row.message))) << out;
    EXPECT_FALSE(player.loaded);
    // A failed load keeps the previous buffer and size, with loaded set to false.
    EXPECT_EQ(player.pixels, pixels);
    EXPECT_EQ(player.width, 322);
    EXPECT_EQ(frame(), 0);
  }
}

TEST_F(VideoPlayer, TruncatedMoviesPlayWhatTheyHave) {
  for (const char* name : {"truncated-50.mp4", "truncated-90.mp4", "truncated-faststart-10.mp4",
                           "truncated-faststart-50.mp4", "truncated-faststart-90.mp4"}) {
    SCOPED_TRACE(name);
    bool loaded = false;
    const std::string out = stdoutOf([&] { loaded = player.loadMovie(movieFixture(name)); });
    // A truncated file may fail to open with one of the two messages. A truncated file that opens
    // must load silently.
    if (!loaded) {
      EXPECT_TRUE(std::regex_match(out, std::regex("(OpenMovieFile|NewMovieFromFile) failed -[0-9]+\n")))
          << out;
      continue;
    }
    EXPECT_EQ(out, "");
    player.play();
    int last = frame();
    for (int i = 0; i < 150; i++) {
      const int k = after(1.0 / fps);
      // A negative reading is skipped, and last keeps the last frame index that could be read.
      if (k >= 0) last = k;
    }
    // Plays backwards at speed 3 over whatever part of the movie loaded.
    player.setSpeed(-3.0f);
    for (int i = 0; i < 50; i++) after(1.0 / fps);
    EXPECT_GE(last, 0);
  }
}

TEST_F(VideoPlayer, DataFolderRule) {
  // The tests run beside the fixtures' data/ folder.
  bool loaded = false;
  // A bare file name is found in the data folder.
  EXPECT_EQ(stdoutOf([&] { loaded = player.loadMovie("counter-vp8.webm"); }), "");
  EXPECT_TRUE(loaded);
}

// Decoding slower than the movie plays (every packet takes 100 ms: 10 frames
// a second for a movie of 30), on the steady clock.
TEST(SlowDecoding, UpdateShowsTheNewestFrameWithoutWaiting) {
  using std::chrono::steady_clock;
  // This test runs outside the fixture, on the steady clock, without a manual movie clock.
  kwVideoPlayer player;
  player.setUseTexture(false);
  ASSERT_TRUE(player.loadMovie(movieFixture("counter.mp4")));
  auto frame = [&] { return kwtest::frameIndexAt(player.pixels, player.width, 160, 120); };
  // At 100 ms a packet, the decoder manages 10 frames a second against the movie's 30.
  decodeDelayMillis = 100;
  player.play();
  std::vector<int> shown;
  double longest = 0.0;
  const auto start = steady_clock::now();
  while (steady_clock::now() - start < std::chrono::milliseconds(2500)) {
    const auto before = steady_clock::now();
    player.update();
    // The longest time any single update took.
    longest = std::max(longest, std::chrono::duration<double>(steady_clock::now() - before).count());
    if (player.isFrameNew()) shown.push_back(frame());
    // An application's slow frame: the decoder finishes two or three frames
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // Waiting for the frame of the time, which the decoder reaches ever later,
  // held an update for 2 s by the second.
  EXPECT_LT(longest, 1.0);
  // About ten updates fit in 2.5 s, and at least four of them must show a new frame.
  ASSERT_GE(shown.size(), 4u);
  bool skipped = false;
  for (std::size_t i = 1; i < shown.size(); i++) {
    EXPECT_GT(shown[i], shown[i - 1]) << i;
    // The frames must rise strictly. A gap of more than one means frames were dropped.
    if (shown[i] > shown[i - 1] + 1) skipped = true;
  }
  EXPECT_TRUE(skipped) << "late frames are dropped, not shown in turn";

  // A jump still waits for the frame at its time.
  player.setPosition(0.75f);
  player.update();
  // 0.75 of 120 frames is frame 90.
  EXPECT_NEAR(frame(), 90, 1);
  // Set back to zero so later tests decode without the sleep.
  decodeDelayMillis = 0;
}

TEST(MovieToolkit, ConvertsArgbToRgbRowByRow) {
  const unsigned char one[] = {10, 20, 30, 40};
  unsigned char out1[3] = {};
  // ARGB has four bytes a pixel, and the first byte is dropped: {10, 20, 30, 40} becomes {20, 30,
  // 40}.
  kwConvertArgbToRgb(one, out1, 1, 1);
  EXPECT_EQ(std::vector<unsigned char>(out1, out1 + 3), (std::vector<unsigned char>{20, 30, 40}));

  const unsigned char square[] = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12};
  unsigned char out4[12] = {};
  // Each pixel's leading 0 is dropped, and the two rows come out packed into 12 bytes.
  kwConvertArgbToRgb(square, out4, 2, 2);
  EXPECT_EQ(std::vector<unsigned char>(out4, out4 + 12),
            (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(MovieToolkit, StartsOnceAndClosesOnlyWhenStarted) {
  // Every call prints nothing. The final init leaves the toolkit running, so the load that follows
  // works.
  EXPECT_EQ(stdoutOf([] {
              kwMovieToolkitClose();  // never started: nothing
              kwMovieToolkitInit();
              kwMovieToolkitInit();
              kwMovieToolkitClose();
              kwMovieToolkitClose();
              kwMovieToolkitInit();  // starts again
            }),
            "");
  kwVideoPlayer player;
  player.setUseTexture(false);
  EXPECT_TRUE(player.loadMovie(movieFixture("counter-vp8.webm")));
}

}  // namespace
