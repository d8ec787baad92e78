// libFuzzer target for movie loading: the bytes become a file that the movie
// layer opens as the bridge does (check, open, make a movie), and a movie that
// comes out is played a little forwards, backwards, looped and seeked.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie/kwmovie.h"

namespace {

double fuzzNow = 0.0;
double fuzzClock() { return fuzzNow; }

void play(kwMovie* movie) {
  int width = 0, height = 0;
  kwMovieGetBox(movie, &width, &height);
  if (static_cast<long>(width) * height > 2048 * 2048) {  // keeps each run short
    kwMovieDispose(movie);
    return;
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4 + 32);
  kwMovieSurface* surface = kwMovieNewSurface(pixels.data(), width, height, width * 4);
  kwMovieSetSurface(movie, surface);
  kwMovieSetRate(movie, 1.0);
  kwMovieSetTimeBaseFlags(movie, kwMovieLoopTimeBase);
  for (int i = 0; i < 8; i++) {
    fuzzNow += 0.05;
    kwMovieTask(movie);
  }
  kwMovieSetRate(movie, -2.0);
  kwMovieSetTimeBaseFlags(movie, kwMovieLoopTimeBase | kwMoviePalindromeLoopTimeBase);
  for (int i = 0; i < 8; i++) {
    fuzzNow += 0.05;
    kwMovieTask(movie);
  }
  kwMovieSetTime(movie, kwMovieGetDuration(movie) / 2);
  kwMovieTask(movie);
  kwMovieDispose(movie);
  kwMovieDisposeSurface(surface);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    kwMovieSetClock(fuzzClock);
    return kwMovieLayerStart() == 0;
  }();
  if (!started) return 0;

  const int fd = memfd_create("movie", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  kwMovieFile* file = nullptr;
  kwMovie* movie = nullptr;
  if (kwMovieCheckPath(path.c_str()) == 0 && kwMovieOpenFile(path.c_str(), &file) == 0) {
    const int error = kwMovieNewFromFile(&movie, file, true);
    kwMovieCloseFile(file);
    if (error == 0) play(movie);
  }
  close(fd);
  return 0;
}
