// An application holding an image, ended by exit(0) from its update: prints
// how often the framework unloaded a FreeImage bitmap before and after its
// exit() cleared the image. image_exit_test.cpp runs it and checks that the
// exit routine closed the image library before exit(), so the clear did not
// call into it.
#include <FreeImage.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "kitewire.h"
#include "support/kwleakcheck.h"

namespace {

using Unload = void (*)(FIBITMAP*);
int unloadCalls = 0;

Unload realUnload() {
  static const Unload real = reinterpret_cast<Unload>(dlsym(RTLD_NEXT, "FreeImage_Unload"));
  return real;
}

}  // namespace

// Exported by this program, so the library's calls come here first.
extern "C" void FreeImage_Unload(FIBITMAP* dib) {
  unloadCalls++;
  realUnload()(dib);
}

namespace {

class probeApp : public kwSimpleApp {
 public:
  void setup() override {
    image.load(KW_TEST_DATA_DIR "/rgb.png");
    std::printf("loaded %d x %d\n", image.width, image.height);
  }
  void update() override {
    if (kwGetFrameNum() >= 2) std::exit(0);
  }
  void exit() override {
    FIBITMAP* orphan = image.bitmap;
    const int before = unloadCalls;
    image.clear();
    std::printf("unloads by clear at exit: %d\n", unloadCalls - before);
    std::fflush(stdout);
    // Freed here, past the framework, so the leak check sees no leak.
    if (orphan && image.bitmap == nullptr && unloadCalls == before) realUnload()(orphan);
  }

  kwImage image;
};

}  // namespace

int main() {
  kwSetupOpenGL(200, 150, KW_WINDOW);
  kwtest::checkLeaksAtExit();
  kwRunApp(new probeApp());
  return 0;
}
