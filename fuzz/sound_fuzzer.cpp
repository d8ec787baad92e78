// Fuzzes the sound-file loading that kwSoundPlayer goes through: every input
// is written to a file, opened by the decoders, decoded to the end, sought
// (exactly, as streams and loops seek) and decoded again; then loaded whole
// as a sample by the engine (offline, so nothing plays), as a header that
// declares more than the file holds must not make it allocate what it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "platform/audio/kwaudiodecoder.h"
#include "platform/audio/kwaudioengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kwfuzz::writeInput("input.sound", data, size);
  {
    std::unique_ptr<kwAudioDecoder> decoder = kwAudioDecoder::open(path);
    if (!decoder) return 0;
    std::vector<float> frames(1024 * 2);
    // Bounded, so that a file announcing hours of sound does not stall the run.
    for (int chunk = 0; chunk < 256 && decoder->read(frames.data(), 1024) > 0; chunk++) {
    }
    const std::uint64_t length = decoder->frames();
    for (std::uint64_t target : {length / 2, length, std::uint64_t{0}}) {
      if (decoder->seek(target)) decoder->read(frames.data(), 1024);
    }
  }
  // Opened once, closed at exit before the leak check looks.
  static const bool opened = [] {
    kwAudioSetOutput(kwAudioOutput::offline);
    kwAudioOpen(1);
    std::atexit(kwAudioClose);
    return true;
  }();
  (void)opened;
  const kwAudioSound sound = kwAudioCreateSound(path.c_str(), false);
  kwAudioReleaseSound(sound);
  float out[2];
  kwAudioRenderOffline(out, 1);  // the mixer lets go of it
  kwAudioUpdate();               // and it is freed
  return 0;
}
