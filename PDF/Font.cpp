#include "PDF/Font.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// Embedded CMaps larger than this are not read (they are broken or hostile).
constexpr std::size_t kMaxCMapBytes = 8u << 20;
// Entries taken from one W array or bfrange, to bound hostile files.
constexpr UInt32 kMaxMapEntries = 1u << 20;

const char* const kStandardNames[14] = {
    "Times-Roman",    "Times-Bold",       "Times-Italic",         "Times-BoldItalic", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier",        "Courier-Bold",
    "Courier-Oblique", "Courier-BoldOblique", "Symbol",             "ZapfDingbats"};

double NumberOr(SDF::Obj* o, double fallback) { return o && o->IsNumber() ? o->GetNumber() : fallback; }

std::vector<Byte> ReadStreamBytes(SDF::Obj* stm) {
  std::vector<Byte> bytes;
  if (!stm || !stm->IsStream()) return bytes;
  try {
    Filters::Filter::Ptr f = stm->GetDecodedStream();
    if (!f) return bytes;
    Filters::FilterReader reader(*f);
    Byte buf[4096];
    while (bytes.size() < kMaxCMapBytes) {
      const std::size_t n = reader.Read(buf, sizeof buf);
      if (n == 0) break;
      bytes.insert(bytes.end(), buf, buf + n);
    }
  } catch (const Common::Exception&) {
    // A damaged CMap leaves the font with what was read.
  }
  return bytes;
}

// A minimal tokenizer over CMap text: hex strings, numbers, keywords.
struct CMapLexer {
  explicit CMapLexer(const std::vector<Byte>& bytes) : s(bytes) {}
  const std::vector<Byte>& s;
  std::size_t p = 0;
  std::string tok;
  bool is_hex = false;
  std::vector<Byte> hex;

  bool Next() {
    while (p < s.size()) {
      const Byte c = s[p];
      if (c == '%') {
        while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
      } else if (c <= ' ') {
        ++p;
      } else {
        break;
      }
    }
    if (p >= s.size()) return false;
    is_hex = false;
    tok.clear();
    if (s[p] == '<' && p + 1 < s.size() && s[p + 1] != '<') {
      ++p;
      hex.clear();
      int nib = -1;
      while (p < s.size() && s[p] != '>') {
        const Byte c = s[p++];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;
        if (nib < 0) nib = v;
        else {
          hex.push_back(static_cast<Byte>(nib * 16 + v));
          nib = -1;
        }
      }
      if (nib >= 0) hex.push_back(static_cast<Byte>(nib * 16));
      ++p;
      is_hex = true;
      return true;
    }
    if (s[p] == '[' || s[p] == ']') {
      tok.push_back(static_cast<char>(s[p++]));
      return true;
    }
    while (p < s.size() && s[p] > ' ' && s[p] != '<' && s[p] != '[' && s[p] != ']' && s[p] != '%' &&
           tok.size() < 128)
      tok.push_back(static_cast<char>(s[p++]));
    if (tok.empty()) tok.push_back(static_cast<char>(s[p++]));
    return true;
  }
};

UInt32 HexValue(const std::vector<Byte>& h) {
  UInt32 v = 0;
  for (std::size_t i = 0; i < h.size() && i < 4; ++i) v = (v << 8) | h[i];
  return v;
}

std::vector<Unicode> HexUnits(const std::vector<Byte>& h) {
  std::vector<Unicode> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<Unicode>(h[i] << 8 | h[i + 1]));
  if (h.size() == 1) out.push_back(h[0]);
  return out;
}

