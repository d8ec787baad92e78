// The capture library over the fake camera: listing, opening and its size
// and format negotiation, both delivery modes, frame content, inputs,
// standards, settings, and devices closed or unplugged while they stream.
// The fake answers the real V4L2 ioctls behind the camera seam, so every
// test runs the library's real V4L2 path, conversion included.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capturehub.h"
#include "platform/camera/kwcamera.h"
#include "platform/camera/kwfakecamera.h"
#include "support/kwoutput.h"

namespace {

using kwtest::stdoutOf;
using Clock = std::chrono::steady_clock;

// The exact text a hub prints on construction while verbose is on; the banner test compares output
// byte for byte, so any change to the printed banner must be matched here.
const char kBanner[] = "\n***** CAMWELL LIBRARY - 0.1991 - JNX11 *****\n\n";

// A size with only width and height set; the step fields keep whatever defaults kwFakeCameraSize
// gives them.
kwFakeCameraSize discrete(int w, int h) {
  kwFakeCameraSize size;
  size.width = w;
  size.height = h;
  return size;
}

// A range with a step on each axis; with 160..640 step 160 and 120..480 step 120, a request for
// 400 by 300 is expected to settle on 320 by 240.
kwFakeCameraSize stepwise(int minW, int maxW, int stepW, int minH, int maxH, int stepH) {
  kwFakeCameraSize size;
  size.minWidth = minW, size.maxWidth = maxW, size.stepWidth = stepW;
  size.minHeight = minH, size.maxHeight = maxH, size.stepHeight = stepH;
  return size;
}

// Replaces the default format list with exactly one pixel format and its sizes, so open has only
// that format to choose from; every other config field keeps its default.
kwFakeCameraConfig oneFormat(std::uint32_t pixelFormat, std::vector<kwFakeCameraSize> sizes) {
  kwFakeCameraConfig config;
  config.formats = {{pixelFormat, std::move(sizes)}};
  return config;
}

// Open prints many lines, so most tests check for a line or its absence rather than comparing the
// whole output.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Installs the given fake cameras as the only devices for one test.
class CaptureHubTest : public testing::Test {
 protected:
  // Tests turn verbosity off through a static setter, so it is restored here, and the device
  // source is reset so the next test starts from the default listing.
  void TearDown() override {
    captureHub::setVerbose(true);
    kwCameraResetDeviceSource();
  }
  // The whole list is installed again on each call, so cameras become devices in the order they
  // were installed: the first is id 0, the second id 1; the returned pointer lets a test drive or
  // query that camera.
  std::shared_ptr<kwFakeCamera> install(kwFakeCameraConfig config = kwFakeCameraConfig()) {
    auto camera = std::make_shared<kwFakeCamera>(std::move(config));
    cameras.push_back(camera);
    kwCameraSetDeviceSource(cameras, false);
    return camera;
  }
  // Polls hasNewFrame until it answers true or two seconds pass.
  static bool waitForFrame(captureHub& hub, int id) {
    // Polls every 2 ms for up to two seconds and returns false on timeout, so a device that never
    // delivers fails the assertion instead of hanging the test.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
      if (hub.hasNewFrame(id)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Table-driven tests clear this before each row so that row's camera is the only device and sits
  // at id 0.
  std::vector<std::shared_ptr<kwFakeCamera>> cameras;
};

// setVerbose is static, so turning it off here also silences later hubs until TearDown turns it
// back on.
TEST_F(CaptureHubTest, PrintsTheBannerWhileVerbose) {
  EXPECT_EQ(stdoutOf([] { captureHub hub; }), kBanner);
  captureHub::setVerbose(false);
  EXPECT_EQ(stdoutOf([] { captureHub hub; }), "");
}

// Two installs give two devices listed in install order; with the flag true the listing prints
// nothing but still returns the same count.
TEST_F(CaptureHubTest, ListsTheDevicesInOrder) {
  install();
  kwFakeCameraConfig second;
  second.name = "Second camera";
  install(second);
  // Starting at -1 shows that the call really assigned the count.
  int count = -1;
  EXPECT_EQ(stdoutOf([&] { count = captureHub::listDevices(false); }),
            "\nCAMWELL SPY MODE!\n\n"
            "SETUP: Looking For Capture Devices\n"
            "SETUP: 0) Kitewire test camera \n"
            "SETUP: 1) Second camera \n"
            "SETUP: 2 Device(s) found\n\n");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(stdoutOf([&] { count = captureHub::listDevices(true); }), "");
  EXPECT_EQ(count, 2);
}

// With an empty source only the header and the count line are printed.
TEST_F(CaptureHubTest, ListsNoDevice) {
  kwCameraSetDeviceSource({}, false);
  int count = -1;
  EXPECT_EQ(stdoutOf([&] { count = captureHub::listDevices(false); }),
            "\nCAMWELL SPY MODE!\n\nSETUP: 0 Device(s) found\n\n");
  EXPECT_EQ(count, 0);
}

// The device source is reset first so the list comes from the environment: a value of "1" puts the
// fake camera at index 0, an empty value adds no fake device.
TEST_F(CaptureHubTest, TheEnvironmentAddsTheTestCameraFirst) {
  kwCameraResetDeviceSource();
  setenv("KITEWIRE_FAKE_CAMERA", "1", 1);
  const std::vector<kwCameraDeviceInfo> devices = kwCameraListDevices();
  unsetenv("KITEWIRE_FAKE_CAMERA");
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].name, "Kitewire test camera");
  EXPECT_TRUE(devices[0].fake);
  setenv("KITEWIRE_FAKE_CAMERA", "", 1);
  for (const auto& device : kwCameraListDevices()) EXPECT_FALSE(device.fake);
  unsetenv("KITEWIRE_FAKE_CAMERA");
}

// With zero devices the message names count minus one, -1, as the last usable id; with verbosity
// off the same failing call prints nothing.
TEST_F(CaptureHubTest, OpeningWithoutDevicesNamesTheCount) {
  kwCameraSetDeviceSource({}, false);
  captureHub hub;
  bool opened = true;
  EXPECT_EQ(stdoutOf([&] { opened = hub.openDevice(0, 320, 240); }),
            "SETUP: device[0] not found - you have 0 devices available\n"
            "SETUP: this means that the last device you can use is device[-1] \n");
  EXPECT_FALSE(opened);
  captureHub::setVerbose(false);
  EXPECT_EQ(stdoutOf([&] { opened = hub.openDevice(0, 320, 240); }), "");
}

// Ids 20, 21 and -1 lie outside the slot table and fail without output; a second open of slot 0
// also fails silently and leaves it at its first width of 320.
TEST_F(CaptureHubTest, RefusesIdsOutsideTheTableAndReadySlotsSilently) {
  install();
  captureHub hub;
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  for (int id : {20, 21, -1}) {
    bool opened = true;
    EXPECT_EQ(stdoutOf([&] { opened = hub.openDevice(id, 320, 240); }), "") << id;
    EXPECT_FALSE(opened);
    EXPECT_FALSE(hub.hasNewFrame(id));
    EXPECT_EQ(hub.getWidth(id), 0);
    EXPECT_EQ(hub.GetPixels(id, true, true), nullptr);
  }
  bool again = true;
  EXPECT_EQ(stdoutOf([&] { again = hub.openDevice(0, 640, 480); }), "");
  EXPECT_FALSE(again);
  EXPECT_EQ(hub.getWidth(0), 320);
}

// getSize is width x height x 3 bytes of RGB24, so 640 x 480 gives 921600; after close the slot
// reports width 0 and no pixels.
TEST_F(CaptureHubTest, OpenAndCloseSayWhatTheyDo) {
  install();
  captureHub hub;
  bool opened = false;
  EXPECT_EQ(stdoutOf([&] { opened = hub.openDevice(0, 640, 480); }),
            "SETUP: Setting up device 0\n"
            "SETUP: Kitewire test camera\n"
            "SETUP: Couldn't find preview pin using SmartTee\n"
            "SETUP: Setting capture size to 640 by 480 \n"
            "SETUP: Media Type is YUY2 converted to RGB24\n"
            "SETUP: Capture callback set\n"
            "SETUP: Device is setup and ready to capture.\n\n");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(hub.isDeviceOpen(0));
  EXPECT_EQ(hub.getSize(0), 640 * 480 * 3);
  EXPECT_EQ(stdoutOf([&] { hub.closeDevice(0); }),
            "\nSETUP: Disconnecting device 0\n"
            "SETUP: freeing Grabber Callback\n"
            "SETUP: freeing Grabber  \n"
            "SETUP: freeing Control   \n"
            "SETUP: freeing Media Type  \n"
            "SETUP: removing filter NullRenderer...\n"
            "SETUP: filter removed NullRenderer  \n"
            "SETUP: removing filter Sample Grabber...\n"
            "SETUP: filter removed Sample Grabber  \n"
            "SETUP: removing filter Kitewire test camera...\n"
            "SETUP: filter removed Kitewire test camera  \n"
            "SETUP: freeing Capture Graph \n"
            "SETUP: freeing Main Graph \n"
            "SETUP: Device 0 disconnected and freed\n\n");
  EXPECT_FALSE(hub.isDeviceOpen(0));
  EXPECT_EQ(hub.getWidth(0), 0);
  EXPECT_EQ(hub.GetPixels(0, true, true), nullptr);
}

// On an unopened hub the first call is accepted silently and a second one is refused, leaving the
// flag false; after an open the call is refused and the flag keeps its default of true.
TEST_F(CaptureHubTest, SetUseCallbackWorksOnceAndOnlyBeforeAnOpen) {
  install();
  const char refusal[] = "ERROR: setUseCallback can only be called before setup\n";
  {
    captureHub hub;
    EXPECT_EQ(stdoutOf([&] { hub.setUseCallback(false); }), "");
    EXPECT_EQ(stdoutOf([&] { hub.setUseCallback(true); }), refusal);
    EXPECT_FALSE(hub.useCallback);
  }
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  EXPECT_EQ(stdoutOf([&] { hub.setUseCallback(false); }), refusal);
  EXPECT_TRUE(hub.useCallback);
}

// The size asked for, what the device offers, and what open settles on.
TEST_F(CaptureHubTest, NegotiatesTheCaptureSizeAndFormat) {
  // With frame sizes unlisted the device has no capability records; the row expects 9999999 in the
  // messages and a fallback to the device's own 640 by 480.
  kwFakeCameraConfig noSizes = oneFormat(V4L2_PIX_FMT_YUYV, {discrete(640, 480)});
  noSizes.listsFrameSizes = false;
  // Each row gives the requested size, the size open must settle on, lines the output must contain
  // and lines it must not; the MJPEG row expects the "Reverting" line even though the requested
  // and final sizes are the same.
  const struct {
    const char* what;
    kwFakeCameraConfig config;
    int askW, askH;
    int width, height;
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
  } table[] = {
      {"exact size listed",
       kwFakeCameraConfig(),
       1280,
       720,
       1280,
       720,
       {"SETUP: Setting capture size to 1280 by 720 \n",
        "SETUP: Media Type is YUY2 converted to RGB24\n"},
       {"not supported"}},
      {"closest on a step-wise grid",
       oneFormat(V4L2_PIX_FMT_YUYV, {stepwise(160, 640, 160, 120, 480, 120)}),
       400,
       300,
       320,
       240,
       {"SETUP: 400 by 300 not supported closest supported size is 320 240\n",
        "SETUP: Setting capture size to 320 by 240 \n"},
       {}},
      {"closest of discrete sizes",
       kwFakeCameraConfig(),
       700,
       500,
       640,
       480,
       {"SETUP: 700 by 500 not supported closest supported size is 640 480\n"},
       {}},
      {"no capability records",
       noSizes,
       320,
       240,
       640,
       480,
       {"SETUP: 320 by 240 not supported closest supported size is 9999999 9999999\n",
        "SETUP: Capture Device doesn't support 9999999 by 9999999.  Reverting to 640 by 480\n"},
       {"Setting capture size"}},
      {"UYVY only",
       oneFormat(V4L2_PIX_FMT_UYVY, {discrete(320, 240)}),
       320,
       240,
       320,
       240,
       {"SETUP: Media Type is UYVY converted to RGB24\n"},
       {}},
      {"BGR24 needs no conversion",
       oneFormat(V4L2_PIX_FMT_BGR24, {discrete(320, 240)}),
       320,
       240,
       320,
       240,
       {"SETUP: Media Type is RGB24 no conversion needed\n"},
       {"converted"}},
      {"grey",
       oneFormat(V4L2_PIX_FMT_GREY, {discrete(320, 240)}),
       320,
       240,
       320,
       240,
       {"SETUP: Media Type is Y800 converted to RGB24\n"},
       {}},
      {"RGB24 comes before YUY2",
       [] {
         // YUYV is listed first and BGR24 second, yet the expected choice is RGB24, so the choice
         // follows a preference order rather than the device's list order.
         kwFakeCameraConfig both = oneFormat(V4L2_PIX_FMT_YUYV, {discrete(320, 240)});
         both.formats.push_back({V4L2_PIX_FMT_BGR24, {discrete(320, 240)}});
         return both;
       }(),
       320,
       240,
       320,
       240,
       {"SETUP: Media Type is RGB24 no conversion needed\n"},
       {}},
      {"UYVY comes before Y800",
       [] {
         // GREY is listed first and UYVY second; UYVY is expected to win.
         kwFakeCameraConfig both = oneFormat(V4L2_PIX_FMT_GREY, {discrete(320, 240)});
         both.formats.push_back({V4L2_PIX_FMT_UYVY, {discrete(320, 240)}});
         return both;
       }(),
       320,
       240,
       320,
       240,
       {"SETUP: Media Type is UYVY converted to RGB24\n"},
       {}},
      {"MJPEG is the device's own format",
       oneFormat(V4L2_PIX_FMT_MJPEG, {discrete(640, 480)}),
       640,
       480,
       640,
       480,
       {"SETUP: Capture Device doesn't support 640 by 480.  Reverting to 640 by 480\n"},
       {}},
  };
  // A fresh hub per row with verbosity on, so each row's output is captured from a clean open of
  // its own single camera.
  for (const auto& row : table) {
    cameras.clear();
    install(row.config);
    captureHub hub;
    bool opened = false;
    // The captured text serves both the line checks and the failure messages below.
    const std::string said = stdoutOf([&] { opened = hub.openDevice(0, row.askW, row.askH); });
    ASSERT_TRUE(opened) << row.what << "\n" << said;
    EXPECT_EQ(hub.getWidth(0), row.width) << row.what;
    EXPECT_EQ(hub.getHeight(0), row.height) << row.what;
    for (const std::string& line : row.said)
      EXPECT_TRUE(contains(said, line)) << row.what << ": " << line << "\n" << said;
    for (const std::string& line : row.unsaid)
      EXPECT_FALSE(contains(said, line)) << row.what << ": " << line;
    // Beyond the messages, each negotiated format must still deliver a frame through its
    // conversion.
    EXPECT_TRUE(waitForFrame(hub, 0)) << row.what;
  }
}

// The real node path on a character device that is not a video device: it
// opens, but answers no V4L2 ioctl, so it is neither listed nor streamed.
TEST(CameraRealNode, ANonVideoDeviceHasNothingToStream) {
  // /dev/null opens as a real node with a valid descriptor, but every V4L2 query on it fails or
  // comes back empty.
  std::unique_ptr<kwCameraNode> node = kwCameraOpenRealNode("/dev/null");
  ASSERT_TRUE(node);
  EXPECT_GE(node->descriptor(), 0);
  EXPECT_FALSE(kwCameraCanStream(*node));
  EXPECT_TRUE(kwCameraCapabilities(*node).empty());
  kwCameraFormat format;
  EXPECT_FALSE(kwCameraGetFormat(*node, format));
  EXPECT_TRUE(kwCameraInputs(*node).empty());
  std::uint64_t standards = 1;
  EXPECT_FALSE(kwCameraStandards(*node, standards));
  EXPECT_EQ(kwCameraDescribeControls(*node), "");
  // The format left unfilled by the failed query goes into the stream, and prepare refuses it.
  kwCameraStream stream(*node, format);
  EXPECT_FALSE(stream.prepare(false));
  // A path that does not exist yields no node at all.
  EXPECT_FALSE(kwCameraOpenRealNode("/dev/kitewire-no-such-video-node"));
}

// Without a requested size the device's current format stays, here the first listed size, 320 by
// 240.
TEST_F(CaptureHubTest, WithoutASizeKeepsTheDefaultFormat) {
  install(oneFormat(V4L2_PIX_FMT_YUYV, {discrete(320, 240), discrete(640, 480)}));
  captureHub hub;
  std::string said = stdoutOf([&] { EXPECT_TRUE(hub.openDevice(0)); });
  EXPECT_TRUE(contains(said, "SETUP: Default Format is set to 320 by 240 \n")) << said;
  EXPECT_EQ(hub.getWidth(0), 320);
}

// Y41P has no converter, so open fails with the pin error and then runs the full disconnect
// sequence, leaving the slot closed.
TEST_F(CaptureHubTest, RefusesADeviceWhoseOwnFormatCannotBeConverted) {
  install(oneFormat(V4L2_PIX_FMT_Y41P, {discrete(320, 240)}));
  captureHub hub;
  bool opened = true;
  const std::string said = stdoutOf([&] { opened = hub.openDevice(0, 320, 240); });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(contains(said, "ERROR: Could not connect pins - RenderStream()\n")) << said;
  EXPECT_TRUE(contains(said, "SETUP: Device 0 disconnected and freed\n\n")) << said;
  EXPECT_FALSE(hub.isDeviceOpen(0));
}

// Each colour bar and the grey band, sampled at their centres, from frames
// converted from the device's format into top-down RGB.
TEST_F(CaptureHubTest, DeliversThePictureUprightInRgb) {
  // Tolerance per format: 0 for the 24-bit RGB formats, 4 for the packed YUV formats, whose
  // conversion rounds, and 12 for MJPEG, whose JPEG compression is lossy.
  const struct {
    std::uint32_t pixelFormat;
    int tolerance;
  } table[] = {{V4L2_PIX_FMT_YUYV, 4},  {V4L2_PIX_FMT_UYVY, 4},  {V4L2_PIX_FMT_YVYU, 4},
               {V4L2_PIX_FMT_BGR24, 0}, {V4L2_PIX_FMT_RGB24, 0}, {V4L2_PIX_FMT_MJPEG, 12}};
  constexpr int kW = 320, kH = 240;
  for (const auto& row : table) {
    cameras.clear();
    install(oneFormat(row.pixelFormat, {discrete(kW, kH)}));
    captureHub hub;
    captureHub::setVerbose(false);
    ASSERT_TRUE(hub.openDevice(0, kW, kH));
    ASSERT_TRUE(waitForFrame(hub, 0));
    std::vector<unsigned char> frame(kW * kH * 3, 0);
    ASSERT_TRUE(hub.GetPixels(0, frame.data(), true, true));
    for (int bar = 0; bar < 9; bar++) {
      // Bars 0..7 are sampled at their horizontal centres, bar x 40 + 20 for a width of 320, so
      // bar 3 is at x 140, all on row 80; index 8 is the grey band at x 160, row 210.
      const int x = bar < 8 ? bar * kW / 8 + kW / 16 : kW / 2;
      const int y = bar < 8 ? kH / 3 : kH - kH / 8;
      unsigned char expected[3];
      // The expected colour comes from the same pattern function for the same coordinates and
      // frame size.
      kwFakeCameraPatternPixel(x, y, kW, kH, expected);
      for (int c = 0; c < 3; c++) {
        // Pixels are row-major with three bytes each, so the byte for channel c of (x, y) is at (y
        // x width + x) x 3 + c.
        EXPECT_NEAR(frame[(y * kW + x) * 3 + c], expected[c], row.tolerance)
            << "format " << std::hex << row.pixelFormat << std::dec << " bar " << bar << " channel "
            << c;
      }
    }
  }
}

// A 160 by 120 grey-only device; each RGB byte is expected to carry the luminance.
TEST_F(CaptureHubTest, GreyFramesCarryTheLuminance) {
  install(oneFormat(V4L2_PIX_FMT_GREY, {discrete(160, 120)}));
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 160, 120));
  ASSERT_TRUE(waitForFrame(hub, 0));
  unsigned char* frame = hub.GetPixels(0, true, true);
  // White bar top left, grey band at the bottom.
  EXPECT_EQ(frame[(10 * 160 + 5) * 3], 255);
  EXPECT_EQ(frame[(115 * 160 + 5) * 3 + 1], 128);
}

