// kwSoundPlayer and the sound system, rendered offline: the engine's mixer
// runs on the test's thread through the same code as the output's callback,
// so every sample it makes can be checked exactly. Sound files are written
// at test time with libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "sound/kwsoundplayerstate.h"
#include "soundfixtures.h"
#include "support/kwoutput.h"
#include "utils/kwexitsteps.h"

namespace {

constexpr int kRate = 44100;
constexpr float kCentre = 0.70710678f;  // equal-power gain of each side at pan 0.5

class SoundPlayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new kwtest::TempFolder();
    // A constant 0.5 (4410 frames), a 441 Hz sine (one second, 100 frames a
    // period), a ramp from 0 to 1, and a stereo constant (0.5 left, 0.25 right).
    kwtest::writeSound(folder->file("dc.wav"), SF_WAV_FLOAT, kRate, 1, 4410,
                       [](long, int) { return 0.5f; });
    kwtest::writeSound(folder->file("tone.wav"), SF_WAV_FLOAT, kRate, 1, kRate,
                       kwtest::sine(441, kRate, 0.5f));
    kwtest::writeSound(folder->file("ramp.wav"), SF_WAV_FLOAT, kRate, 1, 10000,
                       [](long i, int) { return i / 10000.0f; });
    kwtest::writeSound(folder->file("stereo.wav"), SF_WAV_FLOAT, kRate, 2, 4410,
                       [](long, int c) { return c == 0 ? 0.5f : 0.25f; });
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    kwSoundSystemClose();
    kwAudioSetOutput(kwAudioOutput::offline);
  }
  void TearDown() override { kwSoundSystemClose(); }

  static std::string path(const char* name) { return folder->file(name); }

  // frames stereo frames of the mix.
  static std::vector<float> render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(kwAudioRenderOffline(out.data(), frames));
    return out;
  }

  // The left and right of one frame in a render.
  static float left(const std::vector<float>& out, int frame) { return out[frame * 2]; }
  static float right(const std::vector<float>& out, int frame) { return out[frame * 2 + 1]; }

  // Sign changes of the left channel per second.
  static double zeroCrossingRate(const std::vector<float>& out) {
    int crossings = 0;
    const int frames = static_cast<int>(out.size() / 2);
    for (int i = 1; i < frames; i++) {
      if ((left(out, i - 1) < 0) != (left(out, i) < 0)) crossings++;
    }
    return crossings * static_cast<double>(kRate) / frames / 2.0;
  }

  static constexpr int SF_WAV_FLOAT = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  static kwtest::TempFolder* folder;
};

kwtest::TempFolder* SoundPlayerTest::folder = nullptr;

TEST_F(SoundPlayerTest, ANewPlayerHasTheDefaults) {
  kwSoundPlayer player;
  EXPECT_EQ(player.volume, 1.0f);
  EXPECT_EQ(player.pan, 0.5f);
  EXPECT_EQ(player.getPan(), 0.5f);
  EXPECT_EQ(player.speed, 1.0f);
  EXPECT_EQ(player.getSpeed(), 1.0f);
  EXPECT_FALSE(player.loop);
  EXPECT_FALSE(player.multiPlay);
  EXPECT_FALSE(player.loaded);
  EXPECT_FALSE(player.getIsPlaying());
  EXPECT_EQ(player.getPosition(), 0.0f);
  player.play();  // nothing loaded: nothing happens
  EXPECT_FALSE(player.getIsPlaying());
}

TEST_F(SoundPlayerTest, LoadingSwitchesMultiPlayOffAndReadsTheLength) {
  kwSoundPlayer player;
  player.setMultiPlay(true);
  player.loadSound(path("dc.wav"));
  EXPECT_TRUE(player.loaded);
  EXPECT_FALSE(player.multiPlay);
  EXPECT_FALSE(player.streaming);
  EXPECT_EQ(player.length, 4410u);
  player.loadSound(path("tone.wav"), true);
  EXPECT_TRUE(player.streaming);
  EXPECT_EQ(player.length, 44100u);
}

struct GainCase {
  const char* file;
  float volume, master, pan;
  float left, right;  // expected output
};

void PrintTo(const GainCase& c, std::ostream* os) {
  *os << c.file << " volume " << c.volume << " master " << c.master << " pan " << c.pan;
}

class SoundGains : public SoundPlayerTest, public testing::WithParamInterface<GainCase> {};

