#include "Layout/FlowDocument/impl/PageTextFonts.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Common/Utf8.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/TextShaper.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowDocument/impl/FontContext.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

// The family of text whose style names none (the root style's).
constexpr const char* kDefaultFamily = "Arial";

// The size a style's text is set in, points (12 without a style, and for
// sizes that are no size at all).
double StyleSize(const iTextStyle* style) noexcept {
  const double size = style != nullptr ? style->GetFontSize() : 0.0;
  return std::isfinite(size) && size > 0 ? std::min(size, 1e5) : PageTextFonts::kFacePoints;
}

// Whether the first strongly directional character is right-to-left.
bool StartsRightToLeft(StringRef text) {
  std::size_t at = 0;
  while (at < text.size()) {
    UInt32 c = 0;
    std::size_t n = Common::DecodeUtf8(text.Data() + at, text.size() - at, c);
    if (n == 0) n = 1;
    const int d = ICU::GetCharDirectionClass(c);
    if (d != 2) return d == 1;
    at += n;
  }
  return false;
}

}  // namespace

struct PageTextFonts::StyleFace {
  std::shared_ptr<FT::FreeTypeFace> face;  // none: no provider serves the request
  std::unique_ptr<ShapingLineMeasurer> measurer;
  FontSupport::FontRequest request;
  // Run fonts by size (1/40 pt) and colour.
  std::map<std::pair<Int32, UInt32>, std::shared_ptr<const GlyphRunFont>> runs;
};

PageTextFonts::PageTextFonts(FontContext& fonts)
    : m_fonts(fonts), m_shaping(std::make_unique<FontSupport::ShapingContext>()) {}

PageTextFonts::~PageTextFonts() = default;

PageTextFonts::StyleFace* PageTextFonts::FaceOf(const iTextStyle* style) {
  FontSupport::FontRequest request;
  if (style != nullptr) request = BuildFontRequest(*style);
  auto found = m_faces.find(request);
  if (found != m_faces.end()) return found->second->face ? found->second.get() : nullptr;
  auto entry = std::make_unique<StyleFace>();
  entry->request = request;
  const UInt32 size = static_cast<UInt32>(kFacePoints * 64);
  if (!request.GetFamilyName().empty()) entry->face = m_fonts.GetFontFace(request, size, 72);
  if (!entry->face) {
    // A family nobody has exactly: its nearest face, else the default
    // family, with the same weight and slant.
    FontSupport::FontRequest tolerant = request;
    if (tolerant.GetFamilyName().empty()) tolerant.SetFamilyName(StringRef(kDefaultFamily));
    tolerant.SetFlags(tolerant.GetFlags() | FontSupport::FontRequest::kAllowFallback |
                      FontSupport::FontRequest::kAllowNearestWeight);
    entry->face = m_fonts.GetFontFace(tolerant, size, 72);
    if (!entry->face && tolerant.GetFamilyName() != StringRef(kDefaultFamily)) {
      tolerant.SetFamilyName(StringRef(kDefaultFamily));
      entry->face = m_fonts.GetFontFace(tolerant, size, 72);
    }
    if (!entry->face) {
      // Last, the default family's plain face; the writer makes up the
      // weight and slant the request asked for.
      FontSupport::FontRequest plain;
      plain.SetFamilyName(StringRef(kDefaultFamily));
      plain.SetFlags(tolerant.GetFlags());
      entry->face = m_fonts.GetFontFace(plain, size, 72);
    }
  }
  if (entry->face) entry->measurer = std::make_unique<ShapingLineMeasurer>(*entry->face, kFacePoints);
  StyleFace* raw = entry->face ? entry.get() : nullptr;
  m_faces.emplace(request, std::move(entry));
  return raw;
}

void PageTextFonts::MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) {
  if (StyleFace* f = FaceOf(style)) f->measurer->MeasureCharacters(text, style, advances);
  else m_fallback.MeasureCharacters(text, style, advances);
}

std::pair<Int32, Int32> PageTextFonts::LineBox(const iTextStyle* style) {
  if (StyleFace* f = FaceOf(style)) return f->measurer->LineBox(style);
  return m_fallback.LineBox(style);
}

