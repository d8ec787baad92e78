// The exit routine's close steps: fixed slots filled by the subsystems.
#include "utils/kwexitsteps.h"

namespace {

void (*exitSteps[static_cast<int>(kwExitStep::count)])() = {};

}  // namespace

void kwSetExitStep(kwExitStep step, void (*close)()) { exitSteps[static_cast<int>(step)] = close; }

void kwRunExitSteps() {
  for (auto close : exitSteps) {
    if (close) close();
  }
}
