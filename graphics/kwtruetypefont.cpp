// TrueType text over FreeType 2 and per-character OpenGL textures.
//
// FreeType lives only inside loadFont: the library and the face are opened,
// every character of the fixed range is rendered to a grey or 1-bit bitmap,
// copied into a luminance-alpha texture (luminance 255, alpha = coverage) with
// a 3-texel empty border, and both are closed again. Drawing then needs only
// OpenGL; measuring repeats the drawing's arithmetic without any GL call.
#include "graphics/kwtruetypefont.h"

#include <GL/gl.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <new>
#include <string>

#include "platform/fonts/kwfontlookup.h"
#include "platform/log/kwlogcore.h"
#include "utils/kwmath.h"
#include "utils/kwutils.h"

namespace {

constexpr int kFirstCode = 33;         // record 0 is '!'
constexpr int kSpaceWidthRecord = 79;  // 'p': a space is as wide as its bitmap
constexpr int kBorder = 3;
constexpr int kVisibleBorder = 2;
constexpr int kDpi = 96;
constexpr int kBlankSize = 8;  // the smallest glyph texture

// Start of bitmap row y, whichever way FreeType's rows flow.
const unsigned char* bitmapRow(const FT_Bitmap& bitmap, int y) {
  if (bitmap.pitch >= 0) return bitmap.buffer + static_cast<size_t>(y) * bitmap.pitch;
  return bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - y) * -bitmap.pitch;
}

// Coverage 0-255 of bitmap pixel (x, y). Rendering gives 8-bit grey or 1-bit
// bitmaps; a font's own embedded bitmaps may come in another form, which has
// no coverage here rather than being misread.
unsigned char coverageAt(const FT_Bitmap& bitmap, int x, int y) {
  const unsigned char* row = bitmapRow(bitmap, y);
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY: {
      const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      return static_cast<unsigned char>(row[x] * 255 / levels);
    }
    case FT_PIXEL_MODE_MONO:
      return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    default:
      return 0;
  }
}

// Texels of one glyph's texture, luminance-alpha: luminance 255 everywhere,
// the glyph's coverage as alpha `inset` texels in from the top-left corner,
// alpha 0 elsewhere. Null when the memory cannot be had; the caller frees it.
unsigned char* stageGlyph(const FT_Bitmap& bitmap, int texW, int texH, int inset) {
  const size_t texels = static_cast<size_t>(texW) * static_cast<size_t>(texH);
  unsigned char* staging = new (std::nothrow) unsigned char[texels * 2];
  if (staging == nullptr) return nullptr;
  for (size_t t = 0; t < texels; t++) {
    staging[2 * t] = 255;
    staging[2 * t + 1] = 0;
  }
  const int width = static_cast<int>(bitmap.width);
  const int height = static_cast<int>(bitmap.rows);
  for (int y = 0; y < height; y++) {
    unsigned char* row = staging + (static_cast<size_t>(y + inset) * texW + inset) * 2;
    for (int x = 0; x < width; x++) row[2 * x + 1] = coverageAt(bitmap, x, y);
  }
  return staging;
}

// FreeType's own words for its errors, from the list in its errors header
// (FT_Error_String is empty unless FreeType was built with the texts).
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
const struct {
  int code;
  const char* text;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

    std::string freeTypeErrorText(FT_Error error) {
  for (const auto& known : kFreeTypeErrors) {
    if (known.text != nullptr && known.code == error) return known.text;
  }
  char number[32];
  snprintf(number, sizeof number, "FreeType error 0x%02x", static_cast<unsigned>(error));
  return number;
}

}  // namespace

kwTrueTypeFont::kwTrueTypeFont()
    : loaded(false),
      antiAliased(false),
      fullCharacterSet(false),
      numCharacters(0),
      lineHeight(0),
      fontSize(0),
      border(kBorder),
      visibleBorder(kVisibleBorder) {}

kwTrueTypeFont::~kwTrueTypeFont() {
  if (loaded) release();
}

void kwTrueTypeFont::release() {
  charRecords.reset();
  for (int i = 0; i < numCharacters; i++) glDeleteTextures(1, &textureNames[i]);
  textureNames.reset();
}

