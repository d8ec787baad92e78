// Meshes against what they stand for, in the same run.
//
// Circles: 10,000 coloured circles as one kwMesh (an indexed triangle fan
// each, around its centre), drawn in alternating rounds with
//   - bare: the same vertices, colours and indices in vertex buffers of the
//     benchmark's own, drawn by one glDrawElements with the client arrays
//     set up and taken down around it, as a program would do by hand;
//   - kwDrawCircle: 10,000 calls, each after kwSetColor, at the same
//     circle resolution;
//   - SFML: 10,000 sf::CircleShape of the same point count, position and
//     colour, drawn into an sf::RenderTexture of the window's size under the
//     same X server (SFML keeps a GL context of its own; the contexts are
//     switched between rounds, outside the timed part).
// Two sizes: radius 10 with 32 segments (the triangles cost most on a
// software renderer) and radius 2 with 12 (the calls cost most). Counters:
// mesh_vs_bare is bare's time over the mesh's (the mesh's speed as a fraction
// of bare; goal at least 0.95), drawcircle_over_mesh and sfml_over_mesh how
// many times faster the mesh is (goal above 1). Every round ends with
// glFinish; times are wall clock, llvmpipe rasterises on threads of its own.
// The cpu_ counters are the same ratios over the drawing thread's CPU time,
// steadier on a loaded machine; with LP_NUM_THREADS=0 that thread does all
// the work.
//
// Unchanged mesh: a small box (36 indices, a few pixels) drawn 1,000 times a
// round against the same bare sequence on buffers of the benchmark's own
// (binding, arrays on, pointers, glDrawElements, arrays off, unbinding: the
// per-call path), in alternating order, and, for reference, against
// glDrawElements alone with the arrays set up once a round. mesh_vs_bare is
// bare's time over the mesh's (goal at least 0.95); cpu_mesh_vs_bare the same
// over the drawing thread's CPU time.
// SFML before X11's headers, whose None macro its own names would meet.
#include <SFML/Graphics.hpp>
#include <GL/glew.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "benchframe.h"
#include "kitewire.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

constexpr int kCircles = 10000;

struct Circle {
  float x, y;
  kwColor colour;
};

// A 100 x 100 grid over the 800 x 600 window, each circle its own hue.
std::vector<Circle> circles() {
  std::vector<Circle> all;
  for (int i = 0; i < kCircles; i++) {
    all.push_back({12 + (i % 100) * 7.8f, 12 + (i / 100) * 5.8f,
                   kwColor::fromHsb(static_cast<float>(i % 360), 0.7f, 1.0f)});
  }
  return all;
}

const GLvoid* offsetPointer(long long offset) {
  return reinterpret_cast<const GLvoid*>(static_cast<std::uintptr_t>(offset));
}

// The mesh's own arrays (positions, colours, texture coordinates, normals,
// those it has) in buffers of the benchmark's.
struct BareBuffers {
  GLuint vertices = 0, indices = 0;
  GLsizei count = 0;
  long long colourOffset = -1, texCoordOffset = -1, normalOffset = -1;

  explicit BareBuffers(const kwMesh& mesh) {
    const long long positionBytes = mesh.getNumVertices() * static_cast<long long>(sizeof(kwVec3f));
    const long long colourBytes = mesh.getNumColors() * static_cast<long long>(sizeof(kwColor));
    const long long texCoordBytes = mesh.getNumTexCoords() * static_cast<long long>(sizeof(kwVec2f));
    const long long normalBytes = mesh.getNumNormals() * static_cast<long long>(sizeof(kwVec3f));
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, positionBytes + colourBytes + texCoordBytes + normalBytes, nullptr,
                 GL_STATIC_DRAW);
    long long offset = 0;
    auto part = [&](const void* data, long long bytes, long long* where) {
      if (bytes == 0) return;
      glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
      if (where) *where = offset;
      offset += bytes;
    };
    part(mesh.getVertices().data(), positionBytes, nullptr);
    part(mesh.getColors().data(), colourBytes, &colourOffset);
    part(mesh.getTexCoords().data(), texCoordBytes, &texCoordOffset);
    part(mesh.getNormals().data(), normalBytes, &normalOffset);
    glGenBuffers(1, &indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.getNumIndices() * sizeof(unsigned int),
                 mesh.getIndices().data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    count = mesh.getNumIndices();
  }
  ~BareBuffers() {
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
  }

