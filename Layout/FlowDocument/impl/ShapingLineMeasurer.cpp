/*
 * Measures text by shaping it with a FreeType face held at one fixed size and scaling the advances
 * to each style's size. MeasureCharacters shapes the text and AdvancesFromShaped spreads the glyph
 * advances over its characters. Line heights and baseline shifts come from the face's metrics in
 * font units, read once at construction, and LineMetricsFor keeps its last result. Script factor,
 * shaping features and line rules all depend on the measurer's mode.
 */
#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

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
    // Both sizes travel in one value, the first in the low 32 bits and the second in the high 32;
    // SetCharSize unpacks them the same way.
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

// What the metric rules read of a face: its own vertical metrics and those
// of its OS/2 and hhea tables, in font units.
FaceMetrics ReadFaceMetrics(const FT::FreeTypeFace& face) {
  FaceMetrics m;
  const FT_FaceRec_* ft = face.GetFTFace();
  if (ft == nullptr) return m;
  m.units_per_em = ft->units_per_EM;
  m.ascender = ft->ascender;
  m.descender = ft->descender;
  // The descender is normally negative, so this is the height less the ascender-to-descender
  // extent: height 2450, ascender 1900 and descender -500 leave a gap of 50.
  m.line_gap = ft->height - ft->ascender + ft->descender;
  // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone does not
  // prove that there is one.
  if (const TT_OS2* os2 = face.GetOS2Table(); os2 != nullptr && os2->version != 0xFFFF) {
    m.has_os2 = true;
    m.win_ascent = os2->usWinAscent;
    m.win_descent = os2->usWinDescent;
    m.typo_ascender = os2->sTypoAscender;
    m.typo_descender = os2->sTypoDescender;
    m.typo_line_gap = os2->sTypoLineGap;
    m.fs_selection = os2->fsSelection;
    m.code_page_range1 = static_cast<UInt32>(os2->ulCodePageRange1);
    m.superscript_size = os2->ySuperscriptYSize;
    m.superscript_offset = os2->ySuperscriptYOffset;
    m.subscript_size = os2->ySubscriptYSize;
    m.subscript_offset = os2->ySubscriptYOffset;
  }
  if (const TT_HoriHeader* hhea = face.GetHheaTable()) {
    m.has_hhea = true;
    m.hhea_ascender = hhea->Ascender;
    m.hhea_descender = hhea->Descender;
    m.hhea_line_gap = hhea->Line_Gap;
  }
  return m;
}

constexpr double kMetricPointsLimit = 1e5;

// Without a style, or with a size that is not positive, text counts as 12 points; callers can
// therefore rely on a size above zero.
double StylePoints(const iTextStyle* style) noexcept {
  const double size = style != nullptr ? style->GetFontSize() : 0.0;
  return size > 0 ? size : 12.0;
}

}  // namespace

ShapingLineMeasurer::ShapingLineMeasurer(FT::FreeTypeFace& face, double face_points)
    : m_face(face), m_points(face_points > 0 ? face_points : 12.0),
      m_metrics(ReadFaceMetrics(face)), m_context(std::make_unique<FontSupport::ShapingContext>()) {
  // The face is shaped at 72 dpi and the measurer's size, square.
  const UInt64 size = static_cast<UInt64>(std::lround(m_points * 64)) & 0xFFFFFFFFu;
  FreeTypeShapingFace shaping(m_face);
  SyncShapingFace(&shaping, size | (size << 32), 72);
}

ShapingLineMeasurer::~ShapingLineMeasurer() = default;

// The factor shrinks the text's size only; StylePoints stays the full size, and the metric rules
// below need both.
double ShapingLineMeasurer::ScriptFactor(const iTextStyle* style) const noexcept {
  if (style == nullptr) return 1.0;
  // Superscript wins over subscript: the second is asked only without it.
  const bool superscript = style->GetSuperscript();
  return ScriptScale(&m_metrics, superscript, !superscript && style->GetSubscript(), m_mode);
}

double ShapingLineMeasurer::EffectivePoints(const iTextStyle* style) const noexcept {
  return StylePoints(style) * ScriptFactor(style);
}

Int32 ShapingLineMeasurer::BaselineOffset(const iTextStyle* style) const noexcept {
  if (style == nullptr || (!style->GetSuperscript() && !style->GetSubscript())) return 0;
  // The shift reads the line metrics of the script text at its own size.
  const double size = std::min(StylePoints(style), kMetricPointsLimit);
  // The size passed is the style's full size, whereas the line metrics already include the script
  // factor.
  return BaselineShift(&m_metrics, LineMetricsFor(style), size, style->GetSuperscript(), style->GetSubscript(),
                       m_mode);
}

double ShapingLineMeasurer::ScaleFor(const iTextStyle* style) const noexcept {
  // Shaper output is in 1/64 pt at the face's size; layout units are 1/40 pt.
  return EffectivePoints(style) / m_points * 40.0 / 64.0;
}

// `out` ends with one width per character, not per byte. A lone U+FEFF skips the shaper and gets a
// single zero width.
void ShapingLineMeasurer::MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& out) {
  if (text.empty()) {
    out.clear();
    return;
  }
  if (IsLoneZeroWidthNoBreak(text)) {
    out.assign(1, 0);
    return;
  }
  const FontSupport::ShapedRun run =
      m_face.GetTextShaper().Shape(*m_context, text, {0, 0}, {0, 0}, 1.0,
                                   m_context->GetFeatureArray(ShapingFeatures(style, m_mode)),
                                   TextStartsRightToLeft(text));
  AdvancesFromShaped(text, run.glyphs, run.glyph_count, style, out);
}

