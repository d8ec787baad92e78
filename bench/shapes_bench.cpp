// The cost of 2D drawing on the real window (Mesa's llvmpipe under Xvfb).
//
// Circles: 10,000 filled circles of radius 3 per iteration through
// kwDrawCircle at resolutions 22 and 100, against bare OpenGL drawing the same
// 22-vertex circles as triangle fans from a client vertex array, alone and in
// alternating rounds that report the ratio of the two. The counter per_circle
// is the time of one circle.
//
// Shapes: a 100-point star (200 vertices) with a 50-vertex round hole,
// re-tessellated and drawn per iteration, against replaying the triangles the
// tessellator made for it once. The counter per_shape is the time of one shape.
//
// Every iteration ends with glFinish, so the rasteriser's work is counted, and
// times are wall-clock times (llvmpipe rasterises on threads of its own).
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "benchframe.h"
#include "kitewire.h"

namespace {

constexpr int kCircles = 10000;
constexpr float kRadius = 3;

float circleX(int i) { return 10 + (i % 100) * 7.8f; }
float circleY(int i) { return 10 + (i / 100) * 5.8f; }

// CPU time of the calling thread: the application's side of the work, without
// llvmpipe's rasteriser threads.
double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Time per item when each iteration draws itemsPerIteration items.
benchmark::Counter perItem(int itemsPerIteration) {
  return benchmark::Counter(itemsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void BM_CircleFramework(benchmark::State& state) {
  kwSetCircleResolution(static_cast<int>(state.range(0)));
  kwEnableFill();
  kwDrawCircle(circleX(0), circleY(0), kRadius);  // the driver prepares its state once
  glFinish();
  for (auto _ : state) {
    for (int i = 0; i < kCircles; i++) kwDrawCircle(circleX(i), circleY(i), kRadius);
    glFinish();
  }
  state.counters["per_circle"] = perItem(kCircles);
}
BENCHMARK(BM_CircleFramework)->Arg(22)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bare OpenGL drawing the same 22-vertex circles: one triangle fan per circle
// from a client vertex array, its vertices placed on the CPU.
class BareCircles {
 public:
  BareCircles() : unit_(2 * kVertices), placed_(2 * kVertices) {
    const float step = static_cast<float>(2.0 * M_PI / kVertices);
    for (int k = 0; k < kVertices; k++) {
      unit_[2 * k] = static_cast<float>(std::cos(k * step));
      unit_[2 * k + 1] = static_cast<float>(std::sin(k * step));
    }
  }
  void draw() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, placed_.data());
    for (int i = 0; i < kCircles; i++) {
      const float x = circleX(i), y = circleY(i);
      for (int k = 0; k < kVertices; k++) {
        placed_[2 * k] = x + kRadius * unit_[2 * k];
        placed_[2 * k + 1] = y + kRadius * unit_[2 * k + 1];
      }
      glDrawArrays(GL_TRIANGLE_FAN, 0, kVertices);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
  }

 private:
  static constexpr int kVertices = 22;
  std::vector<float> unit_, placed_;
};

// The unit circle's bare vertices in a list called between glBegin and glEnd
// under the same transforms: the way circles were drawn before the lists held
// whole primitives. Mesa replays such a list vertex by vertex.
class VertexListCircles {
 public:
  VertexListCircles() : list_(glGenLists(1)) {
    glNewList(list_, GL_COMPILE);
    const float step = static_cast<float>(2.0 * M_PI / 22);
    float angle = 0.0f;
    for (int i = 0; i < 22; i++) {
      glVertex2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
      angle += step;
    }
    glEndList();
  }
  ~VertexListCircles() { glDeleteLists(list_, 1); }
  void draw() const {
    for (int i = 0; i < kCircles; i++) {
      glPushMatrix();
      glTranslatef(circleX(i), circleY(i), 0);
      glScalef(kRadius, kRadius, 1);
      glBegin(GL_POLYGON);
      glCallList(list_);
      glEnd();
      glPopMatrix();
    }
  }

 private:
  GLuint list_;
};

void BM_CircleBareVertexArray(benchmark::State& state) {
  BareCircles bare;
  bare.draw();
  glFinish();
  for (auto _ : state) {
    bare.draw();
    glFinish();
  }
  state.counters["per_circle"] = perItem(kCircles);
}
BENCHMARK(BM_CircleBareVertexArray)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two side by side, in alternating rounds of 10,000 circles each, so that
// both see the same machine. ratio is the framework's rate as a fraction of
// bare OpenGL's (goal: at least 0.95); the per-circle times are in
// microseconds, wall-clock (_us) and the drawing thread's CPU (_cpu_us).
// vertex_list_* is the earlier way, a list of bare vertices, in the same
// rounds.
void BM_CircleFrameworkVersusBare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  kwSetCircleResolution(22);
  kwEnableFill();
  BareCircles bare;
  const VertexListCircles before;
  kwDrawCircle(circleX(0), circleY(0), kRadius);
  bare.draw();
  before.draw();
  glFinish();
  Clock::duration framework{}, plain{}, vertexList{};
  double frameworkCpu = 0, plainCpu = 0;
  for (auto _ : state) {
    const Clock::time_point listStart = Clock::now();
    before.draw();
    glFinish();
    vertexList += Clock::now() - listStart;
    const Clock::time_point start = Clock::now();
    const double startCpu = threadCpuMicros();
    for (int i = 0; i < kCircles; i++) kwDrawCircle(circleX(i), circleY(i), kRadius);
    glFinish();
    const Clock::time_point middle = Clock::now();
    const double middleCpu = threadCpuMicros();
    bare.draw();
    glFinish();
    framework += middle - start;
    plain += Clock::now() - middle;
    frameworkCpu += middleCpu - startCpu;
    plainCpu += threadCpuMicros() - middleCpu;
  }
  const double circles = static_cast<double>(kCircles) * state.iterations();
  const auto micros = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters["framework_us"] = micros(framework) / circles;
  state.counters["bare_us"] = micros(plain) / circles;
  state.counters["framework_cpu_us"] = frameworkCpu / circles;
  state.counters["bare_cpu_us"] = plainCpu / circles;
  state.counters["ratio"] = micros(plain) / micros(framework);
  state.counters["vertex_list_us"] = micros(vertexList) / circles;
  state.counters["vertex_list_ratio"] = micros(plain) / micros(vertexList);
}
BENCHMARK(BM_CircleFrameworkVersusBare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(3);

// A star of 100 tips around (400, 300) with a round hole.
struct Star {
  std::vector<float> outline;  // x, y pairs
  std::vector<float> hole;

  Star() {
    const int tips = 100;
    for (int i = 0; i < 2 * tips; i++) {
      const double angle = M_PI * i / tips;
      const double r = (i % 2 == 0) ? 250 : 200;
      outline.push_back(static_cast<float>(400 + r * std::cos(angle)));
      outline.push_back(static_cast<float>(300 + r * std::sin(angle)));
    }
    for (int i = 0; i < 50; i++) {
      const double angle = 2 * M_PI * i / 50;
      hole.push_back(static_cast<float>(400 + 80 * std::cos(angle)));
      hole.push_back(static_cast<float>(300 + 80 * std::sin(angle)));
    }
  }

  void draw() const {
    kwBeginShape();
    for (std::size_t i = 0; i < outline.size(); i += 2) kwVertex(outline[i], outline[i + 1]);
    kwNextContour(true);
    for (std::size_t i = 0; i < hole.size(); i += 2) kwVertex(hole[i], hole[i + 1]);
    kwEndShape(true);
  }
};

void BM_StarTessellatedEachFrame(benchmark::State& state) {
  const Star star;
  kwEnableFill();
  kwSetPolyMode(GLU_TESS_WINDING_ODD);
  for (auto _ : state) {
    star.draw();
    glFinish();
  }
  state.counters["per_shape"] = perItem(1);
}
BENCHMARK(BM_StarTessellatedEachFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The tessellator's output for the star, recorded once: primitives and their
// vertices.
struct Recording {
  std::vector<GLenum> modes;
  std::vector<std::vector<double>> vertices;
  std::vector<double*> owned;
  ~Recording() {
    for (double* p : owned) delete[] p;
  }
};
Recording* recording = nullptr;

void GLAPIENTRY recordBegin(GLenum mode) {
  recording->modes.push_back(mode);
  recording->vertices.emplace_back();
}
void GLAPIENTRY recordVertex(void* data) {
  const double* p = static_cast<const double*>(data);
  recording->vertices.back().push_back(p[0]);
  recording->vertices.back().push_back(p[1]);
}
void GLAPIENTRY recordCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out) {
  double* p = new double[3]{coords[0], coords[1], coords[2]};
  recording->owned.push_back(p);
  *out = p;
}

void BM_StarPretessellated(benchmark::State& state) {
  const Star star;
  Recording rec;
  recording = &rec;
  std::vector<double> points;
  for (const std::vector<float>* contour : {&star.outline, &star.hole}) {
    for (float v : *contour) points.push_back(v);
  }
  std::vector<std::array<double, 3>> coords(points.size() / 2);
  for (std::size_t i = 0; i < coords.size(); i++) coords[i] = {points[2 * i], points[2 * i + 1], 0};
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(recordBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(recordVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(recordCombine));
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, nullptr);
  const std::size_t outlineCount = star.outline.size() / 2;
  gluTessBeginContour(tess);
  for (std::size_t i = 0; i < outlineCount; i++)
    gluTessVertex(tess, coords[i].data(), coords[i].data());
  gluTessEndContour(tess);
  gluTessBeginContour(tess);
  for (std::size_t i = outlineCount; i < coords.size(); i++) {
    gluTessVertex(tess, coords[i].data(), coords[i].data());
  }
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  recording = nullptr;

  for (auto _ : state) {
    for (std::size_t p = 0; p < rec.modes.size(); p++) {
      glBegin(rec.modes[p]);
      const std::vector<double>& v = rec.vertices[p];
      for (std::size_t i = 0; i < v.size(); i += 2) glVertex2d(v[i], v[i + 1]);
      glEnd();
    }
    glFinish();
  }
  state.counters["per_shape"] = perItem(1);
}
BENCHMARK(BM_StarPretessellated)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return kwbench::runInWindow(argc, argv); }
