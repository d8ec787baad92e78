// kwSerial: one serial port, 8 data bits, no parity, one stop bit.
//
//   kwSerial serial;
//   serial.listDevices();                   // "device 0 -- FT232R USB UART (ttyUSB0)"
//   if (serial.setup("/dev/ttyACM0", 9600)) {
//     unsigned char buffer[64];
//     int n = serial.readBytes(buffer, sizeof buffer);  // never waits
//     serial.writeBytes(buffer, n);                     // returns once written
//   }
//
// Ports are listed from the machine's serial hardware (USB adapters, boards
// such as an Arduino, on-board UARTs); a port is opened by its place in that
// list or by its device path, for this process alone, and its line settings
// are put back as they were when it is closed. Reads return at once with what
// has arrived. A peer that hangs up (a pulled adapter, the other end of a pty
// closed) makes reads and writes fail with a message; it never blocks a read
// or raises SIGPIPE, and a device that stops reading cannot hold a write for
// longer than the bytes need at the port's speed plus two seconds.
//
// Depends on the Linux port layer in platform/serial/ (termios, sysfs). Not
// thread-safe: use one object from one thread. No other line formats (parity,
// 7 data bits, flow control) and no asynchronous or timed reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "utils/kwexport.h"

struct kwSerialSavedSettings;

// What readByte returns when the port is open and no byte was waiting.
constexpr int KW_SERIAL_NO_DATA = -2;

class KW_API kwSerial {
 public:
  kwSerial();
  ~kwSerial();
  kwSerial(const kwSerial&) = delete;
  kwSerial& operator=(const kwSerial&) = delete;

  // Rebuilds portNames, deviceNames and nDevices from the machine's ports.
  void enumerateDevices();
  // Enumerates, then prints the table, one "device i -- description" line each.
  void listDevices();

  // Opens device 0 of a fresh enumeration at 9600 baud.
  bool setup();
  // Opens entry deviceIndex of a fresh enumeration.
  bool setup(int deviceIndex, int baudRate);
  // Opens a port by device path ("/dev/ttyUSB0"). A port already open on this
  // object is closed first.
  bool setup(std::string portName, int baudRate);
  // Puts back the settings found at open and closes the port; nothing when closed.
  void close();

  // Writes count bytes, waiting until the port has taken them all, but no
  // longer than the bytes need at the port's speed plus two seconds. Returns
  // count; when the device reads nothing for that long, the bytes the port
  // took (with the write-failure message); 0 on any other failure.
  int writeBytes(const unsigned char* buffer, int count);
  // Reads what has arrived, at most capacity bytes. Returns the count, 0 when
  // nothing was waiting or on failure.
  int readBytes(unsigned char* buffer, int capacity);
  bool writeByte(unsigned char singleByte);
  // The byte read (0-255), KW_SERIAL_NO_DATA when none was waiting, -1 on failure.
  int readByte();

  void setVerbose(bool on) { verbose = on; }
  bool isInitialized() const { return inited; }

  // When true, every successful write prints a line.
  bool verbose = false;
  // Entry i of both lists is one port, for i below nDevices: its device path
  // ("/dev/ttyUSB0") and its description ("FT232R USB UART (ttyUSB0)").
  std::vector<std::string> portNames;
  std::vector<std::string> deviceNames;
  int nDevices = 0;

  // Where the machine's directories are found: "" (the default) for the real
  // machine, or a folder holding sys/, dev/ and run/udev/ of a stand-in tree.
  void setSystemRoot(std::string root) { systemRoot = std::move(root); }

 private:
  bool inited = false;
  int handle = -1;
  // The port's line settings as found at open, put back at close.
  std::unique_ptr<kwSerialSavedSettings, void (*)(kwSerialSavedSettings*)> savedTimeouts{nullptr,
                                                                                         nullptr};
  std::string systemRoot;
};
