// The audio stream against a real JACK server (the test command starts one
// with its dummy driver: a real clock at 44100 Hz, 256 frames per period).
// Each test opens the stream, lets blocks flow for a while and checks, from
// what the handlers saw on the audio thread, what the framework did.
#include <RtAudio.h>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "sound/kwsoundstreamstate.h"

namespace {

using namespace std::chrono_literals;

constexpr float kOutputMarker = 0.5f;
constexpr float kInputMarker = 0.25f;

// Records what the stream hands over. audioRequested writes a marker into the
// whole output block, so the next block shows what the framework cleared;
// audioReceived writes one into the input block, which must come back zeroed.
class RecordingApp : public kwSimpleApp {
 public:
  void audioReceived(float* input, int bufferSize, int nChannels) override {
    received++;
    receivedFrames = bufferSize;
    receivedChannels = nChannels;
    for (int i = 0; i < bufferSize * nChannels; i++) input[i] = kInputMarker;
    lastInput_ = input;
    lastInputSize_ = bufferSize * nChannels;
    receivedThisBlock_ = true;
  }

  void audioRequested(float* output, int bufferSize, int nChannels) override {
    if (lastInput_ && !receivedThisBlock_) outOfOrder++;
    if (lastInput_) {
      for (int i = 0; i < lastInputSize_; i++) {
        if (lastInput_[i] != 0.0f) inputNotCleared++;
      }
    }
    receivedThisBlock_ = false;
    const int floats = bufferSize * nChannels;
    if (requested > 0) {
      int zeros = 0;
      while (zeros < floats && output[zeros] == 0.0f) zeros++;
      int markers = 0;
      for (int i = zeros; i < floats; i++) markers += output[i] == kOutputMarker;
      if (zeroedPrefix >= 0 && zeros != zeroedPrefix) prefixVaried++;
      zeroedPrefix = zeros;
      if (markers != floats - zeros) restNotAsLeft++;
    }
    for (int i = 0; i < floats; i++) output[i] = kOutputMarker;
    requested++;
    requestedFrames = bufferSize;
    requestedChannels = nChannels;
  }

  std::atomic<int> received{0};
  std::atomic<int> receivedFrames{0};
  std::atomic<int> receivedChannels{0};
  std::atomic<int> requested{0};
  std::atomic<int> requestedFrames{0};
  std::atomic<int> requestedChannels{0};
  std::atomic<int> zeroedPrefix{-1};    // zero floats at the start of the output block
  std::atomic<int> prefixVaried{0};     // blocks whose zeroed prefix differed
  std::atomic<int> restNotAsLeft{0};    // blocks whose remainder lost the marker
  std::atomic<int> inputNotCleared{0};  // input samples not zero after audioReceived
  std::atomic<int> outOfOrder{0};       // audioRequested without audioReceived first

  int blocks() const { return received + requested; }

