#include "PDF/Font/InterimFonts.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/InterimCMap.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {
// Entries taken from one W array, to bound hostile files.
constexpr UInt32 kMaxWidthEntries = 1u << 20;

double NumberOr(SDF::Obj* o, double fallback) { return o && o->IsNumber() ? o->GetNumber() : fallback; }
}  // namespace

InterimType3Font::InterimType3Font(SDF::Obj* dict) : SimpleFont(dict) {
  if (SDF::Obj* fm = dict->FindObj("FontMatrix"); fm && fm->IsArray() && fm->Size() >= 6)
    m_font_matrix = Common::Matrix2D(NumberOr(fm->GetAt(0), 0.001), NumberOr(fm->GetAt(1), 0), NumberOr(fm->GetAt(2), 0),
                                     NumberOr(fm->GetAt(3), 0.001), NumberOr(fm->GetAt(4), 0), NumberOr(fm->GetAt(5), 0));
  if (SDF::Obj* bb = dict->FindObj("FontBBox"); bb && bb->IsArray() && bb->Size() >= 4)
    m_type3_bbox = Common::Rect(NumberOr(bb->GetAt(0), 0), NumberOr(bb->GetAt(1), 0), NumberOr(bb->GetAt(2), 0),
                                NumberOr(bb->GetAt(3), 0));
  mp_char_procs = dict->FindObj("CharProcs");
  if (mp_char_procs && !mp_char_procs->IsDict()) mp_char_procs = nullptr;
  mp_resources = dict->FindObj("Resources");
  if (mp_resources && !mp_resources->IsDict()) mp_resources = nullptr;
  CopyEncoding(nullptr);
  m_missing_width = 0;
  // Type 3 encodings are Differences over nothing: unnamed codes stay empty.
  if (SDF::Obj* enc = dict->FindObj("Encoding"); enc && enc->IsDict())
    if (SDF::Obj* diffs = enc->FindObj("Differences"); diffs && diffs->IsArray()) {
      Int64 c = 0;
      for (UInt32 i = 0; i < diffs->Size(); ++i) {
        SDF::Obj* d = diffs->GetAt(i);
        if (d && d->IsNumber()) c = std::abs(static_cast<Int64>(NumberToInt(d->GetNumber())));
        else if (d && d->IsName()) {
          if (c <= 255) m_encoding[c] = OwnName(d->GetName());
          ++c;
        }
      }
    }
  try {
    InitWidths();
  } catch (const Common::Exception&) {
    // Type 3 widths that cannot be read stay at zero.
  }
}

std::string InterimType3Font::GetName() {
  SDF::Obj* n = mp_font_dict->FindObj("Name");
  if (n && n->IsName()) return n->GetName();
  return FontImpl::GetName();
}

SDF::Obj* InterimType3Font::GetType3GlyphStream(UInt32 code) {
  if (code >= 256) throw Common::Exception("char_code<256", __LINE__, "PDF/Font/Type3Font", "GetType3GlyphStream", "Invalid charcode");
  if (!mp_char_procs || !m_encoding[code]) return nullptr;
  SDF::Obj* g = mp_char_procs->FindObj(SDF::Name(m_encoding[code]));
  return g && g->IsStream() ? g : nullptr;
}

InterimCIDFont::InterimCIDFont(SDF::Obj* df, Font::Type type) : FontImpl(df), m_type(type) {
  m_default_width = NumberOr(df->FindObj("DW"), 1000);
  if (SDF::Obj* w = df->FindObj("W"); w && w->IsArray()) {
    const UInt32 n = w->Size();
    UInt32 entries = 0;
    for (UInt32 i = 0; i + 1 < n && entries < kMaxWidthEntries;) {
      SDF::Obj* a = w->GetAt(i);
      SDF::Obj* b = w->GetAt(i + 1);
      if (!a || !a->IsNumber()) break;
      const UInt32 first = static_cast<UInt32>(SDF::ToUnsignedOr(a->GetNumber(), 0xFFFFFFu, 0));
      if (b && b->IsArray()) {
        for (UInt32 k = 0; k < b->Size() && entries < kMaxWidthEntries; ++k, ++entries)
          m_cid_widths[first + k] = NumberOr(b->GetAt(k), m_default_width);
        i += 2;
      } else if (b && b->IsNumber() && i + 2 < n) {
        const UInt32 last = static_cast<UInt32>(SDF::ToUnsignedOr(b->GetNumber(), 0xFFFFFFu, 0));
        const double width = NumberOr(w->GetAt(i + 2), m_default_width);
        for (UInt32 c = first; c <= last && entries < kMaxWidthEntries; ++c, ++entries) m_cid_widths[c] = width;
        i += 3;
      } else {
        break;
      }
    }
  }
  if (SDF::Obj* dw2 = df->FindObj("DW2"); dw2 && dw2->IsArray() && dw2->Size() >= 2) {
    m_dw2_vy = NumberOr(dw2->GetAt(0), 880);
    m_dw2_w1 = NumberOr(dw2->GetAt(1), -1000);
  }
}

