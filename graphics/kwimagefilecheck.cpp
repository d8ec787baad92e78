#include "graphics/kwimagefilecheck.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "graphics/kwimagelimit.h"

namespace {

// The first n bytes of a file, fewer when it is shorter.
std::string fileStart(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::uint64_t fileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// The whole file; empty when it cannot be read.
std::string wholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned littleEndian16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// TGA files carry no magic number, and FreeImage trusts their header: one
// whose ID field or colour map runs past the end of the file sends its loader
// astray. A header is taken when its fields are ones the format defines and
// the parts it announces before the pixels lie within the file.
bool tgaHeaderFits(const std::string& path) {
  constexpr std::size_t kHeaderSize = 18;
  const std::string header = fileStart(path, kHeaderSize);
  if (header.size() < kHeaderSize) return false;
  const unsigned idLength = static_cast<unsigned char>(header[0]);
  const unsigned colorMapType = static_cast<unsigned char>(header[1]);
  const unsigned imageType = static_cast<unsigned char>(header[2]);
  const unsigned colorMapLength = littleEndian16(header, 5);
  const unsigned colorMapEntryBits = static_cast<unsigned char>(header[7]);
  const unsigned width = littleEndian16(header, 12);
  const unsigned height = littleEndian16(header, 14);
  const unsigned pixelBits = static_cast<unsigned char>(header[16]);

  const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                         imageType == 10 || imageType == 11;
  const bool mapped = imageType == 1 || imageType == 9;
  const bool knownDepth =
      pixelBits == 8 || pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
  if (!knownType || !knownDepth || colorMapType > 1 || width == 0 || height == 0) return false;
  if (mapped && (colorMapType != 1 || colorMapLength == 0)) return false;

  std::uint64_t colorMapBytes = 0;
  if (colorMapType == 1) {
    const bool knownEntry = colorMapEntryBits == 15 || colorMapEntryBits == 16 ||
                            colorMapEntryBits == 24 || colorMapEntryBits == 32;
    if (!knownEntry) return false;
    colorMapBytes = static_cast<std::uint64_t>(colorMapLength) * ((colorMapEntryBits + 7) / 8);
  }
  // Run-length data needs at least one byte; plain data all of its pixels.
  const bool runLength = imageType >= 9;
  const std::uint64_t pixelBytes =
      runLength ? 1 : static_cast<std::uint64_t>(width) * height * ((pixelBits + 7) / 8);
  return kHeaderSize + idLength + colorMapBytes + pixelBytes <= fileSize(path);
}

// An X bitmap is C source: "#define NAME_width W", "#define NAME_height H",
// then a line declaring an array ("static char NAME = {"), then its hex
// values. FreeImage's reader looks for each value until it finds one, past
// the end of the file too, so a file that holds fewer values after the
// declaration than its size needs would keep it reading for ever. The header
// is read here line by line as FreeImage reads it; a file is taken when it
// declares a size and an array, and at least that many values follow.
bool xbmDataFits(const std::string& path) {
  const std::string text = wholeFile(path);
  long width = 0, height = 0;
  bool shorts = false;
  std::size_t valuesStart = std::string::npos;
  for (std::size_t lineStart = 0; lineStart < text.size() && valuesStart == std::string::npos;) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    // As C reads it: up to the first NUL byte.
    const std::string line = text.substr(lineStart, lineEnd - lineStart).c_str();
    std::vector<char> name(line.size() + 1);
    long value = 0;
    if (std::sscanf(line.c_str(), "#define %s %ld", name.data(), &value) == 2) {
      const char* underscore = std::strrchr(name.data(), '_');
      const std::string key = underscore ? underscore + 1 : name.data();
      if (key == "width") width = value;
      if (key == "height") height = value;
    } else if (std::sscanf(line.c_str(), "static short %s = {", name.data()) == 1) {
      shorts = true;
      valuesStart = lineEnd;
    } else if (std::sscanf(line.c_str(), "static char %s = {", name.data()) == 1 ||
               std::sscanf(line.c_str(), "static unsigned char %s = {", name.data()) == 1) {
      valuesStart = lineEnd;
    }
    lineStart = lineEnd + 1;
  }
  if (valuesStart == std::string::npos || width <= 0 || height <= 0) return false;
  if (width > 65535 || height > 65535) return false;
  const std::uint64_t perRow = shorts ? (width + 15) / 16 : (width + 7) / 8;
  const std::uint64_t needed = perRow * static_cast<std::uint64_t>(height);
  std::uint64_t values = 0;
  for (std::size_t at = text.find("0x", valuesStart); at != std::string::npos && values < needed;
       at = text.find("0x", at + 2)) {
    // A value counts when a byte after its digits ends it: at the end of the
    // file, FreeImage would go on looking for that byte.
    std::size_t end = at + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) end++;
    if (end > at + 2 && end < text.size()) values++;
  }
  return values >= needed;
}

