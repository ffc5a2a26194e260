// Line measuring through a real face: text is shaped with HarfBuzz (the
// font layer's shaper) and each cluster's advance is given to its first
// character, so line breaking sees the widths the glyphs will have.
#pragma once

#include <memory>
#include <vector>

#include "FontSupport/TextShaper.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/TextMetrics.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}
namespace FontSupport {
class ShapingContext;
struct ShapedGlyph;
}
namespace Layout {

// Whether the first strongly directional character of a UTF-8 text is
// right-to-left (text is shaped in that direction).
bool TextStartsRightToLeft(StringRef text);

// Whether a text is exactly one U+FEFF (zero width no-break space): such a
// text is never shaped; it measures zero and draws nothing.
bool IsLoneZeroWidthNoBreak(StringRef text) noexcept;

// The typographic features a style's text is shaped with: small capitals
// (4) always off; standard (1), historical (10), contextual (19) and
// discretionary (3) ligatures and kerning (17) as the style's switches say
// (as the shaper's defaults without a style); in document mode 1 those and
// contextual alternates (18) are switched off first.
FontSupport::FeatureSet ShapingFeatures(const iTextStyle* style, Int32 mode) noexcept;

class ShapingLineMeasurer : public iLineTextMeasurer {
 public:
  // `face` (not owned, outliving the measurer) is set to `face_points` at
  // 72 dpi; a style's font size scales from it (12 pt without a style).
  ShapingLineMeasurer(FT::FreeTypeFace& face, double face_points);
  ~ShapingLineMeasurer() override;
  void MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) override;
  std::pair<Int32, Int32> LineBox(const iTextStyle* style) override;

  // The advances of `text` from glyphs the face's shaper already gave for
  // it (at the face's size, no features, the direction of its first
  // strongly directional character), as MeasureCharacters would answer.
  void AdvancesFromShaped(StringRef text, const FontSupport::ShapedGlyph* glyphs, UInt32 glyph_count,
                          const iTextStyle* style, std::vector<Int32>& advances);

  // The document mode the size and shift rules of script text follow.
  void SetDocumentMode(Int32 mode) noexcept { m_mode = mode; }
  // The factor superscript and subscript text is set smaller by (1 for
  // other text), and the size a style's text is set in, points: its font
  // size (12 without a style or for no size at all) times that factor.
  double ScriptFactor(const iTextStyle* style) const noexcept;
  double EffectivePoints(const iTextStyle* style) const noexcept;
  // How far superscript or subscript text sits below the baseline (1/40
  // pt, negative is up); 0 for other text.
  Int32 BaselineOffset(const iTextStyle* style) const noexcept;
  const FaceMetrics& Metrics() const noexcept { return m_metrics; }
  // The line metrics of the style's text by the face's tables (its OS/2
  // Windows metrics where it has them); LineBox answers their above and
  // below.
  LineMetrics LineMetricsFor(const iTextStyle* style) const noexcept;

 private:
  double ScaleFor(const iTextStyle* style) const noexcept;

  FT::FreeTypeFace& m_face;
  double m_points;
  FaceMetrics m_metrics;
  Int32 m_mode = 0;
  // The line metrics last computed, with the sizes and mode they are for.
  struct LastMetrics {
    bool valid = false;
    double size = 0, effective = 0;
    Int32 mode = 0;
    LineMetrics line;
  };
  mutable LastMetrics m_last_metrics;
  std::unique_ptr<FontSupport::ShapingContext> m_context;
  ApproximateTextMeasurer m_fallback;
  // Scratch of AdvancesFromShaped: character starts, and clusters (bytes
  // and advance) in the shaper's order.
  struct Cluster {
    UInt32 bytes;
    Int64 advance;
  };
  std::vector<UInt32> m_starts;
  std::vector<Cluster> m_clusters;
};

}  // namespace Layout
}  // namespace zel
