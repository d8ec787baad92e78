// Installed fonts found by name, over fontconfig: the one thing the framework
// needs from the system's font configuration.
//
// A name is a family ("DejaVu Sans Mono"), one of the generic families
// ("sans-serif", "serif", "monospace", and fontconfig's short "sans" and
// "mono"), or a font's full name ("DejaVu Sans Bold"). Case and blanks do not
// matter. fontconfig always offers a best match, even for a name it has never
// heard of; a match counts only when one of its family names (or its full
// name) is the name asked for, or the name is generic. Scalable fonts are
// preferred.
//
// Each lookup reads the configuration and the font caches into a private
// configuration and destroys it again: no state outlives the call, so there
// is nothing to close at exit and lookups may run on any thread. A lookup
// costs a few milliseconds.
#pragma once

#include <string>

// Finds the font file for name. On success, *path is the file and *faceIndex
// the face within it (0 but for font collections).
bool kwPlatformFindFont(const std::string& name, std::string* path, int* faceIndex);
