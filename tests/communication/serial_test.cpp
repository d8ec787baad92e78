// kwSerial on pseudo-terminal pairs: the slave is the port, the master the
// device at the other end.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwptypair.h"

namespace {

using kwtest::stdoutOf;

// All values from 0 to 255, so a transfer that alters any byte on its way shows up.
std::vector<unsigned char> everyByteValue() {
  std::vector<unsigned char> bytes(256);
  for (int i = 0; i < 256; i++) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// Reads from the port until count bytes came or two seconds passed.
std::vector<unsigned char> readFromPort(kwSerial& serial, std::size_t count) {
  std::vector<unsigned char> bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
    unsigned char chunk[64];
    const int n = serial.readBytes(chunk, sizeof chunk);
    // An empty read sleeps 1 ms, so the loop polls rather than spins; reads return at once because
    // VMIN and VTIME are 0, as checked below.
    if (n == 0) usleep(1000);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

// Each test gets a fresh pty pair and an unopened kwSerial, and SetUp stops the test if the pair
// could not be made.
class SerialOnPty : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  // Reads termios through the test's own slave descriptor, which shows the settings kwSerial
  // applied to the same terminal.
  termios slaveSettings() {
    termios t{};
    EXPECT_EQ(tcgetattr(pty.slaveFd(), &t), 0);
    return t;
  }
  // Opens by path and requires setup to print nothing. setup's result is returned for the caller
  // to assert.
  bool open(int baud = 9600) {
    bool opened = false;
    EXPECT_EQ(stdoutOf([&] { opened = serial.setup(pty.slavePath(), baud); }), "");
    return opened;
  }

  kwtest::PtyPair pty;
  kwSerial serial;
};

// After setup, both speeds equal the requested rate. The line must have 8 data bits, no parity,
// one stop bit and no hardware flow control, with the receiver on and modem lines ignored. It must
// also have no canonical mode, echo, signals, XON or input translation, no output processing, and
// VMIN and VTIME at 0.
TEST_F(SerialOnPty, OpensByPathAsRaw8N1AtTheBaudRate) {
  const struct {
    int baud;
    speed_t speed;
  } table[] = {{9600, B9600}, {115200, B115200}};
  for (const auto& row : table) {
    ASSERT_TRUE(open(row.baud)) << row.baud;
    EXPECT_TRUE(serial.isInitialized());
    const termios t = slaveSettings();
    EXPECT_EQ(cfgetispeed(&t), row.speed) << row.baud;
    EXPECT_EQ(cfgetospeed(&t), row.speed) << row.baud;
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // Closing between rows lets the same object open the slave again at the next rate.
    serial.close();
  }
}

TEST_F(SerialOnPty, EveryByteValueCrossesBothWays) {
  ASSERT_TRUE(open());
  const std::vector<unsigned char> bytes = everyByteValue();

  EXPECT_EQ(serial.writeBytes(bytes.data(), static_cast<int>(bytes.size())), 256);
  EXPECT_EQ(pty.readMaster(256), bytes);

  // The device side sends all 256 values, and the port collects them over repeated polls.
  ASSERT_TRUE(pty.writeMaster(bytes));
  EXPECT_EQ(readFromPort(serial, 256), bytes);

  EXPECT_TRUE(serial.writeByte(0));
  EXPECT_TRUE(serial.writeByte(255));
  EXPECT_EQ(pty.readMaster(2), (std::vector<unsigned char>{0, 255}));

  ASSERT_TRUE(pty.writeMaster({0, 255}));
  std::vector<int> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // readByte gives KW_SERIAL_NO_DATA while nothing has arrived, so the loop polls until both bytes
  // come or two seconds pass. Bytes 0 and 255 must come back as themselves.
  while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    const int byte = serial.readByte();
    if (byte != KW_SERIAL_NO_DATA) got.push_back(byte);
  }
  EXPECT_EQ(got, (std::vector<int>{0, 255}));
}

// With nothing sent, reads return 0 or KW_SERIAL_NO_DATA at once and print nothing, and a
// zero-length read also returns 0.
TEST_F(SerialOnPty, ReadsReturnAtOnceWhenNothingWaits) {
  ASSERT_TRUE(open());
  unsigned char buffer[16];
  std::string out = stdoutOf([&] {
    EXPECT_EQ(serial.readBytes(buffer, sizeof buffer), 0);
    EXPECT_EQ(serial.readByte(), KW_SERIAL_NO_DATA);
    EXPECT_EQ(serial.readBytes(buffer, 0), 0);
  });
  EXPECT_EQ(out, "");
}

// Each call on an object that is not open prints the not-inited line and returns its failure
// value: 0 for both byte counts and for writeByte, and -1 for readByte.
TEST_F(SerialOnPty, EveryOperationOnAClosedObjectSaysNotInited) {
  unsigned char buffer[4] = {1, 2, 3, 4};
  const struct {
    const char* name;
    std::function<int(kwSerial&)> call;
    int result;
  } table[] = {
      {"writeBytes", [&](kwSerial& s) { return s.writeBytes(buffer, 4); }, 0},
      {"readBytes", [&](kwSerial& s) { return s.readBytes(buffer, 4); }, 0},
      {"writeByte", [](kwSerial& s) { return static_cast<int>(s.writeByte(7)); }, 0},
      {"readByte", [](kwSerial& s) { return s.readByte(); }, -1},
  };
  for (int opened = 0; opened < 2; opened++) {
    // Never opened, then opened and closed again.
    kwSerial closed;
    if (opened) {
      ASSERT_TRUE(closed.setup(pty.slavePath(), 9600));
      closed.close();
    }
    for (const auto& row : table) {
      // The sentinel shows the call really replaced the result.
      int result = 12345;
      EXPECT_EQ(stdoutOf([&] { result = row.call(closed); }), "kwSerial: serial not inited\n")
          << row.name;
      EXPECT_EQ(result, row.result) << row.name;
    }
    // close on an object that is not open is silent and leaves isInitialized false.
    EXPECT_EQ(stdoutOf([&] { closed.close(); }), "");
    EXPECT_FALSE(closed.isInitialized());
  }
}

// Verbose mode adds one line per write, with a space before the newline. Quiet and verbose writes
// alike must reach the device, 11 bytes in order.
TEST_F(SerialOnPty, VerboseWritesSayHowMuchWasWritten) {
  ASSERT_TRUE(open());
  const unsigned char five[5] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(serial.writeBytes(five, 5), 5); }), "");
  serial.setVerbose(true);
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(serial.writeBytes(five, 5), 5); }),
            "kwSerial: numWritten 5 \n");
  EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(serial.writeByte('!')); }), "kwSerial: written byte \n");
  EXPECT_EQ(pty.readMaster(11),
            (std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o', 'h', 'e', 'l', 'l', 'o', '!'}));
}

// Gives the slave settings far from raw first: 4800 baud, canonical mode with echo, 7 bits with
// parity, VMIN 3 and VTIME 7. Rereading them makes before hold what the terminal actually kept.
TEST_F(SerialOnPty, CloseRestoresTheSettingsFoundAtOpen) {
  termios before = slaveSettings();
  cfsetispeed(&before, B4800);
  cfsetospeed(&before, B4800);
  before.c_lflag |= ICANON | ECHO;
  before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
  before.c_cc[VMIN] = 3;
  before.c_cc[VTIME] = 7;
  ASSERT_EQ(tcsetattr(pty.slaveFd(), TCSANOW, &before), 0);
  before = slaveSettings();

  // While open, the settings are raw at the new rate.
  ASSERT_TRUE(open(115200));
  const termios during = slaveSettings();
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B115200));
  EXPECT_EQ(during.c_lflag & ICANON, 0u);

  serial.close();
  // After close, both speeds, every flag word, VMIN and VTIME must match before.
  const termios after = slaveSettings();
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], 3);
  EXPECT_EQ(after.c_cc[VTIME], 7);
}

