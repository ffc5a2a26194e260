#include "converter/TextWriter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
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
#include "converter/FastFormat.h"
#include "converter/FontOutput.h"
#include "converter/FontTextRecord.h"
#include "converter/OutputCheckpoint.h"
#include "converter/StyleRecord.h"
#include "converter/StyleSheet.h"
#include "converter/TextBlock.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {

namespace {

constexpr double kZero = 2.220446049250313e-16;  // 2^-52
constexpr double kPi = 3.1415926535;
const Common::Matrix2D kFlip(1, 0, 0, -1, 0, 0);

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

// The options that decide what a font's text record holds.
UInt32 TextRecordOptions(const ConverterState& state) {
  return (state.m_fonts ? 1u : 0u) | (state.m_svg_fonts ? 2u : 0u) | (state.m_unicode ? 4u : 0u) |
         (state.m_glyph_hex ? 8u : 0u);
}

// The text the used-glyph table records for a code.
std::vector<UInt16> RecordedText(const CodeText& t, const CodeMapping& mapping) {
  std::vector<UInt16> units;
  if (t.blank)
    units.push_back(0x20);
  else if (t.needs_private)
    AppendCodePoint(units, mapping.output_char);
  else
    units.assign(mapping.units, mapping.units + mapping.unit_count);
  return units;
}

}  // namespace

struct TextObjectWriter::RunGeometry {
  Common::Matrix2D tm;
  // The text matrix scaled to unit height, horizontal scaling applied.
  Common::Matrix2D norm;
  // The height the matrix scaled by: every length written is scaled by it.
  double m = 1;
  // The horizontal scaling (1 when it is absurd).
  double th = 1;
  double font_size = 0;
  Int32 render_mode = 0;
  // Where the run's origin lies in the axes of the open `text` element
  // when it continues an element opened with another origin.
  double shift_x = 0;
  double shift_y = 0;
};

struct TextObjectWriter::GapSpace {
  bool wanted = false;
  // Where the space is placed.
  double x = 0;
};

// One character of a run: its code, where it stands (in the open element's
// units once the run is read) and its entry in the font's code table.
struct TextObjectWriter::RunChar {
  UInt32 code;
  double x;
  double y;
  UInt8 bytes;
  CodeText* text;
};

TextObjectWriter::TextObjectWriter(ConverterState& state)
    : m_state(state), m_individual(state.m_individual_char_placement) {}

TextObjectWriter::~TextObjectWriter() = default;

void TextObjectWriter::Begin() {
  m_individual = m_state.m_individual_char_placement;
  m_carry = Carry();
  m_space_disagrees = false;
  m_leading_spaces = 0;
  m_keeps_spacing = false;
  m_font = RunFont();
  m_baseline = NumberMemo();
}

bool TextObjectWriter::Run(PDF::Element& run) {
  if (run.GetTextDataSize() < 1) return false;
  RunGeometry g;
  if (!Measure(run, g)) return false;
  m_state.m_page.groups.BeginContent(m_state);
  OutputCheckpoint checkpoint(m_state);
  const Carry carry = m_carry;
  try {
    return WriteRun(run, g);
  } catch (const std::exception& e) {
    // A run whose font fails is left out; its changes stay for the next.
    if (!checkpoint.RollBack()) throw;
    m_carry = carry;
    ReportSkipped(m_state, "a text run", &e);
    return false;
  }
}

