// Which output the system's sound goes to: the stepped clock under a fixed
// step, else JACK when a server answers, else a device through RtAudio. The
// outputs themselves are the files beside this.
#include "platform/audio/kwaudiosink.h"

#include <chrono>
#include <thread>

#include "platform/audio/kwaudiostep.h"

std::unique_ptr<kwAudioSink> kwOpenSystemSink(const kwAudioSinkOptions& options) {
  if (kwAudioStepActive()) return kwOpenStepSink(options);
  for (int attempt = 0; attempt < 3; attempt++) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool jackBusy = false;
    bool deviceBusy = false;
    if (auto sink = kwOpenJackSink(options, &jackBusy)) return sink;
    if (!jackBusy) {
      if (auto sink = kwOpenDeviceSink(options, &deviceBusy)) return sink;
    }
    if (!jackBusy && !deviceBusy) return nullptr;
  }
  return nullptr;
}
