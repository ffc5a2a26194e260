/*
 * Works out where a floating box goes on its page, whether the page must be placed again, and
 * whether a rectangle meets floats already rastered. PublishPageAreas writes the page's rectangles
 * as regions into a filtering buffer, and PositionFloatContent, FloatAreaRectFor and
 * ReferencePoint read them back through the float manager's root buffer. Publishing into that root
 * buffer therefore has to come before positioning, and again whenever the areas change. The
 * regions are the only state shared between these functions. The retry decision and the raster
 * test stand apart and work from their arguments alone.
 */
#include "Layout/FlowDocument/impl/FloatRules.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"
#include "Layout/FlowOutput/FloatManagerServices.h"
#include "Layout/Util/FloatPlacement.h"

namespace zel {
namespace Layout {

namespace {

// Two values within this limit can be added or subtracted in Int32 without overflow, since 2 *
// 0x3FFFFFFF is 0x7FFFFFFE.
constexpr Int64 kLimit = 0x3FFFFFFF;

Int32 Clamp(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -kLimit, kLimit)); }

Int32 Round(double v) noexcept {
  // NaN is the one value unequal to itself. It and out-of-range values must be caught before the
  // cast, which is undefined for a double that Int32 cannot hold.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(kLimit)) return static_cast<Int32>(kLimit);
  if (v <= -static_cast<double>(kLimit)) return static_cast<Int32>(-kLimit);
  return static_cast<Int32>(std::nearbyint(v));
}

}  // namespace

Int32 FloatRelativeOffset(double fraction, Int32 extent) {
  // Infinity also gives 0 here, where Round alone would give the limit. A fraction of 0.5 of 5
  // units is 2.5 and rounds to 2.
  if (!std::isfinite(fraction)) return 0;
  return Round(fraction * extent);
}

bool KeepFloatInContent(const FloatPositionSettings& s, const FloatAreaRect& content, Int32 x, Int32& y, Int32 w,
                        Int32 h) {
  FloatAnchorSettings f;
  // Page-spanning floats and those met in a header or footer are never
  // moved; the element's switch lets the others be.
  if (s.page_spanning || s.in_header_footer) f.flags |= 0x400;
  if (!s.keep_in_content) f.flags |= 0x4;
  f.kind = s.space_filling;
  f.wrap_mode = s.range[1];
  f.special_anchor = s.special_anchor;
  f.reserve = std::max<Int32>(0, s.reserved_height);
  f.answer = 1;
  // The callback passed below answers this same score for whatever place it is asked about, so the
  // score depends on the compatibility level and not on the position.
  const Int32 level = s.level_15 ? kMinAnchorScore : 0;
  return AdjustAnchor(f, IntRect{content.x, content.y, content.w, content.h}, IntRect{x, y, w, std::max<Int32>(0, h)},
                      y, [level](Int32, const IntRect&) { return level; }) != 0;
}

bool FloatWithinReach(bool already_stored, Int32 x, Int32 y, Int32 w, Int32 h, Int32 x0, Int32 y0, Int32 area_w,
                      Int32 area_h, Int32 space_filling_mode) {
  // The floating box's own rule, the space-filling mode as its kind.
  FloatAnchorSettings settings;
  // Only the kind is set; the other anchor settings keep their defaults, so a float's reserve or
  // wrap mode plays no part in this test.
  settings.kind = space_filling_mode;
  return NeedsReplacement(already_stored, settings, IntRect{x0, y0, area_w, area_h}, w, h, x, y);
}

namespace {

// Document values outside the known kinds stand for the page rather than
// for the empty region 0: a float anchored or limited by one would
// otherwise be laid out zero wide at the page's corner.
Int32 KnownArea(Int32 area) noexcept { return area >= kAreaPage && area <= kAreaTableCell ? area : kAreaPage; }

FloatAreaRect AreaRect(const FloatManagerServices& floats, Int32 horizontal_area, Int32 vertical_area) {
  const RectRecord r = ReferenceRect(floats, KnownArea(horizontal_area), KnownArea(vertical_area));
  return FloatAreaRect{r.x, r.y, r.w, r.h};
}

constexpr const char* kContextSource = "Layout/FlowDocument/impl/PaginationContext";

void CheckRefKind(Int32 kind, const char* function) {
  if (kind == eInternalRefPosInvalid)
    throw LayoutAssertException("(ref_type != InternalRefPos::eInternalRefPosInvalid)", __LINE__, kContextSource,
                                function, "ref_type != InternalRefPos::eInternalRefPosInvalid");
  // Rejecting negative kinds here also protects the cast to UInt32 in RefPosition, where -1 would
  // become a huge index. Kinds 1, 8, 17 and 18 pass this check.
  if (kind < 0 || kind >= eNumValues)
    throw LayoutAssertException("(ref_type < InternalRefPos::eNumValues)", __LINE__, kContextSource, function,
                                "ref_type < InternalRefPos::eNumValues");
}

}  // namespace