bool TextObjectWriter::WriteRun(PDF::Element& run, RunGeometry& g) {
  OpenTextElement(g);
  TextBlock out(m_state.Writer());
  if (!m_individual) out.PutLiteral("<tspan");
  const RunFont& font = UseFont(run);
  const Int32 fill_pattern = ApplyStyle(run, g, font);
  ReadChars(run, g, font);
  if (m_chars.empty()) {
    if (!m_individual) out.PutLiteral("></tspan>");
    out.Flush();
    m_carry.nothing_written = false;
    return true;
  }
  const bool full_x = NeedsFullXList(run, font);
  const bool vertical = font.text->vertical;
  const GapSpace gap = FindGapSpace(g, full_x, vertical);
  if (m_individual) {
    Int32 no_leading_spaces = 0;
    WriteChars(out, g, font, no_leading_spaces, 0, m_chars.size());
  } else {
    // A run too long for one element goes into several, each with the
    // positions of its own characters and the same style.
    Int32 leading_spaces = m_leading_spaces;
    for (std::size_t begin = 0; begin < m_chars.size();) {
      const std::size_t end = PieceEnd(begin, full_x || vertical);
      if (begin > 0) out.PutLiteral("</tspan><tspan");
      WriteTspanHead(out, g, full_x, vertical, begin == 0 ? gap : GapSpace(), begin, end);
      WriteChars(out, g, font, leading_spaces, begin, end);
      begin = end;
    }
    out.PutLiteral("</tspan>");
  }
  out.Flush();
  RememberRunEnd(run, g);
  WritePatternFill(run, g, fill_pattern);
  m_carry.nothing_written = false;
  return true;
}

bool TextObjectWriter::Measure(PDF::Element& run, RunGeometry& g) const {
  g.tm = run.GetTextMatrix();
  g.m = std::sqrt(g.tm.m_b * g.tm.m_b + g.tm.m_d * g.tm.m_d);
  if (!(g.m > 0) || !std::isfinite(g.m)) return false;
  PDF::GState* gs = run.GetGState();
  // Horizontal scaling narrows or widens the glyphs themselves, not only
  // their advances: the element's x axis is scaled by it, and the x
  // positions, which already carry it, are written in the scaled axis.
  g.th = gs->GetHorizontalScale() / 100.0;
  if (!std::isfinite(g.th) || std::fabs(g.th) < 1e-6 || std::fabs(g.th) > 1e6) g.th = 1;
  const Common::Matrix2D& tm = g.tm;
  g.norm = Common::Matrix2D(g.th * tm.m_a / g.m, g.th * tm.m_b / g.m, tm.m_c / g.m, tm.m_d / g.m, tm.m_h, tm.m_v);
  g.render_mode = gs->GetTextRenderMode();
  g.font_size = gs->GetFontSize();
  return true;
}

void TextObjectWriter::OpenTextElement(RunGeometry& g) {
  ConverterState& state = m_state;
  Filters::FilterWriter& w = state.Writer();
  const Common::Matrix2D& norm = g.norm;
  const bool clip_starts = g.render_mode == 7 && m_carry.previous_render_mode != 7 && m_carry.clip_id == 0;
  const bool plain_run = g.font_size > 0;
  // A run whose matrix differs from the open element's only in its origin
  // (text placed with one Tm per word or per character) continues the
  // element, its positions moved by the difference of the origins in the
  // element's own axes: the picture is the same, and the characters of a
  // word stay one word for whoever reads the text.
  bool continues = !m_carry.nothing_written && SameMatrix(norm, m_carry.previous_matrix);
  if (!continues && !m_carry.nothing_written && !m_individual && !clip_starts && m_carry.open_plain && plain_run &&
      norm.m_a == m_carry.previous_matrix.m_a && norm.m_b == m_carry.previous_matrix.m_b && norm.m_c == m_carry.previous_matrix.m_c &&
      norm.m_d == m_carry.previous_matrix.m_d) {
    const double det = norm.m_a * norm.m_d - norm.m_b * norm.m_c;
    const double eh = g.tm.m_h - m_carry.previous_matrix.m_h, ev = g.tm.m_v - m_carry.previous_matrix.m_v;
    if (std::fabs(det) > 1e-9) {
      g.shift_x = (norm.m_d * eh - norm.m_c * ev) / det;
      g.shift_y = (norm.m_a * ev - norm.m_b * eh) / det;
      continues = std::isfinite(g.shift_x) && std::isfinite(g.shift_y);
    }
    if (!continues) g.shift_x = g.shift_y = 0;
  }
  if (!continues || clip_starts) {
    if (!m_individual && !m_carry.nothing_written) w.WriteString("</text>\n");
    if (clip_starts) {
      m_carry.clip_id = ++state.m_page.clip_counter;
      state.WriteFormatted("<clipPath id=\"clp%d\" clip-rule=\"nonzero\">\n", m_carry.clip_id);
    }
    if (!m_individual) {
      w.WriteString("<text");
      m_carry.previous_matrix = norm;
      state.WriteTransform(g.font_size < 0 ? norm : norm * kFlip);
      w.WriteString(">");
      m_carry.open_plain = plain_run;
    }
    m_carry.have_previous_end = false;
  }
  m_carry.previous_render_mode = g.render_mode;
}

