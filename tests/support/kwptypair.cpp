/*
 * Opens a pseudo-terminal pair and gives byte-level access to its master side with retries and
 * deadlines. Both descriptors are close-on-exec; only the master is made non-blocking, so the
 * slave keeps its ordinary blocking behaviour.
 */
#include "kwptypair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kwtest {

PtyPair::PtyPair() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    // ok() then reports false and slavePath stays empty.
    master_ = slave_ = -1;
    return;
  }
  slavePath_ = name;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  closeMaster();
  if (slave_ >= 0) close(slave_);
}

bool PtyPair::writeMaster(const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

std::vector<unsigned char> PtyPair::readMaster(std::size_t count, int timeoutMs) {
  std::vector<unsigned char> bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    // Timeouts and poll errors loop back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    unsigned char chunk[4096];
    // Never asks for more than remains, so the result holds at most count bytes.
    const std::size_t want = std::min(sizeof chunk, count - bytes.size());
    const ssize_t n = read(master_, chunk, want);
    if (n > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      break;
  }
  return bytes;
}

void PtyPair::closeMaster() {
  if (master_ >= 0) close(master_);
  // Resetting to -1 lets the destructor and any later call skip the close.
  master_ = -1;
}

}  // namespace kwtest