void ParseCMap(const std::vector<Byte>& bytes, FontImpl& font, bool to_unicode) {
  CMapLexer lx(bytes);
  std::vector<std::vector<Byte>> pending;
  UInt32 entries = 0;
  enum { kNone, kCodespace, kBfChar, kBfRange } mode = kNone;
  while (lx.Next() && entries < kMaxMapEntries) {
    if (lx.is_hex) {
      pending.push_back(lx.hex);
      if (mode == kCodespace && pending.size() == 2) {
        if (!to_unicode && !pending[0].empty() && pending[0].size() <= 4)
          font.m_code_ranges.push_back({HexValue(pending[0]), HexValue(pending[1]),
                                        static_cast<Int32>(pending[0].size())});
        pending.clear();
      } else if (mode == kBfChar && pending.size() == 2) {
        if (to_unicode) font.m_to_unicode[HexValue(pending[0])] = HexUnits(pending[1]);
        ++entries;
        pending.clear();
      } else if (mode == kBfRange && pending.size() == 3) {
        const UInt32 lo = HexValue(pending[0]), hi = HexValue(pending[1]);
        std::vector<Unicode> dst = HexUnits(pending[2]);
        if (to_unicode && lo <= hi && hi - lo < kMaxMapEntries && !dst.empty()) {
          for (UInt32 c = lo; c <= hi && entries < kMaxMapEntries; ++c, ++entries) {
            font.m_to_unicode[c] = dst;
            ++dst.back();
          }
        }
        pending.clear();
      }
      continue;
    }
    const std::string& t = lx.tok;
    if (t == "begincodespacerange") mode = kCodespace;
    else if (t == "beginbfchar") mode = kBfChar;
    else if (t == "beginbfrange") mode = kBfRange;
    else if (t == "[" && mode == kBfRange && pending.size() == 2) {
      // A range mapped to an array of destinations.
      UInt32 c = HexValue(pending[0]);
      const UInt32 hi = HexValue(pending[1]);
      while (lx.Next() && !(!lx.is_hex && lx.tok == "]")) {
        if (lx.is_hex && c <= hi && to_unicode) font.m_to_unicode[c] = HexUnits(lx.hex);
        ++c;
        ++entries;
      }
      pending.clear();
    } else if (t.rfind("end", 0) == 0) {
      mode = kNone;
      pending.clear();
    } else {
      pending.clear();
    }
  }
}

}  // namespace