 private:
  float* lastInput_ = nullptr;
  int lastInputSize_ = 0;
  bool receivedThisBlock_ = false;
};

// Waits until the app has seen at least n blocks, for at most two seconds.
bool waitForBlocks(const RecordingApp& app, int n) {
  for (int i = 0; i < 200 && app.blocks() < n; i++) std::this_thread::sleep_for(10ms);
  return app.blocks() >= n;
}

// Whether blocks still arrive: at 44100 Hz and 256 frames about 17 come in
// 100 ms.
bool flowing(const RecordingApp& app) {
  const int before = app.blocks();
  std::this_thread::sleep_for(100ms);
  return app.blocks() > before;
}

class SoundStream : public testing::Test {
 protected:
  void TearDown() override { kwSoundStreamClose(); }
  // Members, so that they outlive the stream, which TearDown closes.
  RecordingApp app;
  RecordingApp second;
};

TEST_F(SoundStream, ThreeArgumentSetupOpens44100Hz256FramesFourBuffers) {
  kwSoundStreamSetup(2, 0, app);
  const kwSoundStreamState& state = kwSoundStream();
  EXPECT_EQ(state.sampleRate, 44100);
  EXPECT_EQ(state.bufferSize, 256);
  EXPECT_EQ(state.numberOfBuffers, 4);
  ASSERT_NE(state.streamAudio, nullptr);
  ASSERT_TRUE(state.streamAudio->isStreamRunning());
  EXPECT_EQ(state.streamAudio->getStreamSampleRate(), 44100u);
  ASSERT_TRUE(waitForBlocks(app, 5));
  EXPECT_EQ(app.requestedFrames, 256);
}

TEST_F(SoundStream, BlockSizeIsAskedForAsAPowerOfTwo) {
  const std::pair<int, int> cases[] = {{300, 512}, {256, 256}, {1000, 1024}, {0, 1}};
  for (auto [asked, opened] : cases) {
    kwSoundStreamSetup(2, 0, app, 44100, asked, 4);
    EXPECT_EQ(kwSoundStream().bufferSize, opened) << "asked for " << asked;
  }
}

struct ChannelCase {
  int out, in;
  int zeroedChannels;  // channels of the output block that arrive zeroed
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.out << " out, " << c.in << " in"; }

class SoundStreamChannels : public SoundStream, public testing::WithParamInterface<ChannelCase> {};

TEST_P(SoundStreamChannels, HandsBlocksToTheRightHandlersInOrder) {
  const ChannelCase c = GetParam();
  kwSoundStreamSetup(c.out, c.in, app);
  ASSERT_TRUE(waitForBlocks(app, 40));
  kwSoundStreamClose();

  if (c.in > 0) {
    EXPECT_GT(app.received, 0);
    EXPECT_EQ(app.receivedFrames, 256);
    EXPECT_EQ(app.receivedChannels, c.in);
    EXPECT_EQ(app.inputNotCleared, 0);
  } else {
    EXPECT_EQ(app.received, 0);
  }
  if (c.out > 0) {
    EXPECT_GT(app.requested, 1);
    EXPECT_EQ(app.requestedFrames, 256);
    EXPECT_EQ(app.requestedChannels, c.out);
    EXPECT_EQ(app.zeroedPrefix, 256 * c.zeroedChannels);
    EXPECT_EQ(app.prefixVaried, 0);
    EXPECT_EQ(app.restNotAsLeft, 0);
    EXPECT_EQ(app.outOfOrder, 0);
  } else {
    EXPECT_EQ(app.requested, 0);
  }
  if (c.in > 0 && c.out > 0) EXPECT_LE(app.received - app.requested, 1);
}

INSTANTIATE_TEST_SUITE_P(Channels, SoundStreamChannels,
                         testing::Values(ChannelCase{0, 2, 0},   // input only
                                         ChannelCase{2, 0, 0},   // output only: nothing cleared
                                         ChannelCase{2, 2, 2},   // the input part is all of it
                                         ChannelCase{2, 1, 1},   // more output than input
                                         ChannelCase{1, 2, 1}),  // more input than output
                         [](const testing::TestParamInfo<ChannelCase>& info) {
                           return std::to_string(info.param.out) + "out" +
                                  std::to_string(info.param.in) + "in";
                         });

// A loose functional check against the server's clock, not a speed test:
// 44100 / 256 = 172 blocks a second.
TEST_F(SoundStream, DeliversAboutOneSecondOfBlocksPerSecond) {
  kwSoundStreamSetup(2, 2, app);
  ASSERT_TRUE(waitForBlocks(app, 2));
  const int before = app.requested;
  std::this_thread::sleep_for(1s);
  const int blocks = app.requested - before;
  EXPECT_GT(blocks, 130);
  EXPECT_LT(blocks, 215);
}

// Runs "start", "stop" and "close" in the given order.
void runOperations(const std::string& operations) {
  std::istringstream words(operations);
  for (std::string op; words >> op;) {
    if (op == "start") kwSoundStreamStart();
    if (op == "stop") kwSoundStreamStop();
    if (op == "close") kwSoundStreamClose();
  }
}

struct OperationCase {
  bool setup;
  const char* operations;
  bool flowingAfter;
};

void PrintTo(const OperationCase& c, std::ostream* os) {
  *os << (c.setup ? "open: " : "no stream: ") << c.operations;
}

class SoundStreamOperations : public SoundStream,
                              public testing::WithParamInterface<OperationCase> {};

TEST_P(SoundStreamOperations, ChangeTheStreamQuietly) {
  const OperationCase c = GetParam();
  if (c.setup) {
    kwSoundStreamSetup(2, 0, app);
    ASSERT_TRUE(waitForBlocks(app, 2));
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  runOperations(c.operations);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(flowing(app), c.flowingAfter);
  if (!c.setup) EXPECT_EQ(app.blocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SoundStreamOperations,
    testing::Values(OperationCase{false, "start", false}, OperationCase{false, "stop", false},
                    OperationCase{false, "close", false},
                    OperationCase{false, "stop start close close", false},
                    OperationCase{true, "stop", false}, OperationCase{true, "stop start", true},
                    OperationCase{true, "stop start stop", false},
                    OperationCase{true, "close", false}, OperationCase{true, "stop close", false},
                    OperationCase{true, "close start stop close", false},
                    OperationCase{true, "stop close start", false}),
    [](const testing::TestParamInfo<OperationCase>& info) {
      std::string name = info.param.setup ? "open_" : "none_";
      for (const char* c = info.param.operations; *c; c++) name += *c == ' ' ? '_' : *c;
      return name + "_" + std::to_string(info.index);
    });

TEST_F(SoundStream, SecondSetupClosesTheFirstStream) {
  kwSoundStreamSetup(2, 0, app);
  ASSERT_TRUE(waitForBlocks(app, 2));
  kwSoundStreamSetup(0, 2, second);
  ASSERT_TRUE(waitForBlocks(second, 2));
  EXPECT_FALSE(flowing(app));
  EXPECT_TRUE(flowing(second));
  EXPECT_EQ(second.requested, 0);
}

TEST_F(SoundStream, RejectsNegativeParametersWithAMessage) {
  testing::internal::CaptureStdout();
  kwSoundStreamSetup(-1, 0, app);
  kwSoundStreamSetup(2, 0, app, 0, 256, 4);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kwSoundStreamSetup: invalid stream parameters (-1 out, 0 in, 44100 Hz, 4 buffers)\n"
            "kwSoundStreamSetup: invalid stream parameters (2 out, 0 in, 0 Hz, 4 buffers)\n");
  EXPECT_EQ(kwSoundStream().streamAudio, nullptr);
}

// A second JACK client with three playback ports and one capture port shows
// up as a second device, without the default marker.
TEST(SoundStreamDevices, ListsDevicesFromOneWithTheDefaultMarker) {
  jack_client_t* client = jack_client_open("kwlisted", JackNoStartServer, nullptr);
  ASSERT_NE(client, nullptr);
  for (const char* port : {"in_1", "in_2", "in_3"}) {
    jack_port_register(client, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  }
  jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

  testing::internal::CaptureStdout();
  kwSoundStreamListDevices();
  std::fflush(stdout);
  const std::string listing = testing::internal::GetCapturedStdout();
  jack_client_close(client);

  // Split into one entry per device; other clients of the server may appear.
  std::vector<std::vector<std::string>> devices(1);
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    devices.back().push_back(line);
    if (line == std::string(41, '-')) devices.emplace_back();
  }
  ASSERT_TRUE(devices.back().empty()) << listing;
  devices.pop_back();
  ASSERT_GE(devices.size(), 2u) << listing;

  const std::vector<std::string> system = {"device = 1 (system)", "----* default ----* ",
                                           "maximum output channels = 2",
                                           "maximum input channels = 2", std::string(41, '-')};
  EXPECT_EQ(devices[0], system);
  bool listed = false;
  for (size_t i = 0; i < devices.size(); i++) {
    EXPECT_EQ(devices[i][0].rfind("device = " + std::to_string(i + 1) + " (", 0), 0u) << listing;
    if (devices[i][0] != "device = " + std::to_string(i + 1) + " (kwlisted)") continue;
    listed = true;
    const std::vector<std::string> expected = {devices[i][0], "maximum output channels = 3",
                                               "maximum input channels = 1", std::string(41, '-')};
    EXPECT_EQ(devices[i], expected);
  }
  EXPECT_TRUE(listed) << listing;
}

}  // namespace
