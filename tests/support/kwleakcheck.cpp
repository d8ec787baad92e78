#include "kwleakcheck.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kwtest {

void checkLeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
  // Reports and fails the process on a leak; either way the later check at
  // exit, which would run after the driver's teardown, is switched off.
  __lsan_do_leak_check();
#endif
}

void checkLeaksAtExit() { std::atexit(checkLeaksNow); }

}  // namespace kwtest
