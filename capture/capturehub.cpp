/*
 * Runs a fixed table of twenty capture slots over the V4L2 camera layer: it opens a listed device,
 * picks a size and pixel format, starts its stream and hands out RGB frames. An open goes through
 * openDevice, openSlot and buildGraph, which calls routeCrossbar, sizeStream and setSize to fill
 * the slot. Any failure closes the slot, which replaces it with a fresh one. Frames reach callers
 * in one of two ways, fixed before the first open: through the slot's SampleGrabberCallback, which
 * the stream feeds, or by copying the stream's latest sample into the slot's grab buffer. The
 * verbose flag and the settings-thread count are shared by every hub.
 */
#include "capture/capturehub.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "capture/capturedevice.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Module state and tables
// ----------------------------------------------------------------------------

bool verbose = true;
// Outstanding acquisitions of the platform's component system. Linux has
// none to start, so this only counts.
int comUseCount = 0;
// Atomic because detached settings threads decrement it while the caller's thread reads it through
// settingsDialogsRunning.
std::atomic<int> dialogsRunning{0};

constexpr double kVersion = 0.1991;
// Size of the hub's slot array; validId accepts only 0 to 19, whatever the number of devices
// attached.
constexpr int kSlots = 20;
// How long callback mode's takeFrame may wait for a frame in GetPixels.
constexpr int kFrameWaitMs = 1000;
// How long buffer mode waits for the first frame before the open fails.
constexpr int kFirstFrameWaitMs = 3000;

// The capture formats open tries, in order, each with the pixel formats that
// stand for it on V4L2 (none for Y211).
struct captureSubtype {
  const char* name;
  std::uint32_t pixelFormats[2];
};

#ifdef V4L2_PIX_FMT_AYUV32
constexpr std::uint32_t kAyuv = V4L2_PIX_FMT_AYUV32;
#else
constexpr std::uint32_t kAyuv = 0;
#endif

// Order matters: sizeStream tries these top to bottom and keeps the first format the device
// accepts, and it names a format by the first row holding it, so YUYV is reported as YUY2. A zero
// entry, such as Y211 or AYUV without the header macro, is skipped.
constexpr captureSubtype kSubtypes[18] = {
    {"RGB24 no conversion needed\n", {V4L2_PIX_FMT_BGR24, 0}},
    {"RGB32", {V4L2_PIX_FMT_BGR32, V4L2_PIX_FMT_XBGR32}},
    {"RGB555", {V4L2_PIX_FMT_RGB555, 0}},
    {"RGB565", {V4L2_PIX_FMT_RGB565, 0}},
    {"YUY2", {V4L2_PIX_FMT_YUYV, 0}},
    {"YVYU", {V4L2_PIX_FMT_YVYU, 0}},
    {"YUYV", {V4L2_PIX_FMT_YUYV, 0}},
    {"IYUV", {V4L2_PIX_FMT_YUV420, 0}},
    {"UYVY", {V4L2_PIX_FMT_UYVY, 0}},
    {"YV12", {V4L2_PIX_FMT_YVU420, 0}},
    {"YVU9", {V4L2_PIX_FMT_YVU410, 0}},
    {"Y411", {V4L2_PIX_FMT_Y41P, 0}},
    {"Y41P", {V4L2_PIX_FMT_Y41P, 0}},
    {"Y211", {0, 0}},
    {"AYUV", {kAyuv, 0}},
    {"Y800", {V4L2_PIX_FMT_GREY, 0}},
    {"Y8", {V4L2_PIX_FMT_GREY, 0}},
    {"GREY", {V4L2_PIX_FMT_GREY, 0}},
};

