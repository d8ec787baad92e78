// TrueType fonts on the real window: layout records checked against FreeType
// itself, texture contents, byte handling, measuring, drawn pixels, and the
// lifetime of the GL textures across loads and failures.
#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kitewire.h"
#include "platform/fonts/kwfontlookup.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;

// This one test font is used by every load and by the FreeType reference renderer, so records and
// bitmaps come from the same file.
const std::string kFont = std::string(KW_TEST_DATA_DIR) + "/DejaVuSans.ttf";

// A glyph as FreeType renders it on its own, for comparison.
struct ReferenceGlyph {
  // The bitmap size, FreeType's bitmap_top and bitmap_left, and the advance in whole pixels, as
  // FreeType reports them.
  int width, rows, top, left, advance;
  std::vector<unsigned char> coverage;  // width x rows, 0-255
};

// Renders one glyph with FreeType alone and returns the zero glyph if FreeType cannot start.
// Monochrome coverage is widened to 0 or 255, so both modes compare against texture alpha the same
// way.
ReferenceGlyph renderWithFreeType(int code, int size, bool antiAliased) {
  ReferenceGlyph g{};
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return g;
  if (FT_New_Face(library, kFont.c_str(), 0, &face) == 0) {
    // FreeType char sizes are 26.6 fixed point, hence the × 64. The resolution is 96 dpi both
    // ways.
    FT_Set_Char_Size(face, size * 64, size * 64, 96, 96);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, code), 0);
    FT_Render_Glyph(face->glyph, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    const FT_Bitmap& b = face->glyph->bitmap;
    g = {static_cast<int>(b.width),
         static_cast<int>(b.rows),
         face->glyph->bitmap_top,
         face->glyph->bitmap_left,
         static_cast<int>(face->glyph->advance.x >> 6),
         {}};
    for (int y = 0; y < g.rows; y++) {
      for (int x = 0; x < g.width; x++) {
        // Rows are stepped by pitch, not width, because FreeType may pad each row.
        const unsigned char* row = b.buffer + y * b.pitch;
        // Monochrome bitmaps pack 8 pixels per byte, most significant bit first. For example, x =
        // 10 reads bit 5 of byte 1.
        g.coverage.push_back(antiAliased ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1) * 255);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return g;
}

// Leaves the texture bound. TextureHoldsTheCoverageAsAlpha relies on that when it calls
// glGetTexImage after texParam.
int texParam(GLuint name, GLenum query) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, query, &value);
  return value;
}