TEST_F(CaptureHubTest, CallbackModeTakesEachFrameOnce) {
  kwFakeCameraConfig slow;
  slow.framesPerSecond = 0.4;  // a frame every 2.5 s
  install(slow);
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  // The pointer form hands back the slot's buffer even before any frame has arrived; it is still
  // zeroed then.
  unsigned char* pixels = hub.GetPixels(0, false, false);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 0);  // zeros before the first frame
  std::vector<unsigned char> first(320 * 240 * 3, 0);
  // As the check below shows, a call with no new frame waits at least 1000 ms, so up to three
  // calls cover the 2.5 s gap before the first frame.
  ASSERT_TRUE(hub.GetPixels(0, first.data(), true, true) ||
              hub.GetPixels(0, first.data(), true, true) ||
              hub.GetPixels(0, first.data(), true, true));
  // Taking the frame consumes it, so no new frame is pending until the next one arrives.
  EXPECT_FALSE(hub.hasNewFrame(0));
  std::vector<unsigned char> second(320 * 240 * 3, 7);
  const auto start = Clock::now();
  // The next frame is not due yet, so this call fails after its wait and leaves the buffer still
  // filled with 7s.
  EXPECT_FALSE(hub.GetPixels(0, second.data(), true, true));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(second, std::vector<unsigned char>(320 * 240 * 3, 7));
}

