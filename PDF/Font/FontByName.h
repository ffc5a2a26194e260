// Fonts made from a description alone (a family, a weight and style, the
// text to show) without embedding a program: a Type 0 font over a
// CIDFontType0 descendant whose glyphs come from font substitution. The
// request is recorded in the font ("__zelSubst"), the font is kept in the
// document's font registry so that equal requests share it, and it is
// marked with an empty "_Subst" array, so that the save step embeds the
// glyphs that content used as a CFF subset.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font.h"

namespace zel {
class UString;
namespace SDF {
class SDFDoc;
}
namespace PDF {
namespace Fnt {

// The character set number of a request: 1 without coverage, else the
// Windows character set its code points suggest (128, 129, 134, 136 ...).
Int32 RequestCharSet(const FontSupport::FontRequest& request);
// The registry key: name, "_", character set, "_fuzzy" for a fuzzy
// request, then "_" and the encoding when it is 0 or more.
std::string ByNameRegistryKey(const std::string& font_name, Int32 charset, bool fuzzy, Int32 encoding);

// The font for a request; `name` replaces the request's PostScript-style
// name when it is at least as long. Encoding: 0 Unicode codes (ToUnicode
// Identity-H), 1 glyph-index codes (CIDToGIDMap Identity), negative neither.
Font CreateFontForRequest(SDF::SDFDoc& doc, const FontSupport::FontRequest& request, const UString& name,
                          Int32 encoding);
// Parses `name` into a request and adds the code points of `text` (when
// given) to its coverage. The name itself becomes the font name only when
// it holds no space and at most one hyphen.
Font CreateFontByName(SDF::SDFDoc& doc, const char* name, const UString* text, Int32 encoding);
// A font that looks like `font` (its substitution request), covering `text`.
Font CreateFontLike(SDF::SDFDoc& doc, const Font& font, const UString* text);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
