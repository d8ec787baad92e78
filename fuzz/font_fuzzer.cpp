// Fuzzes kwTrueTypeFont::loadFont: every input is written to a file and
// loaded with the full character set, then measured and drawn. The first
// input byte chooses anti-aliased or monochrome glyphs and is part of the font
// file too. Loading makes textures, so the process opens the framework's
// window once, at start: run it with a display (scripts/with-x-server.sh).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "graphics/kwgraphics.h"
#include "graphics/kwtruetypefont.h"
#include "runtime/kwapprunner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwSetupOpenGL(64, 64, KW_WINDOW);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kwfuzz::writeInput("input.ttf", data, size);
  const bool antiAliased = size == 0 || (data[0] & 1) == 0;
  kwTrueTypeFont font;
  font.loadFont(path, 12, antiAliased, true);
  if (font.loaded) {
    font.getStringBoundingBox("Hi\nthere \xE9\x7F", 5, 20);
    font.drawString("Hi\nthere \xE9\x7F", 5, 20);
  }
  return 0;
}
