/*
 * Reads the metrics and glyph mapping of a CID-keyed font and answers queries by CID, not by
 * character code. The constructor loads everything up front: default and individual widths,
 * vertical metrics and the CIDToGIDMap stream. Later queries look in these range maps first and
 * then fall back to the defaults; GetWidth can also add entries to the width map and to the font
 * dictionary. Glyph lookups and the scan for visible glyphs need the font program, so they call
 * LoadFont first.
 */
#include "PDF/Font/CIDFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjHelpers.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kSource = "PDF/Font/CIDFont";
// Glyph indices kept from a CIDToGIDMap stream: every CID a code of up to
// four bytes can reach through the identity mappings (code points up to
// U+10FFFF), so that a huge decoded stream cannot exhaust memory.
constexpr std::size_t kMaxCIDToGIDEntries = 0x110000;

// The end of the range [first, last + 1), taken in 64 bits so that a last
// CID of 0xFFFFFFFF does not wrap to an empty range; the key space ends at
// 0xFFFFFFFF.
UInt32 RangeEnd(UInt32 last) { return static_cast<UInt32>(std::min<UInt64>(UInt64{last} + 1, 0xFFFFFFFFu)); }

}  // namespace

CIDFont::CIDFont(SDF::Obj* font_dict) : FontImpl(font_dict) {
  // Writers leave the descriptor out of non-embedded CJK fonts; such a font
  // is read as one that names its face only, so that its codes still go
  // through the encoding CMap and a substitute face, instead of the whole
  // font failing and its text being shown byte by byte in a fallback font.
  if (!mp_font_descriptor) DescribeByName();
  if (!mp_font_descriptor)
    throw Common::Exception("mp_font_descriptor", __LINE__, kSource, "CIDFont", "The font is missing a FontDescriptor");
  if (SDF::Obj* dw = mp_font_dict->FindObj("DW"); dw && dw->IsNumber()) m_dw = NumberToInt(dw->GetNumber());
  if (SDF::Obj* w = mp_font_dict->FindObj("W")) ReadW(w);
  // An array of any other length is ignored and the member defaults stay. The position comes first
  // and the advance second: [880 -1000] gives m_dw2_vy = 880 and m_dw2_w1y = -1000.
  if (SDF::Obj* dw2 = mp_font_dict->FindObj("DW2"); dw2 && dw2->IsArray() && dw2->Size() == 2) {
    m_dw2_vy = NumberToInt(dw2->GetAt(0)->GetNumber());
    m_dw2_w1y = NumberToInt(dw2->GetAt(1)->GetNumber());
  }
  if (SDF::Obj* w2 = mp_font_dict->FindObj("W2")) ReadW2(w2);
  ReadCIDToGIDMap();
}

// Fills the substitute descriptor and reads it back through ReadFontDescriptor. It reports no
// failure itself; the constructor tests mp_font_descriptor again afterwards.
void CIDFont::DescribeByName() {
  if (!mp_font_dict || !mp_font_dict->IsDict()) return;
  SDF::Obj* d = GetSubstDescriptorObject();
  if (!d) return;
  d->PutNew<SDF::Name>("Type", "FontDescriptor");
  SDF::Obj* base = mp_font_dict->FindObj("BaseFont");
  d->PutNew<SDF::Name>("FontName", base && base->IsName() ? base->GetName() : "Unnamed");
  // Symbolic: the glyphs are picked by CID, not through a standard encoding.
  d->PutNew<SDF::Number>("Flags", 4);
  ReadFontDescriptor();
}

CIDFont::~CIDFont() {
  m_cid_to_gid.clear();
  m_w2.clear();
  m_w.clear();
}

