/*
 * Turns the 256 codes of a simple TrueType font into glyph indices. The constructor settles the
 * glyph names in m_encoding and then the widths; for an embedded program without a base encoding
 * it loads the face on the way, since loading fills in missing names. LoadFont opens the face
 * through the base class, then BuildGlyphTable chooses one character map and fills m_glyph_index,
 * which GetGlyphIndex reads. m_font_mutex covers loading and lookup, and m_unicode_mutex covers
 * the Unicode table inherited from SimpleFont.
 */
#include "PDF/Font/TrueTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>
#include <string>

#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNameMaps.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

// How a code reaches its glyph: by the code itself, by the Unicode value of its name, or by the
// Mac Roman code of its name.
enum class Style { kCode, kUnicode, kMacintosh };

// The face's glyph names to glyph indices (the last glyph of a name wins).
std::map<std::string, UInt32> FaceNameIndex(FT_Face face) {
  // Takes no lock itself; the callers hold the FreeTypeLock while it walks the face.
  std::map<std::string, UInt32> out;
  char name[2048];
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) != 0 || !name[0]) continue;
    out[name] = static_cast<UInt32>(g);
  }
  return out;
}

// The answer is null when neither table names the code.
const char* WinAnsiOrStandard(UInt32 code) {
  return kWinAnsiEncoding[code] ? kWinAnsiEncoding[code] : kStandardEncoding[code];
}

}  // namespace

TrueTypeFont::TrueTypeFont(SDF::Obj* font_dict) : SimpleFont(font_dict) {
  const std::string name = GetName();
  // Standard names are recognised loosely ("Arial,Bold", "symbol"); without
  // a descriptor the BaseFont forms with subset prefixes and style words
  // count too, since such a font is measured as a standard font anyway.
  m_base14_type = GetStandardFontKind(name.c_str());
  if (!mp_font_descriptor) {
    if (m_base14_type == Font::e_null) m_base14_type = GetStandardFontKindOfBaseFont(name.c_str());
    // Without a descriptor the ascent, descent and box must come from a standard font, so a name
    // that tells nothing falls back to type 4.
    if (m_base14_type == Font::e_null) m_base14_type = 4;
    const StandardFontMetrics& r = GetBase14Font(m_base14_type);
    m_ascent = r.ascent;
    m_descent = r.descent;
    m_font_bbox = Common::Rect(r.bbox[0], r.bbox[1], r.bbox[2], r.bbox[3]);
  }
  const StandardFontMetrics* r = m_base14_type != Font::e_null ? &GetBase14Font(m_base14_type) : nullptr;
  bool skip_to_widths = false;
  if (ReadBaseEncoding()) {
    m_has_encoding = m_has_base_encoding = true;
  } else {
    bool fallback = true;
    if (m_embedded) {
      if (AddEncodingDifferences()) m_has_encoding = true;
      // The differences go in first, so that the glyph table is built with them. After a
      // successful load the steps below are skipped, because the names are already complete.
      if (LoadFont()) {
        skip_to_widths = true;
        fallback = false;
      } else if (m_embedded) {
        // A font still marked embedded after a failed load keeps what it has; if the load cleared
        // the mark, the WinAnsi names are copied in.
        fallback = false;
      }
    }
    if (fallback) {
      CopyEncoding(kWinAnsiEncoding);
      m_encoding_type = 2;
    }
  }
  if (!skip_to_widths) {
    // Types 12 and 13, when not embedded, take the names of their own metrics table in place of
    // the base chosen above.
    if (r && !m_embedded && (m_base14_type == 12 || m_base14_type == 13)) {
      CopyEncoding(r->encoding);
      m_encoding_type = 2;
    }
    // Must follow the table copies above, which overwrite m_encoding.
    if (AddEncodingDifferences()) m_has_encoding = true;
  }
  InitWidths();
}

bool TrueTypeFont::LoadFont() {
  // The mutex is recursive because GetGlyphIndex already holds it when it calls this. Testing the
  // face under the lock keeps the table from being built twice.
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (m_font_face) return true;
  if (!FontImpl::LoadFont()) return false;
  BuildGlyphTable();
  return true;
}