// A Radiance picture gives its size on the line after its header, as
// "-Y HEIGHT +X WIDTH". FreeImage takes the numbers as they stand, and a
// negative one crashes its reader. A file is taken when its first size line
// gives two sizes from 1 to 65535; without one, FreeImage refuses it itself.
bool hdrSizeFits(const std::string& path) {
  const std::string start = fileStart(path, 65536);
  for (std::size_t lineStart = 0; lineStart < start.size();) {
    std::size_t lineEnd = start.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = start.size();
    const std::string line = start.substr(lineStart, lineEnd - lineStart).c_str();
    char sign1 = 0, axis1 = 0, sign2 = 0, axis2 = 0;
    long first = 0, second = 0;
    if (std::sscanf(line.c_str(), "%c%c %ld %c%c %ld", &sign1, &axis1, &first, &sign2, &axis2,
                    &second) == 6 &&
        (sign1 == '-' || sign1 == '+') && (axis1 == 'X' || axis1 == 'Y')) {
      return first >= 1 && first <= 65535 && second >= 1 && second <= 65535;
    }
    lineStart = lineEnd + 1;
  }
  return true;
}

// A Netpbm header: "P1" to "P6", the width, the height and, but for bitmaps,
// the largest sample value, apart by white space and "#" comments that run to
// the end of their line. FreeImage adds up the digits of each number in an
// int without a check and skips any other byte before it, so a width of many
// digits wraps to -1 and its reader writes past its row buffer. A file is
// taken when its header holds what the format allows there and nothing else,
// each size from 1 to 2^31 - 1 and the largest value from 1 to 65535.
bool pnmHeaderFits(const std::string& path) {
  const std::string header = fileStart(path, 4096);
  if (header.size() < 2 || header[0] != 'P' || header[1] < '1' || header[1] > '6') return false;
  const bool bitmap = header[1] == '1' || header[1] == '4';
  std::size_t at = 2;
  const auto number = [&](std::uint64_t largest) -> bool {
    bool space = false;
    while (at < header.size()) {
      const char c = header[at];
      if (c == '#') {
        while (at < header.size() && header[at] != '\n') at++;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        space = true;
        at++;
      } else {
        break;
      }
    }
    if (!space || at >= header.size() || !std::isdigit(static_cast<unsigned char>(header[at]))) {
      return false;
    }
    std::uint64_t value = 0;
    for (; at < header.size() && std::isdigit(static_cast<unsigned char>(header[at])); at++) {
      value = value * 10 + static_cast<unsigned>(header[at] - '0');
      if (value > largest) return false;
    }
    return value >= 1;
  };
  const std::uint64_t largestSize = std::numeric_limits<std::int32_t>::max();
  if (!number(largestSize) || !number(largestSize)) return false;
  if (!bitmap && !number(65535)) return false;
  // One white-space byte ends the header; the samples follow.
  return at < header.size() && std::isspace(static_cast<unsigned char>(header[at]));
}