double InterimCIDFont::GetWidth(UInt32 cid, const UInt32*) {
  auto it = m_cid_widths.find(cid);
  return it != m_cid_widths.end() ? it->second : m_default_width;
}

double InterimCIDFont::GetMaxWidth() {
  double m = std::max(0.0, m_default_width);
  for (const auto& [c, w] : m_cid_widths) m = std::max(m, w);
  return m;
}

bool InterimCIDFont::MapToUnicode(UInt32, Unicode*, Unicode*, Int32, Int32&, bool) {
  throw Common::Exception("false", __LINE__, "PDF/Font/CIDFont", "MapToUnicode", "MapToUnicode() can't be applied to CIDFont font.");
}

const char* const* InterimCIDFont::GetEncoding() {
  throw Common::Exception("false", __LINE__, "PDF/Font/CIDFont", "GetEncoding", "GetEncoding() can't be applied to CIDFont font.");
}

InterimType0Font::InterimType0Font(SDF::Obj* dict) : FontImpl(dict) {
  SDF::Obj* dfs = dict->FindObj("DescendantFonts");
  SDF::Obj* df = dfs && dfs->IsArray() && dfs->Size() > 0 ? dfs->GetAt(0) : nullptr;
  if (df && df->IsDict()) {
    SDF::Obj* st = df->FindObj("Subtype");
    const bool type2 = st && st->IsName() && !std::strcmp(st->GetName(), "CIDFontType2");
    m_descendant = std::make_unique<InterimCIDFont>(df, type2 ? Font::e_CIDType2 : Font::e_CIDType0);
  }
  SDF::Obj* enc = dict->FindObj("Encoding");
  if (enc && enc->IsName()) {
    const std::string e = enc->GetName();
    m_vertical = e.size() >= 2 && e.compare(e.size() - 2, 2, "-V") == 0;
  } else if (enc && enc->IsStream()) {
    m_encoding_cmap = InterimCMap::Create(enc);
    m_vertical = m_encoding_cmap->IsVertical();
  }
  if (SDF::Obj* tu = dict->FindObj("ToUnicode"); tu && tu->IsStream()) m_to_unicode = InterimCMap::Create(tu);
  m_to_unicode_loaded = true;
}

InterimType0Font::~InterimType0Font() = default;

SDF::Obj* InterimType0Font::GetDescriptor() const { return m_descendant ? m_descendant->GetDescriptor() : nullptr; }

double InterimType0Font::GetWidth(UInt32 code, const UInt32*) { return m_descendant ? m_descendant->GetWidth(code) : 1000; }

double InterimType0Font::GetMaxWidth() { return m_descendant ? m_descendant->GetMaxWidth() : 1000; }

double InterimType0Font::GetVerticalAdvance(UInt32 code, double& vx, double& vy) {
  vx = GetWidth(code) / 2;
  vy = m_descendant ? m_descendant->m_dw2_vy : 880;
  return m_descendant ? m_descendant->m_dw2_w1 : -1000;
}

Int32 InterimType0Font::MapToCID(const Byte* data, UInt32 length, UInt32& code, UInt32& cid) {
  code = 0;
  cid = 0;
  if (length == 0 || !data) return 1;
  if (m_encoding_cmap && !m_encoding_cmap->GetCodeRanges().empty()) {
    // The shortest codespace range that holds the leading bytes wins.
    const auto& ranges = m_encoding_cmap->GetCodeRanges();
    for (const InterimCMap::CodeRange& r : ranges) {
      if (static_cast<UInt32>(r.bytes) > length) continue;
      UInt32 v = 0;
      for (Int32 i = 0; i < r.bytes; ++i) v = (v << 8) | data[i];
      if (v >= r.lo && v <= r.hi) {
        code = cid = v;
        return r.bytes;
      }
    }
    const Int32 n = std::min<Int32>(ranges.front().bytes, static_cast<Int32>(length));
    for (Int32 i = 0; i < n; ++i) code = (code << 8) | data[i];
    cid = code;
    return ranges.front().bytes;
  }
  // Predefined CMaps: two-byte codes.
  code = static_cast<UInt32>(data[0]) << 8;
  if (length > 1) code |= data[1];
  cid = code;
  return 2;
}

bool InterimType0Font::MapToUnicode(UInt32 code, Unicode*, Unicode* units, Int32 capacity, Int32& count, bool) {
  count = 0;
  if (capacity <= 0 || !units) return false;
  if (m_to_unicode && m_to_unicode->Map(code, units, capacity, count) && count > 0) return true;
  count = 1;
  units[0] = 0xFFFD;
  return false;
}

const char* const* InterimType0Font::GetEncoding() {
  throw Common::Exception("false", __LINE__, "PDF/Font/Type0Font", "GetEncoding", "GetEncoding() can't be applied to Type0 font.");
}

Font InterimType0Font::GetDescendant() {
  SDF::Obj* dfs = mp_font_dict->FindObj("DescendantFonts");
  SDF::Obj* df = dfs && dfs->IsArray() && dfs->Size() > 0 ? dfs->GetAt(0) : nullptr;
  return Font(df);
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
