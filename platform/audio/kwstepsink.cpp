// The stepped output: the frame loop pulls it once a frame through the
// stepped clock (kwaudiostep.h), on the main thread, for exactly that frame's
// share of time. Nothing reaches a device.
#include "platform/audio/kwaudiosink.h"
#include "platform/audio/kwaudiostep.h"

namespace {

class StepSink final : public kwAudioSink {
 public:
  explicit StepSink(const kwAudioSinkOptions& options)
      : render_(options.render), user_(options.user) {
    kwAudioStepAddSource(&StepSink::pull, this);
  }

  ~StepSink() override { kwAudioStepRemoveSource(&StepSink::pull, this); }

  int rate() const override { return kwAudioStepRate(); }
  bool silent() const override { return true; }
  bool stepped() const override { return true; }

 private:
  static void pull(float* stereo, int frames, void* self) {
    auto* sink = static_cast<StepSink*>(self);
    sink->render_(stereo, frames, sink->user_);
  }

  kwAudioRender render_;
  void* user_;
};

}  // namespace

std::unique_ptr<kwAudioSink> kwOpenStepSink(const kwAudioSinkOptions& options) {
  return std::make_unique<StepSink>(options);
}
