// Image over FreeImage 3.x, with its GPU copy in a kwTexture.
//
// Row order: the bitmap stays in FreeImage's own orientation (scanline 0 is
// the bottom row, as its loaders leave it and as glReadPixels fills it), and
// pixels cross between buffer and bitmap with FreeImage's top-down flag, so
// row 0 of every buffer is the picture's top row and saved files need no flip.
// 24- and 32-bit bitmaps are blue first in memory; the update swaps bytes 0
// and 2 to give the red-first pixel buffer.
#include "graphics/kwimage.h"

#include <FreeImage.h>
#include <GL/freeglut.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "graphics/kwimagelimit.h"
#include "utils/kwexitsteps.h"
#include "utils/kwutils.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

// FreeImage has been initialised and not yet de-initialised.
bool imageLibraryReady = false;

// The largest picture, in pixels, an image takes.
std::uint64_t pixelLimit = kwDefaultImagePixelLimit;

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

void startImageLibrary() {
  if (imageLibraryReady) return;
  FreeImage_Initialise(FALSE);
  imageLibraryReady = true;
  kwSetExitStep(kwExitStep::imageLibrary, kwCloseImageLibrary);
}

int bitsForType(int type) {
  if (type == KW_IMAGE_GREY) return 8;
  if (type == KW_IMAGE_RGBA) return 32;
  return 24;
}

GLenum textureFormatForType(int type) {
  if (type == KW_IMAGE_GREY) return GL_LUMINANCE;
  if (type == KW_IMAGE_RGBA) return GL_RGBA;
  return GL_RGB;
}

// Format of a file: from its contents, else from the name's extension.
FREE_IMAGE_FORMAT formatOf(const std::string& path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
  return format;
}

void swapBytes0And2(unsigned char* data, std::size_t pixelCount, int stride) {
  for (std::size_t i = 0; i < pixelCount; i++) {
    unsigned char* p = data + i * stride;
    std::swap(p[0], p[2]);
  }
}

bool withinPixelLimit(std::uint64_t width, std::uint64_t height) {
  return width * height <= pixelLimit;
}

void printTooLarge(const char* operation, const std::string& name, std::uint64_t width,
                   std::uint64_t height) {
  std::printf("%s: %s is %llu x %llu pixels, more than the %llu an image may hold\n", operation,
              name.c_str(), static_cast<unsigned long long>(width),
              static_cast<unsigned long long>(height), static_cast<unsigned long long>(pixelLimit));
}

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
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    if (at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 2]))) values++;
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
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

// What FreeImage would be handed is checked before it is: TGA headers against
// the file, and the declared size of every picture whose header can be read
// alone against the pixel limit. Prints why a file is refused.
bool acceptableFile(FREE_IMAGE_FORMAT format, const std::string& path) {
  if (format == FIF_TARGA && !tgaHeaderFits(path)) {
    std::printf(
        "kwImage: %s is not a TGA file that can be read: its header does not fit the "
        "file\n",
        path.c_str());
    return false;
  }
  if (format == FIF_XBM && !xbmDataFits(path)) {
    std::printf(
        "kwImage: %s is not an X bitmap that can be read: it holds fewer values than its "
        "size needs\n",
        path.c_str());
    return false;
  }
  const bool netpbm = format == FIF_PBM || format == FIF_PBMRAW || format == FIF_PGM ||
                      format == FIF_PGMRAW || format == FIF_PPM || format == FIF_PPMRAW;
  if (netpbm && !pnmHeaderFits(path)) {
    std::printf("kwImage: %s is not a Netpbm picture that can be read: its header is not one\n",
                path.c_str());
    return false;
  }
  if (format == FIF_XPM && !xpmStringsFit(path)) {
    std::printf(
        "kwImage: %s is not an X pixmap that can be read: it holds fewer or shorter lines than "
        "its header needs\n",
        path.c_str());
    return false;
  }
  if (format == FIF_HDR && !hdrSizeFits(path)) {
    std::printf("kwImage: %s is not a Radiance picture that can be read: its size is not one\n",
                path.c_str());
    return false;
  }
  std::uint64_t width = 0, height = 0;
  if (format == FIF_GIF) {
    // The logical screen, which FreeImage's GIF loader allocates.
    const std::string header = fileStart(path, 10);
    if (header.size() == 10) {
      width = littleEndian16(header, 6);
      height = littleEndian16(header, 8);
    }
  } else if (FreeImage_FIFSupportsNoPixels(format)) {
    FIBITMAP* header = FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS);
    if (!header) return true;  // the full load will fail the same way
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
  }
  if (!withinPixelLimit(width, height)) {
    printTooLarge("kwImage", path, width, height);
    return false;
  }
  return true;
}

