#include "kwjackserver.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace kwtest {

namespace {

void quiet(const char*) {}

// Whether a client can connect to the named server right now.
bool takesClients(const std::string& name) {
  jack_status_t status;
  jack_client_t* client =
      jack_client_open("kwprobe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, name.c_str());
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

}  // namespace

JackServer::JackServer(std::string name, bool wait) : name_(std::move(name)) {
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy", "-r", "44100", "-p", "256"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // A test that dies stops its server properly, so that the server's slot
    // in JACK's table (eight per user) is given back.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp("jackd", argv.data());
    _exit(127);
  }
  if (pid_ >= 0 && wait) waitUntilReady();
}

bool JackServer::waitUntilReady() {
  if (pid_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready_ && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    ready_ = takesClients(name_);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready_;
}

JackServer::~JackServer() { stop(SIGTERM); }

void JackServer::stop(int signal) {
  if (pid_ < 0) return;
  kill(pid_, signal);
  // A server that does not end within five seconds is killed outright.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

}  // namespace kwtest
