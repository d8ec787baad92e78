// The capture library: frames from video capture devices (webcams, capture
// cards, TV tuners) as packed 24-bit pixel buffers.
//
//   captureHub hub;                        // prints the library's banner
//   captureHub::listDevices(false);        // "SETUP: 0) Integrated Camera "
//   if (hub.openDevice(0, 640, 480)) {     // closest supported size
//     unsigned char* rgb = nullptr;
//     if (hub.hasNewFrame(0)) rgb = hub.GetPixels(0, true, true);  // top-down RGB
//     hub.closeDevice(0);
//   }
//
// A hub has 20 device slots; a slot's number is the device's place in the
// system's list. Opening negotiates the capture size (the closest size the
// device supports, then 18 capture formats in a fixed order, then the
// device's own format) and starts a streaming thread that keeps the latest
// frame in a one-frame mailbox (capturemailbox.h) in callback mode, or keeps
// a copy of the latest sample in buffer mode. Frames come from the thread as
// bottom-up blue-green-red; GetPixels can swap red and blue and flip them.
// Crossbar routing (composite, S-Video, tuner, ...) selects a device input;
// analog standards are set by index. The library prints its set-up and error
// messages to standard output while its verbose flag is set (the default),
// through the framework's logger: set-up chatter at notice level, failures
// as errors.
//
// Depends on the camera layer in platform/camera/ (V4L2, libv4lconvert).
// Every call is made from one application thread; each device streams on a
// thread of its own and each settings dialog runs on a detached thread.
#pragma once

#include "utils/kwexport.h"

class captureDevice;

class KW_API captureHub {
 public:
  captureHub();
  ~captureHub();
  captureHub(const captureHub&) = delete;
  captureHub& operator=(const captureHub&) = delete;

  // Counts the video input devices; prints their list unless silent.
  static int listDevices(bool silent = false);
  static void setVerbose(bool verbose);

  // Callback mode (true, the default: each frame goes through the mailbox)
  // or buffer mode (false: the latest sample is copied on request). Only
  // before the first open, and only once.
  void setUseCallback(bool useCallback);

  // Opens slot id; true when it is ready to capture. The size forms ask for
  // the closest supported size; the connection forms route the crossbar to a
  // connection code (0 composite, 1 S-Video, 2 tuner, 3 USB, 4 FireWire).
  bool openDevice(int id);
  bool openDevice(int id, int connection);
  bool openDevice(int id, int width, int height);
  bool openDevice(int id, int width, int height, int connection);

  void setRequestedSize(int id, int width, int height);
  void setPhysicalConnection(int id, int connection);
  bool isDeviceOpen(int id);

  // Whether a frame waits (always true in buffer mode for an open device).
  bool hasNewFrame(int id);
  // Copies the latest frame (width x height x 3 bytes) into destination:
  // in callback mode waits up to 1000 ms for one. False, leaving destination
  // as it was, when none came.
  bool GetPixels(int id, unsigned char* destination, bool swapRedBlue, bool flip);
  // The same into the slot's own buffer, which it returns: the last frame
  // taken (zeros before the first), null for a slot that was never sized.
  unsigned char* GetPixels(int id, bool swapRedBlue, bool flip);

  int getWidth(int id);
  int getHeight(int id);
  int getSize(int id);

  // Analog standard by index 0-17 (NTSC-M, PAL-B, ..., NTSC-443).
  bool setVideoStandard(int id, int standard);
  // Opens the device's settings (qv4l2, or its controls printed) on a thread
  // of its own and returns at once.
  void openSettingsDialog(int id);
  void closeDevice(int id);
  // Closes and opens again at the same size and connection.
  bool reopenDevice(int id);

  // Settings dialogs still running in this process.
  static int settingsDialogsRunning();

  int deviceCount;
  int modeLocked;
  bool useCallback;
  captureDevice* devices[20];

 private:
  bool openable(int id);
  bool openSlot(int id);
  int buildGraph(int id, captureDevice* device);
  void teardown(captureDevice* device);
  void sizeStream(captureDevice* device);
  void routeCrossbar(captureDevice* device, int connectorType);
  void setSize(captureDevice* device, int width, int height);
  bool deviceLost(int id, captureDevice* device);
};
