// kwImage: loads of every depth FreeImage hands out, row order from every
// source (file, screen, caller's buffer) and into saved files, bad input,
// conversions, copies, and the library's shutdown. Fixture pictures come from
// tests/data/make-fixtures.sh (netpbm, ImageMagick), saved files are read
// back by netpbm.
#include <FreeImage.h>
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/kwimagelimit.h"
#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwprocess.h"
#include "support/kwtestwindow.h"

namespace fs = std::filesystem;

// Counts the framework's calls to FreeImage_Unload: this program exports its
// own definition, which the library's calls reach before FreeImage's.
namespace {
int unloadCalls = 0;
}

extern "C" void FreeImage_Unload(FIBITMAP* dib) {
  using Unload = void (*)(FIBITMAP*);
  static const Unload real = reinterpret_cast<Unload>(dlsym(RTLD_NEXT, "FreeImage_Unload"));
  unloadCalls++;
  real(dib);
}

namespace {

using Bytes = std::vector<int>;
using kwtest::beginFrame;
using kwtest::pixelAt;

std::string fixture(const std::string& name) { return std::string(KW_TEST_DATA_DIR) + "/" + name; }

Bytes pixelsOf(kwImage& image) {
  const unsigned char* p = image.getPixels();
  if (!p) return {};
  return Bytes(p, p + image.width * image.height * (image.bpp / 8));
}

// A fresh folder for files the tests write, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/kwimage-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The samples of a PNG file as netpbm reads it: width, height, then values.
struct NetpbmPicture {
  int width = 0, height = 0;
  Bytes samples;
};
NetpbmPicture readWithNetpbm(const std::string& path) {
  kwtest::ProcessResult result = kwtest::runProgram({"/usr/bin/pngtopnm", "-plain", path});
  NetpbmPicture picture;
  std::stringstream text;
  for (const std::string& line : result.lines) text << line << "\n";
  std::string magic;
  int maxval = 0;
  text >> magic >> picture.width >> picture.height >> maxval;
  int value;
  while (text >> value) picture.samples.push_back(value);
  return picture;
}

std::string firstBytes(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(&bytes[0], n);
  bytes.resize(in.gcount());
  return bytes;
}

TEST(ImageFresh, HoldsNothingAndDrawsNothing) {
  beginFrame(0);
  kwImage image;
  EXPECT_EQ(image.getPixels(), nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.type, KW_IMAGE_UNDEFINED);
  EXPECT_TRUE(image.useTexture);
  image.draw(10, 10);
  image.draw(10, 10, 50, 50);
  EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);
}

TEST(ImageLoad, GivesTheTypeAndTopRowFirstForEveryDepth) {
  struct Case {
    const char* file;
    int type, width, height, bpp;
    Bytes pixels;
  };
  const Bytes rgb = {255, 0,  0,  0,   255, 0,  0,  0,   255, 255, 255, 255,  //
                     10,  20, 30, 40,  50,  60, 70, 80,  90,  100, 110, 120,  //
                     0,   0,  0,  255, 255, 0,  0,  255, 255, 255, 0,   255};
  const Case cases[] = {
      {"rgb.png", KW_IMAGE_RGB, 4, 3, 24, rgb},
      {"palette.gif", KW_IMAGE_RGB, 4, 3, 24, rgb},
      {"grey.png", KW_IMAGE_GREY, 3, 2, 8, {0, 64, 128, 192, 255, 32}},
      {"rgb16.png", KW_IMAGE_RGB, 2, 2, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128}},
      {"miniswhite.tif", KW_IMAGE_GREY, 3, 2, 8, {0, 64, 128, 192, 255, 32}},
      {"grey16.png", KW_IMAGE_RGB, 2, 2, 24, {0, 0, 0, 3, 3, 3, 156, 156, 156, 255, 255, 255}},
      {"mono.bmp", KW_IMAGE_RGB, 8, 2, 24, {0,   0,   0,   255, 255, 255, 0,   0,   0,   255,
                                            255, 255, 0,   0,   0,   255, 255, 255, 0,   0,
                                            0,   255, 255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 0,   0,   0,   0,
                                            0,   0,   0,   0,   0,   0,   0,   0}},
      {"rgba.png",
       KW_IMAGE_RGBA,
       2,
       2,
       32,
       {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 255, 255, 255, 0}},
  };
  // One image throughout: each load replaces the picture before it.
  kwImage image;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    image.load(fixture(c.file));
    EXPECT_EQ(image.type, c.type);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.bpp, c.bpp);
    EXPECT_EQ(pixelsOf(image), c.pixels);
    EXPECT_EQ(image.tex.width, c.width);
    EXPECT_NE(image.tex.textureName, 0u);
  }

  // The grey picture's texture is a luminance texture.
  image.load(fixture("grey.png"));
  GLint format = 0;
  glBindTexture(image.tex.textureTarget, image.tex.textureName);
  glGetTexLevelParameteriv(image.tex.textureTarget, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_TRUE(format == GL_LUMINANCE || format == GL_LUMINANCE8) << std::hex << format;
}