// Two forms may be mixed: "first last width" and "first [w w ...]". For [1 [500 600] 10 12 700],
// CID 1 gets 500 and CID 2 gets 600, i moves by 2, then the range [10, 13) gets 700 and i moves by
// 3.
void CIDFont::ReadW(SDF::Obj* w) {
  const UInt32 size = w->Size();
  for (UInt32 i = 0; i < size;) {
    const UInt32 first = NumberToUInt(w->GetAt(i)->GetNumber());
    SDF::Obj* next = w->GetAt(i + 1);
    if (next->IsNumber()) {
      const UInt32 last = NumberToUInt(next->GetNumber());
      const double width = w->GetAt(i + 2)->GetNumber();
      m_w.Insert(Common::KeyRange(first, RangeEnd(last)), width);
      i += 3;
    } else {
      const UInt32 n = next->Size();
      for (UInt32 k = 0; k < n; ++k) {
        // Added in 64 bits so that a large first CID cannot wrap round to small ones. The loop
        // stops before 0xFFFFFFFF, whose range end would not fit the key type.
        const UInt64 cid = UInt64{first} + k;
        if (cid >= 0xFFFFFFFFu) break;
        const double width = next->GetAt(k)->GetNumber();
        m_w.Insert(Common::KeyRange(static_cast<UInt32>(cid), static_cast<UInt32>(cid + 1)), width);
      }
      i += 2;
    }
  }
}

// Has the same two forms as ReadW, with three numbers for each width: advance w1y, then position
// v1x and v1y. [120 [-1000 250 772]] sets CID 120 to w1y = -1000, v1x = 250, v1y = 772.
void CIDFont::ReadW2(SDF::Obj* w2) {
  const UInt32 size = w2->Size();
  for (UInt32 k = 0; k < size;) {
    const UInt32 first = NumberToUInt(w2->GetAt(k)->GetNumber());
    SDF::Obj* next = w2->GetAt(k + 1);
    if (next->IsNumber()) {
      const UInt32 last = NumberToUInt(next->GetNumber());
      VerticalMetrics m;
      m.w1y = NumberToInt(w2->GetAt(k + 2)->GetNumber());
      m.v1x = NumberToInt(w2->GetAt(k + 3)->GetNumber());
      m.v1y = NumberToInt(w2->GetAt(k + 4)->GetNumber());
      m_w2.Insert(Common::KeyRange(first, RangeEnd(last)), m);
      k += 5;
    } else {
      const UInt32 n = next->Size();
      if (n > 2) {
        // Each full triple describes one CID, so t = 3 belongs to first + 1. One or two numbers
        // left over at the end are ignored: seven numbers give two CIDs.
        for (UInt32 t = 0; t + 2 < n; t += 3) {
          const UInt64 cid = UInt64{first} + t / 3;
          if (cid >= 0xFFFFFFFFu) break;
          VerticalMetrics m;
          m.w1y = NumberToInt(next->GetAt(t)->GetNumber());
          m.v1x = NumberToInt(next->GetAt(t + 1)->GetNumber());
          m.v1y = NumberToInt(next->GetAt(t + 2)->GetNumber());
          m_w2.Insert(Common::KeyRange(static_cast<UInt32>(cid), static_cast<UInt32>(cid + 1)), m);
        }
      }
      k += 2;
    }
  }
}

// Only a stream is read here; for a name such as Identity the table stays empty, which
// GetGlyphIndex takes to mean that the CID is the glyph index.
void CIDFont::ReadCIDToGIDMap() {
  SDF::Obj* map = mp_font_dict->FindObj("CIDToGIDMap");
  if (!map || !map->IsStream()) return;
  Filters::Filter::Ptr f = map->GetDecodedStream();
  if (!f) return;
  Filters::FilterReader reader(*f);
  // The half-read pair lives outside the read loop because a read may end between its two bytes.
  // The high byte comes first: 0x01 0x2C gives 0x012C = 300. A single byte left at the end is
  // dropped.
  Byte pair[2];
  std::size_t have = 0;
  Byte buf[4096];
  while (m_cid_to_gid.size() < kMaxCIDToGIDEntries) {
    const std::size_t n = reader.Read(buf, sizeof(buf));
    if (n == 0) break;
    for (std::size_t i = 0; i < n && m_cid_to_gid.size() < kMaxCIDToGIDEntries; ++i) {
      pair[have++] = buf[i];
      if (have == 2) {
        m_cid_to_gid.push_back(static_cast<UInt16>((UInt16{pair[0]} << 8) | pair[1]));
        have = 0;
      }
    }
  }
}

