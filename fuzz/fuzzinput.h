// What every fuzz target needs to hand its input to a loader that opens files:
// a private folder, made once per process and removed at exit, and a file in
// it rewritten with each input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kwfuzz {

// The process's private folder. Its name lives as long as the process, so
// that the removal at exit can still read it.
inline const std::string& scratchFolder() {
  static const std::string* folder = [] {
    // In memory where the system offers it: a run writes and removes files
    // thousands of times a second.
    std::error_code ignored;
    std::string pattern = std::filesystem::is_directory("/dev/shm", ignored)
                              ? "/dev/shm/kwfuzz-XXXXXX"
                              : "/tmp/kwfuzz-XXXXXX";
    const char* made = mkdtemp(&pattern[0]);
    if (made == nullptr) {
      std::perror("kwfuzz: mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return new std::string(made);
  }();
  return *folder;
}

// Writes the input to name in the private folder and returns its path.
inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratchFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
    std::perror("kwfuzz: writing the input");
    std::abort();
  }
  std::fclose(file);
  return path;
}

}  // namespace kwfuzz