TEST_F(CaptureHubTest, ThePointerFormKeepsTheLastFrameTaken) {
  kwFakeCameraConfig slow;
  slow.framesPerSecond = 0.4;
  install(slow);
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  // Waits up to two frame periods for the first frame.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!hub.hasNewFrame(0) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  unsigned char* pixels = hub.GetPixels(0, true, true);
  const std::vector<unsigned char> first(pixels, pixels + 320 * 240 * 3);
  EXPECT_EQ(first[0], 255);                         // the white bar, top left
  // Without a new frame the same pointer comes back and its contents stay those of the last frame
  // taken.
  EXPECT_EQ(hub.GetPixels(0, true, true), pixels);  // waits 1000 ms, takes nothing
  EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + first.size()), first);
}

// Buffer mode skips the callback setup line, and every read copies the latest sample again, so
// hasNewFrame stays true and each copy shows white at the top left and the grey band, value 128,
// on row 239.
TEST_F(CaptureHubTest, BufferModeCopiesTheLatestSampleEveryTime) {
  install();
  captureHub hub;
  hub.setUseCallback(false);
  std::string said = stdoutOf([&] { EXPECT_TRUE(hub.openDevice(0, 320, 240)); });
  EXPECT_FALSE(contains(said, "Capture callback set")) << said;
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(hub.hasNewFrame(0));
    std::vector<unsigned char> frame(320 * 240 * 3, 0);
    ASSERT_TRUE(hub.GetPixels(0, frame.data(), true, true)) << i;
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(frame[(239 * 320) * 3], 128);
  }
}