// stdout is flushed before collecting, so output still in C stdio's buffer is captured too.
std::string captureStdout(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Compares all four fields with float tolerance, and labels each failure with what.
void expectBox(const kwFloatRect& box, float x, float y, float w, float h,
               const std::string& what) {
  EXPECT_FLOAT_EQ(box.x, x) << what;
  EXPECT_FLOAT_EQ(box.y, y) << what;
  EXPECT_FLOAT_EQ(box.width, w) << what;
  EXPECT_FLOAT_EQ(box.height, h) << what;
}

// 17.16 is 12 × 1.43, the same factor the reload check below uses.
TEST(TrueTypeLoad, TwoArgumentsGive95AntiAliasedCharactersAndLineHeight) {
  kwTrueTypeFont font;
  EXPECT_FALSE(font.loaded);
  font.loadFont(kFont, 12);
  ASSERT_TRUE(font.loaded);
  EXPECT_TRUE(font.antiAliased);
  EXPECT_FALSE(font.fullCharacterSet);
  EXPECT_EQ(font.numCharacters, 95);
  EXPECT_EQ(font.fontSize, 12);
  EXPECT_FLOAT_EQ(font.lineHeight, 17.16f);
  EXPECT_FLOAT_EQ(font.getLineHeight(), 17.16f);
  EXPECT_EQ(font.border, 3);
  EXPECT_EQ(font.visibleBorder, 2);
  font.setLineHeight(30.5f);
  EXPECT_FLOAT_EQ(font.getLineHeight(), 30.5f);
  // Reloading at size 20 discards the custom 30.5 and gives 20 × 1.43 = 28.6.
  font.loadFont(kFont, 20);
  EXPECT_FLOAT_EQ(font.getLineHeight(), 20 * 1.43f) << "a load resets the line height";
}

// Every record, for both renderings and both set sizes, against FreeType's own
// bitmap sizes; the texture is the smallest power of two holding bitmap + 6.
TEST(TrueTypeLoad, RecordsAndTexturesFollowTheBitmaps) {
  struct Case {
    int size;
    bool antiAliased, full;
    int expectedCount;
    GLint filter;
  };
  // Three cases cover anti-aliased with 95 records, monochrome with the full set, and a larger
  // anti-aliased full set. Anti-aliased textures are expected to filter with GL_LINEAR and
  // monochrome ones with GL_NEAREST.
  for (const Case& c :
       {Case{12, true, false, 95, GL_LINEAR}, Case{12, false, true, 256, GL_NEAREST},
        Case{31, true, true, 256, GL_LINEAR}}) {
    SCOPED_TRACE("size " + std::to_string(c.size) + (c.antiAliased ? " aa" : " mono") +
                 (c.full ? " full" : ""));
    kwTrueTypeFont font;
    font.loadFont(kFont, c.size, c.antiAliased, c.full);
    ASSERT_TRUE(font.loaded);
    ASSERT_EQ(font.numCharacters, c.expectedCount);
    for (int i = 0; i < font.numCharacters; i++) {
      const kwCharRecord& r = font.charRecords[i];
      // Record i holds code (i + 33) % 256. Record 0 is '!' and record 94 is code 127, and in the
      // full set records 223..255 wrap round to codes 0..32.
      const ReferenceGlyph g = renderWithFreeType((i + 33) % 256, c.size, c.antiAliased);
      // value holds the record index, not the character code.
      ASSERT_EQ(r.value, i);
      ASSERT_EQ(r.width, g.width) << "record " << i;
      ASSERT_EQ(r.height, g.rows) << "record " << i;
      ASSERT_EQ(r.top, g.top) << "record " << i;
      ASSERT_EQ(r.left, g.left) << "record " << i;
      ASSERT_EQ(r.advance, g.advance) << "record " << i;
      // Worked example: a 9 x 12 bitmap gets a texture of 16 x 32, since 15 rounds up to 16 and 18
      // to 32. Then texWidth is 13/16, texHeight is 16/32, texX is 1/16 and texY is 1/32, so the
      // quad starts one texel in.
      const int texW = kwNextPow2(g.width + 6);
      const int texH = kwNextPow2(g.rows + 6);
      ASSERT_EQ(texParam(font.textureNames[i], GL_TEXTURE_WIDTH), texW) << "record " << i;
      ASSERT_EQ(texParam(font.textureNames[i], GL_TEXTURE_HEIGHT), texH) << "record " << i;
      ASSERT_FLOAT_EQ(r.texWidth, (g.width + 4) / float(texW)) << "record " << i;
      ASSERT_FLOAT_EQ(r.texHeight, (g.rows + 4) / float(texH)) << "record " << i;
      ASSERT_FLOAT_EQ(r.texX, 1.0f / texW) << "record " << i;
      ASSERT_FLOAT_EQ(r.texY, 1.0f / texH) << "record " << i;
    }
    GLint minFilter = 0, magFilter = 0;
    // The filters are checked on record 10 only.
    glBindTexture(GL_TEXTURE_2D, font.textureNames[10]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, c.filter);
    EXPECT_EQ(magFilter, c.filter);
  }
}

TEST(TrueTypeLoad, EmptyGlyphGetsAnEightTextureAndAFourPixelQuad) {
  kwTrueTypeFont font;
  font.loadFont(kFont, 12, true, true);
  ASSERT_TRUE(font.loaded);
  // Code 32 falls after the wrap, at record 255, the last one in the full set.
  const int spaceRecord = 255;  // code 32: records 223-255 hold codes 0-32
  const kwCharRecord& r = font.charRecords[spaceRecord];
  ASSERT_EQ(r.width, 0);
  ASSERT_EQ(r.height, 0);
  // A 0 x 0 bitmap still gets 0 + 6 rounded up to 8 texels, and texWidth is (0 + 4) / 8 = 0.5.
  EXPECT_EQ(texParam(font.textureNames[spaceRecord], GL_TEXTURE_WIDTH), 8);
  EXPECT_EQ(texParam(font.textureNames[spaceRecord], GL_TEXTURE_HEIGHT), 8);
  EXPECT_FLOAT_EQ(r.texWidth, 0.5f);
  EXPECT_FLOAT_EQ(r.texHeight, 0.5f);

  // Its quad is drawn with the visible border alone: 4 x 4 pixels, fully
  // transparent, so it shows nothing over the background.
  beginFrame(0);
  glEnable(GL_TEXTURE_2D);
  // With blending off, even fully transparent texels write their colour. That makes the quad's own
  // extent show up in the snapshot.
  glDisable(GL_BLEND);
  glPushMatrix();
  glTranslatef(50, 50, 0);
  font.drawChar(spaceRecord);
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  int x0, y0, x1, y1;
  ASSERT_TRUE(kwtest::Snapshot().extent(0, x0, y0, x1, y1));
  // The 4 x 4 size is the visible border of 2 on each side of a glyph with no pixels.
  EXPECT_EQ(x1 - x0 + 1, 4);
  EXPECT_EQ(y1 - y0 + 1, 4);
}

// The texture holds luminance 255 everywhere and the coverage as alpha:
// anti-aliased glyphs 3 texels in, monochrome glyphs 1 texel in.
TEST(TrueTypeLoad, TextureHoldsTheCoverageAsAlpha) {
  for (bool antiAliased : {true, false}) {
    SCOPED_TRACE(antiAliased ? "anti-aliased" : "monochrome");
    kwTrueTypeFont font;
    font.loadFont(kFont, 24, antiAliased, false);
    ASSERT_TRUE(font.loaded);
    // For printable ASCII, the record index is the character code minus 33.
    const int record = '&' - 33;
    const ReferenceGlyph g = renderWithFreeType('&', 24, antiAliased);
    const int texW = texParam(font.textureNames[record], GL_TEXTURE_WIDTH);
    const int texH = texParam(font.textureNames[record], GL_TEXTURE_HEIGHT);
    // GL_LUMINANCE_ALPHA reads back two bytes per texel. A pack alignment of 1 keeps each row at
    // exactly texW × 2 bytes.
    std::vector<unsigned char> texels(texW * texH * 2);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    // Anti-aliased bitmaps sit 3 texels in from the corner and monochrome bitmaps 1 texel in.
    // Every texel outside the bitmap must have alpha 0.
    const int inset = antiAliased ? 3 : 1;
    int mismatches = 0, luminanceOff = 0, partial = 0;
    for (int y = 0; y < texH; y++) {
      for (int x = 0; x < texW; x++) {
        const unsigned char lum = texels[(y * texW + x) * 2];
        const unsigned char alpha = texels[(y * texW + x) * 2 + 1];
        const int gx = x - inset, gy = y - inset;
        const bool inGlyph = gx >= 0 && gy >= 0 && gx < g.width && gy < g.rows;
        const unsigned char expected = inGlyph ? g.coverage[gy * g.width + gx] : 0;
        if (lum != 255) luminanceOff++;
        if (alpha != expected) mismatches++;
        if (alpha != 0 && alpha != 255) partial++;
      }
    }
    EXPECT_EQ(luminanceOff, 0);
    EXPECT_EQ(mismatches, 0);
    // Anti-aliasing must leave some alpha between 0 and 255, and monochrome must leave none.
    if (antiAliased) {
      EXPECT_GT(partial, 0);
    } else {
      EXPECT_EQ(partial, 0);
    }
  }
}

// Both fonts are loaded once for the whole suite and deleted when it ends. SetUp asserts that they
// loaded, so one failed load fails each test plainly.
class TrueTypeText : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    basic_ = new kwTrueTypeFont();
    basic_->loadFont(kFont, 12);
    full_ = new kwTrueTypeFont();
    full_->loadFont(kFont, 12, true, true);
  }
  static void TearDownTestSuite() {
    delete basic_;
    delete full_;
  }
  void SetUp() override {
    ASSERT_TRUE(basic_->loaded);
    ASSERT_TRUE(full_->loaded);
  }
  // The expected box for one glyph with the pen at (x, y): x + left across, y - top down, and
  // bitmap size + 4 in each direction.
  static kwFloatRect glyphBox(kwTrueTypeFont& f, int record, float x, float y) {
    const kwCharRecord& r = f.charRecords[record];
    kwFloatRect box;
    box.x = x + r.left;
    box.y = y - r.top;
    box.width = r.width + 4.0f;
    box.height = r.height + 4.0f;
    return box;
  }
  static kwTrueTypeFont* basic_;
  static kwTrueTypeFont* full_;
};
kwTrueTypeFont* TrueTypeText::basic_ = nullptr;
kwTrueTypeFont* TrueTypeText::full_ = nullptr;

