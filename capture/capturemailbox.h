// The capture library's frame mailbox and its pixel copy.
//
// SampleGrabberCallback is called on a device's streaming thread for every
// sample: a frame of width x height x 3 bytes, rows from the bottom of the
// picture up, blue-green-red. It keeps the latest accepted frame in a
// one-frame mailbox that the application thread empties with takeFrame:
// frames never queue, a sample that arrives while a frame waits is dropped.
// copyPixels is how a frame leaves the library, optionally with red and blue
// swapped and the rows flipped (both: top row first, red-green-blue).
//
// Depends on the C++ standard library only (a mutex, and a manual-reset event
// made of a condition variable and a flag). Does not allocate on the
// streaming thread and knows nothing of devices.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

// A signalled/non-signalled flag that stays set until reset, which any
// number of waiters can wait for with a time-out.
class captureEvent {
 public:
  void set();
  void reset();
  // Waits at most timeoutMs (0: only looks) and says whether it is set.
  bool wait(int timeoutMs);

 private:
  std::mutex guard;
  std::condition_variable changed;
  bool signalled = false;
};

// One sample as a streaming thread hands it over. A null data pointer stands
// for a sample whose data cannot be reached.
struct captureSample {
  const unsigned char* data;
  long length;
};

class SampleGrabberCallback {
 public:
  SampleGrabberCallback();
  ~SampleGrabberCallback();
  SampleGrabberCallback(const SampleGrabberCallback&) = delete;
  SampleGrabberCallback& operator=(const SampleGrabberCallback&) = delete;

  // Allocates the frame buffer of n bytes, once: false, changing nothing,
  // when it already exists.
  bool setupBuffer(int numBytes);

  // Streaming thread: copies the sample into an empty mailbox when its length
  // is exactly expectedLength; refuses any other length with a message.
  // Always answers 0.
  int SampleCB(double sampleTime, const captureSample& sample);

  // Application thread: whether a frame waits to be taken.
  bool hasNewFrame();
  // Application thread: waits at most timeoutMs for a frame and copies it
  // into destination with copyPixels. False, leaving destination alone, when
  // none came.
  bool takeFrame(unsigned char* destination, int width, int height, bool swapRedBlue, bool flip,
                 int timeoutMs);

  // Written by the streaming thread alone.
  int latestLength = 0;
  const unsigned char* samplePointer = nullptr;
  // Set by setupBuffer before streaming starts.
  int expectedLength = 0;
  bool bufferReady = false;
  // Guarded by lock.
  bool newFrame = false;
  unsigned char* pixels = nullptr;

 private:
  std::mutex lock;
  captureEvent frameEvent;
};

// Copies a width x height frame of 3-byte pixels. flip: destination row r is
// source row height - 1 - r; swapRedBlue: each pixel's bytes 0 and 2 trade
// places. Writes nothing when the frame is empty.
void copyPixels(const unsigned char* source, unsigned char* destination, int width, int height,
                bool swapRedBlue, bool flip);

// A way of copying one row of pixels with red and blue swapped.
struct pixelRowSwap {
  const char* name;
  void (*copy)(const unsigned char* source, unsigned char* destination, int pixels);
};
// The row swaps this processor can run, plain first; copyPixels uses the
// last. Tests check each one.
std::vector<pixelRowSwap> pixelRowSwaps();
