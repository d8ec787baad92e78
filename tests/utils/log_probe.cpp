// What the framework prints for a few everyday set-ups and failures, as an
// application sees it; the log tests run it and read both streams.
//   log_probe camera               the fake camera opened at 320 x 240, a frame
//                                  taken, closed (KITEWIRE_FAKE_CAMERA=1)
//   log_probe camera-missing       a camera id that is not there
//   log_probe movie                a movie file that is not there
//   log_probe sound                a sound file that is not there
//   log_probe play SOUND MOVIE     writes a short tone to data/SOUND and plays
//                                  it, then plays MOVIE (with sound) a moment
// Uses only the public API, so it builds against any version of the library.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"

namespace {

bool writeTone(const std::string& path) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<float> samples(4410);
  for (std::size_t i = 0; i < samples.size(); i++) {
    samples[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 44100.0f);
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "camera") {
    kwVideoGrabber grabber;
    grabber.setUseTexture(false);
    grabber.initGrabber(320, 240);
    for (int i = 0; i < 300 && !grabber.isFrameNew(); i++) {
      grabber.grabFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    grabber.close();
    return grabber.getPixels() == nullptr ? 0 : 1;
  }
  if (what == "camera-missing") {
    kwVideoGrabber grabber;
    grabber.setUseTexture(false);
    grabber.setDeviceId(7);
    grabber.initGrabber(320, 240);
    return 0;
  }
  if (what == "movie") {
    kwVideoPlayer player;
    player.setUseTexture(false);
    return player.loadMovie("no-such-movie.mp4") ? 1 : 0;
  }
  if (what == "sound") {
    kwSoundPlayer player;
    player.loadSound("no-such-sound.wav");
    const bool loaded = player.loaded;
    // Without kwRunApp no exit routine closes the sound system.
    kwSoundSystemClose();
    return loaded ? 1 : 0;
  }
  if (what == "play" && argc == 4) {
    mkdir("data", 0755);
    if (!writeTone(std::string("data/") + argv[2])) return 2;
    kwSoundPlayer sound;
    sound.loadSound(argv[2]);
    sound.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kwVideoPlayer movie;
    movie.setUseTexture(false);
    if (!movie.loadMovie(argv[3])) return 3;
    movie.play();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
      movie.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    movie.closeMovie();
    sound.stop();
    const bool loaded = sound.loaded;
    sound.unloadSound();
    kwSoundSystemClose();
    return loaded ? 0 : 4;
  }
  return 2;
}
