#include "testApp.h"

#include <cstdio>
#include <string>

namespace {

// The port to open. An Arduino is usually /dev/ttyACM0 and a USB adapter
// /dev/ttyUSB0; the README shows how to make this one with socat.
const char* const kPortName = "/tmp/kwserial-example";
const int kBaudRate = 9600;
const std::size_t kRecentBytes = 48;

}  // namespace

void testApp::setup() {
  kwSetBackgroundColor(30, 34, 40);
  serial.listDevices();
  if (serial.setup(kPortName, kBaudRate)) {
    std::printf("communication_serial: %s open at %d baud\n", kPortName, kBaudRate);
  }
}

void testApp::update() {
  unsigned char buffer[256];
  const int n = serial.isInitialized() ? serial.readBytes(buffer, sizeof buffer) : 0;
  if (n <= 0) return;
  byteCount += n;
  serial.writeBytes(buffer, n);
  recent.insert(recent.end(), buffer, buffer + n);
  if (recent.size() > kRecentBytes) recent.erase(recent.begin(), recent.end() - kRecentBytes);
  kwSetWindowTitle("communication_serial: " + std::to_string(byteCount) + " bytes");
}

void testApp::draw() {
  // The port: a green mark while open, a red one when it could not be opened.
  const bool isOpen = serial.isInitialized();
  if (isOpen) {
    kwSetColor(80, 200, 120);
  } else {
    kwSetColor(220, 70, 60);
  }
  kwDrawRect(20, 20, 24, 24);
  kwSetColor(240, 240, 240);
  kwDrawBitmapString(std::string(kPortName) + (isOpen ? " (open)" : " (not open)"), 56, 37);
  kwDrawBitmapString("bytes received: " + std::to_string(byteCount), 20, 100);

  // The latest bytes, one cell each, as bright as the byte's value.
  kwDrawBitmapString("latest bytes:", 20, 130);
  for (std::size_t i = 0; i < recent.size(); i++) {
    const int v = recent[i];
    kwSetColor(v, v, 255 - v / 2);
    kwDrawRect(20 + 12 * static_cast<float>(i), 142, 10, 40);
  }
}
