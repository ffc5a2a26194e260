/*
 * Writes the font data for one PDF font, either as an SVG font element or as an OpenType file,
 * into the state's current writer. WriteFontData looks up the font and picks the form. The SVG
 * form writes a face header and then a glyph element per used code: outline glyphs go through
 * ProcessGlyph, Type 3 glyphs through WriteType3Glyph, which runs the page content machinery on
 * the glyph's own stream. Which codes are written, and the text each stands for, comes from the
 * state's font tables, so the pages that use a font must have been converted first. The outline
 * buffers, style classes and Type 3 depth are shared through ConverterState.
 */
#include "converter/FontOutput.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Common/Exception.h"
#include "Common/XMLUtils.h"
#include "PDF/ElementWalker.h"
#include "PDF/Font.h"
#include "TType/FontConversion.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/GroupLevel.h"
#include "converter/StyleSheet.h"
#include "converter/SvgContentWriter.h"

namespace zel {
namespace dravik {

namespace {

// The y of an outline point in SVG font space (y up); never "-0".
double Up(double y) { return 0.0 - y; }

// Tells whether XML 1.0 allows the code point in a document at all, escaped or not. Of the control
// characters below 0x20 that leaves tab, line feed and carriage return; surrogates are refused, so
// an unpaired one never reaches the output.
bool IsXmlChar(UInt32 cp) {
  if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
  if (cp < 0x20) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// The outline source of the OpenType conversion over a PDF font.
class PdfGlyphSource : public CFF::iGlyphSource {
 public:
  explicit PdfGlyphSource(PDF::Font& font) : m_font(font) {}
  UInt16 GetUnitsPerEm() override { return m_font.GetUnitsPerEm(); }
  bool GetGlyphPath(UInt32 code, CFF::GlyphPath& path) override {
    return m_font.GetGlyphPath(code, path.ops, path.coords);
  }
  double GetWidth(UInt32 code) override { return m_font.GetWidth(code); }

 private:
  // Held by reference: the font must outlive this source.
  PDF::Font& m_font;
};

// Closes the font-face element that the caller opened. It escapes the family name itself, so it
// takes the raw name; an already escaped one would turn "&amp;amp;" into "&amp;amp;amp;".
void WriteFaceSource(Filters::FilterWriter& w, const std::string& family) {
  const std::string name = XmlEscapeAttribute(family);
  w.WriteString("<font-face-src>");
  w.WriteString("<font-face-name name=\"");
  w.WriteString(name.c_str());
  w.WriteString("\"/>");
  w.WriteString("</font-face-src>\n");
  w.WriteString("</font-face>\n");
}

// The rules of every style class the state knows, in a style element.
void WriteClassRules(ConverterState& state) {
  StyleText text(state.Writer());
  text.ClassRules(state);
  text.End();
}

// With embedded fonts just the font element is written, into the document being produced;
// otherwise the font becomes a complete SVG document with its own prolog, root and defs. The two
// kinds of font use different units: a Type 3 face has an em of 1, the others keep the font's own
// units per em.
void WriteSvgFont(ConverterState& state, PDF::Font& font, SDF::Obj* font_object, const plomrik::FontNameEntry& entry) {
  Filters::FilterWriter& w = state.Writer();
  const bool standalone = !state.m_embed_fonts;
  if (standalone) {
    w.WriteString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
    WriteSvgDoctype(w);
    w.WriteString("<!-- Vornial Morlex Generated! Version: ");
    w.WriteString(XmlEscape(std::string(Common::GetVersionText())).c_str());
    w.WriteString(" -->\n");
    w.WriteString("<svg version=\"1.1\" baseProfile=\"Full\"");
    WriteSvgRootNamespaces(w);
    w.WriteString("<defs>\n");
  }
  const bool type3 = font.GetType() == PDF::Font::e_Type3;
  // Type 3 glyphs are drawn through the font matrix, in units of one em:
  // the font's widths go the same way and the face declares one unit per em.
  const double missing = type3 ? std::fabs(font.GetType3FontMatrix().m_a * font.GetMissingWidth())
                               : std::fabs(font.GetMissingWidth());
  w.WriteString("<font ");
  state.WriteFormatted("horiz-adv-x=\"%.5g\"", missing);
  w.WriteString(">\n");
  const std::string family = XmlEscapeAttribute(entry.css_name);

  if (type3) {
    w.WriteString("<font-face ");
    w.WriteString(" font-family=\"");
    w.WriteString(family.c_str());
    w.WriteString("\"");
    w.WriteString(" units-per-em=\"1\"");
    w.WriteString(">\n");
    WriteFaceSource(w, entry.css_name);
    w.WriteString("<missing-glyph");
    state.WriteFormatted(" horiz-adv-x=\"%.5g\"/>\n", missing);
    // A glyph procedure may show further codes of its own font; those are
    // recorded while it is converted and written in the next round. Every
    // round writes at least one new code, so the rounds end.
    std::set<UInt32> written;
    for (bool more = true; more;) {
      more = false;
      // A copy, taken anew each round: codes recorded while this round's glyphs are converted
      // leave the loop undisturbed and turn up in the next copy.
      const std::map<UInt32, std::vector<UInt16>> used = state.m_font_tables.UsedGlyphs(font_object);
      for (const auto& [code, text] : used) {
        // Marked before the stream is looked up, so a code without a glyph procedure also counts
        // as done and is not tried again.
        if (!written.insert(code).second) continue;
        more = true;
        const UInt32 byte_code = code & 0xFF;
        SDF::Obj* stream = font.GetType3GlyphStream(byte_code);
        if (stream) WriteType3Glyph(state, font, entry.resources, stream, byte_code, text);
      }
    }
  } else {
    const std::map<UInt32, std::vector<UInt16>> used = state.m_font_tables.UsedGlyphs(font_object);
    const UInt32 units = font.GetUnitsPerEm();
    // PDF widths are in thousandths of an em, the face in font units: with 2048 units per em, a
    // width of 500 becomes 500 * 2.048 = 1024.
    const double s = units / 1000.0;
    w.WriteString("<font-face ");
    w.WriteString(" font-family=\"");
    w.WriteString(family.c_str());
    w.WriteString("\"");
    state.WriteFormatted(" units-per-em=\"%u\"", units);
    state.WriteFormatted(" ascent=\"%.5g\"", font.GetAscent());
    state.WriteFormatted(" descent=\"%.5g\"", font.GetDescent());
    w.WriteString(">\n");
    WriteFaceSource(w, entry.css_name);
    w.WriteString("<missing-glyph");
    state.WriteFormatted(" horiz-adv-x=\"%.5g\"/>\n", missing * s);
    for (const auto& [code, text] : used) {
      // The buffers belong to the state and still hold the previous glyph's outline.
      state.m_glyph_ops.clear();
      state.m_glyph_coords.clear();
      // On failure whatever was partly collected is dropped, but the glyph is still written: an
      // empty path with its advance keeps the text's spacing.
      if (!font.GetGlyphPath(code, state.m_glyph_ops, state.m_glyph_coords)) {
        state.m_glyph_ops.clear();
        state.m_glyph_coords.clear();
      }
      ProcessGlyph(state, font, code, text, s);
    }
  }
  w.WriteString("</font>\n");
  if (!standalone) return;
  w.WriteString("</defs>\n");
  // The style classes of Type 3 glyph content are made while the font is
  // written, after the pages: a font file of its own carries their rules.
  const bool has_classes =
      !state.m_page.fill_classes.empty() || !state.m_page.stroke_classes.empty() || !state.m_page.text_classes.empty();
  if (type3 && has_classes) WriteClassRules(state);
  w.WriteString("</svg>\n");
}

// A font without an entry in the font tables is converted with an empty set of used codes. When
// the conversion yields no bytes, nothing is written, though the writer is still flushed.
void WriteOpenTypeFont(ConverterState& state, PDF::Font& font, SDF::Obj* font_object) {
  CFF::UsedGlyphs used;
  if (plomrik::XPSFont* xps = state.m_font_tables.FindFont(font_object)) {
    used.codes = xps->GetCodesInOrder();
    used.number = xps->GetSequenceNumber();
    for (const auto& [code, entry] : xps->GetCodeTable()) {
      used.display_codes.emplace(code, entry.output_char);
    }
  }
  CFF::OpenTypeCreator creator;
  PdfGlyphSource source(font);
  auto filter = CFF::ConvertFontToOpenType(creator, source, used, CFF::kConverterOperatorLimit);
  const UInt64 size = filter->Size();
  if (size) state.Writer().WriteBuffer(filter->Begin(), static_cast<std::size_t>(size));
  state.Writer().Flush();
}

}  // namespace

// Appends a code point as UTF-16. Above 0xFFFF it becomes a surrogate pair: 0x1F600 less 0x10000
// is 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
void AppendCodePoint(std::vector<UInt16>& units, UInt32 cp) {
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    units.push_back(static_cast<UInt16>(0xD800 + (cp >> 10)));
    units.push_back(static_cast<UInt16>(0xDC00 + (cp & 0x3FF)));
  } else {
    units.push_back(static_cast<UInt16>(cp));
  }
}

// Joins surrogate pairs back into code points, drops what XML does not allow, and writes the rest
// either as XML escapes or as bare hexadecimal digits, where 0x41 gives "41" and 0x20AC gives
// "20AC". The result may be empty.
std::string UnicodeTextForXml(const std::vector<UInt16>& units, bool hex_escapes) {
  std::string out;
  const std::size_t n = units.size();
  for (std::size_t i = 0; i < n; ++i) {
    UInt32 cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    }
    if (!IsXmlChar(cp)) continue;
    char buffer[16];
    if (hex_escapes) {
      XmlEscapeChar(cp, buffer, sizeof buffer);
    } else {
      const char* format = cp < 0x100 ? "%02X" : cp < 0x10000 ? "%04X" : cp < 0x1000000 ? "%06X" : "%08X";
      std::snprintf(buffer, sizeof buffer, format, cp);
    }
    out += buffer;
  }
  return out;
}

bool WriteFontData(ConverterState& state, SDF::Obj* font_object, const plomrik::FontNameEntry& entry) {
  PDF::Font font = state.m_font_tables.HandleCache().Get(font_object);
  // Type 3 glyphs are content streams rather than outlines, so such a font takes the SVG form even
  // when SVG fonts are not asked for.
  if (state.m_svg_fonts || font.GetType() == PDF::Font::e_Type3)
    WriteSvgFont(state, font, font_object, entry);
  else
    WriteOpenTypeFont(state, font, font_object);
  return true;
}

// Expects the glyph's outline in the state's m_glyph_ops and m_glyph_coords, filled by the caller.
// Each operator takes its operands from the front of the remaining coordinates: two for a move or
// line, six for a cubic curve, four for a quadratic one, none for a close.
void ProcessGlyph(ConverterState& state, PDF::Font& font, UInt32 code, const std::vector<UInt16>& text,
                  double width_scale) {
  Filters::FilterWriter& w = state.Writer();
  w.WriteString("<glyph unicode=\"");
  w.WriteString(UnicodeTextForXml(text, state.m_glyph_hex).c_str());
  w.WriteString("\"");
  const double width = std::fabs(font.GetWidth(code) * width_scale);
  // The advance is cut to a whole number: 333 * 2.048 = 681.98 is written as 681. The test comes
  // before the cast because converting NaN, infinity or a value beyond the range of long long is
  // undefined; those give 0.
  state.WriteFormatted(" horiz-adv-x=\"%lld\"", static_cast<long long>(std::isfinite(width) && width < 9e18 ? width : 0));
  w.WriteString(" d=\"");
  const std::vector<Byte>& ops = state.m_glyph_ops;
  const double* data_itr = state.m_glyph_coords.data();
  const double* data_end = data_itr + state.m_glyph_coords.size();
  for (Byte op : ops) {
    switch (op) {
      case 1:
      case 2:
        // Checked before the operands are read, since the operator list and the coordinates are
        // separate arrays that may disagree.
        ZEL_VERIFY(data_itr+2<=data_end, "Corrupted path data.");
        state.WriteFormatted(op == 1 ? "M%.5g,%.5g" : "L%.5g,%.5g", data_itr[0], Up(data_itr[1]));
        data_itr += 2;
        break;
      case 3:
        ZEL_VERIFY(data_itr+6<=data_end, "Corrupted path data.");
        state.WriteFormatted("C%.5g,%.5g,%.5g,%.5g,%.5g,%.5g", data_itr[0], Up(data_itr[1]), data_itr[2], Up(data_itr[3]),
                             data_itr[4], Up(data_itr[5]));
        data_itr += 6;
        break;
      case 4:
        ZEL_VERIFY(data_itr+4<=data_end, "Corrupted path data.");
        state.WriteFormatted("Q%.5g,%.5g,%.5g,%.5g", data_itr[0], Up(data_itr[1]), data_itr[2], Up(data_itr[3]));
        data_itr += 4;
        break;
      case 6:
        // SVG path data has to begin with a move, so a close in an outline without coordinates
        // gets a starting point.
        if (state.m_glyph_coords.empty()) w.WriteString("M0 0");
        w.WriteString(" Z");
        break;
      default:
        break;
    }
  }
  w.WriteString("\"");
  w.WriteString("/>\n");
}

void WriteType3Glyph(ConverterState& state, PDF::Font& font, SDF::Obj* resources, SDF::Obj* glyph_stream,
                     UInt32 code, const std::vector<UInt16>& text) {
  // Glyph content can show Type 3 text in turn, even of the same font. The limit is tested before
  // anything is written, so a glyph refused here leaves no open element behind.
  if (state.m_type3_depth >= kMaxType3Depth) return;
  Filters::FilterWriter& w = state.Writer();
  const Common::Matrix2D fm = font.GetType3FontMatrix();
  w.WriteString("<glyph unicode=\"");
  w.WriteString(UnicodeTextForXml(text, state.m_glyph_hex).c_str());
  w.WriteString("\"");
  // In units of one em, as the face declares: m_a 0.001, width 500 and m_h 0 give 0.5.
  const double advance = fm.m_a * font.GetWidth(code) + fm.m_h;
  state.WriteFormatted(" horiz-adv-x=\"%.5g\">\n", std::fabs(advance));

  {
    // The glyph's own level: whatever its content leaves open closes with it.
    GroupLevel level(state, GroupLevel::Styles::kRestore, GroupLevel::Space::kNew);
    // The group carries the font matrix, taking the glyph's content into em units. Its end tag is
    // left to the level, whose scope ends before the glyph element is closed.
    if (!ConverterState::IsIdentity(fm) && level.OpenGroup(fm)) {
      w.WriteString("<g \n");
      state.WriteTransform(fm);
      w.WriteString(">\n");
    }
    // Lowers the depth again on every way out of the block, including an exception from the walk;
    // a count left raised would make later glyphs hit the limit.
    struct DepthGuard {
      Int32& depth;
      explicit DepthGuard(Int32& d) : depth(d) { ++depth; }
      ~DepthGuard() { --depth; }
    } guard(state.m_type3_depth);
    SvgContentWriter writer(state);
    PDF::ElementWalker::WalkType3Glyph(state.m_reader, glyph_stream, font.GetSDFObj(), resources, writer);
  }
  w.WriteString("</glyph>\n");
}

}  // namespace dravik
}  // namespace zel