  void setUp() const {
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (colourOffset >= 0) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, offsetPointer(colourOffset));
    }
    if (texCoordOffset >= 0) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, offsetPointer(texCoordOffset));
    }
    if (normalOffset >= 0) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, offsetPointer(normalOffset));
    }
  }
  void takeDown() const {
    glDisableClientState(GL_VERTEX_ARRAY);
    if (colourOffset >= 0) glDisableClientState(GL_COLOR_ARRAY);
    if (texCoordOffset >= 0) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (normalOffset >= 0) glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  void drawElements() const { glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr); }
  void draw() const {
    setUp();
    drawElements();
    takeDown();
  }
};

// SFML's window-sized canvas and its shapes, with the switch between its
// context and the framework's window.
class SfmlCircles {
 public:
  SfmlCircles(const std::vector<Circle>& all, float radius, int segments) {
    saveFrameworkContext();
    target_.reset(new sf::RenderTexture);
    target_->create(800, 600);
    for (const Circle& c : all) {
      sf::CircleShape shape(radius, static_cast<std::size_t>(segments));
      shape.setOrigin(radius, radius);
      shape.setPosition(c.x, c.y);
      shape.setFillColor(sf::Color(c.colour.r, c.colour.g, c.colour.b, c.colour.a));
      shapes_.push_back(shape);
    }
    target_->setActive(false);
    backToFramework();
  }
  // SFML's teardown leaves no context current.
  ~SfmlCircles() {
    target_.reset();
    backToFramework();
  }
  void enter() {
    target_->setActive(true);
    target_->clear();
  }
  void draw() {
    for (const sf::CircleShape& shape : shapes_) target_->draw(shape);
  }
  void leave() {
    target_->setActive(false);
    backToFramework();
  }

 private:
  void saveFrameworkContext() {
    display_ = glXGetCurrentDisplay();
    drawable_ = glXGetCurrentDrawable();
    context_ = glXGetCurrentContext();
  }
  void backToFramework() { glXMakeCurrent(display_, drawable_, context_); }

  std::unique_ptr<sf::RenderTexture> target_;
  std::vector<sf::CircleShape> shapes_;
  Display* display_ = nullptr;
  GLXDrawable drawable_ = 0;
  GLXContext context_ = nullptr;
};

double threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

// Wall-clock and drawing-thread CPU time of one timed part.
struct Timing {
  Clock::duration wall{};
  double cpuNanos = 0;
  template <typename Run>
  void add(Run run) {
    const Clock::time_point start = Clock::now();
    const double startCpu = threadCpuNanos();
    run();
    glFinish();
    cpuNanos += threadCpuNanos() - startCpu;
    wall += Clock::now() - start;
  }
};

