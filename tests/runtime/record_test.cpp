// Recording, end to end: record_probe runs under the real frame loop with
// KITEWIRE_RECORD (or the recording functions), and what it leaves is read
// back with the ffmpeg and ffprobe programs. The lossless .mkv is held to
// the pixel and the sample: its frames against screenshots of runs that stop
// at that frame, its sound against the mixer's offline render.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/kwaudioengine.h"
#include "support/kwprocess.h"
#include "../sound/soundfixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr int kWidth = 64, kHeight = 48;

// Samples of n frames at r frames a second, rounded once.
long long samplesOf(long long n, long long r) { return (2 * n * kRate + r) / (2 * r); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command; its standard output (and error, with 2>&1) as text.
std::string shell(const std::string& command, int* status = nullptr) {
  kwtest::ProcessResult result = kwtest::runProgram({"/bin/sh", "-c", command}, 120);
  if (status) *status = result.exitStatus;
  std::string text;
  for (const std::string& line : result.lines) text += line + "\n";
  return text;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Frames of the first video stream, counted by decoding them.
int countFrames(const std::string& path) {
  const std::string out = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + path + "'");
  return out.empty() ? -1 : std::atoi(out.c_str());
}

class RecordTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new kwtest::TempFolder();
    // A tone that loops off a whole period: its seam shows in the samples.
    kwtest::writeSound(folder->file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, 10000,
                       kwtest::sine(437, kRate, 0.4f));
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  static std::string file(const std::string& name) { return folder->file(name); }

  // Runs the probe with the given KITEWIRE_* settings; standard output and
  // error together.
  static std::string run(const std::string& settings, const std::string& scenario = "plain",
                         const std::string& target = "", int* status = nullptr,
                         const std::string& tone = "") {
    const std::string command = "cd '" + folder->path() + "' && env " + settings + " '" KW_RECORD_PROBE
                                "' " + scenario + " '" + (tone.empty() ? file("tone.wav") : tone) +
                                "' '" + target + "' 2>&1";
    return shell(command, status);
  }

  static kwtest::TempFolder* folder;
};

kwtest::TempFolder* RecordTest::folder = nullptr;

TEST_F(RecordTest, ALosslessRecordingHoldsEveryFrameAndSampleAsDrawnAndMixed) {
  constexpr int frames = 24, rate = 30;
  const std::string movie = file("piece.mkv");
  int status = -1;
  std::string out = run("KITEWIRE_RECORD=piece.mkv KITEWIRE_FRAMES=24 KITEWIRE_RECORD_FPS=30", "plain", "",
                        &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(has(out, "kitewire: recording on a fixed step of 30 frames a second")) << out;
  EXPECT_TRUE(has(out, "kitewire: recorded 24 frames to piece.mkv")) << out;
  // Progress, not on a terminal: a line each tenth.
  EXPECT_TRUE(has(out, "kitewire: recording piece.mkv: 24 of 24 frames")) << out;
  EXPECT_TRUE(has(out, "kitewire: recording piece.mkv: 12 of 24 frames")) << out;

  EXPECT_EQ(countFrames(movie), frames);
  EXPECT_EQ(shell("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,width,height "
                  "-of csv=p=0 '" + movie + "'"),
            "64,48,30/1\n");

  // The sound track: exactly the frames' share of samples, and the mixer's
  // own output, sample for sample.
  shell("ffmpeg -v error -y -i '" + movie + "' -map 0:a -f f32le '" + file("sound.raw") + "'");
  const std::string sound = readFile(file("sound.raw"));
  const long long samples = samplesOf(frames, rate);
  ASSERT_EQ(static_cast<long long>(sound.size()), samples * 2 * 4);
  kwAudioSetOutput(kwAudioOutput::offline);
  kwAudioOpen(32);
  const kwAudioSound tone = kwAudioCreateSound(file("tone.wav").c_str(), false);
  const kwAudioChannel channel = kwAudioPlay(tone, false);
  kwAudioSetLoop(channel, true);
  std::vector<float> rendered(static_cast<std::size_t>(samples) * 2);
  ASSERT_TRUE(kwAudioRenderOffline(rendered.data(), static_cast<int>(samples)));
  kwAudioClose();
  EXPECT_EQ(std::memcmp(sound.data(), rendered.data(), sound.size()), 0);

  // Frame k is the screenshot of a run that stops at frame k.
  shell("ffmpeg -v error -y -i '" + movie + "' -map 0:v -f rawvideo -pix_fmt rgb24 '" + file("video.raw") + "'");
  const std::string video = readFile(file("video.raw"));
  const std::size_t frameBytes = kWidth * kHeight * 3;
  ASSERT_EQ(video.size(), frameBytes * frames);
  for (int k : {1, 13, 24}) {
    run("KITEWIRE_FIXED_STEP=30 KITEWIRE_FRAMES=" + std::to_string(k) + " KITEWIRE_SCREENSHOT=shot.png");
    shell("ffmpeg -v error -y -i '" + file("shot.png") + "' -f rawvideo -pix_fmt rgb24 '" + file("shot.raw") + "'");
    const std::string shot = readFile(file("shot.raw"));
    ASSERT_EQ(shot.size(), frameBytes);
    EXPECT_EQ(video.compare((k - 1) * frameBytes, frameBytes, shot), 0) << "frame " << k;
  }

  // A second recording is the same, frame for frame.
  run("KITEWIRE_RECORD=again.mkv KITEWIRE_FRAMES=24 KITEWIRE_FIXED_STEP=30");
  shell("ffmpeg -v error -y -i '" + file("again.mkv") + "' -map 0:v -f rawvideo -pix_fmt rgb24 '" +
        file("again.raw") + "'");
  EXPECT_EQ(readFile(file("again.raw")), video);
}

TEST_F(RecordTest, EveryKindPlaysWithTheRightFrameCount) {
  struct Case {
    const char* name;
    const char* streams;  // codec names ffprobe reports
  };
  const Case cases[] = {{"clip.mp4", "h264\naac\n"},
                        {"clip.webm", "vp9\nopus\n"},
                        {"clip.gif", "gif\n"},
                        {"clip.mkv", "ffv1\npcm_f32le\n"}};
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = run(std::string("KITEWIRE_FRAMES=20 KITEWIRE_RECORD=") + c.name, "plain", "", &status);
    EXPECT_EQ(status, 0) << c.name << ": " << out;
    EXPECT_EQ(countFrames(file(c.name)), 20) << c.name << ": " << out;
    EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file(c.name) + "'"),
              c.streams)
        << c.name;
  }

  // One PNG a frame, numbered from 0, and nothing else.
  mkdir(file("frames").c_str(), 0755);
  run("KITEWIRE_FRAMES=12 KITEWIRE_RECORD=frames/shot-###.png");
  const std::string listing = shell("ls '" + file("frames") + "'");
  std::string expected;
  for (int i = 0; i < 12; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "shot-%03d.png\n", i);
    expected += name;
  }
  EXPECT_EQ(listing, expected);
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" +
                  file("frames/shot-011.png") + "'"),
            "64,48\n");
}

