// The frame loop's own cost: an empty Kitewire application's unthrottled
// frame rate against a bare freeglut clear-and-swap loop at the same window
// size, in interleaved rounds, reported as a ratio; the same on the
// fixed-step clock of a headless run (KITEWIRE_FIXED_STEP, 1000 frames); and
// the rate a 60 fps limit gives. Each measurement runs this program again as a child on the
// current display (the loop never returns, so each needs a process of its
// own) and reports frames per second as counters.
//
// Run under a display: bash scripts/with-test-servers.sh ./build/bench/frame_loop_bench
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kitewire.h"

namespace {

constexpr int kWarmupFrames = 20;

// ---------------------------------------------------------------------------
// Children: each displays warm-up frames, then `frames` timed frames, prints
// "<seconds> <frames>" and exits.
// ---------------------------------------------------------------------------

int timedFrames = 0;
int startMillis = 0;

void reportAndExit(int framesDone) {
  const double seconds = (glutGet(GLUT_ELAPSED_TIME) - startMillis) / 1000.0;
  std::printf("%f %d\n", seconds, framesDone);
  std::fflush(stdout);
  std::_Exit(0);
}

class EmptyApp : public kwSimpleApp {
public:
  explicit EmptyApp(int targetRate) : targetRate_(targetRate) {}
  void setup() override { kwSetFrameRate(targetRate_); }
  void update() override {
    const int frame = kwGetFrameNum();
    // The wall clock, also when the loop runs on the fixed-step clock.
    if (frame == kWarmupFrames && startMillis == 0) startMillis = glutGet(GLUT_ELAPSED_TIME);
    if (frame == kWarmupFrames + timedFrames) reportAndExit(timedFrames);
  }

private:
  int targetRate_;
};

int bareFrame = 0;

void bareDisplay() {
  glViewport(0, 0, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  glClearColor(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glutSwapBuffers();
  bareFrame++;
}

void bareIdle() {
  if (bareFrame == kWarmupFrames && startMillis == 0) startMillis = glutGet(GLUT_ELAPSED_TIME);
  if (bareFrame == kWarmupFrames + timedFrames) reportAndExit(timedFrames);
  glutPostRedisplay();
}

int runChild(const char* mode, int frames) {
  timedFrames = frames;
  if (std::strcmp(mode, "bare") == 0) {
    char name[] = "kitewire";
    char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutCreateWindow("");
    glutDisplayFunc(bareDisplay);
    glutIdleFunc(bareIdle);
    glutMainLoop();
    return 0;
  }
  // "fixed": a headless run's pace, unpaced on the fixed-step clock.
  if (std::strcmp(mode, "fixed") == 0) setenv("KITEWIRE_FIXED_STEP", "60", 1);
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new EmptyApp(std::strcmp(mode, "limit60") == 0 ? 60 : 0));
  return 0;
}

// ---------------------------------------------------------------------------
// Benchmarks: run children and take their own measurements of the timed frames.
// ---------------------------------------------------------------------------

struct Measurement {
  double seconds = 0;
  long frames = 0;
};

// Runs one child loop; false when it did not report.
bool runChildLoop(const char* mode, int frames, Measurement& total) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
  const std::string command =
      std::string(self) + " --child " + mode + " " + std::to_string(frames);
  FILE* child = popen(command.c_str(), "r");
  double seconds = 0;
  int framesDone = 0;
  const bool parsed = child && std::fscanf(child, "%lf %d", &seconds, &framesDone) == 2;
  if (child) pclose(child);
  if (!parsed || seconds <= 0) return false;
  total.seconds += seconds;
  total.frames += framesDone;
  return true;
}

// The empty application in one mode against the bare loop, in interleaved
// rounds so that both see the same load on a shared machine. ratio is the
// empty application's frame rate over the bare loop's (1 means no cost).
void emptyAppAgainstBareLoop(benchmark::State& state, const char* mode, int frames) {
  const int rounds = static_cast<int>(state.range(0));
  Measurement bare, kitewire;
  for (auto _ : state) {
    for (int round = 0; round < rounds; round++) {
      if (!runChildLoop("bare", frames, bare) || !runChildLoop(mode, frames, kitewire)) {
        state.SkipWithError("a child loop did not report (is DISPLAY set?)");
        return;
      }
    }
    state.SetIterationTime(kitewire.seconds);
  }
  const double bareFps = bare.frames / bare.seconds;
  const double kitewireFps = kitewire.frames / kitewire.seconds;
  state.counters["bare_fps"] = bareFps;
  state.counters["kitewire_fps"] = kitewireFps;
  state.counters["ratio"] = kitewireFps / bareFps;
}

void BM_EmptyAppAgainstBareLoop(benchmark::State& state) {
  emptyAppAgainstBareLoop(state, "unlimited", 600);
}

// A headless run under KITEWIRE_FIXED_STEP, 1000 frames a round.
void BM_FixedStepAgainstBareLoop(benchmark::State& state) {
  emptyAppAgainstBareLoop(state, "fixed", 1000);
}

void BM_KitewireEmptyAppLimited60(benchmark::State& state) {
  Measurement limited;
  for (auto _ : state) {
    if (!runChildLoop("limit60", 120, limited)) {
      state.SkipWithError("the child loop did not report (is DISPLAY set?)");
      return;
    }
    state.SetIterationTime(limited.seconds);
  }
  state.counters["fps"] = limited.frames / limited.seconds;
}

BENCHMARK(BM_EmptyAppAgainstBareLoop)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedStepAgainstBareLoop)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitewireEmptyAppLimited60)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
