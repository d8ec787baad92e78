#include "kitewire.h"

#include <cstdio>

class checkApp : public kwSimpleApp {};

int glewAfterKitewire();
int glewBeforeKitewire();

int main() {
  checkApp app;
  std::printf("%s%s %d\n", kwGetVersionInfo().c_str(), kwToDataPath("a.png").c_str(),
              kwNextPow2(640) + app.mouseX);
  std::printf("glew both orders: %d %d\n", glewAfterKitewire(), glewBeforeKitewire());
  return 0;
}
