// Recording at 1280 x 720, in the same run as its baselines:
//   - BM_RecordMp4 records 300 drawn frames to .mp4 through the recorder
//     (the frame loop's own hooks, the stepped sound, the encoder thread);
//     BM_PipeToFfmpeg draws the same frames, reads each with glReadPixels and
//     writes it to the ffmpeg program, which encodes with the same H.264
//     settings (no sound: the recording's silent AAC track is its own cost).
//     Goal: the recording at most 1.1x the pipe.
//   - BM_ReadPlain and BM_ReadRing: what reading a frame costs the frame loop
//     (the read alone, manual time), glReadPixels into memory against the
//     recorder's way, a read into one of four pixel buffers and the mapping
//     of the one read the frame before. Goal: the ring at least 1.5x faster.
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchframe.h"
#include "graphics/kwgraphicsstate.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/record/kwencoder.h"
#include "runtime/kwrecorder.h"
#include "runtime/kwruntimestate.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 300;

void drawFrame(int i) {
  glClearColor(0.1f, 0.1f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int k = 0; k < 40; k++) {
    kwSetColor((k * 37) % 255, (k * 91 + i) % 255, (k * 53) % 255);
    kwDrawCircle(static_cast<float>((k * 97 + i * 5) % kWidth), static_cast<float>((k * 61 + i * 3) % kHeight), 40);
  }
}

std::string outPath(const char* name) { return std::string("/tmp/kitewire-record-bench-") + name; }

void BM_RecordMp4(benchmark::State& state) {
  for (auto _ : state) {
    kwStartRecording(outPath("recorder.mp4"), 60);
    for (int i = 0; i < kFrames; i++) {
      kwRecorderBeforeFrame();
      kwAudioStepFrame();
      kwRecorderBeforeDraw();
      drawFrame(i);
      kwRecorderAfterDraw(i);
      glutSwapBuffers();
      kwRuntime().frameNum++;
    }
    kwStopRecording();
    kwAudioStepFrame();
    kwRecorderAfterDraw(kFrames);
  }
}

void BM_PipeToFfmpeg(benchmark::State& state) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt bgra -s 1280x720 -r 60 -i - "
        "-vf vflip -c:v libx264 -preset " + std::string(kwRecordX264Preset) + " -crf " + kwRecordX264Crf +
        " -g 15 -pix_fmt yuv420p -movflags frag_keyframe+empty_moov+default_base_moof " + outPath("pipe.mp4");
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) {
      state.SkipWithError("ffmpeg did not start");
      return;
    }
    for (int i = 0; i < kFrames; i++) {
      drawFrame(i);
      glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
      std::fwrite(pixels.data(), 1, pixels.size(), pipe);
      glutSwapBuffers();
    }
    if (pclose(pipe) != 0) state.SkipWithError("ffmpeg failed");
  }
}

void BM_ReadPlain(benchmark::State& state) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  int i = 0;
  for (auto _ : state) {
    drawFrame(i++);
    const auto start = std::chrono::steady_clock::now();
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels[pixels.size() / 2]);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    glutSwapBuffers();
  }
}

void BM_ReadRing(benchmark::State& state) {
  GLuint buffers[4];
  glGenBuffers(4, buffers);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(kWidth) * kHeight * 4;
  for (GLuint buffer : buffers) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  int i = 0;
  bool mapped[4] = {};
  for (auto _ : state) {
    drawFrame(i);
    const auto start = std::chrono::steady_clock::now();
    const int now = i % 4, last = (i + 3) % 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[now]);
    if (mapped[now]) glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    mapped[now] = false;
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (i > 0) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[last]);
      const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
      benchmark::DoNotOptimize(data);
      mapped[last] = data != nullptr;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    glutSwapBuffers();
    i++;
  }
  for (int k = 0; k < 4; k++) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[k]);
    if (mapped[k]) glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(4, buffers);
}

BENCHMARK(BM_RecordMp4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PipeToFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadPlain)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ReadRing)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  kwSetupOpenGL(kWidth, kHeight, KW_WINDOW);
  glutDisplayFunc([] {});
  glViewport(0, 0, kWidth, kHeight);
  kwSetupScreenForWindow(kWidth, kHeight);
  kwAudioStepStart(60);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