void kwTrueTypeFont::loadFont(std::string filename, int fontsize) {
  loadFont(filename, fontsize, true, false);
}

void kwTrueTypeFont::loadFont(std::string filename, int fontsize, bool antiAliasedGlyphs,
                              bool allCharacters) {
  if (loaded) {
    release();
    loaded = false;
  }
  // A name that is no file under the data-folder rule may be an installed
  // font's name ("DejaVu Sans Mono", "sans-serif").
  int faceIndex = 0;
  const std::string requested = filename;
  filename = kwToDataPath(filename);
  if (access(filename.c_str(), F_OK) != 0 && requested.find('/') == std::string::npos) {
    std::string installed;
    if (kwPlatformFindFont(requested, &installed, &faceIndex)) filename = installed;
  }
  antiAliased = antiAliasedGlyphs;
  fullCharacterSet = allCharacters;
  fontSize = fontsize;
  if (fontSize < 1) {
    kwLogOut(KW_LOG_ERROR,
             "kwTrueTypeFont: cannot load %s at size %d: the size must be 1 or more\n",
             filename.c_str(), fontSize);
    return;
  }

  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    kwLogOut(KW_LOG_ERROR, "PROBLEM WITH FT lib \n");
    return;
  }
  FT_Face face;
  if (FT_New_Face(library, filename.c_str(), faceIndex, &face) != 0) {
    FT_Done_FreeType(library);
    return;
  }
  const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(fontSize) * 64;
  const FT_Error sizeError = FT_Set_Char_Size(face, charSize, charSize, kDpi, kDpi);
  if (sizeError != 0) {
    kwLogOut(KW_LOG_ERROR, "kwTrueTypeFont: cannot load %s at size %d: %s\n", filename.c_str(),
             fontSize, freeTypeErrorText(sizeError).c_str());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return;
  }

  lineHeight = fontSize * 1.43f;
  numCharacters = fullCharacterSet ? 256 : 95;
  charRecords.reset(new kwCharRecord[numCharacters]);
  textureNames.reset(new unsigned int[numCharacters]);
  glGenTextures(numCharacters, textureNames.get());
  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);

  for (int i = 0; i < numCharacters; i++) {
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, (i + kFirstCode) % 256);
    if (FT_Load_Glyph(face, glyphIndex, 0) != 0)
      kwLogOut(KW_LOG_ERROR, "error with FT_Load_Glyph %i \n", i);
    FT_Render_Glyph(face->glyph, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);

    border = kBorder;
    visibleBorder = kVisibleBorder;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    const int texW = kwNextPow2(width + 2 * border);
    const int texH = kwNextPow2(height + 2 * border);

    kwCharRecord& record = charRecords[i];
    record.value = i;
    record.top = face->glyph->bitmap_top;
    record.width = width;
    record.advance = static_cast<int>(face->glyph->advance.x >> 6);
    record.height = height;
    record.left = face->glyph->bitmap_left;
    record.texWidth = static_cast<float>(width + 2 * visibleBorder) / texW;
    record.texHeight = static_cast<float>(height + 2 * visibleBorder) / texH;
    record.texX = static_cast<float>(border - visibleBorder) / texW;
    record.texY = static_cast<float>(border - visibleBorder) / texH;

    // Anti-aliased glyphs sit `border` texels in, monochrome ones 1 texel in.
    // A glyph larger than OpenGL's largest texture, or one whose texels
    // cannot be allocated, gets a blank texture of the smallest size instead
    // and draws as nothing.
    const int inset = antiAliased ? border : border - visibleBorder;
    const bool fits = texW <= maxTextureSize && texH <= maxTextureSize;
    unsigned char* staging = fits ? stageGlyph(bitmap, texW, texH, inset) : nullptr;
    unsigned char blank[kBlankSize * kBlankSize * 2];
    if (staging == nullptr) {
      for (int t = 0; t < kBlankSize * kBlankSize; t++) {
        blank[2 * t] = 255;
        blank[2 * t + 1] = 0;
      }
    }

    glBindTexture(GL_TEXTURE_2D, textureNames[i]);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    if (antiAliased) {
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (staging != nullptr) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, texW, texH, 0, GL_LUMINANCE_ALPHA,
                   GL_UNSIGNED_BYTE, staging);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, kBlankSize, kBlankSize, 0,
                   GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, blank);
    }
    delete[] staging;
  }

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  loaded = true;
}

