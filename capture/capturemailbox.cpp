#include "capture/capturemailbox.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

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
void copySwappedRowScalar(const unsigned char* source, unsigned char* destination, int count) {
  for (int i = 0; i < count; i++) {
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    source += 3;
    destination += 3;
  }
}

void copySwappedRowsScalar(const unsigned char* source, unsigned char* destination, int width,
                           int height, bool flip) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (int r = 0; r < height; r++) {
    copySwappedRowScalar(source + rowBytes * (flip ? height - 1 - r : r),
                         destination + rowBytes * r, width);
  }
}

#if defined(__x86_64__) || defined(__i386__)

// Shuffle masks for 16 pixels (48 bytes, three vectors) at a time: output
// vector o takes from input vector i the bytes that masks[o][i] names (0x80
// for none), so that output byte k is source byte 3 * (k / 3) + 2 - k % 3.
struct SwapMasks {
  alignas(16) unsigned char bytes[3][3][16];
  SwapMasks() {
    for (int o = 0; o < 3; o++) {
      for (int i = 0; i < 3; i++) {
        for (int b = 0; b < 16; b++) {
          const int k = o * 16 + b;
          const int from = 3 * (k / 3) + 2 - k % 3;
          bytes[o][i][b] = (from / 16 == i) ? static_cast<unsigned char>(from % 16) : 0x80;
        }
      }
    }
  }
};
const SwapMasks kSwapMasks;

__attribute__((target("ssse3"))) void copySwappedRowSsse3(const unsigned char* source,
                                                          unsigned char* destination, int count) {
  __m128i masks[3][3];
  for (int o = 0; o < 3; o++) {
    for (int i = 0; i < 3; i++) {
      masks[o][i] = _mm_load_si128(reinterpret_cast<const __m128i*>(kSwapMasks.bytes[o][i]));
    }
  }
  int done = 0;
  for (; done + 16 <= count; done += 16) {
    const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
    const __m128i in2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32));
    const __m128i out0 =
        _mm_or_si128(_mm_shuffle_epi8(in0, masks[0][0]), _mm_shuffle_epi8(in1, masks[0][1]));
    const __m128i out1 = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(in0, masks[1][0]), _mm_shuffle_epi8(in1, masks[1][1])),
        _mm_shuffle_epi8(in2, masks[1][2]));
    const __m128i out2 =
        _mm_or_si128(_mm_shuffle_epi8(in1, masks[2][1]), _mm_shuffle_epi8(in2, masks[2][2]));
    __m128i* to = reinterpret_cast<__m128i*>(destination);
    _mm_storeu_si128(to, out0);
    _mm_storeu_si128(to + 1, out1);
    _mm_storeu_si128(to + 2, out2);
    source += 48;
    destination += 48;
  }
  copySwappedRowScalar(source, destination, count - done);
}

__attribute__((target("ssse3"))) void copySwappedRowsSsse3(const unsigned char* source,
                                                           unsigned char* destination, int width,
                                                           int height, bool flip) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (int r = 0; r < height; r++) {
    copySwappedRowSsse3(source + rowBytes * (flip ? height - 1 - r : r), destination + rowBytes * r,
                        width);
  }
}

using RowsCopy = void (*)(const unsigned char*, unsigned char*, int, int, bool);
const RowsCopy copySwappedRows = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? copySwappedRowsSsse3 : copySwappedRowsScalar;
}();

#else

constexpr auto copySwappedRows = copySwappedRowsScalar;

#endif

}  // namespace

void copyPixels(const unsigned char* source, unsigned char* destination, int width, int height,
                bool swapRedBlue, bool flip) {
  if (width <= 0 || height <= 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  if (!swapRedBlue && !flip) {
    std::memcpy(destination, source, rowBytes * height);
    return;
  }
  if (swapRedBlue) {
    copySwappedRows(source, destination, width, height, flip);
    return;
  }
  for (int r = 0; r < height; r++)
    std::memcpy(destination + rowBytes * r, source + rowBytes * (height - 1 - r), rowBytes);
}
