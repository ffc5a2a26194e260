// The faces a pagination lays text out and draws it with: one face per
// distinct font request of a text style, found through the pagination's
// font chain. Lines are measured with the face's shaped advances, and a
// placed piece of text becomes a glyph run of the same face, so what line
// breaking saw is what the page draws.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}  // namespace FT
namespace FontSupport {
class ShapingContext;
}
namespace Layout {

class FontContext;
class PageContentBuffer;
class ShapingLineMeasurer;
struct BuiltLine;

// What a glyph run is drawn with: the face (kept alive as long as the run),
// the request it answers, line metrics and the text state of its style.
struct GlyphRunFont {
  std::shared_ptr<FT::FreeTypeFace> face;
  FontDescription description;
  Int32 metrics[3] = {0, 0, 0};  // ascent, minus descent, 0 (1/40 pt)
  TextStateRecord state;
};

class PageTextFonts final : public iLineTextMeasurer {
 public:
  // Faces are asked at this size and scaled to each style's size.
  static constexpr double kFacePoints = 12.0;

  // Finds faces through `fonts`, which must outlive this.
  explicit PageTextFonts(FontContext& fonts);
  ~PageTextFonts() override;
  PageTextFonts(const PageTextFonts&) = delete;
  PageTextFonts& operator=(const PageTextFonts&) = delete;

  // iLineTextMeasurer: the style's face, or estimates from the font size
  // for a style no face serves.
  void MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) override;
  std::pair<Int32, Int32> LineBox(const iTextStyle* style) override;

  // The run font of a style (null style: the default request), or null
  // when no face serves it.
  std::shared_ptr<const GlyphRunFont> FontFor(const iTextStyle* style);
  // The glyphs of `text` in the style's face at its size, positioned from
  // the run's start (y 0 on the baseline); false when no face serves it.
  bool ShapeText(StringRef text, const iTextStyle* style, std::vector<GlyphEntry>& out);

  // The glyph runs of a built line's text pieces (and its hyphen), its
  // start at (x, top); `pieces` answers a piece's text and style.
  struct PieceSource {
    virtual ~PieceSource() = default;
    virtual StringRef Text(const LinePiece& piece) const = 0;
    virtual const iTextStyle* Style(const LinePiece& piece) const = 0;
  };
  void AddLineGlyphs(const BuiltLine& line, const PieceSource& pieces, Int32 x, Int32 top, PageContentBuffer& out);

  // One glyph run of `text` in the style's face, its line's top at (x, top);
  // nothing when no face serves the style.
  void AddTextGlyphs(StringRef text, const iTextStyle* style, Int32 x, Int32 top, PageContentBuffer& out);

  UInt32 FaceCount() const noexcept { return static_cast<UInt32>(m_faces.size()); }

 private:
  struct StyleFace;
  StyleFace* FaceOf(const iTextStyle* style);

  FontContext& m_fonts;
  std::map<FontSupport::FontRequest, std::unique_ptr<StyleFace>> m_faces;
  std::unique_ptr<FontSupport::ShapingContext> m_shaping;
  ApproximateTextMeasurer m_fallback;
};

}  // namespace Layout
}  // namespace zel