void kwTrueTypeFont::drawChar(int index) {
  if (!loaded) {
    kwLogOut(KW_LOG_ERROR, "Error : font not allocated -- line %d in %s\n", __LINE__, __FILE__);
    return;
  }
  if (index < 0 || index >= numCharacters) return;

  const kwCharRecord& record = charRecords[index];
  const int x0 = record.left;
  const int x1 = record.left + record.width + 2 * visibleBorder;
  const int y0 = -record.top;
  const int y1 = record.height - record.top + 2 * visibleBorder;
  const double s0 = record.texX;
  const double t0 = record.texY;
  const double s1 = record.texX + record.texWidth;
  const double t1 = record.texY + record.texHeight;

  if (!glIsTexture(textureNames[index])) return;
  glBindTexture(GL_TEXTURE_2D, textureNames[index]);
  glNormal3f(0, 0, 1);
  glBegin(GL_QUADS);
  glTexCoord2d(s1, t1);
  glVertex2i(x1, y1);
  glTexCoord2d(s1, t0);
  glVertex2i(x1, y0);
  glTexCoord2d(s0, t0);
  glVertex2i(x0, y0);
  glTexCoord2d(s0, t1);
  glVertex2i(x0, y1);
  glEnd();
}

void kwTrueTypeFont::drawString(std::string text, float x, float y) {
  if (!loaded) {
    kwLogOut(KW_LOG_ERROR, "Error : font not allocated -- line %d in %s\n", __LINE__, __FILE__);
    return;
  }
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glPushMatrix();
  glTranslated(x, y, 0);

  float penX = 0;
  for (unsigned char c : text) {
    const int index = static_cast<int>(c) - kFirstCode;
    if (index >= numCharacters) continue;
    if (c == '\n') {
      glTranslated(-penX, static_cast<int>(lineHeight), 0);
      penX = 0;
    } else if (c == ' ') {
      const int w = charRecords[kSpaceWidthRecord].width;
      glTranslated(w, 0, 0);
      penX += w;
    } else if (index >= 0) {
      drawChar(index);
      const int advance = charRecords[index].advance;
      glTranslated(advance, 0, 0);
      penX += advance;
    }
  }

  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glPopAttrib();
}

kwFloatRect kwTrueTypeFont::getStringBoundingBox(std::string text, float x, float y) {
  kwFloatRect box;
  if (!loaded || text.empty()) return box;

  float minX = -1, minY = -1, maxX = -1, maxY = -1;
  bool first = true;
  float penX = 0, penY = 0;
  for (unsigned char c : text) {
    const int index = static_cast<int>(c) - kFirstCode;
    if (index >= numCharacters) continue;
    if (c == '\n') {
      penY += static_cast<int>(lineHeight);
      penX = 0;
    } else if (c == ' ') {
      penX += charRecords[kSpaceWidthRecord].width;
    } else if (index >= 0) {
      const kwCharRecord& record = charRecords[index];
      const float gx0 = x + penX + record.left;
      const float gy0 = y + penY - record.top;
      const float gx1 = x + penX + record.left + record.width + 2 * visibleBorder;
      const float gy1 = y + penY + record.height - record.top + 2 * visibleBorder;
      penX += record.advance;
      if (first) {
        minX = gx0;
        minY = gy0;
        maxX = gx1;
        maxY = gy1;
        first = false;
      } else {
        if (gx0 < minX) minX = gx0;
        if (gy0 < minY) minY = gy0;
        if (gx1 > maxX) maxX = gx1;
        if (gy1 > maxY) maxY = gy1;
      }
    }
  }
  box.x = minX;
  box.y = minY;
  box.width = maxX - minX;
  box.height = maxY - minY;
  return box;
}

float kwTrueTypeFont::stringWidth(std::string text) {
  return getStringBoundingBox(text, 0, 0).width;
}

float kwTrueTypeFont::stringHeight(std::string text) {
  return getStringBoundingBox(text, 0, 0).height;
}

void kwTrueTypeFont::setLineHeight(float height) { lineHeight = height; }

float kwTrueTypeFont::getLineHeight() { return lineHeight; }
