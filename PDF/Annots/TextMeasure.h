// Plain text for appearances: the lines of a text (CR and LF each end a
// line) and the size of a block of lines in a font, measured with a
// throw-away element builder. A block is as wide as its widest line and
// lines × size × 1.2 high.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Rect.h"
#include "Common/UString.h"

#include <string>
#include <vector>

namespace zel {
namespace PDF {

class Element;
class ElementBuilder;
class Font;

namespace Annots {

class TextLines {
 public:
  explicit TextLines(const UString& text);
  // LF count + CR count + 1.
  Int32 GetLineCount() const;
  // Line i (the last one for an index past it); null and 0 for an empty line.
  const UInt16* GetLine(Int32 index, Int32& length) const;

 private:
  const UString& m_text;
  // Where each line starts and how long it is.
  struct Span {
    Int32 start, length;
  };
  std::vector<Span> m_lines;
};

// Each line as one text run of its byte string; a caller measuring many
// sizes may lend its own builder.
Common::Rect MeasureTextRuns(const Font& font, const TextLines& lines, double size,
                             ElementBuilder* builder = nullptr);
// The box width of a byte string shown as one text run in a fresh text
// state (no spacing, 100 % scaling), without building the run: for simple
// fonts other than Type 3 the run's length is the sum of code width × size
// / 1000, summed as the run's own length is (same products in the same
// order); a built run's box shows that length up to the rounding of its
// start position. Composite and Type 3 fonts are not usable: measure
// those. The font must outlive this.
class RunAdvances {
 public:
  explicit RunAdvances(const Font& font);
  bool Usable() const { return m_font != nullptr; }
  double Width(const std::string& bytes, double size) {
    return WidthOfLength(Extend(0, bytes.data(), bytes.size(), size));
  }
  // The run length of the bytes before these (`length`) with these added,
  // in the order Width sums them: a text measured piece by piece gives the
  // very sum of its whole.
  double Extend(double length, const char* bytes, std::size_t n, double size);
  // The box width of a run of that length.
  static double WidthOfLength(double length);
  // Whether the run of the bytes at `size` is surely wider than `width`:
  // judged from the plain sum of the code widths with room for the
  // rounding of the run's own sum, so that a true answer never differs
  // from measuring. `sum` and `magnitude` are SumCodes' answers.
  static bool SurelyWider(double sum, double magnitude, std::size_t n, double size, double width);
  // The sum of the bytes' code widths and the sum of their magnitudes.
  void SumCodes(const std::string& bytes, double& sum, double& magnitude);

 private:
  const Font* m_font = nullptr;
  std::vector<double> m_widths;  // per code, NaN until asked for
};

// The highest point of the glyph outlines of a text run in `font` at
// `size`, in the run's text space; 0 when no glyph reaches above the
// baseline or the outlines cannot be read.
double GlyphOutlineTop(const Font& font, Element* run, double size);

// Each line as a text element of its characters. `glyph_top` (when given)
// gets the top of the first line's glyph outlines, raised to 0.8 times the
// box top of any later line that reaches higher.
Common::Rect MeasureTextBlock(const Font& font, const TextLines& lines, double* glyph_top, double size);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
