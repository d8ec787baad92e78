// Identifies image files by their signature and checks them before FreeImage
// reads them. Depends on FreeImage (to read the headers of the formats it
// hands to other libraries) and the pixel limit; decodes no pixels itself
// but a TGA file's run-length packets.
//
// What is read, and why:
//
//   format          decision   why
//   PNG             kept       libpng reads it; size from its header
//   JPEG            kept       libjpeg reads it; size from its header; the
//                              Exif, XMP, IPTC and JFXX segments, which
//                              FreeImage parses itself, are left out
//   TIFF            kept       libtiff reads it; size from its header
//   OpenEXR         kept       OpenEXR reads it, through a FreeImage stream
//                              that never reports the end of the file: the
//                              header, chunk table and chunks within the
//                              file, single-part scan-line files only
//   WebP            kept       libwebp reads it; size from its header; its
//                              chunks within the file, the EXIF chunk, which
//                              FreeImage parses itself, left out
//   BMP             checked    FreeImage's own reader: every field of the
//                              file and info headers it reads, the masks,
//                              palette and pixels within the file (OS/2
//                              headers refused)
//   TGA             checked    FreeImage's own reader: header fields, ID,
//                              colour map and pixels within the file; the
//                              run-length packets are unpacked here, so its
//                              run-length decoder and footer reader never run
//   GIF             checked    FreeImage's own reader and LZW decoder: every
//                              block up to the trailer within the file, LZW
//                              code sizes the format defines, every frame's size
//   Radiance HDR    checked    FreeImage's own reader: every header line short
//                              enough for its buffer, the format line, the
//                              size line as it reads it
//   Netpbm (PBM,    checked    FreeImage's own reader: the header, and every
//   PGM, PPM,                  sample (plain: a number up to the largest
//   plain and raw)             value; raw: all bytes there)
//   PFM             checked    FreeImage's own reader: the header as it reads
//                              it, the scale line short enough for its buffer,
//                              every sample there
//   ICO             checked    FreeImage's own reader: the directory, and for
//                              each picture its embedded PNG's signature and
//                              size, or every field of its bitmap header and
//                              its palette, pixels and mask within its entry
//   Photoshop, IFF/LBM, MNG, JNG, DDS, SGI, Sun raster, PCX, JPEG 2000
//   (J2K, JP2), X bitmap, X pixmap, WBMP, Koala, Kodak Photo CD, Dr. Halo
//   CUT, G3 fax, PICT, camera raw, JPEG XR
//                   refused    rare in the pictures applications load, and
//                              read by hand-written code of FreeImage's (or,
//                              for raw and JPEG XR, by libraries little tested
//                              on hostile files) that fuzzing kept finding
//                              crashes, overruns and endless reads in
//
// A file of no known signature is taken for TGA when its name says so, else
// refused without a word. Sizes are held to the pixel limit before anything
// is decoded.
#include "graphics/kwimagefilecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "graphics/kwimagelimit.h"
#include "platform/log/kwlogcore.h"

