// Fuzzes kwImage::load: every input is written to a file and loaded as an
// application would load it. The name ends in .tga, so that content of no
// known signature is tried as TGA, the format without a magic number. An
// input that starts with "ext:NAME\n" (NAME of one to eight lower-case
// letters and digits) is the rest of it in a file named input.NAME: that is
// how the other formats told by their name alone (WBMP, PICT, refused) are
// reached.
//
// The image keeps no texture (no OpenGL context is needed), and the pixel
// limit is lowered to 2^22 so that runs explore the decoders rather than the
// allocator; pictures declaring more are refused before decoding, as the
// default limit refuses theirs.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzzinput.h"
#include "graphics/kwimage.h"
#include "graphics/kwimagelimit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwSetImagePixelLimit(std::uint64_t{1} << 22);
  return 0;
}

namespace {

// The file name an input asks for, and where its picture starts.
std::string nameOf(const uint8_t*& data, size_t& size) {
  constexpr size_t kLongest = 8;
  if (size < 6 || std::memcmp(data, "ext:", 4) != 0) return "input.tga";
  size_t end = 4;
  while (end < size && end - 4 <= kLongest &&
         (std::islower(data[end]) || std::isdigit(data[end]))) {
    end++;
  }
  if (end == 4 || end == size || end - 4 > kLongest || data[end] != '\n') return "input.tga";
  const std::string name = "input." + std::string(data + 4, data + end);
  data += end + 1;
  size -= end + 1;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = nameOf(data, size);
  const std::string path = kwfuzz::writeInput(name, data, size);
  kwImage image;
  image.setUseTexture(false);
  image.load(path);
  // Every byte of the pixel buffer must be readable.
  if (const unsigned char* pixels = image.getPixels()) {
    const size_t bytes = static_cast<size_t>(image.width) * image.height * (image.bpp / 8);
    volatile unsigned sum = 0;
    for (size_t i = 0; i < bytes; i++) sum = sum + pixels[i];
  }
  return 0;
}
