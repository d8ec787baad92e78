// Fuzzes the sound-file decoders with arbitrary bytes: open, decode to the
// end, seek (exactly, as streams and loops do) and decode again. Any crash,
// hang, leak or sanitizer report is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/kwaudiodecoder.h"

namespace {

// The decoders read files by path: each input goes into one file per process.
const std::string& inputPath() {
  static const std::string path = "/tmp/kwsound-fuzz-" + std::to_string(getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::unique_ptr<kwAudioDecoder> decoder = kwAudioDecoder::open(inputPath());
  if (!decoder) return 0;
  std::vector<float> frames(1024 * 2);
  // Bounded, so that a file announcing hours of sound does not stall the run.
  for (int chunk = 0; chunk < 256 && decoder->read(frames.data(), 1024) > 0; chunk++) {
  }
  const std::uint64_t length = decoder->frames();
  for (std::uint64_t target : {length / 2, length, std::uint64_t{0}}) {
    if (decoder->seek(target)) decoder->read(frames.data(), 1024);
  }
  return 0;
}
