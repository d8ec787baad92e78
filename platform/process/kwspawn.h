// Starting a helper program (the desktop's URL opener, for instance) without
// a shell: the arguments reach the program exactly as given, so no character
// in them can run a command. The caller is not blocked and no zombie is left:
// a detached thread waits for the child.
#pragma once

#include <string>
#include <vector>

// Starts program (looked up in PATH) with args as argv[1..]. Returns false
// when it could not be started.
bool kwSpawnDetached(const std::string& program, const std::vector<std::string>& args);

// Starts program (looked up in PATH) with args as argv[1..] and waits for it
// to end. Returns its exit status, or -1 when it could not be started or did
// not exit normally.
int kwSpawnAndWait(const std::string& program, const std::vector<std::string>& args);