// FreeImage is C++ inside: an allocation that fails in one of its loaders or
// conversions may leave it as std::bad_alloc. Such a call gives null here.
template <typename Call>
FIBITMAP* orNullWhenOutOfMemory(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A grey float picture: 0 is black and 1 is white, values in between are
// spaced evenly and rounded, values below 0 are black, above 1 white, and
// values that are not a number black.
template <typename Sample>
FIBITMAP* clampedGrey(FIBITMAP* source) {
  const unsigned width = FreeImage_GetWidth(source);
  const unsigned height = FreeImage_GetHeight(source);
  FIBITMAP* grey = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8);
  if (!grey) return nullptr;
  for (unsigned y = 0; y < height; y++) {
    const Sample* in = reinterpret_cast<const Sample*>(FreeImage_GetScanLine(source, y));
    BYTE* out = FreeImage_GetScanLine(grey, y);
    for (unsigned x = 0; x < width; x++) {
      const Sample v = in[x];
      out[x] = !(v > 0) ? 0 : v >= 1 ? 255 : static_cast<BYTE>(std::lround(v * 255));
    }
  }
  return grey;
}

// A colour float picture (Radiance, OpenEXR, PFM), tone mapped to 24 bits by
// FreeImage's adaptive logarithmic operator (Drago 2003) at its default gamma
// of 2.2 and no exposure change. Alpha is dropped.
FIBITMAP* toneMapped(FIBITMAP* source) {
  if (FreeImage_GetImageType(source) == FIT_RGBF) {
    return FreeImage_ToneMapping(source, FITMO_DRAGO03, 0, 0);
  }
  FIBITMAP* rgb = FreeImage_ConvertToRGBF(source);
  if (!rgb) return nullptr;
  FIBITMAP* mapped = FreeImage_ToneMapping(rgb, FITMO_DRAGO03, 0, 0);
  FreeImage_Unload(rgb);
  return mapped;
}

// A standard 8- or 24-bit bitmap from one of any other depth or sample type,
// or null.
FIBITMAP* convertToStandard(FIBITMAP* source) {
  const FREE_IMAGE_TYPE sampleType = FreeImage_GetImageType(source);
  if (sampleType == FIT_FLOAT) return clampedGrey<float>(source);
  if (sampleType == FIT_DOUBLE) return clampedGrey<double>(source);
  if (sampleType == FIT_RGBF || sampleType == FIT_RGBAF) return toneMapped(source);
  // Colour types of 16 bits a sample convert directly. 16-bit grey keeps its
  // high byte; other integer and complex samples are scaled from their own
  // range into 0-255.
  FIBITMAP* direct = FreeImage_ConvertTo24Bits(source);
  if (direct || sampleType == FIT_BITMAP) return direct;
  FIBITMAP* grey = sampleType == FIT_UINT16 ? FreeImage_ConvertTo8Bits(source)
                                            : FreeImage_ConvertToStandardType(source, TRUE);
  if (!grey) return nullptr;
  FIBITMAP* converted = FreeImage_ConvertTo24Bits(grey);
  FreeImage_Unload(grey);
  return converted;
}

}  // namespace

// Reads the window region whose bottom-left corner is (x, glY) into a bitmap
// of its size. FreeImage pads its rows to 4 bytes: the read uses that
// alignment whatever the application set, and gives its setting back.
void readWindow(int x, int glY, int w, int h, GLenum format, FIBITMAP* into) {
  GLint prevAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &prevAlignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, glY, w, h, format, GL_UNSIGNED_BYTE, FreeImage_GetBits(into));
  glPixelStorei(GL_PACK_ALIGNMENT, prevAlignment);
}

// ----------------------------------------------------------------------------
// Internal functions of the class
// ----------------------------------------------------------------------------

// OpenGL's luminance read adds red, green and blue and clamps the sum, so a
// grey image reads colour and converts it the way setImageType does.
void kwImage::grabGrey(int x, int glY, int w, int h) {
  FIBITMAP* colour = FreeImage_Allocate(w, h, 24);
  if (!colour) return;
  readWindow(x, glY, w, h, GL_BGR, colour);
  replaceBitmap(FreeImage_ConvertToGreyscale(colour));
  FreeImage_Unload(colour);
}

void kwImage::forgetBitmap() {
  if (bitmap && imageLibraryReady) FreeImage_Unload(bitmap);
  bitmap = nullptr;
}

void kwImage::replaceBitmap(FIBITMAP* newBitmap) {
  if (!newBitmap) return;
  forgetBitmap();
  bitmap = newBitmap;
}

void kwImage::swapRedAndBlue(bool fourBytes) {
  swapBytes0And2(pixels, static_cast<std::size_t>(width) * height, fourBytes ? 4 : 3);
}

