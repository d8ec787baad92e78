// kwVideoGrabber on the real window over the fake camera: the pixels the
// application sees (copied or rescaled by nearest neighbour), the frame
// flag, the device choice, and the texture read back from the screen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "platform/camera/kwcamera.h"
#include "platform/camera/kwfakecamera.h"
#include "support/kwoutput.h"
#include "support/kwtestwindow.h"

// The texture calls the grabber makes, counted: these definitions stand in
// for the GL library's within this program and pass each call on.
int textureNamesMade = 0;
int textureUploads = 0;

// C linkage makes the grabber's glGenTextures calls bind to this definition. dlsym with RTLD_NEXT
// then finds the next definition in the library search order, which is the GL library's, and the
// call is passed on unchanged.
extern "C" void glGenTextures(GLsizei n, GLuint* textures) {
  textureNamesMade++;
  // The function-local static is initialised on the first call only, so the symbol lookup happens
  // once.
  static const auto real =
      reinterpret_cast<void (*)(GLsizei, GLuint*)>(dlsym(RTLD_NEXT, "glGenTextures"));
  real(n, textures);
}

extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                GLenum format, GLenum type, const void* pixels) {
  // Each upload counts, whatever its size or format. That includes the initial black fill as well
  // as each camera frame.
  textureUploads++;
  static const auto real =
      reinterpret_cast<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                const void*)>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
  real(target, level, x, y, w, h, format, type, pixels);
}