// Analog video standards by the index setVideoStandard takes.
constexpr std::uint64_t kVideoStandards[18] = {
    V4L2_STD_NTSC_M,  V4L2_STD_PAL_B,     V4L2_STD_PAL_D,   V4L2_STD_PAL_G,   V4L2_STD_PAL_H,
    V4L2_STD_PAL_I,   V4L2_STD_PAL_M,     V4L2_STD_PAL_N,   V4L2_STD_PAL_Nc,  V4L2_STD_SECAM_B,
    V4L2_STD_SECAM_D, V4L2_STD_SECAM_G,   V4L2_STD_SECAM_H, V4L2_STD_SECAM_K, V4L2_STD_SECAM_K1,
    V4L2_STD_SECAM_L, V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_443};

// Connection codes: the connector type each routes to and its printed name.
struct captureConnection {
  int type;
  const char* name;
};
// Indexed by the code setPhysicalConnection takes (0 to 4); type is compared with the kConnector
// constants below by inputIsConnector and routeCrossbar.
constexpr captureConnection kConnections[5] = {{2, " - Composite\n"},
                                               {3, " - S-Video\n"},
                                               {1, " - Tuner\n"},
                                               {11, " - USB\n"},
                                               {10, " - Firewire\n"}};

constexpr int kConnectorTuner = 1;
constexpr int kConnectorComposite = 2;
constexpr int kConnectorSVideo = 3;
constexpr int kConnectorFirewire = 10;
constexpr int kConnectorUsb = 11;

void say(kwLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A message printed only while the library is verbose.
void say(kwLogLevel level, const char* format, ...) {
  // The flag is namespace-wide, so setVerbose on any hub silences every hub; kwLogOut calls
  // elsewhere print regardless.
  if (!verbose) return;
  va_list arguments;
  va_start(arguments, format);
  kwLogPrintV(kwLogStream::out, level, format, arguments);
  va_end(arguments);
}

// Paired with comRelease, which never lets the count go below zero.
void comAcquire() { comUseCount++; }

void comRelease() {
  if (comUseCount > 0) comUseCount--;
}

// Checks only the slot range, not whether a device exists at that index; callers add id <
// deviceCount where an open device is required.
bool validId(int id) { return id >= 0 && id < kSlots; }

int countDevices() { return static_cast<int>(kwCameraListDevices().size()); }

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether a device input is the connector of this type: tuners by their
// type, the others by the names drivers give them.
bool inputIsConnector(const kwCameraInput& input, int connectorType) {
  // Matching is case-insensitive on the driver's input name; a tuner input never counts as any
  // other connector, and an unknown type matches nothing.
  const std::string name = lowerCase(input.name);
  auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  switch (connectorType) {
    case kConnectorTuner:
      return input.tuner;
    case kConnectorComposite:
      return !input.tuner && has("composite");
    case kConnectorSVideo:
      return !input.tuner && (has("s-video") || has("svideo"));
    case kConnectorUsb:
      return !input.tuner && has("usb");
    case kConnectorFirewire:
      return !input.tuner && (has("1394") || has("firewire"));
    default:
      return false;
  }
}

// Opens the id-th device of the list and copies its name.
std::unique_ptr<kwCameraNode> findDeviceFilter(int id, char* name, std::string& path) {
  const std::vector<kwCameraDeviceInfo> devices = kwCameraListDevices();
  // Indices follow the order of kwCameraListDevices at this call, so an id means whatever device
  // is at that position now.
  if (id < 0 || id >= static_cast<int>(devices.size())) return nullptr;
  const kwCameraDeviceInfo& device = devices[static_cast<std::size_t>(id)];
  std::unique_ptr<kwCameraNode> node = kwCameraOpen(device);
  if (!node) return nullptr;
  if (name != nullptr) {
    // The precision of 254 keeps the copy and its terminator inside the 255-byte name field of
    // captureDevice.
    std::snprintf(name, 255, "%.254s", device.name.c_str());
  }
  path = device.path;
  return node;
}

// The settings "dialog": qv4l2 on the device node, or the device's controls
// printed where that cannot run. The thread owns its own connection to the
// device, so closing the slot or destroying the hub meanwhile frees nothing
// it uses.
void settingsThread(std::unique_ptr<kwCameraNode> node, std::string path, std::string name) {
  // Falls back to printing the controls when there is no device path or the settings program
  // cannot be run.
  if (path.empty() || !kwCameraRunSettingsProgram(path)) {
    const std::string controls = kwCameraDescribeControls(*node);
    kwLogOut(KW_LOG_NOTICE, "SETUP: Settings of %s\n%s", name.c_str(), controls.c_str());
  }
  node.reset();
  // The node is released before the count drops, so a count of zero means no settings thread still
  // holds a device connection.
  dialogsRunning--;
}

}  // namespace

