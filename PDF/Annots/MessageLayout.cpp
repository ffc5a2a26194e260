/*
 * Breaks text into lines for a box, draws them at a fixed size and returns what did not fit.
 * LayoutTextInBox puts right-to-left text into visual order, splits it into tokens, measures them
 * all and only then writes, so a word too wide for the box is reported before any output. Lines
 * are filled greedily; tokens beyond the last line come back in `rest`. MeasureTextLines gives the
 * size of text broken only at its own line breaks, and also supplies the token widths.
 */
#include "PDF/Annots/MessageLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "Common/GeometryHelpers.h"
#include "Common/UnicodeBlockSet.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

constexpr double kSize = 16;
// The pitch is 1.2 times the size, the same factor MeasureTextLines uses for its height.
constexpr double kPitch = 19.2;
constexpr size_t kMaxTokens = 1 << 16;

// Spacing characters and the commas and full stop that end a word.
bool IsSeparator(UInt16 c) {
  // The full stop tested here is the fullwidth one, 0xFF0E.
  return Common::IsSpacingChar(c) || c == ',' || c == 0x060C || c == 0xFF0C || c == 0xFF0E;
}

bool HasRtl(const UString& t) {
  for (int i = 0; i < t.GetLength(); ++i) {
    const UInt16 c = t.GetAt(i);
    // Hebrew and Arabic with the Arabic Supplement. A hit switches on the reordering in
    // LayoutTextInBox.
    if ((c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F)) return true;
  }
  return false;
}

// True when the break at `i` and the next character are a CR LF or LF CR
// pair, which counts as one break.
bool PairsWithNextBreak(const UString& t, int i) {
  if (i + 1 >= t.GetLength()) return false;
  const UInt16 c = t.GetAt(i), next = t.GetAt(i + 1);
  // The two must differ: CR LF is one break, while LF LF is two and keeps its empty line.
  return (next == '\r' || next == '\n') && next != c;
}

// Line breaks normalized to LF, then tokens: a LF alone, or a run ending
// after a separator.
std::vector<std::vector<UInt16>> Tokenize(const UString& text, bool char_mode) {
  // "ab, c" CR LF "d" becomes "ab,", " ", "c", LF, "d". The separator stays with the word before
  // it, so joining the tokens gives the text back. In `char_mode` each unit is a token.
  std::vector<UInt16> units;
  const int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    const UInt16 c = text.GetAt(i);
    if (c == '\r' || c == '\n') {
      if (PairsWithNextBreak(text, i)) ++i;
      units.push_back('\n');
    } else {
      units.push_back(c);
    }
  }
  std::vector<std::vector<UInt16>> tokens;
  std::vector<UInt16> cur;
  for (UInt16 c : units) {
    if (tokens.size() >= kMaxTokens) break;
    if (c == '\n') {
      if (!cur.empty()) tokens.push_back(cur), cur.clear();
      tokens.push_back({'\n'});
      continue;
    }
    cur.push_back(c);
    if (char_mode || IsSeparator(c)) tokens.push_back(cur), cur.clear();
  }
  if (!cur.empty()) tokens.push_back(cur);
  return tokens;
}

Element* MakeRun(ElementBuilder& b, const Font& font, const std::vector<UInt16>& units) {
  return b.CreateTextRun(reinterpret_cast<const Unicode*>(units.data()), font, static_cast<Int32>(units.size()));
}

// Width of one line of text at `size` and, when asked, the top of its
// glyphs' ink.
double MeasureUnits(const Font& font, const std::vector<UInt16>& units, double size, double* ink_top) {
  // Set first, so that the early returns below leave a defined value.
  if (ink_top) *ink_top = 0;
  if (units.empty()) return 0;
  // A builder of its own keeps the measuring apart from a text object the caller may have open in
  // another one.
  ElementBuilder b;
  b.Reset();
  b.CreateTextBegin(font, size);
  Element* e = MakeRun(b, font, units);
  if (!e) return 0;
  if (ink_top) *ink_top = GlyphOutlineTop(font, e, size);
  Common::Rect box;
  if (!e->GetBBox(box)) return 0;
  box.Normalize();
  return std::isfinite(box.Width()) ? box.Width() : 0;
}

}  // namespace