TEST_P(SoundGains, VolumeMasterVolumeAndPanScaleEachSide) {
  const GainCase c = GetParam();
  kwSoundPlayer player;
  player.loadSound(path(c.file));
  kwSoundSetVolume(c.master);
  // Stored before play: they take effect at play.
  player.setVolume(c.volume);
  player.setPan(c.pan);
  player.play();
  const std::vector<float> out = render(2000);
  for (int frame : {10, 500, 1999}) {
    EXPECT_NEAR(left(out, frame), c.left, 1e-6) << "frame " << frame;
    EXPECT_NEAR(right(out, frame), c.right, 1e-6) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundGains,
    testing::Values(
        // A mono 0.5: equal power, -3 dB each side at the centre.
        GainCase{"dc.wav", 1.0f, 1.0f, 0.5f, 0.5f * kCentre, 0.5f * kCentre},
        GainCase{"dc.wav", 0.3f, 1.0f, 0.5f, 0.15f * kCentre, 0.15f * kCentre},
        GainCase{"dc.wav", 1.0f, 0.5f, 0.5f, 0.25f * kCentre, 0.25f * kCentre},
        GainCase{"dc.wav", 0.5f, 0.5f, 0.5f, 0.125f * kCentre, 0.125f * kCentre},
        GainCase{"dc.wav", 1.0f, 1.0f, 0.0f, 0.5f, 0.0f},
        GainCase{"dc.wav", 1.0f, 1.0f, 1.0f, 0.0f, 0.5f},
        GainCase{"dc.wav", 1.0f, 1.0f, -3.0f, 0.5f, 0.0f},  // clamped
        GainCase{"dc.wav", 1.0f, 1.0f, 7.0f, 0.0f, 0.5f},
        GainCase{"dc.wav", 2.0f, 1.0f, 0.0f, 0.5f, 0.0f},  // volume clamped to 1
        GainCase{"dc.wav", 0.0f, 1.0f, 0.5f, 0.0f, 0.0f},
        // A stereo sound plays unchanged at the centre; panned, the far side
        // fades out.
        GainCase{"stereo.wav", 1.0f, 1.0f, 0.5f, 0.5f, 0.25f},
        GainCase{"stereo.wav", 1.0f, 1.0f, 0.0f, 0.5f, 0.0f},
        GainCase{"stereo.wav", 1.0f, 1.0f, 1.0f, 0.0f, 0.25f},
        GainCase{"stereo.wav", 0.5f, 1.0f, 0.5f, 0.25f, 0.125f}));

TEST_F(SoundPlayerTest, SettersWhilePlayingApplyAtOnce) {
  kwSoundPlayer player;
  player.loadSound(path("dc.wav"));
  player.play();
  render(100);
  player.setVolume(0.5f);
  player.setPan(0.0f);
  const std::vector<float> out = render(100);
  EXPECT_NEAR(left(out, 50), 0.25f, 1e-6);
  EXPECT_NEAR(right(out, 50), 0.0f, 1e-6);
}

TEST_F(SoundPlayerTest, SpeedTwoPlaysAtTwiceTheFrequencyReadAtPlay) {
  kwSoundPlayer player;
  player.loadSound(path("tone.wav"));
  player.play();
  EXPECT_EQ(player.internalFreq, 44100.0f);
  EXPECT_NEAR(zeroCrossingRate(render(20000)), 441.0, 3.0);

  player.setSpeed(2.0f);  // while playing
  render(1000);
  EXPECT_NEAR(zeroCrossingRate(render(10000)), 882.0, 5.0);

  player.stop();
  player.setSpeed(0.5f);  // stored: the next play uses it
  EXPECT_EQ(player.getSpeed(), 0.5f);
  player.play();
  EXPECT_EQ(player.internalFreq, 44100.0f);
  EXPECT_EQ(kwAudioGetFrequency(kwEngineChannel(player.channel)), 22050.0f);
  EXPECT_NEAR(zeroCrossingRate(render(20000)), 220.5, 3.0);
}

TEST_F(SoundPlayerTest, AHalfSpeedSoundLastsTwiceAsLong) {
  kwSoundPlayer player;
  player.loadSound(path("dc.wav"));  // 4410 frames
  player.setSpeed(0.5f);
  player.play();
  render(8000);
  EXPECT_TRUE(player.getIsPlaying());
  render(1000);
  EXPECT_FALSE(player.getIsPlaying());
}

TEST_F(SoundPlayerTest, NegativeSpeedPlaysASampleBackwards) {
  kwSoundPlayer player;
  player.loadSound(path("ramp.wav"));  // rises from 0 to 1 over 10000 frames
  player.play();
  player.setPosition(0.8f);
  player.setSpeed(-1.0f);
  const std::vector<float> out = render(4000);
  EXPECT_TRUE(player.getIsPlaying());
  // Falling, from 0.8 towards 0.4 (as heard through the centre's gain).
  EXPECT_GT(left(out, 100), left(out, 3000));
  EXPECT_NEAR(left(out, 3000) / kCentre, (8000 - 3000) / 10000.0f, 0.002f);
  EXPECT_NEAR(player.getPosition(), 0.4f, 0.001f);
  render(4000);
  EXPECT_FALSE(player.getIsPlaying());  // ran off its start
}

TEST_F(SoundPlayerTest, APauseRequestBeforePlayIsDropped) {
  kwSoundPlayer player;
  player.loadSound(path("dc.wav"));
  player.setPaused(true);
  EXPECT_FALSE(player.paused);
  player.play();
  EXPECT_GT(left(render(100), 50), 0.0f);

  player.setPaused(true);  // while playing: pauses, and is kept
  EXPECT_TRUE(player.paused);
  EXPECT_EQ(left(render(100), 50), 0.0f);
  EXPECT_TRUE(player.getIsPlaying());  // a paused channel counts as playing
  const float position = player.getPosition();
  render(1000);
  EXPECT_EQ(player.getPosition(), position);

  player.play();  // starts paused
  EXPECT_TRUE(player.getIsPlaying());
  EXPECT_EQ(left(render(100), 50), 0.0f);
  player.setPaused(false);
  EXPECT_GT(left(render(100), 50), 0.0f);
}

TEST_F(SoundPlayerTest, LoopOffEndsAtTheEndLoopOnGoesRound) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "sample");
    kwSoundPlayer player;
    player.loadSound(path("dc.wav"), stream);  // 4410 frames
    player.play();
    std::vector<float> out = render(6000);
    EXPECT_GT(left(out, 4000), 0.0f);
    EXPECT_EQ(left(out, 4500), 0.0f);
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getPosition(), 0.0f);

    player.setLoop(true);  // stored, used at the next play
    player.play();
    out = render(20000);
    EXPECT_GT(left(out, 4500), 0.0f);
    EXPECT_GT(left(out, 19000), 0.0f);
    EXPECT_TRUE(player.getIsPlaying());
    EXPECT_NEAR(player.getPosition(), (20000 % 4410) / 4410.0f, 1e-6);

    player.setLoop(false);  // while playing: this round is the last
    render(4410);
    EXPECT_FALSE(player.getIsPlaying());
  }
}