FloatAreaRect RefPosition(const FloatManagerServices& floats, Int32 kind) {
  CheckRefKind(kind, "RefPosition");
  const RectRecord& r = floats.RootBuffer().Region(static_cast<UInt32>(kind));
  return FloatAreaRect{r.x, r.y, r.w, r.h};
}

// Subtracting the buffer's current point cancels the offset the buffer applies. With r.x = 100, an
// origin of 20 and the buffer at 50, the region is passed as 70 and lands at 120. Only the corner
// is clamped; width and height go through unchanged, negative ones included.
void SetRefPosition(FloatFilteringBuffer& root, Int32 kind, const FloatAreaRect& r, Int32 origin_x, Int32 origin_y) {
  CheckRefKind(kind, "SetRefPosition");
  // The buffer takes regions relative to its current point.
  root.OnRegion(kind, RectRecord{Clamp(Int64{r.x} + origin_x - root.X()), Clamp(Int64{r.y} + origin_y - root.Y()),
                                 r.w, r.h});
}

std::pair<Int32, Int32> ReferencePoint(const FloatManagerServices& floats, Int32 horizontal_area,
                                       Int32 vertical_area) {
  const std::pair<Int32, Int32> kinds = RegionsForPositionKinds(KnownArea(horizontal_area), KnownArea(vertical_area));
  // The two coordinates may come from different regions, so the point need not be the corner of a
  // single published rectangle.
  return {RefPosition(floats, kinds.first).x, RefPosition(floats, kinds.second).y};
}

std::pair<Int32, Int32> ContentAreaSize(const FloatManagerServices& floats) {
  const FloatAreaRect content = RefPosition(floats, kRefContent);
  return {content.w, content.h};
}

void PublishPageAreas(const FloatPageAreas& a, FloatFilteringBuffer& sink) {
  auto announce = [&](Int32 index, const FloatAreaRect& r) { SetRefPosition(sink, index, r); };
  const FloatAreaRect& c = a.content;
  const FloatAreaRect& page = a.page;
  // From where the float was met to the container's end.
  const FloatAreaRect rest{a.container.x, a.here, a.container.w,
                           Clamp(std::max<Int64>(0, Int64{a.container.y} + a.container.h - a.here))};
  auto announce_container = [&] {
    announce(kRefTableCell, a.container);
    announce(kRefColumn, a.container);
    announce(kRefParagraph, rest);
    announce(kRefParentBox, a.container);
    announce(kRefLine, rest);
  };
  // A local frame has no margins of its own, so it returns before the page's strips are worked
  // out.
  if (a.local_frame) {
    sink.AnnounceFrameRegions(page.x, page.y, page.w, page.h);
    announce_container();
    return;
  }
  const Int64 content_right = Int64{c.x} + c.w, content_bottom = Int64{c.y} + c.h;
  // The band covers the content even when the header starts below its top or the footer ends above
  // its bottom. A header top of 40, content from 100 to 1000 and a footer bottom of 1060 give a
  // band at 40, 1020 high.
  const Int32 band_top = std::min(a.header_top, c.y);
  // Strip sizes are not held at 0: content starting 20 units left of the page gives a left strip
  // of width -20. Code that reads the strips as extents has to clamp them, as FloatAreaRectFor and
  // PositionFloatContent do.
  const FloatAreaRect left{page.x, page.y, Clamp(Int64{c.x} - page.x), page.h};
  const FloatAreaRect right{Clamp(content_right), page.y, Clamp(Int64{page.x} + page.w - content_right), page.h};
  // The binding side is the left on odd pages: even pages mirror.
  const bool mirrored = a.page_number % 2 == 0;
  announce(kRefPage, page);
  announce(kRefTableCell, a.container);
  announce(kRefColumn, a.container);
  announce(kRefContent, c);
  announce(kRefContentAndHeaderFooter,
           FloatAreaRect{c.x, band_top, c.w, Clamp(std::max<Int64>(a.footer_bottom, content_bottom) - band_top)});
  announce(kRefParagraph, rest);
  announce(kRefLeftMargin, left);
  announce(kRefRightMargin, right);
  announce(kRefTopMargin, FloatAreaRect{page.x, page.y, page.w, Clamp(Int64{c.y} - page.y)});
  announce(kRefBottomMargin,
           FloatAreaRect{page.x, Clamp(content_bottom), page.w, Clamp(Int64{page.y} + page.h - content_bottom)});
  announce(kRefInnerMargin, mirrored ? right : left);
  announce(kRefOuterMargin, mirrored ? left : right);
  announce(kRefParentBox, a.container);
  announce(kRefLine, rest);
}

