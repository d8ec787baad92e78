/*
 * Spawns a program with its standard output on a pipe, reads until end of file or the deadline,
 * then reaps it and splits the output into lines. runOnOwnDisplay only puts the KW_WITH_X_SERVER
 * command in front of the arguments.
 */
#include "kwprocess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

extern char** environ;

namespace kwtest {

ProcessResult runProgram(const std::vector<std::string>& args, int timeoutSeconds) {
  ProcessResult result;
  int pipeFds[2];
  // On any setup failure the result has no lines and exitStatus -1.
  if (pipe(pipeFds) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child lead a new group whose id is its pid, so kill(-pid) below reaches its
  // descendants as well.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path.
  int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read returns 0 once the child and every descendant have
  // closed theirs.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return result;
  }

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(-pid, SIGKILL);
      break;
    }
    pollfd fd{pipeFds[0], POLLIN, 0};
    // A timeout or an interrupted poll loops back to recheck the deadline.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    // End of file or a read error ends collection; waitpid below then blocks until the child
    // exits.
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);

  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal, the timeout's SIGKILL among them, gives -1.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) result.lines.push_back(line);
  return result;
}

ProcessResult runOnOwnDisplay(const std::vector<std::string>& argv, int timeoutSeconds) {
  std::vector<std::string> wrapped = {KW_WITH_X_SERVER};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return runProgram(wrapped, timeoutSeconds);
}

}  // namespace kwtest
