// Internal: movies from local paths and from web addresses, for the movie
// player. Not installed. Each failure prints its message and returns false;
// the movie handle is then left untouched.
#pragma once

#include <string>

struct kwMovie;

// path is already resolved by the caller (the data-folder rule).
bool createMovieFromPath(const char* path, kwMovie** movie);
// url starts with "http://". Gives up after the layer's network time-out.
bool createMovieFromURL(std::string url, kwMovie*& movie);
