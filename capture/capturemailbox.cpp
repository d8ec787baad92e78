#include "capture/capturemailbox.h"

#include <chrono>
#include <cstdio>
#include <cstring>

// ----------------------------------------------------------------------------
// captureEvent
// ----------------------------------------------------------------------------

void captureEvent::set() {
  {
    std::lock_guard<std::mutex> hold(guard);
    signalled = true;
  }
  changed.notify_all();
}

void captureEvent::reset() {
  std::lock_guard<std::mutex> hold(guard);
  signalled = false;
}

bool captureEvent::wait(int timeoutMs) {
  std::unique_lock<std::mutex> hold(guard);
  if (timeoutMs <= 0) return signalled;
  return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return signalled; });
}

// ----------------------------------------------------------------------------
// SampleGrabberCallback
// ----------------------------------------------------------------------------

SampleGrabberCallback::SampleGrabberCallback() = default;

SampleGrabberCallback::~SampleGrabberCallback() {
  samplePointer = nullptr;
  if (bufferReady) delete[] pixels;
}

bool SampleGrabberCallback::setupBuffer(int numBytes) {
  if (bufferReady) return false;
  std::lock_guard<std::mutex> hold(lock);
  expectedLength = numBytes;
  pixels = new unsigned char[numBytes > 0 ? numBytes : 1];
  bufferReady = true;
  newFrame = false;
  latestLength = 0;
  return true;
}

int SampleGrabberCallback::SampleCB(double, const captureSample& sample) {
  // A frame still waits to be taken: drop this one.
  if (frameEvent.wait(0)) return 0;
  if (sample.data == nullptr) return 0;
  samplePointer = sample.data;
  latestLength = static_cast<int>(sample.length);
  if (latestLength == expectedLength && bufferReady) {
    {
      std::lock_guard<std::mutex> hold(lock);
      std::memcpy(pixels, samplePointer, latestLength);
      newFrame = true;
    }
    frameEvent.set();
  } else {
    std::printf("ERROR: SampleCB() - buffer sizes do not match\n");
  }
  return 0;
}

bool SampleGrabberCallback::hasNewFrame() {
  std::lock_guard<std::mutex> hold(lock);
  return newFrame;
}

bool SampleGrabberCallback::takeFrame(unsigned char* destination, int width, int height,
                                      bool swapRedBlue, bool flip, int timeoutMs) {
  if (!frameEvent.wait(timeoutMs)) return false;
  {
    std::lock_guard<std::mutex> hold(lock);
    copyPixels(pixels, destination, width, height, swapRedBlue, flip);
    newFrame = false;
  }
  frameEvent.reset();
  return true;
}

// ----------------------------------------------------------------------------
// copyPixels
// ----------------------------------------------------------------------------

namespace {

// Copies one row of count pixels with bytes 0 and 2 of each swapped.
inline void copySwappedRow(const unsigned char* source, unsigned char* destination, int count) {
  for (int i = 0; i < count; i++) {
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    source += 3;
    destination += 3;
  }
}

}  // namespace

void copyPixels(const unsigned char* source, unsigned char* destination, int width, int height,
                bool swapRedBlue, bool flip) {
  if (width <= 0 || height <= 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  if (!swapRedBlue && !flip) {
    std::memcpy(destination, source, rowBytes * height);
    return;
  }
  for (int r = 0; r < height; r++) {
    const unsigned char* from = source + rowBytes * (flip ? height - 1 - r : r);
    unsigned char* to = destination + rowBytes * r;
    if (swapRedBlue) {
      copySwappedRow(from, to, width);
    } else {
      std::memcpy(to, from, rowBytes);
    }
  }
}
