// What test programs print and what tests read back from standard output.
#pragma once

#include <functional>
#include <string>

namespace kwtest {

// Prints one line of a probe program's trace and flushes it at once, so the
// line survives however the program ends. Allocates nothing.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the function and returns what it printed to standard output.
std::string stdoutOf(const std::function<void()>& run);

}  // namespace kwtest
