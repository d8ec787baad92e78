/*
 * Simulates a V4L2 capture device in memory. kwFakeCameraNode answers the ioctls a driver would,
 * with the same structures, using the formats, sizes, inputs, standards and frame rate in a
 * kwFakeCamera's settings. The current format, input and standard live in the shared kwFakeCamera
 * under its stateGuard, so every node opened from it sees them. Buffers, queues and control values
 * belong to each node under its own guard. After REQBUFS, QUERYBUF, map and QBUF, STREAMON renders
 * one frame of the test pattern in the current pixel format and starts a thread. Once per period
 * that thread copies the frame into the oldest queued buffer and moves it to the done queue that
 * DQBUF and waitReadable watch.
 */
#include "platform/camera/kwfakecamera.h"

#include <jpeglib.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

namespace {

// ----------------------------------------------------------------------------
// The picture
// ----------------------------------------------------------------------------

constexpr unsigned char kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

unsigned char clampByte(double value) {
  // Clamps to 0..255 before rounding, so results of the YUV arithmetic outside a byte do not wrap.
  return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, value))));
}

// BT.601 over the full range of a byte, as JPEG has it: the device reports
// the JPEG colour space for every format (libv4lconvert decodes YUV so).
void rgbToYuv(const unsigned char rgb[3], double& y, double& u, double& v) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  // White gives y 255 and u, v both 128, because each chroma row's coefficients sum to zero.
  y = 0.299 * r + 0.587 * g + 0.114 * b;
  u = 128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b;
  v = 128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b;
}

std::vector<unsigned char> patternRgb(int width, int height) {
  // Row-major RGB, 3 bytes per pixel.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      kwFakeCameraPatternPixel(x, y, width, height,
                               &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
    }
  }
  return rgb;
}

std::vector<unsigned char> encodeJpeg(const std::vector<unsigned char>& rgb, int width,
                                      int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Uses libjpeg's standard error manager, whose fatal-error handler ends the process rather than
  // returning here.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // libjpeg allocates and grows the output buffer itself; it is released with free once copied.
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // One scanline per call; next_scanline advances after each write.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Copied out before the compressor is destroyed and the libjpeg buffer freed.
  std::vector<unsigned char> jpeg(out, out + outSize);
  jpeg_destroy_compress(&info);
  std::free(out);
  return jpeg;
}

// Packed 4:2:2 with the byte positions of Y0, U, Y1, V in each pixel pair.
std::vector<unsigned char> packYuv422(const std::vector<unsigned char>& rgb, int width, int height,
                                      int y0, int u, int y1, int v) {
  // Two bytes per pixel; each pixel pair shares one U and one V, averaged from the two pixels.
  std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 2);
  for (int row = 0; row < height; row++) {
    // With an odd width the last column has no partner and stays zero.
    for (int x = 0; x + 1 < width; x += 2) {
      const unsigned char* a = &rgb[(static_cast<std::size_t>(row) * width + x) * 3];
      double ya, ua, va, yb, ub, vb;
      rgbToYuv(a, ya, ua, va);
      rgbToYuv(a + 3, yb, ub, vb);
      unsigned char* out = &frame[(static_cast<std::size_t>(row) * width + x) * 2];
      // YUYV passes 0, 1, 2, 3, giving Y0 U Y1 V; UYVY passes 1, 0, 3, 2, giving U Y0 V Y1.
      out[y0] = clampByte(ya);
      out[u] = clampByte((ua + ub) / 2);
      out[y1] = clampByte(yb);
      out[v] = clampByte((va + vb) / 2);
    }
  }
  return frame;
}

// Bytes per line and per frame of a format, as a driver reports them.
void frameLayout(std::uint32_t pixelFormat, int width, int height, std::uint32_t& bytesPerLine,
                 std::uint32_t& imageSize) {
  const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  switch (pixelFormat) {
    // Compressed frames report no line length and room for the uncompressed picture at 3 bytes per
    // pixel.
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      bytesPerLine = 0;
      imageSize = w * h * 3;
      return;
    case V4L2_PIX_FMT_GREY:
      bytesPerLine = w;
      break;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
      bytesPerLine = w * 3;
      break;
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_RGB32:
      bytesPerLine = w * 4;
      break;
    // Planar 4:2:0 is 1.5 bytes per pixel: 640x480 gives 460800.
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
      bytesPerLine = w;
      imageSize = w * h * 3 / 2;
      return;
    // Every other format, the packed 4:2:2 ones included, counts as 2 bytes per pixel.
    default:
      bytesPerLine = w * 2;
      break;
  }
  // 640x480 YUYV gives 1280 bytes per line and 614400 per frame.
  imageSize = bytesPerLine * h;
}

