// Internal: the largest picture an image takes. Not installed.
#pragma once

#include <cstdint>
#include <string>

// 2^28 pixels: a 16384 x 16384 picture, 1 GiB as RGBA, far above any real
// picture, and far below what a tiny file can claim (65535 x 65535).
constexpr std::uint64_t kwDefaultImagePixelLimit = std::uint64_t{1} << 28;

// Sets the limit for every image from now on. Fuzzing lowers it, so that a
// run explores the loaders rather than the allocator.
void kwSetImagePixelLimit(std::uint64_t pixels);

// Whether a picture of width x height pixels is within the limit.
bool kwImageWithinPixelLimit(std::uint64_t width, std::uint64_t height);

// Prints "OPERATION: NAME is W x H pixels, more than the LIMIT an image may
// hold".
void kwPrintImageTooLarge(const char* operation, const std::string& name, std::uint64_t width,
                          std::uint64_t height);
