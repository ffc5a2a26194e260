#include "PDF/Font/SimpleFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {
constexpr const char* kSource = "PDF/Font/SimpleFont";
}

SimpleFont::SimpleFont(SDF::Obj* font_dict) : FontImpl(font_dict) {}

SimpleFont::~SimpleFont() = default;

const char* SimpleFont::OwnName(const char* name) {
  m_glyph_names.emplace_back(name);
  return m_glyph_names.back().c_str();
}

void SimpleFont::CopyEncoding(const char* const* table) {
  for (Int32 i = 0; i < 256; ++i) m_encoding[i] = table ? table[i] : nullptr;
}

double SimpleFont::GetWidth(UInt32 code, const UInt32*) { return code < 256 ? m_widths[code] : 0; }

double SimpleFont::GetMaxWidth() {
  double m = 0;
  for (double w : m_widths) m = std::max(m, w);
  return m;
}

bool SimpleFont::ReadBaseEncoding() {
  CopyEncoding(nullptr);
  SDF::Obj* enc = mp_font_dict ? mp_font_dict->FindObj("Encoding") : nullptr;
  if (!enc) return false;
  const char* name = nullptr;
  if (enc->IsDict()) {
    SDF::Obj* base = enc->FindObj("BaseEncoding");
    if (!base || !base->IsName()) return false;
    name = base->GetName();
  } else if (enc->IsName()) {
    name = enc->GetName();
  } else {
    return false;
  }
  Int32 type = 0;
  if (!std::strcmp(name, "MacRomanEncoding")) type = 3;
  else if (!std::strcmp(name, "MacExpertEncoding")) type = 4;
  else if (!std::strcmp(name, "WinAnsiEncoding")) type = 2;
  else if (!std::strcmp(name, "StandardEncoding")) type = 1;
  else return false;
  CopyEncoding(GetBaseEncodingTable(type));
  m_encoding_type = type;
  return true;
}

bool SimpleFont::AddEncodingDifferences() {
  SDF::Obj* enc = mp_font_dict ? mp_font_dict->FindObj("Encoding") : nullptr;
  if (!enc || !enc->IsDict()) return false;
  SDF::Obj* diffs = enc->FindObj("Differences");
  if (!diffs) return false;
  if (diffs->IsArray()) {
    Int64 c = 0;
    const UInt32 n = diffs->Size();
    for (UInt32 i = 0; i < n; ++i) {
      SDF::Obj* e = diffs->GetAt(i);
      if (e && e->IsNumber()) {
        c = std::abs(static_cast<Int64>(NumberToInt(e->GetNumber())));
      } else if (e && e->IsName()) {
        if (c <= 255) m_encoding[c] = OwnName(e->GetName());
        ++c;
      } else {
        throw Common::Exception("false", __LINE__, kSource, "AddEncodingDifferences",
                                "Font has invalid encoding differences.");
      }
    }
  }
  for (Int32 i = 0; i < 256; ++i)
    if (!m_encoding[i]) m_encoding[i] = kStandardEncoding[i];
  return true;
}

