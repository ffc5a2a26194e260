#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"

#include <algorithm>
#include <cmath>

#include "Common/Utf8.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/TextShaper.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "Layout/Util/PaginationSupport.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

// A FreeType face as the size check of the shaping face sees it.
class FreeTypeShapingFace final : public iShapingFace {
 public:
  explicit FreeTypeShapingFace(FT::FreeTypeFace& face) noexcept : m_face(face) {}
  UInt64 CharSize() const override {
    const FT::FreeTypeFace::SizeAndResolution size = m_face.GetCharSize();
    return UInt64{size.first} | (UInt64{size.second} << 32);
  }
  void SetCharSize(UInt64 size) override {
    m_face.SetCharSize(static_cast<UInt32>(size & 0xFFFFFFFFu), static_cast<UInt32>(size >> 32));
  }
  UInt32 Resolution() const override { return m_face.GetResolution(); }
  void SetResolution(UInt32 dpi) override { m_face.SetResolution(dpi); }

 private:
  FT::FreeTypeFace& m_face;
};

}  // namespace

ShapingLineMeasurer::ShapingLineMeasurer(FT::FreeTypeFace& face, double face_points)
    : m_face(face), m_points(face_points > 0 ? face_points : 12.0),
      m_context(std::make_unique<FontSupport::ShapingContext>()) {
  // The face is shaped at 72 dpi and the measurer's size, square.
  const UInt64 size = static_cast<UInt64>(std::lround(m_points * 64)) & 0xFFFFFFFFu;
  FreeTypeShapingFace shaping(m_face);
  SyncShapingFace(&shaping, size | (size << 32), 72);
}

ShapingLineMeasurer::~ShapingLineMeasurer() = default;

double ShapingLineMeasurer::ScaleFor(const iTextStyle* style) const noexcept {
  const double size = style != nullptr && style->GetFontSize() > 0 ? style->GetFontSize() : 12.0;
  // Shaper output is in 1/64 pt at the face's size; layout units are 1/40 pt.
  return size / m_points * 40.0 / 64.0;
}

void ShapingLineMeasurer::MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& out) {
  if (text.empty()) {
    out.clear();
    return;
  }
  const FontSupport::ShapedRun run =
      m_face.GetTextShaper().Shape(*m_context, text, {0, 0}, {0, 0}, 1.0,
                                   m_context->GetFeatureArray(FontSupport::FeatureSet{}), TextStartsRightToLeft(text));
  AdvancesFromShaped(text, run.glyphs, run.glyph_count, style, out);
}

void ShapingLineMeasurer::AdvancesFromShaped(StringRef text, const FontSupport::ShapedGlyph* glyphs,
                                             UInt32 glyph_count, const iTextStyle* style, std::vector<Int32>& out) {
  // Where each character starts (a bad byte is a character of its own).
  std::vector<UInt32>& starts = m_starts;
  starts.clear();
  {
    const char* p = text.Data();
    const std::size_t n = text.size();
    std::size_t at = 0;
    while (at < n) {
      starts.push_back(static_cast<UInt32>(at));
      if (static_cast<unsigned char>(p[at]) < 0x80) {
        ++at;
        continue;
      }
      UInt32 c = 0;
      const std::size_t used = Common::DecodeUtf8(p + at, n - at, c);
      at += used == 0 ? 1 : used;
    }
  }
  out.assign(starts.size(), 0);
  if (starts.empty()) return;
  UInt32 first = 0;
  Common::DecodeUtf8(text.Data(), text.size(), first);
  // Clusters in the order the shaper gives them: byte length and advance.
  std::vector<Cluster>& clusters = m_clusters;
  clusters.clear();
  for (UInt32 i = 0; i < glyph_count; ++i) {
    const FontSupport::ShapedGlyph& g = glyphs[i];
    if (g.count > 0 || clusters.empty()) clusters.push_back(Cluster{static_cast<UInt32>(std::max(0, g.count)), 0});
    clusters.back().advance += g.advance;
  }
  UInt64 total = 0;
  for (const Cluster& c : clusters) total += c.bytes;
  if (total != text.size()) {
    m_fallback.MeasureCharacters(text, style, out);
    return;
  }
  // Right-to-left output comes in visual order.
  if (glyph_count > 0 && static_cast<UInt32>(glyphs[0].unicode) != first) std::reverse(clusters.begin(), clusters.end());
  const double scale = ScaleFor(style);
  UInt32 byte = 0;
  std::size_t k = 0;
  for (const Cluster& c : clusters) {
    while (k < starts.size() && starts[k] < byte) ++k;
    if (k < starts.size() && starts[k] < byte + c.bytes) out[k] = RoundToInt32(static_cast<double>(c.advance) * scale);
    byte += c.bytes;
  }
}

bool TextStartsRightToLeft(StringRef text) {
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

std::pair<Int32, Int32> ShapingLineMeasurer::LineBox(const iTextStyle* style) {
  const double scale = ScaleFor(style);
  const Int32 ascent = RoundToInt32(static_cast<double>(m_face.GetAscender()) * scale);
  const Int32 descent = RoundToInt32(std::fabs(static_cast<double>(m_face.GetDescender())) * scale);
  return {ascent, descent};
}

}  // namespace Layout
}  // namespace zel
