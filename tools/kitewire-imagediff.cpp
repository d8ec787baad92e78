// kitewire-imagediff: compares a screenshot with a reference image.
//
//   kitewire-imagediff [--tolerance T] ACTUAL REFERENCE [DIFFERENCE.png]
//
// Both images are read with FreeImage and compared as 8-bit RGBA, channel by
// channel: a pixel differs when any channel differs by more than T (default
// 0). On a difference it prints how many pixels differ and where the first
// one is (x, y from the top-left corner), writes a difference image when a
// path is given (differing pixels red, the others the reference, faded), and
// exits with 1. Exit 0: the images match; 2: an image could not be read.
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Loads any format FreeImage reads as 32-bit BGRA; null on failure.
FIBITMAP* loadRgba(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return nullptr;
  FIBITMAP* loaded = FreeImage_Load(format, path, 0);
  if (!loaded) return nullptr;
  FIBITMAP* rgba = FreeImage_ConvertTo32Bits(loaded);
  FreeImage_Unload(loaded);
  return rgba;
}

int usage() {
  std::fprintf(stderr, "usage: kitewire-imagediff [--tolerance T] ACTUAL REFERENCE [DIFFERENCE.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int tolerance = 0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--tolerance") == 0) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || value < 0 || value > 255) return usage();
    tolerance = static_cast<int>(value);
    first = 3;
  }
  if (argc - first < 2 || argc - first > 3) return usage();
  const char* actualPath = argv[first];
  const char* referencePath = argv[first + 1];
  const char* differencePath = argc - first == 3 ? argv[first + 2] : nullptr;

  FreeImage_Initialise(FALSE);
  FIBITMAP* actual = loadRgba(actualPath);
  FIBITMAP* reference = loadRgba(referencePath);
  int status = 0;
  if (!actual || !reference) {
    std::printf("kitewire-imagediff: cannot read %s\n", !actual ? actualPath : referencePath);
    status = 2;
  } else {
    const unsigned width = FreeImage_GetWidth(actual), height = FreeImage_GetHeight(actual);
    if (width != FreeImage_GetWidth(reference) || height != FreeImage_GetHeight(reference)) {
      std::printf("kitewire-imagediff: %s is %ux%u, %s is %ux%u\n", actualPath, width, height,
                  referencePath, FreeImage_GetWidth(reference), FreeImage_GetHeight(reference));
      status = 1;
    } else {
      FIBITMAP* difference = differencePath ? FreeImage_Allocate(width, height, 24) : nullptr;
      long differing = 0;
      unsigned firstX = 0, firstY = 0;
      // FreeImage's rows run bottom-up: scan from the top so "first" reads naturally.
      for (unsigned top = 0; top < height; ++top) {
        const unsigned row = height - 1 - top;
        const BYTE* a = FreeImage_GetScanLine(actual, row);
        const BYTE* r = FreeImage_GetScanLine(reference, row);
        BYTE* d = difference ? FreeImage_GetScanLine(difference, row) : nullptr;
        for (unsigned x = 0; x < width; ++x, a += 4, r += 4) {
          bool differs = false;
          for (int c = 0; c < 4; ++c) differs |= std::abs(int(a[c]) - int(r[c])) > tolerance;
          if (differs && differing++ == 0) firstX = x, firstY = top;
          if (d) {
            for (int c = 0; c < 3; ++c) d[c] = differs ? (c == FI_RGBA_RED ? 255 : 0) : 128 + r[c] / 2;
            d += 3;
          }
        }
      }
      if (differing > 0) {
        std::printf("kitewire-imagediff: %ld of %lu pixels differ by more than %d; the first at (%u, %u)\n",
                    differing, static_cast<unsigned long>(width) * height, tolerance, firstX, firstY);
        if (difference) {
          if (FreeImage_Save(FIF_PNG, difference, differencePath, 0)) {
            std::printf("kitewire-imagediff: difference image %s\n", differencePath);
          } else {
            std::printf("kitewire-imagediff: cannot write %s\n", differencePath);
          }
        }
        status = 1;
      }
      if (difference) FreeImage_Unload(difference);
    }
  }
  if (actual) FreeImage_Unload(actual);
  if (reference) FreeImage_Unload(reference);
  FreeImage_DeInitialise();
  return status;
}
