// The spectrum of what the mixer made: FFTW over the latest samples of the
// left channel, on the main thread. Plans for every size are made when the
// system opens, so a reading allocates nothing.
#include <cmath>

#include "platform/audio/kwaudioengineinternal.h"

namespace kwaudio {

void makeSpectrumPlans() {
  sys.fftIn = fftwf_alloc_real(kSpectrumRing);
  sys.fftOut = fftwf_alloc_complex(kSpectrumRing / 2 + 1);
  for (int size = 128, k = 0; size <= kSpectrumRing; size *= 2, k++) {
    sys.plans[k] = fftwf_plan_dft_r2c_1d(size, sys.fftIn, sys.fftOut, FFTW_ESTIMATE);
  }
  sys.hann.resize(kSpectrumRing);
  for (int n = 0; n < kSpectrumRing; n++) {
    sys.hann[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * n / kSpectrumRing));
  }
}

void freeSpectrumPlans() {
  for (fftwf_plan& plan : sys.plans) {
    if (plan) fftwf_destroy_plan(plan);
    plan = nullptr;
  }
  fftwf_free(sys.fftIn);
  fftwf_free(sys.fftOut);
  sys.fftIn = nullptr;
  sys.fftOut = nullptr;
}

}  // namespace kwaudio

using namespace kwaudio;

void kwAudioGetSpectrum(float* magnitudes, int count) {
  if (!sys.open || count < 64 || count > kMaxSpectrum) return;
  const int size = count * 2;
  int plan = 0;
  while ((128 << plan) < size) plan++;
  const int stride = kSpectrumRing / size;
  const std::uint64_t written = sys.spectrumWritten.load(std::memory_order_acquire);
  const std::uint64_t first = written + kSpectrumRing - static_cast<std::uint64_t>(size);
  for (int n = 0; n < size; n++) {
    const float sample =
        sys.spectrumRing[(first + n) % kSpectrumRing].load(std::memory_order_relaxed);
    sys.fftIn[n] = sample * sys.hann[n * stride];
  }
  fftwf_execute(sys.plans[plan]);
  // A Hann window keeps half of a sine's amplitude and a real transform shows
  // half of it in each of two bins: size / 4 for a full-scale sine.
  const float scale = 4.0f / static_cast<float>(size);
  for (int k = 0; k < count; k++) {
    magnitudes[k] = scale * std::hypot(sys.fftOut[k][0], sys.fftOut[k][1]);
  }
}
