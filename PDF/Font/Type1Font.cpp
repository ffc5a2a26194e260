/*
 * Builds the code-to-name table of a Type 1 font and finds glyphs through those names. The
 * constructor takes a whole table first, from the dictionary, the font program or a standard
 * encoding, and then lays the single differences over it. GetGlyphIndex resolves all 256 names on
 * first use and answers from that table afterwards, so the names must be final by then.
 */
#include "PDF/Font/Type1Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

Type1Font::Type1Font(SDF::Obj* font_dict) : Type1Font(font_dict, nullptr) {}

Type1Font::Type1Font(SDF::Obj* font_dict, SDF::Obj* face_program) : SimpleFont(font_dict) {
  // Has to be set before LoadFont below, which would otherwise open the font without it.
  if (face_program && face_program->IsStream()) mp_face_program = face_program;
  m_base14_type = GetStandardFontKind(GetName().c_str());
  const StandardFontMetrics* r = m_base14_type != Font::e_null ? &GetBase14Font(m_base14_type) : nullptr;
  // Without a descriptor the metrics come from the standard font of that name, or from a fixed one
  // of the set if the name is not standard.
  if (!mp_font_descriptor) {
    const StandardFontMetrics& m = r ? *r : GetBase14Font(4);
    m_ascent = m.ascent;
    m_descent = m.descent;
    m_font_bbox = Common::Rect(m.bbox[0], m.bbox[1], m.bbox[2], m.bbox[3]);
  }
  if (!ReadBaseEncoding()) {
    if (m_embedded) {
      if (LoadFont()) ReadProgramEncoding();
    } else {
      CopyEncoding(kStandardEncoding);
      m_encoding_type = 1;
    }
  }
  // For these two kinds the font's own encoding replaces even a base encoding named in the
  // dictionary, provided no program is embedded.
  if (r && !m_embedded && (m_base14_type == 12 || m_base14_type == 13)) {
    CopyEncoding(r->encoding);
    m_encoding_type = 2;
  }
  // Must follow every CopyEncoding, which would overwrite the differences.
  AddEncodingDifferences();
  InitWidths();
}

Type1Font::~Type1Font() = default;

void Type1Font::ReadProgramEncoding() {
  CopyEncoding(nullptr);
  try {
    FT::FreeTypeLock lock;
    FT_Face face = m_font_face;
    FT_Encoding chosen = FT_ENCODING_NONE;
    // An Adobe charmap wins wherever it stands in the list; the second loop accepts the first
    // charmap with any encoding. With a Unicode charmap before an Adobe custom one, the custom one
    // is chosen.
    for (FT_Int i = 0; i < face->num_charmaps && chosen == FT_ENCODING_NONE; ++i) {
      const FT_Encoding e = face->charmaps[i]->encoding;
      if (e == FT_ENCODING_ADOBE_CUSTOM || e == FT_ENCODING_ADOBE_STANDARD || e == FT_ENCODING_ADOBE_EXPERT ||
          e == FT_ENCODING_ADOBE_LATIN_1)
        chosen = e;
    }
    for (FT_Int i = 0; i < face->num_charmaps && chosen == FT_ENCODING_NONE; ++i)
      if (face->charmaps[i]->encoding != FT_ENCODING_NONE) chosen = face->charmaps[i]->encoding;
    if (chosen == FT_ENCODING_NONE) return;
    if (FT_Select_Charmap(face, chosen) != 0) return;
    FT_UInt g = 0;
    char name[2048];
    for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) {
      // The encoding table has 256 entries, and a Unicode charmap can yield larger codes.
      if (c > 255) continue;
      name[0] = 0;
      // The buffer is reused on each pass, so the table stores the pointer from OwnName and not
      // the buffer itself.
      if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, g, name, sizeof name) == 0 && name[0])
        m_encoding[c] = OwnName(name);
    }
  } catch (const Common::Exception&) {
    // The FreeType lock is already released here by unwinding. The font goes on as one that is not
    // embedded, with the standard encoding.
    m_embedded = false;
    CloseFace(m_font_face);
    CopyEncoding(kStandardEncoding);
  }
}

// Judged by the Subtype of FontFile3 alone, without opening the program.
bool Type1Font::IsCFF() {
  SDF::Obj* ff3 = mp_font_descriptor ? mp_font_descriptor->FindObj("FontFile3") : nullptr;
  SDF::Obj* st = ff3 && (ff3->IsStream() || ff3->IsDict()) ? ff3->FindObj("Subtype") : nullptr;
  return st && st->IsName() && (!std::strcmp(st->GetName(), "Type1C") || !std::strcmp(st->GetName(), "CIDFontType0C"));
}

bool Type1Font::GetGlyphIndex(UInt32 code, UInt32& glyph_index) {
  if (!m_glyph_table_built && !LoadFont()) {
    glyph_index = 0;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_glyph_mutex);
    // Tested again under the mutex, since another thread may have built the table in the meantime.
    if (!m_glyph_table_built) {
      FT::FreeTypeLock ft;
      const bool names = m_font_face && FT_HAS_GLYPH_NAMES(m_font_face);
      for (UInt32 c = 0; c < 256; ++c)
        m_glyph_index[c] = names && m_encoding[c] ? FT_Get_Name_Index(m_font_face, m_encoding[c]) : 0;
      m_glyph_table_built = true;
    }
  }
  // A code in range returns true even if its glyph index is 0, which also stands for a code
  // without a name or a name the face lacks.
  if (code >= 256) throw Common::Exception("char_code<256", __LINE__, "PDF/Font/Type1Font", "GetGlyphIndex", "Invalid charcode");
  glyph_index = m_glyph_index[code];
  return true;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
