// Sound files through the player: every format as a sample and as a stream,
// positions and seeks in frames, and files that are not sounds. Rendered
// offline, so what a sample and a stream make can be compared sample by sample.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "sound/kwsoundplayerstate.h"
#include "soundfixtures.h"
#include "support/kwoutput.h"

namespace {

constexpr int kFrames = 66150;  // 1.5 s at 44100 Hz

// Two unrelated tones, left and right, so that a frame off shows.
float testSignal(long frame, int channel, int rate) {
  const double t = static_cast<double>(frame) / rate;
  return channel == 0 ? static_cast<float>(0.4 * std::sin(2 * M_PI * 523.0 * t))
                      : static_cast<float>(0.3 * std::sin(2 * M_PI * 331.0 * t + 0.5));
}

int formatRate(const kwtest::SoundFormat& format) {
  return (format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000 : 44100;
}

class SoundFiles : public testing::TestWithParam<kwtest::SoundFormat> {
 protected:
  static void SetUpTestSuite() {
    folder = new kwtest::TempFolder();
    for (const kwtest::SoundFormat& format : kwtest::soundFormats()) {
      const int rate = formatRate(format);
      ASSERT_TRUE(kwtest::writeSound(folder->file(std::string("song.") + format.extension),
                                     format.format, rate, 2,
                                     static_cast<long>(kFrames) * rate / 44100,
                                     [rate](long i, int c) { return testSignal(i, c, rate); }))
          << format.name;
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    kwSoundSystemClose();
    kwAudioSetOutput(kwAudioOutput::offline);
    file = folder->file(std::string("song.") + GetParam().extension);
  }
  void TearDown() override { kwSoundSystemClose(); }

  static std::vector<float> render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(kwAudioRenderOffline(out.data(), frames));
    return out;
  }

  // What a player makes from the file, played from a fraction of the way in.
  std::vector<float> playFrom(bool stream, float fraction, int frames) {
    kwSoundPlayer player;
    player.loadSound(file, stream);
    EXPECT_TRUE(player.loaded);
    player.play();
    if (fraction > 0) player.setPosition(fraction);
    std::vector<float> out = render(frames);
    player.stop();
    return out;
  }

  std::string file;
  static kwtest::TempFolder* folder;
};

kwtest::TempFolder* SoundFiles::folder = nullptr;

std::string formatName(const testing::TestParamInfo<kwtest::SoundFormat>& info) {
  return info.param.name;
}

TEST_P(SoundFiles, SampleAndStreamHaveTheSameExactLength) {
  const std::vector<float> decoded = kwtest::readSound(file);
  kwSoundPlayer sample, stream;
  sample.loadSound(file);
  stream.loadSound(file, true);
  ASSERT_TRUE(sample.loaded);
  ASSERT_TRUE(stream.loaded);
  EXPECT_EQ(sample.length, stream.length);
  // Every frame the decoder gives, counted to the end.
  EXPECT_EQ(sample.length, decoded.size() / 2);
  if (GetParam().lossless) EXPECT_EQ(sample.length, static_cast<unsigned>(kFrames));
}

TEST_P(SoundFiles, SampleAndStreamPlayTheSameFrames) {
  const std::vector<float> sample = playFrom(false, 0, 20000);
  const std::vector<float> stream = playFrom(true, 0, 20000);
  ASSERT_EQ(sample.size(), stream.size());
  for (size_t i = 0; i < sample.size(); i++) ASSERT_EQ(sample[i], stream[i]) << "at " << i;
  float loudest = 0;
  for (float s : sample) loudest = std::max(loudest, std::fabs(s));
  EXPECT_GT(loudest, 0.2f);
}

TEST_P(SoundFiles, SeeksLandOnTheExactFrameInSamplesAndStreams) {
  // A stream's seek goes through its decoder (libvorbisfile for Vorbis, a
  // decode from the start for MP3); it must give what the sample, decoded
  // whole, has at that frame.
  for (float fraction : {0.37f, 0.81f, 0.05f, 0.5f}) {
    SCOPED_TRACE(fraction);
    const std::vector<float> sample = playFrom(false, fraction, 4000);
    const std::vector<float> stream = playFrom(true, fraction, 4000);
    for (size_t i = 0; i < sample.size(); i++) ASSERT_EQ(sample[i], stream[i]) << "at " << i;
  }
}

TEST_P(SoundFiles, PositionsCountFramesOfTheSound) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "sample");
    kwSoundPlayer player;
    player.loadSound(file, stream);
    player.play();
    const unsigned target = static_cast<unsigned>(static_cast<float>(player.length) * 0.25f);
    player.setPosition(0.25f);
    EXPECT_EQ(kwAudioGetPosition(kwEngineChannel(player.channel)), target);
    EXPECT_EQ(player.getPosition(), static_cast<float>(target) / player.length);
    render(4410);
    // The sound's own frames: 4410 at 44100 Hz, 4800 at 48000 Hz.
    const double moved = 4410.0 * player.internalFreq / 44100.0;
    EXPECT_NEAR(kwAudioGetPosition(kwEngineChannel(player.channel)), target + moved, 1.0);
    render(static_cast<int>(player.length));
    EXPECT_FALSE(player.getIsPlaying());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFiles, testing::ValuesIn(kwtest::soundFormats()),
                         formatName);

// ---------------------------------------------------------------------------
// Files that are not sounds
// ---------------------------------------------------------------------------

class BadSoundFiles : public testing::Test {
 protected:
  void SetUp() override {
    kwSoundSystemClose();
    kwAudioSetOutput(kwAudioOutput::offline);
  }
  void TearDown() override { kwSoundSystemClose(); }
  kwtest::TempFolder folder;
};

