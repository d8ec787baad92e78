// A fake V4L2 capture device, for tests and for applications run without a
// camera. Opened through the camera seam (kwcameranode.h), it answers the
// real V4L2 ioctls with the real structures: capabilities, formats and frame
// sizes (discrete or step-wise), format negotiation, memory-mapped buffers
// with queue and dequeue, streaming on and off, inputs, analog standards and
// a few controls. A thread of its own fills queued buffers at the configured
// frame rate with a picture whose content is known (kwFakeCameraPatternPixel)
// in YUYV, YVYU, UYVY, RGB24, BGR24, GREY or MJPEG. vanish() makes it behave
// like an unplugged device: every call answers ENODEV from then on.
//
// Depends on libjpeg (for MJPEG frames) and the C++ standard library.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera/kwcameranode.h"

struct kwFakeCameraSize {
  int width = 0, height = 0;  // a discrete size
  // A step-wise range replaces the discrete size when stepWidth > 0.
  int minWidth = 0, maxWidth = 0, stepWidth = 0;
  int minHeight = 0, maxHeight = 0, stepHeight = 0;
};

struct kwFakeCameraFormatList {
  std::uint32_t pixelFormat;
  std::vector<kwFakeCameraSize> sizes;
};

struct kwFakeCameraInput {
  std::string name;
  bool tuner = false;
};

struct kwFakeCameraConfig {
  std::string name = "Kitewire test camera";
  // YUYV and MJPEG at 320 x 240, 640 x 480 and 1280 x 720.
  std::vector<kwFakeCameraFormatList> formats = defaultFormats();
  // The format at power-up: the first format's first size unless set.
  std::uint32_t initialPixelFormat = 0;
  int initialWidth = 0, initialHeight = 0;
  // False: VIDIOC_ENUM_FRAMESIZES is not implemented, as with some drivers.
  bool listsFrameSizes = true;
  std::vector<kwFakeCameraInput> inputs = {{"Camera 1", false}};
  // Analog standards (v4l2_std_id), one VIDIOC_ENUMSTD entry each.
  std::vector<std::uint64_t> standards;
  double framesPerSecond = 30.0;  // 0: no frame ever comes
  // A node path shown to the settings program, empty for none.
  std::string nodePath;

  static std::vector<kwFakeCameraFormatList> defaultFormats();
};

// The picture's colour at (x, y) of a width x height frame, red-green-blue:
// eight vertical bars (white, yellow, cyan, green, magenta, red, blue, black)
// over the top three quarters, a mid-grey band over the bottom quarter.
void kwFakeCameraPatternPixel(int x, int y, int width, int height, unsigned char rgb[3]);

// Shared between the device list and every open node, so a node never
// outlives its device.
class kwFakeCamera : public std::enable_shared_from_this<kwFakeCamera> {
 public:
  explicit kwFakeCamera(kwFakeCameraConfig config = kwFakeCameraConfig());

  const kwFakeCameraConfig& config() const { return settings; }
  // A new connection to the device, like an open of its node.
  std::unique_ptr<kwCameraNode> open();
  // From now on the device is gone: every call on every node fails with ENODEV.
  void vanish() { gone = true; }
  bool vanished() const { return gone.load(); }

  // Device state that outlives a connection, as hardware's does.
  int currentInput();
  std::uint64_t currentStandard();
  int framesDelivered() const { return delivered.load(); }

 private:
  friend class kwFakeCameraNode;
  kwFakeCameraConfig settings;
  std::atomic<bool> gone{false};
  std::atomic<int> delivered{0};
  std::mutex stateGuard;
  int input = 0;
  std::uint64_t standard = 0;
  std::uint32_t pixelFormat = 0;
  int width = 0, height = 0;
};
