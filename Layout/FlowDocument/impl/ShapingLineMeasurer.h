// Line measuring through a real face: text is shaped with HarfBuzz (the
// font layer's shaper) and each cluster's advance is given to its first
// character, so line breaking sees the widths the glyphs will have.
#pragma once

#include <memory>

#include "Layout/FlowDocument/impl/LineBuilder.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}
namespace FontSupport {
class ShapingContext;
}
namespace Layout {

class ShapingLineMeasurer : public iLineTextMeasurer {
 public:
  // `face` (not owned, outliving the measurer) is set to `face_points` at
  // 72 dpi; a style's font size scales from it (12 pt without a style).
  ShapingLineMeasurer(FT::FreeTypeFace& face, double face_points);
  ~ShapingLineMeasurer() override;
  void MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) override;
  std::pair<Int32, Int32> LineBox(const iTextStyle* style) override;

 private:
  double ScaleFor(const iTextStyle* style) const noexcept;

  FT::FreeTypeFace& m_face;
  double m_points;
  std::unique_ptr<FontSupport::ShapingContext> m_context;
  ApproximateTextMeasurer m_fallback;
};

}  // namespace Layout
}  // namespace zel
