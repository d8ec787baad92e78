// The movie toolkit bridge over the movie layer of platform/movie.
//
// Depends on the layer and on the exit routine's movie-toolkit step, which it
// installs when the layer starts. The messages are the framework's own; the
// error numbers printed are FFmpeg's (negative).
#include "video/kwmovietoolkit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/log/kwlogcore.h"
#include "platform/movie/kwmovie.h"
#include "utils/kwexitsteps.h"
#include "video/kwmoviesources.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

bool movieToolkitStarted = false;

// The line after a failed load's message (which names the other toolkit's
// calls): the path and FFmpeg's reason, on standard error so that standard
// output keeps the message alone.
void sayWhyNot(const char* path, int error) {
  kwLogErr(KW_LOG_ERROR, "kwVideoPlayer: cannot play %s: %s\n", path,
           kwMovieErrorText(error).c_str());
}

}  // namespace

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

void kwMovieToolkitInit() {
  if (movieToolkitStarted) return;
  const int started = kwMovieLayerStart();
  if (started != 0) {
    kwLogOut(KW_LOG_ERROR, "----------------------------------------------------- \n");
    kwLogOut(KW_LOG_ERROR, "sorry, there is a problem with quicktime starting up \nplease check!");
    // The message ends without a line end: ours starts a line of its own.
    kwLogErr(KW_LOG_ERROR, "\nkwVideoPlayer: FFmpeg's network layer did not start: %s\n",
             kwMovieErrorText(started).c_str());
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
    kwLogOut(KW_LOG_ERROR, "NativePathNameToFSSpec failed %d\n", error);
    kwLogOut(KW_LOG_ERROR, "ERROR LOADINGmovie \n");
    sayWhyNot(path, error);
    return false;
  }
  kwMovieFile* file = nullptr;
  error = kwMovieOpenFile(path, &file);
  if (error != 0) {
    kwLogOut(KW_LOG_ERROR, "OpenMovieFile failed %d\n", error);
    sayWhyNot(path, error);
    return false;
  }
  error = kwMovieNewFromFile(movie, file, true);
  kwMovieCloseFile(file);
  if (error != 0) {
    kwLogOut(KW_LOG_ERROR, "NewMovieFromFile failed %d\n", error);
    sayWhyNot(path, error);
    return false;
  }
  return true;
}

bool createMovieFromURL(std::string url, kwMovie*& movie) {
  const int error = kwMovieNewFromURL(&movie, url.c_str(), true);
  if (error != 0) {
    kwLogOut(KW_LOG_ERROR, "createMovieFromURL: error loading url\n");
    sayWhyNot(url.c_str(), error);
    return false;
  }
  return true;
}