// One frame of the picture in a pixel format. Formats without a generator
// carry mid-grey bytes.
std::vector<unsigned char> makeFrame(std::uint32_t pixelFormat, int width, int height) {
  // Called once per STREAMON, so every frame of a stream is identical.
  const std::vector<unsigned char> rgb = patternRgb(width, height);
  switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
      return packYuv422(rgb, width, height, 0, 1, 2, 3);
    case V4L2_PIX_FMT_YVYU:
      return packYuv422(rgb, width, height, 0, 3, 2, 1);
    case V4L2_PIX_FMT_UYVY:
      return packYuv422(rgb, width, height, 1, 0, 3, 2);
    case V4L2_PIX_FMT_RGB24:
      return rgb;
    case V4L2_PIX_FMT_BGR24: {
      std::vector<unsigned char> bgr(rgb.size());
      for (std::size_t i = 0; i < rgb.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
      }
      return bgr;
    }
    case V4L2_PIX_FMT_GREY: {
      std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
      for (std::size_t i = 0; i < grey.size(); i++) {
        grey[i] = clampByte(0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2]);
      }
      return grey;
    }
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return encodeJpeg(rgb, width, height);
    default: {
      std::uint32_t bytesPerLine = 0, imageSize = 0;
      frameLayout(pixelFormat, width, height, bytesPerLine, imageSize);
      // Filled with 0x80 and sized by frameLayout.
      return std::vector<unsigned char>(imageSize, 0x80);
    }
  }
}

void copyName(unsigned char* destination, std::size_t capacity, const std::string& name) {
  // Zero-fills and copies at most capacity - 1 bytes, so the result is always terminated and
  // longer names are cut. capacity must be at least 1.
  std::memset(destination, 0, capacity);
  std::memcpy(destination, name.data(), std::min(capacity - 1, name.size()));
}

int fail(int error) {
  // Follows the ioctl convention of -1 with errno set.
  errno = error;
  return -1;
}

struct FakeControl {
  std::uint32_t id;
  const char* name;
  int minimum, maximum, defaultValue;
};
// Listed in ascending id order, which the NEXT_CTRL walk in queryControl depends on. Values are
// held per node in controlValues.
constexpr FakeControl kControls[] = {{V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 128},
                                     {V4L2_CID_CONTRAST, "Contrast", 0, 255, 128}};

// REQBUFS clamps the count into 2..kMaxBuffers.
constexpr std::uint32_t kMaxBuffers = 8;
// Buffer offsets are cookies spaced wider than any buffer.
constexpr std::int64_t kOffsetStride = 1 << 26;

}  // namespace

// ----------------------------------------------------------------------------
// Configuration and picture
// ----------------------------------------------------------------------------

std::vector<kwFakeCameraFormatList> kwFakeCameraConfig::defaultFormats() {
  std::vector<kwFakeCameraSize> sizes(3);
  sizes[0].width = 320, sizes[0].height = 240;
  sizes[1].width = 640, sizes[1].height = 480;
  sizes[2].width = 1280, sizes[2].height = 720;
  // Both formats share the same three discrete sizes. YUYV is first, so it becomes the default
  // format and the fallback for unknown ones.
  return {{V4L2_PIX_FMT_YUYV, sizes}, {V4L2_PIX_FMT_MJPEG, sizes}};
}

void kwFakeCameraPatternPixel(int x, int y, int width, int height, unsigned char rgb[3]) {
  // The bottom quarter is mid-grey: at height 480, rows 360 to 479.
  if (y >= height - height / 4) {
    rgb[0] = rgb[1] = rgb[2] = 128;
    return;
  }
  // Eight bars across the width, 80 pixels each at width 640. min caps the bar at 7, and max(1,
  // width) avoids dividing by zero.
  const int bar = std::min(7, x * 8 / std::max(1, width));
  std::memcpy(rgb, kBars[bar], 3);
}

