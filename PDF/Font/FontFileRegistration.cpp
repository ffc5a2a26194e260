// Registration of the font files that the configuration file names: every
// face of the file is recorded in the substitute-file registry under its
// family and style, so that font substitution finds a file for a family.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontUtil.h"

namespace zel {
namespace PDF {
namespace Fnt {
namespace {

const char* StyleOf(const FT_FaceRec_* face) {
  const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  return bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
}

// The family key of a name, as substitution looks it up.
std::string FamilyKey(const std::string& name) {
  std::string family = name, style;
  bool bold = false, italic = false;
  SplitFontName(family, style, bold, italic);
  return family;
}

}  // namespace

bool RegisterFontFile(const char* font_name, const UString& path) {
  const std::shared_ptr<FT::FreeTypeLibrary> library = ProcessFreeTypeLibrary();
  if (!library || !library->get()) return false;
  const std::string file = path.ConvertToUtf8();
  const std::string configured = FamilyKey(font_name ? font_name : "");
  FT::FreeTypeLock lock;
  FT_Face face = nullptr;
  if (FT_New_Face(library->get(), file.c_str(), -1, &face) != 0 || !face) return false;
  const FT_Long faces = face->num_faces;
  FT_Done_Face(face);
  if (faces <= 0) return false;
  for (FT_Long i = 0; i < faces; ++i) {
    face = nullptr;
    if (FT_New_Face(library->get(), file.c_str(), i, &face) != 0 || !face) continue;
    const std::string family = FamilyKey(face->family_name && *face->family_name ? face->family_name
                                                                                   : (font_name ? font_name : ""));
    const char* style = StyleOf(face);
    const Int32 index = static_cast<Int32>(i);
    RegisterSubstFontFace(family, style, path, index);
    // The entry's own name maps to the file too: that is what a user who
    // writes name="Arial" file="..." asks for.
    if (!configured.empty() && configured != family) RegisterSubstFontFace(configured, style, path, index);
    FT_Done_Face(face);
  }
  return true;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