// An X pixmap is C source too: after the opening brace, quoted strings give
// "WIDTH HEIGHT COLOURS CHARS", a line per colour that starts with its CHARS
// characters, then a line per row of WIDTH times CHARS characters. FreeImage
// reads each string up to its first NUL byte and takes the lines at their
// word: a row shorter than its size needs sends its reader past the end of
// the string, and a colour line shorter than its characters leaks. A file is
// taken when every line the header announces is there, long enough.
bool xpmStringsFit(const std::string& path) {
  const std::string text = wholeFile(path);
  const std::size_t brace = text.find('{');
  // A quote before the brace would leave it unclear where the strings start.
  if (brace == std::string::npos || text.find('"') < brace) return false;
  std::size_t at = brace;
  // The next quoted string as C reads it, up to its first NUL byte.
  const auto nextString = [&](std::string& string) {
    const std::size_t open = text.find('"', at);
    if (open == std::string::npos) return false;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    string = text.substr(open + 1, close - open - 1).c_str();
    at = close + 1;
    return true;
  };
  std::string line;
  long width = 0, height = 0, colours = 0, chars = 0;
  if (!nextString(line) ||
      std::sscanf(line.c_str(), "%ld %ld %ld %ld", &width, &height, &colours, &chars) != 4) {
    return false;
  }
  if (width < 1 || width > 65535 || height < 1 || height > 65535 || colours < 1 || chars < 1 ||
      chars > 16) {
    return false;
  }
  for (long i = 0; i < colours; i++) {
    if (!nextString(line) || line.size() < static_cast<std::size_t>(chars)) return false;
  }
  const std::size_t rowLength = static_cast<std::size_t>(width) * static_cast<std::size_t>(chars);
  for (long y = 0; y < height; y++) {
    if (!nextString(line) || line.size() < rowLength) return false;
  }
  return true;
}

unsigned bigEndian32(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<unsigned char>(bytes[at + 3]);
}

unsigned bigEndian16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

unsigned littleEndian32(const std::string& bytes, std::size_t at) {
  return littleEndian16(bytes, at) | littleEndian16(bytes, at + 2) << 16;
}

// An IFF picture is a FORM of chunks, each an ID, a big-endian size and its
// data, padded to an even length. FreeImage walks the chunks up to the BODY
// without looking at the end of the file: a file that ends before its BODY,
// or a chunk whose size runs past the end, keeps it walking for ever. A file
// is taken when the walk reaches a BODY's header within the file.
bool iffChunksFit(const std::string& path) {
  const std::string bytes = wholeFile(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0) return false;
  for (std::uint64_t at = 12; at + 8 <= bytes.size();) {
    if (bytes.compare(at, 4, "BODY") == 0) return true;
    const std::uint64_t size = bigEndian32(bytes, at + 4);
    at += 8 + size + (size & 1);
  }
  return false;
}

// An icon file is a directory of pictures, each given by its size and its
// place in the file, and FreeImage reads a picture's header from that place
// as it stands: past the end of the file it reads whatever its buffer held,
// sizes of hundreds of millions of rows included. A file is taken when every
// picture of its directory lies within the file, whole.
bool iconDirectoryFits(const std::string& path) {
  constexpr std::size_t kDirectorySize = 6;
  constexpr std::size_t kEntrySize = 16;
  const std::uint64_t size = fileSize(path);
  const std::string header = fileStart(path, kDirectorySize);
  if (header.size() < kDirectorySize) return false;
  const unsigned count = littleEndian16(header, 4);
  if (count == 0) return false;
  const std::string directory = fileStart(path, kDirectorySize + count * kEntrySize);
  if (directory.size() < kDirectorySize + count * kEntrySize) return false;
  for (unsigned i = 0; i < count; i++) {
    const std::size_t entry = kDirectorySize + i * kEntrySize;
    const std::uint64_t bytes = littleEndian32(directory, entry + 8);
    const std::uint64_t offset = littleEndian32(directory, entry + 12);
    // The smallest picture is a 40-byte bitmap header; a PNG is larger.
    if (bytes < 40 || offset < directory.size() || offset + bytes > size) return false;
  }
  return true;
}

