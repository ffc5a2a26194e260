#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"

#include <algorithm>
#include <cmath>

#include "Common/Utf8.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/TextShaper.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

ShapingLineMeasurer::ShapingLineMeasurer(FT::FreeTypeFace& face, double face_points)
    : m_face(face), m_points(face_points > 0 ? face_points : 12.0),
      m_context(std::make_unique<FontSupport::ShapingContext>()) {
  m_face.SetResolution(72);
  const UInt32 size = static_cast<UInt32>(std::lround(m_points * 64));
  m_face.SetCharSize(size, size);
}

ShapingLineMeasurer::~ShapingLineMeasurer() = default;

double ShapingLineMeasurer::ScaleFor(const iTextStyle* style) const noexcept {
  const double size = style != nullptr && style->GetFontSize() > 0 ? style->GetFontSize() : 12.0;
  // Shaper output is in 1/64 pt at the face's size; layout units are 1/40 pt.
  return size / m_points * 40.0 / 64.0;
}

void ShapingLineMeasurer::MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& out) {
  const std::vector<UInt32> starts = CharacterStarts(text);
  out.assign(starts.size(), 0);
  if (starts.empty()) return;
  UInt32 first = 0;
  Common::DecodeUtf8(text.Data(), text.size(), first);
  bool rtl = false;
  {
    const char* p = text.Data();
    std::size_t at = 0;
    while (at < text.size()) {
      UInt32 c = 0;
      std::size_t n = Common::DecodeUtf8(p + at, text.size() - at, c);
      if (n == 0) n = 1;
      const int d = ICU::GetCharDirectionClass(c);
      if (d != 2) {
        rtl = d == 1;
        break;
      }
      at += n;
    }
  }
  const FontSupport::ShapedRun run = m_face.GetTextShaper().Shape(
      *m_context, text, {0, 0}, {0, 0}, 1.0, m_context->GetFeatureArray(FontSupport::FeatureSet{}), rtl);
  // Clusters in the order the shaper gives them: byte length and advance.
  struct Cluster {
    UInt32 bytes;
    Int64 advance;
  };
  std::vector<Cluster> clusters;
  for (UInt32 i = 0; i < run.glyph_count; ++i) {
    const FontSupport::ShapedGlyph& g = run.glyphs[i];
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
  if (run.glyph_count > 0 && static_cast<UInt32>(run.glyphs[0].unicode) != first) std::reverse(clusters.begin(), clusters.end());
  const double scale = ScaleFor(style);
  UInt32 byte = 0;
  std::size_t k = 0;
  for (const Cluster& c : clusters) {
    while (k < starts.size() && starts[k] < byte) ++k;
    if (k < starts.size() && starts[k] < byte + c.bytes) out[k] = RoundToInt32(static_cast<double>(c.advance) * scale);
    byte += c.bytes;
  }
}

std::pair<Int32, Int32> ShapingLineMeasurer::LineBox(const iTextStyle* style) {
  const double scale = ScaleFor(style);
  const Int32 ascent = RoundToInt32(static_cast<double>(m_face.GetAscender()) * scale);
  const Int32 descent = RoundToInt32(std::fabs(static_cast<double>(m_face.GetDescender())) * scale);
  return {ascent, descent};
}

}  // namespace Layout
}  // namespace zel