FontImpl::FontImpl(SDF::Obj* font_dict) : mp_dict(font_dict) {
  SDF::Obj* st = font_dict->FindObj("Subtype");
  const char* sub = st && st->IsName() ? st->GetName() : "";
  if (!std::strcmp(sub, "TrueType")) m_type = Font::e_TrueType;
  else if (!std::strcmp(sub, "MMType1")) m_type = Font::e_MMType1;
  else if (!std::strcmp(sub, "Type3")) m_type = Font::e_Type3;
  else if (!std::strcmp(sub, "Type0")) m_type = Font::e_Type0;
  if (SDF::Obj* bf = font_dict->FindObj("BaseFont"); bf && bf->IsName()) m_base_font = bf->GetName();
  for (Int32 i = 0; i < 14; ++i)
    if (m_base_font == kStandardNames[i]) m_standard = i;
  if (m_base_font.rfind("Courier", 0) == 0) m_missing_width = 600;

  SDF::Obj* desc_font = font_dict;
  if (m_type == Font::e_Type0) {
    SDF::Obj* dfs = font_dict->FindObj("DescendantFonts");
    SDF::Obj* df = dfs && dfs->IsArray() && dfs->Size() > 0 ? dfs->GetAt(0) : nullptr;
    if (df && df->IsDict()) {
      desc_font = df;
      m_default_width = NumberOr(df->FindObj("DW"), 1000);
      if (SDF::Obj* w = df->FindObj("W"); w && w->IsArray()) {
        const UInt32 n = w->Size();
        UInt32 entries = 0;
        for (UInt32 i = 0; i + 1 < n && entries < kMaxMapEntries;) {
          SDF::Obj* a = w->GetAt(i);
          SDF::Obj* b = w->GetAt(i + 1);
          if (!a || !a->IsNumber()) break;
          const UInt32 first = static_cast<UInt32>(SDF::ToUnsignedOr(a->GetNumber(), 0xFFFFFFu, 0));
          if (b && b->IsArray()) {
            for (UInt32 k = 0; k < b->Size() && entries < kMaxMapEntries; ++k, ++entries)
              m_cid_widths[first + k] = NumberOr(b->GetAt(k), m_default_width);
            i += 2;
          } else if (b && b->IsNumber() && i + 2 < n) {
            const UInt32 last = static_cast<UInt32>(SDF::ToUnsignedOr(b->GetNumber(), 0xFFFFFFu, 0));
            const double width = NumberOr(w->GetAt(i + 2), m_default_width);
            for (UInt32 c = first; c <= last && entries < kMaxMapEntries; ++c, ++entries) m_cid_widths[c] = width;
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
    SDF::Obj* enc = font_dict->FindObj("Encoding");
    if (enc && enc->IsName()) {
      const std::string e = enc->GetName();
      m_vertical = e.size() >= 2 && e.compare(e.size() - 2, 2, "-V") == 0;
    } else if (enc && enc->IsStream()) {
      if (SDF::Obj* wm = enc->FindObj("WMode"); wm && wm->IsNumber()) m_vertical = wm->GetNumber() == 1;
      ParseCMap(ReadStreamBytes(enc), *this, false);
    }
    std::sort(m_code_ranges.begin(), m_code_ranges.end(),
              [](const CodeRange& x, const CodeRange& y) { return x.bytes < y.bytes; });
  } else {
    m_first_char = static_cast<UInt32>(SDF::ToUnsignedOr(NumberOr(font_dict->FindObj("FirstChar"), 0), 255, 0));
    if (SDF::Obj* w = font_dict->FindObj("Widths"); w && w->IsArray()) {
      const UInt32 n = std::min<UInt32>(w->Size(), 256);
      m_widths.reserve(n);
      for (UInt32 i = 0; i < n; ++i) m_widths.push_back(NumberOr(w->GetAt(i), 0));
    }
  }
  if (SDF::Obj* fd = desc_font->FindObj("FontDescriptor"); fd && fd->IsDict()) {
    m_ascent = NumberOr(fd->FindObj("Ascent"), 0);
    m_descent = NumberOr(fd->FindObj("Descent"), 0);
    if (m_type != Font::e_Type0) m_missing_width = NumberOr(fd->FindObj("MissingWidth"), m_missing_width);
    if (SDF::Obj* bb = fd->FindObj("FontBBox"); bb && bb->IsArray() && bb->Size() >= 4)
      m_bbox = Common::Rect(NumberOr(bb->GetAt(0), 0), NumberOr(bb->GetAt(1), 0), NumberOr(bb->GetAt(2), 0),
                            NumberOr(bb->GetAt(3), 0));
  }
  if (m_type == Font::e_Type3) {
    if (SDF::Obj* fm = font_dict->FindObj("FontMatrix"); fm && fm->IsArray() && fm->Size() >= 6)
      m_font_matrix = Common::Matrix2D(NumberOr(fm->GetAt(0), 0.001), NumberOr(fm->GetAt(1), 0),
                                       NumberOr(fm->GetAt(2), 0), NumberOr(fm->GetAt(3), 0.001),
                                       NumberOr(fm->GetAt(4), 0), NumberOr(fm->GetAt(5), 0));
    if (SDF::Obj* bb = font_dict->FindObj("FontBBox"); bb && bb->IsArray() && bb->Size() >= 4)
      m_bbox = Common::Rect(NumberOr(bb->GetAt(0), 0), NumberOr(bb->GetAt(1), 0), NumberOr(bb->GetAt(2), 0),
                            NumberOr(bb->GetAt(3), 0));
    m_missing_width = 0;
    mp_char_procs = font_dict->FindObj("CharProcs");
    if (mp_char_procs && !mp_char_procs->IsDict()) mp_char_procs = nullptr;
    mp_resources = font_dict->FindObj("Resources");
    if (mp_resources && !mp_resources->IsDict()) mp_resources = nullptr;
    m_glyph_names.assign(256, std::string());
    SDF::Obj* enc = font_dict->FindObj("Encoding");
    SDF::Obj* diffs = enc && enc->IsDict() ? enc->FindObj("Differences") : nullptr;
    if (diffs && diffs->IsArray()) {
      UInt32 code = 0;
      for (UInt32 i = 0; i < diffs->Size(); ++i) {
        SDF::Obj* d = diffs->GetAt(i);
        if (!d) continue;
        if (d->IsNumber()) code = static_cast<UInt32>(SDF::ToUnsignedOr(d->GetNumber(), 256, 256));
        else if (d->IsName() && code < 256) m_glyph_names[code++] = d->GetName();
      }
    }
  }
  if (SDF::Obj* tu = font_dict->FindObj("ToUnicode"); tu && tu->IsStream()) ParseCMap(ReadStreamBytes(tu), *this, true);
}

Font::Font(SDF::Obj* font_dict) {
  if (font_dict && !font_dict->IsFree() && font_dict->IsDict()) mp_impl = std::make_shared<FontImpl>(font_dict);
}

#define ZEL_CHECK_FONT() ZEL_VERIFY(mp_impl, "Bad font")

Font::Type Font::GetType() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_type;
}

bool Font::IsSimple() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_type != e_Type0;
}

bool Font::IsHorizontalMode() const {
  ZEL_CHECK_FONT();
  return !mp_impl->m_vertical;
}

Int32 Font::GetStandardType1FontType() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_standard;
}

double Font::GetWidth(UInt32 code) const {
  ZEL_CHECK_FONT();
  const FontImpl& f = *mp_impl;
  if (f.m_type == e_Type0) {
    auto it = f.m_cid_widths.find(code);
    return it != f.m_cid_widths.end() ? it->second : f.m_default_width;
  }
  if (code >= f.m_first_char && code - f.m_first_char < f.m_widths.size()) return f.m_widths[code - f.m_first_char];
  return f.m_missing_width;
}

void Font::GetVerticalAdvance(UInt32 code, double& w1, double& vx, double& vy) const {
  ZEL_CHECK_FONT();
  w1 = mp_impl->m_dw2_w1;
  vx = GetWidth(code) / 2;
  vy = mp_impl->m_dw2_vy;
}

Int32 Font::MapToCID(const Byte* data, UInt32 length, UInt32& code) const {
  ZEL_CHECK_FONT();
  code = 0;
  if (length == 0) return 1;
  const FontImpl& f = *mp_impl;
  if (f.m_type != e_Type0) {
    code = data[0];
    return 1;
  }
  if (!f.m_code_ranges.empty()) {
    // The shortest codespace range that holds the leading bytes wins.
    for (const FontImpl::CodeRange& r : f.m_code_ranges) {
      if (static_cast<UInt32>(r.bytes) > length) continue;
      UInt32 v = 0;
      for (Int32 i = 0; i < r.bytes; ++i) v = (v << 8) | data[i];
      if (v >= r.lo && v <= r.hi) {
        code = v;
        return r.bytes;
      }
    }
    const Int32 n = std::min<Int32>(f.m_code_ranges.front().bytes, static_cast<Int32>(length));
    for (Int32 i = 0; i < n; ++i) code = (code << 8) | data[i];
    return f.m_code_ranges.front().bytes;
  }
  // Predefined CMaps: two-byte codes.
  code = static_cast<UInt32>(data[0]) << 8;
  if (length > 1) code |= data[1];
  return 2;
}

Int32 Font::MapToUnicode(UInt32 code, Unicode* out, Int32 capacity, bool fallback) const {
  ZEL_VERIFY(mp_impl, "Bad font");
  if (capacity <= 0) return 0;
  auto it = mp_impl->m_to_unicode.find(code);
  if (it != mp_impl->m_to_unicode.end()) {
    const Int32 n = std::min<Int32>(capacity, static_cast<Int32>(it->second.size()));
    std::copy(it->second.begin(), it->second.begin() + n, out);
    return n;
  }
  if (!fallback) return 0;
  if (code > 0xFFFF) return 0;
  out[0] = static_cast<Unicode>(code);
  return 1;
}

UInt32 Font::MapToCharcode(Unicode unit) const {
  ZEL_CHECK_FONT();
  for (const auto& [code, units] : mp_impl->m_to_unicode)
    if (units.size() == 1 && units[0] == unit) return code;
  return unit;
}

double Font::GetAscent() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_ascent;
}

double Font::GetDescent() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_descent;
}

Common::Rect Font::GetBBox() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_bbox;
}

Common::Matrix2D Font::GetType3FontMatrix() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_font_matrix;
}

SDF::Obj* Font::GetType3GlyphStream(UInt32 code) const {
  ZEL_CHECK_FONT();
  ZEL_VERIFY(code < 256, "Invalid charcode");
  const FontImpl& f = *mp_impl;
  if (f.m_type != e_Type3 || !f.mp_char_procs || code >= f.m_glyph_names.size() || f.m_glyph_names[code].empty())
    return nullptr;
  SDF::Obj* g = f.mp_char_procs->FindObj(SDF::Name(f.m_glyph_names[code].c_str()));
  return g && g->IsStream() ? g : nullptr;
}

SDF::Obj* Font::GetResourceDict() const {
  ZEL_CHECK_FONT();
  return mp_impl->mp_resources;
}

SDF::Obj* Font::GetSDFObj() const { return mp_impl ? mp_impl->mp_dict : nullptr; }

std::string Font::GetName() const {
  ZEL_CHECK_FONT();
  return mp_impl->m_base_font;
}

}  // namespace PDF
}  // namespace zel
