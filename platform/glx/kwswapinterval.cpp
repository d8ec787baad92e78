#include "platform/glx/kwswapinterval.h"

#include <GL/glew.h>
#include <GL/glxew.h>

#include <cstring>

namespace {

// True when the space-separated list names the extension exactly.
bool listHasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    bool startsToken = p == list || p[-1] == ' ';
    bool endsToken = p[length] == ' ' || p[length] == '\0';
    if (startsToken && endsToken) return true;
  }
  return false;
}

}  // namespace

bool kwPlatformSetSwapInterval(int interval) {
  Display* display = glXGetCurrentDisplay();
  GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return false;

  // The extensions usable on this screen: supported by both client and server.
  const char* screenExtensions = glXQueryExtensionsString(display, DefaultScreen(display));

  if (listHasExtension(screenExtensions, "GLX_EXT_swap_control") && glXSwapIntervalEXT) {
    glXSwapIntervalEXT(display, drawable, interval);
    return true;
  }
  if (listHasExtension(screenExtensions, "GLX_MESA_swap_control") && glXSwapIntervalMESA) {
    return glXSwapIntervalMESA(static_cast<unsigned>(interval)) == 0;
  }
  // The SGI extension cannot switch the wait off: an interval of 0 is an error.
  if (interval > 0 && listHasExtension(screenExtensions, "GLX_SGI_swap_control") &&
      glXSwapIntervalSGI) {
    return glXSwapIntervalSGI(interval) == 0;
  }
  return false;
}
