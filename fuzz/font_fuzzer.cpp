// Fuzzes kwTrueTypeFont::loadFont: every input is written to a file and
// loaded with the full character set, then measured and drawn. The first
// input byte chooses anti-aliased or monochrome glyphs and is part of the font
// file too. Loading makes textures, so the process opens the framework's
// window once, at start: run it with a display (scripts/with-x-server.sh).
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzinput.h"
#include "graphics/kwgraphics.h"
#include "graphics/kwtruetypefont.h"
#include "runtime/kwapprunner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwSetupOpenGL(64, 64, KW_WINDOW);
  // Mesa tears its driver down from an exit handler that the window
  // registered, and unloads it before the sanitizer's own leak check, whose
  // report would then blame the driver's memory. Checking from a handler
  // registered later, which runs earlier, sees that memory still reachable.
  std::atexit([] { __lsan_do_leak_check(); });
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