// ----------------------------------------------------------------------------
// captureDevice
// ----------------------------------------------------------------------------

captureDevice::captureDevice() : callback(new SampleGrabberCallback) {}

// The slot's callback and buffers are not freed here; the hub runs teardown on a slot before every
// delete.
captureDevice::~captureDevice() = default;

// ----------------------------------------------------------------------------
// captureHub
// ----------------------------------------------------------------------------

captureHub::captureHub() : deviceCount(0), modeLocked(0), useCallback(true) {
  // Each hub takes one use of the shared count and gives it back in its destructor.
  comAcquire();
  // Every slot exists for the hub's whole life; closing a device swaps in a new slot rather than
  // leaving a null one.
  for (captureDevice*& device : devices) device = new captureDevice;
  say(KW_LOG_NOTICE, "\n***** CAMWELL LIBRARY - %2.04f - JNX11 *****\n\n", kVersion);
}

captureHub::~captureHub() {
  // Teardown handles both never-opened and opened slots, so every slot can go through the same
  // path.
  for (captureDevice*& device : devices) {
    teardown(device);
    delete device;
    device = nullptr;
  }
  comRelease();
}

void captureHub::setVerbose(bool flag) { verbose = flag; }

int captureHub::settingsDialogsRunning() { return dialogsRunning.load(); }

int captureHub::listDevices(bool silent) {
  // Takes and gives back its own use of the count, so listing works with no hub method called
  // before it.
  comAcquire();
  if (!silent) kwLogOut(KW_LOG_NOTICE, "\nCAMWELL SPY MODE!\n\n");
  const std::vector<kwCameraDeviceInfo> list = kwCameraListDevices();
  int count = 0;
  if (!list.empty()) {
    if (!silent) kwLogOut(KW_LOG_NOTICE, "SETUP: Looking For Capture Devices\n");
    for (const kwCameraDeviceInfo& device : list) {
      if (!silent) kwLogOut(KW_LOG_NOTICE, "SETUP: %i) %.254s \n", count, device.name.c_str());
      count++;
    }
  }
  if (!silent) kwLogOut(KW_LOG_NOTICE, "SETUP: %i Device(s) found\n\n", count);
  comRelease();
  return count;
}

void captureHub::setUseCallback(bool flag) {
  // modeLocked is set by the first call here or by the first open, so the mode can be chosen once
  // and only before any device opens.
  if (modeLocked) {
    kwLogOut(KW_LOG_ERROR, "ERROR: setUseCallback can only be called before setup\n");
    return;
  }
  useCallback = flag;
  modeLocked = 1;
}

void captureHub::setRequestedSize(int id, int width, int height) {
  if (!validId(id)) return;
  devices[id]->requestedWidth = width;
  devices[id]->requestedHeight = height;
  devices[id]->tryRequestedSize = true;
}

void captureHub::setPhysicalConnection(int id, int code) {
  // Codes outside 0 to 4 are ignored and leave the slot's previous connection and crossbar choice
  // as they were.
  if (!validId(id) || code < 0 || code > 4) return;
  devices[id]->connection = kConnections[code].type;
  devices[id]->connectionCode = code;
  devices[id]->useCrossbar = true;
}

bool captureHub::isDeviceOpen(int id) {
  // deviceCount is refreshed only by openSlot, so a slot counts as open only if its id was below
  // the device count at the last open attempt.
  return validId(id) && id < deviceCount && devices[id]->ready;
}