// A cluster's whole advance goes to its first character and the others keep 0, so the widths still
// add up to the line. For "fit" with "fi" as one ligature, the clusters hold 2 and 1 bytes, and
// the result is the ligature's advance, 0, and the advance of "t".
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
      // A failed decode still moves on by one byte, so the loop ends on malformed text.
      at += used == 0 ? 1 : used;
    }
  }
  out.assign(starts.size(), 0);
  if (starts.empty()) return;
  UInt32 first = 0;
  // Compared below with the first glyph's character: when they differ, the clusters are reversed
  // into text order before widths are assigned.
  Common::DecodeUtf8(text.Data(), text.size(), first);
  // Clusters in the order the shaper gives them: byte length and advance.
  std::vector<Cluster>& clusters = m_clusters;
  clusters.clear();
  for (UInt32 i = 0; i < glyph_count; ++i) {
    const FontSupport::ShapedGlyph& g = glyphs[i];
    // A glyph with no count of its own adds its advance to the cluster before it. The first glyph
    // opens a cluster whatever its count, so back() has an element to refer to.
    if (g.count > 0 || clusters.empty()) clusters.push_back(Cluster{static_cast<UInt32>(std::max(0, g.count)), 0});
    clusters.back().advance += g.advance;
  }
  UInt64 total = 0;
  for (const Cluster& c : clusters) total += c.bytes;
  // Clusters that do not cover the text byte for byte cannot be matched to characters, so the
  // whole text is measured by the fallback instead.
  if (total != text.size()) {
    m_fallback.MeasureCharacters(text, style, out);
    return;
  }
  // Right-to-left output comes in visual order.
  if (glyph_count > 0 && static_cast<UInt32>(glyphs[0].unicode) != first) std::reverse(clusters.begin(), clusters.end());
  const double scale = ScaleFor(style);
  UInt32 byte = 0;
  std::size_t k = 0;
  // `byte` is where the current cluster starts in the text, and `k` only moves forward, which is
  // why the clusters must be in text order by now.
  for (const Cluster& c : clusters) {
    while (k < starts.size() && starts[k] < byte) ++k;
    if (k < starts.size() && starts[k] < byte + c.bytes) out[k] = RoundToInt32(static_cast<double>(c.advance) * scale);
    byte += c.bytes;
  }
}

// The style's switches are applied after the mode's, so with a style only 18 and 4 keep what was
// set before; without one, the mode's choices stand.
FontSupport::FeatureSet ShapingFeatures(const iTextStyle* style, Int32 mode) noexcept {
  FontSupport::FeatureSet set;
  if (mode == 1)
    for (const UInt32 n : {17u, 1u, 3u, 18u, 19u, 10u}) set.Disable(n);
  set.Disable(4);
  if (style != nullptr) {
    set.Set(1, style->GetStandardLigatures());
    set.Set(10, style->GetHistoricalLigatures());
    set.Set(19, style->GetContextualLigatures());
    set.Set(3, style->GetDiscretionaryLigatures());
    set.Set(17, style->GetKerning());
  }
  return set;
}

bool IsLoneZeroWidthNoBreak(StringRef text) noexcept {
  // These are the UTF-8 bytes of U+FEFF. Comparing with char literals works whether char is signed
  // or not.
  return text.size() == 3 && text.Data()[0] == '\xEF' && text.Data()[1] == '\xBB' && text.Data()[2] == '\xBF';
}

// Characters of class 2 are passed over; the first of another class decides, and text with none
// counts as left-to-right.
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

LineMetrics ShapingLineMeasurer::LineMetricsFor(const iTextStyle* style) const noexcept {
  // The face stands at the text's own size; sizes past any page are held
  // where the rules stay in range.
  const double points = StylePoints(style);
  const double size = std::min(points, kMetricPointsLimit);
  // The cap comes after the script factor here, so a huge script size is reduced first and only
  // then limited.
  const double effective = std::min(points * ScriptFactor(style), kMetricPointsLimit);
  // Lines ask for one size many times in a row.
  if (m_last_metrics.valid && m_last_metrics.size == size && m_last_metrics.effective == effective &&
      m_last_metrics.mode == m_mode)
    return m_last_metrics.line;
  // The size goes into a copy, because m_metrics serves every style and must stay independent of
  // size.
  FaceMetrics at_size = m_metrics;
  at_size.vertical_size_26_6 = effective * 64.0;
  // Size, effective size and mode form the key; anything further that ComputeLineMetrics is made
  // to depend on must join it, or a stale line is returned.
  m_last_metrics = {true, size, effective, m_mode, ComputeLineMetrics(&at_size, size, m_mode)};
  return m_last_metrics.line;
}

// A null style gives the box of plain 12 point text.
std::pair<Int32, Int32> ShapingLineMeasurer::LineBox(const iTextStyle* style) {
  const LineMetrics line = LineMetricsFor(style);
  return {line.above, line.below};
}

}  // namespace Layout
}  // namespace zel
