// libFuzzer target for the events file of headless runs: the bytes become the
// file KITEWIRE_EVENTS names, the run settings read it as a run's start does,
// and every event read is delivered to input callbacks that only count.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "runtime/kwrunsettings.h"

namespace {

long delivered = 0;

void key(unsigned char, int, int) { delivered++; }
void special(int, int, int) { delivered++; }
void button(int, int, int, int) { delivered++; }
void point(int, int) { delivered++; }
void scroll(int, int, float, float) { delivered++; }
void resize(int, int) { delivered++; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    // A refused file prints one line a run; libFuzzer reports on stderr.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    const std::string made = kwfuzz::scratchFolder() + "/events.txt";
    setenv("KITEWIRE_EVENTS", made.c_str(), 1);
    return made;
  }();
  kwfuzz::writeInput("events.txt", data, size);
  const kwInputDispatch dispatch{key,   key,   special, special, button,
                                 point, point, scroll,  resize};
  if (kwRunSettingsStart(dispatch)) kwRunSettingsBeforeUpdate(INT_MAX);
  return 0;
}