Common::Rect MeasureTextLines(const Font& font, const UString& text, bool utf16_runs, double* ink_top, double size) {
  // A line ends at a line feed, a carriage return, or a pair of the two in
  // either order.
  std::vector<std::vector<UInt16>> lines(1);
  const int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    const UInt16 c = text.GetAt(i);
    if (c == '\n' || c == '\r') {
      if (PairsWithNextBreak(text, i)) ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  double width = 0;
  if (ink_top) *ink_top = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    width = std::max(width, MeasureUnits(font, lines[i], size, i == 0 ? ink_top : nullptr));
  // Two lines at size 16 are 38.4 high. Empty text still counts as one line, and a trailing break
  // adds one.
  return Common::Rect(0, 0, width, static_cast<double>(lines.size()) * size * 1.2);
}

// Returns false only when a token is wider than the box outside `char_mode`; nothing has been
// written by then. Text that does not fit is no failure: the result is true and `rest` holds it,
// in visual order if it was reordered.
bool LayoutTextInBox(const Common::Rect& box_in, const UString& text, const Font& font, ElementWriter* writer,
                     ElementBuilder& builder, bool utf16_runs, bool write, bool char_mode, UString& rest) {
  rest = UString();
  if (text.Empty()) return true;
  Common::Rect box = box_in;
  box.Normalize();
  const bool rtl = HasRtl(text);
  UString visual = text;
  if (rtl) {
    try {
      // The paragraph runs the way its first strong letter does.
      visual = ICU::LogicalToVisual(text, IsRightToLeftText(text), false);
    } catch (const Common::Exception&) {
      visual = text;
    }
  }
  std::vector<std::vector<UInt16>> tokens;
  if (visual.IsBlank()) {
    tokens.push_back({'\n'});
  } else {
    tokens = Tokenize(visual, char_mode);
    if (rtl) {
      // Between two line feeds the tokens run right to left.
      auto start = tokens.begin();
      // Tokens A B LF C D become B A LF D C, so that line filling, which goes from first to last,
      // meets them in reading order. The end of the list closes the last stretch just as a line
      // feed does.
      for (auto it = tokens.begin();; ++it) {
        if (it == tokens.end() || (it->size() == 1 && (*it)[0] == '\n')) {
          std::reverse(start, it);
          if (it == tokens.end()) break;
          start = it + 1;
        }
      }
    }
  }
  const double w = box.Width(), h = box.Height();
  auto join = [](const std::vector<std::vector<UInt16>>& t, size_t from) {
    std::vector<UInt16> out;
    for (size_t i = from; i < t.size(); ++i) out.insert(out.end(), t[i].begin(), t[i].end());
    return out;
  };
  // Too narrow to set text in: nothing is drawn and the whole text is handed back.
  if (w < 8) {
    rest = visual;
    return true;
  }
  Int32 max_lines = static_cast<Int32>(std::floor(h / kPitch));
  // A last line may be cut off if more than a fifth of the pitch is left for it: height 43 leaves
  // 4.6 after two lines and gets a third, height 40 leaves 1.6 and does not.
  if (h - max_lines * kPitch > 3.84) ++max_lines;

  std::vector<double> widths(tokens.size()), tops(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Line feeds keep width 0, so they cannot cause a wrap themselves.
    if (tokens[i].size() == 1 && tokens[i][0] == '\n') continue;
    const UString token(tokens[i].data(), static_cast<int>(tokens[i].size()));
    widths[i] = MeasureTextLines(font, token, utf16_runs, &tops[i], kSize).Width();
    if (!char_mode && widths[i] > w && widths[i] > 1) return false;
  }
  const bool writing = write && writer;
  if (writing) {
    builder.Reset();
    writer->WriteElement(builder.CreateTextBegin(font, kSize));
  }
  std::vector<UInt16> line;
  double line_w = 0, line_top = 0, ascent = 12.8;
  Int32 i_line = 1;
  size_t line_start = 0;
  const double r = 1 - std::fabs(h / kSize - 1);
  // U and V add up to 16, and the first baseline lies between U and 16 below the top of the box.
  // Height 14.4 gives r = 0.9, U = 14.4 and V = 1.6; height 100 gives 12.8 and 3.2.
  const double U = r >= 1 ? kSize : r > 0.8 ? kSize * r : 12.8;
  const double V = r >= 1 ? 0 : r > 0.8 ? kSize * (1 - r) : 3.2;
  // Runs one step past the last token to write out the final line; `done` is tested first, so
  // `widths` is not read there.
  for (size_t k = 0; k <= tokens.size() && i_line <= max_lines; ++k) {
    const bool done = k == tokens.size();
    const bool ends_break = !line.empty() && (line.back() == '\n' || line.back() == '\r');
    // Tokens 60, 30 and 20 wide in a box of 100 break before the third, as 110 is too much. The
    // 0.001 test lets a token wider than the box go onto an empty line instead of ending that line
    // again.
    if (done || ends_break || (line_w > 0.001 && line_w + widths[k] > w)) {
      if (i_line == 1) ascent = std::max(12.8, line_top);
      // Only the first line's ink sets the ascent; later lines follow at the fixed pitch. With
      // height 100 and ink 14 high, the baselines lie 14 and 33.2 below the top.
      const double baseline = box.y2 - (std::max(std::min(ascent - U, V), 0.0) + U + (i_line - 1) * kPitch);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (writing && !line.empty()) {
        Element* run = MakeRun(builder, font, line);
        run->SetTextMatrix(1, 0, 0, 1, box.x1, baseline);
        writer->WriteElement(run);
      }
      line.clear();
      line_w = 0, line_top = 0;
      // Everything before `k` is now dealt with, so if the lines run out here, `rest` starts at
      // this token. After the last token nothing is left over.
      line_start = k;
      ++i_line;
      if (done) break;
      if (i_line > max_lines) break;
    }
    // A space that would open a line is not drawn, so the text starts at the left edge.
    const bool lone_space = tokens[k].size() == 1 && tokens[k][0] == ' ' && line.empty();
    if (!lone_space) line.insert(line.end(), tokens[k].begin(), tokens[k].end());
    line_w += widths[k];
    line_top = std::max(line_top, tops[k]);
  }
  if (writing) writer->WriteElement(builder.CreateTextEnd());
  if (line_start < tokens.size()) {
    const std::vector<UInt16> left = join(tokens, line_start);
    UString left_text(left.data(), static_cast<int>(left.size()));
    // Leftover blanks are dropped, so trailing spaces alone do not look like text that did not
    // fit.
    if (!left_text.IsBlank()) rest = std::move(left_text);
  }
  return true;
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