// Only checks that the slot is not already ready; a half-opened slot was already replaced by
// closeDevice when its open failed.
bool captureHub::openable(int id) { return validId(id) && !devices[id]->ready; }

bool captureHub::openDevice(int id) { return openable(id) && openSlot(id); }

bool captureHub::openDevice(int id, int connection) {
  if (!openable(id)) return false;
  setPhysicalConnection(id, connection);
  return openSlot(id);
}

bool captureHub::openDevice(int id, int width, int height) {
  if (!openable(id)) return false;
  setRequestedSize(id, width, height);
  return openSlot(id);
}

bool captureHub::openDevice(int id, int width, int height, int connection) {
  if (!openable(id)) return false;
  setRequestedSize(id, width, height);
  setPhysicalConnection(id, connection);
  return openSlot(id);
}

bool captureHub::openSlot(int id) {
  // Recounting on each open means the ids checked here and in later accessors follow the current
  // device list; with no devices, every id fails.
  deviceCount = countDevices();
  if (id > deviceCount - 1) {
    say(KW_LOG_ERROR, "SETUP: device[%i] not found - you have %i devices available\n", id,
        deviceCount);
    if (deviceCount >= 0) {
      say(KW_LOG_ERROR, "SETUP: this means that the last device you can use is device[%i] \n",
          deviceCount - 1);
    }
    return false;
  }
  // buildGraph returns 0 on success and 1 on any failure.
  return buildGraph(id, devices[id]) == 0;
}

int captureHub::buildGraph(int id, captureDevice* device) {
  constexpr int kFailed = 1;
  device->deviceId = id;
  device->openStarted = true;
  // Locks the delivery mode even if this open then fails.
  modeLocked = 1;
  say(KW_LOG_NOTICE, "SETUP: Setting up device %i\n", id);

  device->pBuilder = true;
  device->pGraph = true;
  device->pControl = true;

  // The device name is pushed onto graphFilters so teardown can report it as a graph member.
  device->node = findDeviceFilter(id, device->name, device->path);
  if (!device->node) {
    say(KW_LOG_ERROR, "ERROR - Could not find specified video device\n");
    closeDevice(id);
    return kFailed;
  }
  device->pSource = true;
  say(KW_LOG_NOTICE, "SETUP: %s\n", device->name);
  device->graphFilters.push_back(device->name);

  // V4L2 devices have no separate preview stream.
  say(KW_LOG_NOTICE, "SETUP: Couldn't find preview pin using SmartTee\n");

  // Routing happens only when a connection was requested through setPhysicalConnection or one of
  // the openDevice overloads that take one.
  if (device->useCrossbar) {
    say(KW_LOG_NOTICE, "SETUP: Checking crossbar\n");
    routeCrossbar(device, device->connection);
  }

  // Each failure path from here on calls closeDevice, which frees whatever this open had allocated
  // and replaces the slot.
  if (!kwCameraCanStream(*device->node)) {
    say(KW_LOG_ERROR, "ERROR: Couldn't config the stream!\n");
    closeDevice(id);
    return kFailed;
  }
  device->pStreamConfig = true;

  device->pAmMediaType = std::make_unique<kwCameraFormat>();
  if (!kwCameraGetFormat(*device->node, *device->pAmMediaType)) {
    say(KW_LOG_ERROR, "ERROR: Couldn't getFormat for pAmMediaType!\n");
    closeDevice(id);
    return kFailed;
  }
  // sizeStream must run after the current format is read, since it falls back to that format and
  // always ends by calling setSize once.
  sizeStream(device);

  device->pGrabberFilter = true;
  device->graphFilters.push_back("Sample Grabber");
  device->pGrabber = true;
  if (useCallback) say(KW_LOG_NOTICE, "SETUP: Capture callback set\n");
  // The stream-config flag is dropped here, so teardown of a ready slot prints no stream-config
  // message.
  device->pStreamConfig = false;

  device->pRenderer = true;
  device->graphFilters.push_back("NullRenderer");
  device->stream = std::make_unique<kwCameraStream>(*device->node, *device->pAmMediaType);
  // The argument is true in buffer mode, where samples are kept for copyLatestSample instead of
  // being pushed to a sink.
  if (!device->stream->prepare(!useCallback)) {
    say(KW_LOG_ERROR, "ERROR: Could not connect pins - RenderStream()\n");
    closeDevice(id);
    return kFailed;
  }

  // In buffer mode the sink discards samples; in callback mode each sample goes to the slot's
  // SampleGrabberCallback on the stream's thread.
  kwCameraSampleSink sink = [](const unsigned char*, long) {};
  if (useCallback) {
    SampleGrabberCallback* callback = device->callback;
    sink = [callback](const unsigned char* sample, long length) {
      callback->SampleCB(0.0, captureSample{sample, length});
    };
  }
  if (!device->stream->start(std::move(sink))) {
    say(KW_LOG_ERROR, "ERROR: Could not start graph\n");
    closeDevice(id);
    return kFailed;
  }
  // Only buffer mode waits; with the callback, frames are checked later through hasNewFrame and
  // GetPixels.
  if (!useCallback && !device->stream->waitFirstSample(kFirstFrameWaitMs)) {
    say(KW_LOG_ERROR, "ERROR: Could not start graph - no frame within %i ms\n", kFirstFrameWaitMs);
    closeDevice(id);
    return kFailed;
  }

  say(KW_LOG_NOTICE, "SETUP: Device is setup and ready to capture.\n\n");
  // ready is what isDeviceOpen, GetPixels and openable test; the cleared flags belong to stages
  // that are no longer held once the open has finished.
  device->ready = true;
  device->pSource = false;
  device->pGrabberFilter = false;
  device->pRenderer = false;
  return 0;
}