// Looks in the recorded widths first, then measures a substitute glyph if the dictionary has
// "_CharSet", and otherwise gives the default width. A measured width is recorded, so the first
// hint passed for a CID decides its width for later calls.
double CIDFont::GetWidth(UInt32 cid, const UInt32* unicode_hint) {
  if (const double* w = m_w.Find(cid)) return *w;
  if (mp_font_dict && mp_font_dict->FindObj("_CharSet")) {
    const double width = GetSubstGlyphWidth(unicode_hint ? *unicode_hint : cid);
    if (cid < 0xFFFFFFFFu) m_w.Insert(Common::KeyRange(cid, cid + 1), width);
    // The width is also appended to the dictionary's W array as "cid [width]", the form ReadW
    // understands, so a font object made later from this dictionary finds the same value.
    SDF::Obj* w = mp_font_dict->FindObj("W");
    if (!w || !w->IsArray()) w = mp_font_dict->PutNew<SDF::Array>("W");
    w->PushBackNew<SDF::Number>(cid);
    SDF::Obj* one = w->PushBackNew<SDF::Array>();
    one->PushBackNew<SDF::Number>(width);
    return width;
  }
  return m_dw;
}

// Considers only the recorded widths: the default width does not count, and a font without any
// gives 0.
double CIDFont::GetMaxWidth() {
  double m = 0;
  for (const auto& [start, entry] : m_w) m = std::max(m, entry.value);
  return m;
}

double CIDFont::GetVerticalAdvance(UInt32 cid, double& v1x, double& v1y) {
  if (const VerticalMetrics* m = m_w2.Find(cid)) {
    v1x = m->v1x;
    v1y = m->v1y;
    return m->w1y;
  }
  // Without an entry of its own, a glyph is centred on its horizontal width, with the fraction cut
  // off: a width of 501 gives 250. In a "_CharSet" font this GetWidth call may itself record a
  // width.
  v1x = static_cast<double>(static_cast<Int64>(GetWidth(cid) * 0.5));
  v1y = m_dw2_vy;
  return m_dw2_w1y;
}

bool CIDFont::IsCIDToGIDMapIdentity() {
  SDF::Obj* map = mp_font_dict ? mp_font_dict->FindObj("CIDToGIDMap") : nullptr;
  return map && map->IsName() && std::strcmp(map->GetName(), "Identity") == 0;
}

std::string CIDFont::GetCIDOrdering() {
  SDF::Obj* info = mp_font_dict ? mp_font_dict->FindObj("CIDSystemInfo") : nullptr;
  if (!info || !info->IsDict()) return std::string();
  SDF::Obj* ordering = info->FindObj("Ordering");
  if (!ordering || !ordering->IsString()) return std::string();
  return std::string(reinterpret_cast<const char*>(ordering->GetBuffer()), ordering->Size());
}

// True only for a usable FontFile3 stream whose Subtype is CIDFontType0C; other subtypes give
// false.
bool CIDFont::IsCFF() {
  if (!mp_font_descriptor)
    throw Common::Exception("mp_font_descriptor", __LINE__, kSource, "IsCFF", "CIDFont is missing required FontDescriptor");
  SDF::Obj* ff3 = mp_font_descriptor->FindObj("FontFile3");
  if (!SDF::IsUsableStream(ff3)) return false;
  SDF::Obj* st = ff3->FindObj("Subtype");
  return st && !st->IsFree() && st->IsName() && std::strcmp(st->GetName(), "CIDFontType0C") == 0;
}