// The larger of a GIF's logical screen and its largest frame, both of which
// FreeImage's GIF loader allocates as they stand. The frames are found by
// walking the blocks: colour tables, extensions of sub-blocks, and image
// descriptors followed by their own table and data; the walk stops where the
// file does.
void gifLargestPicture(const std::string& path, std::uint64_t& width, std::uint64_t& height) {
  const std::string bytes = wholeFile(path);
  constexpr std::size_t kScreenSize = 13;
  if (bytes.size() < kScreenSize) return;
  width = littleEndian16(bytes, 6);
  height = littleEndian16(bytes, 8);
  const auto colourTableBytes = [](unsigned flags) -> std::size_t {
    return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
  };
  const auto skipSubBlocks = [&](std::size_t at) {
    while (at < bytes.size() && bytes[at] != 0) at += 1 + static_cast<unsigned char>(bytes[at]);
    return at + 1;
  };
  std::size_t at = kScreenSize + colourTableBytes(static_cast<unsigned char>(bytes[10]));
  while (at < bytes.size()) {
    const unsigned char block = static_cast<unsigned char>(bytes[at]);
    if (block == 0x21) {
      at = skipSubBlocks(at + 2);
    } else if (block == 0x2C && at + 10 <= bytes.size()) {
      const std::uint64_t frameWidth = littleEndian16(bytes, at + 5);
      const std::uint64_t frameHeight = littleEndian16(bytes, at + 7);
      if (frameWidth * frameHeight > width * height) {
        width = frameWidth;
        height = frameHeight;
      }
      at += 10 + colourTableBytes(static_cast<unsigned char>(bytes[at + 9]));
      at = skipSubBlocks(at + 1);  // past the LZW code size
    } else {
      break;  // the trailer, or what is not a block
    }
  }
}

// A WBMP picture: the type and a fixed header byte, both 0 (the only type
// the format defines, with no extension headers), then the width and the
// height, each in seven bits a byte, most significant first, every byte but
// the last with its top bit set; then the rows, a bit a pixel, each in whole
// bytes. FreeImage reads extension headers and numbers on past the end of
// the file for ever. A file is taken when it is made so and holds every row.
bool wbmpFits(const std::string& path) {
  const std::string bytes = wholeFile(path);
  std::size_t at = 2;
  const auto number = [&](std::uint64_t& value) {
    value = 0;
    while (at < bytes.size()) {
      const unsigned char byte = static_cast<unsigned char>(bytes[at++]);
      value = (value << 7) | (byte & 0x7F);
      if (value > 65535) return false;
      if (!(byte & 0x80)) return value >= 1;
    }
    return false;
  };
  std::uint64_t width = 0, height = 0;
  if (bytes.size() < 2 || bytes[0] != 0 || bytes[1] != 0 || !number(width) || !number(height)) {
    return false;
  }
  return at + height * ((width + 7) / 8) <= bytes.size();
}

