// One round of the output server-loss test, in a process of its own: plays
// through the JACK server PID (a streamed, looping Ogg through the sound
// player, or a movie with sound), kills the server with SIGNAL once sound
// flows, waits for it to be gone, and then either closes at once (MILLIS
// later) or, when MILLIS is -1, waits for the output to hand over to the
// timer and checks that playback goes on before it closes.
//
//   output_loss_probe player SERVER PID SIGNAL MILLIS OGG
//   output_loss_probe movie SERVER PID SIGNAL MILLIS MOVIE
//
// SERVER is the JACK server's name, PID its process.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "platform/movie/kwmovie.h"
#include "support/kwoutput.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kwtest::say;

// Whether process pid has ended (it may wait as a zombie for its parent).
bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; i++) {
  }
  return !stat || field == "Z" || field == "X";
}

// Runs step every 10 ms until done says so, for at most seconds.
bool waitFor(
    double seconds, const std::function<bool()>& done, const std::function<void()>& step = [] {}) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// What a round needs of the player or the movie.
struct Playback {
  std::function<bool()> throughServer;  // sound flows through the JACK output
  std::function<long()> progress;       // grows while playback goes on
  std::function<void()> step;           // a frame loop's update
  std::function<void()> close;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::string what = argv[1];
  setenv("JACK_DEFAULT_SERVER", argv[2], 1);
  const int server = std::atoi(argv[3]);
  const int signal = std::atoi(argv[4]);
  const int millis = std::atoi(argv[5]);
  const std::string file = argv[6];

  kwSoundPlayer sound;
  kwVideoPlayer movie;
  Playback playback;
  if (what == "player") {
    sound.loadSound(file, true);
    sound.setLoop(true);
    sound.play();
    playback.throughServer = [&] { return !kwAudioUsesTimer() && sound.getPosition() > 0; };
    playback.progress = [&] { return static_cast<long>(sound.getPosition() * sound.length); };
    playback.close = [] { kwSoundSystemClose(); };
  } else {
    movie.setUseTexture(false);
    if (!movie.loadMovie(file)) return 2;
    movie.play();
    const auto blocks = [&] {
      const kwMovieSoundStatus status = kwMovieGetSoundStatus(movie.movie);
      return status.blocksWithSound + status.blocksSilent;
    };
    playback.throughServer = [&] {
      return kwMovieGetSoundStatus(movie.movie).deviceOpen &&
             kwMovieGetSoundStatus(movie.movie).blocksWithSound > 10;
    };
    playback.progress = blocks;
    playback.step = [&] { movie.update(); };
    playback.close = [&] { movie.closeMovie(); };
  }
  if (!playback.step) playback.step = [] {};

  if (!waitFor(10, playback.throughServer, playback.step)) {
    say("no sound through the server");
    return 1;
  }
  say("sound flowing");
  kill(server, signal);
  waitFor(
      5, [&] { return ended(server); }, playback.step);
  say(ended(server) ? "server ended" : "server still running");

  if (millis >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  } else {
    // The output hands over to the timer: playback goes on, silently.
    long last = playback.progress();
    int advances = 0;
    waitFor(
        5,
        [&] {
          const long now = playback.progress();
          if (now != last) advances++;
          last = now;
          return advances >= 5;
        },
        playback.step);
    say(advances >= 5 ? "plays on" : "stalled");
    if (what == "player") say(kwAudioUsesTimer() ? "on the timer" : "not on the timer");
  }

  const auto start = Clock::now();
  playback.close();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (took < 3s) {
    say("closed within 3 s");
  } else {
    say("closed after %lld ms", static_cast<long long>(took.count()));
  }
  return 0;
}
