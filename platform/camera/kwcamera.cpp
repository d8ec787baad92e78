/*
 * Enumerates Linux video capture nodes and drives them through the kwCameraNode seam. Listing puts
 * the configured fake cameras first, then every /dev/videoN whose node reports video capture. The
 * format, input, standard and control helpers each wrap one V4L2 ioctl or an enumeration loop over
 * one. kwCameraStream is used in the order prepare, start, stop. prepare reads the device's
 * current format, creates the libv4lconvert converter and maps the driver's buffers. start queues
 * every buffer, turns streaming on and launches run on its own thread, which dequeues, converts
 * through deliver and requeues each buffer until stopped or the device fails. The device source is
 * process-wide state under sourceGuard, copied out before use.
 */
#include "platform/camera/kwcamera.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/camera/kwfakecamera.h"
#include "platform/log/kwlogcore.h"
#include "platform/process/kwspawn.h"

namespace {

// ----------------------------------------------------------------------------
// Real device nodes
// ----------------------------------------------------------------------------

class RealNode : public kwCameraNode {
 public:
  // Takes ownership of an open descriptor, which the destructor closes, so each descriptor must be
  // wrapped by exactly one node.
  explicit RealNode(int fd) : fd(fd) {}
  ~RealNode() override { ::close(fd); }