// While one object holds the slave, a second object's setup on the same path fails with the open
// message and leaves it uninitialised.
TEST_F(SerialOnPty, APortIsUsedByOneObjectAtATime) {
  ASSERT_TRUE(open());
  kwSerial second;
  bool opened = true;
  EXPECT_EQ(stdoutOf([&] { opened = second.setup(pty.slavePath(), 9600); }),
            "kwSerial: unable to open port\n");
  EXPECT_FALSE(opened);
  EXPECT_FALSE(second.isInitialized());

  // A new setup on the owner closes its port first, so it can open it again.
  EXPECT_TRUE(open());

  // Opening another port releases the first.
  kwtest::PtyPair other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(serial.setup(other.slavePath(), 9600));
  // Once serial has moved to the other pair, the first slave is free and second can open it.
  EXPECT_TRUE(second.setup(pty.slavePath(), 9600));
}

// The empty path, a missing path, a regular file and /dev/null all fail to open. The file's
// content is reread afterwards to show setup neither truncated nor wrote it.
TEST_F(SerialOnPty, OnlyTerminalsOpen) {
  char file[] = "/tmp/kwserialfileXXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "keep", 4), 4);
  ::close(fd);
  for (const std::string path : {std::string(), std::string("/nonexistent/ttyUSB0"),
                                 std::string(file), std::string("/dev/null")}) {
    bool opened = true;
    EXPECT_EQ(stdoutOf([&] { opened = serial.setup(path, 9600); }),
              "kwSerial: unable to open port\n")
        << path;
    EXPECT_FALSE(opened) << path;
  }
  std::ifstream in(file);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep");
  std::remove(file);
}

