// Listing and opening ports from a stand-in system tree: sys/ laid out as the
// kernel lays out USB adapters, CDC-ACM boards and on-board UARTs, a udev
// database entry, and dev/ nodes that lead to pseudo-terminals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwptypair.h"

namespace {

using kwtest::stdoutOf;

// Builds a throwaway directory tree that stands in for the system root. An empty root means
// mkdtemp failed, which each test checks before use.
class FakeSystem {
 public:
  FakeSystem() {
    char pattern[] = "/tmp/kwserialrootXXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
    if (mkdtemp(pattern) != nullptr) root = pattern;
  }
  ~FakeSystem() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }

  // Creates each level of a relative path in turn; for example, "a/b/c" makes root/a, root/a/b and
  // root/a/b/c. mkdir's result is ignored, so levels that already exist are harmless.
  void makeDirs(const std::string& relative) {
    std::string path = root;
    std::size_t start = 0;
    while (start < relative.size()) {
      std::size_t end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      path += "/" + relative.substr(start, end - start);
      mkdir(path.c_str(), 0755);
      start = end + 1;
    }
  }
  void writeFile(const std::string& relative, const std::string& text) {
    // The parent directories are made first, and the text is written followed by a newline.
    makeDirs(relative.substr(0, relative.find_last_of('/')));
    std::ofstream(root + "/" + relative, std::ios::binary) << text << "\n";
  }
  void link(const std::string& target, const std::string& relative) {
    makeDirs(relative.substr(0, relative.find_last_of('/')));
    // An ASSERT inside this void helper ends only the helper on failure, and the calling test
    // continues.
    ASSERT_EQ(symlink(target.c_str(), (root + "/" + relative).c_str()), 0) << relative;
  }

  // A tty whose kernel device is devicePath (under sys/devices), with the
  // tty's own directory beside it as the kernel places it.
  void addTty(const std::string& node, const std::string& devicePath, const std::string& majorMinor,
              const std::string& type = "") {
    // The tty's directory sits under devicePath/tty/node. For ttyUSB0 with a device path ending in
    // ttyUSB0, that gives .../ttyUSB0/tty/ttyUSB0.
    const std::string ttyDir = "sys/devices/" + devicePath + "/tty/" + node;
    makeDirs(ttyDir);
    writeFile(ttyDir + "/dev", majorMinor);
    if (!type.empty()) writeFile(ttyDir + "/type", type);
    // The link resolves from ttyDir: three levels up leaves devicePath's parent, and the last
    // component returns to devicePath. For example, "platform/serial8250" gives
    // ../../../serial8250, which reaches sys/devices/platform/serial8250.
    link("../../../" + devicePath.substr(devicePath.find_last_of('/') + 1), ttyDir + "/device");
    // Resolved from sys/class/tty, ../../ reaches sys, so the class entry points back at the tty
    // directory made above.
    link("../../devices/" + devicePath + "/tty/" + node, "sys/class/tty/" + node);
  }
  // The name files are written only when given, so empty names model a USB device that reports
  // nothing but its ids.
  void addUsbDevice(const std::string& path, const std::string& vendor, const std::string& product,
                    const std::string& manufacturerName, const std::string& productName) {
    writeFile("sys/devices/" + path + "/idVendor", vendor);
    writeFile("sys/devices/" + path + "/idProduct", product);
    if (!manufacturerName.empty())
      writeFile("sys/devices/" + path + "/manufacturer", manufacturerName);
    if (!productName.empty()) writeFile("sys/devices/" + path + "/product", productName);
  }

  std::string root;
};

// The bus path under sys/devices shared by every USB device in the fixture.
const char* const kUsb = "pci0000:00/0000:00:14.0/usb1";

