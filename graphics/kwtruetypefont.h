// TrueType text: fonts rasterised once through FreeType into one small OpenGL
// texture per character, drawn as textured quads in the current colour.
//
// Usage:
//   kwTrueTypeFont font;
//   font.loadFont("verdana.ttf", 14);            // looked up under data/
//   font.loadFont("sans-serif", 14);             // an installed font, by name
//   font.drawString("Hello", 20, 40);            // 40 is the baseline
//   kwFloatRect box = font.getStringBoundingBox("Hello", 20, 40);
//
// Loading renders a fixed range of characters at one size: the 95 printable
// codes 33-127, or all 256 codes with the full character set. Text is a byte
// string, one byte per character: no Unicode, no kerning. Space advances by
// the bitmap width of 'p'; a newline moves down by the whole part of
// lineHeight; tab, carriage return and codes without a record are skipped.
//
// Depends on FreeType 2 during loading only, and on OpenGL: loading, drawing
// and destruction need the window's context current (main thread). It does
// not use kwTexture.
#pragma once

#include <memory>
#include <string>

#include "graphics/kwfloatrect.h"
#include "utils/kwexport.h"

// Layout of one character at the loaded size, in pixels, and where its glyph
// sits in its texture.
class KW_API kwCharRecord {
public:
  int value = 0;    // the record's own index
  int top = 0;      // baseline up to the bitmap's top row
  int width = 0;    // bitmap width
  int advance = 0;  // pen advance
  int height = 0;   // bitmap rows
  int left = 0;     // left bearing of the bitmap
  float texWidth = 0;
  float texHeight = 0;
  float texX = 0;
  float texY = 0;
};

class KW_API kwTrueTypeFont {
public:
  kwTrueTypeFont();
  ~kwTrueTypeFont();
  // A font owns GL texture names; it is neither copied nor moved.
  kwTrueTypeFont(const kwTrueTypeFont&) = delete;
  kwTrueTypeFont& operator=(const kwTrueTypeFont&) = delete;

  // 95 anti-aliased characters.
  void loadFont(std::string filename, int fontsize);
  // Releases a previous load first. The file name follows the data-folder
  // rule; when no file has that name and it has no '/', it is taken as the
  // name of an installed font: a family ("DejaVu Sans Mono"), a generic
  // family ("sans-serif", "serif", "monospace") or a full name ("DejaVu Sans
  // Bold"), found through fontconfig. Success shows in `loaded`; a missing or
  // unreadable file, or a name no installed font has, leaves the font
  // unloaded without a message. A size below
  // 1, or one FreeType cannot set for the face, leaves it unloaded with a
  // message. Cost: one FreeType render and one texture upload per character.
  void loadFont(std::string filename, int fontsize, bool antiAliased, bool fullCharacterSet);

  // Draws at baseline position (x, y) in the current colour, alpha-blended.
  // Leaves GL_TEXTURE_2D disabled. One texture bind and one quad per character.
  void drawString(std::string text, float x, float y);
  // The box of the quads drawString would draw, including the 2-pixel border
  // around each glyph. An empty text, or any text on a font that is not
  // loaded, gives the empty box (0, 0, 0, 0); a text with no glyph at all
  // (only spaces and line breaks) gives (-1, -1, 0, 0). No OpenGL work.
  kwFloatRect getStringBoundingBox(std::string text, float x, float y);
  float stringWidth(std::string text);
  float stringHeight(std::string text);

  // Baseline-to-baseline distance; a load resets it to the font size x 1.43.
  void setLineHeight(float height);
  float getLineHeight();

  // Draws record `index` with its pen position at the current origin.
  void drawChar(int index);

  bool loaded;
  bool antiAliased;
  bool fullCharacterSet;
  int numCharacters;
  float lineHeight;
  std::unique_ptr<kwCharRecord[]> charRecords;
  std::unique_ptr<unsigned int[]> textureNames;
  int fontSize;
  int border;
  int visibleBorder;

private:
  void release();
};