// At zero frames per second, a buffer-mode open waits for a first frame, gives up after 3000 ms
// and leaves the slot closed.
TEST_F(CaptureHubTest, BufferModeFailsAnOpenWhoseFirstFrameNeverComes) {
  kwFakeCameraConfig silent;
  silent.framesPerSecond = 0;
  install(silent);
  captureHub hub;
  hub.setUseCallback(false);
  bool opened = true;
  const std::string said = stdoutOf([&] { opened = hub.openDevice(0, 320, 240); });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(contains(said, "ERROR: Could not start graph - no frame within 3000 ms\n")) << said;
  EXPECT_FALSE(hub.isDeviceOpen(0));
  EXPECT_FALSE(hub.hasNewFrame(0));
}

TEST_F(CaptureHubTest, RoutesTheCrossbarToTheAskedConnector) {
  kwFakeCameraConfig card;
  // Connector codes 0, 1 and 2 select inputs 0, 1 and 2; code 3 matches no connector, prints the
  // default message and leaves the camera on input 2.
  card.inputs = {{"Composite1", false}, {"S-Video", false}, {"Television", true}};
  const struct {
    int code;
    int input;
    std::string said;
  } table[] = {
      {0, 0, "SETUP: Found Physical Interface - Composite\n"},
      {1, 1, "SETUP: Found Physical Interface - S-Video\n"},
      {2, 2, "SETUP: Found Physical Interface - Tuner\n"},
      {3, 2, "SETUP: Didn't find specified Physical Connection type. Using Defualt. \n"},
  };
  // One camera serves every row, so the selected input lives on the camera while each row opens it
  // through a new hub.
  auto camera = install(card);
  for (const auto& row : table) {
    captureHub hub;
    const std::string said = stdoutOf([&] { EXPECT_TRUE(hub.openDevice(0, 320, 240, row.code)); });
    EXPECT_TRUE(contains(
        said,
        "SETUP: Checking crossbar\nSETUP: You are not a webcam! Setting Crossbar\n" + row.said))
        << row.code << "\n"
        << said;
    EXPECT_EQ(camera->currentInput(), row.input) << row.code;
  }
}