void kwImage::updatePixels() {
  if (!bitmap) return;
  for (;;) {
    width = static_cast<int>(FreeImage_GetWidth(bitmap));
    height = static_cast<int>(FreeImage_GetHeight(bitmap));
    bpp = static_cast<int>(FreeImage_GetBPP(bitmap));
    const bool standard = FreeImage_GetImageType(bitmap) == FIT_BITMAP;
    const FREE_IMAGE_COLOR_TYPE colorType = FreeImage_GetColorType(bitmap);

    if (standard && bpp == 8 && colorType == FIC_MINISWHITE) {
      // An inverted grey ramp: its raw values would read as a negative.
      FIBITMAP* grey = FreeImage_ConvertToGreyscale(bitmap);
      if (grey && FreeImage_GetColorType(grey) == FIC_MINISBLACK) {
        replaceBitmap(grey);
        continue;
      }
      if (grey) FreeImage_Unload(grey);
    } else if (standard && bpp == 8 && colorType != FIC_PALETTE) {
      type = KW_IMAGE_GREY;
      break;
    } else if (standard && bpp == 24) {
      type = KW_IMAGE_RGB;
      break;
    } else if (standard && bpp == 32) {
      type = KW_IMAGE_RGBA;
      break;
    }

    FIBITMAP* converted = orNullWhenOutOfMemory([&] { return convertToStandard(bitmap); });
    if (!converted) {
      // Nothing this image can hold: treated as a picture that did not load.
      forgetBitmap();
      width = height = bpp = 0;
      return;
    }
    replaceBitmap(converted);
  }

  const int bytesPerPixel = bpp / 8;
  unsigned char* buffer =
      new (std::nothrow) unsigned char[static_cast<std::size_t>(width) * height * bytesPerPixel];
  if (!buffer) {
    // Out of memory: as a picture that did not load.
    forgetBitmap();
    width = height = bpp = 0;
    return;
  }
  if (pixelsAllocated) delete[] pixels;
  pixels = buffer;
  pixelsAllocated = true;
  FreeImage_ConvertToRawBits(pixels, bitmap, width * bytesPerPixel, bpp, 0xFF0000, 0x00FF00,
                             0x0000FF, TRUE);
  if (type == KW_IMAGE_RGB) swapRedAndBlue(false);
  if (type == KW_IMAGE_RGBA) swapRedAndBlue(true);

  if (useTexture) {
    const GLenum format = textureFormatForType(type);
    tex.allocate(width, height, format);
    tex.loadData(pixels, width, height, format);
  }
}

void kwImage::cloneFrom(const kwImage& other) {
  clear();
  if (!other.bitmap) return;
  bitmap = FreeImage_Clone(other.bitmap);
  updatePixels();
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwImage::kwImage()
    : type(KW_IMAGE_UNDEFINED),
      width(0),
      height(0),
      bpp(0),
      useTexture(true),
      pixelsAllocated(false),
      bitmap(nullptr),
      pixels(nullptr) {
  startImageLibrary();
}

kwImage::kwImage(const kwImage& other) : kwImage() { cloneFrom(other); }

kwImage& kwImage::operator=(const kwImage& other) {
  if (this != &other) cloneFrom(other);
  return *this;
}

kwImage::~kwImage() { clear(); }

void kwImage::load(std::string fileName) {
  const std::string path = kwToDataPath(fileName);
  const FREE_IMAGE_FORMAT format = formatOf(path);
  bool loaded = false;
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
    forgetBitmap();
    if (acceptableFile(format, path)) {
      bitmap = orNullWhenOutOfMemory([&] { return FreeImage_Load(format, path.c_str(), 0); });
    }
    // Formats whose header cannot be read alone are measured once loaded.
    if (bitmap && !withinPixelLimit(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap))) {
      printTooLarge("kwImage", path, FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap));
      forgetBitmap();
    }
    // PFM rows run from the bottom of the picture up; FreeImage reads them as
    // running down, so its PFM pictures come upside down.
    if (bitmap && format == FIF_PFM) FreeImage_FlipVertical(bitmap);
    loaded = bitmap != nullptr;
  }
  if (loaded) {
    updatePixels();
  } else {
    width = height = bpp = 0;
  }
}

void kwImage::save(std::string fileName) {
  if (!bitmap) return;
  const std::string path = kwToDataPath(fileName);
  const FREE_IMAGE_FORMAT format = formatOf(path);
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
    FreeImage_Save(format, bitmap, path.c_str(), 0);
  }
}