FloatPageAreas LocalFloatAreas(Int32 x, Int32 y, Int32 w, Int32 h, const FloatPageAreas& outer) {
  FloatPageAreas local;
  const FloatAreaRect box{x, y, std::max<Int32>(0, w), std::max<Int32>(0, h)};
  local.page = box;
  local.content = box;
  local.container = box;
  local.header_top = box.y;
  // Only the upper bound needs a guard, because the box's height was already raised to at least 0.
  local.footer_bottom = static_cast<Int32>(std::min<Int64>(Int64{box.y} + box.h, INT32_MAX));
  // Meeting the nested floats at the box's top makes the line and paragraph regions cover the
  // whole box.
  local.here = box.y;
  local.page_number = outer.page_number;
  local.local_frame = true;
  return local;
}

FloatAreaRect FloatAreaRectFor(Int32 area, const FloatManagerServices& floats) {
  FloatAreaRect r = AreaRect(floats, area, area);
  // Margin strips can be published with a negative size, for instance when the content is wider
  // than the page.
  r.w = std::max<Int32>(0, r.w);
  r.h = std::max<Int32>(0, r.h);
  return r;
}

FloatPosition PositionFloatContent(const FloatPositionSettings& s, const FloatPageAreas& areas,
                                   const FloatManagerServices& floats, Int32 origin_x, Int32 origin_y, Int32 width,
                                   Int32 height) {
  FloatPosition p;
  // The ranges' extents (never negative), and their origin as the
  // reference point of the two ranges.
  const FloatAreaRect range = AreaRect(floats, s.range[0], s.range[1]);
  const Int32 range_w =
      std::max<Int32>(0, s.range[0] == kAreaParagraph ? AreaRect(floats, kAreaColumn, kAreaColumn).w : range.w);
  const Int32 range_h = std::max<Int32>(0, range.h);
  const std::pair<Int32, Int32> origin = ReferencePoint(floats, s.range[0], s.range[1]);
  p.trailing_margin_range = s.range[1] == kAreaTrailingMargin;
  p.content_range = s.range[1] == kAreaContent;
  const Int32 relative_x = FloatRelativeOffset(s.relative_offset[0], range_w);
  const Int32 relative_y = FloatRelativeOffset(s.relative_offset[1], range_h);
  // Inside and outside alternate with the page: the page number is the
  // odd flag.
  Int32 aligned_x = AlignmentOffset(range_w, origin_x, width, s.alignment[0], areas.page_number);
  Int32 aligned_y = AlignmentOffset(range_h, origin_y, height, s.alignment[1], areas.page_number);
  // Only the aligned part is cut off at 0; a negative position setting or relative offset still
  // moves the float back. A float 260 wide, end-aligned in a range of 200, has -60 here and
  // becomes 0 unless negative movement is allowed.
  if (aligned_x < 0 && !s.allow_negative[0]) aligned_x = 0;
  if (aligned_y < 0 && !s.allow_negative[1]) aligned_y = 0;
  // For a middle-aligned float 200 wide with origin_x 0 in a range 600 wide starting at 100, a
  // position setting of 10 and no relative offset give 10 + 200 + 100 = 310.
  Int64 x = Int64{s.position[0]} + aligned_x + origin.first + relative_x;
  Int64 y = Int64{s.position[1]} + aligned_y + origin.second + relative_y;
  // Kept on the page: one larger than the page, or starting before it,
  // moves to its start; else its end moves back inside.
  const Offset2D shift = KeepInsideCorrection(Clamp(x), Clamp(y), width, height, areas.page.x, areas.page.y,
                                              areas.page.w, areas.page.h);
  const FloatAreaRect& content = areas.content;
  // A separate copy, so that y stays as computed when the keep-in-content step does not apply and
  // the page shift is used instead.
  Int32 kept_y = Clamp(y);
  // This step is tried first and replaces the vertical page shift, so the two corrections are
  // never added together. It sees x before the horizontal shift below.
  if (s.space_filling != 1 && KeepFloatInContent(s, content, Clamp(x), kept_y, width, height)) {
    y = kept_y;
    p.kept_in_content = true;
  } else if (s.constrain[1]) {
    y += shift.dy;
  }
  if (s.space_filling != 1 && s.constrain[0]) x += shift.dx;
  p.x = Clamp(x);
  p.y = Clamp(y);
  return p;
}