TEST_F(TrueTypeText, MeasuresEmptyAndBlankTexts) {
  struct Case {
    std::string text;
    float x, y, w, h;
  };
  // Empty text measures (0, 0, 0, 0). Text with only blanks and control bytes measures at (-1, -1)
  // with no size, whatever the pen position is.
  for (const Case& c : {Case{"", 0, 0, 0, 0}, Case{" ", -1, -1, 0, 0}, Case{"\n", -1, -1, 0, 0},
                        Case{"  \n \n", -1, -1, 0, 0}, Case{"\t\r", -1, -1, 0, 0}}) {
    expectBox(basic_->getStringBoundingBox(c.text, 40, 70), c.x, c.y, c.w, c.h,
              "text of " + std::to_string(c.text.size()) + " bytes");
  }
}

TEST_F(TrueTypeText, OneGlyphMeasuresItsQuad) {
  for (char c : {'g', 'A', '.', '~', '|'}) {
    // Each character is measured alone at a fractional pen position, so stringWidth and
    // stringHeight must equal the single quad's size.
    const int record = c - 33;
    const kwFloatRect expected = glyphBox(*basic_, record, 30.5f, 40.25f);
    expectBox(basic_->getStringBoundingBox(std::string(1, c), 30.5f, 40.25f), expected.x,
              expected.y, expected.width, expected.height, std::string("glyph ") + c);
    EXPECT_FLOAT_EQ(basic_->stringWidth(std::string(1, c)), expected.width);
    EXPECT_FLOAT_EQ(basic_->stringHeight(std::string(1, c)), expected.height);
  }
}