void kwImage::grabScreen(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const int glY = glutGet(GLUT_WINDOW_HEIGHT) - y - h;

  GLenum format = GL_BGR;
  if (bitmap) {
    if (static_cast<int>(FreeImage_GetWidth(bitmap)) != w ||
        static_cast<int>(FreeImage_GetHeight(bitmap)) != h) {
      resize(w, h);
    }
    // A rescale that failed leaves a bitmap the region would overrun.
    if (!bitmap || static_cast<int>(FreeImage_GetWidth(bitmap)) != w ||
        static_cast<int>(FreeImage_GetHeight(bitmap)) != h) {
      return;
    }
    const unsigned depth = FreeImage_GetBPP(bitmap);
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP) {
      format = 0;
    } else if (depth == 8) {
      grabGrey(x, glY, w, h);
      updatePixels();
      return;
    } else if (depth == 24) {
      format = GL_BGR;
    } else if (depth == 32) {
      format = GL_BGRA;
    } else {
      format = 0;
    }
  } else {
    bitmap = FreeImage_AllocateT(FIT_BITMAP, w, h, 24, 0, 0, 0);
    if (!bitmap) return;
  }

  if (format != 0) readWindow(x, glY, w, h, format, bitmap);
  updatePixels();
}

void kwImage::allocate(int w, int h, int newType) {
  if (w > 0 && h > 0 && !withinPixelLimit(w, h)) {
    printTooLarge("kwImage::allocate", "the picture", w, h);
    return;
  }
  forgetBitmap();
  bitmap = FreeImage_AllocateT(FIT_BITMAP, w, h, bitsForType(newType), 0, 0, 0);
}

void kwImage::setFromPixels(unsigned char* buffer, int w, int h, int newType, bool rgbOrder) {
  clear();
  if (!buffer || w <= 0 || h <= 0) return;
  if (newType != KW_IMAGE_GREY && newType != KW_IMAGE_RGB && newType != KW_IMAGE_RGBA) return;
  type = newType;
  bpp = bitsForType(newType);
  const int bytesPerPixel = bpp / 8;
  const bool swap = rgbOrder && newType != KW_IMAGE_GREY;
  const std::size_t pixelCount = static_cast<std::size_t>(w) * h;

  if (swap) swapBytes0And2(buffer, pixelCount, bytesPerPixel);
  bitmap = FreeImage_ConvertFromRawBits(buffer, w, h, w * bytesPerPixel, bpp, 0, 0, 0, TRUE);
  if (swap) swapBytes0And2(buffer, pixelCount, bytesPerPixel);
  if (!bitmap) {
    bpp = 0;
    type = KW_IMAGE_UNDEFINED;
    return;
  }
  updatePixels();
}

unsigned char* kwImage::getPixels() { return bitmap ? pixels : nullptr; }

void kwImage::resize(int w, int h) {
  if (!bitmap || w <= 0 || h <= 0) return;
  if (!withinPixelLimit(w, h)) {
    printTooLarge("kwImage::resize", "the picture", w, h);
    return;
  }
  replaceBitmap(
      orNullWhenOutOfMemory([&] { return FreeImage_Rescale(bitmap, w, h, FILTER_BICUBIC); }));
  updatePixels();
}

void kwImage::setImageType(int newType) {
  if (!bitmap) return;
  if (newType == KW_IMAGE_GREY && type != KW_IMAGE_GREY) {
    replaceBitmap(FreeImage_ConvertToGreyscale(bitmap));
    type = KW_IMAGE_GREY;
  } else if (newType == KW_IMAGE_RGB && type != KW_IMAGE_RGB) {
    replaceBitmap(FreeImage_ConvertTo24Bits(bitmap));
    type = KW_IMAGE_RGB;
  } else if (newType == KW_IMAGE_RGBA && type != KW_IMAGE_RGBA) {
    replaceBitmap(FreeImage_ConvertTo32Bits(bitmap));
    type = KW_IMAGE_RGBA;
  }
  updatePixels();
}

void kwImage::setUseTexture(bool use) { useTexture = use; }

void kwImage::draw(float x, float y, float w, float h) {
  if (useTexture) tex.draw(x, y, w, h);
}

void kwImage::draw(float x, float y) {
  draw(x, y, static_cast<float>(width), static_cast<float>(height));
}

void kwImage::clear() {
  forgetBitmap();
  if (pixelsAllocated) delete[] pixels;
  pixels = nullptr;
  width = height = bpp = 0;
  type = KW_IMAGE_UNDEFINED;
  useTexture = true;
  pixelsAllocated = false;
  tex.clear();
}

void kwSetImagePixelLimit(std::uint64_t pixels) { pixelLimit = pixels; }

void kwCloseImageLibrary() {
  if (!imageLibraryReady) return;
  FreeImage_DeInitialise();
  imageLibraryReady = false;
}
