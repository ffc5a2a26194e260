#include "converter/TextWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/FontOutput.h"
#include "converter/StyleRecord.h"
#include "converter/StyleSheet.h"

namespace zel {
namespace dravik {

namespace {

constexpr double kZero = 2.220446049250313e-16;  // 2^-52
constexpr double kPi = 3.1415926535;

struct RunChar {
  UInt32 code;
  double x;
  double y;
  UInt8 bytes;
};

std::vector<RunChar> ReadChars(PDF::Element& run) {
  std::vector<RunChar> chars;
  for (PDF::CharCodeIterator it = run.GetCharIterator(), end = run.GetCharIteratorEnd(); it != end; ++it) {
    chars.push_back(RunChar{static_cast<UInt32>(it.char_code), it.x, it.y,
                            static_cast<UInt8>(it.bytes > 0 && it.bytes < 256 ? it.bytes : 1)});
  }
  return chars;
}

bool SameMatrix(const Common::Matrix2D& a, const Common::Matrix2D& b) {
  return a.m_a == b.m_a && a.m_b == b.m_b && a.m_c == b.m_c && a.m_d == b.m_d && a.m_h == b.m_h && a.m_v == b.m_v;
}

// The pattern matrix of a run: the text matrix's unit square, turned so
// that its left edge stands upright.
Common::Matrix2D RunPatternMatrix(const Common::Matrix2D& tm) {
  Common::Point p[4] = {tm.Mult(Common::Point{-1, 1}), tm.Mult(Common::Point{1, 1}), tm.Mult(Common::Point{1, -1}),
                        tm.Mult(Common::Point{-1, -1})};
  if (p[0].x > p[1].x) {
    std::swap(p[0], p[1]);
    std::swap(p[2], p[3]);
  }
  if (p[3].y > p[0].y) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
  const double dx = p[3].x - p[0].x, dy = p[3].y - p[0].y;
  const double len = std::sqrt(dx * dx + dy * dy);
  double angle = len > 0 ? kPi - std::acos(std::clamp(dy / len, -1.0, 1.0)) : 0;
  if (std::fabs(angle) < 1e-6) angle = 0;
  if (dx < 0) angle = -angle;
  if (dy < 0) angle = -angle;
  const Common::Matrix2D first(1, 0, 0, -1, -tm.m_h, tm.m_v);
  const Common::Matrix2D rotation(std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), 0, 0);
  return rotation * first;
}

// A character that reads as white space (or as nothing, which is written
// as a space).
bool IsBlankText(const plomrik::MappedChar& mc) {
  if (mc.needs_private) return false;
  if (mc.unicode.empty()) return true;
  if (mc.unicode.size() != 1) return false;
  const UInt16 u = mc.unicode[0];
  return u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0D || u == 0xA0 || u == 0x3000 || (u >= 0x2000 && u <= 0x200B);
}

// Characters of the scripts that are set in columns: CJK ideographs, kana,
// their punctuation and full-width forms.
bool IsIdeographicText(const plomrik::MappedChar& mc) {
  if (mc.unicode.size() != 1) return false;
  const UInt16 u = mc.unicode[0];
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
         (u >= 0xFF00 && u <= 0xFFEF);
}

void WriteCharText(ConverterState& state, const std::vector<UInt16>& units) {
  state.Writer().WriteString(UnicodeTextForXml(units, state.m_glyph_hex).c_str());
}

}  // namespace

TextObjectWriter::TextObjectWriter(ConverterState& state)
    : m_state(state), m_individual(state.m_individual_char_placement) {}

bool TextObjectWriter::Run(PDF::Element& run) {
  PDF::Element* e = &run;
  ConverterState& state = m_state;
  Filters::FilterWriter& w = state.Writer();
  PDF::ElementReader& reader = state.m_reader;
  if (e->GetTextDataSize() < 1) return false;

  const Common::Matrix2D tm = e->GetTextMatrix();
  const double m = std::sqrt(tm.m_b * tm.m_b + tm.m_d * tm.m_d);
  if (!(m > 0) || !std::isfinite(m)) return false;
  PDF::GState* gs = e->GetGState();
  // Horizontal scaling narrows or widens the glyphs themselves, not only
  // their advances: the element's x axis is scaled by it, and the x
  // positions, which already carry it, are written in the scaled axis.
  double th = gs->GetHorizontalScale() / 100.0;
  if (!std::isfinite(th) || std::fabs(th) < 1e-6 || std::fabs(th) > 1e6) th = 1;
  const Common::Matrix2D norm(th * tm.m_a / m, th * tm.m_b / m, tm.m_c / m, tm.m_d / m, tm.m_h, tm.m_v);

  const Int32 rm = gs->GetTextRenderMode();
  const double font_size = gs->GetFontSize();
  const bool clip_starts = rm == 7 && m_previous_render_mode != 7 && m_clip_id == 0;
  const Common::Matrix2D flip(1, 0, 0, -1, 0, 0);
  const bool plain_run = font_size > 0;
  // A run whose matrix differs from the open element's only in its origin
  // (text placed with one Tm per word or per character) continues the
  // element, its positions moved by the difference of the origins in the
  // element's own axes: the picture is the same, and the characters of a
  // word stay one word for whoever reads the text.
  double shift_x = 0, shift_y = 0;
  bool continues = !m_nothing_written && SameMatrix(norm, m_previous_matrix);
  if (!continues && !m_nothing_written && !m_individual && !clip_starts && m_open_plain && plain_run &&
      norm.m_a == m_previous_matrix.m_a && norm.m_b == m_previous_matrix.m_b && norm.m_c == m_previous_matrix.m_c &&
      norm.m_d == m_previous_matrix.m_d) {
    const double det = norm.m_a * norm.m_d - norm.m_b * norm.m_c;
    const double eh = tm.m_h - m_previous_matrix.m_h, ev = tm.m_v - m_previous_matrix.m_v;
    if (std::fabs(det) > 1e-9) {
      shift_x = (norm.m_d * eh - norm.m_c * ev) / det;
      shift_y = (norm.m_a * ev - norm.m_b * eh) / det;
      continues = std::isfinite(shift_x) && std::isfinite(shift_y);
    }
    if (!continues) shift_x = shift_y = 0;
  }
  if (!continues || clip_starts) {
    if (!m_individual && !m_nothing_written) w.WriteString("</text>\n");
    if (clip_starts) {
      m_clip_id = ++state.m_page.clip_counter;
      state.WriteFormatted("<clipPath id=\"clp%d\" clip-rule=\"nonzero\">\n", m_clip_id);
    }
    if (!m_individual) {
      w.WriteString("<text");
      m_previous_matrix = norm;
      state.WriteTransform(font_size < 0 ? norm : norm * flip);
      w.WriteString(">");
      m_open_plain = plain_run;
    }
    m_have_previous_end = false;
  }
  m_previous_render_mode = rm;
  if (!m_individual) w.WriteString("<tspan");

  // Font registration.
  PDF::Font font = gs->GetFont();
  SDF::Obj* font_object = font.GetSDFObj();
  ZEL_VERIFY(font_object, "Bad font");
  if (!state.m_unicode && font_object->IsDict() && font_object->FindObj("ToUnicode"))
    font_object->Erase("ToUnicode");
  CssFontNames names = GetCSSFontNames(font);
  if (!state.m_svg_fonts) {
    names.style = "normal";
    names.weight = "normal";
  }
  plomrik::FontTables& fonts = state.m_font_tables;
  SDF::Obj* page_resources = state.m_current_page.IsValid() ? state.m_current_page.GetResourceDict() : nullptr;
  const std::string family =
      fonts.RegisterFont(font_object, names.quoted, page_resources, state.m_preserve_font_names, state.m_unicode);
  plomrik::XPSFont& xps = *fonts.FindFont(font_object);
  const bool vertical = !font.IsHorizontalMode();

  // Text style.
  StyleRecord& style = *state.m_page.current_style;
  SetLetterSpacing(style, gs->GetCharSpacing() * m);
  SetWordSpacing(style, gs->GetWordSpacing() * m);
  SetFontSize(style, std::fabs(font_size * m));
  SetFontFace(style, state.m_fonts ? family.c_str() : names.family.c_str(), names.style.c_str(),
              names.weight.c_str());
  Int32 stroke_pattern = 0, fill_pattern = 0;
  UpdateFillStyle(style, reader, *e, state.m_page.fill_classes, false, &state.m_page.pattern_counter, &stroke_pattern,
                  &fill_pattern, nullptr);
  UpdateStrokeStyle(style, reader, *e, state.m_page.stroke_classes);
  UpdateTextStyle(style, reader, *e, state.m_page.text_classes);

  std::vector<RunChar> chars = ReadChars(*e);
  if (th != 1)
    for (RunChar& c : chars) c.x /= th;
  if (shift_x != 0 || shift_y != 0) {
    for (RunChar& c : chars) {
      c.x += shift_x / m;
      c.y += shift_y / m;
    }
  }
  if (chars.empty()) {
    if (!m_individual) w.WriteString("></tspan>");
    m_nothing_written = false;
    return true;
  }

  // Placement.
  bool full_x = state.m_char_placement || vertical;
  if (!full_x && std::fabs(gs->GetWordSpacing()) > kZero) {
    for (const RunChar& c : chars) {
      const plomrik::MappedChar mc = xps.MapCharCode(c.code, c.bytes);
      const bool viewer_space = mc.unicode.size() == 1 && mc.unicode[0] == 0x20;
      const bool pdf_space = c.code == 32 && c.bytes == 1;
      if (viewer_space != pdf_space) {
        full_x = true;
        break;
      }
    }
  }

  // A break from the end of the previous run, when neither side is white
  // space already. On the same baseline (a shift by less than half the
  // larger font size, as of a superscript, keeps it) a word gap, the first
  // character standing further right than a tenth of the font size (the
  // smallest gap that text extraction reads as a word break), gets a space
  // at the end of the previous run; a new line, or a step back left, gets
  // one under the first character, where it draws nothing. In vertical
  // writing a new column gets one under its first character. Ideographs
  // stacked one under the other at the same x make a column of one line,
  // as vertical text set with a horizontal font does.
  bool gap_space = false;
  double gap_x = 0;
  const plomrik::MappedChar first = xps.MapCharCode(chars[0].code, chars[0].bytes);
  if (!m_individual && full_x && font_size > 0 && m_have_previous_end && !m_previous_ends_blank && !IsBlankText(first)) {
    const double em = font_size * m;
    const double x0 = chars[0].x * m;
    if (vertical) {
      if (std::fabs(x0 - m_previous_x) > 0.5 * em) {
        gap_space = true;
        gap_x = x0;
      }
    } else if (m_previous_ends_ideograph && IsIdeographicText(first) && std::fabs(x0 - m_previous_x) <= 0.25 * em &&
               std::fabs(chars[0].y * m - m_previous_y) <= 1.5 * em) {
    } else if (std::fabs(chars[0].y * m - m_previous_y) > 0.5 * std::max(em, m_previous_em) || x0 < m_previous_end_x - em) {
      gap_space = true;
      gap_x = x0;
    } else if (x0 - m_previous_end_x > 0.1 * em) {
      gap_space = true;
      gap_x = m_previous_end_x;
    }
  }

  Int32 leading_spaces = 0;
  if (!m_individual) {
    bool leading = true, after_space = true, needs_preserve = gap_space;
    for (const RunChar& c : chars) {
      const plomrik::MappedChar mc = xps.MapCharCode(c.code, c.bytes);
      if (mc.needs_private) leading = false;
      if (mc.unicode.size() != 1) {
        leading = false;
        after_space = false;
      } else if (mc.unicode[0] == 0x0A) {
        needs_preserve = true;
      } else if (mc.unicode[0] == 0x20 || mc.unicode[0] == 0x09) {
        if (leading) ++leading_spaces;
        if (after_space) needs_preserve = true;
        after_space = true;
      } else {
        leading = false;
        after_space = false;
      }
      if (!leading && needs_preserve) break;
    }
    if (after_space || needs_preserve) w.WriteString(" xml:space=\"preserve\"");

    if (gap_space) state.WriteFormatted(" x=\"%.5g,%.5g", gap_x, chars[0].x * m);
    else state.WriteFormatted(" x=\"%.5g", chars[0].x * m);
    if (full_x)
      for (std::size_t i = 1; i < chars.size(); ++i) state.WriteFormatted(",%.5g", chars[i].x * m);
    // Type 3 positions are text-space positions like any other font's, so
    // they are flipped with the element like any other font's.
    const bool keep_y = font_size < 0;
    state.WriteFormatted("\" y=\"%.5g", keep_y ? chars[0].y * m : 0.0 - chars[0].y * m);
    if (vertical && gap_space) state.WriteFormatted(",%.5g", keep_y ? chars[0].y * m : 0.0 - chars[0].y * m);
    // Every y of a column goes the way of its first one: an element of a
    // negative font size is not flipped, so none of its y is negated.
    if (vertical)
      for (std::size_t i = 1; i < chars.size(); ++i)
        state.WriteFormatted(",%.5g", keep_y ? chars[i].y * m : 0.0 - chars[i].y * m);
    w.WriteString("\"");
    WriteClassAttribute(style, w, true, true, true);
    w.WriteString(">");
    if (gap_space) w.WriteUChar(' ');
  }

  // Characters.
  for (const RunChar& c : chars) {
    const plomrik::MappedChar mc = xps.MapCharCode(c.code, c.bytes);
    if ((state.m_unicode || !state.m_fonts) && !mc.needs_private && mc.unicode.empty()) {
      w.WriteUChar(' ');
      fonts.RecordUsedGlyph(font_object, c.code, {0x20});
      return false;
    }
    if (m_individual) {
      Common::Matrix2D place = norm * Common::Matrix2D(1, 0, 0, 1, c.x * m, c.y * m);
      if (font_size > 0) place = place * flip;
      w.WriteString("<text");
      state.WriteTransform(place);
      WriteClassAttribute(style, w, true, true, true);
      w.WriteString(">\n");
    }
    if (mc.needs_private) {
      std::vector<UInt16> units;
      AppendCodePoint(units, mc.output_char);
      WriteCharText(state, units);
      fonts.RecordUsedGlyph(font_object, c.code, units);
    } else if (leading_spaces > 0) {
      w.WriteString("&#160;");
      --leading_spaces;
    } else {
      WriteCharText(state, mc.unicode);
      fonts.RecordUsedGlyph(font_object, c.code, mc.unicode);
    }
    if (m_individual) w.WriteString("</text>\n");
  }
  if (!m_individual) w.WriteString("</tspan>");
  {
    double end_x = 0, end_y = 0;
    e->GetTextEndPoint(end_x, end_y);
    m_have_previous_end = std::isfinite(end_x);
    m_previous_end_x = end_x / th * m + shift_x;
    m_previous_em = std::fabs(font_size * m);
    m_previous_x = chars.back().x * m;
    m_previous_y = chars.back().y * m;
    const plomrik::MappedChar last = xps.MapCharCode(chars.back().code, chars.back().bytes);
    m_previous_ends_blank = IsBlankText(last);
    m_previous_ends_ideograph = IsIdeographicText(last);
  }

  // Pattern fill.
  if (rm != 1 && rm != 3 && gs->GetFillColorSpace().GetType() == PDF::ColorSpace::e_pattern) {
    w.WriteString("\n");
    const Common::Matrix2D pattern_matrix = RunPatternMatrix(tm);
    PDF::ColorSpace base = gs->GetFillColorSpace().GetBaseColorSpace();
    if (base.IsValid()) {
      ColorPt rgb;
      base.Convert2RGB(gs->GetFillColor(), rgb);
      WritePattern(state, *gs, true, fill_pattern, &pattern_matrix, &rgb, nullptr);
    } else {
      WritePattern(state, *gs, true, fill_pattern, &pattern_matrix, nullptr, nullptr);
    }
  }

  m_nothing_written = false;
  return true;
}

void TextObjectWriter::End(PDF::Element* text_end) {
  ConverterState& state = m_state;
  Filters::FilterWriter& w = state.Writer();
  PDF::ElementReader& reader = state.m_reader;
  if (!m_nothing_written) {
    if (!m_individual) w.WriteString("</text>\n");
    if (m_clip_id) {
      w.WriteString("</clipPath>\n");
      state.WriteFormatted("<g clip-path=\"url(#clp%d)\">\n", m_clip_id);
      state.m_page.groups.AddGroup();
    }
  }
  if (state.m_page.current_style && text_end)
    UpdateStrokeStyle(*state.m_page.current_style, reader, *text_end, state.m_page.stroke_classes);
}

}  // namespace dravik
}  // namespace zel
