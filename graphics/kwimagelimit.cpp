/*
 * Keeps one limit for the whole process: the setter replaces it, and both the check and the
 * message read it.
 */
#include "graphics/kwimagelimit.h"

#include <cstdio>

#include "platform/log/kwlogcore.h"

namespace {

// The largest picture, in pixels, an image takes.
std::uint64_t pixelLimit = kwDefaultImagePixelLimit;

}  // namespace

void kwSetImagePixelLimit(std::uint64_t pixels) { pixelLimit = pixels; }

bool kwImageWithinPixelLimit(std::uint64_t width, std::uint64_t height) {
  // With the default of 2^28, 16384 x 16384 passes, since it is exactly the limit, while 16385 x
  // 16384 fails.
  return width * height <= pixelLimit;
}

void kwPrintImageTooLarge(const char* operation, const std::string& name, std::uint64_t width,
                          std::uint64_t height) {
  // The casts make each value match %llu, whichever integer type std::uint64_t is on the platform.
  kwLogOut(KW_LOG_ERROR, "%s: %s is %llu x %llu pixels, more than the %llu an image may hold\n",
           operation, name.c_str(), static_cast<unsigned long long>(width),
           static_cast<unsigned long long>(height), static_cast<unsigned long long>(pixelLimit));
}