// The map applies only to an embedded program, whose glyph order it describes. A CID past its end
// gives false with index 0. Without a map the CID itself is returned and not compared with the
// face's glyph count.
bool CIDFont::GetGlyphIndex(UInt32 cid, UInt32& glyph_index) {
  glyph_index = 0;
  if (!LoadFont()) return false;
  if (IsEmbedded() && !m_cid_to_gid.empty()) {
    if (cid >= m_cid_to_gid.size()) return false;
    glyph_index = m_cid_to_gid[cid];
    return true;
  }
  glyph_index = cid;
  return true;
}

bool CIDFont::MapToUnicode(UInt32, Unicode*, Unicode*, Int32, Int32&, bool) {
  throw Common::Exception("false", __LINE__, kSource, "MapToUnicode", "MapToUnicode() can't be applied to CIDFont font.");
}

const char* const* CIDFont::GetEncoding() {
  throw Common::Exception("false", __LINE__, kSource, "GetEncoding", "GetEncoding() can't be applied to CIDFont font.");
}

// Collects glyphs with an outline. A glyph that maps to a blank character is judged by
// skip_whitespace alone: left out when it is true, included even without an outline when it is
// false. An empty set is returned if the font does not load.
std::set<UInt16> CIDFont::VisibleGlyphsOfFace(const Font& parent, bool skip_whitespace) {
  std::set<UInt16> out;
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (!LoadFont() || !m_font_face) return out;
  Int64 glyphs = 0;
  {
    FT::FreeTypeLock ft;
    glyphs = m_font_face->num_glyphs;
  }
  // Glyph 0 is not examined by the loop below; it counts as visible unless whitespace is skipped.
  if (glyphs >= 1 && !skip_whitespace) out.insert(0);
  // Glyph indices are 16-bit: a face with more glyphs is scanned up to
  // 0xFFFF so that no index wraps.
  const Int64 last = std::min<Int64>(glyphs - 1, 0xFFFF);
  for (Int64 g = 1; g <= last; ++g) {
    bool has_outline = false;
    {
      // Taken per glyph: the Unicode lookup below takes the parent's locks,
      // which must never be taken under the FreeType lock.
      FT::FreeTypeLock ft;
      if (FT_Load_Glyph(m_font_face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        continue;
      FT_Glyph glyph = nullptr;
      if (FT_Get_Glyph(m_font_face->glyph, &glyph) || !glyph) continue;
      if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& o = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        has_outline = o.n_contours > 0 && o.n_points > 0;
      }
      // FT_Get_Glyph hands over a copy that the caller must free; the outline reference above
      // points into it and is not used after this.
      FT_Done_Glyph(glyph);
    }
    Unicode units[4];
    Int32 count = 0;
    bool blank = false;
    // A failed Unicode lookup does not end the scan: the glyph counts as not blank and its outline
    // decides.
    try {
      blank = parent.IsValid() && parent.MapToUnicode(static_cast<UInt32>(g), units, 4, count, true) && count > 0 &&
              UString::IsBlankChar(units[0]);
    } catch (const Common::Exception&) {
      blank = false;
    }
    if (blank) {
      if (!skip_whitespace) out.insert(static_cast<UInt16>(g));
    } else if (has_outline) {
      out.insert(static_cast<UInt16>(g));
    }
  }
  return out;
}

std::set<UInt16> CIDFont::GetVisibleGlyphIDs(const Font& parent, bool skip_whitespace) {
  return VisibleGlyphsOfFace(parent, skip_whitespace);
}

// Keeps only glyphs that some CID reaches through the map. With visible glyphs {3, 5, 9} and a map
// of 0, 5, 9, 9 the result is {5, 9}: glyph 3 has no CID, and the set absorbs the duplicate.
// Without a map nothing is filtered.
std::set<UInt16> CIDType2Font::GetVisibleGlyphIDs(const Font& parent, bool skip_whitespace) {
  std::set<UInt16> visible = VisibleGlyphsOfFace(parent, skip_whitespace);
  const std::vector<UInt16>& map = GetCIDToGIDMap();
  if (map.empty()) return visible;
  std::set<UInt16> out;
  for (UInt16 g : map)
    if (visible.count(g)) out.insert(g);
  return out;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
