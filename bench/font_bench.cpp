// TrueType font costs on a real window.
//
// Loading: kwTrueTypeFont::loadFont at 32 points with all 256 characters,
// against opening the same face and rendering the same 256 glyphs with
// FreeType alone; the difference is the staging copies and texture uploads.
// Drawing: one 1,000-character text per frame, against the same frame
// without text.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "kitewire.h"

namespace {

const char* const kFont = KW_BENCH_FONT;

// Each iteration starts FreeType and opens the face afresh, so that set-up is timed along with the
// 256 renders.
void BM_FreeTypeRender256(benchmark::State& state) {
  for (auto _ : state) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    // On a failed open only the library exists, so only it is released before leaving.
    if (FT_New_Face(library, kFont, 0, &face) != 0) {
      state.SkipWithError("font did not open");
      FT_Done_FreeType(library);
      return;
    }
    // FreeType sizes are in 26.6 fixed point: 32 * 64 is 32 points, here at 96 dpi both ways.
    FT_Set_Char_Size(face, 32 * 64, 32 * 64, 96, 96);
    for (int code = 0; code < 256; code++) {
      // The codes start at 33 and wrap: code 0 loads 33, code 222 loads 255, code 223 loads 0.
      FT_Load_Glyph(face, FT_Get_Char_Index(face, (code + 33) % 256), 0);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
}
BENCHMARK(BM_FreeTypeRender256)->Unit(benchmark::kMillisecond);

void BM_LoadFont32Full(benchmark::State& state) {
  kwTrueTypeFont font;
  for (auto _ : state) {
    // The same object is reloaded every iteration; glFinish makes the texture uploads count in the
    // time.
    font.loadFont(kFont, 32, true, true);
    glFinish();
    if (!font.loaded) {
      state.SkipWithError("font did not load");
      return;
    }
  }
}
BENCHMARK(BM_LoadFont32Full)->Unit(benchmark::kMillisecond);

// 20 lines of 50 characters, newlines included.
std::string thousandCharacters() {
  std::string text;
  const std::string sample = "The quick brown fox jumps over the lazy dog 0123. ";
  for (int line = 0; line < 20; line++) {
    // substr(0, 49) drops the sample's trailing space, so each line is 49 characters plus the
    // newline, 50 in all.
    text += sample.substr(0, 49);
    text += '\n';
  }
  return text;
}

// Shared by the empty and the text frame, so the gap between their times is the text alone.
void beginFrame() {
  glClearColor(0.8f, 0.8f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  kwSetupScreen();
  kwSetColor(20, 20, 20);
}

void BM_EmptyFrame(benchmark::State& state) {
  for (auto _ : state) {
    beginFrame();
    glFinish();
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_DrawString1000(benchmark::State& state) {
  kwTrueTypeFont font;
  // range(0) is the point size, 10 or 14.
  font.loadFont(kFont, static_cast<int>(state.range(0)));
  const std::string text = thousandCharacters();
  for (auto _ : state) {
    beginFrame();
    font.drawString(text, 20, 40);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DrawString1000)->Arg(10)->Arg(14)->Unit(benchmark::kMicrosecond);

void BM_MeasureString1000(benchmark::State& state) {
  kwTrueTypeFont font;
  font.loadFont(kFont, 14);
  const std::string text = thousandCharacters();
  // Only the measuring is timed: no frame is set up and nothing is drawn.
  for (auto _ : state) benchmark::DoNotOptimize(font.getStringBoundingBox(text, 20, 40));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MeasureString1000)->Unit(benchmark::kMicrosecond);

void displayNothing() {}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kwSetupOpenGL(800, 600, KW_WINDOW);
  // An empty display callback for the window, since the benchmarks draw outside freeglut's loop.
  glutDisplayFunc(displayNothing);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