// A machine with the usual kinds of port and the things that are not ports.
class SerialEnumeration : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sys.root.empty());
    const std::string usb = kUsb;
    sys.addUsbDevice(usb + "/1-2", "0403", "6001", "FTDI", "FT232R USB UART");
    // This tty gets its own directory below the interface, two levels under the USB device that
    // holds the ids and names.
    sys.addTty("ttyUSB0", usb + "/1-2/1-2:1.0/ttyUSB0", "188:0");
    sys.addUsbDevice(usb + "/1-3", "2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno");
    // This tty hangs directly off the interface, one level closer to its USB device.
    sys.addTty("ttyACM0", usb + "/1-3/1-3:1.0", "166:0");
    sys.addUsbDevice(usb + "/1-4", "1a86", "7523", "", "");
    sys.addTty("ttyUSB1", usb + "/1-4/1-4:1.0/ttyUSB1", "188:1");
    // The udev data entry for character device 188:1, which is ttyUSB1. Its USB device has no
    // names, and the expected description comes from these database values.
    sys.writeFile("run/udev/data/c188:1",
                  "I:123\nE:ID_VENDOR_FROM_DATABASE=QinHeng Electronics\n"
                  "E:ID_MODEL_FROM_DATABASE=CH340 serial converter");
    // This device has no names and no udev entry, so only the vendor and product ids can describe
    // it.
    sys.addUsbDevice(usb + "/1-5", "067b", "2303", "", "");
    sys.addTty("ttyUSB2", usb + "/1-5/1-5:1.0/ttyUSB2", "188:2");
    // The product name carries control bytes, and the expected description shows each of them as
    // '?'.
    sys.addUsbDevice(usb + "/1-6", "dead", "beef", "",
                     std::string("Evil\x1b[2J\x07"
                                 "Board"));
    sys.addTty("ttyUSB3", usb + "/1-6/1-6:1.0/ttyUSB3", "188:3");
    // A product name over 300 characters, longer than a description entry can hold.
    sys.addUsbDevice(usb + "/1-7", "1234", "5678", "",
                     "Serial hub (" + std::string(300, 'L') + ")");
    sys.addTty("ttyACM1", usb + "/1-7/1-7:1.0", "166:1");
    sys.writeFile("sys/devices/pnp0/00:00/id", "PNP0501");
    sys.addTty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "4:64", "4");
    sys.addTty("ttyS1", "platform/serial8250", "4:65", "0");  // no UART behind it
    sys.addTty("ttyS2", "platform/serial8250", "4:66", "4");
    // ttyS10 is expected after ttyS2, so ports must be ordered by their number rather than by
    // their text.
    sys.addTty("ttyS10", "platform/serial8250", "4:74", "4");
    // Virtual consoles and pty-like entries have no hardware behind them.
    sys.makeDirs("sys/devices/virtual/tty/tty1");
    sys.link("../../devices/virtual/tty/tty1", "sys/class/tty/tty1");
    // tty0 gets a device link but must not appear among the expected ports.
    sys.addTty("tty0", "platform/vtcon", "4:0");
    sys.makeDirs("sys/devices/virtual/tty/ptmx");
    sys.link("../../devices/virtual/tty/ptmx", "sys/class/tty/ptmx");
    // Points the scan at the fake tree, so the expected port paths below also start with the root.
    serial.setSystemRoot(sys.root);
  }

  FakeSystem sys;
  kwSerial serial;
};

TEST_F(SerialEnumeration, DescribesEachPortAndNamesItsDevice) {
  const std::string dev = sys.root + "/dev/";
  const std::string longName = "Serial hub (" + std::string(300, 'L') + ") (ttyACM1)";
  // The expected order is ttyACM, then ttyS, then ttyUSB, each by number. Each port is the root's
  // dev/ directory plus the node name, except the long-named entry, whose port is expected empty.
  const struct {
    std::string description;
    std::string port;
  } expected[] = {
      {"Arduino (www.arduino.cc) Arduino Uno (ttyACM0)", dev + "ttyACM0"},
      // Cut to the table's width: its closing parenthesis is lost.
      {longName.substr(0, 259), ""},
      {"Serial port PNP0501 (ttyS0)", dev + "ttyS0"},
      {"Serial port serial8250 (ttyS2)", dev + "ttyS2"},
      {"Serial port serial8250 (ttyS10)", dev + "ttyS10"},
      {"FTDI FT232R USB UART (ttyUSB0)", dev + "ttyUSB0"},
      {"QinHeng Electronics CH340 serial converter (ttyUSB1)", dev + "ttyUSB1"},
      {"USB serial device 067b:2303 (ttyUSB2)", dev + "ttyUSB2"},
      {"Evil?[2J?Board (ttyUSB3)", dev + "ttyUSB3"},
  };
  for (int pass = 0; pass < 2; pass++) {  // each call rebuilds the table
    serial.enumerateDevices();
    // The counts stay at nine on the second pass, and all three views of the table must agree.
    ASSERT_EQ(serial.nDevices, static_cast<int>(std::size(expected)));
    ASSERT_EQ(serial.deviceNames.size(), std::size(expected));
    ASSERT_EQ(serial.portNames.size(), std::size(expected));
    for (int i = 0; i < serial.nDevices; i++) {
      EXPECT_EQ(serial.deviceNames[i], expected[i].description) << i;
      EXPECT_EQ(serial.portNames[i], expected[i].port) << i;
    }
  }

  // The listing is a header with the count, then one line per device giving its index and
  // description, as assembled below.
  const std::string listing = stdoutOf([&] { serial.listDevices(); });
  std::string wanted = "kwSerial: listing devices (9 total)\n";
  for (int i = 0; i < 9; i++) {
    wanted += "device " + std::to_string(i) + " -- " + expected[i].description + "\n";
  }
  EXPECT_EQ(listing, wanted);
}