// A Photoshop file: a header of "8BPS", the version (1, or 2 for the large
// format), six reserved bytes, then big-endian the channels, the height, the
// width, the bits a channel and the colour mode; three sections that each
// start with their length (colour data, resources, layers); then the merged
// picture, raw or run-length. FreeImage trusts all of it: bits a channel the
// format does not define send it past its row buffers, a width of
// 2^32 - 252 has it allocate 4 GiB before it reads a row, and a run that
// ends past its row has it clear a negative number of bytes. A file is taken
// when its header holds values the format defines (sizes up to 30,000,
// 300,000 in the large format), its sections lie within the file, and every
// row of the merged picture is there and, run-length encoded, unpacks to
// exactly a row.
bool psdFits(const std::string& path) {
  const std::string bytes = wholeFile(path);
  if (bytes.size() < 26 || bytes.compare(0, 4, "8BPS") != 0) return false;
  const unsigned version = bigEndian16(bytes, 4);
  const std::uint64_t channels = bigEndian16(bytes, 12);
  const std::uint64_t height = bigEndian32(bytes, 14);
  const std::uint64_t width = bigEndian32(bytes, 18);
  const std::uint64_t largest = version == 2 ? 300000 : 30000;
  const unsigned depth = bigEndian16(bytes, 22);
  const unsigned mode = bigEndian16(bytes, 24);
  const bool knownDepth = depth == 1 || depth == 8 || depth == 16 || depth == 32;
  const bool knownMode = mode <= 4 || (mode >= 7 && mode <= 9);
  if (!(version == 1 || version == 2) || channels < 1 || channels > 56 || width < 1 ||
      width > largest || height < 1 || height > largest || !knownDepth || !knownMode) {
    return false;
  }

  std::uint64_t at = 26;
  for (int section = 0; section < 3; section++) {
    const bool wide = section == 2 && version == 2;
    if (at + (wide ? 8 : 4) > bytes.size()) return false;
    const std::uint64_t length =
        wide ? std::uint64_t{bigEndian32(bytes, at)} << 32 | bigEndian32(bytes, at + 4)
             : bigEndian32(bytes, at);
    at += (wide ? 8 : 4) + length;
  }
  if (at + 2 > bytes.size()) return false;
  const unsigned compression = bigEndian16(bytes, at);
  at += 2;
  const std::uint64_t rowBytes = (width * depth + 7) / 8;
  const std::uint64_t rows = channels * height;
  if (compression == 0) return at + rows * rowBytes <= bytes.size();
  if (compression != 1) return true;  // FreeImage refuses the rest itself

  // The packed length of every row, then the rows in PackBits: a count n
  // of 0 to 127 copies n + 1 bytes, of -127 to -1 repeats a byte 1 - n
  // times, and -128 does nothing.
  const std::uint64_t countBytes = version == 2 ? 4 : 2;
  std::uint64_t data = at + rows * countBytes;
  if (data > bytes.size()) return false;
  for (std::uint64_t row = 0; row < rows; row++) {
    const std::uint64_t packed =
        countBytes == 4 ? bigEndian32(bytes, at + row * 4) : bigEndian16(bytes, at + row * 2);
    const std::uint64_t end = data + packed;
    if (end > bytes.size()) return false;
    std::uint64_t unpacked = 0;
    while (data < end) {
      const int n = static_cast<signed char>(bytes[data++]);
      if (n >= 0) {
        unpacked += n + 1;
        data += n + 1;
      } else if (n != -128) {
        unpacked += 1 - n;
        data += 1;
      }
    }
    if (data != end || unpacked != rowBytes) return false;
  }
  return true;
}

// An SGI header: the magic number 474, the storage (0 raw, 1 run-length),
// the bytes a sample (1 or 2), the dimension (1 to 3), then big-endian the
// width, the height and the channels. FreeImage allocates the run-length
// offset tables, two of height x channels entries, as the header gives them:
// a file of 636 bytes declaring 65,535 channels had it ask for 32 GiB, or
// write past them. A file is taken when its fields hold values the format
// defines, with at most the four channels FreeImage reads, and it is long
// enough for its 512-byte header and the tables or raw samples after it.
bool sgiHeaderFits(const std::string& path) {
  constexpr std::size_t kHeaderSize = 512;
  const std::string header = fileStart(path, 12);
  if (header.size() < 12 || bigEndian16(header, 0) != 474) return false;
  const unsigned storage = static_cast<unsigned char>(header[2]);
  const unsigned sampleBytes = static_cast<unsigned char>(header[3]);
  const unsigned dimension = bigEndian16(header, 4);
  const std::uint64_t width = bigEndian16(header, 6);
  const std::uint64_t height = bigEndian16(header, 8);
  const std::uint64_t channels = bigEndian16(header, 10);
  if (storage > 1 || sampleBytes < 1 || sampleBytes > 2 || dimension < 1 || dimension > 3 ||
      width == 0 || height == 0 || channels < 1 || channels > 4) {
    return false;
  }
  const std::uint64_t after =
      storage == 1 ? 2 * 4 * height * channels : width * height * channels * sampleBytes;
  return kHeaderSize + after <= fileSize(path);
}

