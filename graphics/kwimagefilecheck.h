// Internal: files are checked before FreeImage reads them. Not installed.
//
// FreeImage's readers trust what a file says of itself: a size of many
// digits, a chunk that runs past the end, a line shorter than its header
// promised. Some then read or write past their buffers, some read on for
// ever, and some allocate whatever a header of a few bytes declares. Each
// check below reads what one of those readers would read, as it reads it,
// and refuses what would send it astray; the rest of a format's files pass.
#pragma once

#include <FreeImage.h>

#include <string>

// Whether FreeImage may read the file at path as format: its structure is
// one FreeImage's reader handles, and the size it declares is within the
// pixel limit. When it is not, prints why ("kwImage: PATH ...").
bool kwImageFileAcceptable(FREE_IMAGE_FORMAT format, const std::string& path);
