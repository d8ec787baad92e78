// kwTexture::loadData of one RGB frame against a plain glTexSubImage2D of the
// same data into a texture of the same target and storage, in the same run.
// Each iteration ends with glFinish, so the upload itself is timed. The
// framework's call should cost nothing measurable on top (ratio >= 0.95).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "benchframe.h"
#include "kitewire.h"

namespace {

void BM_KwTextureLoadData(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<unsigned char> data = kwbench::rgbFrame(w, h);
  kwTexture texture;
  texture.allocate(w, h, GL_RGB);
  for (auto _ : state) {
    texture.loadData(data.data(), w, h, GL_RGB);
    glFinish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_RawTexSubImage2D(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<unsigned char> data = kwbench::rgbFrame(w, h);
  // The same target and storage size the framework's texture reserves.
  kwTexture reference;
  reference.allocate(w, h, GL_RGB);
  const GLenum target = reference.textureTarget;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  glTexImage2D(target, 0, GL_RGB, reference.allocatedWidth, reference.allocatedHeight, 0, GL_RGB,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    glTexSubImage2D(target, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, data.data());
    glFinish();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDeleteTextures(1, &name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

BENCHMARK(BM_RawTexSubImage2D)->Apply(kwbench::pictureSizes);
BENCHMARK(BM_KwTextureLoadData)->Apply(kwbench::pictureSizes);

}  // namespace

int main(int argc, char** argv) {
  kwSetupOpenGL(640, 480, KW_WINDOW);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