void captureHub::sizeStream(captureDevice* device) {
  kwCameraNode& node = *device->node;
  // A copy, because pAmMediaType is overwritten by a successful format attempt below while the
  // fallback still needs the original size.
  const kwCameraFormat current = *device->pAmMediaType;
  if (!device->tryRequestedSize) {
    say(KW_LOG_NOTICE, "SETUP: Default Format is set to %i by %i \n", current.width,
        current.height);
    setSize(device, current.width, current.height);
    return;
  }
  const kwCameraFormat old = current;
  int w = device->requestedWidth;
  int h = device->requestedHeight;

  // Closest supported size: an entry that has both sides exactly ends the
  // search; otherwise the smallest summed distance wins, the earlier on a tie.
  int bestW = 9999999, bestH = 9999999;
  bool needClosest = true;
  for (const kwCameraCapability& caps : kwCameraCapabilities(node)) {
    // A step below 1 would never advance the loops below, so such entries are skipped.
    if (caps.stepWidth < 1 || caps.stepHeight < 1) continue;
    int cw = 999999, ch = 999999;
    bool exactX = false, exactY = false;
    // Picks the width nearest the request; with a strict comparison the first candidate found
    // keeps a tie, so 700 between 640 and 760 gives 640.
    for (int x = caps.minWidth; x <= caps.maxWidth; x += caps.stepWidth) {
      if (x == w) {
        cw = x;
        exactX = true;
      } else if (std::abs(w - x) < std::abs(w - cw)) {
        cw = x;
      }
    }
    for (int y = caps.minHeight; y <= caps.maxHeight; y += caps.stepHeight) {
      if (y == h) {
        ch = y;
        exactY = true;
      } else if (std::abs(h - y) < std::abs(h - ch)) {
        ch = y;
      }
    }
    // Example: a request of 640 by 480 against widths 160 to 1280 step 160 and heights 120 to 960
    // step 120 hits both exactly and stops with the requested size.
    if (exactX && exactY) {
      needClosest = false;
      break;
    }
    // Example: a request of 700 by 500 against that entry gives 640 by 480, a summed distance of
    // 80, which beats any later entry only if strictly smaller.
    if (std::abs(w - cw) + std::abs(h - ch) < std::abs(w - bestW) + std::abs(h - bestH)) {
      bestW = cw;
      bestH = ch;
    }
  }
  // Only an exact match on both sides skips this; otherwise the request is replaced by the best
  // entry found.
  if (needClosest) {
    say(KW_LOG_NOTICE, "SETUP: %i by %i not supported closest supported size is %i %i\n", w, h,
        bestW, bestH);
    w = bestW;
    h = bestH;
  }

  // Each table row is tried in order with every nonzero pixel format the camera layer can convert,
  // and the first one the device accepts is kept.
  for (int i = 0; i < 18; i++) {
    for (std::uint32_t pixelFormat : kSubtypes[i].pixelFormats) {
      if (pixelFormat == 0 || !kwCameraCanConvert(pixelFormat)) continue;
      const kwCameraFormat attempt{pixelFormat, w, h};
      if (!kwCameraSetFormat(node, attempt)) continue;
      *device->pAmMediaType = attempt;
      say(KW_LOG_NOTICE, "SETUP: Setting capture size to %i by %i \n", w, h);
      const char* name = "OTHER";
      int found = -1;
      // Finds the first row containing the accepted format, so a format listed twice is always
      // named by its earlier row.
      for (int k = 0; k < 18 && found < 0; k++) {
        for (std::uint32_t candidate : kSubtypes[k].pixelFormats) {
          if (candidate == pixelFormat) found = k;
        }
      }
      if (found >= 0) name = kSubtypes[found].name;
      // Row 0's name already ends in a newline, so it gets no suffix; every other name is marked
      // as converted.
      say(KW_LOG_NOTICE, "SETUP: Media Type is %s%s", name,
          found == 0 ? "" : " converted to RGB24\n");
      setSize(device, w, h);
      return;
    }
  }
  // When no format was accepted, the original format is restored and read back so pAmMediaType
  // matches the device, and the size reverts to the original one.
  kwCameraSetFormat(node, old);
  kwCameraGetFormat(node, *device->pAmMediaType);
  setSize(device, current.width, current.height);
  say(KW_LOG_WARNING, "SETUP: Capture Device doesn't support %i by %i.  Reverting to %i by %i\n", w,
      h, current.width, current.height);
}