  // Retries only on EINTR, so a signal does not surface as a failure. Any other error returns -1
  // with errno as the kernel set it, which run inspects for EAGAIN.
  int ioctl(unsigned long request, void* argument) override {
    int result;
    do {
      result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
  }

  void* map(std::size_t length, std::int64_t offset) override {
    // A shared read-write mapping, so frames the driver writes into the buffer are seen here. The
    // offset is the cookie VIDIOC_QUERYBUF gave, and MAP_FAILED becomes null as the interface
    // promises.
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
  }

  void unmap(void* address, std::size_t length) override { ::munmap(address, length); }

  int waitReadable(int timeoutMs) override {
    pollfd entry{fd, POLLIN, 0};
    const int result = ::poll(&entry, 1, timeoutMs);
    // An interrupted poll counts as a time-out, so run simply polls again. Only other poll errors
    // give -1, which run treats as a lost device.
    if (result < 0) return errno == EINTR ? 0 : -1;
    return result > 0 ? 1 : 0;
  }

  // Handed to libv4lconvert when the converter is created.
  int descriptor() const override { return fd; }

 private:
  int fd;
};

// The capabilities that apply to this node (not to the whole physical device).
std::uint32_t nodeCapabilities(kwCameraNode& node, std::string* card) {
  v4l2_capability caps{};
  // Zero on a failed query, so callers treat a node that does not answer as one with no
  // capabilities.
  if (node.ioctl(VIDIOC_QUERYCAP, &caps) != 0) return 0;
  // card is a fixed byte array that need not be null-terminated, hence the strnlen bounded by its
  // size.
  if (card != nullptr) {
    *card = std::string(reinterpret_cast<const char*>(caps.card),
                        strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
  }
  // With V4L2_CAP_DEVICE_CAPS set, device_caps describes just this node. Otherwise only the
  // whole-device field exists.
  return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
}

// Every /dev/videoN node, by N.
std::vector<std::pair<long, std::string>> videoNodes() {
  std::vector<std::pair<long, std::string>> nodes;
  if (DIR* dev = opendir("/dev")) {
    while (dirent* entry = readdir(dev)) {
      const char* name = entry->d_name;
      // Skips names without the "video" prefix and a bare "video", so strtol has something to
      // parse.
      if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0') continue;
      char* end = nullptr;
      const long number = std::strtol(name + 5, &end, 10);
      // Rejects names with anything after the digits or a negative number: "video1a" stops at 'a',
      // and "video-1" parses to -1.
      if (*end != '\0' || number < 0) continue;
      nodes.emplace_back(number, std::string("/dev/") + name);
    }
    closedir(dev);
  }
  // Pairs sort by number first, so /dev/video10 comes after /dev/video2, not between video1 and
  // video2.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// /dev/videoN nodes that capture video, by N.
std::vector<kwCameraDeviceInfo> listRealDevices() {
  std::vector<kwCameraDeviceInfo> devices;
  for (const auto& node : videoNodes()) {
    // Opened only to query it; the node closes at the end of each iteration. Nodes that cannot be
    // opened (busy, no permission) are left out here, while kwCameraDescribeNodes reports them.
    std::unique_ptr<kwCameraNode> opened = kwCameraOpenRealNode(node.second);
    if (!opened) continue;
    kwCameraDeviceInfo info;
    // The capture bit drops metadata-only nodes. The card name lands in info before the check and
    // is discarded with it.
    if ((nodeCapabilities(*opened, &info.name) & V4L2_CAP_VIDEO_CAPTURE) == 0) continue;
    info.path = node.second;
    devices.push_back(std::move(info));
  }
  return devices;
}

// ----------------------------------------------------------------------------
// Which devices are listed
// ----------------------------------------------------------------------------

struct DeviceSource {
  // False until kwCameraSetDeviceSource is called, and again after a reset; while false, listing
  // falls back to the environment variable.
  bool chosen = false;
  std::vector<std::shared_ptr<kwFakeCamera>> fakes;
  bool includeReal = true;
};

std::mutex sourceGuard;
DeviceSource source;

std::shared_ptr<kwFakeCamera> environmentFake() {
  // A function-local static, so every listing that enables the environment fake hands out the same
  // camera object and its state.
  static const std::shared_ptr<kwFakeCamera> fake = std::make_shared<kwFakeCamera>();
  return fake;
}

// ----------------------------------------------------------------------------
// Conversion
// ----------------------------------------------------------------------------

int convertIoctl(void* node, int, unsigned long request, void* argument) {
  // The opaque pointer is the node given when the converter was created. The descriptor argument
  // is ignored, so the fake, whose descriptor is -1, works the same.
  return static_cast<kwCameraNode*>(node)->ioctl(request, argument);
}

ssize_t convertNoRead(void*, int, void*, size_t) {
  // Read and write are refused; frames only arrive through mapped buffers.
  errno = EINVAL;
  return -1;
}

ssize_t convertNoWrite(void*, int, const void*, size_t) {
  errno = EINVAL;
  return -1;
}

// libv4lconvert reaches the device through the seam, so it sees the fake
// exactly as it sees a real node.
libv4l_dev_ops seamOps() {
  libv4l_dev_ops ops{};
  ops.ioctl = convertIoctl;
  ops.read = convertNoRead;
  ops.write = convertNoWrite;
  return ops;
}
// Built once at static initialisation. libv4lconvert takes a non-const pointer, hence the
// const_cast where it is used.
const libv4l_dev_ops kSeamOps = seamOps();

// The source pixel formats prepare accepts, searched linearly by kwCameraCanConvert.
constexpr std::uint32_t kConvertible[] = {
    V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_BGR32,  V4L2_PIX_FMT_XBGR32,
    V4L2_PIX_FMT_RGB32, V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_YVYU,
    V4L2_PIX_FMT_UYVY,  V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_NV12,
    V4L2_PIX_FMT_GREY,  V4L2_PIX_FMT_MJPEG,  V4L2_PIX_FMT_JPEG};

// The count asked of the driver. The driver may grant a different number, which prepare maps as
// granted.
constexpr std::uint32_t kStreamBuffers = 4;
// Bounds how long run takes to notice that running was cleared, and so how long stop waits for the
// join.
constexpr int kPollMs = 100;

}  // namespace

// ----------------------------------------------------------------------------
// Devices
// ----------------------------------------------------------------------------

std::unique_ptr<kwCameraNode> kwCameraOpenRealNode(const std::string& path) {
  // O_NONBLOCK makes VIDIOC_DQBUF answer EAGAIN instead of blocking, so run waits through
  // waitReadable. O_CLOEXEC keeps the node out of the spawned settings program.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<RealNode>(fd);
}

std::vector<kwCameraDeviceInfo> kwCameraListDevices() {
  // Works on a copy taken under the lock, so opening every node while listing never holds
  // sourceGuard. A concurrent change takes effect on the next listing.
  DeviceSource current;
  {
    std::lock_guard<std::mutex> hold(sourceGuard);
    current = source;
  }
  // The environment is read only while no source has been chosen. Any non-empty value enables the
  // one shared fake.
  if (!current.chosen) {
    const char* variable = std::getenv("KITEWIRE_FAKE_CAMERA");
    if (variable != nullptr && variable[0] != '\0') current.fakes.push_back(environmentFake());
  }
  std::vector<kwCameraDeviceInfo> devices;
  for (const auto& fake : current.fakes) {
    // A vanished fake drops out, which shifts the numbering of every later device.
    if (fake->vanished()) continue;
    devices.push_back({fake->config().name, fake->config().nodePath, fake});
  }
  if (current.includeReal) {
    for (kwCameraDeviceInfo& device : listRealDevices()) devices.push_back(std::move(device));
  }
  return devices;
}

std::unique_ptr<kwCameraNode> kwCameraOpen(const kwCameraDeviceInfo& device) {
  if (device.fake) return device.fake->open();
  return kwCameraOpenRealNode(device.path);
}

// Marks the source chosen, so the environment variable is ignored from now on, even when fakes is
// empty.
void kwCameraSetDeviceSource(std::vector<std::shared_ptr<kwFakeCamera>> fakes, bool includeReal) {
  std::lock_guard<std::mutex> hold(sourceGuard);
  source.chosen = true;
  source.fakes = std::move(fakes);
  source.includeReal = includeReal;
}

std::string kwCameraDescribeNodes() {
  std::string text;
  for (const auto& node : videoNodes()) {
    if (!text.empty()) text += ", ";
    text += node.second;
    std::unique_ptr<kwCameraNode> opened = kwCameraOpenRealNode(node.second);
    if (!opened) {
      // errno is read right after the failed open, before anything else can overwrite it.
      text += std::string(" (") + std::strerror(errno) + ")";
      continue;
    }
    std::string name;
    // A node whose capability query fails also lands here, because nodeCapabilities gives 0.
    if ((nodeCapabilities(*opened, &name) & V4L2_CAP_VIDEO_CAPTURE) == 0) {
      text += " (not a capture device)";
    } else {
      text += " (" + name + ")";
    }
  }
  return text;
}

void kwCameraResetDeviceSource() {
  std::lock_guard<std::mutex> hold(sourceGuard);
  // Clears chosen, so the next listing reads KITEWIRE_FAKE_CAMERA again.
  source = DeviceSource();
}

// ----------------------------------------------------------------------------
// Formats
// ----------------------------------------------------------------------------

bool kwCameraCanStream(kwCameraNode& node) {
  const std::uint32_t caps = nodeCapabilities(node, nullptr);
  // Both bits are needed, because streaming I/O is the only path kwCameraStream uses.
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::vector<kwCameraCapability> kwCameraCapabilities(kwCameraNode& node) {
  std::vector<kwCameraCapability> records;
  // Walks format indices until the driver refuses one, and sizes within each format the same way.
  // A format whose first size query fails contributes no record.
  for (std::uint32_t f = 0;; f++) {
    v4l2_fmtdesc description{};
    description.index = f;
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (node.ioctl(VIDIOC_ENUM_FMT, &description) != 0) break;
    for (std::uint32_t s = 0;; s++) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = description.pixelformat;
      if (node.ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      // Field order is pixelFormat, minWidth, maxWidth, stepWidth, minHeight, maxHeight,
      // stepHeight; steps default to 1.
      kwCameraCapability record{description.pixelformat, 0, 0, 1, 0, 0, 1};
      // A discrete 640x480 gives {format, 640, 640, 1, 480, 480, 1}.
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        record.minWidth = record.maxWidth = static_cast<int>(size.discrete.width);
        record.minHeight = record.maxHeight = static_cast<int>(size.discrete.height);
        records.push_back(record);
        continue;
      }
      record.minWidth = static_cast<int>(size.stepwise.min_width);
      record.maxWidth = static_cast<int>(size.stepwise.max_width);
      record.minHeight = static_cast<int>(size.stepwise.min_height);
      record.maxHeight = static_cast<int>(size.stepwise.max_height);
      // A continuous range keeps steps of 1; only a step-wise one copies the driver's steps.
      if (size.type == V4L2_FRMSIZE_TYPE_STEPWISE) {
        record.stepWidth = static_cast<int>(size.stepwise.step_width);
        record.stepHeight = static_cast<int>(size.stepwise.step_height);
      }
      records.push_back(record);
      break;  // a range is the only entry of its format
    }
  }
  return records;
}

bool kwCameraGetFormat(kwCameraNode& node, kwCameraFormat& format) {
  v4l2_format current{};
  current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (node.ioctl(VIDIOC_G_FMT, &current) != 0) return false;
  format.pixelFormat = current.fmt.pix.pixelformat;
  format.width = static_cast<int>(current.fmt.pix.width);
  format.height = static_cast<int>(current.fmt.pix.height);
  return true;
}

bool kwCameraCanConvert(std::uint32_t pixelFormat) {
  return std::find(std::begin(kConvertible), std::end(kConvertible), pixelFormat) !=
         std::end(kConvertible);
}

bool kwCameraSetFormat(kwCameraNode& node, const kwCameraFormat& format) {
  // Refuses an unset format or size before touching the device.
  if (format.pixelFormat == 0) return false;
  if (format.width <= 0 || format.height <= 0) return false;
  v4l2_format request{};
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Starts from the current format so fields not set here keep the driver's values. bytesperline
  // and sizeimage are zeroed so the driver computes them for the new size.
  if (node.ioctl(VIDIOC_G_FMT, &request) != 0) return false;
  request.fmt.pix.pixelformat = format.pixelFormat;
  request.fmt.pix.width = static_cast<std::uint32_t>(format.width);
  request.fmt.pix.height = static_cast<std::uint32_t>(format.height);
  request.fmt.pix.field = V4L2_FIELD_ANY;
  request.fmt.pix.bytesperline = 0;
  request.fmt.pix.sizeimage = 0;
  if (node.ioctl(VIDIOC_S_FMT, &request) != 0) return false;
  // The driver may adjust the request. Asking for 700x500 and getting 640x480 returns false, yet
  // the device is now at 640x480.
  return request.fmt.pix.pixelformat == format.pixelFormat &&
         static_cast<int>(request.fmt.pix.width) == format.width &&
         static_cast<int>(request.fmt.pix.height) == format.height;
}

// ----------------------------------------------------------------------------
// Inputs, standards, controls, settings
// ----------------------------------------------------------------------------

std::vector<kwCameraInput> kwCameraInputs(kwCameraNode& node) {
  std::vector<kwCameraInput> inputs;
  for (std::uint32_t i = 0;; i++) {
    v4l2_input input{};
    input.index = i;
    if (node.ioctl(VIDIOC_ENUMINPUT, &input) != 0) break;
    const char* name = reinterpret_cast<const char*>(input.name);
    inputs.push_back({static_cast<int>(i), std::string(name, strnlen(name, sizeof input.name)),
                      input.type == V4L2_INPUT_TYPE_TUNER});
  }
  return inputs;
}

bool kwCameraSelectInput(kwCameraNode& node, int index) {
  // V4L2 takes the input index by address.
  return node.ioctl(VIDIOC_S_INPUT, &index) == 0;
}

bool kwCameraStandards(kwCameraNode& node, std::uint64_t& mask) {
  // Zeroed first, so a device listing no standards also leaves the mask at 0.
  mask = 0;
  bool any = false;
  for (std::uint32_t i = 0;; i++) {
    v4l2_standard standard{};
    standard.index = i;
    if (node.ioctl(VIDIOC_ENUMSTD, &standard) != 0) break;
    mask |= standard.id;
    any = true;
  }
  return any;
}

bool kwCameraSetStandard(kwCameraNode& node, std::uint64_t standard) {
  v4l2_std_id id = standard;
  return node.ioctl(VIDIOC_S_STD, &id) == 0;
}

std::string kwCameraDescribeControls(kwCameraNode& node) {
  std::string text;
  v4l2_queryctrl query{};
  // With the NEXT flag on id 0, the driver returns the first control. Each later query ORs the
  // flag onto the returned id to get the one after it, and the loop ends when the driver refuses.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (node.ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
    // Only integer, boolean and menu controls hold a single value VIDIOC_G_CTRL can read; disabled
    // controls are skipped.
    const bool readable =
        !(query.flags & V4L2_CTRL_FLAG_DISABLED) &&
        (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
         query.type == V4L2_CTRL_TYPE_MENU);
    if (readable) {
      v4l2_control control{};
      control.id = query.id;
      const char* name = reinterpret_cast<const char*>(query.name);
      text += std::string(name, strnlen(name, sizeof query.name)) + ": ";
      // A failed read shows "?" but keeps the line.
      text += node.ioctl(VIDIOC_G_CTRL, &control) == 0 ? std::to_string(control.value) : "?";
      text += " (" + std::to_string(query.minimum) + ".." + std::to_string(query.maximum) + ")\n";
    }
    query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return text;
}

bool kwCameraRunSettingsProgram(const std::string& path) {
  // Only a negative result from the spawn helper counts as not started, whatever the program's own
  // exit status.
  return kwSpawnAndWait("qv4l2", {"-d", path}) >= 0;
}

// ----------------------------------------------------------------------------
// Streaming
// ----------------------------------------------------------------------------

kwCameraStream::kwCameraStream(kwCameraNode& node, const kwCameraFormat& format)
    : node(node), format(format) {}

kwCameraStream::~kwCameraStream() {
  // Stops the thread first, so it is no longer converting when the converter is destroyed.
  stop();
  if (converter != nullptr) v4lconvert_destroy(converter);
}

// Streams at whatever format the device currently has and overwrites the format given to the
// constructor, so kwCameraSetFormat must come before this.
bool kwCameraStream::prepare(bool keepLatestSample) {
  sourceFormat = v4l2_format{};
  sourceFormat.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (node.ioctl(VIDIOC_G_FMT, &sourceFormat) != 0) return false;
  // An unconvertible source fails before any converter or buffer exists.
  if (!kwCameraCanConvert(sourceFormat.fmt.pix.pixelformat)) return false;
  format.pixelFormat = sourceFormat.fmt.pix.pixelformat;
  format.width = static_cast<int>(sourceFormat.fmt.pix.width);
  format.height = static_cast<int>(sourceFormat.fmt.pix.height);
  if (format.width <= 0 || format.height <= 0) return false;

  // Created once and kept across later prepare calls. The node is passed as the opaque pointer
  // convertIoctl receives.
  if (converter == nullptr) {
    converter = v4lconvert_create_with_dev_ops(node.descriptor(), &node,
                                               const_cast<libv4l_dev_ops*>(&kSeamOps));
    if (converter == nullptr) return false;
  }

  v4l2_requestbuffers request{};
  request.count = kStreamBuffers;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  // A grant of zero buffers means the driver cannot stream through mapped memory.
  if (node.ioctl(VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return false;
  for (std::uint32_t i = 0; i < request.count; i++) {
    v4l2_buffer query{};
    query.index = i;
    query.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    query.memory = V4L2_MEMORY_MMAP;
    if (node.ioctl(VIDIOC_QUERYBUF, &query) != 0) {
      // Unmaps the buffers mapped so far and asks the driver to free its allocation.
      unmapAll();
      return false;
    }
    void* address = node.map(query.length, query.m.offset);
    if (address == nullptr) {
      unmapAll();
      return false;
    }
    buffers.push_back({address, query.length});
  }

  // BGR24 output is always 3 bytes per pixel: 640x480 gives 921600 bytes.
  sampleSize = static_cast<std::size_t>(format.width) * format.height * 3;
  sample.assign(sampleSize, 0);
  keepLatest = keepLatestSample;
  if (keepLatest) latest.assign(sampleSize, 0);
  return true;
}

bool kwCameraStream::start(kwCameraSampleSink sampleSink) {
  // Needs prepared buffers and refuses a stream that is already running.
  if (buffers.empty() || running) return false;
  sink = std::move(sampleSink);
  // Every buffer is queued before STREAMON, so the driver has somewhere to put the first frames.
  // On failure the buffers stay mapped until stop or the destructor.
  for (std::uint32_t i = 0; i < buffers.size(); i++) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (node.ioctl(VIDIOC_QBUF, &buffer) != 0) return false;
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (node.ioctl(VIDIOC_STREAMON, &type) != 0) return false;
  // Records a successful STREAMON, so stop issues STREAMOFF only then.
  streaming = true;
  running = true;
  // Started last, after everything run reads has been set.
  thread = std::thread([this] { run(); });
  return true;
}

void kwCameraStream::stop() {
  // Clearing running lets run leave within one poll period. The join comes before STREAMOFF and
  // unmapping, so the thread is not dequeuing while buffers go away. A second call finds nothing
  // to join, streaming false and no buffers.
  running = false;
  if (thread.joinable()) thread.join();
  if (streaming) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    node.ioctl(VIDIOC_STREAMOFF, &type);
    streaming = false;
  }
  unmapAll();
}

void kwCameraStream::unmapAll() {
  // Makes repeated calls harmless.
  if (buffers.empty()) return;
  for (const MappedBuffer& buffer : buffers) node.unmap(buffer.address, buffer.length);
  buffers.clear();
  v4l2_requestbuffers release{};
  release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  release.memory = V4L2_MEMORY_MMAP;
  // A request for zero buffers, made after unmapping so no mapping outlives the driver's buffers.
  node.ioctl(VIDIOC_REQBUFS, &release);
}

void kwCameraStream::run() {
  while (running) {
    const int ready = node.waitReadable(kPollMs);
    // A time-out only loops back to recheck running.
    if (ready == 0) continue;
    // Rechecked after the wait, so a stop during the poll does not dequeue.
    if (!running) break;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (ready < 0 || node.ioctl(VIDIOC_DQBUF, &buffer) != 0) {
      // Even after a ready poll, a non-blocking dequeue can find no buffer and answer EAGAIN; that
      // retries. errno is consulted only when ready > 0, since only then did the dequeue set it.
      if (ready > 0 && errno == EAGAIN) continue;
      // Unplugged (ENODEV) or otherwise broken: no frame will come again.
      deviceLost = true;
      break;
    }
    // Out-of-range or error-flagged buffers are not delivered but are still requeued, so the
    // driver keeps all of them.
    if (buffer.index < buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
      deliver(buffers[buffer.index], buffer.bytesused);
    }
    if (node.ioctl(VIDIOC_QBUF, &buffer) != 0) {
      deviceLost = true;
      break;
    }
  }
  // Wakes waitFirstSample under its mutex, so waiters see deviceLost or the cleared running flag.
  std::lock_guard<std::mutex> hold(latestGuard);
  firstSample.notify_all();
}

bool kwCameraStream::deliver(const MappedBuffer& buffer, std::uint32_t bytesUsed) {
  // A BGR24 target at the stream's size with tightly packed rows, so a good conversion fills
  // exactly sampleSize bytes.
  v4l2_format target{};
  target.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  target.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
  target.fmt.pix.width = static_cast<std::uint32_t>(format.width);
  target.fmt.pix.height = static_cast<std::uint32_t>(format.height);
  target.fmt.pix.field = V4L2_FIELD_NONE;
  target.fmt.pix.bytesperline = static_cast<std::uint32_t>(format.width) * 3;
  target.fmt.pix.sizeimage = static_cast<std::uint32_t>(sampleSize);
  // A bytesused of 0 falls back to the whole buffer; otherwise it is capped at the buffer length
  // so the converter never reads past the mapping.
  const int converted = v4lconvert_convert(
      converter, &sourceFormat, &target, static_cast<unsigned char*>(buffer.address),
      static_cast<int>(std::min<std::size_t>(bytesUsed ? bytesUsed : buffer.length, buffer.length)),
      sample.data(), static_cast<int>(sampleSize));
  // A damaged compressed frame is skipped, as a player would skip it;
  // libv4lconvert's reason is verbose.
  if (converted != static_cast<int>(sampleSize)) {
    // Only a negative result carries a message. A short positive count is dropped silently.
    if (converted < 0 && kwLogShows(KW_LOG_VERBOSE)) {
      kwLogErr(KW_LOG_VERBOSE, "libv4lconvert: %s\n", v4lconvert_get_error_message(converter));
    }
    return false;
  }

  // Bottom-up rows, the layout the capture library's samples have.
  const std::size_t rowBytes = static_cast<std::size_t>(format.width) * 3;
  // Swaps rows from both ends toward the middle. With a height of 3, rows 0 and 2 swap, row 1
  // stays, and the loop stops when top meets bottom.
  unsigned char* top = sample.data();
  unsigned char* bottom = sample.data() + rowBytes * (format.height - 1);
  for (; top < bottom; top += rowBytes, bottom -= rowBytes)
    std::swap_ranges(top, top + rowBytes, bottom);

  // Called outside latestGuard, on the streaming thread, before the latest copy is updated.
  sink(sample.data(), static_cast<long>(sampleSize));
  std::lock_guard<std::mutex> hold(latestGuard);
  if (keepLatest) std::memcpy(latest.data(), sample.data(), sampleSize);
  // Set even when samples are not kept, so waitFirstSample still works.
  haveLatest = true;
  firstSample.notify_all();
  return true;
}

bool kwCameraStream::waitFirstSample(int timeoutMs) {
  std::unique_lock<std::mutex> hold(latestGuard);
  // The wait also ends on a lost device or a stopped stream, but succeeds only when a sample
  // arrived. Before start, running is false, so it returns false at once.
  return firstSample.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] {
    return haveLatest || deviceLost.load() || !running;
  }) && haveLatest;
}

// True whenever a kept sample exists. A destination too small receives nothing, but length still
// gives the size needed.
bool kwCameraStream::copyLatestSample(unsigned char* destination, long capacity, long& length) {
  std::lock_guard<std::mutex> hold(latestGuard);
  if (!haveLatest || !keepLatest) return false;
  length = static_cast<long>(sampleSize);
  if (length <= capacity) std::memcpy(destination, latest.data(), sampleSize);
  return true;
}