// A webcam's first open skips the crossbar check, a reopen runs it and reports that none is
// needed, keeps the 640 width and delivers frames again; reopening slot 1, which was never opened,
// fails.
TEST_F(CaptureHubTest, AWebcamNeedsNoCrossbarAndReopensThroughTheCheck) {
  install();
  captureHub hub;
  std::string said = stdoutOf([&] { EXPECT_TRUE(hub.openDevice(0, 640, 480)); });
  EXPECT_FALSE(contains(said, "Checking crossbar")) << said;
  bool reopened = false;
  said = stdoutOf([&] { reopened = hub.reopenDevice(0); });
  EXPECT_TRUE(reopened);
  EXPECT_TRUE(contains(said,
                       "SETUP: Checking crossbar\n"
                       "SETUP: You are a webcam or snazzy firewire cam! No Crossbar needed\n"))
      << said;
  EXPECT_EQ(hub.getWidth(0), 640);
  EXPECT_TRUE(waitForFrame(hub, 0));
  EXPECT_FALSE(hub.reopenDevice(1));
}

// Setting a standard before open fails; after it, each refused index leaves the camera on the last
// standard accepted, PAL_G.
TEST_F(CaptureHubTest, SetsAnalogStandardsTheDeviceLists) {
  kwFakeCameraConfig tuner;
  tuner.inputs = {{"Television", true}};
  tuner.standards = {V4L2_STD_NTSC_M, V4L2_STD_PAL_B | V4L2_STD_PAL_G};
  auto camera = install(tuner);
  captureHub hub;
  captureHub::setVerbose(false);
  EXPECT_FALSE(hub.setVideoStandard(0, 0));  // not open yet
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  const struct {
    int index;
    bool accepted;
    std::uint64_t current;
  } table[] = {{1, true, V4L2_STD_PAL_B},   {0, true, V4L2_STD_NTSC_M},
               {3, true, V4L2_STD_PAL_G},   {15, false, V4L2_STD_PAL_G},
               {18, false, V4L2_STD_PAL_G}, {-1, false, V4L2_STD_PAL_G}};
  for (const auto& row : table) {
    bool accepted = !row.accepted;
    EXPECT_EQ(stdoutOf([&] { accepted = hub.setVideoStandard(0, row.index); }), "") << row.index;
    EXPECT_EQ(accepted, row.accepted) << row.index;
    EXPECT_EQ(camera->currentStandard(), row.current) << row.index;
  }
}

