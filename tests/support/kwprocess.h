// Runs a test program to completion and collects its output and exit status.
#pragma once

#include <string>
#include <vector>

namespace kwtest {

struct ProcessResult {
  std::vector<std::string> lines;  // standard output, one entry per line
  int exitStatus = -1;             // -1 when killed by a signal
};

// Runs argv[0] with the given arguments (no shell), with a time limit. The
// program runs in a process group of its own, which is killed as a whole
// when the time is up.
ProcessResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds = 60);

// The same, on a virtual X server of the program's own: nothing else maps
// windows over it, moves the pointer or takes the keyboard focus there.
ProcessResult runOnOwnDisplay(const std::vector<std::string>& argv, int timeoutSeconds = 60);

}  // namespace kwtest
