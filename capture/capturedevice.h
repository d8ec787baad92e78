// One slot of the capture library: the record of a device being opened or
// open. Internal to the library (and its tests).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capturemailbox.h"
#include "platform/camera/kwcamera.h"

class captureDevice {
 public:
  captureDevice();
  ~captureDevice();
  captureDevice(const captureDevice&) = delete;
  captureDevice& operator=(const captureDevice&) = delete;

  int frameBytes = 0;
  int width = 0;
  int height = 0;
  int requestedWidth = 0;
  int requestedHeight = 0;

  // What an open holds, as its teardown reports it. The device connection
  // and its stream are the capture graph; the source, the converter stage
  // (grabber filter and grabber), the mapped buffers (renderer) and the
  // format control are held while the open needs them.
  bool pBuilder = false;
  bool pGraph = false;
  bool pControl = false;
  bool pSource = false;
  bool pGrabberFilter = false;
  bool pRenderer = false;
  bool pStreamConfig = false;
  bool pGrabber = false;
  std::unique_ptr<kwCameraFormat> pAmMediaType;
  std::vector<std::string> graphFilters;
  std::unique_ptr<kwCameraNode> node;
  std::unique_ptr<kwCameraStream> stream;
  std::string path;

  std::uint64_t videoStandard = 0;
  SampleGrabberCallback* callback;
  bool tryRequestedSize = false;
  bool useCrossbar = false;
  bool ready = false;
  bool sizeSet = false;
  bool openStarted = false;
  bool standardRequested = false;
  bool lostReported = false;
  int connection = 2;
  int connectionCode = 0;
  int deviceId = -1;
  char name[255] = {};
  unsigned char* pixels = nullptr;
  unsigned char* grabBuffer = nullptr;
};