const TextObjectWriter::RunFont& TextObjectWriter::UseFont(PDF::Element& run) {
  ConverterState& state = m_state;
  // The state's own handle where it has one: a copy would take the
  // document's resource lock on every run.
  PDF::GState* gs = run.GetGState();
  PDF::Font copy;
  const PDF::Font* held = gs->FontHandle();
  if (!held) {
    copy = gs->GetFont();
    held = &copy;
  }
  const PDF::Font& font = *held;
  SDF::Obj* object = font.GetSDFObj();
  ZEL_VERIFY(object, "Bad font");
  plomrik::FontTables& fonts = state.m_font_tables;
  if (object == m_font.object && m_font.generation == fonts.Generation()) return m_font;

  const UInt32 options = TextRecordOptions(state);
  FontTextRecord* record = fonts.TextRecord(object);
  if (!record || !record->ready || record->options != options) {
    // Without Unicode mapping the font maps codes through its encoding:
    // its ToUnicode goes before anything reads it.
    if (!state.m_unicode && object->IsDict() && object->FindObj("ToUnicode")) object->Erase("ToUnicode");
    CssFontNames names = GetCSSFontNames(font);
    if (!state.m_svg_fonts) {
      names.style = "normal";
      names.weight = "normal";
    }
    if (!fonts.IsRegistered(object)) {
      // The page's resources are recorded with the font (its Type 3 glyphs
      // are drawn with them); they are looked up only here.
      SDF::Obj* page_resources = state.m_current_page.IsValid() ? state.m_current_page.GetResourceDict() : nullptr;
      fonts.RegisterFont(object, names.quoted, page_resources, state.m_preserve_font_names, state.m_unicode);
    }
    record = fonts.TextRecord(object);
    ZEL_VERIFY(record, "Bad font");
    const std::string& css_name = fonts.FindName(object)->css_name;
    record->face_declaration = FontFaceDeclaration(state.m_fonts ? css_name.c_str() : names.family.c_str(),
                                                   names.style.c_str(), names.weight.c_str());
    record->names = std::move(names);
    record->vertical = !font.IsHorizontalMode();
    if (record->options != options) record->ClearCodes();
    record->options = options;
    record->ready = true;
  }
  m_font = RunFont{object, fonts.FindFont(object), record, fonts.Generation()};
  ZEL_VERIFY(m_font.xps, "Bad font");
  return m_font;
}

Int32 TextObjectWriter::ApplyStyle(PDF::Element& run, const RunGeometry& g, const RunFont& font) {
  ConverterState& state = m_state;
  PDF::GState* gs = run.GetGState();
  StyleRecord& style = state.CurrentStyle();
  SetLetterSpacing(style, gs->GetCharSpacing() * g.m);
  SetWordSpacing(style, gs->GetWordSpacing() * g.m);
  SetFontSize(style, std::fabs(g.font_size * g.m));
  SetFontFaceDeclaration(style, font.text->face_declaration);
  Int32 stroke_pattern = 0, fill_pattern = 0;
  UpdateFillStyle(style, state.m_reader, run, state.m_page.fill_classes, false, &state.m_page.pattern_counter,
                  &stroke_pattern, &fill_pattern, nullptr);
  UpdateStrokeStyle(style, state.m_reader, run, state.m_page.stroke_classes);
  UpdateTextStyle(style, state.m_reader, run, state.m_page.text_classes);
  return fill_pattern;
}