namespace {

using kwtest::stdoutOf;
using Clock = std::chrono::steady_clock;

// The exact text initGrabber prints when it cannot open a device, including the two spaces before
// the first newline. The tests compare it byte for byte.
const char kOpenError[] =
    "error allocating a video device  \nplease check your camera with AMCAP or other software\n";

// The fake camera offers a single format, BGR24, at a single size. The grabber therefore cannot
// pick another format or another capture size, and any change of size must come from its own
// rescaling.
kwFakeCameraConfig bgrCamera(int w, int h, double fps = 30) {
  kwFakeCameraSize size;
  size.width = w;
  size.height = h;
  kwFakeCameraConfig config;
  config.formats = {{V4L2_PIX_FMT_BGR24, {size}}};
  config.framesPerSecond = fps;
  return config;
}

class VideoGrabberTest : public testing::Test {
 protected:
  // Verbose output is off during each test so that stdoutOf captures only what the grabber itself
  // prints. TearDown turns it back on.
  void SetUp() override { captureHub::setVerbose(false); }
  void TearDown() override {
    captureHub::setVerbose(true);
    // Resets the device source so the fake cameras one test installs do not carry into the next.
    kwCameraResetDeviceSource();
  }
  // Each config becomes its own fake camera, in vector order. The position in the list is the
  // device id that setDeviceId picks.
  void install(std::vector<kwFakeCameraConfig> configs) {
    std::vector<std::shared_ptr<kwFakeCamera>> cameras;
    for (auto& config : configs) cameras.push_back(std::make_shared<kwFakeCamera>(config));
    kwCameraSetDeviceSource(cameras, false);
  }
  // Grabs until a new frame came or two seconds passed.
  static bool grabNewFrame(kwVideoGrabber& grabber) {
    // Gives up after two seconds and returns false, so an ASSERT_TRUE fails instead of hanging.
    // The 2 ms sleep keeps the loop from spinning between grabs.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
      grabber.grabFrame();
      if (grabber.isFrameNew()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

// Before initGrabber, grabFrame does nothing, there are no pixels, and the size reads as the
// default 320 x 240.
TEST_F(VideoGrabberTest, DoesNothingBeforeInit) {
  kwVideoGrabber grabber;
  grabber.grabFrame();
  EXPECT_FALSE(grabber.isFrameNew());
  EXPECT_EQ(grabber.getPixels(), nullptr);
  EXPECT_EQ(grabber.width, 320);
  EXPECT_EQ(grabber.height, 240);
}

TEST_F(VideoGrabberTest, FailsWithItsMessageWithoutADevice) {
  // An empty device list: opening fails, and grabbing afterwards still yields no frame and no
  // pixels.
  install({});
  kwVideoGrabber grabber;
  EXPECT_EQ(stdoutOf([&] { grabber.initGrabber(320, 240); }), kOpenError);
  grabber.grabFrame();
  EXPECT_FALSE(grabber.isFrameNew());
  EXPECT_EQ(grabber.getPixels(), nullptr);
}

TEST_F(VideoGrabberTest, OpensTheChosenDevice) {
  // Slot 0 delivers 320 x 240 and slot 1 delivers 160 x 120.
  install({bgrCamera(320, 240), bgrCamera(160, 120)});
  {
    kwVideoGrabber grabber;
    // Without setDeviceId the grabber opens slot 0 and prints nothing. The enclosing block ends
    // this grabber's life before the second grabber opens.
    EXPECT_EQ(stdoutOf([&] { grabber.initGrabber(160, 120); }), "");
    ASSERT_NE(grabber.getPixels(), nullptr);
  }
  kwVideoGrabber grabber;
  grabber.setDeviceId(1);
  EXPECT_EQ(stdoutOf([&] { grabber.initGrabber(160, 120); }), "choosing 1  \n");
  ASSERT_TRUE(grabNewFrame(grabber));
  // Slot 1 delivers 160 x 120 itself: the white bar is 20 pixels wide there.
  unsigned char expected[3];
  kwFakeCameraPatternPixel(19, 0, 160, 120, expected);
  // Byte 19 * 3 + 2 is the third channel of pixel 19 in row 0. Pixels 19 and 21 lie on either side
  // of the bar's edge at 20, so a shift of one pixel shows.
  EXPECT_EQ(grabber.getPixels()[19 * 3 + 2], expected[2]);
  kwFakeCameraPatternPixel(21, 0, 160, 120, expected);
  EXPECT_EQ(grabber.getPixels()[21 * 3 + 2], expected[2]);
}

TEST_F(VideoGrabberTest, ListsDevicesBetweenRules) {
  install({bgrCamera(320, 240)});
  kwVideoGrabber grabber;
  const std::string said = stdoutOf([&] { grabber.listDevices(); });
  EXPECT_EQ(said,
            "---\n\nCAMWELL SPY MODE!\n\nSETUP: Looking For Capture Devices\n"
            "SETUP: 0) Kitewire test camera \nSETUP: 1 Device(s) found\n\n---\n");
}

// The picture the grabber must show: source pixel (int(i * inW / w), int(j *
// inH / h)) of the camera's picture, in single precision.
std::vector<unsigned char> expectedPicture(int inW, int inH, int w, int h) {
  // The size is computed in size_t so the product w * h * 3 is not formed in int.
  std::vector<unsigned char> picture(static_cast<std::size_t>(w) * h * 3);
  // The scale is computed in float, the same precision the grabber works in. For 640 to 300,
  // scaleX is about 2.1333, and i = 299 gives 637.87, which truncates to source column 637.
  const float scaleX = static_cast<float>(inW) / static_cast<float>(w);
  const float scaleY = static_cast<float>(inH) / static_cast<float>(h);
  for (int j = 0; j < h; j++) {
    for (int i = 0; i < w; i++) {
      // The casts truncate. With i and j never negative this is floor, so the last output column
      // maps to a column below inW.
      kwFakeCameraPatternPixel(static_cast<int>(static_cast<float>(i) * scaleX),
                               static_cast<int>(static_cast<float>(j) * scaleY), inW, inH,
                               &picture[(static_cast<std::size_t>(j) * w + i) * 3]);
    }
  }
  return picture;
}

TEST_F(VideoGrabberTest, RescalesByNearestNeighbourOrCopiesAsItIs) {
  const struct {
    int cameraW, cameraH, askW, askH;
  } table[] = {
      {640, 480, 320, 240}, {640, 480, 300, 200}, {640, 480, 640, 480}, {320, 240, 333, 250}};
  for (const auto& row : table) {
    install({bgrCamera(row.cameraW, row.cameraH)});
    kwVideoGrabber grabber;
    grabber.initGrabber(row.askW, row.askH);
    EXPECT_EQ(grabber.width, row.askW);
    EXPECT_EQ(grabber.height, row.askH);
    ASSERT_TRUE(grabNewFrame(grabber));
    // Reads exactly askW * askH * 3 bytes, because the pixels are packed RGB rows with no padding.
    const std::vector<unsigned char> seen(grabber.getPixels(),
                                          grabber.getPixels() + row.askW * row.askH * 3);
    EXPECT_EQ(seen, expectedPicture(row.cameraW, row.cameraH, row.askW, row.askH))
        << row.cameraW << "x" << row.cameraH << " asked " << row.askW << "x" << row.askH;
  }
}

TEST_F(VideoGrabberTest, ASecondGrabWithoutANewFrameIsNotNew) {
  // At 2 fps a frame lasts 500 ms. The grabFrame right after the first new frame therefore finds
  // nothing new.
  install({bgrCamera(320, 240, 2)});
  kwVideoGrabber grabber;
  grabber.initGrabber(320, 240);
  ASSERT_TRUE(grabNewFrame(grabber));
  grabber.grabFrame();
  EXPECT_FALSE(grabber.isFrameNew());
}

TEST_F(VideoGrabberTest, CloseTwiceReleasesOnce) {
  install({bgrCamera(320, 240)});
  kwVideoGrabber grabber;
  grabber.initGrabber(320, 240);
  ASSERT_NE(grabber.getPixels(), nullptr);
  grabber.close();
  EXPECT_EQ(grabber.getPixels(), nullptr);
  // The second close, and the grabFrame after it, must do nothing.
  grabber.close();
  grabber.grabFrame();
  // Open again after close: the slot is free.
  grabber.initGrabber(320, 240);
  EXPECT_TRUE(grabNewFrame(grabber));
}

TEST_F(VideoGrabberTest, ASecondInitWithoutCloseFails) {
  install({bgrCamera(320, 240)});
  kwVideoGrabber grabber;
  grabber.initGrabber(320, 240);
  // With the only device already opened by the first call, the second call prints the open error.
  // Afterwards grabFrame reports no new frame.
  EXPECT_EQ(stdoutOf([&] { grabber.initGrabber(320, 240); }), kOpenError);
  grabber.grabFrame();
  EXPECT_FALSE(grabber.isFrameNew());
}

// Samples the drawn picture on the screen: each bar's centre and the band.
void expectPictureOnScreen(int x0, int y0, int w, int h, int tolerance) {
  // Samples nine points: the centres of eight vertical bars at a third of the height, and one
  // point in the band near the bottom. For 320 x 240, bar 0 is sampled at (20, 80), bar 7 at (300,
  // 80), and the band at (160, 210).
  for (int bar = 0; bar < 9; bar++) {
    const int x = bar < 8 ? bar * w / 8 + w / 16 : w / 2;
    const int y = bar < 8 ? h / 3 : h - h / 8;
    unsigned char expected[3];
    // The pattern is computed for the drawn size, so a picture stretched to 640 x 480 is compared
    // against the pattern at 640 x 480.
    kwFakeCameraPatternPixel(x, y, w, h, expected);
    const kwtest::Pixel seen = kwtest::pixelAt(x0 + x, y0 + y);
    // The tolerance absorbs the small colour differences between the camera's picture and what
    // reaches the screen.
    EXPECT_NEAR(seen.r, expected[0], tolerance) << "bar " << bar;
    EXPECT_NEAR(seen.g, expected[1], tolerance) << "bar " << bar;
    EXPECT_NEAR(seen.b, expected[2], tolerance) << "bar " << bar;
  }
}

TEST_F(VideoGrabberTest, TheTextureShowsTheCameraUpright) {
  // A default fake camera, installed directly rather than through bgrCamera.
  kwCameraSetDeviceSource({std::make_shared<kwFakeCamera>()}, false);  // YUYV
  kwVideoGrabber grabber;
  grabber.initGrabber(320, 240);
  kwtest::beginFrame(0);
  grabber.draw(10, 20);
  // Black until the first frame.
  EXPECT_TRUE(kwtest::pixelAt(15, 25).rgbEquals(0, 0, 0));
  ASSERT_TRUE(grabNewFrame(grabber));
  kwtest::beginFrame(0);
  grabber.draw(10, 20);
  expectPictureOnScreen(10, 20, 320, 240, 4);
  // Drawn at another size, the picture stretches with it.
  kwtest::beginFrame(0);
  grabber.draw(0, 0, 640, 480);
  expectPictureOnScreen(0, 0, 640, 480, 4);
}

TEST_F(VideoGrabberTest, WithoutTheTextureMakesNoTextureCall) {
  install({bgrCamera(320, 240)});
  for (bool useTexture : {true, false}) {
    // The counters are reset for each pass, so each mode is judged only by its own calls.
    textureNamesMade = textureUploads = 0;
    kwVideoGrabber grabber;
    grabber.setUseTexture(useTexture);
    grabber.initGrabber(320, 240);
    ASSERT_TRUE(grabNewFrame(grabber));
    EXPECT_EQ(grabber.getPixels()[0], 255);
    kwtest::beginFrame(0);
    grabber.draw(0, 0);
    // The snapshot is taken after drawing and before close. countDifferent(0) is compared against
    // the value passed to beginFrame.
    kwtest::Snapshot snapshot;
    grabber.close();
    if (useTexture) {
      EXPECT_EQ(textureNamesMade, 1);
      // With the texture on, the grabber makes one texture name and two uploads. With it off,
      // there are no texture calls at all, and drawing leaves the screen untouched.
      EXPECT_EQ(textureUploads, 2);  // the black start and the frame
      EXPECT_GT(snapshot.countDifferent(0), 0);
    } else {
      EXPECT_EQ(textureNamesMade, 0);
      EXPECT_EQ(textureUploads, 0);
      EXPECT_EQ(snapshot.countDifferent(0), 0);
    }
  }
}

}  // namespace
