// Font lookup by name over fontconfig.
#include "platform/fonts/kwfontlookup.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <memory>

namespace {

// Deleters let each unique_ptr alias below free its fontconfig object with the matching destroy
// call on every return path.
struct ConfigDestroy {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDestroy {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDestroy {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDestroy {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
using Config = std::unique_ptr<FcConfig, ConfigDestroy>;
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDestroy>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDestroy>;

// Points into s's own buffer, so the result is valid only while s lives and is unchanged.
const FcChar8* text(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

// Names compare as fontconfig compares families: without regard to case
// (ASCII) or blanks.
bool sameName(const FcChar8* a, const std::string& b) {
  const unsigned char* p = a;
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b.c_str());
  // Blanks are skipped on both sides before each comparison, so "Deja Vu  sans" equals "DejaVu
  // Sans"; the case check runs before the end check, so true needs both strings to end together.
  for (;;) {
    while (*p == ' ') p++;
    while (*q == ' ') q++;
    if (std::tolower(*p) != std::tolower(*q)) return false;
    if (*p == '\0') return true;
    p++;
    q++;
  }
}

bool isGeneric(const std::string& name) {
  // These names are not family names in the font data, so a match for one of them cannot be
  // checked against its own family.
  for (const char* generic : {"sans-serif", "serif", "monospace", "sans", "mono"}) {
    if (sameName(reinterpret_cast<const FcChar8*>(generic), name)) return true;
  }
  return false;
}

// Whether one of the font's values of the string property object is name.
bool hasName(const FcPattern* font, const char* object, const std::string& name) {
  FcChar8* value = nullptr;
  // Tries value 0, 1, 2 and so on until fontconfig reports no value at that index.
  for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; i++) {
    if (sameName(value, name)) return true;
  }
  return false;
}

bool fileOf(const FcPattern* font, std::string* path, int* faceIndex) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  int index = 0;
  // A font without an index property is read as face 0.
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  *path = reinterpret_cast<const char*>(file);
  *faceIndex = index;
  return true;
}

// The best match for name as a family, if it is one.
bool findFamily(FcConfig* config, const std::string& name, std::string* path, int* faceIndex) {
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, text(name)) ||
      !FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue)) {
    return false;
  }
  // The config's substitutions, then the defaults, must fill the pattern before matching.
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return false;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config, pattern.get(), &result));
  // FcFontMatch returns its closest font even when the family differs, so the family check below
  // rejects that case.
  if (!match || result != FcResultMatch) return false;
  if (!isGeneric(name) && !hasName(match.get(), FC_FAMILY, name)) return false;
  return fileOf(match.get(), path, faceIndex);
}

// A font whose full name is name ("DejaVu Sans Bold"), scalable ones first.
bool findFullName(FcConfig* config, const std::string& name, std::string* path, int* faceIndex) {
  Pattern pattern(FcPatternCreate());
  // Only these properties are copied into each listed font.
  ObjectSet objects(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FULLNAME, FC_SCALABLE, nullptr));
  if (!pattern || !objects) return false;
  FontSet fonts(FcFontList(config, pattern.get(), objects.get()));
  if (!fonts) return false;
  const FcPattern* found = nullptr;
  for (int i = 0; i < fonts->nfont; i++) {
    const FcPattern* font = fonts->fonts[i];
    if (!hasName(font, FC_FULLNAME, name)) continue;
    FcBool scalable = FcFalse;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    // The first named font is kept until a scalable one turns up, which wins and ends the search;
    // for a bitmap then a scalable font, the second is used.
    if (!found || scalable) found = font;
    if (scalable) break;
  }
  return found && fileOf(found, path, faceIndex);
}

}  // namespace

bool kwPlatformFindFont(const std::string& name, std::string* path, int* faceIndex) {
  if (name.empty()) return false;
  // A fresh configuration is loaded on each call and freed on return.
  Config config(FcInitLoadConfigAndFonts());
  if (!config) return false;
  // A family name is tried before a full name.
  return findFamily(config.get(), name, path, faceIndex) ||
         findFullName(config.get(), name, path, faceIndex);
}
