#include "kitewire.h"

#include <cstdio>

class checkApp : public kwSimpleApp {};

int glewAfterKitewire();
int glewBeforeKitewire();

int main() {
  checkApp app;
  // GLM comes with the package: its vector types and operators compile here.
  const kwVec2f offset = kwVec2f(2, 3) + kwVec2f(1, 1) * 2.0f;
  std::printf("%s%s %d\n", kwGetVersionInfo().c_str(), kwToDataPath("a.png").c_str(),
              kwNextPow2(640) + app.mouseX + static_cast<int>(offset.x + offset.y));
  std::printf("glew both orders: %d %d\n", glewAfterKitewire(), glewBeforeKitewire());
  return 0;
}