// A space moves the pen by the width of 'p', not by its advance. The ASSERT makes sure the two
// differ, so the test can tell them apart.
TEST_F(TrueTypeText, SpaceAdvancesByTheWidthOfP) {
  const kwCharRecord& a = basic_->charRecords['H' - 33];
  const kwCharRecord& b = basic_->charRecords['I' - 33];
  const int p = basic_->charRecords['p' - 33].width;
  ASSERT_NE(p, basic_->charRecords['p' - 33].advance)
      << "the test needs width and advance of p to differ";
  const kwFloatRect box = basic_->getStringBoundingBox("H I", 0, 0);
  EXPECT_FLOAT_EQ(box.x, a.left);
  // The box runs from H's left edge to I's quad edge: H's advance, then p, then I's left bearing
  // and its width + 4, minus H's own left.
  EXPECT_FLOAT_EQ(box.width, a.advance + p + b.left + b.width + 4 - a.left);
  const kwFloatRect two = basic_->getStringBoundingBox("H  I", 0, 0);
  // A second space adds exactly one more width of p.
  EXPECT_FLOAT_EQ(two.width - box.width, p);
}

TEST_F(TrueTypeText, NewlineMovesDownTheWholePartOfTheLineHeight) {
  const kwFloatRect one = basic_->getStringBoundingBox("H", 10, 50);
  const kwFloatRect two = basic_->getStringBoundingBox("H\nH", 10, 50);
  EXPECT_FLOAT_EQ(two.x, one.x) << "a newline returns the pen to the line start";
  EXPECT_FLOAT_EQ(two.y, one.y);
  // A newline moves down the whole-pixel part of the line height: 17.16 gives 17, and the custom
  // 25.9 gives 25.
  EXPECT_FLOAT_EQ(two.height - one.height, 17.0f);
  EXPECT_FLOAT_EQ(two.width, one.width);

  kwTrueTypeFont custom;
  custom.loadFont(kFont, 12);
  custom.setLineHeight(25.9f);
  EXPECT_FLOAT_EQ(custom.getStringBoundingBox("H\nH", 10, 50).height - one.height, 25.0f);
}

// Bytes without a record, tab and carriage return leave no trace.
TEST_F(TrueTypeText, SkipsBytesWithoutARecord) {
  struct Case {
    std::string text, same;
    bool full;
  };
  // In the 95-record set, bytes above 127 have no record. Tab and CR are skipped in both sets. The
  // full set has records for codes 0, 1 and 31, yet those bytes must also measure like nothing.
  for (const Case& c : {Case{"A\xC9"
                             "B",
                             "AB", false},
                        Case{"A\xFF"
                             "B",
                             "AB", false},
                        Case{"A\tB", "AB", false}, Case{"A\rB", "AB", false},
                        Case{"A\tB", "AB", true}, Case{"A\rB", "AB", true},
                        Case{std::string("A\0\x01\x1f"
                                         "B",
                                         5),
                             "AB", true}}) {
    kwTrueTypeFont& f = c.full ? *full_ : *basic_;
    const kwFloatRect got = f.getStringBoundingBox(c.text, 5, 60);
    const kwFloatRect same = f.getStringBoundingBox(c.same, 5, 60);
    expectBox(got, same.x, same.y, same.width, same.height,
              std::string(c.full ? "full set, " : "95, ") + "byte " +
                  std::to_string(static_cast<unsigned char>(c.text[1])));
  }
  // With the full set, the high bytes are glyphs of their own.
  EXPECT_GT(full_->stringWidth("A\xC9"
                               "B"),
            full_->stringWidth("AB"));
  // In the full set byte 201 is record 201 - 33 = 168, so alone it measures as that glyph's quad.
  const kwFloatRect e = full_->getStringBoundingBox("\xC9", 0, 0);
  const kwFloatRect expected = glyphBox(*full_, 0xC9 - 33, 0, 0);
  expectBox(e, expected.x, expected.y, expected.width, expected.height, "byte 201");
}

// 127 - 33 = 94. That is the last record of the 95 set, and it is the same index in the full set.
TEST_F(TrueTypeText, Byte127UsesRecord94) {
  for (kwTrueTypeFont* f : {basic_, full_}) {
    const kwFloatRect expected = glyphBox(*f, 94, 3, 30);
    expectBox(f->getStringBoundingBox("\x7f", 3, 30), expected.x, expected.y, expected.width,
              expected.height, "byte 127");
  }
}

// A font that was never loaded measures the zero box and zero width and height.
TEST(TrueTypeMeasure, UnloadedFontMeasuresTheEmptyBox) {
  kwTrueTypeFont font;
  expectBox(font.getStringBoundingBox("Hello", 10, 20), 0, 0, 0, 0, "unloaded");
  EXPECT_EQ(font.stringWidth("Hello"), 0);
  EXPECT_EQ(font.stringHeight("Hello"), 0);
}

