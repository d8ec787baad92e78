// The movie toolkit bridge: starts the movie layer the first time a movie is
// loaded (and closes it at exit), and converts the layer's 32-bit ARGB frames
// into the framework's packed RGB.
//
// Pixel layouts: the source has four bytes a pixel (alpha, red, green, blue),
// rows of width x 4 bytes, top row first; the result three (red, green, blue),
// rows of width x 3 bytes, top row first. Main thread only.
#pragma once

#include "utils/kwexport.h"

// Starts the movie layer once; later calls return at once. A layer that
// cannot start ends the process (status 0) after its message.
KW_API void kwMovieToolkitInit();
// Closes the movie layer if it was started; the exit routine calls it.
KW_API void kwMovieToolkitClose();

// Packs width x height ARGB pixels into RGB: bytes 1, 2, 3 of every source
// pixel, rows in the same order. dst holds at least width x height x 3 bytes.
KW_API void kwConvertArgbToRgb(const unsigned char* src, unsigned char* dst, int width, int height);