// Needs an open face and runs under m_font_mutex. The FreeTypeLock is taken in separate blocks and
// released before m_unicode_mutex is taken, so the two are not held together here.
void TrueTypeFont::BuildGlyphTable() {
  FT_Face face = m_font_face;
  FT_CharMap u = nullptr, u0 = nullptr, w31 = nullptr, m10 = nullptr, w30 = nullptr;
  {
    FT::FreeTypeLock ft;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap cm = face->charmaps[i];
      if (FT_Set_Charmap(face, cm) != 0) continue;
      FT_UInt g = 0;
      FT_Get_First_Char(face, &g);
      // A map without characters is skipped. Of the others, the first of each kind is kept.
      if (g == 0) continue;
      const FT_UShort p = cm->platform_id, e = cm->encoding_id;
      if (p == 0 && e != 0 && !u) u = cm;
      else if (p == 0 && e == 0 && !u0) u0 = cm;
      else if (p == 3 && e == 1 && !w31) w31 = cm;
      else if (p == 1 && e == 0 && !m10) m10 = cm;
      else if (p == 3 && e == 0 && !w30) w30 = cm;
    }
  }
  FT_CharMap chosen = nullptr;
  Style style = Style::kCode;
  bool first_map = false;
  // Without an encoding, or for a symbolic font, the symbol map (3, 0) comes first, since codes
  // are then looked up directly. Otherwise names matter, and the Windows Unicode map (3, 1) is
  // preferred unless encoding type 3 finds a Mac map.
  if (!m_has_encoding || IsSymbolic()) {
    if (!u) u = u0;
    if (w30) chosen = w30, style = Style::kCode;
    else if (u) chosen = u, style = Style::kUnicode;
    else if (m10) chosen = m10, style = Style::kMacintosh;
    else if (w31) chosen = w31, style = Style::kUnicode;
    else first_map = true, style = Style::kCode;
  } else {
    if (m_encoding_type == 3 && m10) chosen = m10, style = Style::kMacintosh;
    else if (w31) chosen = w31, style = Style::kUnicode;
    else if (u) chosen = u, style = Style::kUnicode;
    else if (m10) chosen = m10, style = Style::kMacintosh;
    else style = Style::kCode;
  }
  bool names;
  {
    FT::FreeTypeLock ft;
    if (first_map && face->num_charmaps > 0) chosen = face->charmaps[0];
    // The scan above left another map current, so the chosen one is set again.
    if (chosen) names = FT_Set_Charmap(face, chosen) == 0 && FT_HAS_GLYPH_NAMES(face);
    else names = FT_HAS_GLYPH_NAMES(face);
  }
  for (UInt32& g : m_glyph_index) g = 0;
  char buf[2048];
  if (style == Style::kMacintosh) {
    const MacRomanCodeMap& mac = GetMacRomanNameToCodeMap();
    FT::FreeTypeLock ft;
    std::map<std::string, UInt32> face_names;
    bool face_names_built = false;
    for (UInt32 c = 0; c < 256; ++c) {
      // With a base encoding the name decides: first through its Mac Roman code, or, for a name
      // Mac Roman lacks, through the glyph names of the face. If that finds no glyph, the code
      // itself is looked up.
      if (m_has_base_encoding && m_encoding[c]) {
        auto it = mac.find(m_encoding[c]);
        if (it != mac.end()) {
          m_glyph_index[c] = CharIndexWithFallbacks(face, it->second);
          if (m_glyph_index[c]) continue;
        } else if (FT_HAS_GLYPH_NAMES(face)) {
          if (!face_names_built) {
            for (auto& [n, g] : FaceNameIndex(face))
              if (n != ".notdef") face_names.emplace(n, g);
            face_names_built = true;
          }
          auto f = face_names.find(m_encoding[c]);
          if (f != face_names.end() && f->second) {
            m_glyph_index[c] = f->second;
            continue;
          }
        }
      }
      m_glyph_index[c] = CharIndexWithFallbacks(face, c);
      if (names && FT_Get_Glyph_Name(face, m_glyph_index[c], buf, sizeof buf) == 0 && buf[0])
        m_encoding[c] = OwnName(buf);
      if (!m_encoding[c]) m_encoding[c] = kMacRomanEncoding[c] ? kMacRomanEncoding[c] : kStandardEncoding[c];
    }
  } else if (style == Style::kUnicode) {
    {
      // Built from the names known now; kept only when it holds a value, so
      // that names the loader finds below are seen by a later build.
      std::lock_guard<std::mutex> ul(m_unicode_mutex);
      if (!m_unicode_ready) {
        BuildUnicodeTable();
        for (UInt16 v : m_unicode) m_unicode_ready = m_unicode_ready || v != 0;
      }
    }
    FT::FreeTypeLock ft;
    for (UInt32 c = 0; c < 256; ++c) {
      if (m_encoding[c]) {
        const UInt16 uv = m_unicode[c];
        // 0xFF00 marks an unsplit ligature name and is no character, so such a code goes on to the
        // lookup by name.
        if (uv != 0 && uv != 0xFF00 && (m_glyph_index[c] = CharIndexWithFallbacks(face, uv))) continue;
        if (FT_HAS_GLYPH_NAMES(face) && (m_glyph_index[c] = FT_Get_Name_Index(face, m_encoding[c]))) continue;
      }
      m_glyph_index[c] = CharIndexWithFallbacks(face, c);
      if (!m_glyph_index[c]) continue;
      if (!m_encoding[c] && names && FT_Get_Glyph_Name(face, m_glyph_index[c], buf, sizeof buf) == 0 && buf[0])
        m_encoding[c] = OwnName(buf);
      if (!m_encoding[c]) m_encoding[c] = WinAnsiOrStandard(c);
    }
  } else {
    // Names are completed first, because the match below compares them with the glyph names of the
    // face.
    for (UInt32 c = 0; c < 256; ++c)
      if (!m_encoding[c]) m_encoding[c] = WinAnsiOrStandard(c);
    FT::FreeTypeLock ft;
    if (names) {
      if (FT_HAS_GLYPH_NAMES(face)) {
        for (FT_Long j = 0; j < face->num_glyphs; ++j) {
          if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(j), buf, sizeof buf) != 0 || !buf[0]) continue;
          for (UInt32 c = 0; c < 256; ++c)
            if (m_glyph_index[c] == 0 && m_encoding[c] && std::strncmp(m_encoding[c], buf, sizeof buf) == 0)
              m_glyph_index[c] = static_cast<UInt32>(j);
        }
      }
    } else if (chosen == w30) {
      for (UInt32 c = 0; c < 256; ++c) {
        // Symbol maps often place their characters in a private area, so code 0x41 is tried as
        // 0x41, 0xF041, 0xF141 and 0xF241 until one has a glyph.
        for (UInt32 off : {0u, 0xF000u, 0xF100u, 0xF200u})
          if ((m_glyph_index[c] = FT_Get_Char_Index(face, c + off))) break;
      }
    } else {
      for (UInt32 c = 0; c < 256; ++c) m_glyph_index[c] = FT_Get_Char_Index(face, c);
    }
  }
  {
    // Last chance for codes still at glyph 0: an exact match of their name in the face. The index
    // is built once, and just when such a code exists.
    FT::FreeTypeLock ft;
    if (FT_HAS_GLYPH_NAMES(face)) {
      std::map<std::string, UInt32> all;
      bool built = false;
      for (UInt32 c = 0; c < 256; ++c) {
        if (m_glyph_index[c] || !m_encoding[c]) continue;
        if (!built) {
          all = FaceNameIndex(face);
          built = true;
        }
        auto it = all.find(m_encoding[c]);
        if (it != all.end()) m_glyph_index[c] = it->second;
      }
    }
  }
  m_glyph_table_built = true;
}

bool TrueTypeFont::GetGlyphIndex(UInt32 code, UInt32& glyph_index) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  // A code without a glyph still answers true with index 0; false means that the load failed or
  // the code is above 255.
  if (LoadFont() && code <= 255) {
    glyph_index = m_glyph_index[code];
    return true;
  }
  glyph_index = 0;
  return false;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
