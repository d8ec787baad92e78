// The movie toolkit bridge over the movie layer of platform/movie.
//
// Depends on the layer and on the exit routine's movie-toolkit step, which it
// installs when the layer starts. The messages are the framework's own; the
// error numbers printed are FFmpeg's (negative).
#include "video/kwmovietoolkit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/movie/kwmovie.h"
#include "utils/kwexitsteps.h"
#include "video/kwmoviesources.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

bool movieToolkitStarted = false;

}  // namespace

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

void kwMovieToolkitInit() {
  if (movieToolkitStarted) return;
  if (kwMovieLayerStart() != 0) {
    std::printf("----------------------------------------------------- \n");
    std::printf("sorry, there is a problem with quicktime starting up \nplease check!");
    std::exit(0);
  }
  movieToolkitStarted = true;
  kwSetExitStep(kwExitStep::movieToolkit, kwMovieToolkitClose);
}

void kwMovieToolkitClose() {
  if (!movieToolkitStarted) return;
  kwMovieLayerStop();
  movieToolkitStarted = false;
}

void kwConvertArgbToRgb(const unsigned char* src, unsigned char* dst, int width, int height) {
  const long count = static_cast<long>(width) * height;
  for (long i = 0; i < count; i++) {
    dst[0] = src[1];
    dst[1] = src[2];
    dst[2] = src[3];
    src += 4;
    dst += 3;
  }
}

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

bool createMovieFromPath(const char* path, kwMovie** movie) {
  int error = kwMovieCheckPath(path);
  if (error != 0) {
    std::printf("NativePathNameToFSSpec failed %d\n", error);
    std::printf("ERROR LOADINGmovie \n");
    return false;
  }
  kwMovieFile* file = nullptr;
  error = kwMovieOpenFile(path, &file);
  if (error != 0) {
    std::printf("OpenMovieFile failed %d\n", error);
    return false;
  }
  error = kwMovieNewFromFile(movie, file, true);
  kwMovieCloseFile(file);
  if (error != 0) {
    std::printf("NewMovieFromFile failed %d\n", error);
    return false;
  }
  return true;
}

bool createMovieFromURL(std::string url, kwMovie*& movie) {
  if (kwMovieNewFromURL(&movie, url.c_str(), true) != 0) {
    std::printf("createMovieFromURL: error loading url\n");
    return false;
  }
  return true;
}