void captureHub::routeCrossbar(captureDevice* device, int connectorType) {
  // A device with no inputs or one non-tuner input is treated as a plain camera and left alone.
  const std::vector<kwCameraInput> inputs = kwCameraInputs(*device->node);
  // A device with a single camera input has nothing to route.
  if (inputs.empty() || (inputs.size() == 1 && !inputs[0].tuner)) {
    say(KW_LOG_NOTICE, "SETUP: You are a webcam or snazzy firewire cam! No Crossbar needed\n");
    return;
  }
  say(KW_LOG_NOTICE, "SETUP: You are not a webcam! Setting Crossbar\n");
  for (const kwCameraInput& input : inputs) {
    // Only the first input of the wanted connector is selected; the printed name comes from
    // kConnections rows whose type matches.
    if (!inputIsConnector(input, connectorType)) continue;
    say(KW_LOG_NOTICE, "SETUP: Found Physical Interface");
    for (const captureConnection& connection : kConnections) {
      if (connection.type == connectorType) say(KW_LOG_NOTICE, "%s", connection.name);
    }
    kwCameraSelectInput(*device->node, input.index);
    return;
  }
  // With no matching input the device's current input is kept and the open continues.
  say(KW_LOG_WARNING, "SETUP: Didn't find specified Physical Connection type. Using Defualt. \n");
}

void captureHub::setSize(captureDevice* device, int width, int height) {
  // A slot is sized once per open; closeDevice swaps in a fresh slot, which resets this flag for
  // the next open.
  if (device->sizeSet) {
    say(KW_LOG_ERROR, "SETUP: Error device size should not be set more than once \n");
    return;
  }
  device->width = width;
  device->height = height;
  // Three bytes per pixel; 640 by 480 gives 921,600 bytes for each of the two buffers.
  device->frameBytes = width * height * 3;
  device->sizeSet = true;
  // Zero-filled, so GetPixels by pointer returns black until a frame has been copied.
  device->pixels = new unsigned char[device->frameBytes]();
  device->grabBuffer = new unsigned char[device->frameBytes];
  // The callback's own buffer is set up only once, on the first sizing.
  if (!device->callback->bufferReady) device->callback->setupBuffer(device->frameBytes);
}

