// Internal: the driver's compile or link log, as kwShader prints it. Not
// installed.
#pragma once

#include <string>

// Prints each line of the log on standard error as "LABEL:LINE: words" when
// the line names a line of the source (in Mesa's, NVIDIA's or AMD's form),
// and as "LABEL: line" otherwise; blank lines are dropped.
void kwPrintShaderLog(const std::string& label, const std::string& log);