// An MNG file: its signature, then chunks of a big-endian length, a type of
// four letters, the data and a checksum, up to the MEND chunk. FreeImage
// reads chunks until it meets MEND, past the end of the file too: a file
// without one keeps it reading for ever. A file is taken when its chunks
// lie within it and one of them is MEND.
bool mngChunksFit(const std::string& path) {
  const std::string bytes = wholeFile(path);
  for (std::uint64_t at = 8; at + 12 <= bytes.size();) {
    const std::uint64_t length = bigEndian32(bytes, at);
    for (std::size_t i = 4; i < 8; i++) {
      if (!std::isalpha(static_cast<unsigned char>(bytes[at + i]))) return false;
    }
    if (at + 12 + length > bytes.size()) return false;
    if (bytes.compare(at + 4, 4, "MEND") == 0) return true;
    at += 12 + length;
  }
  return false;
}

// The size a picture's header declares, for the formats FreeImage cannot
// load without their pixels (and so cannot measure first): the IFF BMHD
// chunk, the DDS and SGI headers, the largest of an MNG's
// header and frame headers, and the JPEG 2000 image header (codestream SIZ
// marker or JP2 ihdr box). Stays 0 x 0 where the header cannot be read; the
// reader then refuses the file itself.
void declaredSize(FREE_IMAGE_FORMAT format, const std::string& path, std::uint64_t& width,
                  std::uint64_t& height) {
  const std::string bytes = fileStart(path, 1 << 20);
  const auto take = [&](std::uint64_t w, std::uint64_t h) {
    if (w * h > width * height) {
      width = w;
      height = h;
    }
  };
  if (format == FIF_IFF) {
    for (std::uint64_t at = 12; at + 12 <= bytes.size();) {
      const std::uint64_t size = bigEndian32(bytes, at + 4);
      if (bytes.compare(at, 4, "BMHD") == 0) {
        take(bigEndian16(bytes, at + 8), bigEndian16(bytes, at + 10));
        break;
      }
      at += 8 + size + (size & 1);
    }
  } else if (format == FIF_DDS && bytes.size() >= 20) {
    take(littleEndian32(bytes, 16), littleEndian32(bytes, 12));
  } else if (format == FIF_SGI && bytes.size() >= 10) {
    take(bigEndian16(bytes, 6), bigEndian16(bytes, 8));
  } else if (format == FIF_MNG) {
    // Chunks: a big-endian length, the type, the data and a checksum.
    for (std::uint64_t at = 8; at + 16 <= bytes.size();) {
      const std::uint64_t length = bigEndian32(bytes, at);
      const std::string type = bytes.substr(at + 4, 4);
      if (type == "MHDR" || type == "IHDR" || type == "JHDR") {
        take(bigEndian32(bytes, at + 8), bigEndian32(bytes, at + 12));
      }
      if (type == "MEND") break;
      at += 12 + length;
    }
  } else if (format == FIF_J2K && bytes.size() >= 24) {
    const std::uint64_t right = bigEndian32(bytes, 8), bottom = bigEndian32(bytes, 12);
    const std::uint64_t left = bigEndian32(bytes, 16), top = bigEndian32(bytes, 20);
    if (right > left && bottom > top) take(right - left, bottom - top);
  } else if (format == FIF_JP2) {
    // Boxes: a big-endian length (1: a 64-bit one follows; 0: to the end)
    // and the type; the header box "jp2h" holds the image header "ihdr".
    std::uint64_t at = 0, end = bytes.size();
    while (at + 8 <= end) {
      std::uint64_t length = bigEndian32(bytes, at), header = 8;
      if (length == 1 && at + 16 <= end) {
        length = std::uint64_t{bigEndian32(bytes, at + 8)} << 32 | bigEndian32(bytes, at + 12);
        header = 16;
      } else if (length == 0) {
        length = end - at;
      }
      if (length < header || length > end - at) break;
      const std::string type = bytes.substr(at + 4, 4);
      if (type == "jp2h") {
        end = std::min<std::uint64_t>(end, at + length);
        at += header;
        continue;
      }
      if (type == "ihdr" && at + header + 8 <= end) {
        take(bigEndian32(bytes, at + header + 4), bigEndian32(bytes, at + header));
        break;
      }
      at += length;
    }
  }
}