// The slave starts at 2400 baud, and 12345 is no rate termios can set. setup still returns true
// after printing the dcb line with the requested parameters: the speed stays 2400, yet reads
// return at once.
TEST_F(SerialOnPty, ARateTermiosCannotSetIsReportedAndTheOpenGoesOn) {
  termios t = slaveSettings();
  cfsetospeed(&t, B2400);
  cfsetispeed(&t, B2400);
  ASSERT_EQ(tcsetattr(pty.slaveFd(), TCSANOW, &t), 0);
  bool opened = false;
  EXPECT_EQ(stdoutOf([&] { opened = serial.setup(pty.slavePath(), 12345); }),
            "kwSerial: unable to build comm dcb; (baud=12345 parity=N data=8 stop=1) \n");
  ASSERT_TRUE(opened);
  t = slaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  unsigned char buffer[4];
  EXPECT_EQ(serial.readBytes(buffer, 4), 0);
}

TEST_F(SerialOnPty, AWriteToADeviceThatReadsNothingGivesUpWithWhatWasTaken) {
  // 1 MiB at 4 Mbaud needs 2.6 s on the line: the write may wait that long
  // plus two seconds, then returns what the port's buffer took.
  ASSERT_TRUE(open(4000000));
  // 1 << 20 is 1,048,576 bytes. Nothing reads the master, so once the pty's buffer is full the
  // rest cannot be sent.
  std::vector<unsigned char> bytes(1 << 20);
  for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<unsigned char>(i * 7);
  using Clock = std::chrono::steady_clock;
  int written = -1;
  const auto start = Clock::now();
  EXPECT_EQ(stdoutOf([&] { written = serial.writeBytes(bytes.data(), 1 << 20); }),
            "kwSerial: Can't write to com port");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The 4.5 s lower bound is 2.6 s of line time plus two seconds of waiting, less a small margin;
  // the 30 s upper bound catches a write that hangs.
  EXPECT_GE(seconds, 4.5);
  EXPECT_LT(seconds, 30.0);
  // Some bytes, but not all, must be reported.
  ASSERT_GT(written, 0);
  ASSERT_LT(written, 1 << 20);

  // A single byte gets two seconds once the buffer is full.
  bool wrote = true;
  EXPECT_EQ(stdoutOf([&] { wrote = serial.writeByte('x'); }), "kwSerial: Can't write to com port");
  EXPECT_FALSE(wrote);

  // The device finds exactly the bytes the write reported, in order.
  const std::vector<unsigned char> arrived = pty.readMaster(bytes.size(), 1000);
  ASSERT_EQ(arrived.size(), static_cast<std::size_t>(written));
  EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), bytes.begin()));

  // Once the device reads again, so does the port.
  const unsigned char five[5] = {'a', 'g', 'a', 'i', 'n'};
  // Draining the master freed the buffer, so a small write succeeds quietly.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(serial.writeBytes(five, 5), 5); }), "");
  EXPECT_EQ(pty.readMaster(5), (std::vector<unsigned char>{'a', 'g', 'a', 'i', 'n'}));
}

