// The cost of the sketching calls against what they stand for, in the same run.
//
// Transforms: 10,000 small rectangles, each drawn between kwPushMatrix,
// kwTranslate, kwRotate and kwPopMatrix through kwDrawRect, against the same
// bare OpenGL calls (glPushMatrix, glTranslatef, glRotatef, one GL_QUADS and
// glPopMatrix), in alternating rounds. ratio is the framework's time over
// bare OpenGL's (goal: at most 1.1). Every round ends with glFinish and times
// are wall-clock (llvmpipe rasterises on threads of its own); cpu_ratio is the
// same ratio over the drawing thread's CPU time alone.
//
// Noise: kwNoise(x, y) against glm::simplex called directly over the same
// points, in alternating rounds, timed by the thread's CPU clock (the work is
// the CPU's alone, and a shared machine's other load stays out of it); ratio
// is the framework's speed as a fraction of GLM's (goal: at least 0.9).
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <glm/gtc/noise.hpp>

#include "benchframe.h"
#include "kitewire.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

constexpr int kRectangles = 10000;

float rectX(int i) { return 10 + (i % 100) * 7.8f; }
float rectY(int i) { return 10 + (i / 100) * 5.8f; }
float rectAngle(int i) { return static_cast<float>(i % 360); }

void frameworkRectangles() {
  for (int i = 0; i < kRectangles; i++) {
    kwPushMatrix();
    kwTranslate(rectX(i), rectY(i));
    kwRotate(rectAngle(i));
    kwDrawRect(-2, -2, 4, 4);
    kwPopMatrix();
  }
}

void bareRectangles() {
  for (int i = 0; i < kRectangles; i++) {
    glPushMatrix();
    glTranslatef(rectX(i), rectY(i), 0);
    glRotatef(rectAngle(i), 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(-2, -2);
    glVertex2f(2, -2);
    glVertex2f(2, 2);
    glVertex2f(-2, 2);
    glEnd();
    glPopMatrix();
  }
}

void BM_TransformedRectanglesVersusBare(benchmark::State& state) {
  kwEnableFill();
  kwSetRectMode(KW_RECTMODE_CORNER);
  frameworkRectangles();
  bareRectangles();
  glFinish();
  Clock::duration framework{}, bare{};
  double frameworkCpu = 0, bareCpu = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const double startCpu = threadCpuNanos();
    frameworkRectangles();
    glFinish();
    const Clock::time_point middle = Clock::now();
    const double middleCpu = threadCpuNanos();
    bareRectangles();
    glFinish();
    framework += middle - start;
    bare += Clock::now() - middle;
    frameworkCpu += middleCpu - startCpu;
    bareCpu += threadCpuNanos() - middleCpu;
  }
  const double rectangles = static_cast<double>(kRectangles) * state.iterations();
  state.counters["framework_us"] = micros(framework) / rectangles;
  state.counters["bare_us"] = micros(bare) / rectangles;
  state.counters["ratio"] = micros(framework) / micros(bare);
  // The drawing thread's own CPU time, without llvmpipe's rasteriser threads.
  state.counters["cpu_ratio"] = frameworkCpu / bareCpu;
}
BENCHMARK(BM_TransformedRectanglesVersusBare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5);

constexpr int kPoints = 100000;

float pointX(int i) { return (i % 317) * 0.031f; }
float pointY(int i) { return (i / 317) * 0.029f; }

void BM_NoiseVersusGlmSimplex(benchmark::State& state) {
  double framework = 0, glm = 0;
  float sink = 0;
  for (auto _ : state) {
    const double start = threadCpuNanos();
    for (int i = 0; i < kPoints; i++) sink += kwNoise(pointX(i), pointY(i));
    const double middle = threadCpuNanos();
    for (int i = 0; i < kPoints; i++) sink += glm::simplex(glm::vec2(pointX(i), pointY(i)));
    framework += middle - start;
    glm += threadCpuNanos() - middle;
    benchmark::DoNotOptimize(sink);
  }
  const double points = static_cast<double>(kPoints) * state.iterations();
  state.counters["framework_ns"] = framework / points;
  state.counters["glm_ns"] = glm / points;
  state.counters["ratio"] = glm / framework;
}
BENCHMARK(BM_NoiseVersusGlmSimplex)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return kwbench::runInWindow(argc, argv); }