// Loads a file as a sample and as a stream; both must fail with the message.
void expectRefused(const std::string& path, const std::string& shown) {
  for (bool stream : {false, true}) {
    kwSoundPlayer player;
    const std::string out = kwtest::stdoutOf([&] { player.loadSound(path, stream); });
    EXPECT_EQ(out, "kwSoundPlayer: Could not load sound file " + shown + " \n")
        << (stream ? "stream" : "sample");
    EXPECT_FALSE(player.loaded);
    EXPECT_EQ(player.sound.data, nullptr);
    EXPECT_NE(player.result, 0);
    player.play();
    EXPECT_FALSE(player.getIsPlaying());
  }
}

TEST_F(BadSoundFiles, EachIsRefusedWithTheMessage) {
  const std::string wav = folder.file("good.wav");
  ASSERT_TRUE(kwtest::writeSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 44100,
                                 kwtest::sine(440, 44100, 0.5f)));
  const std::string flac = folder.file("good.flac");
  ASSERT_TRUE(kwtest::writeSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 44100,
                                 kwtest::sine(440, 44100, 0.5f)));
  std::string wavBytes, flacBytes;
  for (auto [from, into] : {std::pair{&wav, &wavBytes}, std::pair{&flac, &flacBytes}}) {
    FILE* in = std::fopen(from->c_str(), "rb");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) into->append(buffer, n);
    std::fclose(in);
  }
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());

  const std::string cases[] = {
      folder.writeBytes("empty.wav", ""),
      folder.writeBytes("header-only.wav", wavBytes.substr(0, 30)),
      folder.writeBytes("truncated.flac", flacBytes.substr(0, flacBytes.size() / 2)),
      folder.writeBytes("noise.wav", noise),
      folder.writeBytes("noise.ogg", "OggS" + noise),
      folder.writeBytes("text.mp3", "This is not a sound, only some words in a file.\n"),
      folder.path(),  // a directory
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    expectRefused(path, path);
  }
}

// The most this process has held in memory at once, in MiB.
long peakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Half a second of FLAC whose header declares far more frames: over the
// longest sample (2^32 - 1, the file as found), and under it but far beyond
// the file (2^28 - 1). Neither may be sized from its header: a sample over
// the limit is refused with a reason, one under it decodes until the file
// runs out, short of its length, and is refused without taking its memory.
TEST_F(BadSoundFiles, AHeaderDeclaringHugeLengthsIsRefusedWithoutTheirMemory) {
  std::string huge;
  {
    FILE* in = std::fopen(KW_SOUND_DATA "/flac-huge-length.flac", "rb");
    ASSERT_NE(in, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) huge.append(buffer, n);
    std::fclose(in);
  }
  std::string underLimit = huge;
  underLimit[0x16] = '\x0f';  // 0x0fffffff frames
  struct Case {
    std::string path;
    std::string sampleReason;  // the line after the load message, for a sample
  };
  const std::string hugePath = folder.writeBytes("huge.flac", huge);
  const Case cases[] = {
      {hugePath, "kwSoundPlayer: " + hugePath +
                     ": it declares 4294967295 frames, more than a sound loaded whole may hold "
                     "(268435456); load it as a stream\n"},
      {folder.writeBytes("under-limit.flac", underLimit), ""},
  };
  const long before = peakMemoryMiB();
  for (const Case& c : cases) {
    for (bool stream : {false, true}) {
      SCOPED_TRACE(c.path + (stream ? " as a stream" : " as a sample"));
      kwSoundPlayer player;
      const std::string out = kwtest::stdoutOf([&] { player.loadSound(c.path, stream); });
      EXPECT_EQ(out, "kwSoundPlayer: Could not load sound file " + c.path + " \n" +
                         (stream ? "" : c.sampleReason));
      EXPECT_FALSE(player.loaded);
    }
  }
  // 2^28 stereo frames of floats are 2 GiB.
  EXPECT_LT(peakMemoryMiB() - before, 256);
}

TEST_F(BadSoundFiles, AMissingFileShowsThePathWithTheDataFolder) {
  expectRefused("no-such-sound.wav", "data/no-such-sound.wav");
  expectRefused("/nonexistent/sound.ogg", "/nonexistent/sound.ogg");
}

TEST_F(BadSoundFiles, AFailedLoadUnloadsThePreviousSound) {
  const std::string wav = folder.file("good.wav");
  ASSERT_TRUE(kwtest::writeSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 44100,
                                 kwtest::sine(440, 44100, 0.5f)));
  kwSoundPlayer player;
  player.loadSound(wav);
  player.play();
  EXPECT_TRUE(player.getIsPlaying());
  kwtest::stdoutOf([&] { player.loadSound(folder.file("missing.wav")); });
  EXPECT_FALSE(player.loaded);
  EXPECT_FALSE(player.getIsPlaying());
  std::vector<float> out(200);
  kwAudioRenderOffline(out.data(), 100);
  for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST_F(BadSoundFiles, AnEmptySoundLoadsAndEndsAtOnce) {
  const std::string wav = folder.file("silent.wav");
  ASSERT_TRUE(kwtest::writeSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0,
                                 [](long, int) { return 0.0f; }));
  for (bool stream : {false, true}) {
    kwSoundPlayer player;
    player.loadSound(wav, stream);
    ASSERT_TRUE(player.loaded);
    EXPECT_EQ(player.length, 0u);
    player.setLoop(true);
    player.play();
    player.setPosition(0.5f);
    EXPECT_EQ(player.getPosition(), 0.0f);
    std::vector<float> out(200);
    kwAudioRenderOffline(out.data(), 100);
    for (float s : out) ASSERT_EQ(s, 0.0f);
  }
}

}  // namespace