TEST_F(SoundPlayerTest, MultiPlayOverlapsCopiesUnlessLooping) {
  kwSoundPlayer player;
  player.loadSound(path("dc.wav"));
  const float one = 0.5f * kCentre;

  player.play();
  player.play();  // restarts: one copy
  EXPECT_NEAR(left(render(100), 50), one, 1e-6);

  player.setMultiPlay(true);
  player.play();  // a second copy on top of the first
  std::vector<float> out = render(100);
  EXPECT_NEAR(left(out, 50), 2 * one, 1e-6);

  // The earlier copy goes on untracked: stopping stops the latest only.
  player.stop();
  EXPECT_NEAR(left(render(100), 50), one, 1e-6);

  kwSoundStopAll();
  player.setLoop(true);
  player.play();
  player.play();  // looping stops the previous copy even in multi-play
  EXPECT_NEAR(left(render(100), 50), one, 1e-6);
}

TEST_F(SoundPlayerTest, AStreamPlaysOnOneChannelAtATime) {
  kwSoundPlayer player;
  player.loadSound(path("dc.wav"), true);
  player.setMultiPlay(true);
  player.play();
  render(1000);
  player.play();  // restarts from the start instead of overlapping
  const std::vector<float> out = render(100);
  EXPECT_NEAR(left(out, 50), 0.5f * kCentre, 1e-6);
  EXPECT_LT(player.getPosition(), 200 / 4410.0f);
}