bool captureHub::deviceLost(int id, captureDevice* device) {
  if (!device->stream || !device->stream->lost()) return false;
  // lostReported makes the error print once per slot, while every later call still returns true.
  if (!device->lostReported) {
    kwLogOut(KW_LOG_ERROR, "ERROR: Device %i was disconnected - no more frames\n", id);
    device->lostReported = true;
  }
  return true;
}

bool captureHub::hasNewFrame(int id) {
  if (!validId(id) || id >= deviceCount || !devices[id]->ready) return false;
  captureDevice* device = devices[id];
  if (deviceLost(id, device)) return false;
  // Buffer mode always reports a frame for a live device, since the latest sample is copied on
  // demand.
  if (!useCallback) return true;
  return device->callback->hasNewFrame();
}

bool captureHub::GetPixels(int id, unsigned char* destination, bool swapRedBlue, bool flip) {
  if (!validId(id) || id >= deviceCount || !devices[id]->ready) return false;
  captureDevice* device = devices[id];
  if (deviceLost(id, device)) return false;
  if (useCallback) {
    // Callback mode hands the frame over through the callback, waiting up to kFrameWaitMs for one.
    return device->callback->takeFrame(destination, device->width, device->height, swapRedBlue,
                                       flip, kFrameWaitMs);
  }
  long size = 0;
  if (device->stream->copyLatestSample(device->grabBuffer, device->frameBytes, size)) {
    // A sample of any other length, such as one from a different format, is refused rather than
    // copied.
    if (size == device->frameBytes) {
      copyPixels(device->grabBuffer, destination, device->width, device->height, swapRedBlue, flip);
      return true;
    }
    say(KW_LOG_ERROR, "ERROR: GetPixels() - bufferSizes do not match!\n");
    return false;
  }
  say(KW_LOG_ERROR, "ERROR: GetPixels() - Unable to grab frame for device %i\n", id);
  return false;
}

unsigned char* captureHub::GetPixels(int id, bool swapRedBlue, bool flip) {
  if (!validId(id)) return nullptr;
  captureDevice* device = devices[id];
  // The copy's result is ignored, so on failure the previous frame or the zeroed buffer comes
  // back; a never-sized slot returns null.
  if (id < deviceCount && device->ready) GetPixels(id, device->pixels, swapRedBlue, flip);
  return device->pixels;
}

// These accessors report 0 for any slot that isOpen rejects.
int captureHub::getWidth(int id) { return isDeviceOpen(id) ? devices[id]->width : 0; }

int captureHub::getHeight(int id) { return isDeviceOpen(id) ? devices[id]->height : 0; }

int captureHub::getSize(int id) { return isDeviceOpen(id) ? devices[id]->frameBytes : 0; }

bool captureHub::setVideoStandard(int id, int standard) {
  if (!validId(id) || !devices[id]->ready || standard < 0 || standard > 17) return false;
  captureDevice* device = devices[id];
  device->videoStandard = kVideoStandards[standard];
  // The request is recorded before the checks, so it stays recorded even when the device refuses
  // it.
  device->standardRequested = true;
  std::uint64_t available = 0;
  if (!kwCameraStandards(*device->node, available)) {
    kwLogOut(KW_LOG_ERROR, "SETUP: couldn't set requested format\n");
    return false;
  }
  // The standard is set only if the device lists it among its supported standards.
  if ((available & device->videoStandard) == 0) return false;
  if (!kwCameraSetStandard(*device->node, device->videoStandard)) {
    kwLogOut(KW_LOG_ERROR, "SETUP: couldn't set requested format\n");
    return false;
  }
  return true;
}