// ----------------------------------------------------------------------------
// The device node
// ----------------------------------------------------------------------------

class kwFakeCameraNode : public kwCameraNode {
 public:
  // owner is declared before device, so it is initialised first and device can refer to the object
  // it keeps alive.
  explicit kwFakeCameraNode(std::shared_ptr<kwFakeCamera> owner)
      : owner(std::move(owner)), device(*this->owner) {}
  // Stops the frame thread before any member it uses is destroyed.
  ~kwFakeCameraNode() override { stopFrames(); }

  int ioctl(unsigned long request, void* argument) override {
    // Checked before locking. Once the camera has vanished every ioctl fails with ENODEV, as an
    // unplugged device would.
    if (device.vanished()) return fail(ENODEV);
    // A unique_lock, because the STREAMOFF handler must unlock it to join the frame thread, which
    // takes the same mutex.
    std::unique_lock<std::mutex> hold(guard);
    switch (request) {
      case VIDIOC_QUERYCAP:
        return queryCapabilities(*static_cast<v4l2_capability*>(argument));
      case VIDIOC_ENUM_FMT:
        return enumerateFormat(*static_cast<v4l2_fmtdesc*>(argument));
      case VIDIOC_ENUM_FRAMESIZES:
        return enumerateSize(*static_cast<v4l2_frmsizeenum*>(argument));
      case VIDIOC_G_FMT:
        return getFormat(*static_cast<v4l2_format*>(argument));
      case VIDIOC_TRY_FMT:
        return negotiate(*static_cast<v4l2_format*>(argument), false);
      case VIDIOC_S_FMT:
        return negotiate(*static_cast<v4l2_format*>(argument), true);
      case VIDIOC_REQBUFS:
        return requestBuffers(*static_cast<v4l2_requestbuffers*>(argument));
      case VIDIOC_QUERYBUF:
        return queryBuffer(*static_cast<v4l2_buffer*>(argument));
      case VIDIOC_QBUF:
        return queueBuffer(*static_cast<v4l2_buffer*>(argument));
      case VIDIOC_DQBUF:
        return dequeueBuffer(*static_cast<v4l2_buffer*>(argument));
      case VIDIOC_STREAMON:
        return streamOn(*static_cast<int*>(argument), hold);
      case VIDIOC_STREAMOFF:
        return streamOff(*static_cast<int*>(argument), hold);
      case VIDIOC_ENUMINPUT:
        return enumerateInput(*static_cast<v4l2_input*>(argument));
      case VIDIOC_G_INPUT:
        *static_cast<int*>(argument) = device.currentInput();
        return 0;
      case VIDIOC_S_INPUT:
        return selectInput(*static_cast<int*>(argument));
      case VIDIOC_ENUMSTD:
        return enumerateStandard(*static_cast<v4l2_standard*>(argument));
      case VIDIOC_G_STD:
        return getStandard(*static_cast<v4l2_std_id*>(argument));
      case VIDIOC_S_STD:
        return setStandard(*static_cast<v4l2_std_id*>(argument));
      case VIDIOC_QUERYCTRL:
        return queryControl(*static_cast<v4l2_queryctrl*>(argument));
      case VIDIOC_G_CTRL:
        return getControl(*static_cast<v4l2_control*>(argument));
      case VIDIOC_S_CTRL:
        return setControl(*static_cast<v4l2_control*>(argument));
      default:
        // Unknown requests get ENOTTY, as the kernel answers an unsupported ioctl.
        return fail(ENOTTY);
    }
  }

  void* map(std::size_t length, std::int64_t offset) override {
    if (device.vanished()) return nullptr;
    std::lock_guard<std::mutex> hold(guard);
    // Decodes the cookie: offset 2 << 26 is buffer 2. Offsets that are not multiples of the stride
    // are refused.
    const std::int64_t index = offset / kOffsetStride;
    if (offset % kOffsetStride != 0 || index < 0 ||
        index >= static_cast<std::int64_t>(buffers.size()))
      return nullptr;
    Buffer& buffer = buffers[static_cast<std::size_t>(index)];
    // A mapping longer than the buffer fails.
    if (length > buffer.memory.size()) return nullptr;
    // Marks the buffer so REQBUFS will not reallocate it while mapped.
    buffer.mapped = true;
    return buffer.memory.data();
  }

