#include "testApp.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

namespace {

// The port to open. An Arduino is usually /dev/ttyACM0 and a USB adapter
// /dev/ttyUSB0; the README shows how to make this one with socat.
const char* const kPortName = "/tmp/kwserial-example";
const int kBaudRate = 9600;
const std::size_t kRecentBytes = 48;

void fillRect(float x, float y, float w, float h) {
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x + w, y);
  glVertex2f(x + w, y + h);
  glVertex2f(x, y + h);
  glEnd();
}

// One digit as seven segments, w wide and 2w tall, top-left at (x, y).
void drawDigit(int digit, float x, float y, float w) {
  static const unsigned char segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                             0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  const float t = w / 5, h = w;
  const struct {
    float x, y, w, h;
  } bars[7] = {
      {x, y, w, t},     {x + w - t, y, t, h}, {x + w - t, y + h, t, h}, {x, y + 2 * h - t, w, t},
      {x, y + h, t, h}, {x, y, t, h},         {x, y + h - t / 2, w, t}};
  for (int i = 0; i < 7; i++) {
    if (segments[digit] & (1 << i)) fillRect(bars[i].x, bars[i].y, bars[i].w, bars[i].h);
  }
}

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
  // The port's state: green while open, red when it could not be opened.
  if (serial.isInitialized()) {
    kwSetColor(80, 200, 120);
  } else {
    kwSetColor(220, 70, 60);
  }
  fillRect(20, 20, 24, 24);

  // The byte count in large digits.
  kwSetColor(240, 240, 240);
  const std::string digits = std::to_string(byteCount);
  for (std::size_t i = 0; i < digits.size(); i++) {
    drawDigit(digits[i] - '0', 70 + 60 * static_cast<float>(i), 90, 40);
  }

  // The latest bytes, one cell each, as bright as the byte's value.
  for (std::size_t i = 0; i < recent.size(); i++) {
    const int v = recent[i];
    kwSetColor(v, v, 255 - v / 2);
    fillRect(20 + 12 * static_cast<float>(i), 260, 10, 40);
  }
}
