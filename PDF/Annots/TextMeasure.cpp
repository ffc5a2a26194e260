#include "PDF/Annots/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font.h"

namespace zel {
namespace PDF {
namespace Annots {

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
  return s.length > 0 ? m_text.GetBuffer() + s.start : nullptr;
}

Common::Rect MeasureTextRuns(const Font& font, const TextLines& lines, double size) {
  double width = 0;
  ElementBuilder builder;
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
  return Common::Rect(0, 0, width, lines.GetLineCount() * size * 1.2);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
