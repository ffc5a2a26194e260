/*
 * Turns shaped glyph records into text elements and text elements into PDF content operators.
 * WriteGlyphRun walks the records once, decides where a Span opens, positions each glyph by a
 * matrix or by an adjustment relative to the glyph before it, and hands the elements to the
 * state's writer. TextContentWriter is one such writer: it appends operators to a string and
 * remembers the current font and size to avoid repeating them. Elements must arrive in order,
 * since an adjustment counts from where the previous glyph ended.
 */
#include "PDF/Font/GlyphRunWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/Exception.h"
#include "Common/GeometryHelpers.h"
#include "Common/UString.h"
#include "Common/Utf8.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font/FontCreate.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

using Common::AppendUtf8;

struct Vec {
  double x, y;
};
// Unit vectors of the four layout directions (y grows downwards).
constexpr Vec kDirections[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};


// Records `text` for a glyph code in the font's "__toUnicodeSup".
void RecordSupplement(const Font& font, UInt32 code, const std::string& text) {
  // Resolve follows a reference to the font dictionary itself; a font without one is skipped
  // silently.
  SDF::Obj* dict = font.GetSDFObj() ? font.GetSDFObj()->Resolve() : nullptr;
  if (!dict || !dict->IsDict()) return;
  SDF::Obj* sup = dict->FindObj("__toUnicodeSup");
  if (!sup || !sup->IsDict()) sup = dict->PutNew<SDF::Dict>("__toUnicodeSup");
  char key[16];
  // Keys are four hex digits, so code 0x1F is stored under "001F". The mask keeps a code to the
  // two bytes that a Type 0 glyph is written with.
  std::snprintf(key, sizeof key, "%04X", code & 0xFFFFu);
  sup->PutNew<SDF::Str>(key, reinterpret_cast<const Byte*>(text.data()), static_cast<UInt32>(text.size()));
}

void AppendNumber(std::string& out, double v) {
  if (std::fabs(v) < 1e-9) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s(buf);
  // Zeros are stripped only behind a decimal point; otherwise 100 would shrink to 1.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative such as -0.0000004 passes the first test but prints as "-0.000000", which is
  // cut to "-0".
  if (s == "-0") s = "0";
  out += s;
}

void AppendHex(std::string& out, const Byte* data, UInt32 size) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '<';
  for (UInt32 i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  out += '>';
}