TEST(ImageLoad, ReadsAJpegAndDrawsItUpright) {
  beginFrame(0);
  kwImage image;
  image.load(fixture("photo.jpg"));
  ASSERT_EQ(image.type, KW_IMAGE_RGB);
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 16);
  const unsigned char* p = image.getPixels();
  const unsigned char* top = p + (0 * 16 + 8) * 3;
  const unsigned char* bottom = p + (15 * 16 + 8) * 3;
  EXPECT_GT(top[0], 230);
  EXPECT_LT(top[2], 25);
  EXPECT_LT(bottom[0], 25);
  EXPECT_GT(bottom[2], 230);

  image.draw(0, 0, 160, 160);
  const kwtest::Pixel up = pixelAt(80, 20), down = pixelAt(80, 140);
  EXPECT_TRUE(up.r > 220 && up.b < 35) << up;
  EXPECT_TRUE(down.r < 35 && down.b > 220) << down;
}

TEST(ImageLoad, FindsRelativeNamesInTheDataFolder) {
  ScratchFolder scratch;
  fs::create_directory(scratch.file("data"));
  fs::copy_file(fixture("rgb.png"), scratch.file("data/photo.png"));
  const fs::path previous = fs::current_path();
  fs::current_path(scratch.path());
  kwImage image;
  image.load("photo.png");
  fs::current_path(previous);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
}

TEST(ImageLoad, AnswersBadFilesWithAZeroSize) {
  ScratchFolder scratch;
  fs::create_directory(scratch.file("folder.png"));
  // A FIFO no one writes to: opening it to read would wait for ever.
  ASSERT_EQ(mkfifo(scratch.file("fifo.png").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool formatKnown;  // from the name: the load is tried and the old bitmap released
  };
  const Case cases[] = {
      {fixture("missing.png"), true},     {fixture("empty.png"), true},
      {fixture("truncated.png"), true},   {fixture("random.png"), true},
      {scratch.file("folder.png"), true}, {scratch.file("fifo.png"), true},
      {KW_TEST_DATA_DIR, false},
      {fixture("missing"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kwImage image;
    image.load(fixture("rgb.png"));
    const Bytes before = pixelsOf(image);
    const GLuint texture = image.tex.textureName;
    image.load(c.path);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.bpp, 0);
    // The type, the pixel buffer and the texture stay as they were.
    EXPECT_EQ(image.type, KW_IMAGE_RGB);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + before.size()), before);
    EXPECT_EQ(image.tex.textureName, texture);
    if (c.formatKnown) {
      EXPECT_EQ(image.getPixels(), nullptr);
      EXPECT_EQ(image.bitmap, nullptr);
    } else {
      EXPECT_EQ(image.getPixels(), image.pixels);
    }
    // Still usable afterwards.
    image.load(fixture("grey.png"));
    EXPECT_EQ(image.width, 3);
  }
}