void captureHub::openSettingsDialog(int id) {
  if (!validId(id) || id >= deviceCount || !devices[id]->ready) return;
  std::string path;
  char name[255] = {};
  // The thread gets its own connection to the device, separate from the slot's node, so the slot
  // can close while the dialog runs.
  std::unique_ptr<kwCameraNode> node = findDeviceFilter(id, name, path);
  if (!node) return;
  // Counted before the thread starts, so settingsDialogsRunning never misses a thread that has
  // been launched.
  dialogsRunning++;
  std::thread(settingsThread, std::move(node), path, std::string(name)).detach();
}

void captureHub::teardown(captureDevice* device) {
  // A slot that never began an open holds only its callback and, at most, buffers, so it frees
  // those and prints nothing.
  if (!device->openStarted) {
    delete device->callback;
    device->callback = nullptr;
    delete[] device->pixels;
    delete[] device->grabBuffer;
    device->pixels = device->grabBuffer = nullptr;
    return;
  }
  say(KW_LOG_NOTICE, "\nSETUP: Disconnecting device %i\n", device->deviceId);
  // The stream thread is the only caller of the callback: stop it first.
  if (device->stream) device->stream->stop();
  if (device->pGrabber) say(KW_LOG_NOTICE, "SETUP: freeing Grabber Callback\n");
  // The buffers exist only once setSize has run.
  if (device->sizeSet) {
    delete[] device->pixels;
    delete[] device->grabBuffer;
    device->pixels = device->grabBuffer = nullptr;
  }
  // Freed only after the stream has stopped, so no sample can reach a deleted callback.
  delete device->callback;
  device->callback = nullptr;

  if (device->pRenderer) {
    device->pRenderer = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Renderer \n");
  }
  if (device->pSource) {
    device->pSource = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Capture Source \n");
  }
  if (device->pGrabberFilter) {
    device->pGrabberFilter = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Grabber Filter  \n");
  }
  if (device->pGrabber) {
    device->pGrabber = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Grabber  \n");
  }
  if (device->pControl) {
    device->pControl = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Control   \n");
  }
  if (device->pStreamConfig) {
    device->pStreamConfig = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Stream  \n");
  }
  if (device->pAmMediaType) {
    device->pAmMediaType.reset();
    say(KW_LOG_NOTICE, "SETUP: freeing Media Type  \n");
  }
  if (device->pGraph) {
    // Newest first, as the graph enumerates them.
    for (auto filter = device->graphFilters.rbegin(); filter != device->graphFilters.rend();
         ++filter) {
      say(KW_LOG_NOTICE, "SETUP: removing filter %s...\n", filter->c_str());
      say(KW_LOG_NOTICE, "SETUP: filter removed %s  \n", filter->c_str());
    }
    device->graphFilters.clear();
  }
  // The stream is built on the node, so it is released first.
  device->stream.reset();
  device->node.reset();
  if (device->pBuilder) {
    device->pBuilder = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Capture Graph \n");
  }
  if (device->pGraph) {
    device->pGraph = false;
    say(KW_LOG_NOTICE, "SETUP: freeing Main Graph \n");
  }
  say(KW_LOG_NOTICE, "SETUP: Device %i disconnected and freed\n\n", device->deviceId);
}

void captureHub::closeDevice(int id) {
  if (!validId(id)) return;
  teardown(devices[id]);
  delete devices[id];
  // The fresh slot drops any requested size, connection and standard, so settings made before a
  // failed open must be set again.
  devices[id] = new captureDevice;
}

bool captureHub::reopenDevice(int id) {
  if (!validId(id) || id >= deviceCount || !devices[id]->ready) return false;
  const int width = devices[id]->width;
  const int height = devices[id]->height;
  // A slot whose connection was never set still has code 0, so reopening with it requests routing
  // to composite.
  const int code = devices[id]->connectionCode;
  closeDevice(id);
  // The old size becomes the requested size, so sizeStream looks for it again on the new open.
  return openDevice(id, width, height, code);
}