// A camera configured with no standards refuses any index and prints one line even with verbosity
// on.
TEST_F(CaptureHubTest, AWebcamHasNoStandardsToSet) {
  install();
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  bool accepted = true;
  EXPECT_EQ(stdoutOf([&] { accepted = hub.setVideoStandard(0, 0); }),
            "SETUP: couldn't set requested format\n");
  EXPECT_FALSE(accepted);
}

// Frames keep arriving while slots close, reopen and the hub goes away: the
// streaming threads stop before anything they touch is freed.
TEST_F(CaptureHubTest, ClosesWhileFramesStream) {
  // Two cameras at 200 frames per second, so frames are in flight throughout; three rounds each
  // build and destroy a hub.
  kwFakeCameraConfig fast;
  fast.framesPerSecond = 200;
  install(fast);
  install(fast);
  captureHub::setVerbose(false);
  for (int round = 0; round < 3; round++) {
    captureHub hub;
    ASSERT_TRUE(hub.openDevice(0, 320, 240));
    ASSERT_TRUE(hub.openDevice(1, 640, 480));
    std::vector<unsigned char> frame(640 * 480 * 3);
    for (int i = 0; i < 5; i++) {
      // Results are ignored: the reads only keep both slots busy before the close.
      hub.GetPixels(0, frame.data(), true, true);
      hub.GetPixels(1, frame.data(), true, true);
    }
    hub.closeDevice(0);
    // Slot 0 is reopened at a different size while slot 1 keeps streaming, and it must deliver a
    // frame.
    ASSERT_TRUE(hub.openDevice(0, 640, 480));
    EXPECT_TRUE(hub.GetPixels(0, frame.data(), true, true));
    // The hub's destruction closes both while they stream.
  }
}

