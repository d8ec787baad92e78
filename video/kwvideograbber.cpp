/*
 * Wraps one capture device as a frame source for sketches. initGrabber opens the device chosen by
 * setDeviceId, or device 0, and allocates an RGB buffer of the requested size; with textures on,
 * it also allocates a texture. grabFrame then copies each new camera frame into that buffer,
 * resampling it when the camera delivers another size, and uploads it to the texture. grabberReady
 * gates the calls that reach the device. close gives back the device, the buffer and the texture,
 * and the destructor calls it too.
 */
#include "video/kwvideograbber.h"

#include <cstdio>
#include <cstring>

#include "platform/camera/kwcamera.h"
#include "platform/log/kwlogcore.h"

kwVideoGrabber::kwVideoGrabber()
    : width(320),
      height(240),
      chooseDevice(false),
      deviceId(0),
      useTexture(true),
      verbose(false),
      grabberReady(false),
      pixels(nullptr),
      frameNew(false),
      device(0),
      needsResize(false) {}

kwVideoGrabber::~kwVideoGrabber() { close(); }

void kwVideoGrabber::listDevices() {
  kwLogOut(KW_LOG_NOTICE, "---\n");
  captureHub::listDevices(false);
  kwLogOut(KW_LOG_NOTICE, "---\n");
}

// The choice takes effect at the next initGrabber; a device that is already open stays in use.
void kwVideoGrabber::setDeviceId(int id) {
  deviceId = id;
  chooseDevice = true;
}

void kwVideoGrabber::setVerbose(bool flag) { verbose = flag; }

void kwVideoGrabber::setUseTexture(bool use) { useTexture = use; }

void kwVideoGrabber::initGrabber(int w, int h) {
  if (chooseDevice) {
    device = deviceId;
    kwLogOut(KW_LOG_NOTICE, "choosing %i  \n", deviceId);
  } else {
    device = 0;
  }
  width = w;
  height = h;
  // Cleared first, so that a failed open leaves grabFrame and showSettings doing nothing, even
  // after an earlier success.
  grabberReady = false;

  if (!capture.openDevice(device, width, height)) {
    kwLogOut(KW_LOG_ERROR,
             "error allocating a video device  \nplease check your camera with AMCAP or other "
             "software\n");
    // What a Linux user can check instead, on standard error so that standard
    // output keeps the message alone.
    if (kwLogShows(KW_LOG_ERROR)) {
      const std::string nodes = kwCameraDescribeNodes();
      kwLogErr(KW_LOG_ERROR,
               "kwVideoGrabber: device %d did not open; cameras are the /dev/video* nodes (%s); "
               "KITEWIRE_FAKE_CAMERA=1 adds the test camera as device 0\n",
               device, nodes.empty() ? "there are none" : nodes.c_str());
    }
    return;
  }
  grabberReady = true;
  // The camera may grant a size other than the one asked for. In that case grabFrame resamples
  // each frame into the requested size instead of copying it.
  needsResize = capture.getWidth(device) != w || capture.getHeight(device) != h;
  // A second initGrabber after close reuses nothing: the buffer is new.
  delete[] pixels;
  pixels = new unsigned char[static_cast<std::size_t>(width) * height * 3];
  if (useTexture) {
    tex.allocate(width, height, GL_RGB);
    // The buffer is zeroed so that the texture starts black rather than showing whatever the new
    // allocation held.
    std::memset(pixels, 0, static_cast<std::size_t>(width) * height * 3);
    tex.loadData(pixels, width, height, GL_RGB);
  }
}

void kwVideoGrabber::grabFrame() {
  if (!grabberReady) return;
  if (!capture.hasNewFrame(device)) {
    // Without a new frame, isFrameNew reports false and the buffer keeps the previous frame.
    frameNew = false;
    return;
  }
  frameNew = true;
  const unsigned char* frame = capture.GetPixels(device, true, true);
  if (frame == nullptr) return;
  if (needsResize) {
    const int inW = capture.getWidth(device);
    const int inH = capture.getHeight(device);
    // Nearest-neighbour sampling: each output pixel reads the source pixel at its scaled,
    // truncated position. A 640x480 camera into 320x240 gives a scale of 2, so output (3, 1) reads
    // source (6, 2).
    const float scaleX = static_cast<float>(inW) / static_cast<float>(width);
    const float scaleY = static_cast<float>(inH) / static_cast<float>(height);
    unsigned char* out = pixels;
    for (int j = 0; j < height; j++) {
      const int sy = static_cast<int>(static_cast<float>(j) * scaleY);
      const unsigned char* row = frame + static_cast<std::size_t>(sy) * inW * 3;
      for (int i = 0; i < width; i++) {
        const int sx = static_cast<int>(static_cast<float>(i) * scaleX);
        const unsigned char* in = row + static_cast<std::size_t>(sx) * 3;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out += 3;
      }
    }
  } else {
    // The sizes match, so the frame holds exactly width x height x 3 bytes.
    std::memcpy(pixels, frame, static_cast<std::size_t>(width) * height * 3);
  }
  if (useTexture) tex.loadData(pixels, width, height, GL_RGB);
}

bool kwVideoGrabber::isFrameNew() { return frameNew; }

unsigned char* kwVideoGrabber::getPixels() { return pixels; }

void kwVideoGrabber::draw(float x, float y, float w, float h) {
  // With textures off, nothing is drawn; the pixels are still available from getPixels.
  if (useTexture) tex.draw(x, y, w, h);
}

void kwVideoGrabber::draw(float x, float y) {
  draw(x, y, static_cast<float>(width), static_cast<float>(height));
}

void kwVideoGrabber::showSettings() {
  if (grabberReady) capture.openSettingsDialog(device);
}

void kwVideoGrabber::close() {
  if (grabberReady) {
    capture.closeDevice(device);
    grabberReady = false;
  }
  // This runs even when no device is open, so a buffer from an earlier open is freed; delete[] of
  // nullptr does nothing.
  delete[] pixels;
  pixels = nullptr;
  tex.clear();
}
