// Sound on the stepped clock, driven as the frame loop drives it: each
// kwAudioStepFrame mixes one frame's share of time on the test's thread, so
// positions, ends, loops, the spectrum and what the tap receives can be
// checked exactly. No audio server is needed: nothing reaches a device.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "platform/audio/kwaudiostep.h"
#include "soundfixtures.h"
#include "support/kwoutput.h"

namespace {

constexpr int kRate = 44100;
constexpr int SF_WAV_FLOAT = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Where frame n of a step of r frames a second ends, in frames of a sound at
// rate: n x rate / r rounded to the nearest, worked out in whole numbers.
long long frameEnd(long long n, long long r, long long rate) {
  return (2 * n * rate + r) / (2 * r);
}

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
    kwtest::writeSound(
        folder->file("noise.wav"), SF_WAV_FLOAT, 22050, 1, 3 * 22050,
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
  while (kwAudioGetPosition(channelOf(tone)) < 4410 &&
         std::chrono::steady_clock::now() < deadline) {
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

// An application whose output counts its frames, L rising and R falling by
// 1/1024 a frame (exact in floats), and whose input keeps what it receives.
class CountingApp : public kwAudioHandler {
 public:
  void audioRequested(float* output, int bufferSize, int nChannels) override {
    calls++;
    sizes.push_back(bufferSize);
    for (int i = 0; i < bufferSize; i++, made++) {
      for (int c = 0; c < nChannels; c++) output[i * nChannels + c] = value(made, c);
    }
  }
  void audioReceived(float* input, int bufferSize, int nChannels) override {
    received.insert(received.end(), input, input + bufferSize * nChannels);
    receivedChannels = nChannels;
  }
  static float value(long long frame, int channel) {
    const float v = static_cast<float>(frame % 1024) / 1024.0f;
    return channel == 0 ? v : -v;
  }

  int calls = 0;
  long long made = 0;
  std::vector<int> sizes;
  std::vector<float> received;
  int receivedChannels = 0;
};

class StreamStepTest : public SoundStepTest {
 protected:
  void TearDown() override {
    kwSoundStreamClose();
    unsetenv("KITEWIRE_AUDIO_INPUT");
    SoundStepTest::TearDown();
  }
};

// audioRequested is called for whole blocks of the stream's size, as often as
// the frames drawn need, and what it makes reaches the mix in order.
TEST_F(StreamStepTest, AudioRequestedMakesExactlyTheFramesDrawn) {
  kwAudioStepStart(60);
  struct Case {
    int r;
    int rate;
    int bufferSize;
    int channels;
  };
  for (const Case& c : {Case{60, 44100, 256, 2}, Case{7, 44100, 512, 1}, Case{24, 44100, 1024, 3},
                        Case{60, 48000, 256, 2}, Case{7, 22050, 256, 2}}) {
    SCOPED_TRACE("step " + std::to_string(c.r) + ", " + std::to_string(c.rate) + " Hz, " +
                 std::to_string(c.channels) + " channels");
    kwAudioStepRestart(c.r);
    Tapped tapped;
    kwAudioStepSetTap(tapInto, &tapped);
    CountingApp app;
    kwSoundStreamSetup(c.channels, 0, app, c.rate, c.bufferSize, 4);
    const int frames = 20;
    for (int n = 1; n <= frames; n++) {
      kwAudioStepFrame();
      // Whole blocks, each taken only once the frames before it are used up.
      const long long due = frameEnd(n, c.r, c.rate);
      ASSERT_EQ(app.calls, (due + c.bufferSize - 1) / c.bufferSize) << "frame " << n;
    }
    for (const int size : app.sizes) EXPECT_EQ(size, c.bufferSize);
    kwSoundStreamClose();
    kwAudioStepSetTap(nullptr, nullptr);
    const long long mixed = frameEnd(frames, c.r, kRate);
    ASSERT_EQ(tapped.samples.size(), static_cast<size_t>(mixed) * 2);
    if (c.rate != kRate) continue;  // resampled: checked by the counts above
    int wrong = 0;
    for (long long i = 0; i < mixed; i++) {
      const float right = CountingApp::value(i, c.channels > 1 ? 1 : 0);
      if (tapped.samples[i * 2] != CountingApp::value(i, 0) || tapped.samples[i * 2 + 1] != right) {
        wrong++;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The input file reaches audioReceived in order, at the stream's channels,
// then silence; at another rate it is converted. A missing or undecodable
// file says so in one line and gives silence.
TEST_F(StreamStepTest, TheInputFileReachesAudioReceivedInOrder) {
  kwAudioStepStart(60);
  const long kFileFrames = 3000;
  kwtest::writeSound(path("input.wav"), SF_WAV_FLOAT, kRate, 1, kFileFrames,
                     [](long i, int) { return static_cast<float>(i % 4096) / 4096.0f; });
  kwtest::writeSound(path("input22.wav"), SF_WAV_FLOAT, 22050, 2, kFileFrames,
                     [](long, int c) { return c == 0 ? 0.5f : 0.25f; });
  const std::string broken = folder->writeBytes("broken.wav", "RIFF\x10\0\0\0WAVEfmt ");
  struct Case {
    std::string file;
    int channels;
    std::string line;  // what the set-up prints
  };
  for (const Case& c : {Case{path("input.wav"), 2, ""}, Case{path("input22.wav"), 1, ""},
                        Case{path("missing.wav"), 1,
                             "kwSoundStream: KITEWIRE_AUDIO_INPUT \"" + path("missing.wav") +
                                 "\" cannot be read as sound; input is silent\n"},
                        Case{broken, 2,
                             "kwSoundStream: KITEWIRE_AUDIO_INPUT \"" + broken +
                                 "\" cannot be read as sound; input is silent\n"}}) {
    SCOPED_TRACE(c.file);
    kwAudioStepRestart(60);
    setenv("KITEWIRE_AUDIO_INPUT", c.file.c_str(), 1);
    CountingApp app;
    const std::string printed =
        kwtest::stdoutOf([&] { kwSoundStreamSetup(0, c.channels, app, kRate, 256, 4); });
    EXPECT_EQ(printed, c.line);
    for (int n = 0; n < 10; n++) kwAudioStepFrame();  // 7350 frames: past the file's end
    const std::string later = kwtest::stdoutOf([] { kwAudioStepFrame(); });
    EXPECT_EQ(later, "");
    kwSoundStreamClose();
    ASSERT_EQ(app.receivedChannels, c.channels);
    const size_t frames = app.received.size() / c.channels;
    ASSERT_EQ(frames, 8192u);  // 32 blocks cover 11 frames' 8085
    int wrong = 0;
    for (size_t i = 0; i < frames; i++) {
      for (int ch = 0; ch < c.channels; ch++) {
        const float got = app.received[i * c.channels + ch];
        float expected = 0;
        if (c.file == path("input.wav") && i < static_cast<size_t>(kFileFrames)) {
          expected = static_cast<float>(i % 4096) / 4096.0f;
        }
        if (c.file == path("input22.wav")) {
          // Stereo to mono averages the sides, for twice the file's frames
          // at 44.1 kHz (the converter's edges aside), then silence.
          if (i > 100 && i < 2 * kFileFrames - 100 && std::fabs(got - 0.375f) > 0.01f) wrong++;
          if (i > 2 * kFileFrames + 100 && got != 0.0f) wrong++;
          continue;
        }
        if (got != expected) wrong++;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A stream set up before the step (here with no device to open) goes on
// stepped when the step starts, and stops and starts as before.
TEST_F(StreamStepTest, AStreamSetUpBeforeTheStepGoesOnStepped) {
  setenv("JACK_DEFAULT_SERVER", "kitewire-no-such-server", 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent/kitewire-pulse", 1);
  CountingApp app;
  const std::string printed = kwtest::stdoutOf([&] { kwSoundStreamSetup(2, 0, app); });
  EXPECT_EQ(printed, "kwSoundStreamSetup: no audio server or device found\n");
  kwAudioStepStart(60);
  for (int n = 0; n < 3; n++) kwAudioStepFrame();
  EXPECT_EQ(app.calls, 9);  // 2205 frames in blocks of 256
  kwSoundStreamStop();
  for (int n = 0; n < 3; n++) kwAudioStepFrame();
  EXPECT_EQ(app.calls, 9);
  kwSoundStreamStart();  // from the next frame on, as if just set up
  kwAudioStepFrame();
  EXPECT_EQ(app.calls, 12);  // 99 frames left of the 9th block, then 3 more for 735
}

// A handler may close or set up the stream again: the block under way
// finishes, and the old stream is not called again.
TEST_F(StreamStepTest, AHandlerMayCloseOrReopenItsStream) {
  kwAudioStepStart(60);
  struct Closing : CountingApp {
    void audioRequested(float* output, int bufferSize, int nChannels) override {
      CountingApp::audioRequested(output, bufferSize, nChannels);
      if (calls == 2) reopen ? kwSoundStreamSetup(2, 0, *next, 44100, 64, 4) : kwSoundStreamClose();
    }
    bool reopen = false;
    CountingApp* next = nullptr;
  };
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "set up again" : "closed");
    CountingApp next;
    Closing app;
    app.reopen = reopen;
    app.next = &next;
    kwSoundStreamSetup(2, 0, app, 44100, 256, 4);
    for (int n = 0; n < 3; n++) kwAudioStepFrame();
    EXPECT_EQ(app.calls, 2);
    // The new stream starts with the frame after the one it was set up in.
    EXPECT_EQ(next.calls, reopen ? (2 * 735 + 63) / 64 : 0);
    kwSoundStreamClose();
  }
}

}  // namespace
