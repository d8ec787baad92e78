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

#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "graphics/kwimagefilecheck.h"
#include "graphics/kwimagelimit.h"
#include "utils/kwexitsteps.h"
#include "utils/kwutils.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

// FreeImage has been initialised and not yet de-initialised.
bool imageLibraryReady = false;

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

// FreeImage's reading of checked bytes of a format, from memory.
FIBITMAP* loadFromBytes(FREE_IMAGE_FORMAT format, std::string& bytes) {
  FIMEMORY* memory =
      FreeImage_OpenMemory(reinterpret_cast<BYTE*>(&bytes[0]), static_cast<DWORD>(bytes.size()));
  if (!memory) return nullptr;
  FIBITMAP* loaded = nullptr;
  try {
    loaded = FreeImage_LoadFromMemory(format, memory, 0);
  } catch (...) {
    FreeImage_CloseMemory(memory);
    throw;
  }
  FreeImage_CloseMemory(memory);
  return loaded;
}

void swapBytes0And2(unsigned char* data, std::size_t pixelCount, int stride) {
  for (std::size_t i = 0; i < pixelCount; i++) {
    unsigned char* p = data + i * stride;
    std::swap(p[0], p[2]);
  }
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
  kwImageFile file = kwCheckImageFile(path);
  const FREE_IMAGE_FORMAT format = file.format;
  bool loaded = false;
  if (format != FIF_UNKNOWN) {
    forgetBitmap();
    if (file.accepted) {
      bitmap = orNullWhenOutOfMemory([&] { return loadFromBytes(format, file.bytes); });
    }
    file.bytes.clear();
    file.bytes.shrink_to_fit();
    // Measured again as loaded: a library may make another size than its
    // header gave when read alone.
    if (bitmap &&
        !kwImageWithinPixelLimit(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap))) {
      kwPrintImageTooLarge("kwImage", path, FreeImage_GetWidth(bitmap),
                           FreeImage_GetHeight(bitmap));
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
  const FREE_IMAGE_FORMAT format = kwImageFileFormat(path);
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
  if (w > 0 && h > 0 && !kwImageWithinPixelLimit(w, h)) {
    kwPrintImageTooLarge("kwImage::allocate", "the picture", w, h);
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
  if (!kwImageWithinPixelLimit(w, h)) {
    kwPrintImageTooLarge("kwImage::resize", "the picture", w, h);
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

void kwCloseImageLibrary() {
  if (!imageLibraryReady) return;
  FreeImage_DeInitialise();
  imageLibraryReady = false;
}
