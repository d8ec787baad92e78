// Sound on the stepped clock, driven as the frame loop drives it: each
// kwAudioStepFrame mixes one frame's share of time on the test's thread, so
// positions, ends, loops, the spectrum and what the tap receives can be
// checked exactly. No audio server is needed: nothing reaches a device.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "platform/audio/kwaudiostep.h"
#include "soundfixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr int SF_WAV_FLOAT = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Where frame n of a step of r frames a second ends, in frames of a sound at
// rate: n x rate / r rounded to the nearest, worked out in whole numbers.
long long frameEnd(long long n, long long r, long long rate) { return (2 * n * rate + r) / (2 * r); }

// Each tap call's frames and the samples themselves.
struct Tapped {
  std::vector<int> calls;
  std::vector<float> samples;
};

void tapInto(const float* stereo, int frames, void* user) {
  auto* tapped = static_cast<Tapped*>(user);
  tapped->calls.push_back(frames);
  tapped->samples.insert(tapped->samples.end(), stereo, stereo + frames * 2);
}

kwAudioChannel channelOf(const kwSoundPlayer& player) {
  return {player.channel.index, player.channel.generation, player.channel.system};
}

class SoundStepTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new kwtest::TempFolder();
    kwtest::writeSound(folder->file("tone.wav"), SF_WAV_FLOAT, kRate, 1, 4 * kRate,
                       kwtest::sine(441, kRate, 0.5f));
    kwtest::writeSound(folder->file("tone48.wav"), SF_WAV_FLOAT, 48000, 2, 4 * 48000,
                       kwtest::sine(1000, 48000, 0.5f));
    kwtest::writeSound(folder->file("short.wav"), SF_WAV_FLOAT, kRate, 1, 1000,
                       [](long, int) { return 0.25f; });
    // Noise with a pattern of its own, decoded ahead as a stream.
    kwtest::writeSound(folder->file("noise.wav"), SF_WAV_FLOAT, 22050, 1, 3 * 22050,
                       [](long i, int) { return static_cast<float>((i * 7919) % 2001) / 4000.0f - 0.25f; });
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override { kwSoundSystemClose(); }
  void TearDown() override {
    kwAudioStepSetTap(nullptr, nullptr);
    kwSoundSystemClose();
  }

  static std::string path(const char* name) { return folder->file(name); }
  static kwtest::TempFolder* folder;
};

kwtest::TempFolder* SoundStepTest::folder = nullptr;

TEST_F(SoundStepTest, ASoundStandsWhereTheFramesDrawnTakeIt) {
  kwAudioStepStart(60);
  EXPECT_TRUE(kwAudioStepActive());
  EXPECT_EQ(kwAudioStepRate(), kRate);
  // Steps whose frames hold a whole number of samples and steps whose do not
  // (7 and 24 a second carry a fraction from frame to frame).
  for (const int r : {60, 7, 24, 25, 1000}) {
    SCOPED_TRACE("step " + std::to_string(r));
    kwSoundSystemClose();
    kwAudioStepRestart(r);
    Tapped tapped;
    kwAudioStepSetTap(tapInto, &tapped);
    kwSoundPlayer tone;
    tone.loadSound(path("tone.wav"));
    kwSoundPlayer resampled;  // 48 kHz, converted to the step's rate
    resampled.loadSound(path("tone48.wav"));
    tone.play();
    resampled.play();
    EXPECT_EQ(kwAudioOutputRate(), kRate);
    const int frames = std::min(3 * r, 90);
    int wrong = 0;
    int wrongResampled = 0;
    for (int n = 1; n <= frames; n++) {
      kwAudioStepFrame();
      if (kwAudioGetPosition(channelOf(tone)) != frameEnd(n, r, kRate)) wrong++;
      const long long at48 = kwAudioGetPosition(channelOf(resampled));
      if (std::llabs(at48 - frameEnd(n, r, 48000)) > 1) wrongResampled++;
      ASSERT_EQ(tapped.calls.size(), static_cast<size_t>(n));
      EXPECT_EQ(tapped.calls.back(), frameEnd(n, r, kRate) - frameEnd(n - 1, r, kRate));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongResampled, 0);
    EXPECT_EQ(kwAudioStepSampleFrames(), frameEnd(frames, r, kRate));
    EXPECT_NEAR(tone.getPosition(), static_cast<double>(frames) / r / 4.0, 1e-6);
  }
}

