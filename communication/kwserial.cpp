/*
 * Wraps one serial port behind the platform serial layer. enumerateDevices builds a table of
 * descriptions and device paths, and setup opens a port by table index or by path, sets 8N1 at the
 * requested baud and makes reads return at once. close restores the settings that setup saved.
 * Every read and write first checks inited, then reports failures through the framework logger and
 * returns a count or flag rather than throwing.
 */
#include "communication/kwserial.h"

#include <cstdio>

#include "platform/log/kwlogcore.h"
#include "platform/serial/kwserialport.h"

namespace {

// The table holds at most this many ports, each description at most this
// many characters.
constexpr int kMaxDevices = 256;
constexpr std::size_t kMaxDescription = 259;

void printNotInited() { kwLogOut(KW_LOG_ERROR, "kwSerial: serial not inited\n"); }

// The write-failure message (which names the other system's "com port" and
// has no line end), then on standard error what happened on this one.
void printWriteFailed(kwSerialWriteResult result) {
  kwLogOut(KW_LOG_ERROR, "kwSerial: Can't write to com port");
  if (result.status == kwSerialWriteResult::timedOut) {
    kwLogErr(KW_LOG_ERROR,
             "\nkwSerial: the device stopped taking bytes (%zu written); is something reading "
             "at its end?\n",
             result.written);
  } else {
    kwLogErr(KW_LOG_ERROR, "\nkwSerial: the port refused the write or is gone (unplugged?)\n");
  }
}

}  // namespace

kwSerial::kwSerial() = default;

kwSerial::~kwSerial() { close(); }

void kwSerial::enumerateDevices() {
  nDevices = 0;
  portNames.clear();
  deviceNames.clear();
  // Listing stops at kMaxDevices entries. nDevices, deviceNames and portNames stay the same
  // length, index for index.
  for (const std::string& friendlyName : kwSerialListPorts(systemRoot)) {
    if (nDevices == kMaxDevices) break;
    // A friendly name ends with its device node in parentheses.
    const std::string description = friendlyName.substr(0, kMaxDescription);
    const std::size_t open = description.rfind('(');
    // Names without '(' are not listed at all. rfind takes the last parenthesis, so "USB Serial
    // (A) (ttyUSB0)" yields ttyUSB0.
    if (open == std::string::npos) continue;
    const std::size_t closing = description.find(')', open);
    std::string portName;
    // If truncation cut off the closing parenthesis, or it is absent, the device is still listed
    // with an empty port name.
    if (closing != std::string::npos) {
      portName = kwSerialPortPath(systemRoot, description.substr(open + 1, closing - open - 1));
    }
    deviceNames.push_back(description);
    portNames.push_back(portName);
    nDevices++;
  }
}

void kwSerial::listDevices() {
  enumerateDevices();
  kwLogOut(KW_LOG_NOTICE, "kwSerial: listing devices (%i total)\n", nDevices);
  for (int i = 0; i < nDevices; i++)
    kwLogOut(KW_LOG_NOTICE, "device %i -- %s\n", i, deviceNames[i].c_str());
}

bool kwSerial::setup() { return setup(0, 9600); }

bool kwSerial::setup(int deviceIndex, int baudRate) {
  enumerateDevices();
  // The table is rebuilt on each call, so deviceIndex refers to the current port list.
  if (deviceIndex >= 0 && deviceIndex < nDevices) return setup(portNames[deviceIndex], baudRate);
  kwLogOut(KW_LOG_ERROR, "kwSerial: could not find device %i - only %i devices found\n",
           deviceIndex, nDevices);
  return false;
}

