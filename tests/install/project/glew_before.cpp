// GLEW first, then Kitewire.
#include <GL/glew.h>
#include "kitewire.h"

int glewBeforeKitewire() { return GLEW_VERSION_1_1 ? kwNextPow2(5) : kwNextPow2(5); }