void BM_CirclesMeshVersusBareDrawCircleAndSfml(benchmark::State& state) {
  const float radius = static_cast<float>(state.range(0));
  const int segments = static_cast<int>(state.range(1));
  const std::vector<Circle> all = circles();
  kwMesh mesh;
  for (const Circle& c : all) mesh.addCircle({c.x, c.y}, radius, segments, c.colour);
  const BareBuffers bare(mesh);
  SfmlCircles sfml(all, radius, segments);
  kwSetCircleResolution(segments);
  kwEnableFill();

  auto drawCircles = [&] {
    for (const Circle& c : all) {
      kwSetColor(c.colour);
      kwDrawCircle(c.x, c.y, radius);
    }
  };
  // Warm up each path (the mesh uploads its buffers at its first draw).
  mesh.draw();
  bare.draw();
  drawCircles();
  glFinish();

  Timing meshTime, bareTime, circleTime, sfmlTime;
  bool meshFirst = true;
  for (auto _ : state) {
    // Alternate the mesh and its bare counterpart, so neither gains from
    // going second.
    if (meshFirst) meshTime.add([&] { mesh.draw(); });
    bareTime.add([&] { bare.draw(); });
    if (!meshFirst) meshTime.add([&] { mesh.draw(); });
    meshFirst = !meshFirst;
    circleTime.add(drawCircles);
    sfml.enter();
    sfmlTime.add([&] { sfml.draw(); });
    sfml.leave();
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["mesh_us"] = micros(meshTime.wall) / rounds;
  state.counters["bare_us"] = micros(bareTime.wall) / rounds;
  state.counters["drawcircle_us"] = micros(circleTime.wall) / rounds;
  state.counters["sfml_us"] = micros(sfmlTime.wall) / rounds;
  state.counters["mesh_vs_bare"] = micros(bareTime.wall) / micros(meshTime.wall);
  state.counters["drawcircle_over_mesh"] = micros(circleTime.wall) / micros(meshTime.wall);
  state.counters["sfml_over_mesh"] = micros(sfmlTime.wall) / micros(meshTime.wall);
  // The drawing thread's CPU time alone (all of the work with LP_NUM_THREADS=0).
  state.counters["cpu_mesh_vs_bare"] = bareTime.cpuNanos / meshTime.cpuNanos;
  state.counters["cpu_drawcircle_over_mesh"] = circleTime.cpuNanos / meshTime.cpuNanos;
  state.counters["cpu_sfml_over_mesh"] = sfmlTime.cpuNanos / meshTime.cpuNanos;
}
BENCHMARK(BM_CirclesMeshVersusBareDrawCircleAndSfml)
    ->ArgNames({"radius", "segments"})
    ->Args({10, 32})
    ->Args({2, 12})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(3);

constexpr int kDrawsPerRound = 1000;

void BM_UnchangedMeshVersusBareDrawElements(benchmark::State& state) {
  // A small box: what is measured is the path of the call, not its pixels.
  kwMesh box = kwMesh::box(4, 4, 4);
  for (int i = 0; i < box.getNumVertices(); i++) box.addColor(kwColor(255, 128, 0));
  const BareBuffers bare(box);
  kwPushMatrix();
  kwTranslate(400, 300);
  box.draw();
  bare.draw();
  glFinish();

  Timing mesh, manual, elementsOnly;
  auto drawMesh = [&] {
    mesh.add([&] {
      for (int i = 0; i < kDrawsPerRound; i++) box.draw();
    });
  };
  auto drawBare = [&] {
    manual.add([&] {
      for (int i = 0; i < kDrawsPerRound; i++) bare.draw();
    });
  };
  bool meshFirst = true;
  for (auto _ : state) {
    // Alternate which goes first, so neither gains from the other's warm-up.
    if (meshFirst) {
      drawMesh();
      drawBare();
    } else {
      drawBare();
      drawMesh();
    }
    meshFirst = !meshFirst;
    elementsOnly.add([&] {
      bare.setUp();
      for (int i = 0; i < kDrawsPerRound; i++) bare.drawElements();
      bare.takeDown();
    });
  }
  kwPopMatrix();
  const double draws = static_cast<double>(state.iterations()) * kDrawsPerRound;
  state.counters["mesh_us"] = micros(mesh.wall) / draws;
  state.counters["bare_us"] = micros(manual.wall) / draws;
  state.counters["elements_only_us"] = micros(elementsOnly.wall) / draws;
  state.counters["mesh_vs_bare"] = micros(manual.wall) / micros(mesh.wall);
  state.counters["cpu_mesh_vs_bare"] = manual.cpuNanos / mesh.cpuNanos;
  state.counters["mesh_vs_elements_only"] = micros(elementsOnly.wall) / micros(mesh.wall);
}
BENCHMARK(BM_UnchangedMeshVersusBareDrawElements)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return kwbench::runInWindow(argc, argv); }