namespace {

// The widths one standard font takes under one built-in encoding, made
// once per run: fonts of generated appearances name the same few standard
// fonts page after page. A code whose glyph the table lacks holds NaN and
// takes the font's own missing width.
struct StandardWidthRow {
  std::atomic<bool> ready{false};
  const StandardWidthTable* table = nullptr;
  const char* const* encoding = nullptr;
  double widths[256] = {};
};

// Kind by built-in encoding: Standard, WinAnsi, MacRoman, MacExpert and the
// font's own (the symbol fonts').
constexpr Int32 kWidthRowEncodings = 5;
StandardWidthRow g_width_rows[kStandardFontCount][kWidthRowEncodings];
std::mutex g_width_rows_mutex;

void FillStandardWidths(const StandardWidthTable* table, const char* const* encoding, double* out) {
  double space = 0;
  const bool has_space = LookupGlyphWidth(table, "space", space);
  for (Int32 code = 0; code < 256; ++code) {
    double w = 0;
    if (encoding[code] && LookupGlyphWidth(table, encoding[code], w))
      out[code] = w;
    else if (has_space && (code == 0 || code == 9 || code == 10 || code == 12 || code == 13 || code == 32))
      out[code] = space;
    else
      out[code] = std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace

void SimpleFont::StandardFontWidths(const StandardWidthTable* table) {
  // A row serves only when every code names the very glyph-name strings of
  // a built-in table; encodings with differences or names of their own go
  // the long way.
  const char* const* source = nullptr;
  Int32 slot = -1;
  if (m_base14_type >= 0 && m_base14_type < kStandardFontCount) {
    const char* const* base = GetBaseEncodingTable(m_encoding_type);
    const char* const* own = GetBase14Font(m_base14_type).encoding;
    if (base && std::memcmp(m_encoding, base, sizeof m_encoding) == 0) {
      source = base;
      slot = m_encoding_type - 1;
    } else if (own && std::memcmp(m_encoding, own, sizeof m_encoding) == 0) {
      source = own;
      slot = kWidthRowEncodings - 1;
    }
  }
  double computed[256];
  const double* row = computed;
  if (slot >= 0 && slot < kWidthRowEncodings) {
    StandardWidthRow& r = g_width_rows[m_base14_type][slot];
    if (!r.ready.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(g_width_rows_mutex);
      if (!r.ready.load(std::memory_order_relaxed)) {
        FillStandardWidths(table, source, r.widths);
        r.table = table;
        r.encoding = source;
        r.ready.store(true, std::memory_order_release);
      }
    }
    // A width table installed again since the row was made is read afresh.
    if (r.table == table && r.encoding == source)
      row = r.widths;
    else
      FillStandardWidths(table, m_encoding, computed);
  } else {
    FillStandardWidths(table, m_encoding, computed);
  }
  for (Int32 code = 0; code < 256; ++code) m_widths[code] = std::isnan(row[code]) ? m_missing_width : row[code];
}

void SimpleFont::InitWidths() {
  for (double& w : m_widths) w = m_missing_width;
  Int32 first = IntEntry(mp_font_dict, "FirstChar", 0);
  Int32 last = IntEntry(mp_font_dict, "LastChar", 255);
  if (!(first >= 0 && first < 256 && last >= 0 && last < 256))
    throw Common::Exception("first_char>=0 && first_char<256 && last_char>=0 && last_char<256", __LINE__, kSource,
                            "InitWidths", "Font has invalid advance widths.");
  SDF::Obj* widths = mp_font_dict ? mp_font_dict->FindObj("Widths") : nullptr;
  if (widths && widths->IsArray()) {
    const Int64 n = widths->Size();
    if (n <= last - first) last = static_cast<Int32>(std::min<Int64>(first + n - 1, 255));
    for (Int32 code = first; code <= last; ++code) {
      SDF::Obj* w = widths->GetAt(static_cast<UInt32>(code - first));
      m_widths[code] = w && w->IsNumber() ? w->GetNumber() : 0;
    }
    return;
  }
  if (widths) {
    // Widths of the wrong type count as none.
    Common::OnSoftAssertion("Widths", __LINE__, kSource, "InitWidths", "Widths is not an array");
  }
  // A standard font without widths takes them from the built-in metrics;
  // outside the library's start-up and termination the generated table
  // stands in for the installed one.
  const StandardWidthTable* standard_widths = nullptr;
  if (m_base14_type != Font::e_null) {
    standard_widths = GetBase14Font(m_base14_type).widths;
    if (!standard_widths) standard_widths = &kStandardWidthTables[m_base14_type];
  }
  if (standard_widths) {
    StandardFontWidths(standard_widths);
    return;
  }
  if (LoadFont()) {
    const double upem = GetUnitsPerEm();
    const double s = FaceScale();
    for (UInt32 code = 0; code < 256; ++code) {
      FT::FreeTypeLock lock;
      if (FT_Load_Char(m_font_face, code, FT_LOAD_DEFAULT) != 0) continue;
      if (upem > 0) m_widths[code] = m_font_face->glyph->metrics.horiAdvance * s * 1000 / upem;
    }
    return;
  }
  if (!ChooseSubstitute(nullptr, 0)) return;
  for (UInt32 code = 0; code < 256; ++code) m_widths[code] = GetSubstGlyphWidth(code);
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
