// A pseudo-terminal pair for serial tests: the slave stands for a serial
// port (open it by slavePath()), the master for the device at the other end.
// The test keeps its own descriptor on the slave, so the pair outlives a port
// being opened and closed, and the slave's settings can be read back.
#pragma once

#include <string>
#include <vector>

namespace kwtest {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }
  int slaveFd() const { return slave_; }

  // Writes all bytes on the master side.
  bool writeMaster(const std::vector<unsigned char>& bytes);
  // Reads from the master until count bytes came or timeoutMs passed.
  std::vector<unsigned char> readMaster(std::size_t count, int timeoutMs = 2000);
  // Hangs up the device side: the slave then reads as a dead line.
  void closeMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace kwtest
