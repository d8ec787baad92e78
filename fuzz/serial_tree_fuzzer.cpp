// Fuzzes the serial device listing's reading of its system tree: every input
// describes a small tree of folders, files and symbolic links, which is built
// in a private folder and listed with kwSerialListPorts.
//
// The input is text, one entry a line:
//   d PATH            a folder
//   f PATH TEXT       a file holding TEXT ("\n" in TEXT is a line break)
//   l PATH TARGET     a symbolic link to TARGET
// PATH is relative, its parts neither empty, "." nor "..", and missing
// folders on the way are made. TARGET is relative too: any ".." parts come
// first and do not climb above the tree, so no link leads out of it.
// Malformed lines are skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "platform/serial/kwserialport.h"

namespace {

constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxDepth = 16;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The parts of a path a line may name, or nothing when it may not.
std::vector<std::string> pathParts(const std::string& path) {
  const std::vector<std::string> parts = split(path, '/');
  if (parts.empty() || parts.size() > kMaxDepth || path.back() == '/') return {};
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") return {};
  }
  return parts;
}

// Makes the folders of parts[0 .. count) under root; false when one of them
// exists as something other than a real folder (a link would lead elsewhere).
bool makeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  std::string path = root;
  for (size_t i = 0; i < count; i++) {
    path += "/" + parts[i];
    mkdir(path.c_str(), 0755);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// A link target that stays in the tree from a link `depth` folders deep.
bool targetStaysInside(const std::string& target, size_t depth) {
  if (target.empty() || target[0] == '/') return false;
  size_t ups = 0;
  bool pastUps = false;
  for (const std::string& part : split(target, '/')) {
    if (part == "..") {
      if (pastUps) return false;
      ups++;
    } else {
      pastUps = true;
    }
  }
  return ups <= depth;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      i++;
    } else {
      out += text[i];
    }
  }
  return out;
}

void buildTree(const std::string& root, const std::string& description) {
  size_t entries = 0;
  for (const std::string& line : split(description, '\n')) {
    if (++entries > kMaxEntries) break;
    if (line.size() < 3 || line[1] != ' ') continue;
    const std::string rest = line.substr(2);
    const size_t space = rest.find(' ');
    const std::string path = line[0] == 'd' ? rest : rest.substr(0, space);
    const std::string text = space == std::string::npos ? "" : rest.substr(space + 1);
    const std::vector<std::string> parts = pathParts(path);
    if (parts.empty()) continue;
    const std::string full = root + "/" + path;
    switch (line[0]) {
      case 'd':
        makeFolders(root, parts, parts.size());
        break;
      case 'f':
        if (makeFolders(root, parts, parts.size() - 1)) {
          std::ofstream(full, std::ios::binary) << unescape(text);
        }
        break;
      case 'l':
        if (targetStaysInside(text, parts.size() - 1) &&
            makeFolders(root, parts, parts.size() - 1)) {
          symlink(text.c_str(), full.c_str());
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = kwfuzz::scratchFolder() + "/root";
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  mkdir(root.c_str(), 0755);
  buildTree(root, std::string(reinterpret_cast<const char*>(data), size));
  for (const std::string& name : kwSerialListPorts(root)) {
    // Names are printable and end with the node in parentheses.
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7f) __builtin_trap();
    }
    if (name.empty() || name.back() != ')') __builtin_trap();
  }
  return 0;
}
