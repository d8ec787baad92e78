// Setting a uniform by name against the bare call on a location kept by hand,
// in the same run.
//
// kwShader::setUniform4f("tint", ...) against glUniform4f(location, ...) with
// the location looked up once, the program in use in both, in alternating
// rounds of 10,000 calls over four uniforms (names as std::string, as an
// application keeps them), timed by the thread's CPU clock: the work is the
// CPU's alone. The values change every call, so the driver stores each one.
// ratio is the framework's time over the bare calls' (goal: at most 1.2).
//
// The setters try first the uniform that followed the last one set, last
// time, which is what a program setting its uniforms in the same order every
// frame meets. The second benchmark sets them in a scrambled order, where
// every call hashes the name; its ratio is for information.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>

#include "benchframe.h"
#include "kitewire.h"

namespace {

double threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

constexpr int kCalls = 10000;

const char* const kVertex =
    "#version 120\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
const char* const kFragment =
    "#version 120\n"
    "uniform vec4 tint;\nuniform vec4 offset;\nuniform vec4 scale;\nuniform vec4 mixAmount;\n"
    "void main() { gl_FragColor = tint * scale + offset * mixAmount; }\n";

// 10,000 calls in the given order of the four uniforms, each way.
void setByNameVersusBare(benchmark::State& state, const int* order) {
  kwShader shader;
  if (!shader.setupFromSource(kVertex, kFragment)) {
    state.SkipWithError("the shader did not build");
    return;
  }
  const std::string names[4] = {"tint", "offset", "scale", "mixAmount"};
  GLint locations[4];
  for (int i = 0; i < 4; i++) locations[i] = glGetUniformLocation(shader.getProgram(), names[i].c_str());
  shader.begin();
  double framework = 0, bare = 0;
  float v = 0;
  for (auto _ : state) {
    const double start = threadCpuNanos();
    for (int i = 0; i < kCalls; i++) {
      v += 0.001f;
      shader.setUniform4f(names[order[i]], v, 0.5f, 0.25f, 1.0f);
    }
    const double middle = threadCpuNanos();
    for (int i = 0; i < kCalls; i++) {
      v += 0.001f;
      glUniform4f(locations[order[i]], v, 0.5f, 0.25f, 1.0f);
    }
    framework += middle - start;
    bare += threadCpuNanos() - middle;
  }
  shader.end();
  const double calls = static_cast<double>(kCalls) * state.iterations();
  state.counters["framework_ns"] = framework / calls;
  state.counters["bare_ns"] = bare / calls;
  state.counters["ratio"] = framework / bare;
}

void BM_SetUniform4fByNameVersusBare(benchmark::State& state) {
  static int order[kCalls];
  for (int i = 0; i < kCalls; i++) order[i] = i & 3;
  setByNameVersusBare(state, order);
}
BENCHMARK(BM_SetUniform4fByNameVersusBare)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);

void BM_SetUniform4fScrambledVersusBare(benchmark::State& state) {
  static int order[kCalls];
  unsigned seed = 12345;
  for (int i = 0; i < kCalls; i++) {
    seed = seed * 1103515245u + 12345u;
    order[i] = static_cast<int>(seed >> 16) & 3;
  }
  setByNameVersusBare(state, order);
}
BENCHMARK(BM_SetUniform4fScrambledVersusBare)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return kwbench::runInWindow(argc, argv); }