  void unmap(void* address, std::size_t) override {
    std::lock_guard<std::mutex> hold(guard);
    // Matched by address; the length is ignored.
    for (Buffer& buffer : buffers) {
      if (buffer.memory.data() == address) buffer.mapped = false;
    }
  }

  int waitReadable(int timeoutMs) override {
    std::unique_lock<std::mutex> hold(guard);
    // A stopped stream, like a lost device, answers at once (with an error
    // on the next dequeue).
    const bool ready = readable.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] {
      // Wakes for a vanished device, a stopped stream or a filled buffer. For the first two, the
      // next dequeue fails, which run treats as a lost device.
      return device.vanished() || !streaming || !done.empty();
    });
    return ready ? 1 : 0;
  }

 private:
  struct Buffer {
    std::vector<unsigned char> memory;
    bool mapped = false;
    bool queued = false;
    // The v4l2_buffer returned by QUERYBUF and DQBUF; produceFrames fills in its per-frame fields.
    v4l2_buffer state{};
  };

  bool offersFormat(std::uint32_t pixelFormat) const {
    for (const auto& format : device.settings.formats) {
      if (format.pixelFormat == pixelFormat) return true;
    }
    return false;
  }

  const kwFakeCameraFormatList* formatList(std::uint32_t pixelFormat) const {
    for (const auto& format : device.settings.formats) {
      if (format.pixelFormat == pixelFormat) return &format;
    }
    return nullptr;
  }

  static void fillPixFormat(v4l2_pix_format& pix, std::uint32_t pixelFormat, int width,
                            int height) {
    // Zeroed first, so unused fields read as 0.
    std::memset(&pix, 0, sizeof pix);
    pix.width = static_cast<std::uint32_t>(width);
    pix.height = static_cast<std::uint32_t>(height);
    pix.pixelformat = pixelFormat;
    pix.field = V4L2_FIELD_NONE;
    frameLayout(pixelFormat, width, height, pix.bytesperline, pix.sizeimage);
    // Full-range JPEG colour space, matching the coefficients rgbToYuv uses for the YUV formats.
    pix.colorspace = V4L2_COLORSPACE_JPEG;
  }

  int queryCapabilities(v4l2_capability& caps) {
    std::memset(&caps, 0, sizeof caps);
    copyName(caps.driver, sizeof caps.driver, "kitewire-fake");
    copyName(caps.card, sizeof caps.card, device.settings.name);
    copyName(caps.bus_info, sizeof caps.bus_info, "platform:kitewire-fake");
    caps.version = 0x060100;
    caps.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // With the DEVICE_CAPS bit set, callers read device_caps for this node.
    caps.capabilities = caps.device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
  }

  int enumerateFormat(v4l2_fmtdesc& description) {
    if (description.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    // An index past the list ends the enumeration with EINVAL, as a driver does.
    if (description.index >= device.settings.formats.size()) return fail(EINVAL);
    const std::uint32_t pixelFormat = device.settings.formats[description.index].pixelFormat;
    // Saved because the memset below wipes the structure.
    const std::uint32_t index = description.index;
    std::memset(&description, 0, sizeof description);
    description.index = index;
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    description.pixelformat = pixelFormat;
    const bool compressed = pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
    if (compressed) description.flags = V4L2_FMT_FLAG_COMPRESSED;
    // The four bytes of the fourcc, lowest first, as a terminated string.
    char name[5] = {static_cast<char>(pixelFormat), static_cast<char>(pixelFormat >> 8),
                    static_cast<char>(pixelFormat >> 16), static_cast<char>(pixelFormat >> 24), 0};
    copyName(description.description, sizeof description.description, name);
    return 0;
  }

  int enumerateSize(v4l2_frmsizeenum& size) {
    // Without listsFrameSizes the query is unsupported, so callers get no capability records for
    // any format.
    if (!device.settings.listsFrameSizes) return fail(ENOTTY);
    const kwFakeCameraFormatList* format = formatList(size.pixel_format);
    if (format == nullptr || size.index >= format->sizes.size()) return fail(EINVAL);
    const kwFakeCameraSize& entry = format->sizes[size.index];
    // A positive stepWidth marks a step-wise entry; otherwise the entry is a discrete size.
    if (entry.stepWidth > 0) {
      size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
      size.stepwise.min_width = static_cast<std::uint32_t>(entry.minWidth);
      size.stepwise.max_width = static_cast<std::uint32_t>(entry.maxWidth);
      size.stepwise.step_width = static_cast<std::uint32_t>(entry.stepWidth);
      size.stepwise.min_height = static_cast<std::uint32_t>(entry.minHeight);
      size.stepwise.max_height = static_cast<std::uint32_t>(entry.maxHeight);
      size.stepwise.step_height = static_cast<std::uint32_t>(entry.stepHeight);
    } else {
      size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
      size.discrete.width = static_cast<std::uint32_t>(entry.width);
      size.discrete.height = static_cast<std::uint32_t>(entry.height);
    }
    return 0;
  }

  int getFormat(v4l2_format& format) {
    if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    // Where both are held, guard is taken first and stateGuard inside it.
    std::lock_guard<std::mutex> state(device.stateGuard);
    fillPixFormat(format.fmt.pix, device.pixelFormat, device.width, device.height);
    return 0;
  }

  // The nearest size the format offers: the closest discrete size (the first
  // of equals), or the request clamped and rounded down to a step-wise grid.
  static void nearestSize(const kwFakeCameraFormatList& format, int& width, int& height) {
    long best = -1;
    int bestWidth = width, bestHeight = height;
    for (const kwFakeCameraSize& entry : format.sizes) {
      int w = entry.width, h = entry.height;
      if (entry.stepWidth > 0) {
        w = std::min(std::max(width, entry.minWidth), entry.maxWidth);
        // Rounds down onto the grid: with minimum 16 and step 8, a request of 101 gives 16 + 10 *
        // 8 = 96.
        w = entry.minWidth + (w - entry.minWidth) / entry.stepWidth * entry.stepWidth;
        h = std::min(std::max(height, entry.minHeight), entry.maxHeight);
        // The step height gets max(1, ...) because only the step width was checked to be positive.
        h = entry.minHeight +
            (h - entry.minHeight) / std::max(1, entry.stepHeight) * std::max(1, entry.stepHeight);
      }
      // Distance is the sum of the width and height gaps. For 800x600 against the default sizes:
      // 840, 280 and 600, so 640x480 wins. The strict < keeps the first of equals.
      const long distance =
          std::labs(static_cast<long>(w) - width) + std::labs(static_cast<long>(h) - height);
      if (best < 0 || distance < best) {
        best = distance;
        bestWidth = w;
        bestHeight = h;
      }
    }
    width = bestWidth;
    height = bestHeight;
  }

  // TRY_FMT only reports what S_FMT would pick; S_FMT also stores it.
  int negotiate(v4l2_format& format, bool apply) {
    if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    if (device.settings.formats.empty()) return fail(EINVAL);
    // Changing the format is refused while buffers are allocated, since their size follows the
    // format.
    if (apply && !buffers.empty()) return fail(EBUSY);
    std::uint32_t pixelFormat = format.fmt.pix.pixelformat;
    // An unoffered pixel format is replaced by the first one, so the answer differs from the
    // request and kwCameraSetFormat reports false.
    if (!offersFormat(pixelFormat)) pixelFormat = device.settings.formats[0].pixelFormat;
    // Clamped to 65536 before the cast, so a huge unsigned value cannot turn negative.
    int width = static_cast<int>(std::min<std::uint32_t>(format.fmt.pix.width, 1 << 16));
    int height = static_cast<int>(std::min<std::uint32_t>(format.fmt.pix.height, 1 << 16));
    // Never null here, because pixelFormat is now an offered one. A format with no sizes keeps the
    // requested size.
    nearestSize(*formatList(pixelFormat), width, height);
    fillPixFormat(format.fmt.pix, pixelFormat, width, height);
    if (apply) {
      std::lock_guard<std::mutex> state(device.stateGuard);
      device.pixelFormat = pixelFormat;
      device.width = width;
      device.height = height;
    }
    return 0;
  }

  int requestBuffers(v4l2_requestbuffers& request) {
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP)
      return fail(EINVAL);
    // Refused while streaming.
    if (streaming) return fail(EBUSY);
    for (const Buffer& buffer : buffers) {
      // Reallocation is refused while any buffer is mapped; a request for zero buffers still frees
      // them.
      if (buffer.mapped && request.count > 0) return fail(EBUSY);
    }
    buffers.clear();
    done.clear();
    // A count of zero frees everything.
    if (request.count == 0) return 0;
    // A request of 1 becomes 2, 4 stays 4, and 12 becomes 8.
    request.count = std::min(std::max(request.count, 2u), kMaxBuffers);
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    {
      std::lock_guard<std::mutex> state(device.stateGuard);
      fillPixFormat(current.fmt.pix, device.pixelFormat, device.width, device.height);
    }
    // Rounded up to a multiple of 4096: 614400 stays, 460800 becomes 462848.
    const std::size_t length = (current.fmt.pix.sizeimage + 4095u) & ~std::size_t{4095};
    buffers.resize(request.count);
    for (std::uint32_t i = 0; i < request.count; i++) {
      Buffer& buffer = buffers[i];
      buffer.memory.assign(length, 0);
      buffer.state.index = i;
      buffer.state.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.state.memory = V4L2_MEMORY_MMAP;
      buffer.state.length = static_cast<std::uint32_t>(length);
      // Buffer i gets cookie i << 26, which map decodes.
      buffer.state.m.offset = static_cast<std::uint32_t>(i * kOffsetStride);
    }
    return 0;
  }

  int queryBuffer(v4l2_buffer& query) {
    if (query.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || query.index >= buffers.size())
      return fail(EINVAL);
    query = buffers[query.index].state;
    if (buffers[query.index].queued) query.flags |= V4L2_BUF_FLAG_QUEUED;
    return 0;
  }

  int queueBuffer(v4l2_buffer& request) {
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP ||
        request.index >= buffers.size() || buffers[request.index].queued)
      return fail(EINVAL);
    // Queued in FIFO order, which produceFrames fills oldest first.
    buffers[request.index].queued = true;
    queued.push_back(request.index);
    request.flags |= V4L2_BUF_FLAG_QUEUED;
    return 0;
  }

  int dequeueBuffer(v4l2_buffer& request) {
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    // Dequeuing from a stopped stream fails, which a waiting reader sees after stopFrames.
    if (!streaming) return fail(EINVAL);
    // Nothing filled yet: EAGAIN, as a non-blocking driver answers.
    if (done.empty()) return fail(EAGAIN);
    Buffer& buffer = buffers[done.front()];
    done.pop_front();
    // The buffer may now be queued again.
    buffer.queued = false;
    request = buffer.state;
    return 0;
  }

  int streamOn(int type, std::unique_lock<std::mutex>&) {
    if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffers.empty()) return fail(EINVAL);
    // A repeated STREAMON does nothing.
    if (streaming) return 0;
    std::uint32_t pixelFormat;
    int width, height;
    {
      std::lock_guard<std::mutex> state(device.stateGuard);
      pixelFormat = device.pixelFormat;
      width = device.width;
      height = device.height;
    }
    // Rendered once, at the format current now. The format cannot change later, because S_FMT is
    // refused while buffers exist.
    frame = makeFrame(pixelFormat, width, height);
    streaming = true;
    sequence = 0;
    // Started while guard is held, so produceFrames blocks on it until this ioctl returns.
    frames = std::thread([this] { produceFrames(); });
    return 0;
  }

  int streamOff(int type, std::unique_lock<std::mutex>& hold) {
    if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    // Unlocked because stopFrames takes guard and joins a thread that needs it.
    hold.unlock();
    stopFrames();
    hold.lock();
    // Every buffer leaves both queues, as VIDIOC_STREAMOFF returns all buffers to the caller.
    queued.clear();
    done.clear();
    for (Buffer& buffer : buffers) buffer.queued = false;
    return 0;
  }

  void stopFrames() {
    // The thread is moved out under the lock, so only one caller joins it; the join happens
    // outside the lock because the thread waits on guard.
    std::thread ending;
    {
      std::lock_guard<std::mutex> hold(guard);
      streaming = false;
      ending = std::move(frames);
    }
    readable.notify_all();
    if (ending.joinable()) ending.join();
  }

  // The device's own clock: one frame per period into the oldest queued
  // buffer; a frame with no buffer queued is lost, as on hardware.
  void produceFrames() {
    // A rate of zero or less makes the period an hour and produces no frames, while the thread
    // still notices a stop or a vanished device.
    const double rate = device.settings.framesPerSecond;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(rate > 0 ? 1.0 / rate : 3600.0));
    // The first frame comes one period after start.
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> hold(guard);
    while (streaming) {
      // True means the predicate held, so streaming was cleared; a time-out means a frame is due.
      if (readable.wait_until(hold, next, [this] { return !streaming; })) break;
      next += period;
      // Wakes waiters, so their next ioctl fails with ENODEV.
      if (device.vanished()) {
        readable.notify_all();
        continue;
      }
      if (rate <= 0) continue;
      // Counts every period, dropped frames included, so gaps in sequence show the frames lost.
      const std::uint32_t frameNumber = sequence++;
      if (queued.empty()) continue;
      Buffer& buffer = buffers[queued.front()];
      queued.pop_front();
      // Copies no more than the buffer holds.
      const std::size_t size = std::min(frame.size(), buffer.memory.size());
      std::memcpy(buffer.memory.data(), frame.data(), size);
      // Taken from the steady clock, matching the monotonic timestamp flag.
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      buffer.state.bytesused = static_cast<std::uint32_t>(size);
      buffer.state.sequence = frameNumber;
      buffer.state.field = V4L2_FIELD_NONE;
      buffer.state.flags = V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
      buffer.state.timestamp.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(now).count();
      buffer.state.timestamp.tv_usec =
          std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
      done.push_back(buffer.state.index);
      device.delivered++;
      readable.notify_all();
    }
  }

  int enumerateInput(v4l2_input& input) {
    if (input.index >= device.settings.inputs.size()) return fail(EINVAL);
    const kwFakeCameraInput& entry = device.settings.inputs[input.index];
    const std::uint32_t index = input.index;
    std::memset(&input, 0, sizeof input);
    input.index = index;
    copyName(input.name, sizeof input.name, entry.name);
    input.type = entry.tuner ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
    // Every input lists all offered standards.
    for (std::uint64_t standard : device.settings.standards) input.std |= standard;
    return 0;
  }

  int selectInput(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= device.settings.inputs.size())
      return fail(EINVAL);
    std::lock_guard<std::mutex> state(device.stateGuard);
    // Stored on the shared camera, so every node sees the new input.
    device.input = index;
    return 0;
  }

  int enumerateStandard(v4l2_standard& standard) {
    // ENODATA when there are no standards, so kwCameraStandards reports none.
    if (device.settings.standards.empty()) return fail(ENODATA);
    if (standard.index >= device.settings.standards.size()) return fail(EINVAL);
    const std::uint32_t index = standard.index;
    std::memset(&standard, 0, sizeof standard);
    standard.index = index;
    standard.id = device.settings.standards[index];
    char name[24];
    std::snprintf(name, sizeof name, "standard %u", index);
    copyName(standard.name, sizeof standard.name, name);
    standard.framelines = 525;
    standard.frameperiod.numerator = 1001;
    standard.frameperiod.denominator = 30000;
    return 0;
  }

  int getStandard(v4l2_std_id& standard) {
    if (device.settings.standards.empty()) return fail(ENODATA);
    standard = device.currentStandard();
    return 0;
  }

  int setStandard(v4l2_std_id standard) {
    if (device.settings.standards.empty()) return fail(ENODATA);
    for (std::uint64_t offered : device.settings.standards) {
      // Accepted when the requested bits are non-empty and all lie within one offered standard:
      // with 0b110 offered, 0b010 passes and 0b011 fails.
      if ((offered & standard) == standard && standard != 0) {
        std::lock_guard<std::mutex> state(device.stateGuard);
        device.standard = standard;
        return 0;
      }
    }
    return fail(EINVAL);
  }

  int queryControl(v4l2_queryctrl& query) {
    const bool next = (query.id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
    // Strips both NEXT flags to get the base id.
    const std::uint32_t id = query.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    for (const FakeControl& control : kControls) {
      // Id 0 with NEXT gives Brightness, Brightness with NEXT gives Contrast, and Contrast with
      // NEXT fails, which ends the listing loop.
      if (next ? control.id > id : control.id == id) {
        std::memset(&query, 0, sizeof query);
        query.id = control.id;
        query.type = V4L2_CTRL_TYPE_INTEGER;
        copyName(query.name, sizeof query.name, control.name);
        query.minimum = control.minimum;
        query.maximum = control.maximum;
        query.step = 1;
        query.default_value = control.defaultValue;
        return 0;
      }
    }
    return fail(EINVAL);
  }

  int controlIndex(std::uint32_t id) const {
    // Linear search over the two entries.
    for (int i = 0; i < 2; i++) {
      if (kControls[i].id == id) return i;
    }
    return -1;
  }

  int getControl(v4l2_control& control) {
    const int index = controlIndex(control.id);
    if (index < 0) return fail(EINVAL);
    control.value = controlValues[index];
    return 0;
  }

  int setControl(v4l2_control& control) {
    const int index = controlIndex(control.id);
    if (index < 0) return fail(EINVAL);
    // Values outside the control's range get ERANGE and leave the stored value unchanged.
    if (control.value < kControls[index].minimum || control.value > kControls[index].maximum)
      return fail(ERANGE);
    controlValues[index] = control.value;
    return 0;
  }

  std::shared_ptr<kwFakeCamera> owner;
  kwFakeCamera& device;
  // Covers buffers, both queues, frame, streaming, sequence and controlValues.
  std::mutex guard;
  std::condition_variable readable;
  std::vector<Buffer> buffers;
  std::deque<std::uint32_t> queued;
  std::deque<std::uint32_t> done;
  std::vector<unsigned char> frame;
  bool streaming = false;
  std::uint32_t sequence = 0;
  std::thread frames;
  // Held per node, so nodes opened from one camera do not share them, and each new node starts at
  // the defaults.
  int controlValues[2] = {kControls[0].defaultValue, kControls[1].defaultValue};
};

