// Recording at 1280 x 720, in the same run as its baselines:
//   - BM_RecordMp4 records 300 drawn frames to .mp4 through the recorder
//     (the frame loop's own hooks, the stepped sound, the encoder thread);
//     BM_PipeToFfmpeg draws the same frames, reads each with glReadPixels and
//     writes it to the ffmpeg program, which flips it and encodes it with the
//     same H.264 settings and a silent AAC track like the recording's.
//     Goal: the recording at most 1.1x the pipe. Both report cpu_s, the
//     processor time of the whole job (the ffmpeg program's included): on a
//     machine shared with other work that is the steadier figure.
//   - BM_ReadPlain and BM_ReadRing: what reading a frame back costs the frame
//     loop (manual time: the read alone), a plain glReadPixels into memory
//     against the recorder's own hook after draw (the read into the ring of
//     pixel buffers, the mapping of an earlier one, the hand-over to its
//     thread), whose writer here takes the pictures and does nothing, so that
//     the encoder never holds the loop up. Both read BGRA bytes, the window's own
//     layout. frame_ms is the whole frame, drawing and swap included.
//     Goal: the ring at least 1.5x faster. With argument 1, each read starts
//     once the frame is drawn (glFinish first, outside the time): the copy
//     alone, without the wait for the renderer that a read right after
//     drawing includes.
#include <GL/glew.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchframe.h"
#include "graphics/kwgraphicsstate.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/record/kwencoder.h"
#include "runtime/kwrecorder.h"
#include "runtime/kwrecording.h"
#include "runtime/kwruntimestate.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 300;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of this process and of the children it has waited for.
double cpuSeconds() {
  double seconds = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    seconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
  }
  return seconds;
}

void drawFrame(int i) {
  glClearColor(0.1f, 0.1f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int k = 0; k < 40; k++) {
    kwSetColor((k * 37) % 255, (k * 91 + i) % 255, (k * 53) % 255);
    kwDrawCircle(static_cast<float>((k * 97 + i * 5) % kWidth), static_cast<float>((k * 61 + i * 3) % kHeight), 40);
  }
}

std::string outPath(const char* name) { return std::string("/tmp/kitewire-record-bench-") + name; }

// One frame of the real loop's order, around draw.
void recordedFrame(int i) {
  kwRecorderBeforeFrame();
  kwAudioStepFrame();
  kwRecorderBeforeDraw();
  drawFrame(i);
  kwRecorderAfterDraw(i);
  glutSwapBuffers();
  kwRuntime().frameNum++;
}

// Ends a recording as the loop does: the last frame's sound, then the file.
void endRecorded(int frames) {
  kwStopRecording();
  kwAudioStepFrame();
  kwRecorderAfterDraw(frames);
}

void BM_RecordMp4(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    kwStartRecording(outPath("recorder.mp4"), 60);
    for (int i = 0; i < kFrames; i++) recordedFrame(i);
    endRecorded(kFrames);
    cpu += cpuSeconds() - before;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_PipeToFfmpeg(benchmark::State& state) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // The recording's settings: a keyframe each quarter second, fragmented
  // MP4, AAC at 160 kb/s at the stepped sound's rate.
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt bgra -s 1280x720 -r 60 -i - "
      "-f lavfi -i anullsrc=channel_layout=stereo:sample_rate=" + std::to_string(kwAudioStepRate()) +
      " -map 0:v -map 1:a -shortest -vf vflip -c:v libx264 -preset " + kwRecordX264Preset + " -crf " +
      kwRecordX264Crf + " -g 15 -pix_fmt yuv420p -c:a aac -b:a 160k "
      "-movflags frag_keyframe+empty_moov+default_base_moof " + outPath("pipe.mp4");
  double cpu = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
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
    cpu += cpuSeconds() - before;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_ReadPlain(benchmark::State& state) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  int i = 0;
  double frames = 0;
  for (auto _ : state) {
    const auto frame = Clock::now();
    drawFrame(i++);
    if (state.range(0)) glFinish();
    const auto start = Clock::now();
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels[pixels.size() / 2]);
    state.SetIterationTime(secondsSince(start));
    glutSwapBuffers();
    frames += secondsSince(frame) * 1000;
  }
  state.counters["frame_ms"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

// A writer that takes the pictures and does nothing with them, as the plain
// read leaves its pixels in memory: the read alone is compared.
class IdleWriter : public kwEncoder {
 public:
  bool addPicture(const unsigned char* pixels, int, std::string*) override {
    benchmark::DoNotOptimize(pixels);
    written_++;
    return true;
  }
  bool addSound(const float*, int, std::string*) override { return true; }
  bool finish(std::string*) override { return true; }
  long long picturesWritten() const override { return written_; }

 private:
  long long written_ = 0;
};

std::unique_ptr<kwEncoder> openIdle(const std::string&, const kwEncoderSettings&, std::string*) {
  return std::make_unique<IdleWriter>();
}

void BM_ReadRing(benchmark::State& state) {
  kwRecorderSetOpener(openIdle);
  kwStartRecording(outPath("ring.mkv"), 60);
  int i = 0;
  double frames = 0;
  for (auto _ : state) {
    const auto frame = Clock::now();
    kwRecorderBeforeFrame();
    kwAudioStepFrame();
    kwRecorderBeforeDraw();
    drawFrame(i);
    if (state.range(0)) glFinish();
    const auto start = Clock::now();
    kwRecorderAfterDraw(i);
    state.SetIterationTime(secondsSince(start));
    glutSwapBuffers();
    kwRuntime().frameNum++;
    i++;
    frames += secondsSince(frame) * 1000;
  }
  endRecorded(i);
  kwRecorderSetOpener(nullptr);
  state.counters["frame_ms"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RecordMp4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PipeToFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadPlain)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadRing)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Arg(0)->Arg(1);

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