TEST_F(RecordTest, TheApplicationRecordsStopsAndSavesFramesItself) {
  int status = -1;
  std::string out = run("KITEWIRE_FRAMES=20", "api", "own.mkv", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(has(out, "start 1 recording 1")) << out;
  EXPECT_TRUE(has(out, "stopped recording 0")) << out;
  EXPECT_TRUE(has(out, "kitewire: recorded 10 frames to own.mkv")) << out;
  EXPECT_TRUE(has(out, "left after frame 20")) << out;
  // The frames from the first, at the rate asked for, with their sound.
  EXPECT_EQ(countFrames(file("own.mkv")), 10);
  EXPECT_EQ(shell("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                  file("own.mkv") + "'"),
            "30/1\n");
  shell("ffmpeg -v error -y -i '" + file("own.mkv") + "' -map 0:a -f f32le '" + file("own.raw") + "'");
  EXPECT_EQ(static_cast<long long>(readFile(file("own.raw")).size()), samplesOf(10, 30) * 8);

  // kwSaveFrame, several names in the same frames of one run: the frame
  // number zero-padded to the run; a name without a run as it is; a name
  // that is not a PNG, or cannot be made, refused; and the saved frame is
  // the frame as drawn.
  mkdir(file("saves").c_str(), 0755);
  out = run("KITEWIRE_FRAMES=3 KITEWIRE_FIXED_STEP=60 KITEWIRE_SCREENSHOT=third.png", "save",
            "saves/saved-####.png,saves/still.png,saves/saved-#.jpg,saves/no/such/f-##.png,saves/p-#.png",
            &status);
  EXPECT_EQ(status, 0) << out;
  std::string lines, expected;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("save", 0) == 0 || line.rfind("kitewire: kwSaveFrame", 0) == 0) lines += line + "\n";
  }
  for (const char* frame : {"00", "02"}) {
    expected += std::string("save saves/saved-####.png 1\n") + "save saves/still.png 1\n" +
                "kitewire: kwSaveFrame: saves/saved-#.jpg does not end in .png\n" + "save saves/saved-#.jpg 0\n" +
                "kitewire: kwSaveFrame: cannot write saves/no/such/f-" + frame +
                ".png: No such file or directory\n" + "save saves/no/such/f-##.png 0\n" + "save saves/p-#.png 1\n";
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(shell("ls '" + file("saves") + "'"), "p-0.png\np-2.png\nsaved-0000.png\nsaved-0002.png\nstill.png\n");
  const std::string third =
      shell("ffmpeg -v error -i '" + file("third.png") + "' -f rawvideo -pix_fmt rgb24 - | md5sum");
  EXPECT_EQ(shell("ffmpeg -v error -i '" + file("saves/p-2.png") + "' -f rawvideo -pix_fmt rgb24 - | md5sum"), third);
  EXPECT_EQ(shell("ffmpeg -v error -i '" + file("saves/still.png") + "' -f rawvideo -pix_fmt rgb24 - | md5sum"),
            third);
  EXPECT_NE(shell("ffmpeg -v error -i '" + file("saves/p-0.png") + "' -f rawvideo -pix_fmt rgb24 - | md5sum"),
            third);
}

TEST_F(RecordTest, ARecordingThatCannotStartSaysSoAndTheApplicationRunsOn) {
  struct Case {
    const char* record;
    const char* line;
  };
  const Case cases[] = {
      {"/no/such/folder/x.mkv",
       "kitewire: cannot record to /no/such/folder/x.mkv: No such file or directory; running on without recording"},
      {"tone.wav/x.mp4", "kitewire: cannot record to tone.wav/x.mp4: Not a directory; running on without recording"},
      {"x.xyz",
       "kitewire: cannot record to x.xyz: the kind is not known (.mp4, .mkv, .webm, .gif, or a name with a run of # "
       "ending in .png); running on without recording"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out =
        run(std::string("KITEWIRE_FRAMES=5 KITEWIRE_SCREENSHOT=ran.png KITEWIRE_RECORD=") + c.record, "plain", "",
            &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(has(out, std::string(c.line) + "\n")) << out;
    EXPECT_TRUE(has(out, "left after frame 5")) << out;
    EXPECT_FALSE(has(out, "recorded")) << out;
  }
}

// The ways out of a run each end the file with every frame drawn.
TEST_F(RecordTest, EveryWayOutEndsTheFile) {
  std::ofstream(file("escape.txt")) << "15 key Escape\n";
  struct Case {
    const char* settings;
    const char* scenario;
    int frames;
  };
  const Case cases[] = {
      {"KITEWIRE_EVENTS=escape.txt", "plain", 14},  // Escape before frame 15's update
      {"", "exit", 11},                             // exit() in frame 12's update
      {"KITEWIRE_FRAMES=9", "plain", 9},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out =
        run(std::string("KITEWIRE_RECORD=out.mkv KITEWIRE_FRAMES=60 ") + c.settings, c.scenario, "", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(has(out, "kitewire: recorded " + std::to_string(c.frames) + " frames to out.mkv")) << out;
    EXPECT_EQ(countFrames(file("out.mkv")), c.frames) << c.scenario << " " << c.settings;
    shell("ffmpeg -v error -y -i '" + file("out.mkv") + "' -map 0:a -f f32le '" + file("out.raw") + "'");
    EXPECT_EQ(static_cast<long long>(readFile(file("out.raw")).size()), samplesOf(c.frames, 60) * 8);
  }

  // Killed outright: the fragments written before still play.
  int status = 0;
  const std::string out = run("KITEWIRE_RECORD=killed.mp4 KITEWIRE_FRAMES=100", "kill", "", &status);
  EXPECT_EQ(status, 128 + SIGKILL) << out;
  const int played = countFrames(file("killed.mp4"));
  EXPECT_GE(played, 15) << out;
  EXPECT_LT(played, 40) << out;
  EXPECT_EQ(shell("ffmpeg -v error -i '" + file("killed.mp4") + "' -f null - 2>&1"), "");
}

TEST_F(RecordTest, AFullDiskEndsTheFileWithWhatWasWritten) {
  const std::string disk = file("disk");
  mkdir(disk.c_str(), 0755);
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=640k"), 0)
      << "mounting a small tmpfs needs root: " << std::strerror(errno);
  int status = -1;
  const std::string out = run("KITEWIRE_RECORD=disk/full.mkv KITEWIRE_FRAMES=150 KITEWIRE_SCREENSHOT=last.png",
                              "plain", "", &status);
  const int played = countFrames(disk + "/full.mkv");
  const std::string errors = shell("ffmpeg -v error -i '" + disk + "/full.mkv' -f null - 2>&1");
  umount(disk.c_str());
  EXPECT_EQ(status, 0) << out;
  const std::size_t at = out.find("kitewire: recording to disk/full.mkv stopped after ");
  ASSERT_NE(at, std::string::npos) << out;
  const int written = std::atoi(out.c_str() + at + std::strlen("kitewire: recording to disk/full.mkv stopped after "));
  EXPECT_TRUE(has(out, " frames: No space left on device; the file holds what was written\n")) << out;
  EXPECT_GT(written, 5) << out;
  EXPECT_LT(written, 150) << out;
  EXPECT_EQ(played, written);
  EXPECT_EQ(errors, "");
  // The application ran on to its end.
  EXPECT_TRUE(has(out, "left after frame 150")) << out;
  EXPECT_TRUE(readFile(file("last.png")).size() > 0);
}

}  // namespace