TEST_F(SoundPlayerTest, StopAllStopsEverySound) {
  kwSoundStopAll();  // before any sound: opens the system, stops nothing
  EXPECT_TRUE(kwAudioIsOpen());
  kwSoundPlayer a, b;
  a.loadSound(path("dc.wav"));
  b.loadSound(path("tone.wav"), true);
  a.play();
  b.play();
  render(100);
  EXPECT_TRUE(a.getIsPlaying());
  EXPECT_TRUE(b.getIsPlaying());
  kwSoundStopAll();
  EXPECT_FALSE(a.getIsPlaying());
  EXPECT_FALSE(b.getIsPlaying());
  const std::vector<float> out = render(100);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
}

TEST_F(SoundPlayerTest, ThirtyThreeSoundsTakeOverTheEarliestChannel) {
  std::vector<std::unique_ptr<kwSoundPlayer>> players;
  for (int i = 0; i < 33; i++) {
    players.push_back(std::make_unique<kwSoundPlayer>());
    players.back()->loadSound(path("tone.wav"));
    players.back()->play();
    render(10);
  }
  EXPECT_FALSE(players[0]->getIsPlaying());
  for (int i = 1; i < 33; i++) EXPECT_TRUE(players[i]->getIsPlaying()) << i;
  EXPECT_EQ(players[32]->channel.index, players[0]->channel.index);

  // A stopped channel is free again and is taken before any playing one.
  players[5]->stop();
  players[0]->play();
  EXPECT_EQ(players[0]->channel.index, players[5]->channel.index);
  for (int i = 1; i < 33; i++) EXPECT_EQ(players[i]->getIsPlaying(), i != 5) << i;
}

TEST_F(SoundPlayerTest, AStaleChannelHandleDoesNothing) {
  kwSoundPlayer first, second;
  first.loadSound(path("dc.wav"));
  second.loadSound(path("dc.wav"));
  first.play();
  const kwAudioChannel stale = kwEngineChannel(first.channel);
  first.stop();
  second.play();  // takes the freed channel
  ASSERT_EQ(second.channel.index, stale.index);
  EXPECT_FALSE(kwAudioIsPlaying(stale));
  kwAudioSetVolume(stale, 0.0f);
  kwAudioSetPaused(stale, true);
  kwAudioSetFrequency(stale, 1000.0f);
  kwAudioSetPosition(stale, 4000);
  kwAudioStop(stale);
  EXPECT_EQ(kwAudioGetPosition(stale), 0u);
  // The setters above were made with first's handle: second plays on.
  EXPECT_TRUE(second.getIsPlaying());
  EXPECT_NEAR(left(render(100), 50), 0.5f * kCentre, 1e-6);
  EXPECT_LT(kwAudioGetPosition(kwEngineChannel(second.channel)), 200u);
  // first's setters ask whether first plays, and change nothing of second.
  first.setVolume(0.0f);
  EXPECT_NEAR(left(render(100), 50), 0.5f * kCentre, 1e-6);
}

TEST_F(SoundPlayerTest, PositionIsZeroUntilPlayedAndWhileStopped) {
  kwSoundPlayer player;
  player.loadSound(path("tone.wav"));
  EXPECT_EQ(player.getPosition(), 0.0f);
  player.setPosition(0.5f);  // nothing plays: ignored
  player.play();
  EXPECT_EQ(player.getPosition(), 0.0f);
  render(4410);
  EXPECT_NEAR(player.getPosition(), 0.1f, 1e-6);
  player.stop();
  EXPECT_EQ(player.getPosition(), 0.0f);
}

