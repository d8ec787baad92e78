/*
 * Runs programs through posix_spawnp with the caller's environment, argv[0] being the program
 * string as given. One form leaves the wait to a detached thread, and the other waits itself and
 * decodes the exit status.
 */
#include "platform/process/kwspawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

// Starts the program; 0 when it could not be started.
pid_t spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns its error rather than setting errno, and 0 is never a child's pid, so 0
  // stands for failure.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

}  // namespace

bool kwSpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  const pid_t pid = spawn(program, args);
  if (pid == 0) return false;

  std::thread([pid] {
    int status = 0;
    // Reaps the child, retrying on EINTR, so it leaves no zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

int kwSpawnAndWait(const std::string& program, const std::vector<std::string>& args) {
  const pid_t pid = spawn(program, args);
  if (pid == 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
