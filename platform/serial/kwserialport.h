// Serial ports on Linux: termios for the line, sysfs (and udev's database,
// when present) for the list of ports. kwSerial relies on this layer for:
//   - a list of the machine's serial hardware as friendly names, each ending
//     with its device node in parentheses: "FT232R USB UART (ttyUSB0)";
//   - opening a port for exclusive use, setting raw 8N1 at a baud rate, making
//     reads return at once with what has arrived, and putting the settings
//     found at open back before closing;
//   - reads and writes that report a hung-up peer as a failure, never by a
//     signal and never by blocking.
// Every path is taken relative to a system root ("" for the real machine), so
// tests can hand the enumeration a small fake tree. This layer prints nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The line settings a port had when it was opened.
struct kwSerialSavedSettings;

void kwSerialDeleteSettings(kwSerialSavedSettings* settings);
using kwSerialSavedSettingsPtr =
    std::unique_ptr<kwSerialSavedSettings, void (*)(kwSerialSavedSettings*)>;

// Friendly names of the serial hardware under root + "/sys" (virtual
// consoles, ptys and UART slots with no chip behind them are left out),
// ordered by device node.
std::vector<std::string> kwSerialListPorts(const std::string& root);

// The device path of a node named in a friendly name: root + "/dev/" + node,
// or "" when node is not a plain device name.
std::string kwSerialPortPath(const std::string& root, const std::string& node);

// Opens a terminal device for reading and writing, for this process alone
// (the terminal's exclusive mode and an advisory lock), without making it the
// controlling terminal and closed on exec. Returns the descriptor, or -1 when
// the path is not a terminal or is in use.
int kwSerialOpen(const std::string& path);

// Ends exclusive use and closes the descriptor.
void kwSerialClose(int fd);

// The settings found on the port, or null when they cannot be read.
kwSerialSavedSettingsPtr kwSerialSaveSettings(int fd);
bool kwSerialRestoreSettings(int fd, const kwSerialSavedSettings& settings);

// Whether termios can set this rate.
bool kwSerialBaudSupported(int baud);

// Raw 8N1 at baud with the modem lines ignored. False when the port refuses.
bool kwSerialSetLine(int fd, int baud);

// Makes a read return at once with the bytes already received, possibly none.
bool kwSerialSetReadReturnsAtOnce(int fd);

// Reads what has arrived, at most capacity bytes, without waiting. Returns
// the count (0 when nothing was waiting) or -1 on an error or a hang-up.
long kwSerialRead(int fd, void* buffer, std::size_t capacity);

// What a write achieved: the bytes the port took, and how it ended.
struct kwSerialWriteResult {
  enum Status { complete, timedOut, failed };
  std::size_t written = 0;
  Status status = failed;
};

// Writes count bytes, waiting while the port's buffer is full, but for no
// longer than the bytes need at the port's output speed (10 bits a byte) plus
// two seconds: a peer that reads nothing ends the write as timedOut with what
// the port took so far. An error or a hang-up ends it as failed. No signal is
// involved: the kernel's terminal layer reports a lost line to a writer as EIO
// and never raises SIGPIPE (only pipes and sockets do, and kwSerialOpen admits
// neither), so the process's signal mask and dispositions are left alone.
kwSerialWriteResult kwSerialWrite(int fd, const void* bytes, std::size_t count);
