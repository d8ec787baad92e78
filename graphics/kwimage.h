// Image: a picture held as a FreeImage bitmap (the master copy that loading,
// saving, rescaling, conversion and screen grabs work on), a packed pixel
// buffer that applications read, and a kwTexture that drawing uses. Every
// change of the bitmap ends with one update that rebuilds the other two.
//
// Pixel buffers: unsigned bytes, rows packed without gaps, row 0 the top row
// of the picture, bytes in R, G, B (, A) order. Files are found through the
// data-folder rule (kwToDataPath). FreeImage is initialised by the first image
// and closed by the exit routine (kwCloseImageLibrary). Failures show as a zero
// size; the image prints a line only when it refuses a file before FreeImage
// reads it (see load). Main thread only; images are meant to change
// occasionally (each update re-creates the texture), per-frame pixel streams
// belong in a kwTexture.
//
// Pictures of more than 2^28 pixels (16384 x 16384) are refused, and memory
// that runs out while loading or converting leaves a zero size, never an
// exception. Pictures of 32-bit float samples are brought to 8 bits: colour
// (Radiance .hdr, OpenEXR, colour PFM) through FreeImage's Drago tone mapping
// at gamma 2.2, giving KW_IMAGE_RGB (any alpha is dropped); grey (grey PFM,
// TIFF, EXR) by a fixed rule, 0.0 black and 1.0 white with values between
// spaced evenly and those outside clamped, giving KW_IMAGE_GREY.
#pragma once

#include <string>

#include "graphics/kwtexture.h"
#include "utils/kwexport.h"

struct FIBITMAP;

constexpr int KW_IMAGE_GREY = 0;
constexpr int KW_IMAGE_RGB = 1;
constexpr int KW_IMAGE_RGBA = 2;
constexpr int KW_IMAGE_UNDEFINED = 3;

class KW_API kwImage {
 public:
  kwImage();
  // Copies clone the bitmap and build their own pixel buffer and texture.
  kwImage(const kwImage& other);
  kwImage& operator=(const kwImage& other);
  ~kwImage();

  // PNG, JPEG, TIFF, OpenEXR, WebP, BMP, TGA, GIF, Radiance HDR, Netpbm
  // (PBM, PGM, PPM), PFM and icon files, recognised by their signature (TGA,
  // which has none, by the extension). On failure width, height and bpp are
  // 0. Files are refused with a message before FreeImage reads them when
  // their header declares more than 2^28 pixels, when they are made in a way
  // the format does not define or cut short (the checks follow every field
  // FreeImage's own readers trust), and when they are of the other formats
  // FreeImage knows ("kwImage: PATH is a Photoshop file, which Kitewire does
  // not read: ..."), whose readers are not safe with damaged files. Only
  // regular files are read, of at most 2 GiB.
  void load(std::string fileName);
  // Writes in the format of an existing file at that path, else of the
  // extension; the file is the right way up.
  void save(std::string fileName);
  // Reads the window region with top-left corner (x, y); an image holding a
  // bitmap of another size is rescaled to w x h first and keeps its type. A
  // grey image gets the colours' grey as setImageType(KW_IMAGE_GREY) computes it.
  void grabScreen(int x, int y, int w, int h);
  // A blank bitmap for a following grabScreen; runs no update. A size above
  // 2^28 pixels is refused with a message.
  void allocate(int w, int h, int type);
  // Builds the image from w x h packed pixels of the given type, row 0 on top.
  // With rgbOrder the buffer is R, G, B (, A) (and is byte-swapped in place
  // while the call runs); without it, blue first.
  void setFromPixels(unsigned char* buffer, int w, int h, int type, bool rgbOrder = false);
  // The pixel buffer, or null when the image holds no bitmap.
  unsigned char* getPixels();
  // Bicubic rescale. A size above 2^28 pixels is refused with a message.
  void resize(int w, int h);
  // KW_IMAGE_GREY, KW_IMAGE_RGB or KW_IMAGE_RGBA.
  void setImageType(int type);
  // Takes effect at the next update and at drawing.
  void setUseTexture(bool use);
  void draw(float x, float y, float w, float h);
  void draw(float x, float y);
  // Releases everything and turns texture use back on.
  void clear();

  int type;
  int width;
  int height;
  int bpp;
  kwTexture tex;
  bool useTexture;
  bool pixelsAllocated;
  FIBITMAP* bitmap;
  unsigned char* pixels;

 private:
  void updatePixels();
  void swapRedAndBlue(bool fourBytes);
  void replaceBitmap(FIBITMAP* newBitmap);
  void cloneFrom(const kwImage& other);
  void grabGrey(int x, int glY, int w, int h);
  void forgetBitmap();
};

// Shuts FreeImage down if it was started; the exit routine calls it. A later
// image starts it again.
KW_API void kwCloseImageLibrary();