std::shared_ptr<const GlyphRunFont> PageTextFonts::FontFor(const iTextStyle* style) {
  StyleFace* f = FaceOf(style);
  if (f == nullptr) return nullptr;
  const Int32 size = PointsToUnits(StyleSize(style));
  UInt32 colour = 0xFF000000u;
  if (style != nullptr) {
    const TextColor c = style->GetColor();
    if (!c.automatic) colour = c.argb;
  }
  auto& slot = f->runs[{size, colour}];
  if (!slot) {
    auto run = std::make_shared<GlyphRunFont>();
    run->face = f->face;
    run->description.request = f->request;
    const auto box = f->measurer->LineBox(style);
    run->metrics[0] = box.first;
    run->metrics[1] = -box.second;
    run->state.font_size = size;
    run->state.fill_color = colour;
    run->state.stroke_color = colour;
    slot = std::move(run);
  }
  return slot;
}

bool PageTextFonts::ShapeText(StringRef text, const iTextStyle* style, std::vector<GlyphEntry>& out) {
  out.clear();
  StyleFace* f = FaceOf(style);
  if (f == nullptr) return false;
  if (text.empty()) return true;
  const FontSupport::ShapedRun run =
      f->face->GetTextShaper().Shape(*m_shaping, text, {0, 0}, {0, 0}, 1.0,
                                     m_shaping->GetFeatureArray(FontSupport::FeatureSet{}), StartsRightToLeft(text));
  // Shaper units are 1/64 pt at the face's size; layout units 1/40 pt.
  const double scale = StyleSize(style) / kFacePoints * 40.0 / 64.0;
  out.reserve(run.glyph_count);
  for (UInt32 i = 0; i < run.glyph_count; ++i) {
    const FontSupport::ShapedGlyph& g = run.glyphs[i];
    GlyphEntry e;
    e.x = RoundToInt32(g.x * scale);
    e.y = RoundToInt32(g.y * scale);
    e.glyph = g.glyph;
    e.advance = RoundToInt32(g.advance * scale);
    e.code = g.unicode > 0 ? static_cast<UInt32>(g.unicode) : 0;
    e.cluster = g.count;
    out.push_back(e);
  }
  return true;
}

void PageTextFonts::AddTextGlyphs(StringRef text, const iTextStyle* style, Int32 x, Int32 top,
                                  PageContentBuffer& out) {
  std::vector<GlyphEntry> glyphs;
  if (text.empty() || !ShapeText(text, style, glyphs) || glyphs.empty()) return;
  std::shared_ptr<const GlyphRunFont> font = FontFor(style);
  if (!font) return;
  const Int64 baseline = static_cast<Int64>(top) + font->metrics[0];
  out.AddGlyphRun(x, static_cast<Int32>(std::clamp<Int64>(baseline, INT32_MIN, INT32_MAX)), std::move(font),
                  std::move(glyphs));
}

void PageTextFonts::AddLineGlyphs(const BuiltLine& line, const PieceSource& pieces, Int32 x, Int32 top,
                                  PageContentBuffer& out) {
  std::vector<GlyphEntry> glyphs;
  const Int64 baseline = static_cast<Int64>(top) + line.ascent;
  for (const LinePiece& p : line.pieces) {
    if (p.kind == LinePiece::kTab) continue;
    const iTextStyle* style = pieces.Style(p);
    const StringRef text = p.kind == LinePiece::kHyphen ? StringRef("-") : pieces.Text(p);
    if (text.empty() || !ShapeText(text, style, glyphs) || glyphs.empty()) continue;
    std::shared_ptr<const GlyphRunFont> font = FontFor(style);
    if (!font) continue;
    const Int64 at = static_cast<Int64>(x) + p.x;
    out.AddGlyphRun(static_cast<Int32>(std::clamp<Int64>(at, INT32_MIN, INT32_MAX)),
                    static_cast<Int32>(std::clamp<Int64>(baseline, INT32_MIN, INT32_MAX)), std::move(font),
                    std::move(glyphs));
    glyphs = {};
  }
}

}  // namespace Layout
}  // namespace zel
