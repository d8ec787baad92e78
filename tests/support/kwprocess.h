// Runs a test program to completion and collects its output and exit status.
#pragma once

#include <string>
#include <vector>

namespace kwtest {

struct ProcessResult {
  std::vector<std::string> lines;  // standard output, one entry per line
  int exitStatus = -1;             // -1 when killed by a signal
};

// Runs argv[0] with the given arguments (no shell), with a time limit.
ProcessResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds = 60);

}  // namespace kwtest