// Out of line: a code is learnt once a font, and the loop that reads every
// character keeps its registers without it.
[[gnu::noinline]] CodeText& TextObjectWriter::LearnCode(const RunFont& font, UInt32 code, UInt8 bytes) {
  ConverterState& state = m_state;
  const plomrik::MappedChar mapped = font.xps->MapCharCode(code, bytes);
  const std::size_t count = std::min<std::size_t>(mapped.unicode.size(), plomrik::kMaxUnicodeUnits);
  std::string xml;
  const bool blank = (state.m_unicode || !state.m_fonts) && !mapped.needs_private && count == 0;
  if (blank) {
    xml = " ";
  } else if (mapped.needs_private) {
    std::vector<UInt16> units;
    AppendCodePoint(units, mapped.output_char);
    xml = UnicodeTextForXml(units, state.m_glyph_hex);
  } else {
    xml = UnicodeTextForXml(std::vector<UInt16>(mapped.unicode.begin(), mapped.unicode.begin() + count),
                            state.m_glyph_hex);
  }
  CodeMapping mapping;
  mapping.output_char = mapped.output_char;
  mapping.needs_private = mapped.needs_private;
  mapping.unit_count = static_cast<UInt8>(count);
  std::copy(mapped.unicode.begin(), mapped.unicode.begin() + count, mapping.units);
  return font.text->Add(code, mapping, blank, xml);
}

void TextObjectWriter::ReadChars(PDF::Element& run, const RunGeometry& g, const RunFont& font) {
  m_chars.clear();
  FontTextRecord& table = *font.text;
  // Leading, trailing and doubled white space and line feeds keep their
  // spacing; leading spaces and tabs are counted, to be written as
  // non-breaking spaces.
  bool disagrees = false, leading = true, after_space = true, needs_preserve = false;
  Int32 leading_spaces = 0;
  std::size_t bytes_bound = 0;
  // The run's scaling and shift, read once: the loop's stores could alias
  // them for the compiler.
  const double th = g.th;
  const bool scaled = th != 1;
  const bool shifted = g.shift_x != 0 || g.shift_y != 0;
  const double shift_x = g.shift_x / g.m, shift_y = g.shift_y / g.m;
  // Every character is looked up once, in the run's order, so the first
  // use of a code assigns its private index in that order.
  for (PDF::CharCodeIterator it = run.GetCharIterator(), end = run.GetCharIteratorEnd(); it != end; ++it) {
    const UInt8 bytes = static_cast<UInt8>(it.bytes > 0 && it.bytes < 256 ? it.bytes : 1);
    const UInt32 code = static_cast<UInt32>(it.char_code);
    double x = it.x, y = it.y;
    if (scaled) x /= th;
    if (shifted) {
      x += shift_x;
      y += shift_y;
    }
    CodeText* t = table.Find(code);
    if (!t) t = &LearnCode(font, code, bytes);
    m_chars.push_back(RunChar{code, x, y, bytes, t});
    bytes_bound += t->xml_size + 6u;

    // Word spacing moves the characters PDF takes for spaces; a viewer
    // moves the ones it takes for spaces.
    if (t->single_space != (code == 32 && bytes == 1)) disagrees = true;
    if (t->needs_private) leading = false;
    switch (t->spacing) {
      case CodeText::kLineFeed:
        needs_preserve = true;
        break;
      case CodeText::kSpaceOrTab:
        if (leading) ++leading_spaces;
        if (after_space) needs_preserve = true;
        after_space = true;
        break;
      default:
        leading = false;
        after_space = false;
        break;
    }
  }
  m_space_disagrees = disagrees;
  m_leading_spaces = leading_spaces;
  m_keeps_spacing = after_space || needs_preserve;
  m_text_bytes_bound = bytes_bound;
}

