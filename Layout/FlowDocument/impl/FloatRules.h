// The placement rules of floating boxes that do not depend on how the page
// stores its floats: the relative offset, the keep-in-content move, the
// reach test, the retry decision of the attempt loop, and the raster test
// that tells whether a rectangle meets the floats of a page. Alignment
// within a range and the shift that keeps a float on the page are the fit
// helpers' AlignmentOffset and KeepInsideCorrection.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/FloatPageState.h"

namespace zel {
namespace Layout {

class FloatFilteringBuffer;
class FloatManagerServices;

// Content alignment values of floats (the same values as the content
// alignments of boxes).
enum FloatAlignment : Int32 {
  kAlignInvalid = 0,
  kAlignBegin = 1,
  kAlignMiddle = 2,
  kAlignEnd = 3,
  kAlignInside = 4,
  kAlignOutside = 5,
  kAlignNone = 6,
};

// A fraction of a range's extent, to the nearest unit (halves to even);
// NaN gives 0.
Int32 FloatRelativeOffset(double fraction, Int32 extent);

// The reach test: whether a float at (x, y) of size (w, h) lies more than
// 8 pt (320 units) beside the content area (x0, y0, W, H) and so takes no
// part in wrapping. Space-filling mode 4 floats wider and taller than the
// area and not left of it are out of reach when they start above it.
bool FloatWithinReach(bool already_stored, Int32 x, Int32 y, Int32 w, Int32 h, Int32 x0, Int32 y0, Int32 area_w,
                      Int32 area_h, Int32 space_filling_mode);

// Page area values of a float's ranges and size limits.
enum FloatPageArea : Int32 {
  kAreaInvalid = 0,
  kAreaPage = 1,
  kAreaContent = 2,
  kAreaContentAndHeaderFooter = 3,
  kAreaColumn = 4,
  kAreaLine = 5,
  kAreaLastElement = 6,
  kAreaParagraph = 7,
  kAreaLeadingMargin = 8,
  kAreaTrailingMargin = 9,
  kAreaInnerMargin = 10,
  kAreaOuterMargin = 11,
  kAreaParentContainer = 12,
  kAreaTableCell = 13,
};

struct FloatAreaRect {
  Int32 x = 0, y = 0, w = 0, h = 0;
};

// Where a float may be placed on the page being laid out: the page, its
// content area (inside the margins), the band from the header's top to
// the footer's bottom, and the container the float is met in (its column,
// cell or box) with the place in it where the float was met.
struct FloatPageAreas {
  FloatAreaRect page;
  FloatAreaRect content;
  Int32 header_top = 0;
  Int32 footer_bottom = 0;
  FloatAreaRect container;
  Int32 here = 0;  // the y where the float was met
  Int32 page_number = 1;
  // The areas are a float's box that positions its nested floats locally.
  bool local_frame = false;
};

// The areas that floats nested in a float of the box (x, y, w, h) are
// positioned in when it positions them locally: the box is their page,
// content area and column, with no margins; the page number stays.
FloatPageAreas LocalFloatAreas(Int32 x, Int32 y, Int32 w, Int32 h, const FloatPageAreas& outer);

// The regions of a float filtering buffer that anchored content is
// positioned against (1, 8, 17 and 18 are never announced).
enum InternalRefPos : Int32 {
  eInternalRefPosInvalid = 0,
  kRefPage = 2,
  kRefContent = 3,
  kRefContentAndHeaderFooter = 4,
  kRefColumn = 5,
  kRefLine = 6,
  kRefParagraph = 7,
  kRefInnerMargin = 9,
  kRefOuterMargin = 10,
  kRefLeftMargin = 11,
  kRefRightMargin = 12,
  kRefTopMargin = 13,
  kRefBottomMargin = 14,
  kRefParentBox = 15,
  kRefTableCell = 16,
  eNumValues = 19,
};

// The pagination context's reference rectangles are the regions its float
// manager's root buffer was last told of. RefPosition gives the absolute
// rectangle of a kind; SetRefPosition records one given relative to an
// origin, in absolute coordinates. Kind 0 and kinds past 18 fail with
// LayoutAssertException.
FloatAreaRect RefPosition(const FloatManagerServices& floats, Int32 kind);
void SetRefPosition(FloatFilteringBuffer& root, Int32 kind, const FloatAreaRect& r, Int32 origin_x = 0,
                    Int32 origin_y = 0);
// The reference point of two page areas: the x of the horizontal area's
// reference rectangle and the y of the vertical one's (an unknown area
// stands for the page).
std::pair<Int32, Int32> ReferencePoint(const FloatManagerServices& floats, Int32 horizontal_area,
                                       Int32 vertical_area);
// The width and height of the content area's reference rectangle.
std::pair<Int32, Int32> ContentAreaSize(const FloatManagerServices& floats);

// Announces the page's areas as the regions of a float filtering buffer
// (the rectangles are absolute, whatever the buffer's current point): the
// page, the column, parent box and table cell as the container the float
// is met in, the content area, the
// band from the header's top to the footer's bottom, the line and paragraph
// from where the float was met to the container's end, the four margin
// strips (page high beside the content, page wide above and below it) and
// the inner and outer margins (the left strip inner on odd pages, the right
// on even). Areas of a local frame announce the frame's box as the frame
// of reference (its margins empty at its corner), then the container.
void PublishPageAreas(const FloatPageAreas& areas, FloatFilteringBuffer& sink);

// The rectangle of a page area on both axes among the regions published
// into the manager's root buffer, never of negative size.
FloatAreaRect FloatAreaRectFor(Int32 area, const FloatManagerServices& floats);

// A float's positioning settings, as its element carries them.
struct FloatPositionSettings {
  Int32 position[2] = {0, 0};
  double relative_offset[2] = {0, 0};
  Int32 range[2] = {kAreaPage, kAreaPage};
  UInt8 alignment[2] = {kAlignNone, kAlignNone};
  bool allow_negative[2] = {true, true};
  bool constrain[2] = {true, true};
  Int32 space_filling = 1;
  // The keep-in-content step: the element lets it move the float, and what
  // else it depends on (a page-spanning float, one met in a header or
  // footer, and pages below compatibility level 15 are left alone; the
  // reserve is the height the page holds back below the body).
  bool keep_in_content = false;
  bool page_spanning = false;
  bool in_header_footer = false;
  bool level_15 = true;
  Int32 reserved_height = 0;
  // A float with a special anchor keeps the place its anchor gives it.
  bool special_anchor = false;
};

// The keep-in-content step for a float of the settings standing at (x, y),
// w x h, in the content area: the float's anchor rule (FloatPlacement.h)
// with the vertical range as its wrap mode (7, "Paragraph") and the
// compatibility level as its score. True when it applies; `y` then holds
// the float's new place, inside the area above the reserve.
bool KeepFloatInContent(const FloatPositionSettings& settings, const FloatAreaRect& content, Int32 x, Int32& y,
                        Int32 w, Int32 h);

struct FloatPosition {
  Int32 x = 0, y = 0;
  // Vertical range "TrailingMargin" or "Content" (the manager notes both).
  bool trailing_margin_range = false;
  bool content_range = false;
  // The keep-in-content step placed it (the page's vertical shift did not).
  bool kept_in_content = false;
};

// Positions content whose box is (origin_x, origin_y, width, height)
// around its own origin, with the areas published into the manager's root
// buffer (PublishPageAreas): the ranges give the reference rectangles (a
// horizontal "Paragraph" range takes its width from the column), the
// relative offsets a fraction of them, the alignments an offset within
// them (a negative one counts only where negative movement is allowed);
// position = offset setting + aligned + range origin + relative. A float
// that leaves the page is shifted back on the axes it is constrained on
// (space-filling mode 1 only vertically). A wrapping float that the
// keep-in-content step applies to is kept in the content area instead of
// being shifted back vertically.
FloatPosition PositionFloatContent(const FloatPositionSettings& settings, const FloatPageAreas& areas,
                                   const FloatManagerServices& floats, Int32 origin_x, Int32 origin_y, Int32 width,
                                   Int32 height);

// The counters the retry decision compares with those saved at the last
// retry.
struct FloatRetryCounters {
  Int32 floats_seen = 0;
  Int32 records_stored = 0;
  Int32 next_record = 0;
  Int32 deferred = 0;
};

// Whether the attempt loop places the page again. "Nothing changed" is a
// next-record index that is not 0 and equals the saved one, at least as
// many floats seen and the same deferred count. While a re-layout is
// requested and at most 23 retries were made: retry unless nothing
// changed. Otherwise no retry when no floats had been seen at the last
// retry, or when as many as then were seen and either no new ones came or
// every stored record was activated; else retry unless nothing changed.
bool ShouldRetryFloatPage(bool relayout_requested, Int32 retries, const FloatRetryCounters& now,
                          const FloatRetryCounters& at_last_retry);

// A run of raster pixels [x, x + length).
struct RasterRun {
  Int32 x;
  Int32 length;
};

// The runs of [x, x + width) that are free in every row of [y, y + height)
// of a raster, as (x, length) in raster pixels, left to right.
std::vector<RasterRun> RasterFreeRuns(const ScanlineStorage& shape, Int32 x, Int32 y, Int32 width, Int32 height);

// Whether a rectangle of layout units meets the floats rastered at `scale`
// pixels per unit, as line building asks it: false without floats, when no
// run is free, or when the whole width is free; true when more than one
// run is free, or one run narrower than the rectangle. A negative width is
// an assertion failure.
bool HasFloatRasterIntersection(const ScanlineStorage& shape, double scale, bool page_has_floats, Int32 x, Int32 y,
                                Int32 width, Int32 height);

}  // namespace Layout
}  // namespace zel