// After vanish the loop reads until both checks fail or three seconds pass; the disconnect message
// is printed exactly once, later reads fail fast (under 900 ms, below the 1000 ms wait for a
// frame) and silently, and a reopen fails because the device is no longer listed.
TEST_F(CaptureHubTest, ADeviceThatVanishesStopsItsFramesWithAMessage) {
  auto camera = install();
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  ASSERT_TRUE(waitForFrame(hub, 0));
  camera->vanish();
  std::string said = stdoutOf([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    std::vector<unsigned char> frame(320 * 240 * 3);
    while (Clock::now() < deadline &&
           (hub.hasNewFrame(0) || hub.GetPixels(0, frame.data(), true, true))) {
    }
  });
  EXPECT_EQ(said, "ERROR: Device 0 was disconnected - no more frames\n");
  const auto start = Clock::now();
  std::vector<unsigned char> frame(320 * 240 * 3);
  EXPECT_EQ(stdoutOf([&] { EXPECT_FALSE(hub.GetPixels(0, frame.data(), true, true)); }), "");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
  hub.closeDevice(0);
  EXPECT_FALSE(hub.isDeviceOpen(0));
  EXPECT_FALSE(hub.openDevice(0, 320, 240));  // no longer listed
}

// A stand-in qv4l2 first in PATH records its arguments and stays open a
// while; the slot is closed and the hub destroyed while it runs.
class SettingsDialog : public CaptureHubTest {
 protected:
  // mkdtemp gives a unique folder, and PATH is saved so TearDown can restore it.
  void SetUp() override {
    char pattern[] = "/tmp/kitewire-qv4l2-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  // PATH is restored and the folder removed before the base TearDown resets the device source and
  // verbosity.
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    std::system(("rm -rf " + folder).c_str());
    CaptureHubTest::TearDown();
  }
  // Waits up to ten seconds for running dialogs to finish, so the script's output is complete
  // before it is read.
  static void waitForDialogs() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (captureHub::settingsDialogsRunning() > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string folder;
  std::string savedPath;
};

TEST_F(SettingsDialog, RunsQv4l2OnTheDeviceNodeWithoutBlocking) {
  {
    // The script writes each argument followed by '|' to the args file, then sleeps 0.5 s so it is
    // still running when the slot closes and the hub is destroyed.
    std::ofstream script(folder + "/qv4l2");
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << folder << "/args\"\nsleep 0.5\n";
  }
  // The script has to be executable to be found through PATH.
  chmod((folder + "/qv4l2").c_str(), 0755);
  setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
  kwFakeCameraConfig config;
  // The node path carries a semicolon and a command; the checks below expect the whole text as one
  // argument and no owned file.
  config.nodePath = "/dev/video7; touch " + folder + "/owned";
  install(config);
  {
    captureHub hub;
    captureHub::setVerbose(false);
    ASSERT_TRUE(hub.openDevice(0, 320, 240));
    const auto start = Clock::now();
    hub.openSettingsDialog(0);
    // openSettingsDialog returns in under 400 ms while the script sleeps 500 ms, so it does not
    // wait for the program.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(captureHub::settingsDialogsRunning(), 1);
    hub.closeDevice(0);
  }
  waitForDialogs();
  EXPECT_EQ(captureHub::settingsDialogsRunning(), 0);
  std::ifstream args(folder + "/args");
  std::stringstream text;
  text << args.rdbuf();
  // Exactly two arguments are expected: "-d", then the node path unchanged.
  EXPECT_EQ(text.str(), "-d|/dev/video7; touch " + folder + "/owned|");
  EXPECT_NE(access((folder + "/owned").c_str(), F_OK), 0);  // no shell saw the path
}

TEST_F(SettingsDialog, PrintsTheControlsWhereQv4l2IsMissing) {
  // PATH holds only the empty folder, so the program is not found and the controls are printed
  // instead.
  setenv("PATH", folder.c_str(), 1);
  kwFakeCameraConfig config;
  config.nodePath = "/dev/video7";
  install(config);
  captureHub hub;
  captureHub::setVerbose(false);
  ASSERT_TRUE(hub.openDevice(0, 320, 240));
  const std::string said = stdoutOf([&] {
    hub.openSettingsDialog(0);
    waitForDialogs();
  });
  EXPECT_EQ(said,
            "SETUP: Settings of Kitewire test camera\n"
            "Brightness: 128 (0..255)\n"
            "Contrast: 128 (0..255)\n");
  // Slot 5 is not open, so no dialog is counted.
  hub.openSettingsDialog(5);  // not open: nothing starts
  EXPECT_EQ(captureHub::settingsDialogsRunning(), 0);
}

}  // namespace