// Pixels drawn with the given colour over a grey background.
struct DrawnText {
  // Extent and counts of non-black pixels. full is red exactly 255, partial is any lower red, and
  // wrongHue is any pixel with green or blue.
  int x0, y0, x1, y1;  // extent of changed pixels, inclusive
  int changed = 0, full = 0, partial = 0, wrongHue = 0;
};

DrawnText drawAndRead(kwTrueTypeFont& font, const std::string& text, float x, float y) {
  // The frame is cleared with beginFrame(0) and drawn in pure red, so every changed pixel should
  // carry red only.
  beginFrame(0);
  kwSetColor(255, 0, 0);
  font.drawString(text, x, y);
  const kwtest::Snapshot shot;
  DrawnText d{};
  // extent's result is ignored. If nothing is drawn, changed stays 0, which the callers' ASSERT_GT
  // catches.
  shot.extent(0, d.x0, d.y0, d.x1, d.y1);
  for (int py = 0; py < kwtest::kWindowHeight; py++) {
    for (int px = 0; px < kwtest::kWindowWidth; px++) {
      const kwtest::Pixel p = shot.at(px, py);
      if (p.rgbEquals(0, 0, 0)) continue;
      d.changed++;
      if (p.g != 0 || p.b != 0) d.wrongHue++;
      if (p.r == 255)
        d.full++;
      else
        d.partial++;
    }
  }
  return d;
}

TEST(TrueTypeDraw, TextLiesInItsBoxInTheCurrentColour) {
  // The text has two lines and descenders, so the box is tested over several lines and below the
  // baseline.
  const std::string text = "Kitewire: type & {glyphs}\nsecond line, gjpqy!";
  for (bool antiAliased : {true, false}) {
    SCOPED_TRACE(antiAliased ? "anti-aliased" : "monochrome");
    kwTrueTypeFont font;
    font.loadFont(kFont, 18, antiAliased, false);
    ASSERT_TRUE(font.loaded);
    const DrawnText d = drawAndRead(font, text, 120, 200);
    const kwFloatRect box = font.getStringBoundingBox(text, 120, 200);
    ASSERT_GT(d.changed, 200);
    EXPECT_GE(d.x0, box.x);
    EXPECT_GE(d.y0, box.y);
    // The box's right and bottom edges are exclusive, so the last lit pixel must come before them.
    EXPECT_LT(d.x1, box.x + box.width);
    EXPECT_LT(d.y1, box.y + box.height);
    // Tight: the glyphs reach within the visible border of the box's edges.
    EXPECT_LE(d.x0, box.x + 4);
    EXPECT_LE(d.y0, box.y + 4);
    EXPECT_GE(d.x1, box.x + box.width - 5);
    EXPECT_GE(d.y1, box.y + box.height - 5);
    EXPECT_EQ(d.wrongHue, 0);
    EXPECT_GT(d.full, 50);
    if (antiAliased) {
      EXPECT_GT(d.partial, 100) << "anti-aliased edges have intermediate coverage";
    } else {
      EXPECT_EQ(d.partial, 0) << "monochrome glyphs are fully on or off";
    }
  }
}

// An anti-aliased glyph lands 2 pixels right of and below its bearing point,
// a monochrome glyph on it.
TEST(TrueTypeDraw, GlyphPixelsSitAtTheBearingPoint) {
  for (bool antiAliased : {true, false}) {
    SCOPED_TRACE(antiAliased ? "anti-aliased" : "monochrome");
    kwTrueTypeFont font;
    font.loadFont(kFont, 30, antiAliased, false);
    const kwCharRecord& r = font.charRecords['H' - 33];
    const DrawnText d = drawAndRead(font, "H", 300, 300);
    // Worked shift: the anti-aliased bitmap sits 3 texels in while the quad starts at texX = 1
    // texel, which moves it 2 pixels. In monochrome both are 1, so there is no shift.
    const int shift = antiAliased ? 2 : 0;
    EXPECT_EQ(d.x0, 300 + r.left + shift);
    EXPECT_EQ(d.y0, 300 - r.top + shift);
    // The right and bottom extents are inclusive, hence width - 1 and height - 1.
    EXPECT_EQ(d.x1, 300 + r.left + shift + r.width - 1);
    EXPECT_EQ(d.y1, 300 - r.top + shift + r.height - 1);
  }
}

