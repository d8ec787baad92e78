// Movies over HTTP from a loopback server that the test starts: one that
// answers byte ranges, as seeking in a movie needs (an MP4 whose index is at
// the end cannot play without them), and paths on which it never answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "kitewire.h"
#include "support/kwmovieprobe.h"
#include "support/kwoutput.h"

namespace {

using kwtest::stdoutOf;

// The range server of tests/support, serving the fixture folder.
class RangeServer {
 public:
  RangeServer() {
    int out[2];
    if (pipe(out) != 0) return;
    const std::string folder = kwtest::movieFixture("");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", KW_RANGE_SERVER, folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    if (in && std::fscanf(in, "%d", &port_) != 1) port_ = 0;
    if (in) std::fclose(in);
  }
  ~RangeServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port with nobody listening on it.
int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class VideoOverHttp : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server.port(), 0);
    player.setUseTexture(false);
  }
  int frame() const {
    return kwtest::frameIndexAt(player.pixels, player.width, player.width / 2, player.height / 2);
  }
  // Loads and says how long it took, in seconds.
  double timedLoad(const std::string& url, bool& loaded, std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    out = stdoutOf([&] { loaded = player.loadMovie(url); });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  RangeServer server;
  kwtest::ManualMovieClock clock;
  kwVideoPlayer player;
};

TEST_F(VideoOverHttp, PlaysSeeksAndReversesAMovieWithItsIndexAtTheEnd) {
  std::string out;
  bool loaded = false;
  timedLoad(server.url("counter.mp4"), loaded, out);
  ASSERT_TRUE(loaded) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(player.width, 322);
  EXPECT_FLOAT_EQ(player.getDuration(), 4.0f);
  EXPECT_EQ(frame(), 0);
  player.play();
  clock.advance(45.5 / 30);
  player.update();
  EXPECT_EQ(frame(), 45);
  player.setPosition(0.75f);
  player.update();
  EXPECT_EQ(frame(), 90);
  player.setSpeed(-1.0f);
  for (int k = 89; k >= 80; k--) {
    clock.advance(1.0 / 30);
    player.update();
    EXPECT_EQ(frame(), k);
  }
}

TEST_F(VideoOverHttp, FailuresGiveTheMessageInTime) {
  const struct {
    std::string what;
    std::string url;
    double withinSeconds;
  } table[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/counter.mp4", 5},
      {"missing", server.url("no-such-movie.mp4"), 5},
      {"not a movie", server.url("random.bin"), 5},
      {"stalled", server.url("stall/counter.mp4"), 20},  // the 15 s time-out
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::string out;
    bool loaded = true;
    const double seconds = timedLoad(row.url, loaded, out);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(out, "createMovieFromURL: error loading url\n");
    EXPECT_LT(seconds, row.withinSeconds);
  }
}

}  // namespace
