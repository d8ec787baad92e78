// Video capture devices on Linux, over V4L2 and libv4lconvert. The capture
// library (capture/) relies on this layer for:
//   - the list of capture devices, in a fixed order that is their numbering:
//     the fake test camera first when one is enabled, then every /dev/videoN
//     that can capture video (metadata-only nodes left out) by N; each with
//     the driver's card name;
//   - a device's capability list, one record per pixel format and frame size
//     (a step-wise size with its minimum, maximum and steps, a discrete one
//     with minimum = maximum and step 1), its current format, setting a
//     format that counts as accepted only when the device takes exactly that
//     pixel format and size, and which pixel formats can be converted;
//   - streaming: a thread per open device that dequeues each memory-mapped
//     buffer, converts it with libv4lconvert (MJPEG included) into a sample
//     of exactly width x height x 3 bytes, rows bottom-up, blue-green-red, and
//     hands it to a sink; the latest sample is also kept on request; a device
//     that disappears stops its frames and says so through lost();
//   - inputs (camera, tuner, named connectors) and analog standards;
//   - a settings dialog: qv4l2 started without a shell and waited for, or the
//     device's controls printed where qv4l2 cannot be used.
// This layer prints nothing of its own (the control listing that stands in
// for the dialog is returned as text); libv4lconvert's reason for a frame it
// could not convert goes to the logger at verbose level. The capture library
// prints its own messages.
#pragma once

#include <linux/videodev2.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/kwcameranode.h"

class kwFakeCamera;

// One device the layer can open.
struct kwCameraDeviceInfo {
  std::string name;
  std::string path;                    // /dev/videoN; empty for a fake without one
  std::shared_ptr<kwFakeCamera> fake;  // set for the fake camera
};

// The capture devices in numbering order.
std::vector<kwCameraDeviceInfo> kwCameraListDevices();
// Opens a listed device; null when it is gone or busy.
std::unique_ptr<kwCameraNode> kwCameraOpen(const kwCameraDeviceInfo& device);

// Which devices kwCameraListDevices gives: these fakes first, then the real
// ones when includeReal is set. Until it is called, the list is the fake test
// camera when KITEWIRE_FAKE_CAMERA is set and not empty, then the real ones.
void kwCameraSetDeviceSource(std::vector<std::shared_ptr<kwFakeCamera>> fakes, bool includeReal);
// Back to the list from the environment.
void kwCameraResetDeviceSource();
// What each /dev/videoN node is, for a user whose camera did not open:
// "/dev/video0 (card name), /dev/video1 (not a capture device), /dev/video2
// (Permission denied)"; empty when there is no such node.
std::string kwCameraDescribeNodes();

struct kwCameraCapability {
  std::uint32_t pixelFormat;
  int minWidth, maxWidth, stepWidth;
  int minHeight, maxHeight, stepHeight;
};

struct kwCameraFormat {
  std::uint32_t pixelFormat = 0;
  int width = 0;
  int height = 0;
};

// Whether the device can stream video frames (capture and streaming I/O).
bool kwCameraCanStream(kwCameraNode& node);
std::vector<kwCameraCapability> kwCameraCapabilities(kwCameraNode& node);
bool kwCameraGetFormat(kwCameraNode& node, kwCameraFormat& format);
// True only when the device took exactly this pixel format and size. The
// device may have changed its format either way.
bool kwCameraSetFormat(kwCameraNode& node, const kwCameraFormat& format);
// Whether samples can be made from frames of this pixel format.
bool kwCameraCanConvert(std::uint32_t pixelFormat);

struct kwCameraInput {
  int index;
  std::string name;
  bool tuner;
};
std::vector<kwCameraInput> kwCameraInputs(kwCameraNode& node);
bool kwCameraSelectInput(kwCameraNode& node, int index);

// The union of the standards the device lists; false when it lists none.
bool kwCameraStandards(kwCameraNode& node, std::uint64_t& mask);
bool kwCameraSetStandard(kwCameraNode& node, std::uint64_t standard);

// The device's controls, one line each: "name: value (min..max)".
std::string kwCameraDescribeControls(kwCameraNode& node);
// Runs "qv4l2 -d path" and waits for it to end. False when it could not be
// started (not installed).
bool kwCameraRunSettingsProgram(const std::string& path);

// Receives each sample on the streaming thread: bottom-up blue-green-red,
// length bytes (width x height x 3).
using kwCameraSampleSink = std::function<void(const unsigned char* sample, long length)>;

// A device streaming at a fixed format. Buffers are mapped and the thread
// started by start(), all undone by stop() and the destructor. Every buffer
// is allocated before the first frame; a frame costs one conversion and one
// in-place row flip, plus one copy when the latest sample is kept.
class kwCameraStream {
 public:
  kwCameraStream(kwCameraNode& node, const kwCameraFormat& format);
  ~kwCameraStream();
  kwCameraStream(const kwCameraStream&) = delete;
  kwCameraStream& operator=(const kwCameraStream&) = delete;

  // Prepares conversion and maps the buffers. False when the device refuses.
  bool prepare(bool keepLatestSample);
  // Starts the device and the thread that feeds sink. False when it will not start.
  bool start(kwCameraSampleSink sink);
  // Stops the thread and the device and unmaps the buffers. Safe to repeat.
  void stop();

  // Waits at most timeoutMs for the first sample.
  bool waitFirstSample(int timeoutMs);
  // Copies the latest kept sample into destination (capacity bytes) and gives
  // its length. False before the first sample or when it does not fit.
  bool copyLatestSample(unsigned char* destination, long capacity, long& length);
  // The device stopped answering (unplugged): no more samples will come.
  bool lost() const { return deviceLost.load(); }
  int sampleBytes() const { return static_cast<int>(sampleSize); }

 private:
  struct MappedBuffer {
    void* address;
    std::size_t length;
  };
  void run();
  bool deliver(const MappedBuffer& buffer, std::uint32_t bytesUsed);
  void unmapAll();

  kwCameraNode& node;
  kwCameraFormat format;
  v4l2_format sourceFormat{};
  struct v4lconvert_data* converter = nullptr;
  std::vector<MappedBuffer> buffers;
  std::vector<unsigned char> sample;
  std::size_t sampleSize = 0;
  kwCameraSampleSink sink;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> deviceLost{false};
  bool streaming = false;

  bool keepLatest = false;
  std::mutex latestGuard;
  std::vector<unsigned char> latest;
  bool haveLatest = false;
  std::condition_variable firstSample;
};