bool kwSerial::setup(std::string portName, int baudRate) {
  // Any port already open is closed first, so its handle and saved settings are not lost.
  close();
  handle = kwSerialOpen(portName);
  if (handle < 0) {
    kwLogOut(KW_LOG_ERROR, "kwSerial: unable to open port\n");
    return false;
  }
  // Saved before anything changes, so close can put the port back as it was.
  savedTimeouts = kwSerialSaveSettings(handle);

  char settings[80];
  std::snprintf(settings, sizeof settings, "baud=%d parity=N data=8 stop=1", baudRate);
  if (!kwSerialBaudSupported(baudRate)) {
    kwLogOut(KW_LOG_ERROR, "kwSerial: unable to build comm dcb; (%s) \n", settings);
    kwLogErr(KW_LOG_ERROR,
             "kwSerial: %d baud is not a speed the terminal driver offers (termios: 50 to "
             "4000000, e.g. 9600 or 115200); %s keeps the speed it had\n",
             baudRate, portName.c_str());
  } else if (!kwSerialSetLine(handle, baudRate)) {
    kwLogOut(KW_LOG_ERROR, "kwSerial: Can't set comm state\n");
    kwLogErr(KW_LOG_ERROR,
             "kwSerial: %s refused %d baud, 8 data bits, no parity, 1 stop bit; `stty -F %s` "
             "shows what it has\n",
             portName.c_str(), baudRate, portName.c_str());
  }
  // This is reached even when the speed was rejected or refused: the port still counts as open, at
  // its previous speed.
  kwSerialSetReadReturnsAtOnce(handle);
  inited = true;
  return true;
}

void kwSerial::close() {
  if (!inited) return;
  if (savedTimeouts) kwSerialRestoreSettings(handle, *savedTimeouts);
  kwSerialClose(handle);
  savedTimeouts.reset();
  handle = -1;
  inited = false;
}

int kwSerial::writeBytes(const unsigned char* buffer, int count) {
  if (!inited) {
    printNotInited();
    return 0;
  }
  // A count of 0 is valid. A negative count, or a positive count with a null buffer, skips the
  // write and leaves result default-constructed.
  const bool valid = count == 0 || (count > 0 && buffer != nullptr);
  kwSerialWriteResult result;
  if (valid) result = kwSerialWrite(handle, buffer, static_cast<std::size_t>(count));
  if (result.status != kwSerialWriteResult::complete) {
    printWriteFailed(result);
    // A peer that stopped reading took part of the bytes; a failed line, none
    // that will arrive.
    return result.status == kwSerialWriteResult::timedOut ? static_cast<int>(result.written) : 0;
  }
  // Only a complete write gets here, so count equals the bytes written.
  if (verbose) kwLogOut(KW_LOG_NOTICE, "kwSerial: numWritten %i \n", count);
  return count;
}

int kwSerial::readBytes(unsigned char* buffer, int capacity) {
  if (!inited) {
    printNotInited();
    return 0;
  }
  // A non-positive capacity reads nothing and logs nothing.
  if (capacity <= 0) return 0;
  // A null buffer takes the same path as a failed read: an error message and 0.
  const long read =
      buffer != nullptr ? kwSerialRead(handle, buffer, static_cast<std::size_t>(capacity)) : -1;
  if (read < 0) {
    kwLogOut(KW_LOG_ERROR, "kwSerial: trouble reading from port\n");
    return 0;
  }
  // Because reads return at once, 0 means nothing was waiting.
  return static_cast<int>(read);
}

bool kwSerial::writeByte(unsigned char singleByte) {
  if (!inited) {
    printNotInited();
    return false;
  }
  const kwSerialWriteResult result = kwSerialWrite(handle, &singleByte, 1);
  if (result.status != kwSerialWriteResult::complete) {
    printWriteFailed(result);
    return false;
  }
  if (verbose) kwLogOut(KW_LOG_NOTICE, "kwSerial: written byte \n");
  return true;
}

int kwSerial::readByte() {
  if (!inited) {
    printNotInited();
    return -1;
  }
  unsigned char byte = 0;
  const long read = kwSerialRead(handle, &byte, 1);
  if (read < 0) {
    kwLogOut(KW_LOG_ERROR, "kwSerial: trouble reading from port\n");
    return -1;
  }
  // KW_SERIAL_NO_DATA keeps "nothing waiting" apart from a 0 byte and from -1 on error. A byte is
  // returned as 0 to 255.
  return read == 0 ? KW_SERIAL_NO_DATA : byte;
}
