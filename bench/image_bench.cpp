// kwImage::load of a 1024 x 768 RGB PNG against FreeImage_Load plus
// FreeImage_ConvertToRawBits of the same file, in the same run. The image also
// swaps red and blue and uploads its texture (glFinish ends each iteration,
// so the upload is counted); the aim is a ratio of at most 1.3.
#include <FreeImage.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kitewire.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
std::string picturePath;

// A picture with smooth areas and some noise, as photographs compress.
void writePicture(const std::string& path) {
  FIBITMAP* bitmap = FreeImage_Allocate(kWidth, kHeight, 24);
  unsigned seed = 1;
  for (int y = 0; y < kHeight; y++) {
    BYTE* row = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < kWidth; x++) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 15);
      row[x * 3 + 0] = static_cast<BYTE>((x / 4 + noise) & 255);
      row[x * 3 + 1] = static_cast<BYTE>((y / 3 + noise) & 255);
      row[x * 3 + 2] = static_cast<BYTE>(((x + y) / 7) & 255);
    }
  }
  FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT);
  FreeImage_Unload(bitmap);
}

void BM_FreeImageLoadAndRawBits(benchmark::State& state) {
  std::vector<unsigned char> pixels(kWidth * kHeight * 3);
  for (auto _ : state) {
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, picturePath.c_str(), 0);
    FreeImage_ConvertToRawBits(pixels.data(), bitmap, kWidth * 3, 24, 0xFF0000, 0x00FF00, 0x0000FF,
                               TRUE);
    FreeImage_Unload(bitmap);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_KwImageLoad(benchmark::State& state) {
  kwImage image;
  for (auto _ : state) {
    image.load(picturePath);
    glFinish();
  }
  if (image.width != kWidth) state.SkipWithError("the picture did not load");
}

BENCHMARK(BM_FreeImageLoadAndRawBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KwImageLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kwSetupOpenGL(640, 480, KW_WINDOW);
  kwImage starter;  // starts FreeImage
  char folder[] = "/tmp/kw-image-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  picturePath = std::string(folder) + "/picture.png";
  writePicture(picturePath);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(picturePath.c_str());
  rmdir(folder);
  return 0;
}
