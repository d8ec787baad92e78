// A JACK server of a test's own: jackd with its dummy driver (a real clock at
// 44100 Hz, 256 frames per period, no sound card) under a private name, so a
// test can stop it under a running stream without disturbing anyone else.
// Needs jackd on the PATH and libjack.
#pragma once

#include <sys/types.h>

#include <string>

namespace kwtest {

class JackServer {
 public:
  // Starts the server and waits until it takes clients (at most ten
  // seconds), or, without wait, leaves that to waitUntilReady.
  explicit JackServer(std::string name, bool wait = true);
  // Stops the server if it still runs.
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool ready() const { return ready_; }
  // Waits until the server takes clients (at most ten seconds); false when
  // it does not, or has ended.
  bool waitUntilReady();
  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }

  // Sends the signal and waits until the server process has ended.
  void stop(int signal);

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace kwtest