// Fractions out of range are clamped before they become a frame: a negative
// one converted as it was is undefined, and in practice jumped near the end.
TEST_F(SoundPlayerTest, PositionsOutOfRangeAreClamped) {
  struct Case {
    float fraction;
    float expected;  // the position read back; -1 for where it stood before
  };
  const Case cases[] = {
      {-0.5f, 0.0f}, {-1e30f, 0.0f},   {-INFINITY, 0.0f}, {1.5f, 1.0f},
      {1e30f, 1.0f}, {INFINITY, 1.0f}, {NAN, -1.0f},      {0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    kwSoundPlayer player;
    player.loadSound(path("tone.wav"));
    player.play();
    render(4410);
    const float before = player.getPosition();
    player.setPosition(c.fraction);
    EXPECT_NEAR(player.getPosition(), c.expected < 0 ? before : c.expected, 1e-6);
    EXPECT_TRUE(player.getIsPlaying());
  }
}

TEST_F(SoundPlayerTest, UnloadReleasesAndStopsAndKeepsLoaded) {
  kwSoundPlayer player;
  player.loadSound(path("tone.wav"), true);
  player.play();
  render(100);
  player.unloadSound();
  EXPECT_TRUE(player.loaded);
  EXPECT_EQ(player.sound.data, nullptr);
  EXPECT_FALSE(player.getIsPlaying());
  player.play();  // no sound: nothing
  EXPECT_EQ(left(render(100), 50), 0.0f);
}

TEST_F(SoundPlayerTest, ACopyOutlivingItsOriginalIsHarmless) {
  for (bool stream : {false, true}) {
    auto original = std::make_unique<kwSoundPlayer>();
    original->loadSound(path("dc.wav"), stream);
    kwSoundPlayer copy = *original;
    original.reset();  // unloads the shared sound
    render(100);       // the mixer lets go of it, and it is freed
    kwAudioUpdate();
    copy.play();
    EXPECT_FALSE(copy.getIsPlaying());
    EXPECT_EQ(left(render(100), 50), 0.0f);
  }  // the copy unloads nothing twice
}

TEST_F(SoundPlayerTest, TheSystemClosesAndOpensAfresh) {
  kwSoundPlayer player;
  player.loadSound(path("dc.wav"), true);
  player.play();
  render(100);
  kwSoundSystemClose();
  EXPECT_FALSE(kwAudioIsOpen());
  // The old handles are stale: every call is harmless.
  EXPECT_FALSE(player.getIsPlaying());
  player.play();
  player.setVolume(0.5f);
  kwSoundSystemClose();  // closing twice does nothing

  player.loadSound(path("dc.wav"));
  EXPECT_TRUE(kwAudioIsOpen());
  player.play();
  EXPECT_NEAR(left(render(100), 50), 0.25f * kCentre, 1e-6);  // volume 0.5 kept
}

TEST_F(SoundPlayerTest, TheExitRoutineClosesTheSystemOnceItWasStarted) {
  kwRunExitSteps();  // nothing started: nothing to close
  EXPECT_FALSE(kwAudioIsOpen());
  kwSoundPlayer player;
  player.loadSound(path("tone.wav"), true);
  player.play();
  render(100);
  kwRunExitSteps();
  EXPECT_FALSE(kwAudioIsOpen());
  EXPECT_FALSE(player.getIsPlaying());
  // The application's players are deleted after the exit steps: harmless.
  player.unloadSound();
}

// ---------------------------------------------------------------------------
// Spectrum
// ---------------------------------------------------------------------------

TEST_F(SoundPlayerTest, ASineCentredOnABinReadsOneThere) {
  // Bin k of a 2N-point transform at 44100 Hz is k x 44100 / 2N Hz.
  struct Case {
    int count, bin;
  };
  for (Case c : {Case{64, 10}, Case{512, 100}, Case{8192, 3000}}) {
    SCOPED_TRACE(c.count);
    kwSoundSystemClose();
    const double frequency = c.bin * static_cast<double>(kRate) / (2 * c.count);
    const std::string file = path("bin.wav");
    // Full scale on the left: a mono sine panned hard left.
    kwtest::writeSound(file, SF_WAV_FLOAT, kRate, 1, 2 * 16384, kwtest::sine(frequency, kRate, 1));
    kwSoundPlayer player;
    player.loadSound(file);
    player.setPan(0.0f);
    player.play();
    render(2 * c.count + 100);
    std::vector<float> magnitudes(c.count);
    kwAudioGetSpectrum(magnitudes.data(), c.count);
    EXPECT_NEAR(magnitudes[c.bin], 1.0f, 0.01f);
    EXPECT_NEAR(magnitudes[c.bin - 1], 0.5f, 0.01f);  // Hann's neighbours
    EXPECT_NEAR(magnitudes[c.bin + 1], 0.5f, 0.01f);
    EXPECT_LT(magnitudes[c.bin + 3], 0.01f);
  }
}

class SoundSpectrum : public SoundPlayerTest {
 protected:
  // A quiet sine playing, so that scaled values stay below 1.
  void SetUp() override {
    SoundPlayerTest::SetUp();
    kwtest::writeSound(path("quiet.wav"), SF_WAV_FLOAT, kRate, 1, kRate,
                       kwtest::sine(3000, kRate, 0.02f));
    player.loadSound(path("quiet.wav"));
    player.setPan(0.0f);
    player.play();
    render(16384);
  }

  // The log-scaled FFT values, as the spectrum reads them.
  static std::vector<float> scaled(int count) {
    std::vector<float> raw(count);
    kwAudioGetSpectrum(raw.data(), count);
    for (float& value : raw) value = 20.0f * std::log10(value + 1.0f);
    return raw;
  }

  kwSoundPlayer player;
};

TEST_F(SoundSpectrum, PowersOfTwoFrom64AreTheScaledValuesThemselves) {
  for (int bands : {64, 128, 8192}) {
    const std::vector<float> expected = scaled(bands);
    const float* spectrum = kwSoundGetSpectrum(bands);
    float largest = 0;
    for (int i = 0; i < bands; i++) {
      ASSERT_EQ(spectrum[i], expected[i]) << bands << " bands, band " << i;
      largest = std::max(largest, spectrum[i]);
    }
    if (bands == 64) EXPECT_GT(largest, 0.0f);
    for (int i = bands; i < 8192; i++) ASSERT_EQ(spectrum[i], 0.0f);
  }
  // Loud enough, the values pass 1 unclamped.
  player.setVolume(1.0f);
  kwtest::writeSound(path("loud.wav"), SF_WAV_FLOAT, kRate, 1, kRate,
                     kwtest::sine(3000, kRate, 1.0f));
  player.loadSound(path("loud.wav"));
  player.setPan(0.0f);
  player.play();
  render(16384);
  float largest = 0;
  const float* spectrum = kwSoundGetSpectrum(64);
  for (int i = 0; i < 64; i++) largest = std::max(largest, spectrum[i]);
  EXPECT_GT(largest, 1.0f);
}

TEST_F(SoundSpectrum, HundredBandsShare128ValuesAt128BinsEach) {
  const std::vector<float> bins = scaled(128);
  const float* spectrum = kwSoundGetSpectrum(100);
  double shared = 0, total = 0;
  for (int j = 0; j < 100; j++) shared += spectrum[j] * 1.28;
  for (float value : bins) total += value;
  // Every bin lands in full in the bands: the sum over bands times the step
  // is the sum over bins.
  EXPECT_NEAR(shared, total, total * 1e-4);
  EXPECT_EQ(spectrum[100], 0.0f);
  // The peak bin's band holds about 1/1.28 of it or more (neighbours add).
  const int peak = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
  EXPECT_GE(*std::max_element(spectrum, spectrum + 100), bins[peak] / 1.28f * 0.99f);
}

TEST_F(SoundSpectrum, OneBandIsTheClampedMeanOf64Values) {
  const std::vector<float> bins = scaled(64);
  double mean = 0;
  for (float value : bins) mean += value / 64.0;
  EXPECT_NEAR(kwSoundGetSpectrum(1)[0], std::min(1.0, mean), 1e-6);
  EXPECT_EQ(kwSoundGetSpectrum(1)[1], 0.0f);
}

TEST_F(SoundSpectrum, OutOfRangeCountsPrintTheirMessages) {
  const float* spectrum = nullptr;
  EXPECT_EQ(kwtest::stdoutOf([&] { spectrum = kwSoundGetSpectrum(0); }),
            "error in kwSoundSpectrum, you've asked for 0 bands, minimum is 1\n");
  for (int i = 0; i < 8192; i++) ASSERT_EQ(spectrum[i], 0.0f);
  EXPECT_EQ(kwtest::stdoutOf([&] { kwSoundGetSpectrum(-5); }),
            "error in kwSoundSpectrum, you've asked for -5 bands, minimum is 1\n");

  const std::vector<float> expected = scaled(8192);
  EXPECT_EQ(kwtest::stdoutOf([&] { spectrum = kwSoundGetSpectrum(10000); }),
            "error in kwSoundGetSpectrum, the maximum number of bands is 8192 - you asked for "
            "10000\nwe will return 8192\n");
  for (int i = 0; i < 8192; i++) ASSERT_EQ(spectrum[i], expected[i]) << i;
}

TEST_F(SoundSpectrum, SilenceReadsZero) {
  kwSoundStopAll();
  render(16384);
  for (int bands : {1, 64, 100, 8192}) {
    const float* spectrum = kwSoundGetSpectrum(bands);
    for (int i = 0; i < bands; i++) ASSERT_EQ(spectrum[i], 0.0f) << bands << " bands";
  }
}

}  // namespace