TEST(TrueTypeDraw, BlendsWithTheCurrentAlphaAndRestoresState) {
  kwTrueTypeFont font;
  font.loadFont(kFont, 40, false, false);
  // Grey background 100. Blending and texturing are set opposite to how drawing needs them, to see
  // what drawString leaves behind.
  beginFrame(100);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  const int depth = kwtest::attribStackDepth();
  GLint matrixDepth = 0, matrixDepthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrixDepth);
  GLfloat before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);

  kwSetColor(255, 0, 0, 128);
  font.drawString("I", 200, 200);
  const kwCharRecord& r = font.charRecords['I' - 33];
  // Middle of the stem of the I: full coverage, half the current alpha.
  const kwtest::Pixel p = kwtest::pixelAt(200 + r.left + r.width / 2, 200 - r.top + r.height / 2);
  // Worked value: alpha 128 gives weight 0.502, so red is 128 + 100 × 0.498, about 177.8, and
  // green and blue are about 49.8.
  EXPECT_NEAR(p.r, 255 * 128 / 255.0 + 100 * (1 - 128 / 255.0), 1.5) << p;
  EXPECT_NEAR(p.g, 100 * (1 - 128 / 255.0), 1.5) << p;

  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Blending comes back off as it was before, but texturing, which was on, is expected off
  // afterwards.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "drawing leaves texturing off";
  EXPECT_EQ(kwtest::attribStackDepth(), depth);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrixDepthAfter);
  EXPECT_EQ(matrixDepthAfter, matrixDepth);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  // The modelview depth and all 16 matrix entries must match, so no transform is left behind.
  for (int i = 0; i < 16; i++) EXPECT_EQ(before[i], after[i]);
  float colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[3], 128 / 255.0f) << "the current colour is not touched";
}

TEST(TrueTypeDraw, UnloadedFontPrintsTheMessageAndDrawsNothing) {
  kwTrueTypeFont font;
  beginFrame(0);
  const int depth = kwtest::attribStackDepth();
  const std::string out = captureStdout([&] { font.drawString("Hello", 50, 50); });
  // Exactly one line is printed, naming the source line and the file kwtruetypefont.cpp. No
  // attribute push is left, and no pixel changes.
  EXPECT_EQ(out.rfind("Error : font not allocated -- line ", 0), 0u) << out;
  EXPECT_NE(out.find(" in "), std::string::npos);
  EXPECT_NE(out.find("kwtruetypefont.cpp\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(kwtest::attribStackDepth(), depth);
  EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);

  // drawChar on an unloaded font prints the same message.
  const std::string charOut = captureStdout([&] { font.drawChar(5); });
  EXPECT_EQ(charOut.rfind("Error : font not allocated -- line ", 0), 0u) << charOut;
}

TEST(TrueTypeDraw, RecordIndexOutOfRangeDrawsNothing) {
  kwTrueTypeFont font;
  font.loadFont(kFont, 20, false, false);
  beginFrame(0);
  glEnable(GL_TEXTURE_2D);
  glTranslatef(100, 100, 0);
  const std::string out = captureStdout([&] {
    // For a 95-record font the valid records are 0..94, so each of these indices is out of range.
    // Each must draw nothing and print nothing.
    for (int index : {-1, -33, 95, 200, 1 << 30}) font.drawChar(index);
  });
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(out, "");
  EXPECT_EQ(kwtest::Snapshot().countDifferent(0), 0);
}

// Sizes below 1, and sizes FreeType cannot set, are refused with a message
// carrying FreeType's own words, and anything loaded before is released.
TEST(TrueTypeLoad, RefusesImpossibleSizes) {
  struct Case {
    int size;
    std::string message;
  };
  const Case cases[] = {
      {0, "kwTrueTypeFont: cannot load " + kFont + " at size 0: the size must be 1 or more\n"},
      {-3, "kwTrueTypeFont: cannot load " + kFont + " at size -3: the size must be 1 or more\n"},
      {100000, "kwTrueTypeFont: cannot load " + kFont + " at size 100000: invalid pixel size\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    kwTrueTypeFont font;
    font.loadFont(kFont, 12);
    ASSERT_TRUE(font.loaded);
    // The 95 names are copied before the failing load, so their deletion can be checked
    // afterwards.
    const std::vector<GLuint> old(font.textureNames.get(), font.textureNames.get() + 95);
    const std::string out = captureStdout([&] { font.loadFont(kFont, c.size); });
    EXPECT_EQ(out, c.message);
    // After a refused size, the font is unloaded and the earlier textures are deleted. A draw then
    // reports that the font is not allocated.
    EXPECT_FALSE(font.loaded);
    for (GLuint n : old) EXPECT_FALSE(glIsTexture(n));
    const std::string drawOut = captureStdout([&] { font.drawString("Hello", 10, 10); });
    EXPECT_EQ(drawOut.rfind("Error : font not allocated", 0), 0u) << drawOut;
  }
  // The smallest size loads.
  kwTrueTypeFont tiny;
  // Size 1 is the lower limit and loads without any output.
  EXPECT_EQ(captureStdout([&] { tiny.loadFont(kFont, 1); }), "");
  EXPECT_TRUE(tiny.loaded);
}

// Copies the live texture names, one for each record.
std::vector<GLuint> names(const kwTrueTypeFont& font) {
  return std::vector<GLuint>(font.textureNames.get(), font.textureNames.get() + font.numCharacters);
}

TEST(TrueTypeLifetime, ReloadAndDestructionDeleteTheTextures) {
  std::vector<GLuint> first;
  {
    kwTrueTypeFont font;
    font.loadFont(kFont, 16, true, true);
    first = names(font);
    for (GLuint n : first) ASSERT_TRUE(glIsTexture(n));

    // The first load made 256 textures and this one makes 95. Deleted names can be handed out
    // again by OpenGL, so the names the new load reuses are skipped. At least 256 - 95 = 161 old
    // names must be gone.
    font.loadFont(kFont, 10, false, false);
    ASSERT_TRUE(font.loaded);
    const std::vector<GLuint> second = names(font);
    const std::set<GLuint> reused(second.begin(), second.end());
    int deleted = 0;
    for (GLuint n : first) {
      if (reused.count(n)) continue;
      EXPECT_FALSE(glIsTexture(n)) << "old texture " << n << " survived the reload";
      deleted++;
    }
    EXPECT_GE(deleted, 256 - 95);
    first = second;
  }
  // Leaving the block destroys the font, which must delete the textures of its last load.
  for (GLuint n : first) EXPECT_FALSE(glIsTexture(n)) << "texture " << n << " survived the font";
}

// Bad font files, made on the spot in a private folder.
class TrueTypeBadFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place and creates the folder with owner-only access, so
    // pattern then holds its path.
    char pattern[] = "/tmp/kwfontXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ifstream in(kFont, std::ios::binary);
    // The whole good font is read in so damaged copies can be cut from it. The size check makes
    // sure the read actually worked before halves are taken.
    good_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(good_.size(), 100000u);
  }
  void TearDown() override {
    // The files go first, because rmdir only removes an empty folder.
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // load reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  std::string randomBytes(size_t n) {
    std::string s(n, '\0');
    unsigned state = 12345;
    // A fixed seed gives the same bytes on every run. Each byte is bits 16..23 of the state after
    // the update.
    for (char& c : s) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    return s;
  }
  std::string dir_, good_;
  std::vector<std::string> files_;
};