bool ShouldRetryFloatPage(bool relayout_requested, Int32 retries, const FloatRetryCounters& now,
                          const FloatRetryCounters& then) {
  // A next-record index of 0 never counts as unchanged, so a requested re-layout is then retried
  // until the retry count passes 23.
  const bool unchanged = now.next_record != 0 && now.next_record == then.next_record &&
                         now.floats_seen >= then.floats_seen && now.deferred == then.deferred;
  if (relayout_requested && retries <= 23) return !unchanged;
  if (then.floats_seen == 0) return false;
  if (now.floats_seen >= then.floats_seen &&
      (now.floats_seen == then.floats_seen || now.next_record >= now.records_stored))
    return false;
  // With fewer floats seen than last time, unchanged is false and the page is retried. With more
  // seen and records still waiting, the answer depends on whether the next record or the deferred
  // count moved.
  return !unchanged;
}

std::vector<RasterRun> RasterFreeRuns(const ScanlineStorage& shape, Int32 x, Int32 y, Int32 width, Int32 height) {
  std::vector<RasterRun> free;
  if (width <= 0) return free;
  // Blocked intervals of every row in the band, merged.
  std::vector<std::pair<Int64, Int64>> blocked;
  std::vector<ScanlineStorage::StoredSpan> row;
  if (!shape.IsEmpty()) {
    // Cutting the band to the shape's own rows keeps the loop short. A height of 0 or less gives
    // no rows, so the whole width comes back as one free run.
    const Int64 first = std::max<Int64>(y, shape.MinY());
    const Int64 last = std::min<Int64>(Int64{y} + std::max<Int32>(0, height) - 1, shape.MaxY());
    for (Int64 ry = first; ry <= last; ++ry) {
      shape.RowSpans(static_cast<Int32>(ry), row);
      for (const ScanlineStorage::StoredSpan& r : row) blocked.emplace_back(r.x, Int64{r.x} + r.count);
    }
  }
  // Sorting by start lets one sweep from left to right merge the rows. For [0, 100) with [30, 50)
  // and [40, 60) blocked, the free runs are [0, 30) and [60, 100).
  std::sort(blocked.begin(), blocked.end());
  const Int64 right = Int64{x} + width;
  Int64 cursor = x;
  for (const auto& b : blocked) {
    if (b.first >= right) break;
    if (b.first > cursor) free.push_back({static_cast<Int32>(cursor), static_cast<Int32>(b.first - cursor)});
    // The maximum keeps a span lying inside an earlier one from pulling the cursor back: after
    // [10, 80), the span [20, 30) leaves it at 80.
    cursor = std::max(cursor, b.second);
    if (cursor >= right) break;
  }
  if (cursor < right) free.push_back({static_cast<Int32>(cursor), static_cast<Int32>(right - cursor)});
  return free;
}

bool HasFloatRasterIntersection(const ScanlineStorage& shape, double scale, bool page_has_floats, Int32 x, Int32 y,
                                Int32 width, Int32 height) {
  if (width < 0)
    throw LayoutAssertException("(rect.Width() >= 0)", __LINE__, "Layout/FlowDocument/impl/FloatManager",
                                "HasFloatRasterIntersection", "rect.Width() >= 0");
  // Written as a negated comparison so that a NaN scale is turned away too.
  if (!page_has_floats || !(scale > 0)) return false;
  // Both edges are rounded, not the width, so rectangles that touch share a pixel edge. With x =
  // 5, width = 10 and scale 0.5, the edges 2.5 and 7.5 become 2 and 8, which is 6 pixels.
  const Int32 left = Round(x * scale), right = Round((Int64{x} + width) * scale);
  const Int32 top = Round(y * scale), bottom = Round((Int64{y} + height) * scale);
  const Int32 scaled_width = right - left;
  const std::vector<RasterRun> runs = RasterFreeRuns(shape, left, top, scaled_width, bottom - top);
  // No runs means a fully blocked band, or a rectangle so narrow that its edges round to the same
  // pixel.
  if (runs.empty()) return false;
  if (runs.back().length == scaled_width) return false;
  if (runs.size() > 1) return true;
  // The run is compared in layout units, which forgives pixels gained by rounding. In the 6-pixel
  // case above, a free run of 5 pixels is 10 units, as wide as the rectangle, so the answer is
  // false.
  const Int32 run_units = Round(runs.front().length / scale);
  return run_units == 0 || run_units < width;
}

}  // namespace Layout
}  // namespace zel
