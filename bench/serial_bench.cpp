// Throughput of kwSerial over a pseudo-terminal pair against plain write/read
// on the same kind of pair, configured the same way (raw, reads that return
// at once), in the same run. The master side stands for the device.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kitewire.h"

namespace {

struct Pair {
  int master = -1;
  int slave = -1;
  std::string path;
  Pair() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~Pair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// One side of the comparison: the port end of a pair, as kwSerial or as a
// plain descriptor set up like kwSerial sets up its port.
class PortEnd {
 public:
  explicit PortEnd(bool useSerial) : useSerial_(useSerial) {
    if (useSerial_) {
      ok_ = serial_.setup(pair_.path, 115200);
      return;
    }
    fd_ = open(pair_.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios line{};
    ok_ = fd_ >= 0 && tcgetattr(fd_, &line) == 0;
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    cfsetspeed(&line, B115200);
    ok_ = ok_ && tcsetattr(fd_, TCSANOW, &line) == 0;
  }
  ~PortEnd() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_ && pair_.master >= 0; }

  int write(const unsigned char* bytes, int count) {
    if (useSerial_) return serial_.writeBytes(bytes, count);
    int done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_, bytes + done, count - done);
      if (n <= 0) return done;
      done += static_cast<int>(n);
    }
    return done;
  }
  int read(unsigned char* buffer, int capacity) {
    if (useSerial_) return serial_.readBytes(buffer, capacity);
    const ssize_t n = ::read(fd_, buffer, capacity);
    return n > 0 ? static_cast<int>(n) : 0;
  }
  int master() const { return pair_.master; }

 private:
  bool useSerial_;
  bool ok_ = false;
  Pair pair_;
  kwSerial serial_;
  int fd_ = -1;
};

// Port to device: the port writes a chunk, the device reads all of it.
void portToDevice(benchmark::State& state, bool useSerial) {
  PortEnd port(useSerial);
  if (!port.ok()) {
    state.SkipWithError("no pty pair");
    return;
  }
  const int chunk = static_cast<int>(state.range(0));
  std::vector<unsigned char> out(chunk, 0x5a), in(chunk);
  for (auto _ : state) {
    if (port.write(out.data(), chunk) != chunk) state.SkipWithError("short write");
    for (int got = 0; got < chunk;) {
      const ssize_t n = ::read(port.master(), in.data() + got, chunk - got);
      if (n <= 0) {
        state.SkipWithError("device read failed");
        return;
      }
      got += static_cast<int>(n);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
}

// Device to port: the device writes a chunk, the port reads until all came.
void deviceToPort(benchmark::State& state, bool useSerial) {
  PortEnd port(useSerial);
  if (!port.ok()) {
    state.SkipWithError("no pty pair");
    return;
  }
  const int chunk = static_cast<int>(state.range(0));
  std::vector<unsigned char> out(chunk, 0xa5), in(chunk);
  for (auto _ : state) {
    if (::write(port.master(), out.data(), chunk) != chunk) state.SkipWithError("short write");
    for (int got = 0; got < chunk;) got += port.read(in.data() + got, chunk - got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
}

// A read with nothing waiting: what an application pays once per frame.
void emptyRead(benchmark::State& state, bool useSerial) {
  PortEnd port(useSerial);
  if (!port.ok()) {
    state.SkipWithError("no pty pair");
    return;
  }
  unsigned char buffer[64];
  for (auto _ : state) benchmark::DoNotOptimize(port.read(buffer, sizeof buffer));
}

void BM_RawPortToDevice(benchmark::State& state) { portToDevice(state, false); }
void BM_SerialPortToDevice(benchmark::State& state) { portToDevice(state, true); }
void BM_RawDeviceToPort(benchmark::State& state) { deviceToPort(state, false); }
void BM_SerialDeviceToPort(benchmark::State& state) { deviceToPort(state, true); }
void BM_RawEmptyRead(benchmark::State& state) { emptyRead(state, false); }
void BM_SerialEmptyRead(benchmark::State& state) { emptyRead(state, true); }

// The machine is shared, so each case runs several times; the minimum is the
// run least disturbed by other work.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define KW_SERIAL_BENCH(fn) \
  BENCHMARK(fn)->Repetitions(8)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true)

KW_SERIAL_BENCH(BM_RawPortToDevice)->Arg(1)->Arg(64)->Arg(1024);
KW_SERIAL_BENCH(BM_SerialPortToDevice)->Arg(1)->Arg(64)->Arg(1024);
KW_SERIAL_BENCH(BM_RawDeviceToPort)->Arg(1)->Arg(64)->Arg(1024);
KW_SERIAL_BENCH(BM_SerialDeviceToPort)->Arg(1)->Arg(64)->Arg(1024);
KW_SERIAL_BENCH(BM_RawEmptyRead);
KW_SERIAL_BENCH(BM_SerialEmptyRead);

}  // namespace

BENCHMARK_MAIN();
