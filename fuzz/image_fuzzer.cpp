// Fuzzes kwImage::load: every input is written to a file and loaded as an
// application would load it. The name ends in .tga, so that content FreeImage
// does not recognise is tried as TGA, the format without a magic number.
//
// The image keeps no texture (no OpenGL context is needed), and the pixel
// limit is lowered to 2^22 so that runs explore the decoders rather than the
// allocator; pictures declaring more are refused before decoding, as the
// default limit refuses theirs.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "graphics/kwimage.h"
#include "graphics/kwimagelimit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwSetImagePixelLimit(std::uint64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kwfuzz::writeInput("input.tga", data, size);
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