// Index 5 in the sorted table is ttyUSB0. Linking its dev/ node to a pty slave lets setup open it,
// and the written bytes appear on the master.
TEST_F(SerialEnumeration, OpensByIndexThroughTheDeviceNode) {
  kwtest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  sys.link(pty.slavePath(), "dev/ttyUSB0");
  EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(serial.setup(5, 115200)); }), "");
  const unsigned char hello[2] = {'h', 'i'};
  EXPECT_EQ(serial.writeBytes(hello, 2), 2);
  EXPECT_EQ(pty.readMaster(2), (std::vector<unsigned char>{'h', 'i'}));
}

// Index 1 is the long-named entry and index 2 is ttyS0. Index 9 is one past the end and -1 is
// negative, and both of those report the device count.
TEST_F(SerialEnumeration, IndicesWithoutAnOpenablePortFail) {
  const struct {
    int index;
    const char* message;
  } table[] = {
      {1, "kwSerial: unable to open port\n"},  // empty short name
      {2, "kwSerial: unable to open port\n"},  // no such node under dev/
      {9, "kwSerial: could not find device 9 - only 9 devices found\n"},
      {-1, "kwSerial: could not find device -1 - only 9 devices found\n"},
  };
  for (const auto& row : table) {
    bool opened = true;
    EXPECT_EQ(stdoutOf([&] { opened = serial.setup(row.index, 9600); }), row.message) << row.index;
    EXPECT_FALSE(opened) << row.index;
    // Every failed setup leaves the object uninitialised.
    EXPECT_FALSE(serial.isInitialized());
  }
}

// An empty sys/class/tty and a root that does not exist both yield zero ports. setup() without
// arguments asks for device 0 and fails, reporting 0 devices.
TEST(SerialEnumerationEmpty, AMachineWithoutPortsListsNoneAndSetupFails) {
  FakeSystem sys;
  ASSERT_FALSE(sys.root.empty());
  sys.makeDirs("sys/class/tty");
  for (const std::string& root : {sys.root, sys.root + "/missing"}) {
    kwSerial serial;
    serial.setSystemRoot(root);
    EXPECT_EQ(stdoutOf([&] { serial.listDevices(); }), "kwSerial: listing devices (0 total)\n");
    bool opened = true;
    EXPECT_EQ(stdoutOf([&] { opened = serial.setup(); }),
              "kwSerial: could not find device 0 - only 0 devices found\n");
    EXPECT_FALSE(opened);
  }
}

// Of 300 ports only the first 256 by number are kept, the last being ttyUSB255. Without USB ids,
// its description comes from the device directory's name.
TEST(SerialEnumerationFull, TheTableHoldsAtMost256Ports) {
  FakeSystem sys;
  ASSERT_FALSE(sys.root.empty());
  for (int i = 0; i < 300; i++) {
    const std::string node = "ttyUSB" + std::to_string(i);
    sys.addTty(node, "platform/usbserial" + std::to_string(i), "188:" + std::to_string(i));
  }
  kwSerial serial;
  serial.setSystemRoot(sys.root);
  serial.enumerateDevices();
  ASSERT_EQ(serial.nDevices, 256);
  EXPECT_EQ(serial.deviceNames.back(), "Serial port usbserial255 (ttyUSB255)");
  EXPECT_EQ(serial.portNames.back(), sys.root + "/dev/ttyUSB255");
}

}  // namespace