TEST(ImageSetFromPixels, KeepsTheCallersRowOrderAndBuffer) {
  struct Case {
    int type;
    bool rgbOrder;
    int w, h;
    Bytes buffer;
    Bytes expected;
  };
  const Case cases[] = {
      {KW_IMAGE_RGB, true, 2, 1, {255, 0, 0, 0, 0, 255}, {255, 0, 0, 0, 0, 255}},
      {KW_IMAGE_RGB, true, 1, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {KW_IMAGE_RGB, false, 1, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {KW_IMAGE_RGBA, true, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {KW_IMAGE_RGBA, false, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
      {KW_IMAGE_GREY, true, 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {KW_IMAGE_GREY, false, 1, 3, {9, 8, 7}, {9, 8, 7}},
      // Rows whose packed length is not a multiple of four.
      {KW_IMAGE_RGB,
       true,
       3,
       2,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.type << " rgbOrder " << c.rgbOrder << " " << c.w << "x" << c.h);
    std::vector<unsigned char> buffer(c.buffer.begin(), c.buffer.end());
    kwImage image;
    image.setFromPixels(buffer.data(), c.w, c.h, c.type, c.rgbOrder);
    EXPECT_EQ(image.type, c.type);
    EXPECT_EQ(image.width, c.w);
    EXPECT_EQ(image.height, c.h);
    EXPECT_EQ(pixelsOf(image), c.expected);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), c.buffer)
        << "the caller's buffer is given back unchanged";
  }
}

TEST(ImageSetFromPixels, DrawsRowZeroOnTop) {
  beginFrame(0);
  std::vector<unsigned char> buffer(16 * 16 * 3, 0);
  for (int i = 0; i < 16 * 16; i++)
    buffer[i * 3 + (i < 128 ? 0 : 2)] = 255;  // red rows 0-7, blue below
  kwImage image;
  image.setFromPixels(buffer.data(), 16, 16, KW_IMAGE_RGB, true);
  image.draw(0, 0, 160, 160);
  EXPECT_TRUE(pixelAt(80, 20).rgbEquals(255, 0, 0)) << pixelAt(80, 20);
  EXPECT_TRUE(pixelAt(80, 140).rgbEquals(0, 0, 255)) << pixelAt(80, 140);
}

TEST(ImageSetFromPixels, RefusesBuffersItCannotRead) {
  unsigned char buffer[12] = {};
  struct Case {
    unsigned char* buffer;
    int w, h, type;
  };
  for (const Case& c : {Case{nullptr, 2, 2, KW_IMAGE_RGB}, Case{buffer, 0, 2, KW_IMAGE_RGB},
                        Case{buffer, 2, -1, KW_IMAGE_GREY}, Case{buffer, 2, 2, KW_IMAGE_UNDEFINED},
                        Case{buffer, 1, 1, 7}}) {
    kwImage image;
    image.setFromPixels(c.buffer, c.w, c.h, c.type, true);
    EXPECT_EQ(image.getPixels(), nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.type, KW_IMAGE_UNDEFINED);
  }
}

TEST(ImageSave, WritesFilesTheRightWayUp) {
  ScratchFolder scratch;
  const Bytes rgb = {255, 0,  0,  0,   255, 0,  0,  0,   255, 255, 255, 255,
                     10,  20, 30, 40,  50,  60, 70, 80,  90,  100, 110, 120,
                     0,   0,  0,  255, 255, 0,  0,  255, 255, 255, 0,   255};

  // From a file.
  kwImage loaded;
  loaded.load(fixture("rgb.png"));
  loaded.save(scratch.file("from-file.png"));
  NetpbmPicture picture = readWithNetpbm(scratch.file("from-file.png"));
  EXPECT_EQ(picture.width, 4);
  EXPECT_EQ(picture.height, 3);
  EXPECT_EQ(picture.samples, rgb);

  // From a caller's buffer.
  std::vector<unsigned char> buffer(rgb.begin(), rgb.end());
  kwImage built;
  built.setFromPixels(buffer.data(), 4, 3, KW_IMAGE_RGB, true);
  built.save(scratch.file("from-buffer.png"));
  EXPECT_EQ(readWithNetpbm(scratch.file("from-buffer.png")).samples, rgb);

  // Saving twice gives the same file: nothing is left flipped.
  built.save(scratch.file("again.png"));
  EXPECT_EQ(readWithNetpbm(scratch.file("again.png")).samples, rgb);
  EXPECT_EQ(pixelsOf(built), rgb);

  // Loading what was saved gives the same pixels.
  kwImage reloaded;
  reloaded.load(scratch.file("from-buffer.png"));
  EXPECT_EQ(pixelsOf(reloaded), rgb);
}

TEST(ImageSave, AnExistingFileDecidesTheFormat) {
  ScratchFolder scratch;
  kwImage image;
  image.load(fixture("rgb.png"));
  image.save(scratch.file("out.jpg"));
  EXPECT_EQ(firstBytes(scratch.file("out.jpg"), 3), "\xFF\xD8\xFF")
      << "a new .jpg name writes JPEG";

  fs::copy_file(fixture("grey.png"), scratch.file("picture.jpg"));
  image.save(scratch.file("picture.jpg"));
  EXPECT_EQ(firstBytes(scratch.file("picture.jpg"), 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(readWithNetpbm(scratch.file("picture.jpg")).width, 4);

  kwImage empty;
  empty.save(scratch.file("nothing.png"));
  EXPECT_FALSE(fs::exists(scratch.file("nothing.png")));
}

// Paints the window's top-left 100 x 80 pixels: red rows 0-24, blue rows
// 25-79, a green block at x 0-9 of rows 0-9.
void paintGrabPattern() {
  beginFrame(0);
  glColor3ub(255, 0, 0);
  glRecti(0, 0, 100, 25);
  glColor3ub(0, 0, 255);
  glRecti(0, 25, 100, 80);
  glColor3ub(0, 255, 0);
  glRecti(0, 0, 10, 10);
  kwSetColor(255, 255, 255);
}

Bytes pixelOf(kwImage& image, int x, int y) {
  const int n = image.bpp / 8;
  const unsigned char* p = image.getPixels() + (y * image.width + x) * n;
  return Bytes(p, p + n);
}

TEST(ImageGrabScreen, ReadsTheRegionTopRowFirst) {
  paintGrabPattern();
  kwImage image;
  image.grabScreen(0, 0, 100, 50);
  ASSERT_EQ(image.type, KW_IMAGE_RGB);
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 50);
  EXPECT_EQ(pixelOf(image, 2, 2), (Bytes{0, 255, 0}));
  EXPECT_EQ(pixelOf(image, 50, 5), (Bytes{255, 0, 0}));
  EXPECT_EQ(pixelOf(image, 50, 49), (Bytes{0, 0, 255}));

  // A second grab of another size rescales first and reads the new region.
  image.grabScreen(0, 0, 100, 80);
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 80);
  EXPECT_EQ(pixelOf(image, 2, 2), (Bytes{0, 255, 0}));
  EXPECT_EQ(pixelOf(image, 50, 79), (Bytes{0, 0, 255}));

  // What was grabbed draws and saves the right way up.
  ScratchFolder scratch;
  image.save(scratch.file("grab.png"));
  NetpbmPicture picture = readWithNetpbm(scratch.file("grab.png"));
  ASSERT_EQ(picture.samples.size(), 100u * 80 * 3);
  EXPECT_EQ(Bytes(picture.samples.begin(), picture.samples.begin() + 3), (Bytes{0, 255, 0}));
  EXPECT_EQ(Bytes(picture.samples.end() - 3, picture.samples.end()), (Bytes{0, 0, 255}));

  beginFrame(0);
  image.draw(200, 200);
  EXPECT_TRUE(pixelAt(250, 205).rgbEquals(255, 0, 0)) << pixelAt(250, 205);
  EXPECT_TRUE(pixelAt(250, 270).rgbEquals(0, 0, 255)) << pixelAt(250, 270);
}

// The grey setImageType makes of one colour.
int greyOf(unsigned char r, unsigned char g, unsigned char b) {
  unsigned char colour[3] = {r, g, b};
  kwImage image;
  image.setFromPixels(colour, 1, 1, KW_IMAGE_RGB, true);
  image.setImageType(KW_IMAGE_GREY);
  return image.getPixels()[0];
}

TEST(ImageGrabScreen, KeepsTheTypeAndGivesRedFirstBytes) {
  struct Case {
    int type;
    Bytes green, red, blue;
  };
  const Case cases[] = {
      {KW_IMAGE_RGBA, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {KW_IMAGE_GREY, {greyOf(0, 255, 0)}, {greyOf(255, 0, 0)}, {greyOf(0, 0, 255)}},
      {KW_IMAGE_RGB, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    paintGrabPattern();
    kwImage image;
    image.load(fixture("rgb.png"));
    image.setImageType(c.type);
    // Rows of 33 pixels are not a multiple of four bytes in RGB; the
    // application's pack alignment must not shear them, and is given back.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    image.grabScreen(0, 0, 33, 50);
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    ASSERT_EQ(image.type, c.type);
    ASSERT_EQ(image.width, 33);
    ASSERT_EQ(image.height, 50);
    EXPECT_EQ(pixelOf(image, 1, 1), c.green);
    EXPECT_EQ(pixelOf(image, 32, 20), c.red);
    EXPECT_EQ(pixelOf(image, 32, 49), c.blue);
    EXPECT_EQ(pixelOf(image, 0, 49), c.blue);
  }
  beginFrame(0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

TEST(ImageGrabScreen, GreyIsTheColoursGreyNotTheirSum) {
  struct Case {
    unsigned char r, g, b;
    int grey;  // the weights of setImageType, rounded
  };
  const Case cases[] = {
      {128, 128, 128, 128}, {255, 255, 255, 255}, {0, 0, 0, 0},    {200, 100, 50, 118},
      {255, 0, 0, 54},      {0, 255, 0, 182},     {0, 0, 255, 18}, {30, 60, 90, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << ", " << int(c.g) << ", " << int(c.b));
    beginFrame(0);
    glColor3ub(c.r, c.g, c.b);
    glRecti(0, 0, 40, 30);
    kwSetColor(255, 255, 255);
    kwImage image;
    image.allocate(40, 30, KW_IMAGE_GREY);
    image.grabScreen(0, 0, 40, 30);
    ASSERT_EQ(image.type, KW_IMAGE_GREY);
    ASSERT_EQ(image.width, 40);
    EXPECT_EQ(pixelOf(image, 0, 0), (Bytes{c.grey}));
    EXPECT_EQ(pixelOf(image, 39, 29), (Bytes{c.grey}));
    EXPECT_EQ(c.grey, greyOf(c.r, c.g, c.b)) << "the same grey as the image's own conversion";
  }
}

TEST(ImageGrabScreen, IntoAnAllocatedBitmapOfAnotherSize) {
  paintGrabPattern();
  kwImage image;
  image.grabScreen(0, 0, 100, 50);
  // The fields still say 100 x 50, the blank bitmap is 10 x 10: the grab must
  // go by the bitmap and rescale it.
  image.allocate(10, 10, KW_IMAGE_RGB);
  image.grabScreen(0, 0, 100, 50);
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 50);
  EXPECT_EQ(pixelOf(image, 50, 49), (Bytes{0, 0, 255}));

  image.allocate(64, 32, KW_IMAGE_RGBA);
  image.grabScreen(0, 0, 64, 32);
  EXPECT_EQ(image.type, KW_IMAGE_RGBA);
  EXPECT_EQ(pixelOf(image, 30, 5), (Bytes{255, 0, 0, 255}));

  image.grabScreen(0, 0, 0, 10);
  EXPECT_EQ(image.width, 64) << "an empty region reads nothing";
}

TEST(ImageConvert, SetImageTypeChangesDepthAndKeepsThePicture) {
  kwImage image;
  image.load(fixture("rgb.png"));
  image.setImageType(KW_IMAGE_GREY);
  EXPECT_EQ(image.type, KW_IMAGE_GREY);
  EXPECT_EQ(image.bpp, 8);
  const Bytes grey = pixelsOf(image);
  ASSERT_EQ(grey.size(), 12u);
  EXPECT_GT(grey[3], 250) << "white stays white";
  EXPECT_EQ(grey[8], 0) << "black stays black, on the bottom row";
  GLint format = 0;
  glBindTexture(image.tex.textureTarget, image.tex.textureName);
  glGetTexLevelParameteriv(image.tex.textureTarget, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_TRUE(format == GL_LUMINANCE || format == GL_LUMINANCE8) << std::hex << format;

  image.setImageType(KW_IMAGE_GREY);
  EXPECT_EQ(pixelsOf(image), grey);

  image.setImageType(KW_IMAGE_RGBA);
  EXPECT_EQ(image.type, KW_IMAGE_RGBA);
  EXPECT_EQ(image.bpp, 32);
  EXPECT_EQ(pixelOf(image, 3, 0), (Bytes{grey[3], grey[3], grey[3], 255}));

  image.setImageType(KW_IMAGE_RGB);
  EXPECT_EQ(image.bpp, 24);
  EXPECT_EQ(pixelOf(image, 0, 2), (Bytes{0, 0, 0}));
}

TEST(ImageResize, RescalesAndKeepsRowOrder) {
  kwImage image;
  image.load(fixture("photo.jpg"));
  image.resize(32, 8);
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 8);
  ASSERT_EQ(image.tex.width, 32);
  const Bytes top = pixelOf(image, 16, 0), bottom = pixelOf(image, 16, 7);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 50);
  EXPECT_LT(bottom[0], 50);
  EXPECT_GT(bottom[2], 200);

  image.resize(0, 5);
  EXPECT_EQ(image.width, 32) << "a non-positive size is refused";
}

TEST(ImageCopy, SharesNothing) {
  kwImage original;
  original.load(fixture("rgb.png"));
  kwImage copy(original);
  kwImage assigned;
  assigned.load(fixture("grey.png"));
  assigned = original;
  for (kwImage* other : {&copy, &assigned}) {
    EXPECT_EQ(pixelsOf(*other), pixelsOf(original));
    EXPECT_NE(other->bitmap, original.bitmap);
    EXPECT_NE(other->pixels, original.pixels);
    EXPECT_NE(other->tex.textureName, original.tex.textureName);
    EXPECT_NE(other->tex.textureName, 0u);
  }
  kwImage& self = original;
  const Bytes before = pixelsOf(original);
  original = self;
  EXPECT_EQ(pixelsOf(original), before);

  kwImage empty;
  assigned = empty;
  EXPECT_EQ(assigned.getPixels(), nullptr);
  EXPECT_EQ(assigned.type, KW_IMAGE_UNDEFINED);
}

TEST(ImageTexture, UseTextureOffSkipsTheTextureUntilAClear) {
  beginFrame(0);
  kwImage image;
  image.setUseTexture(false);
  image.load(fixture("photo.jpg"));
  EXPECT_EQ(image.tex.textureName, 0u);
  ASSERT_NE(image.getPixels(), nullptr);
  image.draw(0, 0, 100, 100);
  EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);

  std::vector<unsigned char> buffer(4 * 4 * 3, 255);
  image.setFromPixels(buffer.data(), 4, 4, KW_IMAGE_RGB, true);
  EXPECT_TRUE(image.useTexture);
  EXPECT_NE(image.tex.textureName, 0u);
  image.draw(0, 0, 100, 100);
  EXPECT_TRUE(pixelAt(50, 50).rgbEquals(255, 255, 255));
}

TEST(ImageLibrary, ImagesOutlivingTheShutdownDoNotCallIntoIt) {
  FIBITMAP* orphan = nullptr;
  {
    kwImage image;
    image.load(fixture("rgb.png"));
    orphan = image.bitmap;
    ASSERT_NE(orphan, nullptr);
    kwCloseImageLibrary();
    kwCloseImageLibrary();
    const int callsBefore = unloadCalls;
    image.clear();
    EXPECT_EQ(image.bitmap, nullptr);
    EXPECT_EQ(image.getPixels(), nullptr);
    EXPECT_EQ(unloadCalls, callsBefore);
  }
  // The next image starts the library again and works as before.
  kwImage next;
  next.load(fixture("grey.png"));
  EXPECT_EQ(next.width, 3);
  const int callsBefore = unloadCalls;
  next.clear();
  EXPECT_EQ(unloadCalls, callsBefore + 1);
  FreeImage_Unload(orphan);
}

TEST(ImageLoad, BringsFloatPicturesToEightBits) {
  // Grey: 0 black, 1 white, clamped outside; stored as 0.0 0.25 / 0.5 1.0 /
  // 2.0 -1.0, top row first.
  kwImage grey;
  grey.load(fixture("float-grey.pfm"));
  EXPECT_EQ(grey.type, KW_IMAGE_GREY);
  EXPECT_EQ(grey.width, 2);
  EXPECT_EQ(grey.height, 3);
  EXPECT_EQ(pixelsOf(grey), (Bytes{0, 64, 128, 255, 255, 0}));
  EXPECT_NE(grey.tex.textureName, 0u);

  // Colour: tone mapped. red green / blue white / black, 4x white.
  for (const char* file : {"float-rgb.pfm", "float-rgb.hdr"}) {
    SCOPED_TRACE(file);
    kwImage colour;
    colour.load(fixture(file));
    ASSERT_EQ(colour.type, KW_IMAGE_RGB);
    ASSERT_EQ(colour.width, 2);
    ASSERT_EQ(colour.height, 3);
    const Bytes red = pixelOf(colour, 0, 0), green = pixelOf(colour, 1, 0);
    const Bytes blue = pixelOf(colour, 0, 1), white = pixelOf(colour, 1, 1);
    const Bytes black = pixelOf(colour, 0, 2), bright = pixelOf(colour, 1, 2);
    EXPECT_TRUE(red[0] > 100 && red[1] < 20 && red[2] < 20) << red[0] << " " << red[1];
    EXPECT_TRUE(green[1] > 100 && green[0] < 20 && green[2] < 20) << green[1];
    EXPECT_TRUE(blue[2] > 100 && blue[0] < 20 && blue[1] < 20) << blue[2];
    EXPECT_TRUE(white[0] == white[1] && white[1] == white[2] && white[0] > 100) << white[0];
    EXPECT_EQ(black, (Bytes{0, 0, 0}));
    EXPECT_TRUE(bright[0] == bright[1] && bright[1] == bright[2] && bright[0] > white[0])
        << bright[0];
  }
}

TEST(ImageLoad, RefusesHeadersThatDeclareHugePictures) {
  // A run-length SGI picture of 65535 x 65535 grey pixels: its 512-byte
  // header and the offset tables its rows need, half a megabyte of them.
  ScratchFolder scratch;
  const std::string hugeSgi = scratch.file("huge.sgi");
  {
    std::string header(512, '\0');
    const unsigned char fields[] = {0x01, 0xda, 1, 1, 0, 2, 0xff, 0xff, 0xff, 0xff, 0, 1};
    header.replace(0, sizeof fields, reinterpret_cast<const char*>(fields), sizeof fields);
    std::ofstream(hugeSgi, std::ios::binary) << header << std::string(2 * 4 * 65535, '\0');
  }
  const auto tooLarge = [](const char* size) {
    return std::string(" is ") + size + " pixels, more than the 268435456 an image may hold\n";
  };
  const auto notRead = [](const char* kind) {
    return std::string(" is ") + kind +
           " file, which Kitewire does not read: FreeImage's reader of it is not safe with "
           "damaged files\n";
  };
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {fixture("huge.bmp"), tooLarge("30000 x 30000")},
      {fixture("huge.png"), tooLarge("65535 x 65535")},
      {fixture("huge.jpg"), tooLarge("65500 x 65500")},
      {fixture("huge.gif"), tooLarge("65535 x 65535")},
      {fixture("huge.tga"), tooLarge("65535 x 65535")},
      // Measured before OpenEXR reads the header, which allocates a table of
      // every line.
      {fixture("huge.exr"), tooLarge("2 x 2147483649")},
      // A screen of 4 x 3 with a frame that declares more.
      {fixture("gif-huge-frame.gif"), tooLarge("65535 x 65535")},
      // Formats whose size FreeImage could not read before decoding them
      // are not read at all.
      {fixture("huge.iff"), notRead("an IFF")},
      {hugeSgi, notRead("an SGI")},
      {fixture("huge.dds"), notRead("a DDS")},
      {fixture("huge.j2k"), notRead("a JPEG 2000")},
      {fixture("huge.jp2"), notRead("a JPEG 2000")},
      {fixture("huge.mng"), notRead("an MNG")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kwImage image;
    image.load(fixture("rgb.png"));
    std::string said = kwtest::stdoutOf([&] { image.load(c.file); });
    EXPECT_EQ(said, "kwImage: " + c.file + c.message);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.getPixels(), nullptr);
  }
}

// Files that would send FreeImage's own readers astray (found by fuzzing) are
// refused before it sees them, and so are files of the formats it reads only
// with such readers; proper files of the formats checked still load.
TEST(ImageLoad, RefusesFilesThatWouldSendFreeImageAstray) {
  const auto notRead = [](const char* kind) {
    return std::string(" is ") + kind +
           " file, which Kitewire does not read: FreeImage's reader of it is not safe with "
           "damaged files\n";
  };
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      // An RLE TGA of 8 x 6 in 42 bytes whose ID field claims 128: FreeImage
      // crashes on it.
      {"tga-id-overrun.tga",
       " is not a TGA file that can be read: its header does not fit the file\n"},
      // An RLE TGA of 4 x 3 whose first packet runs 128 pixels.
      {"tga-rle-overrun.tga",
       " is not a TGA file that can be read: its run-length packets run past its pixels\n"},
      // A Radiance picture of -3 rows: FreeImage crashes on it.
      {"hdr-negative-height.hdr",
       " is not a Radiance picture that can be read: its size is not one\n"},
      // One whose comment line fills FreeImage's line buffer, end and all.
      {"hdr-long-line.hdr",
       " is not a Radiance picture that can be read: a line of its header is too long or cut "
       "short\n"},
      // A bitmap 99...9 (32 nines) pixels wide, which FreeImage reads as -1:
      // it crashes on it.
      {"pbm-width-wraps.pbm", " is not a Netpbm picture that can be read: its header is not one\n"},
      // A sample of eleven digits, beyond the int FreeImage adds them up in.
      {"pgm-big-sample.pgm",
       " is not a Netpbm picture that can be read: its samples are cut short or larger than its "
       "largest value\n"},
      {"pfm-cut.pfm", " is not a PFM picture that can be read: it is cut short\n"},
      // An OpenEXR file cut inside its header: OpenEXR, told nothing of the
      // end by FreeImage, read on for ever.
      {"exr-cut.exr", " is not an OpenEXR file that can be read: its header is cut short\n"},
      {"bmp-cut.bmp", " is not a BMP file that can be read: it is cut short\n"},
      // An LZW code size of 12, past FreeImage's string table.
      {"gif-code-size.gif",
       " is not a GIF file that can be read: a picture's LZW code size is not one the format "
       "defines\n"},
      // An icon cut inside its picture's header (FreeImage took a size from
      // past the end), and one whose bitmap header gives 15 bits a pixel
      // (FreeImage wrote past its rows).
      {"ico-truncated.ico",
       " is not an icon file that can be read: its pictures do not fit the file\n"},
      {"ico-bit-count.ico",
       " is not an icon file that can be read: a picture's header is not one the format "
       "defines\n"},
      // Formats not read, damaged (as fuzzing found them) or whole.
      {"xbm-few-values.xbm", notRead("an X bitmap")},
      {"xbm-late-declaration.xbm", notRead("an X bitmap")},
      {"xbm-cut-value.xbm", notRead("an X bitmap")},
      {"sound.xbm", notRead("an X bitmap")},
      {"xpm-short-row.xpm", notRead("an X pixmap")},
      {"xpm-short-colour.xpm", notRead("an X pixmap")},
      {"two.xpm", notRead("an X pixmap")},
      {"iff-truncated.iff", notRead("an IFF")},
      {"rgb.iff", notRead("an IFF")},
      {"psd-depth.psd", notRead("a Photoshop")},
      {"psd-wide.psd", notRead("a Photoshop")},
      {"psd-run-overrun.psd", notRead("a Photoshop")},
      {"two.psd", notRead("a Photoshop")},
      {"huge.sgi", notRead("an SGI")},
      {"sgi-channels.sgi", notRead("an SGI")},
      {"huge.wbmp", notRead("a WBMP")},
      {"mono.wbmp", notRead("a WBMP")},
      {"mng-no-end.mng", notRead("an MNG")},
      {"rgb.pct", notRead("a PICT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kwImage image;
    image.load(fixture("rgb.png"));
    const std::string said = kwtest::stdoutOf([&] { image.load(fixture(c.file)); });
    EXPECT_EQ(said, "kwImage: " + fixture(c.file) + c.message);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.getPixels(), nullptr);
  }

  // A TGA of the picture written by FreeImage, and proper files of the
  // formats checked above.
  ScratchFolder scratch;
  kwImage source;
  source.load(fixture("rgb.png"));
  source.save(scratch.file("rgb.tga"));
  // A picture file under a name that says another format is read as what it is.
  fs::copy_file(fixture("rgb.png"), scratch.file("rgb.psd"));
  // An OpenEXR file of the picture, as FreeImage writes one.
  FIBITMAP* floats = FreeImage_ConvertToRGBF(source.bitmap);
  ASSERT_NE(floats, nullptr);
  ASSERT_TRUE(FreeImage_Save(FIF_EXR, floats, scratch.file("rgb.exr").c_str(), 0));
  FreeImage_Unload(floats);
  kwImage photo;
  photo.load(fixture("photo.jpg"));
  // Each loads without a word; where the pixels are given they must match,
  // else the size.
  struct Load {
    std::string file;
    int width, height;
    Bytes pixels;
    int type = KW_IMAGE_UNDEFINED;  // undefined: not compared
  };
  const Load loads[] = {
      {scratch.file("rgb.tga"), 4, 3, pixelsOf(source)},
      // Run-length TGA pictures, in true colour and colour-mapped, which the
      // check unpacks.
      {fixture("rle.tga"), 4, 3, pixelsOf(source)},
      {fixture("rle-mapped.tga"), 4, 3, pixelsOf(source)},
      {scratch.file("rgb.psd"), 4, 3, pixelsOf(source)},
      // Comments between the numbers of a Netpbm header are the format's own.
      {fixture("commented.pgm"), 3, 2, {10, 20, 30, 40, 50, 60}, KW_IMAGE_GREY},
      {fixture("rgb.ico"), 4, 3, {}},
      {scratch.file("rgb.exr"), 4, 3, {}},
      {fixture("two.exr"), 2, 1, {}},
      // A JPEG whose Exif and IPTC segments point far past themselves: they
      // are left out, the picture is whole.
      {fixture("exif.jpg"), 16, 16, pixelsOf(photo)},
      // A lossless WebP file with an EXIF chunk, likewise left out.
      {fixture("exif.webp"), 4, 3, pixelsOf(source)},
      // An icon whose picture is a PNG file.
      {fixture("png.ico"), 4, 3, pixelsOf(source)},
  };
  for (const Load& l : loads) {
    SCOPED_TRACE(l.file);
    kwImage image;
    EXPECT_EQ(kwtest::stdoutOf([&] { image.load(l.file); }), "");
    if (l.type != KW_IMAGE_UNDEFINED) EXPECT_EQ(image.type, l.type);
    if (l.pixels.empty()) {
      EXPECT_EQ(image.width, l.width);
      EXPECT_EQ(image.height, l.height);
    } else {
      EXPECT_EQ(pixelsOf(image), l.pixels);
    }
  }
}

TEST(ImageLimit, ResizeAndAllocateRefuseHugeSizesAndKeepThePicture) {
  kwImage image;
  image.load(fixture("rgb.png"));
  const Bytes before = pixelsOf(image);
  EXPECT_EQ(kwtest::stdoutOf([&] { image.resize(100000, 100000); }),
            "kwImage::resize: the picture is 100000 x 100000 pixels, more than the 268435456 an "
            "image may hold\n");
  EXPECT_EQ(pixelsOf(image), before);
  EXPECT_EQ(kwtest::stdoutOf([&] { image.allocate(65536, 65536, KW_IMAGE_RGB); }),
            "kwImage::allocate: the picture is 65536 x 65536 pixels, more than the 268435456 an "
            "image may hold\n");
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(pixelsOf(image), before);

  // A lower limit applies to every later load; the default comes back.
  kwSetImagePixelLimit(11);
  kwImage small;
  small.load(fixture("rgb.png"));
  EXPECT_EQ(small.width, 0);
  small.load(fixture("grey.png"));
  EXPECT_EQ(small.width, 3);
  kwSetImagePixelLimit(kwDefaultImagePixelLimit);
  small.load(fixture("rgb.png"));
  EXPECT_EQ(small.width, 4);
}

// Builds a 6000 x 6000 RGB image with the address space capped just above
// what its bitmap needs, so that the pixel buffer cannot be had; ends the
// process with 0 when that left a zero size. Each copy of the picture (108
// MB) is larger than the heaps malloc reserves ahead for its threads, so
// none can come from address space already taken.
[[noreturn]] void buildWithoutRoomForThePixels() {
  const int side = 6000;
  std::vector<unsigned char> buffer(static_cast<size_t>(side) * side * 3, 7);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + 150 * 1024 * 1024;
  const rlimit cap{room, room};
  setrlimit(RLIMIT_AS, &cap);
  kwImage image;
  image.setUseTexture(false);
  image.setFromPixels(buffer.data(), side, side, KW_IMAGE_RGB, true);
  // _exit: the exit routine would close the parent's window from this child.
  _exit(image.width == 0 && image.getPixels() == nullptr ? 0 : 1);
}

// Memory that runs out while the pixel buffer is made gives a zero size, not
// an exception that ends the program.
TEST(ImageMemory, RunningOutGivesAZeroSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap allows";
#else
  testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(buildWithoutRoomForThePixels(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
