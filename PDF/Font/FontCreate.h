// Making new fonts of a document from TrueType and OpenType files held in
// memory: a simple TrueType font (one byte a character, 256 widths) or a
// Type 0 font over a CIDFontType2 descendant (two bytes a character, coded
// by Unicode or by glyph index). Every created font is recorded in the
// document's font registry, so the same font data makes one font per
// document and the save step can find the fonts again; with subsetting the
// program is stored unfiltered and the font carries an empty "_Subst"
// array that text writers fill with the codes they use.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "PDF/Font.h"

struct FT_FaceRec_;

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
namespace Fnt {

enum CIDEncoding : Int32 {
  e_Unicode = 0,     // codes are BMP code points, mapped by a CIDToGIDMap stream
  e_GlyphIndex = 1,  // codes are glyph indexes (CIDToGIDMap Identity)
};

// The document's font cache (SDF/DocFontCache.h): creation key -> font
// dictionary; making it also installs the save step that finishes the
// fonts made here.
SDF::Obj* GetFontRegistry(SDF::SDFDoc& doc, bool create);

// A simple TrueType font from a TrueType/OpenType file or a collection
// (its first font). Throws "The font file could not be opened or read".
Font StreamCreate(SDF::SDFDoc& doc, const Byte* data, Int64 size, bool embed, bool subset);
// A Type 0 font over a CIDFontType2 descendant.
Font CreateCIDTrueTypeFont(SDF::SDFDoc& doc, const Byte* data, Int64 size, bool embed, bool subset,
                           CIDEncoding encoding);

// The builders, given a face over the data; they release the face.
Font CreateTrueTypeHelper(SDF::SDFDoc& doc, FT_FaceRec_* face, const Byte* data, UInt64 size, bool embed,
                          bool subset);
Font CreateCIDTrueTypeFontHelper(SDF::SDFDoc& doc, FT_FaceRec_* face, const Byte* data, UInt64 size, bool embed,
                                 bool subset, CIDEncoding encoding);

// The font name of a face: its PostScript name, else the family name
// without spaces, else "TimesNewRoman".
std::string FaceFontName(FT_FaceRec_* face);
// The registry key of a created font (ends with a line feed).
std::string CreationKey(FT_FaceRec_* face, const std::string& font_name, const Byte* data, UInt64 size,
                        Int32 encoding);

// Advance of glyph 0 in thousandths of an em; 1000 on error.
Int32 GetDefaultWidth(FT_FaceRec_* face);

// Builds a descendant's W array: consecutive CIDs share one run.
class WidthArrayBuilder {
 public:
  explicit WidthArrayBuilder(SDF::Obj* w) : mp_w(w) {}
  void Append(UInt32 cid, double width);

 private:
  SDF::Obj* mp_w;
  SDF::Obj* mp_run = nullptr;
  UInt32 m_last = 0;
};

// Records a used code (its bytes left-aligned in 32 bits, the length above)
// in the font's "_Subst" array, kept sorted and free of duplicates. Does
// nothing for a font without "_Subst".
void RecordUsedCode(SDF::Obj* font_dict, UInt32 code, UInt32 length);
// The value stored for a code.
inline double UsedCodeValue(UInt32 code, UInt32 length) {
  return static_cast<double>((static_cast<UInt64>(length) << 32) |
                             (static_cast<UInt64>(code) << (8 * (4 - length)) & 0xFFFFFFFFull));
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