namespace {

// The largest file an image is read from: a 16384 x 16384 RGBA picture
// stored raw is 1 GiB.
constexpr std::uint64_t kLargestFile = (std::uint64_t{1} << 31) - 1;

// Why a file of a refused format is not read.
constexpr const char* kRefusalReason = "FreeImage's reader of it is not safe with damaged files";

struct Size {
  std::uint64_t width = 0, height = 0;
};

// A check of one format's make: nullptr when the file may be read, else why
// not. Fills in the size the file declares, and stops with nullptr as soon as
// that size is beyond the pixel limit (the file is then refused for its
// size); may rewrite the bytes into what FreeImage is to read.
using MakeCheck = const char* (*)(std::string& bytes, Size& size);

// ----------------------------------------------------------------------------
// Reading
// ----------------------------------------------------------------------------

// Up to most bytes of a regular file. Opened without blocking and measured
// before it is read, so that a FIFO or a device is refused rather than
// waited on. False when it is no regular file or cannot be read; fileSize is
// its whole size.
bool readRegularFile(const std::string& path, std::uint64_t most, std::string& bytes,
                     std::uint64_t& fileSize) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    fileSize = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t wanted = fileSize < most ? fileSize : most;
    try {
      bytes.assign(static_cast<std::size_t>(wanted), '\0');
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
      const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return ok;
}

unsigned byteAt(const std::string& b, std::uint64_t at) {
  return static_cast<unsigned char>(b[at]);
}

unsigned littleEndian16(const std::string& b, std::uint64_t at) {
  return byteAt(b, at) | byteAt(b, at + 1) << 8;
}

std::uint32_t littleEndian32(const std::string& b, std::uint64_t at) {
  return littleEndian16(b, at) | static_cast<std::uint32_t>(littleEndian16(b, at + 2)) << 16;
}

std::uint32_t bigEndian32(const std::string& b, std::uint64_t at) {
  return static_cast<std::uint32_t>(byteAt(b, at)) << 24 | byteAt(b, at + 1) << 16 |
         byteAt(b, at + 2) << 8 | byteAt(b, at + 3);
}

bool startsWith(const std::string& b, const char* signature, std::size_t length) {
  return b.size() >= length && b.compare(0, length, signature, length) == 0;
}

bool isSpace(unsigned c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }

// ----------------------------------------------------------------------------
// BMP
// ----------------------------------------------------------------------------

// A BMP file: a 14-byte file header ("BM", the file size, two reserved
// words, where the pixels start), then an info header whose first field is
// its own size. FreeImage reads only the 40-byte Windows info header (those
// of OS/2 by other code, rare and refused here; the later, longer Windows
// ones it refuses itself): the width, the height (negative: rows top down),
// the planes, the bits a pixel, the compression and the colours used; then,
// after the header, the three colour masks of a picture with bit fields or
// a palette of the colours used; then the pixels from where the file header
// says. A file is taken when those fields hold values the format defines,
// the masks and palette lie before the pixels, and all rows (for run-length
// data, a first byte) lie within the file.
const char* checkBmp(std::string& b, Size& size) {
  if (b.size() < 14 + 40) return "it is cut short inside its header";
  const std::uint64_t pixelsAt = littleEndian32(b, 10);
  const std::uint32_t infoSize = littleEndian32(b, 14);
  if (infoSize != 40) return "its info header is not the 40-byte one FreeImage reads";
  const std::int64_t width = static_cast<std::int32_t>(littleEndian32(b, 18));
  const std::int64_t height = static_cast<std::int32_t>(littleEndian32(b, 22));
  const unsigned planes = littleEndian16(b, 26);
  const unsigned bits = littleEndian16(b, 28);
  const std::uint32_t compression = littleEndian32(b, 30);
  const std::uint32_t coloursUsed = littleEndian32(b, 46);
  if (width < 1 || height == 0 || height == std::numeric_limits<std::int32_t>::min() ||
      planes != 1) {
    return "its size or planes are not ones the format defines";
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return "its bits a pixel are not ones the format defines";
  }
  // 0 plain, 1 run-length 8-bit, 2 run-length 4-bit, 3 bit fields. Run-length
  // pictures cannot be stored top down.
  const bool runLength = compression == 1 || compression == 2;
  const bool fits = compression == 0 || (compression == 1 && bits == 8 && height > 0) ||
                    (compression == 2 && bits == 4 && height > 0) ||
                    (compression == 3 && (bits == 16 || bits == 32));
  if (!fits) return "its compression is not one the format defines for its bits a pixel";
  if (bits <= 8 && coloursUsed > (1u << bits)) return "it uses more colours than its bits hold";
  size.width = static_cast<std::uint64_t>(width);
  size.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
  if (!kwImageWithinPixelLimit(size.width, size.height)) return nullptr;  // refused for its size

  const std::uint64_t masks = compression == 3 ? 12 : 0;
  const std::uint64_t paletteEntries = bits > 8 ? 0 : coloursUsed ? coloursUsed : 1u << bits;
  if (14 + infoSize + masks + 4 * paletteEntries > pixelsAt) {
    return "its pixels start inside its header or palette";
  }
  const std::uint64_t rowBytes = (size.width * bits + 31) / 32 * 4;
  const std::uint64_t pixelBytes = runLength ? 1 : rowBytes * size.height;
  if (pixelsAt + pixelBytes > b.size()) return "it is cut short";
  return nullptr;
}

// ----------------------------------------------------------------------------
// TGA
// ----------------------------------------------------------------------------

// A TGA file carries no magic number: an 18-byte header (the ID length, the
// colour map type, the image type, the colour map's first entry, length and
// bits an entry, the origin, the width and height, the bits a pixel and a
// descriptor of origin and alpha), the ID, the colour map, then the pixels,
// raw or in run-length packets (a byte whose top bit marks a run and whose
// low seven bits give the pixels less one, then one pixel or that many).
// Colour-mapped pictures are of 8-bit indices, grey ones of 8 bits, true
// colour of 15, 16, 24 or 32. A file is taken when its header holds values
// the format defines, its ID, map and pixels lie within it, and its packets
// give exactly its pixels. FreeImage is handed the header, the map (of a
// colour-mapped picture) and the pixels unpacked: its run-length decoder can
// write past the last row, and the footer, extension area and thumbnail of
// the format's second version, which it reads on trust, are left out.
const char* checkTga(std::string& b, Size& size) {
  constexpr std::uint64_t kHeaderSize = 18;
  if (b.size() < kHeaderSize) return "it is cut short inside its header";
  const unsigned idLength = byteAt(b, 0);
  const unsigned mapType = byteAt(b, 1);
  const unsigned imageType = byteAt(b, 2);
  const unsigned mapFirst = littleEndian16(b, 3);
  const unsigned mapLength = littleEndian16(b, 5);
  unsigned mapEntryBits = byteAt(b, 7);
  size.width = littleEndian16(b, 12);
  size.height = littleEndian16(b, 14);
  const unsigned pixelBits = byteAt(b, 16);

  const unsigned kind = imageType & 7;  // 1 mapped, 2 true colour, 3 grey
  const bool runLength = imageType >= 9;
  const bool knownType = (imageType >= 1 && imageType <= 3) || (imageType >= 9 && imageType <= 11);
  const bool knownDepth =
      kind == 2 ? pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32
                : pixelBits == 8;
  if (!knownType || !knownDepth || mapType > 1 || size.width == 0 || size.height == 0) {
    return "its header is not one the format defines";
  }
  std::uint64_t mapBytes = 0;
  if (mapType == 1) {
    const bool knownEntry =
        mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32;
    if (!knownEntry || mapLength == 0 || mapFirst >= mapLength) {
      return "its colour map is not one the format defines";
    }
    mapBytes = static_cast<std::uint64_t>(mapLength) * ((mapEntryBits + 7) / 8);
  } else if (kind == 1) {
    return "it has no colour map for its colour-mapped pixels";
  }

  if (!kwImageWithinPixelLimit(size.width, size.height)) return nullptr;  // refused for its size
  const std::uint64_t pixelSize = (pixelBits + 7) / 8;
  const std::uint64_t pixelCount = size.width * size.height;
  const std::uint64_t mapAt = kHeaderSize + idLength;
  std::uint64_t at = mapAt + mapBytes;
  if (at > b.size()) return "its header does not fit the file";
  std::string pixels;
  if (!runLength) {
    if (at + pixelCount * pixelSize > b.size()) return "its header does not fit the file";
    pixels = b.substr(at, pixelCount * pixelSize);
  } else {
    for (std::uint64_t done = 0; done < pixelCount;) {
      if (at >= b.size()) return "its run-length packets end before its pixels";
      const unsigned packet = byteAt(b, at++);
      const std::uint64_t count = (packet & 0x7F) + 1;
      if (done + count > pixelCount) return "its run-length packets run past its pixels";
      const std::uint64_t stored = packet & 0x80 ? pixelSize : count * pixelSize;
      if (at + stored > b.size()) return "its run-length packets end before its pixels";
      try {
        if (packet & 0x80) {
          for (std::uint64_t i = 0; i < count; i++) pixels.append(b, at, pixelSize);
        } else {
          pixels.append(b, at, stored);
        }
      } catch (const std::bad_alloc&) {
        return "there is no memory for its pixels";
      }
      at += stored;
      done += count;
    }
  }

  // FreeImage builds 5-5-5 palettes from 16-bit entries only, and reads 15-bit
  // ones as fewer bytes than they take.
  if (mapEntryBits == 15) mapEntryBits = 16;
  std::string rebuilt = b.substr(0, kHeaderSize);
  rebuilt[0] = 0;  // no ID
  rebuilt[2] = static_cast<char>(kind);
  if (kind == 1) {
    rebuilt[7] = static_cast<char>(mapEntryBits);
  } else {
    rebuilt.replace(1, 1, 1, '\0');  // no colour map
    rebuilt.replace(3, 5, 5, '\0');
  }
  if (kind == 1) rebuilt.append(b, mapAt, mapBytes);
  try {
    rebuilt += pixels;
  } catch (const std::bad_alloc&) {
    return "there is no memory for its pixels";
  }
  b.swap(rebuilt);
  return nullptr;
}

// ----------------------------------------------------------------------------
// GIF
// ----------------------------------------------------------------------------

// A GIF file: "GIF87a" or "GIF89a", the logical screen (width, height,
// flags, background, aspect) and its colour table, then blocks up to the
// trailer (0x3B): extensions (0x21, a label, sub-blocks) and pictures (0x2C,
// left, top, width, height, flags, their own colour table, the LZW code size
// and sub-blocks of data). FreeImage walks all blocks when it opens the file,
// then decodes the first picture with a string table of 4096 entries that
// the code size must keep it within, and allocates each frame as it stands.
// A file is taken when its blocks are of those kinds and lie within it up to
// the trailer, its pictures have a size, and their code sizes are 2 to 8 as
// the format defines. The size is the larger of the screen and the largest
// frame.
const char* checkGif(std::string& b, Size& size) {
  constexpr std::uint64_t kScreenSize = 13;
  if (b.size() < kScreenSize) return "it is cut short inside its header";
  size.width = littleEndian16(b, 6);
  size.height = littleEndian16(b, 8);
  const auto colourTableBytes = [](unsigned flags) -> std::uint64_t {
    return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
  };
  // Past the sub-blocks starting at at; 0 when they run past the end.
  const auto skipSubBlocks = [&](std::uint64_t at) -> std::uint64_t {
    while (at < b.size()) {
      const unsigned length = byteAt(b, at);
      at += 1 + length;
      if (length == 0) return at;
    }
    return 0;
  };
  std::uint64_t at = kScreenSize + colourTableBytes(byteAt(b, 10));
  bool picture = false;
  while (at < b.size()) {
    const unsigned block = byteAt(b, at);
    if (block == 0x3B) {
      return picture ? nullptr : "it holds no picture";
    } else if (block == 0x21) {
      at = skipSubBlocks(at + 2);
    } else if (block == 0x2C) {
      if (at + 11 > b.size()) break;
      const std::uint64_t frameWidth = littleEndian16(b, at + 5);
      const std::uint64_t frameHeight = littleEndian16(b, at + 7);
      if (frameWidth == 0 || frameHeight == 0) return "a picture of it has no size";
      if (frameWidth * frameHeight > size.width * size.height) {
        size.width = frameWidth;
        size.height = frameHeight;
      }
      at += 10 + colourTableBytes(byteAt(b, at + 9));
      if (at >= b.size()) break;
      const unsigned codeSize = byteAt(b, at);
      if (codeSize < 2 || codeSize > 8)
        return "a picture's LZW code size is not one the format defines";
      at = skipSubBlocks(at + 1);
      picture = true;
    } else {
      return "it holds a block the format does not define";
    }
    if (at == 0) break;
  }
  return "it ends before its trailer";
}

// ----------------------------------------------------------------------------
// Radiance HDR
// ----------------------------------------------------------------------------

// A Radiance picture: "#?" and a program name, lines of "NAME=VALUE" up to an
// empty line, among them "FORMAT=32-bit_rle_rgbe", then the size line,
// "-Y HEIGHT +X WIDTH" (or "+X WIDTH +Y HEIGHT" as FreeImage reads it), then
// the scan lines. FreeImage reads each header line into a buffer of 256
// bytes that a line of 256 leaves without its end (a comment line is then
// copied past its field), and takes the sizes with "%d" into unsigned
// numbers, so that a negative one is some billions. A file is taken when
// every line up to the size line ends within 255 bytes, the format line is
// there, and the size line gives sizes from 1 to 2^31 - 1. Its scan lines
// FreeImage reads within their bounds.
const char* checkHdr(std::string& b, Size& size) {
  constexpr std::uint64_t kLongestLine = 255;  // with its newline
  std::uint64_t at = 0;
  // The next line as C reads it, up to its first NUL byte; false when it does
  // not end within the longest line.
  const auto nextLine = [&](std::string& line) {
    const std::uint64_t end = b.find('\n', at);
    if (end == std::string::npos || end - at + 1 > kLongestLine) return false;
    line = b.substr(at, end - at + 1).c_str();
    at = end + 1;
    return true;
  };
  std::string line;
  if (!nextLine(line) || line.compare(0, 2, "#?") != 0) {
    return "its first line is not one the format defines";
  }
  bool formatFound = false;
  for (;;) {
    if (!nextLine(line)) return "a line of its header is too long or cut short";
    if (line.empty() || line[0] == '\n') break;
    if (line == "FORMAT=32-bit_rle_rgbe\n") formatFound = true;
  }
  if (!formatFound) return "its header gives no format";
  if (!nextLine(line)) return "its size line is too long or missing";
  long first = 0, second = 0;
  if (std::sscanf(line.c_str(), "-Y %ld +X %ld", &first, &second) < 2 &&
      std::sscanf(line.c_str(), "+X %ld +Y %ld", &first, &second) < 2) {
    return "its size line is not one the format defines";
  }
  const long largest = std::numeric_limits<std::int32_t>::max();
  if (first < 1 || first > largest || second < 1 || second > largest) {
    return "its size is not one";
  }
  size.width = static_cast<std::uint64_t>(second);
  size.height = static_cast<std::uint64_t>(first);
  return nullptr;
}

// ----------------------------------------------------------------------------
// Netpbm
// ----------------------------------------------------------------------------

// Reads a Netpbm number as FreeImage does: past white space and "#" comments
// that run to the end of their line, a run of digits, then the byte after
// it, which FreeImage takes too. False when what comes first is anything
// else, when the value exceeds largest, or when no byte follows.
bool netpbmNumber(const std::string& b, std::uint64_t& at, std::uint64_t largest,
                  std::uint64_t& value) {
  while (at < b.size() && !isDigit(byteAt(b, at))) {
    if (byteAt(b, at) == '#') {
      while (at < b.size() && byteAt(b, at) != '\n') at++;
    } else if (isSpace(byteAt(b, at))) {
      at++;
    } else {
      return false;
    }
  }
  value = 0;
  if (at >= b.size()) return false;
  for (; at < b.size() && isDigit(byteAt(b, at)); at++) {
    value = value * 10 + (byteAt(b, at) - '0');
    if (value > largest) return false;
  }
  if (at >= b.size()) return false;
  at++;
  return true;
}

// A Netpbm picture: "P1" to "P6", the width, the height and, but for
// bitmaps, the largest sample value, apart by white space and "#" comments;
// one white-space byte; then the samples, as numbers (P1 to P3, 0 or 1 for
// bitmaps) or raw (P4 a bit a pixel in whole bytes a row, P5 and P6 a byte a
// sample, two above a largest value of 255). FreeImage adds up the digits of
// each number in an int without a check (a width of 32 nines wraps to -1 and
// sends it past its row buffer) and divides by the largest value. A file is
// taken when its header holds what the format allows there, each size from 1
// to 2^31 - 1 and the largest value from 1 to 65535, and every sample is
// there: raw, all its bytes; plain, a number up to the largest value.
const char* checkNetpbm(std::string& b, Size& size) {
  const char* const notOne = "its header is not one";
  if (b.size() < 3 || b[0] != 'P' || b[1] < '1' || b[1] > '6' || !isSpace(byteAt(b, 2))) {
    return notOne;
  }
  const unsigned kind = static_cast<unsigned>(b[1] - '0');
  const bool bitmap = kind == 1 || kind == 4;
  const bool plain = kind <= 3;
  const unsigned samples = kind == 3 || kind == 6 ? 3 : 1;
  std::uint64_t at = 2, largestValue = 1;
  const std::uint64_t largestSize = std::numeric_limits<std::int32_t>::max();
  if (!netpbmNumber(b, at, largestSize, size.width) || size.width < 1 ||
      !netpbmNumber(b, at, largestSize, size.height) || size.height < 1) {
    return notOne;
  }
  if (!bitmap && (!netpbmNumber(b, at, 65535, largestValue) || largestValue < 1)) return notOne;
  // The byte that ended the header must be white space.
  if (!isSpace(byteAt(b, at - 1))) return notOne;
  if (!kwImageWithinPixelLimit(size.width, size.height)) return nullptr;  // refused for its size

  const std::uint64_t values = size.width * size.height * samples;
  if (!plain) {
    const std::uint64_t bytes =
        bitmap ? (size.width + 7) / 8 * size.height : values * (largestValue > 255 ? 2 : 1);
    return at + bytes <= b.size() ? nullptr : "it is cut short";
  }
  for (std::uint64_t i = 0; i < values; i++) {
    std::uint64_t value = 0;
    if (!netpbmNumber(b, at, largestValue, value)) {
      return "its samples are cut short or larger than its largest value";
    }
  }
  return nullptr;
}

// ----------------------------------------------------------------------------
// PFM
// ----------------------------------------------------------------------------

// A PFM picture: "PF" (colour) or "Pf" (grey), the width and the height as
// FreeImage reads Netpbm numbers, the scale on a line of its own (negative
// for little-endian samples), then the samples, 32-bit floats, three a pixel
// in colour. FreeImage reads the scale line into a buffer of 256 bytes that
// a line of 256 leaves without its end. A file is taken when its sizes are
// from 1 to 2^31 - 1, its scale line ends within 255 bytes and holds a
// number other than 0, and all its samples are there.
const char* checkPfm(std::string& b, Size& size) {
  const char* const notOne = "its header is not one";
  if (b.size() < 3 || b[0] != 'P' || (b[1] != 'F' && b[1] != 'f') || !isSpace(byteAt(b, 2))) {
    return notOne;
  }
  const std::uint64_t samples = b[1] == 'F' ? 3 : 1;
  std::uint64_t at = 2;
  const std::uint64_t largestSize = std::numeric_limits<std::int32_t>::max();
  if (!netpbmNumber(b, at, largestSize, size.width) || size.width < 1 ||
      !netpbmNumber(b, at, largestSize, size.height) || size.height < 1 ||
      !isSpace(byteAt(b, at - 1))) {
    return notOne;
  }
  const std::uint64_t lineEnd = b.find('\n', at);
  if (lineEnd == std::string::npos || lineEnd - at + 1 > 255) return notOne;
  const std::string line = b.substr(at, lineEnd - at).c_str();
  char* end = nullptr;
  const float scale = std::strtof(line.c_str(), &end);
  if (end == line.c_str() || scale == 0 || !std::isfinite(scale)) return "its scale is not one";
  if (!kwImageWithinPixelLimit(size.width, size.height)) return nullptr;  // refused for its size
  const std::uint64_t bytes = size.width * size.height * samples * 4;
  return lineEnd + 1 + bytes <= b.size() ? nullptr : "it is cut short";
}

// ----------------------------------------------------------------------------
// JPEG
// ----------------------------------------------------------------------------

// A JPEG file: the start marker, then segments (0xFF, a marker, a big-endian
// length that counts itself, the data) up to the start of the scan, then the
// entropy-coded data. libjpeg reads all of it; but FreeImage parses three
// kinds of segment with code of its own, none of which a picture needs: JFXX
// thumbnails (APP0 segments other than JFIF), Exif and XMP (APP1) and IPTC
// (APP13). Those are left out of what FreeImage is handed. The walk stops at
// the scan, or at anything that is not a whole segment, and keeps the rest
// as it is for libjpeg to judge.
const char* stripJpegMetadata(std::string& b, Size&) {
  std::string kept = b.substr(0, 2);
  std::uint64_t at = 2;
  while (at + 4 <= b.size() && byteAt(b, at) == 0xFF) {
    const unsigned marker = byteAt(b, at + 1);
    if (marker == 0xFF) {  // a fill byte
      at++;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;                 // the scan, or the end
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      kept.append(b, at, 2);
      at += 2;
      continue;
    }
    const std::uint64_t length = byteAt(b, at + 2) << 8 | byteAt(b, at + 3);
    if (length < 2 || at + 2 + length > b.size()) break;
    const bool jfif = length >= 7 && b.compare(at + 4, 5, "JFIF\0", 5) == 0;
    const bool freeImageParses = (marker == 0xE0 && !jfif) || marker == 0xE1 || marker == 0xED;
    if (!freeImageParses) kept.append(b, at, 2 + length);
    at += 2 + length;
  }
  kept.append(b, at, std::string::npos);
  b.swap(kept);
  return nullptr;
}

// ----------------------------------------------------------------------------
// OpenEXR
// ----------------------------------------------------------------------------

// An OpenEXR file: the magic number, a version of 2 with flags (tiled, long
// names, deep, many parts), a header of attributes (a name and a type, each
// ending in a NUL byte, a little-endian size and the value) up to a NUL
// byte, a table of where each chunk of scan lines starts, then the chunks
// (the first line, the size of the data, the data). OpenEXR reads it, but
// through FreeImage's stream, which never tells it that the file has ended:
// a file cut inside its header kept it reading stale bytes for ever (found
// by fuzzing). A file is taken when it is a single part of scan lines, its
// header lies within it with values of the sizes their types have, a
// channel list that ends within its value, a data window and a compression
// the format defines, and its chunk table and every chunk lie within the
// file. Tiled, deep and many-part files are refused.
const char* checkExr(std::string& b, Size& size) {
  if (b.size() < 8 || byteAt(b, 4) != 2) return "its version is not one";
  // Long names (0x400) are the one flag taken.
  if ((littleEndian32(b, 4) & ~std::uint32_t{0x4FF}) != 0) {
    return "it is tiled, deep or of many parts, which FreeImage does not read safely";
  }
  struct FixedSize {
    const char* type;
    std::uint64_t size;
  };
  static constexpr FixedSize kFixedSizes[] = {
      {"box2i", 16},
      {"box2f", 16},
      {"v2i", 8},
      {"v2f", 8},
      {"v2d", 16},
      {"v3i", 12},
      {"v3f", 12},
      {"v3d", 24},
      {"float", 4},
      {"int", 4},
      {"double", 8},
      {"compression", 1},
      {"lineOrder", 1},
      {"envmap", 1},
      {"m33f", 36},
      {"m44f", 64},
      {"m33d", 72},
      {"m44d", 128},
      {"chromaticities", 32},
      {"keycode", 28},
      {"timecode", 8},
      {"rational", 8},
      {"tiledesc", 9},
      {"deepImageState", 1},
  };
  // A NUL-ended string at at, of at most longest bytes before its end.
  const auto string = [&](std::uint64_t& at, std::string& value) {
    const std::uint64_t end = b.find('\0', at);
    if (end == std::string::npos || end - at > 255) return false;
    value = b.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::uint64_t at = 8;
  bool hasChannels = false, hasWindow = false, hasCompression = false;
  std::int64_t xMin = 0, yMin = 0, xMax = -1, yMax = -1;
  unsigned compression = 0;
  for (;;) {
    std::string name, type;
    if (!string(at, name)) return "its header is cut short";
    if (name.empty()) break;
    if (!string(at, type) || at + 4 > b.size()) return "its header is cut short";
    const std::uint64_t valueSize = littleEndian32(b, at);
    at += 4;
    if (valueSize > b.size() - at) return "its header is cut short";
    for (const FixedSize& fixed : kFixedSizes) {
      if (type == fixed.type && valueSize != fixed.size)
        return "an attribute's size is not its type's";
    }
    if (type == "preview" &&
        (valueSize < 8 ||
         8 + std::uint64_t{4} * littleEndian32(b, at) * littleEndian32(b, at + 4) != valueSize)) {
      return "an attribute's size is not its type's";
    }
    if (type == "chlist") {
      // Channels: a name, then 16 bytes of type, linearity and sampling; a
      // NUL byte ends the list.
      std::uint64_t channel = at;
      const std::uint64_t end = at + valueSize;
      for (;;) {
        if (channel >= end) return "its channel list does not end";
        if (byteAt(b, channel) == 0) break;
        const std::uint64_t nameEnd = b.find('\0', channel);
        if (nameEnd == std::string::npos || nameEnd + 1 + 16 > end) {
          return "its channel list does not end";
        }
        // A pixel type (uint, half, float) and whole channels: OpenEXR spends
        // minutes on a channel sampled every few million pixels.
        if (littleEndian32(b, nameEnd + 1) > 2 || littleEndian32(b, nameEnd + 9) != 1 ||
            littleEndian32(b, nameEnd + 13) != 1) {
          return "a channel is of no pixel type or not sampled at every pixel";
        }
        channel = nameEnd + 1 + 16;
      }
      if (name == "channels") hasChannels = true;
    }
    if (name == "dataWindow" && type == "box2i") {
      xMin = static_cast<std::int32_t>(littleEndian32(b, at));
      yMin = static_cast<std::int32_t>(littleEndian32(b, at + 4));
      xMax = static_cast<std::int32_t>(littleEndian32(b, at + 8));
      yMax = static_cast<std::int32_t>(littleEndian32(b, at + 12));
      hasWindow = true;
    }
    if (name == "compression" && type == "compression") {
      compression = byteAt(b, at);
      hasCompression = true;
    }
    at += valueSize;
  }
  if (!hasChannels || !hasWindow || !hasCompression || xMax < xMin || yMax < yMin) {
    return "its header lacks channels, a data window or a compression";
  }
  size.width = static_cast<std::uint64_t>(xMax - xMin + 1);
  size.height = static_cast<std::uint64_t>(yMax - yMin + 1);
  if (!kwImageWithinPixelLimit(size.width, size.height)) return nullptr;  // refused for its size
  // Scan lines a chunk, by compression: none, run-length, zip of one line,
  // zip, piz, pxr24, b44, b44a, dwaa, dwab.
  static constexpr unsigned kLinesAChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  if (compression >= sizeof kLinesAChunk / sizeof kLinesAChunk[0]) {
    return "its compression is not one the format defines";
  }
  const std::uint64_t chunks = (size.height - 1) / kLinesAChunk[compression] + 1;
  const std::uint64_t tableEnd = at + 8 * chunks;
  if (tableEnd > b.size()) return "its chunk table is cut short";
  for (std::uint64_t i = 0; i < chunks; i++) {
    const std::uint64_t offset =
        littleEndian32(b, at + 8 * i) | std::uint64_t{littleEndian32(b, at + 8 * i + 4)} << 32;
    if (offset < tableEnd || offset > b.size() || b.size() - offset < 8) {
      return "a chunk of it lies outside the file";
    }
    const std::uint64_t dataSize = littleEndian32(b, offset + 4);
    if (dataSize > b.size() - offset - 8) return "a chunk of it lies outside the file";
  }
  return nullptr;
}

// ----------------------------------------------------------------------------
// WebP
// ----------------------------------------------------------------------------

// A WebP file: "RIFF", the little-endian size of what follows, "WEBP", then
// chunks (a type of four letters, a little-endian size, the data padded to
// an even length); an extended file starts with a VP8X chunk whose first
// byte flags the kinds of chunk it holds. libwebp reads the picture, but
// FreeImage hands an EXIF chunk to its own Exif parser. A file is taken when
// its chunks lie within the size it gives, and that within the file;
// FreeImage is handed it without its EXIF chunks, their flag cleared.
const char* stripWebpExif(std::string& b, Size&) {
  const std::uint64_t end = 8 + static_cast<std::uint64_t>(littleEndian32(b, 4));
  if (end > b.size()) return "it is cut short";
  std::string kept = b.substr(0, 12);
  for (std::uint64_t at = 12; at < end;) {
    if (at + 8 > end) return "its chunks run past its end";
    const std::uint64_t length = littleEndian32(b, at + 4);
    if (at + 8 + length > end) return "its chunks run past its end";
    const std::uint64_t next = std::min(at + 8 + length + (length & 1), end);
    if (b.compare(at, 4, "EXIF") != 0) kept.append(b, at, next - at);
    at = next;
  }
  if (kept.size() > 20 && kept.compare(12, 4, "VP8X") == 0) {
    kept[20] = static_cast<char>(byteAt(kept, 20) & ~0x08u);
  }
  const std::uint64_t riffSize = kept.size() - 8;
  for (int i = 0; i < 4; i++) kept[4 + i] = static_cast<char>(riffSize >> (8 * i));
  b.swap(kept);
  return nullptr;
}

// ----------------------------------------------------------------------------
// ICO
// ----------------------------------------------------------------------------

// An icon file: a 6-byte header (0, the type 1, the count of pictures), a
// 16-byte directory entry a picture (its size in bytes and its place in the
// file), then the pictures, each a PNG file or a bitmap: a 40-byte info
// header (its size, the width, twice the height, the planes, the bits a
// pixel, the compression, ..., the colours used), a palette of 2^bits
// entries up to 8 bits, the colour rows and a 1-bit mask of rows. FreeImage
// reads a bitmap's header wherever its entry points, trusts its bit count
// (an icon of 15 bits had it write past its rows) and its width and height,
// and reads a full palette whatever the colours used. A file is taken when
// every picture lies within the file after the directory, and is either a
// PNG whose size is within the pixel limit, or a bitmap whose header holds
// values the format defines (a size from 1 to 256, one plane, 1, 4, 8, 16,
// 24 or 32 bits, no compression) and whose entry holds its header, full
// palette, rows and mask.
const char* checkIco(std::string& b, Size& size) {
  constexpr std::uint64_t kHeaderSize = 6, kEntrySize = 16, kInfoSize = 40;
  const char* const notFitting = "its pictures do not fit the file";
  if (b.size() < kHeaderSize || littleEndian16(b, 0) != 0 || littleEndian16(b, 2) != 1) {
    return "its header is not one";
  }
  const unsigned count = littleEndian16(b, 4);
  if (count == 0) return "it holds no picture";
  const std::uint64_t directoryEnd = kHeaderSize + count * kEntrySize;
  if (directoryEnd > b.size()) return notFitting;
  for (unsigned i = 0; i < count; i++) {
    const std::uint64_t entry = kHeaderSize + i * kEntrySize;
    const std::uint64_t bytes = littleEndian32(b, entry + 8);
    const std::uint64_t at = littleEndian32(b, entry + 12);
    // The smallest picture is a bitmap header; a PNG is larger.
    if (bytes < kInfoSize || at < directoryEnd || at + bytes > b.size()) return notFitting;
    std::uint64_t width = 0, height = 0;
    if (b.compare(at, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
      width = bigEndian32(b, at + 16);
      height = bigEndian32(b, at + 20);
    } else {
      const std::uint32_t infoSize = littleEndian32(b, at);
      const std::int64_t infoWidth = static_cast<std::int32_t>(littleEndian32(b, at + 4));
      const std::int64_t doubleHeight = static_cast<std::int32_t>(littleEndian32(b, at + 8));
      const unsigned planes = littleEndian16(b, at + 12);
      const unsigned bits = littleEndian16(b, at + 14);
      const std::uint32_t compression = littleEndian32(b, at + 16);
      const std::uint32_t coloursUsed = littleEndian32(b, at + 32);
      const bool knownBits =
          bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
      if (infoSize != kInfoSize || infoWidth < 1 || infoWidth > 256 || doubleHeight < 2 ||
          doubleHeight > 512 || doubleHeight % 2 != 0 || planes != 1 || !knownBits ||
          compression != 0 || (bits <= 8 && coloursUsed > (1u << bits))) {
        return "a picture's header is not one the format defines";
      }
      width = static_cast<std::uint64_t>(infoWidth);
      height = static_cast<std::uint64_t>(doubleHeight / 2);
      const std::uint64_t palette = bits <= 8 ? 4u << bits : 0;
      const std::uint64_t rows = (width * bits + 31) / 32 * 4 * height;
      const std::uint64_t mask = (width + 31) / 32 * 4 * height;
      if (kInfoSize + palette + rows + mask > bytes) return notFitting;
    }
    if (width * height > size.width * size.height) {
      size.width = width;
      size.height = height;
    }
  }
  return nullptr;
}

// ----------------------------------------------------------------------------
// Formats
// ----------------------------------------------------------------------------

// The formats read. Those handed to libraries made for them are measured by
// FreeImage reading their header alone.
struct KeptFormat {
  FREE_IMAGE_FORMAT format;
  const char* kind;  // for "kwImage: PATH is not KIND that can be read: REASON"
  MakeCheck check;   // or nullptr
  bool library;
};

constexpr KeptFormat kKeptFormats[] = {
    {FIF_PNG, "a PNG file", nullptr, true},
    {FIF_JPEG, "a JPEG file", stripJpegMetadata, true},
    {FIF_TIFF, "a TIFF file", nullptr, true},
    {FIF_EXR, "an OpenEXR file", checkExr, true},
    {FIF_WEBP, "a WebP file", stripWebpExif, true},
    {FIF_BMP, "a BMP file", checkBmp, false},
    {FIF_TARGA, "a TGA file", checkTga, false},
    {FIF_GIF, "a GIF file", checkGif, false},
    {FIF_HDR, "a Radiance picture", checkHdr, false},
    {FIF_PBM, "a Netpbm picture", checkNetpbm, false},
    {FIF_PBMRAW, "a Netpbm picture", checkNetpbm, false},
    {FIF_PGM, "a Netpbm picture", checkNetpbm, false},
    {FIF_PGMRAW, "a Netpbm picture", checkNetpbm, false},
    {FIF_PPM, "a Netpbm picture", checkNetpbm, false},
    {FIF_PPMRAW, "a Netpbm picture", checkNetpbm, false},
    {FIF_PFM, "a PFM picture", checkPfm, false},
    {FIF_ICO, "an icon file", checkIco, false},
};

// The formats refused, as a refusal names them: "kwImage: PATH is NAME file,
// which Kitewire does not read: REASON".
struct RefusedFormat {
  FREE_IMAGE_FORMAT format;
  const char* name;
};

constexpr RefusedFormat kRefusedFormats[] = {
    {FIF_PSD, "a Photoshop"},    {FIF_IFF, "an IFF"},      {FIF_MNG, "an MNG"},
    {FIF_JNG, "a JNG"},          {FIF_DDS, "a DDS"},       {FIF_SGI, "an SGI"},
    {FIF_RAS, "a Sun raster"},   {FIF_PCX, "a PCX"},       {FIF_J2K, "a JPEG 2000"},
    {FIF_JP2, "a JPEG 2000"},    {FIF_XBM, "an X bitmap"}, {FIF_XPM, "an X pixmap"},
    {FIF_WBMP, "a WBMP"},        {FIF_KOALA, "a Koala"},   {FIF_PCD, "a Kodak Photo CD"},
    {FIF_CUT, "a Dr. Halo CUT"}, {FIF_FAXG3, "a G3 fax"},  {FIF_PICT, "a PICT"},
    {FIF_RAW, "a camera raw"},   {FIF_JXR, "a JPEG XR"},
};

// The format a file's first bytes give, of those read and of the refused
// ones that have a signature.
FREE_IMAGE_FORMAT formatBySignature(const std::string& b) {
  struct Signature {
    const char* bytes;
    std::size_t length;
    FREE_IMAGE_FORMAT format;
  };
  static constexpr Signature kSignatures[] = {
      {"\x89PNG\r\n\x1a\n", 8, FIF_PNG},
      {"\xff\xd8\xff", 3, FIF_JPEG},
      {"GIF87a", 6, FIF_GIF},
      {"GIF89a", 6, FIF_GIF},
      {"BM", 2, FIF_BMP},
      {"II*\0", 4, FIF_TIFF},
      {"MM\0*", 4, FIF_TIFF},
      {"v/1\x01", 4, FIF_EXR},
      {"#?", 2, FIF_HDR},
      {"\0\0\1\0", 4, FIF_ICO},
      {"8BPS", 4, FIF_PSD},
      {"FORM", 4, FIF_IFF},
      {"\x8aMNG\r\n\x1a\n", 8, FIF_MNG},
      {"\x8bJNG\r\n\x1a\n", 8, FIF_JNG},
      {"DDS ", 4, FIF_DDS},
      {"\x01\xda", 2, FIF_SGI},
      {"\x59\xa6\x6a\x95", 4, FIF_RAS},
      {"\xff\x4f\xff\x51", 4, FIF_J2K},
      {"\0\0\0\x0cjP  \r\n\x87\n", 12, FIF_JP2},
      {"/* XPM */", 9, FIF_XPM},
      {"#define", 7, FIF_XBM},
      {"II\xbc", 3, FIF_JXR},
  };
  for (const Signature& s : kSignatures) {
    if (startsWith(b, s.bytes, s.length)) return s.format;
  }
  if (startsWith(b, "RIFF", 4) && b.size() >= 12 && b.compare(8, 4, "WEBP") == 0) return FIF_WEBP;
  // "P" and a kind, then white space.
  if (b.size() >= 3 && b[0] == 'P' && isSpace(byteAt(b, 2))) {
    switch (b[1]) {
      case '1':
        return FIF_PBM;
      case '2':
        return FIF_PGM;
      case '3':
        return FIF_PPM;
      case '4':
        return FIF_PBMRAW;
      case '5':
        return FIF_PGMRAW;
      case '6':
        return FIF_PPMRAW;
      case 'F':
      case 'f':
        return FIF_PFM;
      default:
        break;
    }
  }
  // The manufacturer 10, a version of 0 to 5 and run-length encoding.
  if (b.size() >= 3 && byteAt(b, 0) == 0x0A && byteAt(b, 1) <= 5 && byteAt(b, 1) != 1 &&
      byteAt(b, 2) == 1) {
    return FIF_PCX;
  }
  return FIF_UNKNOWN;
}

// The format of a file: by its signature; else by its name, when the name
// gives TGA (which has none) or a refused format. byName is set when only
// the name told it.
FREE_IMAGE_FORMAT formatOf(const std::string& path, const std::string& start, bool& byName) {
  byName = false;
  const FREE_IMAGE_FORMAT bySignature = formatBySignature(start);
  if (bySignature != FIF_UNKNOWN) return bySignature;
  byName = true;
  return FreeImage_GetFIFFromFilename(path.c_str());
}

const KeptFormat* keptFormat(FREE_IMAGE_FORMAT format) {
  for (const KeptFormat& kept : kKeptFormats) {
    if (kept.format == format) return &kept;
  }
  return nullptr;
}

// The size a library-read file declares, read by FreeImage from its header
// alone; false when the header cannot be read.
bool headerSize(FREE_IMAGE_FORMAT format, std::string& bytes, Size& size) {
  FIMEMORY* memory =
      FreeImage_OpenMemory(reinterpret_cast<BYTE*>(&bytes[0]), static_cast<DWORD>(bytes.size()));
  if (!memory) return false;
  FIBITMAP* header = nullptr;
  try {
    header = FreeImage_LoadFromMemory(format, memory, FIF_LOAD_NOPIXELS);
  } catch (const std::bad_alloc&) {
    header = nullptr;
  }
  FreeImage_CloseMemory(memory);
  if (!header) return false;
  size.width = FreeImage_GetWidth(header);
  size.height = FreeImage_GetHeight(header);
  FreeImage_Unload(header);
  return true;
}

}  // namespace

FREE_IMAGE_FORMAT kwImageFileFormat(const std::string& path) {
  std::string start;
  std::uint64_t fileSize = 0;
  if (!readRegularFile(path, 16, start, fileSize)) start.clear();
  bool byName = false;
  return formatOf(path, start, byName);
}

kwImageFile kwCheckImageFile(const std::string& path) {
  kwImageFile file;
  std::uint64_t fileSize = 0;
  if (!readRegularFile(path, kLargestFile, file.bytes, fileSize)) {
    file.format = FreeImage_GetFIFFromFilename(path.c_str());
    return file;
  }
  bool byName = false;
  file.format = formatOf(path, file.bytes, byName);
  if (file.format == FIF_UNKNOWN) return file;
  if (fileSize > kLargestFile) {
    kwLogOut(KW_LOG_ERROR, "kwImage: %s is %llu bytes, more than the %llu an image file may be\n",
             path.c_str(), static_cast<unsigned long long>(fileSize),
             static_cast<unsigned long long>(kLargestFile));
    return file;
  }

  const KeptFormat* kept = keptFormat(file.format);
  if (!kept) {
    const char* name = nullptr;
    for (const RefusedFormat& refused : kRefusedFormats) {
      if (refused.format == file.format) name = refused.name;
    }
    if (name) {
      kwLogOut(KW_LOG_ERROR, "kwImage: %s is %s file, which Kitewire does not read: %s\n",
               path.c_str(), name, kRefusalReason);
    }
    return file;
  }
  // A kept format that has a signature is read only with it; a file whose
  // name alone says so is no picture FreeImage could read.
  if (byName && file.format != FIF_TARGA) return file;

  Size size;
  if (kept->check) {
    if (const char* reason = kept->check(file.bytes, size)) {
      kwLogOut(KW_LOG_ERROR, "kwImage: %s is not %s that can be read: %s\n", path.c_str(),
               kept->kind, reason);
      return file;
    }
  }
  // The size a check found is held to the limit before a library reads the
  // header (OpenEXR allocates a table of every line as it opens a file);
  // then the size the library found.
  const auto withinLimit = [&] {
    if (kwImageWithinPixelLimit(size.width, size.height)) return true;
    kwPrintImageTooLarge("kwImage", path, size.width, size.height);
    return false;
  };
  if (!withinLimit()) return file;
  // A header FreeImage cannot read fails the whole load as well.
  if (kept->library && (!headerSize(file.format, file.bytes, size) || !withinLimit())) {
    return file;
  }
  file.accepted = true;
  return file;
}
