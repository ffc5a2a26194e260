// The rasterizer's flatten analysis: the render the page flattener makes to
// learn which text may stay vector. The flattener hands over its element
// verdict table (one byte per numbered element, FlattenVerdicts.h), the
// three thresholds and three text flags, switches the analysis on and
// renders the page through RasterizeThroughReader. During that render
// elements are numbered as FlattenNumberingReader numbers them; text runs
// are marked kept (1) and then judged: clipping modes and text cut by its
// clip 254, Type 3 text 250, pattern-painted or stroked text 251, and
// through the per-pixel element-id buffer text covered by later paint 255,
// painted under a soft mask 252, blended or overprinted 253, and text under
// an element that got a verdict 249. A verdict of 128 or more is final.
//
// The table is borrowed: the caller owns it and keeps it alive while the
// analysis is on. Positions at or past its length are drawn but never
// judged. One analysis render at a time per rasterizer.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class BuiltInRasterizer;
class Element;
class Font;
class IOCContext;
class IPDFElementReader;
class Page;
class PageRenderContext;
struct PathIterator;

// What a fill handed to the scan converter: the device box of the outline
// it painted (after the path hinter, when it changed the path) and whether
// it stroked legs of the path that retrace themselves.
struct FillOutline {
  bool has_box = false;
  Common::Rect box;
  bool legs = false;
};

class RasterizerFlattenAnalysis {
 public:
  void SetVerdictTable(Byte* table, UInt32 length) noexcept {
    m_table = table;
    m_length = table ? length : 0;
  }
  // In the flattener's order: the share of a text element's paint that may
  // fall outside its clip, the hidden-pixel count and the hidden share
  // above which covered text goes to the background.
  void SetThresholds(double first_fraction, double pixels, double second_fraction) noexcept {
    m_first_fraction = first_fraction;
    m_pixels = pixels;
    m_second_fraction = second_fraction;
  }
  void SetTextFlags(bool pattern_text, bool type3_text, bool stroked_text) noexcept {
    m_pattern_text = pattern_text;
    m_type3_text = type3_text;
    m_stroked_text = stroked_text;
  }
  // The pixel work one analysis render may do (fills, masks, images and
  // shadings, each charged its device box); past it the render stops.
  void SetWorkLimit(UInt64 pixels) noexcept { m_work_limit = pixels; }
  UInt64 WorkLimit() const noexcept { return m_work_limit; }
  static constexpr UInt64 kDefaultWorkLimit = UInt64{1} << 26;
  void SetEnabled(bool on) noexcept { m_enabled = on; }
  // On and given a table.
  bool Enabled() const noexcept { return m_enabled && m_table != nullptr && m_length != 0; }

  Byte* Table() const noexcept { return m_table; }
  UInt32 TableLength() const noexcept { return m_length; }
  double FirstFraction() const noexcept { return m_first_fraction; }
  double PixelThreshold() const noexcept { return m_pixels; }
  double SecondFraction() const noexcept { return m_second_fraction; }
  bool PatternText() const noexcept { return m_pattern_text; }
  bool Type3Text() const noexcept { return m_type3_text; }
  bool StrokedText() const noexcept { return m_stroked_text; }
  // Remembers the bitmap of the latest analysis render; true when it is
  // new storage (another place or more bytes than the last one).
  bool NoteBitmap(const Byte* bitmap, size_t bytes) noexcept {
    const bool fresh = bitmap != m_bitmap || bytes > m_bitmap_bytes;
    m_bitmap = bitmap;
    m_bitmap_bytes = bytes;
    return fresh;
  }

 private:
  Byte* m_table = nullptr;
  UInt32 m_length = 0;
  double m_first_fraction = 0.1;
  double m_pixels = 150;
  double m_second_fraction = 0.15;
  bool m_pattern_text = false;
  bool m_type3_text = false;
  bool m_stroked_text = false;
  bool m_enabled = false;
  UInt64 m_work_limit = kDefaultWorkLimit;
  const Byte* m_bitmap = nullptr;
  size_t m_bitmap_bytes = 0;
};

// Renders the page's content through `reader` into the caller's buffer
// (4 bytes per pixel, BGRA, top-down rows `stride` bytes apart; 0 means
// 4 × width): begins the reader on the page with `oc`, draws every element
// with the device matrix, clipped to `clip` (page space), and ends the
// reader. No annotations, paper or post-processing: the caller prepares the
// buffer (white paper). Without the analysis the page is set up as every
// page render is (RastBegin): when the rasterizer's overprint mode makes
// overprint active, the page is composed with its plates in a buffer of its
// own and laid over white paper into the caller's buffer. With the analysis
// on, the buffer is cleared to transparent first (only the element ids
// matter), overprint is not simulated and the verdict table is filled. Errors of
// single elements, and a failure of the content that ends the page early,
// go to the rasterizer's error callback; bad arguments throw the library
// exception. False when an analysis render passed its work limit and
// stopped: the verdict table is then left as it was.
bool RasterizeThroughReader(BuiltInRasterizer& rasterizer, IPDFElementReader& reader, const Page& page, Byte* buffer,
                            Int32 width, Int32 height, Int32 stride, const Common::Matrix2D& device,
                            const Common::Rect& clip, IOCContext* oc = nullptr);

// The rasterizer settings the flattener renders with: anti-aliasing, stroke
// adjustment, image smoothing and caching on, grid fitting off, overprint
// only for PDF/X documents (mode 2).
void ApplyFlattenerRenderSettings(BuiltInRasterizer& rasterizer);

// Hooks of the page draw into the analysis; each does nothing unless an
// analysis render is running on `ctx` and the element at hand is a
// numbered text run.
namespace FlattenAnalysisHooks {
// A text run about to be drawn, in rendering mode `mode`; `object_clips`
// when this run or an earlier one of its text object adds to the clip.
void TextRun(PageRenderContext& ctx, Element& run, Font& font, Int32 mode, bool object_clips);
// A glyph of the run dropped because its device box misses the clip.
void GlyphCulled(PageRenderContext& ctx, const Common::Rect& device_box);
// A text run dropped whole (it lies in a group cut away by its clip).
void TextRunDropped(PageRenderContext& ctx);
// A plain fill of a numbered element done (not stroked, not a clip, not
// split, not part of a glyph procedure): an outline with no width or no
// height that stroked no retraced legs painted nothing, and the element is
// marked invisible unless judged already.
void PaintedFill(PageRenderContext& ctx, const FillOutline& painted);
// A glyph outline about to be filled through `to_device`: the share of it
// outside the clip rectangle against the first threshold.
void GlyphFill(PageRenderContext& ctx, const PathIterator& outline, const Common::Matrix2D& to_device);
// An image about to be drawn: during an analysis render an opaque image
// (no masks, soft mask, opacity, blend mode or overprint) only tells where
// it lands, so its unit square is filled instead of decoding it. True when
// it was drawn so.
bool OpaqueImage(PageRenderContext& ctx, Element& image);
}  // namespace FlattenAnalysisHooks

// The share of a path's coverage (filled through `m`, nonzero winding)
// that falls outside `clip`, counting only what lies inside `region` (both
// in device space). 0 when nothing of it is inside the region.
double ClippedCoverageShare(const PathIterator& path, const Common::Matrix2D& m, const Common::Rect& region,
                            const Common::Rect& clip);

}  // namespace PDF
}  // namespace zel