TEST_F(TrueTypeBadFiles, LeaveTheFontUnloadedAndSilent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing", dir_ + "/no-such-font.ttf"},
      {"zero-length", write("empty.ttf", "")},
      {"header only", write("head.ttf", good_.substr(0, 12))},
      {"truncated", write("half.ttf", good_.substr(0, good_.size() / 2))},
      {"random bytes", write("noise.ttf", randomBytes(4096))},
      {"a folder", dir_},
  };
  for (const auto& [what, path] : cases) {
    SCOPED_TRACE(what);
    // Each bad path is tried on a fresh font and on one holding a good load. Both must end silent
    // and unloaded, and the earlier textures must be gone.
    for (bool loadGoodFirst : {false, true}) {
      kwTrueTypeFont font;
      std::vector<GLuint> old;
      if (loadGoodFirst) {
        font.loadFont(kFont, 12);
        ASSERT_TRUE(font.loaded);
        old = names(font);
      }
      const std::string out = captureStdout([&] { font.loadFont(path, 12, true, true); });
      EXPECT_EQ(out, "");
      EXPECT_FALSE(font.loaded);
      for (GLuint n : old)
        EXPECT_FALSE(glIsTexture(n)) << "a failed load keeps nothing from before";
      expectBox(font.getStringBoundingBox("abc", 1, 2), 0, 0, 0, 0, what);
      const std::string drawOut = captureStdout([&] { font.drawString("abc", 10, 10); });
      EXPECT_EQ(drawOut.rfind("Error : font not allocated", 0), 0u) << drawOut;
    }
  }
}

// Relative names are looked up in the data folder beside the working
// directory (the test runs in tests/, whose data/ holds the font).
TEST(TrueTypeLoad, RelativeNamesUseTheDataFolder) {
  kwTrueTypeFont font;
  font.loadFont("DejaVuSans.ttf", 12);
  EXPECT_TRUE(font.loaded);
  kwTrueTypeFont prefixed;
  prefixed.loadFont("data/DejaVuSans.ttf", 12);
  EXPECT_TRUE(prefixed.loaded);
}

// Installed fonts by name, through fontconfig, with the fonts of Debian's
// fonts-dejavu-core.
struct FontName {
  const char* name;
  const char* file;  // the file it resolves to, or nullptr for none
};

// Prints the parameter as its quoted name in gtest's failure messages.
void PrintTo(const FontName& font, std::ostream* out) { *out << '"' << font.name << '"'; }

class TrueTypeFontName : public testing::TestWithParam<FontName> {};