// A name token with the characters outside regular ones escaped as #xx.
void AppendName(std::string& out, const char* name) {
  out += '/';
  for (const char* p = name; *p; ++p) {
    // The unsigned cast matters: a negative char would print as eight hex digits and not fit the
    // four-byte buffer. "A B" comes out as /A#20B.
    const Byte c = static_cast<Byte>(*p);
    if (c <= 32 || c >= 127 || std::strchr("#/()<>[]{}%", c)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Property dictionaries of marked content: names, numbers and strings.
void AppendProperties(std::string& out, SDF::Obj* props) {
  out += "<<";
  for (auto it = props->DictBegin(); it != props->DictEnd(); ++it) {
    AppendName(out, it->first->GetName());
    out += ' ';
    SDF::Obj* v = it->second->Resolve();
    if (v && v->IsString()) {
      AppendHex(out, v->GetBuffer(), v->Size());
    } else if (v && v->IsName()) {
      AppendName(out, v->GetName());
    } else if (v && v->IsNumber()) {
      AppendNumber(out, v->GetNumber());
    } else {
      out += "null";
    }
  }
  out += ">>";
}

}  // namespace

UInt32 WriteGlyphRun(GlyphRunState& state, const std::vector<FontSupport::ShapedGlyph>& records) {
  ZEL_VERIFY(state.builder && state.writer, "No element writer");
  ZEL_VERIFY(state.font.IsValid(), "Bad font");
  // `d` points along the run and `p` is the next direction in the table, at a right angle to it.
  // For direction 2 these are (1,0) and (0,1).
  const Int32 dir = state.direction & 3;
  const Vec d = kDirections[dir];
  const Vec p = kDirections[(dir + 1) & 3];
  const size_t n = records.size();
  // These three serve as divisors below and must not be zero.
  const double s = state.size;
  const double t = state.cross_size;
  const double hs = state.horizontal_scaling;
  // Detects runs laid out along x by their advances although the direction is not rightward. The
  // first two records decide: with an advance of 200, a second x of 210 is off by 10, below the
  // limit of 20, so the run counts as such and its positions are turned below.
  const bool advance_placed = dir != 2 && n >= 2 &&
                              std::fabs(static_cast<double>(records[1].x) - records[0].x - records[0].advance) <
                                  0.1 * records[0].advance;
  const double last_x = n ? records[n - 1].x : 0;
  const double sigma = dir <= 1 ? -1 : 1;
  const double per_unit = dir % 2 == 0 ? 0.025 * 1000 / (s * hs) : 0.025 * 1000 / hs;
  const bool type0 = state.font.GetType() == Font::e_Type0;

  UInt32 written = 0;
  // Counts every element, so an empty run still answers 2, for text begin and text end.
  auto write = [&](Element* e) {
    state.writer->WriteElement(e);
    ++written;
  };
  write(state.builder->CreateTextBegin());

  UInt32 span_left = 0;  // glyphs still inside the open span
  bool has_prev = false;
  UInt32 prev_code = 0;
  double prev_across = 0, prev_main = 0, carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const FontSupport::ShapedGlyph& r = records[i];
    if (r.glyph == -1) continue;
    const UInt32 code = static_cast<UInt32>(r.glyph);
    bool opened = false;
    if (span_left == 0) {
      std::string text;
      size_t k = i;
      // Collects clusters, each a record with a code point followed by records with 0.
      // Neighbouring clusters join: A 0 B 0 C yields one span with the text "AB", and C stays
      // outside because no 0 follows it.
      while (k < n) {
        if (records[k].unicode == 0) {
          ++k;
          continue;
        }
        if (k + 1 < n && records[k + 1].unicode == 0) {
          AppendUtf8(text, static_cast<UInt32>(records[k].unicode));
          ++k;
          continue;
        }
        break;
      }
      if (k > i) {
        UInt32 further = 0;
        for (size_t j = i + 1; j < k && j < n; ++j)
          if (records[j].glyph != -1) ++further;
        auto* props = new SDF::Dict();
        props->PutNew<SDF::Str>("ActualText", UString::FromUtf8StdString(text));
        write(state.builder->CreateMarkedContentBegin("Span", props, true));
        // Counts the drawn glyphs, this one included. Records with glyph -1 are skipped by the
        // main loop and never decrement the counter, so counting them would leave the span open
        // too long.
        span_left = further + 1;
        opened = true;
      }
    }
    if (!opened && span_left == 0 && r.count != 1 && state.font.GetImpl() && !state.no_unicode_recording &&
        type0) {
      Unicode units[8];
      Int32 count = 0;
      // Recorded only when the font cannot map the code itself. The code points of directly
      // following -1 records belong to the same glyph: an "fi" ligature with 'i' on the next
      // record is stored as "fi".
      if (!state.font.MapToUnicode(code, units, 8, count, true)) {
        std::string text;
        AppendUtf8(text, static_cast<UInt32>(r.unicode));
        for (size_t j = i + 1; j < n && records[j].glyph == -1; ++j)
          AppendUtf8(text, static_cast<UInt32>(records[j].unicode));
        RecordSupplement(state.font, code, text);
      }
    }

    double x = r.x, y = r.y;
    if (advance_placed) {
      // Turns the run into its real direction and shifts it back by the last x. For direction 3 a
      // record (x, y) becomes (-y, x - last_x), so the last glyph on the line ends up at 0.
      const double nx = d.x * x + p.x * y - last_x * d.x;
      const double ny = d.y * x + p.y * y - last_x * d.y;
      x = nx;
      y = ny;
    }
    // 0.025 turns the 1/40 units into whole ones. Dividing by the sizes suits the translation,
    // which is applied ahead of the run's matrix; the minus sign flips the downward axis.
    const double along = 0.025 * (x * d.x + y * d.y) / s;
    const double across = -0.025 * (x * p.x + y * p.y) / t;
    const double main = dir % 2 == 1 ? y : x;

    Byte bytes[2];
    UInt32 length = 1;
    // Type 0 codes are written as two bytes, high byte first.
    if (type0) {
      bytes[0] = static_cast<Byte>(code >> 8);
      bytes[1] = static_cast<Byte>(code & 0xFF);
      length = 2;
    } else {
      bytes[0] = static_cast<Byte>(code & 0xFF);
    }
    Element* e = state.builder->CreateTextRun(bytes, length, state.font, 1);
    if (has_prev && across == prev_across) {
      // Adds the previous glyph's width minus the distance really moved, in thousandths. With s =
      // 10 and hs = 1, per_unit is 2.5; a width of 500 and a step of 180 give 50, and a positive
      // adjustment pulls the glyph back.
      carry += state.font.GetWidth(prev_code) - std::nearbyint(sigma * (main - prev_main)) * per_unit;
      const double adj = Common::RoundHalfAway(carry);
      if (adj != 0) {
        e->SetPosAdjustment(adj);
        // The rounding remainder is kept for the next glyph, so errors do not add up: 0.4 twice
        // makes 0.8, which then yields 1 and leaves -0.2.
        carry -= adj;
      } else {
        e->SetPosAdjustment(0);
      }
    } else {
      // The first glyph, or one on another baseline, gets an absolute matrix. The carry restarts,
      // since earlier rounding no longer matters.
      Common::Matrix2D m = state.matrix;
      m.PreTranslate(along, across);
      e->SetTextMatrix(m);
      e->SetPosAdjustment(0);
      carry = 0;
      prev_across = across;
    }
    write(e);
    has_prev = true;
    prev_code = code;
    prev_main = main;
    if (span_left > 0 && --span_left == 0) write(state.builder->CreateMarkedContentEnd());
  }
  write(state.builder->CreateTextEnd());
  return written;
}

std::string TextContentWriter::FontResourceName(const Font& font) {
  SDF::Obj* obj = font.GetSDFObj();
  SDF::Indirect* ind = obj ? obj->GetOwnerIndirect() : nullptr;
  ZEL_VERIFY(ind, "Only indirect fonts can be named in resources");
  const UInt32 num = ind->GetObjNum();
  // Keyed by object number, so different Font handles to one indirect object share a resource
  // name. Names run F1, F2 and so on in order of first use.
  if (auto it = m_font_names.find(num); it != m_font_names.end()) return it->second;
  const std::string name = "F" + std::to_string(m_font_names.size() + 1);
  m_font_names[num] = name;
  SDF::Obj* fonts = mp_resources->FindObj("Font");
  if (!fonts || !fonts->IsDict()) fonts = mp_resources->PutNew<SDF::Dict>("Font");
  fonts->Put(name.c_str(), ind);
  return name;
}

void TextContentWriter::WriteElement(Element* element) {
  if (!element) return;
  switch (element->GetType()) {
    case Element::e_text_begin:
      m_content += "BT\n";
      m_in_text = true;
      // Forgetting the font makes the first text of each text object write its own Tf.
      mp_font = nullptr;
      m_size = -1;
      break;
    case Element::e_text_end:
      m_content += "ET\n";
      m_in_text = false;
      break;
    case Element::e_marked_content_begin: {
      SDF::Obj* tag = element->GetMCTag();
      AppendName(m_content, tag && tag->IsName() ? tag->GetName() : "Span");
      if (SDF::Obj* props = element->GetMCPropertyDict(); props && props->IsDict()) {
        m_content += ' ';
        AppendProperties(m_content, props);
        m_content += " BDC\n";
      } else {
        m_content += " BMC\n";
      }
      break;
    }
    case Element::e_marked_content_end:
      m_content += "EMC\n";
      break;
    case Element::e_text: {
      GState* gs = element->GetGState();
      const Font font = gs ? gs->GetFont() : Font();
      // Also protects the uses of `gs` below, since a missing graphics state gives an invalid font
      // here.
      ZEL_VERIFY(font.IsValid(), "Bad font");
      if (font.GetSDFObj() != mp_font || gs->GetFontSize() != m_size) {
        AppendName(m_content, FontResourceName(font).c_str());
        m_content += ' ';
        AppendNumber(m_content, gs->GetFontSize());
        m_content += " Tf\n";
        mp_font = font.GetSDFObj();
        m_size = gs->GetFontSize();
      }
      // The matrix must be written before the show operator, because Tm sets the position where
      // the string starts.
      if (element->HasTextMatrix()) {
        const Common::Matrix2D m = element->GetTextMatrix();
        for (double v : {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v}) {
          AppendNumber(m_content, v);
          m_content += ' ';
        }
        m_content += "Tm\n";
      }
      const Byte* data = element->GetTextData();
      const UInt32 size = static_cast<UInt32>(std::max(element->GetTextDataSize(), 0));
      // The used codes, for the subset made at save time.
      SDF::Obj* dict = font.GetSDFObj();
      for (UInt32 pos = 0; pos < size;) {
        UInt32 code = 0;
        // Advances by at least one byte even when the mapping reports none, so the loop ends on
        // any input.
        const Int32 used = std::max(font.MapToCID(data + pos, size - pos, code), 1);
        RecordUsedCode(dict, code, static_cast<UInt32>(used));
        pos += static_cast<UInt32>(used);
      }
      const double adj = element->GetPosAdjustment();
      // An adjustment placed ahead of the string in a TJ array shifts this glyph before it is
      // drawn. Both 0 and -999 lead to a plain Tj.
      if (adj != 0 && adj != -999) {
        m_content += '[';
        AppendNumber(m_content, adj);
        m_content += ' ';
        AppendHex(m_content, data, size);
        m_content += "] TJ\n";
      } else {
        AppendHex(m_content, data, size);
        m_content += " Tj\n";
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
