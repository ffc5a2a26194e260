/*
 * Splits text into lines and measures them, either by building text runs and reading their boxes
 * or by adding up code widths. TextLines holds spans into the caller's string, and the block
 * measures walk those spans, keeping the widest finite box while every line, even an empty one,
 * adds to the height. RunAdvances reaches run widths without an element by caching each code's
 * width, and offers a cheap test that can settle a comparison before the exact sum is needed.
 */
#include "PDF/Annots/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font.h"

namespace zel {
namespace PDF {
namespace Annots {

// The text is held by reference and must outlive this object. A CR LF pair ends two lines: "a",
// CR, LF, "b" gives the spans {0, 1}, {2, 0} and {3, 1}. The final push also runs for empty text,
// so there is at least one line and the clamp in GetLine has a valid range.
TextLines::TextLines(const UString& text) : m_text(text) {
  const UInt16* p = text.GetBuffer();
  const Int32 n = text.GetLength();
  Int32 start = 0;
  for (Int32 i = 0; i < n; ++i) {
    if (p[i] == 10 || p[i] == 13) {
      m_lines.push_back({start, i - start});
      start = i + 1;
    }
  }
  m_lines.push_back({start, n - start});
}

Int32 TextLines::GetLineCount() const { return static_cast<Int32>(m_lines.size()); }

const UInt16* TextLines::GetLine(Int32 index, Int32& length) const {
  const Span& s = m_lines[static_cast<size_t>(std::clamp<Int32>(index, 0, GetLineCount() - 1))];
  length = s.length;
  // The pointer leads into the whole text with no terminator after the line, so callers must go by
  // the length.
  return s.length > 0 ? m_text.GetBuffer() + s.start : nullptr;
}

Common::Rect MeasureTextRuns(const Font& font, const TextLines& lines, double size, ElementBuilder* lent) {
  double width = 0;
  std::optional<ElementBuilder> own;
  // A builder of its own is constructed only when none is lent.
  ElementBuilder& builder = lent ? *lent : own.emplace();
  for (Int32 i = 0; i < lines.GetLineCount(); ++i) {
    Int32 len = 0;
    const UInt16* units = lines.GetLine(i, len);
    if (!units) continue;
    const std::string bytes = UString(units, len).ConvertToAscii(true);
    builder.Reset();
    Element* e = builder.CreateTextRun(reinterpret_cast<const Byte*>(bytes.data()), static_cast<UInt32>(bytes.size()),
                                       font, size);
    Common::Rect box;
    if (e && e->GetBBox(box)) {
      box.Normalize();
      if (std::isfinite(box.Width())) width = std::max(width, box.Width());
    }
  }
  // Three lines at size 10 are 36 high.
  return Common::Rect(0, 0, width, lines.GetLineCount() * size * 1.2);
}

RunAdvances::RunAdvances(const Font& font) {
  if (!font.IsValid()) return;
  const Font::Type type = font.GetType();
  // These fonts leave m_font null and the width table empty, so Extend and SumCodes may be called
  // only when Usable() is true.
  if (type == Font::e_Type0 || type == Font::e_Type3 || type == Font::e_CIDType0 || type == Font::e_CIDType2) return;
  m_font = &font;
  m_widths.assign(256, std::numeric_limits<double>::quiet_NaN());
}

double RunAdvances::Extend(double length, const char* bytes, std::size_t n, double size) {
  const double scale = size * 0.001;
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters: a plain char may be negative from 0x80 up and would index before the
    // table.
    double& w = m_widths[static_cast<unsigned char>(bytes[i])];
    if (std::isnan(w)) w = m_font->GetWidth(static_cast<unsigned char>(bytes[i]));
    // Each width is scaled before it is added. Scaling the finished sum could round differently
    // and break the exact match with a built run. Widths 500 and 250 at size 12 add 6 and 3.
    length += w * scale;
  }
  return length;
}

// The sums stay unscaled, so one pass serves SurelyWider at many sizes. Magnitude exceeds |sum|
// when widths of both signs occur, and rounding error follows magnitude.
void RunAdvances::SumCodes(const std::string& bytes, double& sum, double& magnitude) {
  sum = magnitude = 0;
  for (unsigned char code : bytes) {
    double& w = m_widths[code];
    if (std::isnan(w)) w = m_font->GetWidth(code);
    sum += w;
    magnitude += std::fabs(w);
  }
}

bool RunAdvances::SurelyWider(double sum, double magnitude, std::size_t n, double size, double width) {
  // The run's length and sum × scale each lie within about (n + 1) units
  // of the last place of magnitude × scale of the true value; four times
  // that bound apart, the run is wider for sure.
  const double scale = size * 0.001;
  const double room = 4.0 * (static_cast<double>(n) + 4.0) * std::numeric_limits<double>::epsilon() * magnitude * scale;
  const double approx = std::fabs(sum) * scale;
  // False means only "not certain", also for sums that are not finite; the caller must then
  // measure.
  return std::isfinite(approx) && std::isfinite(room) && approx - room > width;
}

double RunAdvances::WidthOfLength(double length) {
  // A run of no length has no box; a box is as wide as the run is long.
  const double width = std::fabs(length);
  return length != 0 && std::isfinite(width) ? width : 0;
}

double GlyphOutlineTop(const Font& font, Element* run, double size) {
  // The font path format keeps y negated, so the top is the lowest stored y.
  const double upem = font.GetUnitsPerEm() ? font.GetUnitsPerEm() : 1000;
  double top = 0;
  std::vector<Byte> ops;
  std::vector<double> pts;
  try {
    for (CharCodeIterator it = run->GetCharIterator(), end = run->GetCharIteratorEnd(); it != end; ++it) {
      ops.clear(), pts.clear();
      if (!font.GetGlyphPath(static_cast<UInt32>(it.char_code), ops, pts)) continue;
      // Points are stored as x, y pairs, so odd entries are the y values. A stored y of -700 at
      // size 12 and 1000 units per em gives a top of 8.4.
      for (size_t i = 1; i < pts.size(); i += 2)
        if (std::isfinite(pts[i])) top = std::max(top, -pts[i] * size / upem);
    }
  } catch (const Common::Exception&) {
    return 0;  // outlines that cannot be read give no top
  }
  return top;
}

Common::Rect MeasureTextBlock(const Font& font, const TextLines& lines, double* glyph_top, double size) {
  double width = 0;
  if (glyph_top) *glyph_top = 0;
  ElementBuilder builder;
  for (Int32 i = 0; i < lines.GetLineCount(); ++i) {
    Int32 len = 0;
    const UInt16* units = lines.GetLine(i, len);
    if (!units) continue;
    builder.Reset();
    builder.CreateTextBegin(font, size);
    Element* e = builder.CreateTextRun(reinterpret_cast<const Unicode*>(units), font, len);
    Common::Rect box;
    if (e && e->GetBBox(box)) {
      box.Normalize();
      if (std::isfinite(box.Width())) width = std::max(width, box.Width());
      if (glyph_top && i > 0 && std::isfinite(box.y2)) *glyph_top = std::max(*glyph_top, 0.8 * box.y2);
    }
    if (glyph_top && i == 0 && e) *glyph_top = GlyphOutlineTop(font, e, size);
  }
  return Common::Rect(0, 0, width, lines.GetLineCount() * size * 1.2);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
