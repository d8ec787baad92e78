#include "capture/capturemailbox.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/log/kwlogcore.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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
    kwLogOut(KW_LOG_ERROR, "ERROR: SampleCB() - buffer sizes do not match\n");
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

// AVX-512 with byte permutes: one vector holds 21 whole pixels and the first
// byte of the next, so each step permutes 64 bytes, stores them and moves on
// by 63; the next store overwrites the one stray byte. The last pixels of a
// row go through masked loads and stores, which touch nothing beyond the row.
struct PermuteIndex {
  alignas(64) unsigned char bytes[64];
  PermuteIndex() {
    for (int k = 0; k < 64; k++) {
      const int from = 3 * (k / 3) + 2 - k % 3;
      bytes[k] = static_cast<unsigned char>(from < 64 ? from : 63);
    }
  }
};
const PermuteIndex kPermuteIndex;

// The zero-masking form with every byte selected: GCC 12 warns on the plain
// form's undefined pass-through vector.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i permuteBytes(__m512i index,
                                                                                   __m512i bytes) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, bytes);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void copySwappedRowAvx512(
    const unsigned char* source, unsigned char* destination, int count) {
  const __m512i index = _mm512_load_si512(kPermuteIndex.bytes);
  int done = 0;
  // A full vector reads and writes one byte of the pixel after the 21st.
  for (; done + 22 <= count; done += 21) {
    _mm512_storeu_si512(destination, permuteBytes(index, _mm512_loadu_si512(source)));
    source += 63;
    destination += 63;
  }
  const int rest = count - done;
  if (rest > 0) {
    const __mmask64 bytes = (__mmask64{1} << (rest * 3)) - 1;
    _mm512_mask_storeu_epi8(destination, bytes,
                            permuteBytes(index, _mm512_maskz_loadu_epi8(bytes, source)));
  }
}

#endif

}  // namespace

std::vector<pixelRowSwap> pixelRowSwaps() {
  std::vector<pixelRowSwap> swaps = {{"scalar", copySwappedRowScalar}};
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) swaps.push_back({"ssse3", copySwappedRowSsse3});
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
    swaps.push_back({"avx512vbmi", copySwappedRowAvx512});
#endif
  return swaps;
}

namespace {
const auto copySwappedRow = pixelRowSwaps().back().copy;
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
    if (swapRedBlue) {
      copySwappedRow(from, destination + rowBytes * r, width);
    } else {
      std::memcpy(destination + rowBytes * r, from, rowBytes);
    }
  }
}
