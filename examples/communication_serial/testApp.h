// Serial echo: lists the machine's serial ports, opens the one named in
// testApp.cpp, sends back every byte it receives and shows how many came.
#pragma once

#include <vector>

#include "kitewire.h"

class testApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;

 private:
  kwSerial serial;
  long byteCount = 0;
  std::vector<unsigned char> recent;  // the last bytes received, newest last
};
