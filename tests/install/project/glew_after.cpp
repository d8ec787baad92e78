// Kitewire first, then GLEW, as an application that wants an extension writes it.
#include "kitewire.h"
#include <GL/glew.h>

int glewAfterKitewire() { return GLEW_VERSION_1_1 ? kwNextPow2(3) : kwNextPow2(3); }