TEST_F(SoundStepTest, SoundsEndAndLoopOnTheFrameTheirLengthRunsOut) {
  kwAudioStepStart(60);  // 735 samples a frame; the sound has 1000
  struct Case {
    bool loop;
    std::vector<int> positions;  // after each frame; -1 once it has ended
  };
  for (const Case& c : {Case{false, {735, -1, -1}}, Case{true, {735, 470, 205, 940}}}) {
    SCOPED_TRACE(c.loop ? "looping" : "once");
    kwSoundSystemClose();
    kwAudioStepRestart(60);
    kwSoundPlayer sound;
    sound.loadSound(path("short.wav"));
    sound.setLoop(c.loop);
    sound.play();
    for (const int expected : c.positions) {
      kwAudioStepFrame();
      EXPECT_EQ(sound.getIsPlaying(), expected >= 0);
      if (expected >= 0) EXPECT_EQ(kwAudioGetPosition(channelOf(sound)), expected);
    }
  }
}

// The spectrum after each of the first frames and everything mixed, with a
// sample and a stream (whose decoder thread the mix waits for) playing.
struct StepRun {
  std::vector<std::vector<float>> spectra;
  Tapped tapped;
};

StepRun runOnce(const std::string& tonePath, const std::string& noisePath) {
  StepRun run;
  kwSoundSystemClose();
  kwAudioStepRestart(30);
  kwAudioStepSetTap(tapInto, &run.tapped);
  kwSoundPlayer tone;
  tone.loadSound(tonePath);
  kwSoundPlayer noise;
  noise.loadSound(noisePath, true);
  tone.play();
  noise.play();
  noise.setSpeed(1.5f);
  for (int frame = 0; frame < 15; frame++) {
    kwAudioStepFrame();
    const float* bands = kwSoundGetSpectrum(256);
    run.spectra.emplace_back(bands, bands + 256);
  }
  kwAudioStepSetTap(nullptr, nullptr);
  return run;
}

TEST_F(SoundStepTest, TheSpectrumOfEachFrameIsTheSameInEveryRun) {
  kwAudioStepStart(30);
  const StepRun first = runOnce(path("tone.wav"), path("noise.wav"));
  const StepRun second = runOnce(path("tone.wav"), path("noise.wav"));
  ASSERT_EQ(first.spectra.size(), 15u);
  for (size_t k = 0; k < first.spectra.size(); k++) {
    EXPECT_EQ(first.spectra[k], second.spectra[k]) << "frame " << k + 1;
  }
  EXPECT_EQ(first.tapped.samples, second.tapped.samples);
  EXPECT_EQ(first.tapped.samples.size(), 15u * 1470 * 2);
  // Something played: the tone's band (441 Hz is band 5 of 256 at 44.1 kHz).
  float loudest = 0;
  for (const float band : first.spectra.back()) loudest = std::max(loudest, band);
  EXPECT_GT(loudest, 0.1f);
}

// A sound playing on the timer when the step starts carries on from where it
// was, and from then on moves only with the frames.
TEST_F(SoundStepTest, APlayingSoundKeepsItsPlaceWhenTheStepStarts) {
  kwAudioSetOutput(kwAudioOutput::timer);
  kwSoundPlayer tone;
  tone.loadSound(path("tone.wav"));
  tone.setLoop(true);
  tone.play();
  EXPECT_TRUE(kwAudioUsesTimer());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (kwAudioGetPosition(channelOf(tone)) < 4410 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const unsigned before = kwAudioGetPosition(channelOf(tone));
  ASSERT_GE(before, 4410u);
  kwAudioStepStart(60);
  const unsigned atSwitch = kwAudioGetPosition(channelOf(tone));
  EXPECT_GE(atSwitch, before);
  EXPECT_LT(atSwitch, before + kRate / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(kwAudioGetPosition(channelOf(tone)), atSwitch);  // no thread moves it now
  for (int n = 1; n <= 10; n++) kwAudioStepFrame();
  EXPECT_EQ(kwAudioGetPosition(channelOf(tone)), atSwitch + 7350);
  EXPECT_TRUE(tone.getIsPlaying());
  kwAudioSetOutput(kwAudioOutput::device);
}

}  // namespace
