// The frame loop's own cost: an empty Kitewire application's unthrottled
// frame rate against a bare freeglut clear-and-swap loop at the same window
// size, and the rate a 60 fps limit gives. Each measurement runs this program
// again as a child on the current display (the loop never returns, so each
// needs a process of its own) and reports frames per second as a counter.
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
    if (frame == kWarmupFrames && startMillis == 0) startMillis = kwGetElapsedTimeMillis();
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
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new EmptyApp(std::strcmp(mode, "limit60") == 0 ? 60 : 0));
  return 0;
}

// ---------------------------------------------------------------------------
// Benchmarks: run a child and take its own measurement of the timed frames.
// ---------------------------------------------------------------------------

void runLoop(benchmark::State& state, const char* mode, int frames) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    state.SkipWithError("cannot find this program's own path");
    return;
  }
  const std::string command =
      std::string(self) + " --child " + mode + " " + std::to_string(frames);
  double totalSeconds = 0;
  long totalFrames = 0;
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    double seconds = 0;
    int framesDone = 0;
    const bool parsed = child && std::fscanf(child, "%lf %d", &seconds, &framesDone) == 2;
    if (child) pclose(child);
    if (!parsed || seconds <= 0) {
      state.SkipWithError("the child loop did not report (is DISPLAY set?)");
      return;
    }
    state.SetIterationTime(seconds);
    totalSeconds += seconds;
    totalFrames += framesDone;
  }
  state.counters["fps"] = totalFrames / totalSeconds;
  state.counters["us_per_frame"] = 1e6 * totalSeconds / totalFrames;
}

void BM_BareFreeglutClearSwap(benchmark::State& state) { runLoop(state, "bare", 600); }
void BM_KitewireEmptyApp(benchmark::State& state) { runLoop(state, "unlimited", 600); }
void BM_KitewireEmptyAppLimited60(benchmark::State& state) { runLoop(state, "limit60", 120); }

BENCHMARK(BM_BareFreeglutClearSwap)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitewireEmptyApp)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitewireEmptyAppLimited60)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