TEST_F(SerialOnPty, AHangUpMidReadFailsReadsAndWritesWithoutHangingOrSignals) {
  // SIGPIPE keeps its default action, which would end this test program.
  struct sigaction pipeAction {};
  // Reads the SIGPIPE action without changing it. The test requires the default, so a write to the
  // hung-up line must not raise SIGPIPE, since that would end the test program.
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &pipeAction), 0);
  ASSERT_EQ(pipeAction.sa_handler, SIG_DFL);
  ASSERT_TRUE(open());
  ASSERT_TRUE(pty.writeMaster({'a', 'b', 'c'}));
  unsigned char buffer[2];
  std::vector<unsigned char> got;
  int n = 0;
  EXPECT_EQ(stdoutOf([&] {
              // Part of what was sent is read, then the device hangs up.
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
              // Reading one byte at a time until the first arrives leaves part of abc unread when
              // the master closes.
              while ((n = serial.readBytes(buffer, 1)) == 0 &&
                     std::chrono::steady_clock::now() < deadline) {
              }
            }),
            "");
  ASSERT_EQ(n, 1);
  got.push_back(buffer[0]);
  // Closing the master hangs up the slave's side of the line.
  pty.closeMaster();

  std::string out = stdoutOf([&] {
    // At most four two-byte reads; the loop stops at the first read that returns 0, and the
    // trouble message is expected once.
    for (int i = 0; i < 4; i++) {
      n = serial.readBytes(buffer, sizeof buffer);
      got.insert(got.end(), buffer, buffer + n);
      if (n == 0) break;
    }
  });
  EXPECT_EQ(out, "kwSerial: trouble reading from port\n");
  EXPECT_EQ(n, 0);
  // What the kernel had not handed over when the line hung up is gone.
  const std::vector<unsigned char> sent = {'a', 'b', 'c'};
  // Whatever did arrive must be a prefix of abc.
  ASSERT_LE(got.size(), sent.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));

  int byte = 0;
  EXPECT_EQ(stdoutOf([&] { byte = serial.readByte(); }), "kwSerial: trouble reading from port\n");
  EXPECT_EQ(byte, -1);
  EXPECT_EQ(stdoutOf([&] { n = serial.writeBytes(buffer, 2); }),
            "kwSerial: Can't write to com port");
  EXPECT_EQ(n, 0);
  bool wrote = true;
  EXPECT_EQ(stdoutOf([&] { wrote = serial.writeByte('x'); }), "kwSerial: Can't write to com port");
  EXPECT_FALSE(wrote);
  // Errors after the hang-up do not close the object: it stays initialised until close, which
  // prints nothing.
  EXPECT_TRUE(serial.isInitialized());
  EXPECT_EQ(stdoutOf([&] { serial.close(); }), "");
}

}  // namespace