// ----------------------------------------------------------------------------
// kwFakeCamera
// ----------------------------------------------------------------------------

kwFakeCamera::kwFakeCamera(kwFakeCameraConfig config) : settings(std::move(config)) {
  pixelFormat = settings.initialPixelFormat;
  width = settings.initialWidth;
  height = settings.initialHeight;
  // A zero initial pixel format falls back to the first offered one.
  if (pixelFormat == 0 && !settings.formats.empty()) {
    pixelFormat = settings.formats[0].pixelFormat;
  }
  // A zero size takes the first size of that format: its maximum when step-wise, otherwise its
  // discrete size.
  if (width == 0 || height == 0) {
    for (const auto& format : settings.formats) {
      if (format.pixelFormat != pixelFormat || format.sizes.empty()) continue;
      const kwFakeCameraSize& size = format.sizes[0];
      width = size.stepWidth > 0 ? size.maxWidth : size.width;
      height = size.stepWidth > 0 ? size.maxHeight : size.height;
      break;
    }
  }
  // The first offered standard is the initial one.
  if (!settings.standards.empty()) standard = settings.standards[0];
}

std::unique_ptr<kwCameraNode> kwFakeCamera::open() {
  if (vanished()) return nullptr;
  // shared_from_this requires the camera to be owned by a shared_ptr; each node then keeps it
  // alive.
  return std::make_unique<kwFakeCameraNode>(shared_from_this());
}

int kwFakeCamera::currentInput() {
  // Read under stateGuard, since selectInput writes it from any node.
  std::lock_guard<std::mutex> hold(stateGuard);
  return input;
}

std::uint64_t kwFakeCamera::currentStandard() {
  std::lock_guard<std::mutex> hold(stateGuard);
  return standard;
}
