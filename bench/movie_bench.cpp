// kwVideoPlayer's frames per second against the ffmpeg command-line tool, in
// the same run, on H.264 movies made by the tool at start (640 x 480 and
// 1920 x 1080, 90 frames each):
//   - BM_PlayerUpdate: every frame decoded and drawn through update() with
//     the texture off, the movie clock stepped one frame per update;
//   - BM_FfmpegToolDecode: `ffmpeg -i movie -pix_fmt argb -f null -`, which
//     decodes and converts every frame to ARGB with all cores;
//   - BM_ConvertAndUpload: the cost of one new frame once drawn with the
//     texture on (ARGB to RGB, then the upload).
// Goal: the player's frames per second at least 0.8 of the tool's.
// BM_PlayerUpdate also counts the heap allocations per frame of the whole
// process while playing (malloc and its kin): the framework's own frame path
// allocates nothing; what remains is FFmpeg's, which reads each packet into a
// new buffer and allocates small reference records for every frame its
// decoding threads hand over.
// Run with a display: bash scripts/with-test-servers.sh ./build/bench/movie_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchframe.h"
#include "kitewire.h"
#include "platform/movie/kwmovie.h"
#include "support/kwalloccount.h"

namespace {

constexpr int kFrames = 90;
constexpr double kFps = 30.0;

std::string folder;
double movieNow = 0.0;
double movieClock() { return movieNow; }

std::string moviePath(int w, int h) {
  return folder + "/bench-" + std::to_string(w) + "x" + std::to_string(h) + ".mp4";
}

bool makeMovie(int w, int h) {
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=" +
      std::to_string(w) + "x" + std::to_string(h) + ":rate=30:duration=3 -c:v libx264 " +
      "-preset veryfast -crf 23 -g 30 -pix_fmt yuv420p " + moviePath(w, h);
  return std::system(command.c_str()) == 0;
}

void BM_PlayerUpdate(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  kwMovieSetClock(movieClock);
  kwVideoPlayer player;
  player.setUseTexture(false);
  if (!player.loadMovie(moviePath(w, h))) {
    state.SkipWithError("no movie");
    return;
  }
  player.setLoopState(0);
  long frames = 0;
  long allocated = 0;
  for (auto _ : state) {
    // One pass over the movie, from the start.
    state.PauseTiming();
    player.stop();
    player.setPosition(0);
    player.update();
    movieNow = 0.0;
    player.play();
    player.setLoopState(0);
    // The first frames after a seek fill the decoder's pools.
    for (int i = 1; i < 10; i++) {
      movieNow += 1.0 / kFps;
      player.update();
    }
    const long before = kwtest::processAllocations();
    state.ResumeTiming();
    for (int i = 10; i < kFrames; i++) {
      movieNow += 1.0 / kFps;
      player.update();
      if (player.isFrameNew()) frames++;
    }
    state.PauseTiming();
    allocated += kwtest::processAllocations() - before;
    state.ResumeTiming();
  }
  kwMovieSetClock(nullptr);
  state.counters["allocations/frame"] =
      static_cast<double>(allocated) / (static_cast<double>(state.iterations()) * (kFrames - 10));
  state.SetItemsProcessed(frames);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_FfmpegToolDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -i " + moviePath(w, h) +
                              " -pix_fmt argb -f null -";
  long frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    frames += kFrames;
  }
  state.SetItemsProcessed(frames);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_ConvertAndUpload(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<unsigned char> argb(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < argb.size(); i++) argb[i] = static_cast<unsigned char>(i * 13);
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  kwTexture texture;
  texture.allocate(w, h, GL_RGB);
  for (auto _ : state) {
    kwConvertArgbToRgb(argb.data(), rgb.data(), w, h);
    texture.loadData(rgb.data(), w, h, GL_RGB);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ConvertOnly(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<unsigned char> argb(static_cast<size_t>(w) * h * 4, 7);
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (auto _ : state) {
    kwConvertArgbToRgb(argb.data(), rgb.data(), w, h);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * argb.size());
}

BENCHMARK(BM_FfmpegToolDecode)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlayerUpdate)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ConvertOnly)->Apply(kwbench::pictureSizes);
BENCHMARK(BM_ConvertAndUpload)->Apply(kwbench::pictureSizes);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/kitewire-movie-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  folder = pattern;
  if (!makeMovie(640, 480) || !makeMovie(1920, 1080)) return 1;
  kwSetupOpenGL(640, 480, KW_WINDOW);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf " + folder).c_str());
  return 0;
}