// FreeImage's six Netpbm formats (bitmap, grey and colour, each plain or
// raw) share one check, filed under FIF_PPM.
FREE_IMAGE_FORMAT checkedAs(FREE_IMAGE_FORMAT format) {
  const bool netpbm = format == FIF_PBM || format == FIF_PBMRAW || format == FIF_PGM ||
                      format == FIF_PGMRAW || format == FIF_PPM || format == FIF_PPMRAW;
  return netpbm ? FIF_PPM : format;
}

// The checks of a file's make, by format, and what a refusal says:
// "kwImage: PATH is not KIND that can be read: REASON".
struct MakeCheck {
  FREE_IMAGE_FORMAT format;
  bool (*fits)(const std::string& path);
  const char* kind;
  const char* reason;
};

constexpr MakeCheck kMakeChecks[] = {
    {FIF_TARGA, tgaHeaderFits, "a TGA file", "its header does not fit the file"},
    {FIF_XBM, xbmDataFits, "an X bitmap", "it holds fewer values than its size needs"},
    {FIF_XPM, xpmStringsFit, "an X pixmap",
     "it holds fewer or shorter lines than its header needs"},
    {FIF_PPM, pnmHeaderFits, "a Netpbm picture", "its header is not one"},
    {FIF_IFF, iffChunksFit, "an IFF picture", "it ends before its picture data"},
    {FIF_ICO, iconDirectoryFits, "an icon file", "its pictures do not fit the file"},
    {FIF_PSD, psdFits, "a Photoshop file", "its header or its picture data is damaged"},
    {FIF_WBMP, wbmpFits, "a WBMP picture",
     "its header is not one the format defines, or the file is cut short"},
    {FIF_MNG, mngChunksFit, "an MNG file", "its chunks run past its end or it has no end chunk"},
    {FIF_SGI, sgiHeaderFits, "an SGI picture", "its header is not one"},
    {FIF_HDR, hdrSizeFits, "a Radiance picture", "its size is not one"},
};

}  // namespace

bool kwImageFileAcceptable(FREE_IMAGE_FORMAT format, const std::string& path) {
  // FreeImage's PICT reader walks QuickDraw's opcode stream as it stands: a
  // file cut inside its header keeps it reading for ever, and a damaged
  // opcode of an 804-byte file had it allocate 4 GiB. Making it safe would
  // take a QuickDraw parser of our own, for a format out of use for twenty
  // years.
  if (format == FIF_PICT) {
    std::printf(
        "kwImage: %s is a PICT file, which Kitewire does not read: FreeImage's reader of it is "
        "not safe with damaged files\n",
        path.c_str());
    return false;
  }
  for (const MakeCheck& check : kMakeChecks) {
    if (check.format == checkedAs(format) && !check.fits(path)) {
      std::printf("kwImage: %s is not %s that can be read: %s\n", path.c_str(), check.kind,
                  check.reason);
      return false;
    }
  }

  // The size the picture declares, against the pixel limit.
  std::uint64_t width = 0, height = 0;
  if (format == FIF_GIF) {
    gifLargestPicture(path, width, height);
  } else if (!FreeImage_FIFSupportsNoPixels(format)) {
    declaredSize(format, path, width, height);
  } else {
    FIBITMAP* header = FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS);
    // A header FreeImage cannot read fails the whole load as well, but only
    // after the reader has allocated what the header says: a Sun raster
    // 2^31 - 1 pixels wide had it ask for a row of 6 GiB.
    if (!header) return false;
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
  }
  if (!kwImageWithinPixelLimit(width, height)) {
    kwPrintImageTooLarge("kwImage", path, width, height);
    return false;
  }
  return true;
}
