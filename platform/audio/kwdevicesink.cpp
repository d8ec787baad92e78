// The device output over RtAudio 5: the default output of the first system
// other than JACK (ALSA, then PulseAudio, in RtAudio's order) that has one.
// JACK has an output of its own beside this one: RtAudio's JACK back end
// closes its client from inside libjack's shutdown handling, which can end
// the process when the server dies.
#include <RtAudio.h>

#include <vector>

#include "platform/audio/kwaudiosink.h"
#include "platform/log/kwlogcore.h"

namespace {

class DeviceSink final : public kwAudioSink {
 public:
  explicit DeviceSink(const kwAudioSinkOptions& options)
      : render_(options.render), user_(options.user) {}

  // Closes the stream without stopping it first: closing a running stream
  // stops its callback (ALSA and PulseAudio join their thread).
  ~DeviceSink() override {
    if (!audio_) return;
    kwLogCerrCapture rtAudioSays(KW_LOG_VERBOSE);
    try {
      if (audio_->isStreamOpen()) audio_->closeStream();
    } catch (const RtAudioError&) {
    }
  }

  int rate() const override { return rate_; }
  bool silent() const override { return false; }

  // Opens the first system with an output device. False when none has one
  // or opening failed; *busy when a device was there but refused.
  bool open(const kwAudioSinkOptions& options, bool* busy) {
    // What RtAudio and ALSA say while looking is verbose: the caller says
    // once when no output was found.
    kwAudioLibrariesToLog();
    kwLogCerrCapture rtAudioSays(KW_LOG_VERBOSE);
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api api : apis) {
      if (api == RtAudio::UNIX_JACK || api == RtAudio::RTAUDIO_DUMMY) continue;
      if (openOn(api, options, busy)) return true;
    }
    return false;
  }

 private:
  static int callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus,
                      void* self) {
    auto* sink = static_cast<DeviceSink*>(self);
    sink->render_(static_cast<float*>(output), static_cast<int>(frames), sink->user_);
    return 0;
  }

  bool openOn(RtAudio::Api api, const kwAudioSinkOptions& options, bool* busy) {
    try {
      auto audio = std::make_unique<RtAudio>(api);
      if (audio->getDeviceCount() == 0) return false;
      RtAudio::StreamParameters parameters;
      parameters.deviceId = audio->getDefaultOutputDevice();
      parameters.nChannels = 2;
      const RtAudio::DeviceInfo info = audio->getDeviceInfo(parameters.deviceId);
      if (!info.probed) {
        *busy = true;
        return false;
      }
      if (info.outputChannels < 2) return false;
      rate_ = info.preferredSampleRate > 0 ? static_cast<int>(info.preferredSampleRate)
                                           : options.preferredRate;
      RtAudio::StreamOptions streamOptions;
      streamOptions.numberOfBuffers = 4;
      streamOptions.streamName = options.name;
      unsigned int bufferFrames = static_cast<unsigned int>(options.blockFrames);
      audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(rate_),
                        &bufferFrames, &DeviceSink::callback, this, &streamOptions);
      audio_ = std::move(audio);
      audio_->startStream();
      return true;
    } catch (const RtAudioError&) {
      *busy = true;
      return false;
    }
  }

  kwAudioRender render_;
  void* user_;
  int rate_ = 0;
  std::unique_ptr<RtAudio> audio_;
};

}  // namespace

std::unique_ptr<kwAudioSink> kwOpenDeviceSink(const kwAudioSinkOptions& options, bool* busy) {
  bool refused = false;
  auto sink = std::make_unique<DeviceSink>(options);
  const bool opened = sink->open(options, &refused);
  if (busy) *busy = refused;
  if (!opened) return nullptr;
  return sink;
}
