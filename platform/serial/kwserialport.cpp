#include "platform/serial/kwserialport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>

struct kwSerialSavedSettings {
  termios line;
};

void kwSerialDeleteSettings(kwSerialSavedSettings* settings) { delete settings; }

namespace {

// ---------------------------------------------------------------------------
// Reading sysfs and udev's database

// A small text file's first line without surrounding blanks, or "".
std::string readFirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string line;
  std::getline(in, line);
  const char* blanks = " \t\r\n";
  const std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Device strings come from the hardware: control bytes become '?', so that a
// description printed to a terminal cannot drive it.
std::string printable(std::string text) {
  for (char& c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return text;
}

// Names that can stand for a file directly under /dev.
bool isPlainNodeName(const std::string& node) {
  if (node.empty() || node.size() > NAME_MAX) return false;
  return std::all_of(node.begin(), node.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// tty0, tty1, ...: the kernel's virtual consoles.
bool isVirtualConsole(const std::string& node) {
  return node.size() > 3 && node.compare(0, 3, "tty") == 0 &&
         std::all_of(node.begin() + 3, node.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// udev's properties of a character device ("E:KEY=value" lines), by key.
std::string udevProperty(const std::string& root, const std::string& majorMinor,
                         const std::string& key) {
  const bool plain =
      !majorMinor.empty() && std::all_of(majorMinor.begin(), majorMinor.end(),
                                         [](char c) { return (c >= '0' && c <= '9') || c == ':'; });
  if (!plain) return "";
  std::ifstream in(root + "/run/udev/data/c" + majorMinor, std::ios::binary);
  const std::string prefix = "E:" + key + "=";
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  return "";
}

// "maker product", or product alone when it already starts with the maker.
std::string joinWords(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  if (second.compare(0, first.size(), first) == 0) return second;
  return first + " " + second;
}

// The words a person would use for the hardware behind a tty: the USB
// device's own strings, else udev's names for it, else the on-board device's
// id, else its kernel name.
std::string describe(const std::string& root, const std::string& ttyDir) {
  const std::string device = canonical(ttyDir + "/device");
  const std::string devices = canonical(root + "/sys/devices");
  std::string usbIds, boardId;
  for (std::string dir = device; !dir.empty() && dir != devices && dir != "/";
       dir = dir.substr(0, dir.find_last_of('/'))) {
    if (exists(dir + "/idVendor")) {
      const std::string words =
          joinWords(readFirstLine(dir + "/manufacturer"), readFirstLine(dir + "/product"));
      if (!words.empty()) return words;
      usbIds = readFirstLine(dir + "/idVendor") + ":" + readFirstLine(dir + "/idProduct");
      break;
    }
    if (exists(dir + "/id")) {
      boardId = readFirstLine(dir + "/id");
      break;
    }
  }
  const std::string majorMinor = readFirstLine(ttyDir + "/dev");
  std::string words = joinWords(udevProperty(root, majorMinor, "ID_VENDOR_FROM_DATABASE"),
                                udevProperty(root, majorMinor, "ID_MODEL_FROM_DATABASE"));
  if (words.empty()) words = udevProperty(root, majorMinor, "ID_MODEL");
  if (!words.empty()) return words;
  if (!usbIds.empty()) return "USB serial device " + usbIds;
  if (!boardId.empty()) return "Serial port " + boardId;
  return "Serial port " + device.substr(device.find_last_of('/') + 1);
}

// ttyS2 before ttyS10: a common prefix, then the trailing numbers by value.
bool nodeOrder(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    std::size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') digits--;
    const std::string number = s.substr(digits);
    return std::make_pair(s.substr(0, digits),
                          number.empty() ? -1L : std::strtol(number.c_str(), nullptr, 10));
  };
  return split(a) < split(b);
}

// ---------------------------------------------------------------------------
// The line

// The rates termios names.
const struct {
  int baud;
  speed_t speed;
} kSpeeds[] = {{50, B50},           {75, B75},           {110, B110},         {134, B134},
               {150, B150},         {200, B200},         {300, B300},         {600, B600},
               {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
               {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
               {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
               {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
               {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
               {3500000, B3500000}, {4000000, B4000000}};

speed_t speedFor(int baud) {
  for (const auto& rate : kSpeeds) {
    if (rate.baud == baud) return rate.speed;
  }
  return B0;
}

bool setAttributes(int fd, const termios& line) {
  while (tcsetattr(fd, TCSANOW, &line) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether poll says the other end is gone.
bool hungUp(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, 0) < 0) {
    if (errno != EINTR) return true;
  }
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// How long a write of count bytes may wait: the time the bytes need on the
// line at its output speed, eight data bits framed by a start and a stop bit,
// plus two seconds for the device to start reading. A speed termios cannot
// tell counts as 9600 baud.
std::chrono::milliseconds writeAllowance(int fd, std::size_t count) {
  long long baud = 9600;
  termios line{};
  if (tcgetattr(fd, &line) == 0) {
    const speed_t speed = cfgetospeed(&line);
    for (const auto& rate : kSpeeds) {
      if (rate.speed == speed) baud = rate.baud;
    }
  }
  const long long bits = static_cast<long long>(std::min<std::size_t>(count, LLONG_MAX / 10000)) * 10;
  return std::chrono::milliseconds(bits * 1000 / baud + 2000);
}

}  // namespace

std::vector<std::string> kwSerialListPorts(const std::string& root) {
  const std::string classDir = root + "/sys/class/tty";
  std::vector<std::string> nodes;
  if (DIR* dir = opendir(classDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string node = entry->d_name;
      if (!isPlainNodeName(node) || isVirtualConsole(node)) continue;
      const std::string ttyDir = classDir + "/" + node;
      if (canonical(ttyDir + "/device").empty()) continue;  // ptys, consoles: no hardware
      // A UART slot the kernel reserved with no chip found behind it.
      if (exists(ttyDir + "/type") && readFirstLine(ttyDir + "/type") == "0") continue;
      nodes.push_back(node);
    }
    closedir(dir);
  }
  std::sort(nodes.begin(), nodes.end(), nodeOrder);

  std::vector<std::string> names;
  names.reserve(nodes.size());
  for (const std::string& node : nodes) {
    names.push_back(printable(describe(root, classDir + "/" + node)) + " (" + node + ")");
  }
  return names;
}

std::string kwSerialPortPath(const std::string& root, const std::string& node) {
  if (!isPlainNodeName(node)) return "";
  return root + "/dev/" + node;
}

int kwSerialOpen(const std::string& path) {
  if (path.empty()) return -1;
  // Non-blocking, so that opening a modem port does not wait for its carrier.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  // Only terminals: writing "bytes for the port" into a regular file would
  // overwrite it.
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void kwSerialClose(int fd) {
  if (fd < 0) return;
  ioctl(fd, TIOCNXCL);
  close(fd);
}

kwSerialSavedSettingsPtr kwSerialSaveSettings(int fd) {
  kwSerialSavedSettingsPtr saved(new kwSerialSavedSettings{}, kwSerialDeleteSettings);
  if (tcgetattr(fd, &saved->line) != 0) saved.reset();
  return saved;
}

bool kwSerialRestoreSettings(int fd, const kwSerialSavedSettings& settings) {
  return setAttributes(fd, settings.line);
}

bool kwSerialBaudSupported(int baud) { return speedFor(baud) != B0; }

bool kwSerialSetLine(int fd, int baud) {
  const speed_t speed = speedFor(baud);
  termios line{};
  if (speed == B0 || tcgetattr(fd, &line) != 0) return false;
  cfmakeraw(&line);
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  // cfmakeraw sets VMIN to 1, which would make a read wait for a byte.
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (cfsetispeed(&line, speed) != 0 || cfsetospeed(&line, speed) != 0) return false;
  return setAttributes(fd, line);
}

bool kwSerialSetReadReturnsAtOnce(int fd) {
  termios line{};
  if (tcgetattr(fd, &line) != 0) return false;
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  return setAttributes(fd, line);
}

long kwSerialRead(int fd, void* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, capacity);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n < 0) return -1;  // EIO and the like: the line failed
    // 0 is "nothing waiting" on a live line, and end of file on a hung-up one.
    return hungUp(fd, POLLIN) ? -1 : 0;
  }
}

kwSerialWriteResult kwSerialWrite(int fd, const void* bytes, std::size_t count) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + writeAllowance(fd, count);
  const char* next = static_cast<const char*>(bytes);
  kwSerialWriteResult result;
  while (result.written < count) {
    const ssize_t n = write(fd, next, count - result.written);
    if (n > 0) {
      next += n;
      result.written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The port's buffer is full: wait until it drains, the peer goes, or
      // the time the bytes were allowed has run out.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result.status = kwSerialWriteResult::timedOut;
        return result;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
      if (ready < 0 && errno != EINTR) return result;
      if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return result;
    } else {
      return result;  // EIO after a hang-up
    }
  }
  result.status = kwSerialWriteResult::complete;
  return result;
}
