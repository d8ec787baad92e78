// Internal: image files are identified and checked before FreeImage reads
// them. Not installed.
//
// FreeImage's readers trust what a file says of itself: a size of many
// digits, a chunk that runs past the end, a bit count the format lacks. Some
// then read or write past their buffers, some read on for ever, and some
// allocate whatever a header of a few bytes declares. So FreeImage is never
// handed a file to recognise: the format is told by its signature here (by
// the name only for TGA, which has none), and only a few formats are read at
// all, each checked field by field where FreeImage's own code reads it (see
// kwimagefilecheck.cpp for the formats and why). FreeImage then reads the
// checked bytes from memory, so the file cannot change in between.
#pragma once

#include <FreeImage.h>

#include <string>

struct kwImageFile {
  // From the contents, else from the name; FIF_UNKNOWN when neither tells.
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
  // Whether FreeImage may read bytes as format.
  bool accepted = false;
  // What FreeImage is to read: the file as it was checked, or, for TGA, the
  // header, colour map and unpacked pixels rebuilt from it.
  std::string bytes;
};

// Reads and checks the regular file at path. A file of a known format that
// is refused prints why ("kwImage: PATH ..."); one that cannot be read or is
// of no known format is refused without a word, as FreeImage would fail on it.
kwImageFile kwCheckImageFile(const std::string& path);

// The format of the file at path, as the check tells it, without checking
// the file; FIF_UNKNOWN when neither its contents nor its name tell.
FREE_IMAGE_FORMAT kwImageFileFormat(const std::string& path);