TEST_P(TrueTypeFontName, ResolvesToTheInstalledFile) {
  std::string path;
  int faceIndex = -1;
  // On success the lookup fills in the file path and the face index inside that file.
  const bool found = kwPlatformFindFont(GetParam().name, &path, &faceIndex);
  if (GetParam().file == nullptr) {
    EXPECT_FALSE(found) << path;
    return;
  }
  ASSERT_TRUE(found);
  // Only the file name after the last '/' is compared, so the folder where fonts are installed
  // does not matter.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), GetParam().file);
  EXPECT_EQ(faceIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrueTypeFontName,
    testing::Values(FontName{"DejaVu Sans Mono", "DejaVuSansMono.ttf"},
                    // Case and blanks do not matter, as in fontconfig's families.
                    FontName{"dejavu  sansMONO", "DejaVuSansMono.ttf"},
                    FontName{"sans-serif", "DejaVuSans.ttf"}, FontName{"serif", "DejaVuSerif.ttf"},
                    FontName{"monospace", "DejaVuSansMono.ttf"},
                    FontName{"DejaVu Sans Bold", "DejaVuSans-Bold.ttf"},
                    // fontconfig offers DejaVu Sans for these too: no match.
                    FontName{"Kitewire No Such Font", nullptr}, FontName{"DejaVu", nullptr},
                    FontName{"sans-serif-x", nullptr}, FontName{"", nullptr}),
    [](const testing::TestParamInfo<FontName>& info) { return "case" + std::to_string(info.index); });

// Records that tell a fixed-width font from a proportional one.
bool fixedWidth(const kwTrueTypeFont& font) {
  // Compares the advances of 'i' and 'W', at record index code - 33.
  return font.charRecords[static_cast<int>('i') - 33].advance ==
         font.charRecords[static_cast<int>('W') - 33].advance;
}

TEST(TrueTypeLoad, FamilyNamesLoadTheInstalledFont) {
  kwTrueTypeFont mono, sans, serif;
  mono.loadFont("monospace", 14);
  sans.loadFont("DejaVu Sans", 14);
  serif.loadFont("serif", 14, false, true);
  ASSERT_TRUE(mono.loaded);
  ASSERT_TRUE(sans.loaded);
  ASSERT_TRUE(serif.loaded);
  EXPECT_TRUE(fixedWidth(mono));
  EXPECT_FALSE(fixedWidth(sans));
  EXPECT_EQ(serif.numCharacters, 256);
  // The serif face's 'H' has serifs: wider than the sans one's at one size.
  EXPECT_NE(serif.charRecords['H' - 33].width, sans.charRecords['H' - 33].width);

  // The text draws like any other font's, inside its measured box.
  beginFrame(0);
  kwSetColor(255, 255, 255);
  mono.drawString("Hi", 20, 40);
  const kwFloatRect box = mono.getStringBoundingBox("Hi", 20, 40);
  // The drawn pixels must lie within the measured box.
  kwtest::Snapshot shot;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(shot.extent(0, x0, y0, x1, y1));
  EXPECT_GE(x0, box.x);
  EXPECT_GE(y0, box.y);
  EXPECT_LE(x1, box.x + box.width);
  EXPECT_LE(y1, box.y + box.height);
  EXPECT_GT(shot.countDifferent(0), 30);
}

// A name no installed font has fails like a missing file: unloaded, silent,
// nothing kept from a previous load.
TEST(TrueTypeLoad, UnknownFontNamesLeaveTheFontUnloadedAndSilent) {
  for (const char* name : {"Kitewire No Such Font", "sans-serif-x", "fonts/DejaVu Sans"}) {
    SCOPED_TRACE(name);
    kwTrueTypeFont font;
    font.loadFont(kFont, 12);
    ASSERT_TRUE(font.loaded);
    const std::vector<GLuint> old = names(font);
    const std::string out = captureStdout([&] { font.loadFont(name, 12); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(font.loaded);
    for (GLuint n : old) EXPECT_FALSE(glIsTexture(n));
  }
}

// A file in the data folder wins over an installed font of the same name,
// even one FreeType cannot read.
TEST_F(TrueTypeBadFiles, DataFilesComeBeforeInstalledFontNames) {
  char cwd[4096];
  // The working directory is saved so it can be restored. Relative names are resolved against the
  // data folder under it.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string data = dir_ + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  // A copy of the proportional test font is named like the monospace family. If it loads as
  // proportional, the data file was preferred over the installed font.
  write("data/monospace", good_);  // a proportional font named like the generic family
  // Unreadable bytes named "serif" must leave the font unloaded rather than fall back to the
  // installed serif face.
  write("data/serif", randomBytes(4096));
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  kwTrueTypeFont proportional, broken;
  proportional.loadFont("monospace", 14);
  broken.loadFont("serif", 14);
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(data.c_str());
  ASSERT_TRUE(proportional.loaded);
  EXPECT_FALSE(fixedWidth(proportional));
  EXPECT_FALSE(broken.loaded);
}

}  // namespace
