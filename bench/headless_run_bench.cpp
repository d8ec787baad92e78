// A headless run's pace: an empty Kitewire application under
// KITEWIRE_FIXED_STEP (unpaced, on the fixed clock) against a bare freeglut
// clear-and-swap loop, 1000 frames each, interleaved round by round in the
// same run. Each loop runs as a child of this program on the current display
// and times its own frames on the steady clock after a warm-up.
//
// Run under a display: bash scripts/with-test-servers.sh ./build/bench/headless_run_bench
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kitewire.h"

namespace {

constexpr int kWarmupFrames = 20;
constexpr int kTimedFrames = 1000;

using Clock = std::chrono::steady_clock;
Clock::time_point start;

// Counts frames by the loop's own idle passes; prints "<seconds>" once the
// timed frames are done and leaves without the exit routine.
void countFrame(int frame) {
  if (frame == kWarmupFrames) start = Clock::now();
  if (frame == kWarmupFrames + kTimedFrames) {
    std::printf("%f\n", std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
    std::_Exit(0);
  }
}

class EmptyApp : public kwSimpleApp {
public:
  void update() override { countFrame(kwGetFrameNum()); }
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
  countFrame(bareFrame);
  glutPostRedisplay();
}

int runChild(const char* mode) {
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
  setenv("KITEWIRE_FIXED_STEP", "60", 1);
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new EmptyApp());
  return 0;
}

// Runs one child loop; its frames per second, or 0 when it did not report.
double childFramesPerSecond(const std::string& self, const char* mode) {
  FILE* child = popen((self + " --child " + mode).c_str(), "r");
  double seconds = 0;
  const bool parsed = child && std::fscanf(child, "%lf", &seconds) == 1;
  if (child) pclose(child);
  return parsed && seconds > 0 ? kTimedFrames / seconds : 0;
}

void BM_FixedStepAgainstBareLoop(benchmark::State& state) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    state.SkipWithError("cannot find this program's own path");
    return;
  }
  double bareTotal = 0, kitewireTotal = 0;
  for (auto _ : state) {
    const double bare = childFramesPerSecond(self, "bare");
    const double kitewire = childFramesPerSecond(self, "fixed");
    if (bare == 0 || kitewire == 0) {
      state.SkipWithError("a child loop did not report (is DISPLAY set?)");
      return;
    }
    bareTotal += bare;
    kitewireTotal += kitewire;
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["bare_fps"] = bareTotal / rounds;
  state.counters["fixed_step_fps"] = kitewireTotal / rounds;
  state.counters["ratio"] = kitewireTotal / bareTotal;
}

BENCHMARK(BM_FixedStepAgainstBareLoop)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
