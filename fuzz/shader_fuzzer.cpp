// Fuzzes kwShader::load: every input is written to a file and built as a
// fragment shader over the pass-through vertex shader; a program that builds
// is used to draw and fed a uniform. The driver's log of each failure goes
// through the framework's mapping of log lines, and the input itself is
// mapped as if it were a log. Building needs a context, so the process opens
// the framework's window once, at start: run it with a display
// (scripts/with-x-server.sh).
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "graphics/kwgraphics.h"
#include "graphics/kwshader.h"
#include "graphics/kwshaderlog.h"
#include "runtime/kwapprunner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwSetupOpenGL(64, 64, KW_WINDOW);
  kwSetupScreen();
  // Checked from a handler registered after the window's, which runs before
  // Mesa unloads its driver (see font_fuzzer.cpp).
  std::atexit([] { __lsan_do_leak_check(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kwfuzz::writeInput("input.frag", data, size);
  kwShader shader;
  if (shader.load("", path)) {
    shader.begin();
    shader.setUniform4f("colour", 1, 0, 0, 1);
    kwDrawRect(0, 0, 32, 32);
    shader.end();
  }
  kwPrintShaderLog("input", std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