bool TextObjectWriter::NeedsFullXList(PDF::Element& run, const RunFont& font) const {
  if (m_state.m_char_placement || font.text->vertical) return true;
  if (!(std::fabs(run.GetGState()->GetWordSpacing()) > kZero)) return false;
  // Where PDF and a viewer disagree about the word spaces, every position
  // is written.
  return m_space_disagrees;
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
TextObjectWriter::GapSpace TextObjectWriter::FindGapSpace(const RunGeometry& g, bool full_x, bool vertical) const {
  GapSpace gap;
  const RunChar& first = m_chars.front();
  if (m_individual || !full_x || !(g.font_size > 0) || !m_carry.have_previous_end || m_carry.previous_ends_blank ||
      first.text->reads_blank)
    return gap;
  const double em = g.font_size * g.m;
  const double x0 = first.x * g.m;
  if (vertical) {
    if (std::fabs(x0 - m_carry.previous_x) > 0.5 * em) gap = {true, x0};
  } else if (m_carry.previous_ends_ideograph && first.text->ideographic &&
             std::fabs(x0 - m_carry.previous_x) <= 0.25 * em &&
             std::fabs(first.y * g.m - m_carry.previous_y) <= 1.5 * em) {
  } else if (std::fabs(first.y * g.m - m_carry.previous_y) > 0.5 * std::max(em, m_carry.previous_em) ||
             x0 < m_carry.previous_end_x - em) {
    gap = {true, x0};
  } else if (x0 - m_carry.previous_end_x > 0.1 * em) {
    gap = {true, m_carry.previous_end_x};
  }
  return gap;
}

std::size_t TextObjectWriter::PieceEnd(std::size_t begin, bool position_lists) const {
  // A number of a position list takes at most 12 bytes (-1.2346e+308) and
  // its comma; one more is left for the number of a gap space.
  constexpr std::size_t kPositionBytes = 13;
  constexpr std::size_t kMaxPositions = kMaxXmlValueBytes / kPositionBytes - 1;
  // A run that fits whole, as almost every run does, is not counted.
  if (begin == 0 && m_text_bytes_bound <= kMaxXmlValueBytes && (!position_lists || m_chars.size() <= kMaxPositions))
    return m_chars.size();
  std::size_t text_bytes = 0, i = begin;
  for (; i < m_chars.size(); ++i) {
    if (position_lists && i - begin >= kMaxPositions) break;
    // Leading spaces are written as "&#160;".
    const std::size_t bytes =
        i < static_cast<std::size_t>(m_leading_spaces) ? 6 : m_chars[i].text->blank ? 1 : m_chars[i].text->xml_size;
    if (text_bytes + bytes > kMaxXmlValueBytes && i > begin) break;
    text_bytes += bytes;
  }
  return i;
}

void TextObjectWriter::WriteTspanHead(TextBlock& out, const RunGeometry& g, bool full_x, bool vertical,
                                      const GapSpace& gap, std::size_t begin, std::size_t end) {
  // A space placed in the gap keeps its spacing too.
  if (m_keeps_spacing || gap.wanted) out.PutLiteral(" xml:space=\"preserve\"");

  const double m = g.m;
  out.PutLiteral(" x=\"");
  if (gap.wanted) {
    out.PutNumber(gap.x);
    out.Put(',');
  }
  out.PutNumber(m_chars[begin].x * m);
  if (full_x) {
    for (std::size_t i = begin + 1; i < end; ++i) out.PutNumber(',', m_chars[i].x * m);
  }
  // Type 3 positions are text-space positions like any other font's, so
  // they are flipped with the element like any other font's. Every y of a
  // column goes the way of its first one: an element of a negative font
  // size is not flipped, so none of its y is negated.
  const bool keep_y = g.font_size < 0;
  const auto y_of = [&](const RunChar& c) { return keep_y ? c.y * m : 0.0 - c.y * m; };
  out.PutLiteral("\" y=\"");
  m_baseline.Put(out, y_of(m_chars[begin]));
  if (vertical && gap.wanted) {
    out.Put(',');
    out.PutNumber(y_of(m_chars[begin]));
  }
  if (vertical) {
    for (std::size_t i = begin + 1; i < end; ++i) out.PutNumber(',', y_of(m_chars[i]));
  }
  out.Put('"');
  WriteClassAttribute(m_state.CurrentStyle(), out, true, true, true);
  out.Put('>');
  if (gap.wanted) out.Put(' ');
}

void TextObjectWriter::WriteChars(TextBlock& out, const RunGeometry& g, const RunFont& font, Int32& leading_spaces,
                                  std::size_t begin, std::size_t end) {
  ConverterState& state = m_state;
  plomrik::FontTables& fonts = state.m_font_tables;
  FontTextRecord& table = *font.text;
  // A code goes into the used-glyph table the first time it is written.
  const auto record = [&](const RunChar& c) {
    if (c.text->recorded) return;
    fonts.RecordUsedGlyph(font.object, c.code, RecordedText(*c.text, table.Mapping(*c.text)));
    c.text->recorded = true;
  };
  for (std::size_t i = begin; i < end; ++i) {
    const RunChar& c = m_chars[i];
    const CodeText& t = *c.text;
    if (t.blank) {
      out.Put(' ');
      record(c);
      continue;
    }
    if (m_individual) {
      Common::Matrix2D place = g.norm * Common::Matrix2D(1, 0, 0, 1, c.x * g.m, c.y * g.m);
      if (g.font_size > 0) place = place * kFlip;
      out.PutLiteral("<text");
      // The transform goes straight to the writer.
      out.Flush();
      state.WriteTransform(place);
      WriteClassAttribute(state.CurrentStyle(), out, true, true, true);
      out.PutLiteral(">\n");
    }
    if (t.needs_private) {
      out.Put(table.Text(t), t.xml_size);
      record(c);
    } else if (leading_spaces > 0) {
      out.PutLiteral("&#160;");
      --leading_spaces;
    } else {
      // Most characters are one byte of text.
      if (t.xml_size == 1)
        out.Put(*table.Text(t));
      else
        out.Put(table.Text(t), t.xml_size);
      record(c);
    }
    if (m_individual) out.PutLiteral("</text>\n");
  }
}

void TextObjectWriter::RememberRunEnd(PDF::Element& run, const RunGeometry& g) {
  double end_x = 0, end_y = 0;
  run.GetTextEndPoint(end_x, end_y);
  m_carry.have_previous_end = std::isfinite(end_x);
  m_carry.previous_end_x = end_x / g.th * g.m + g.shift_x;
  m_carry.previous_em = std::fabs(g.font_size * g.m);
  const RunChar& last = m_chars.back();
  m_carry.previous_x = last.x * g.m;
  m_carry.previous_y = last.y * g.m;
  m_carry.previous_ends_blank = last.text->reads_blank;
  m_carry.previous_ends_ideograph = last.text->ideographic;
}

void TextObjectWriter::WritePatternFill(PDF::Element& run, const RunGeometry& g, Int32 fill_pattern) {
  if (g.render_mode == 1 || g.render_mode == 3) return;
  // Almost every run is filled with a colour held by the state: that is
  // told here, and the rest is done out of line.
  const PDF::ColorSpace* held = run.GetGState()->FillColorSpaceHandle();
  if (held && held->GetType() != PDF::ColorSpace::e_pattern) return;
  WriteRunPattern(run, g, fill_pattern);
}

[[gnu::noinline]] void TextObjectWriter::WriteRunPattern(PDF::Element& run, const RunGeometry& g,
                                                         Int32 fill_pattern) {
  PDF::GState* gs = run.GetGState();
  const PDF::ColorSpace* held = gs->FillColorSpaceHandle();
  const PDF::ColorSpace::Type fill_type = held ? held->GetType() : gs->GetFillColorSpace().GetType();
  if (fill_type != PDF::ColorSpace::e_pattern) return;
  m_state.Writer().WriteString("\n");
  const Common::Matrix2D pattern_matrix = RunPatternMatrix(g.tm);
  PDF::ColorSpace base = gs->GetFillColorSpace().GetBaseColorSpace();
  if (base.IsValid()) {
    ColorPt rgb;
    base.Convert2RGB(gs->GetFillColor(), rgb);
    WritePattern(m_state, *gs, true, fill_pattern, &pattern_matrix, &rgb, nullptr);
  } else {
    WritePattern(m_state, *gs, true, fill_pattern, &pattern_matrix, nullptr, nullptr);
  }
}

void TextObjectWriter::End(PDF::Element* text_end) {
  ConverterState& state = m_state;
  Filters::FilterWriter& w = state.Writer();
  if (!m_carry.nothing_written) {
    if (!m_individual) w.WriteString("</text>\n");
    if (m_carry.clip_id) {
      w.WriteString("</clipPath>\n");
      state.m_page.groups.OpenClip(state, m_carry.clip_id);
    }
  }
  if (state.m_page.current_style && text_end)
    UpdateStrokeStyle(*state.m_page.current_style, state.m_reader, *text_end, state.m_page.stroke_classes);
}

}  // namespace dravik
}  // namespace zel
