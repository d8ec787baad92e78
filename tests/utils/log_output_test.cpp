// What a program prints, run as a user runs it (tests/utils/log_probe.cpp):
// at the default level, byte for byte what the framework printed before it
// had a logger (the fixtures in data/ are that output), then the lines that
// tell a Linux user what to do, on standard error; each level from
// KITEWIRE_LOG_LEVEL; and a run without an audio server, where the libraries
// below are quiet unless verbose.
#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProbeRun {
  std::string out, err;
  int status = -1;
};

// Runs the probe in a fresh folder with these variables added (or, with an
// empty value, removed) and collects both streams.
ProbeRun runProbe(const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& environment) {
  char folder[] = "/tmp/kitewire-log-XXXXXX";
  ProbeRun run;
  if (mkdtemp(folder) == nullptr) return run;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    if (chdir(folder) != 0) _exit(126);
    for (const auto& variable : environment) {
      if (variable.second.empty()) {
        unsetenv(variable.first.c_str());
      } else {
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KW_LOG_PROBE));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KW_LOG_PROBE, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open--;
      }
    }
  }
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (int i = 0; i < 2; i++) {
    if (fds[i].fd >= 0) close(fds[i].fd);
  }
  std::string remove = std::string("rm -rf ") + folder;
  if (std::system(remove.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder;
  return run;
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KW_LOG_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool hasVideoNodes() {
  glob_t found{};
  const bool any = glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

bool hasSoundCard() {
  struct stat card;
  return stat("/dev/snd/controlC0", &card) == 0;
}

// No JACK server by that name, no PulseAudio; ALSA finds no card on a
// machine without one.
const std::vector<std::pair<std::string, std::string>> kNoAudioServer = {
    {"JACK_DEFAULT_SERVER", "kitewire-no-such-server"},
    {"JACK_NO_START_SERVER", "1"},
    {"PULSE_SERVER", "unix:/nonexistent/kitewire-pulse"}};

std::vector<std::pair<std::string, std::string>> with(
    std::vector<std::pair<std::string, std::string>> environment, const std::string& name,
    const std::string& value) {
  environment.emplace_back(name, value);
  return environment;
}

const char kMissingMovieHint[] =
    "kwVideoPlayer: cannot play data/no-such-movie.mp4: No such file or directory\n";
const char kMissingSoundHint[] = "kwSoundPlayer: data/no-such-sound.wav: not found\n";
const char kMissingCameraHint[] =
    "kwVideoGrabber: device 7 did not open; cameras are the /dev/video* nodes (there are none); "
    "KITEWIRE_FAKE_CAMERA=1 adds the test camera as device 0\n";

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string out;  // standard output, exactly
  std::string err;  // standard error, exactly
};

void expectRun(const Case& c) {
  SCOPED_TRACE(c.name);
  const ProbeRun run = runProbe(c.args, c.environment);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

const std::vector<std::pair<std::string, std::string>> kFakeCamera = {{"KITEWIRE_FAKE_CAMERA", "1"},
                                                                      {"KITEWIRE_LOG_LEVEL", ""}};

TEST(LogOutput, TheDefaultPrintsTodaysLinesThenTheHints) {
  if (hasSoundCard()) GTEST_SKIP() << "this machine has a sound card: the sound case differs";
  std::vector<Case> cases = {
      {"camera open", {"camera"}, kFakeCamera, fixture("log-camera.out"), ""},
      {"missing movie",
       {"movie"},
       {{"KITEWIRE_LOG_LEVEL", ""}},
       fixture("log-movie.out"),
       kMissingMovieHint},
      {"missing sound",
       {"sound"},
       with(kNoAudioServer, "KITEWIRE_LOG_LEVEL", ""),
       fixture("log-sound.out"),
       kMissingSoundHint},
  };
  // The device count in the message depends on the machine's cameras.
  if (!hasVideoNodes()) {
    cases.push_back({"missing camera",
                     {"camera-missing"},
                     kFakeCamera,
                     fixture("log-camera-missing.out"),
                     kMissingCameraHint});
  }
  for (const Case& c : cases) expectRun(c);
}

TEST(LogOutput, KitewireLogLevelChoosesWhatIsShown) {
  if (hasSoundCard()) GTEST_SKIP() << "this machine has a sound card: the sound case differs";
  const std::string soundFailure =
      "kwSoundPlayer: Could not load sound file data/no-such-sound.wav \n";
  const std::string badValue =
      "kitewire: KITEWIRE_LOG_LEVEL=loud is not verbose, notice, warning, error or silent; "
      "ignored\n";
  const Case cases[] = {
      {"silent camera", {"camera"}, with(kFakeCamera, "KITEWIRE_LOG_LEVEL", "silent"), "", ""},
      {"silent movie", {"movie"}, {{"KITEWIRE_LOG_LEVEL", "silent"}}, "", ""},
      {"silent sound", {"sound"}, with(kNoAudioServer, "KITEWIRE_LOG_LEVEL", "silent"), "", ""},
      {"warnings: the camera's chatter goes",
       {"camera"},
       with(kFakeCamera, "KITEWIRE_LOG_LEVEL", "warning"),
       "",
       ""},
      {"errors: a missing movie's lines stay",
       {"movie"},
       {{"KITEWIRE_LOG_LEVEL", "error"}},
       fixture("log-movie.out"),
       kMissingMovieHint},
      {"errors: no output found is a warning",
       {"sound"},
       with(kNoAudioServer, "KITEWIRE_LOG_LEVEL", "error"),
       soundFailure,
       kMissingSoundHint},
      {"verbose camera",
       {"camera"},
       with(kFakeCamera, "KITEWIRE_LOG_LEVEL", "verbose"),
       fixture("log-camera.out"),
       ""},
      {"a bad value: one line, and the default",
       {"movie"},
       {{"KITEWIRE_LOG_LEVEL", "loud"}},
       badValue + fixture("log-movie.out"),
       kMissingMovieHint},
  };
  for (const Case& c : cases) expectRun(c);
}

// Without any audio server or card, a sound and a movie with sound each say
// so in one line; what RtAudio and ALSA say about it shows only at verbose.
TEST(LogOutput, WithoutAnAudioServerOneLineFromTheSoundPlayerAndOneFromAMovie) {
  if (hasSoundCard()) GTEST_SKIP() << "this machine has a sound card";
  const std::string movie = std::string(KW_MOVIE_DATA) + "/counter-tone.mkv";
  const std::vector<std::string> args = {"play", "tone.wav", movie};
  const std::string expected =
      "kwSoundPlayer: no audio output found, sounds play silently\n"
      "kwVideoPlayer: no audio output found, the movie plays silently\n";
  expectRun({"default", args, with(kNoAudioServer, "KITEWIRE_LOG_LEVEL", ""), expected, ""});

  const ProbeRun verbose = runProbe(args, with(kNoAudioServer, "KITEWIRE_LOG_LEVEL", "verbose"));
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, expected);
  EXPECT_NE(verbose.err.find("ALSA lib "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("Connection refused"), std::string::npos) << verbose.err;
}

}  // namespace
