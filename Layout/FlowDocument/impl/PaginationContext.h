// The pagination context: the state one pagination places pages in. It
// owns the pools of laid-out elements (reclaimed by mark and sweep), the
// page content buffers that attempts write to, the float manager, the
// footnote numbering and the page numbers and counts that fields show.
// Laid-out elements reach it through the placement record they are given.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/RunProfiler.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/RunGlyphRecord.h"
#include "Layout/FlowDocument/impl/FloatRules.h"
#include "Layout/FlowDocument/impl/PaginationRules.h"
#include "Layout/FlowDocument/impl/FontContext.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"
#include "Layout/FlowDocument/impl/LineDecorations.h"
#include "Layout/FlowDocument/impl/PaginationOptions.h"
#include "Layout/FlowDocument/impl/RunningHeadings.h"
#include "Layout/FlowDocument/impl/UsedFaces.h"
#include "Layout/FlowOutput/FloatManagerServices.h"
#include "Layout/Util/PlacementRecords.h"
#include "Layout/Util/TextRecords.h"
#include "Layout/Util/RegionQuadtree.h"

namespace zel {
namespace FT {
class FreeTypeLibrary;
}
namespace Filters {
class ChunkedFileContainer;
}
namespace Layout {

class iBasicContentBuffer;
class BufferPool;
class ContentBufferSink;
class NestableContentBufferSink;
class iEmbeddedFontSource;
class iReference;
class DocumentSection;
class LaidOutElement;
class PageTextFonts;
class FontUsageTable;
class iLineTextMeasurer;
struct GlyphRunFont;
class PaginationStateRecord;
class ColumnWidthCache;
class PromiseStream;

// Where run messages go: a log sink with levels (3: warning).
class PaginationMessageSink {
 public:
  virtual ~PaginationMessageSink() = default;
  virtual void Log(Int32 level, Int32 line, const char* source, const std::string& text) = 0;
};

// The run-information record of a pagination: the sink, the progress (a
// fraction between the range start and end) and the run's timing buckets.
// Pagination times each page in bucket 5 and the float manager's placing
// of floats in section 6.
struct RunInformation {
  static constexpr UInt32 kPageBucket = 5;
  PaginationMessageSink* sink = nullptr;
  double progress = 0;
  double range_start = 0;
  double range_end = 1;
  Common::RunProfiler profiler;
};

class ResultBox;
class PlacedFloat;

// What placement writes for a page, in order, until the page is accepted;
// then it is replayed into the content handler. Attempts that are undone
// simply drop their buffer. Positioned ops (boxes, texts, images, glyph
// runs, recordings) are page positions; each is replayed as a move there,
// the op, and the move back, so the handler's current point is unchanged
// after every op.
//
// A container's finished content is a block: its own ops, at the places
// they were placed at, drawn moved by the block's pre-move (the alignment
// that placed it inside what holds it). Moving a block moves one op; the
// page's replay gives each block a result box of its own, made at its
// pre-move under the box of what holds it.
class PageContentBuffer {
 public:
  enum Kind : UInt8 {
    kBeginStructure,
    kEndStructure,
    kBox,
    kText,
    kFootnoteReference,
    kImage,
    kGlyphs,
    kRecording,
    kRecordedContent,
    kBlock,
    // A float the page inserts when it is written: its structure (labels,
    // box, clip and content) in `block`, drawn where it stands when the
    // buffer is replayed plainly, handed to the float manager as one
    // OnObstructingElements event with `inserter` when it is written into
    // the float buffers.
    kFloat
  };
  struct Op {
    Kind kind = kBox;
    Int32 x = 0, y = 0, w = 0, h = 0, value = 0;
    std::string text;
    const iReference* reference = nullptr;
    // Images: the record and a shared copy of its bytes, so a replay never
    // reads data that went away with its element.
    std::shared_ptr<const ImageRecord> image;
    std::shared_ptr<const std::vector<Byte>> image_data;
    // Glyph runs: the font they are drawn in and their glyphs (offsets
    // from the op's position, y 0 on the baseline).
    std::shared_ptr<const GlyphRunFont> font;
    std::shared_ptr<const std::vector<GlyphEntry>> glyphs;
    // Recorded drawing, shared by every page buffer that places it: basic
    // content, or a full content-handler list (clips, transforms, links).
    std::shared_ptr<const iBasicContentBuffer> recording;
    std::shared_ptr<const ContentBufferSink> content;
    // Blocks: the content at the positions it was placed at, drawn moved
    // by the op's x, y (its pre-move); w, h its size (the hard extent of
    // its box).
    std::shared_ptr<const PageContentBuffer> block;
    // Floats: the object the float manager inserts the float through.
    std::shared_ptr<PlacedFloat> inserter;
  };

  void BeginStructure(const std::string& label) { Push(kBeginStructure, 0, 0, 0, 0, 0).text = label; }
  // The layers of the page a structure may be drawn in.
  static constexpr Int32 kLayerBehindText = 1;
  static constexpr Int32 kLayerOverText = 2;
  // A structure drawn in a layer of the page (1 behind the text, 2 over
  // it) at a height within the layer; it stays where it is placed until
  // the page is written (so it moves with what holds it). A replay
  // brackets it by PushOffset / PopOffset with its layer key (behind the
  // text below 0, over it above, by height), unless it lies inside
  // another layered structure, with which it is then drawn.
  void BeginLayeredStructure(const std::string& label, Int32 layer, Int32 z) {
    Push(kBeginStructure, 0, 0, z, 0, layer).text = label;
    ++m_layered;
  }
  // Whether layered structures may be among the ops or their blocks
  // (false: there are none).
  bool MayHoldLayers() const noexcept { return m_layered != 0; }
  // The key a layered structure of that layer and height is replayed
  // under.
  static double LayerKey(Int32 layer, Int32 z) noexcept;
  void EndStructure(const std::string& label) { Push(kEndStructure, 0, 0, 0, 0, 0).text = label; }
  void AddBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) { Push(kBox, x, y, w, h, kind); }
  void AddText(Int32 x, Int32 y, const std::string& text) { Push(kText, x, y, 0, 0, 0).text = text; }
  void AddFootnoteReference(const iReference* reference, Int32 number) {
    Push(kFootnoteReference, 0, 0, 0, 0, number).reference = reference;
  }
  void AddImage(Int32 x, Int32 y, std::shared_ptr<const ImageRecord> image,
                std::shared_ptr<const std::vector<Byte>> data) {
    Op& op = Push(kImage, x, y, 0, 0, 0);
    op.image = std::move(image);
    op.image_data = std::move(data);
  }
  // A glyph run whose pen starts at (x, baseline).
  void AddGlyphRun(Int32 x, Int32 baseline, std::shared_ptr<const GlyphRunFont> font, std::vector<GlyphEntry> glyphs);
  // Recorded drawing placed with its origin at (x, y); the recording is
  // shared, never copied, so one recording may be placed many times.
  void AddRecording(Int32 x, Int32 y, std::shared_ptr<const iBasicContentBuffer> recording);
  void AddRecordedContent(Int32 x, Int32 y, std::shared_ptr<const ContentBufferSink> content);
  // A pooled buffer with its nested buffers expanded, as one shared list
  // for AddRecordedContent.
  static std::shared_ptr<const ContentBufferSink> CapturePooled(const NestableContentBufferSink& buffer,
                                                                const BufferPool& pool);
  void Append(const PageContentBuffer& other) {
    m_ops.insert(m_ops.end(), other.m_ops.begin(), other.m_ops.end());
    m_layered += other.m_layered;
    m_blocks += other.m_blocks;
  }
  void Append(PageContentBuffer&& other) {
    if (m_ops.empty()) m_ops.swap(other.m_ops);
    else m_ops.insert(m_ops.end(), std::make_move_iterator(other.m_ops.begin()), std::make_move_iterator(other.m_ops.end()));
    other.m_ops.clear();
    m_layered += other.m_layered;
    m_blocks += other.m_blocks;
    other.m_layered = 0;
    other.m_blocks = 0;
  }
  // Hands a child's finished content over as one block: `content` keeps
  // the page positions it was placed at, the block is drawn moved by its
  // pre-move (dx, dy) (its alignment inside what holds it), `width` x
  // `height` its size. Empty content hands nothing over.
  void AddBlock(Int32 dx, Int32 dy, PageContentBuffer&& content, Int32 width, Int32 height);
  // A float's structure, written as it stands or inserted by the float
  // manager through `inserter` (see kFloat).
  void AddFloat(std::shared_ptr<PlacedFloat> inserter, PageContentBuffer&& structure);
  // Records a float op's structure as the list its insertion event
  // carries (floats inside it become events of their own).
  static void RecordFloat(const Op& op, iContentHandler& list);
  // Replays, floats handed over as OnObstructingElements events (for the
  // float buffers and the collectors that follow floats) rather than
  // drawn where they stand.
  void ReplayWithFloatEvents(iContentHandler& handler) const;
  // Hands `handler` the footnote references of the content in order, a
  // float as its insertion event (its references inside the event's list).
  void ReportFootnoteReferences(iContentHandler& handler) const;
  // Makes ops [first, end) one block with no pre-move yet (a child's
  // content, positioned later by moving the block).
  void SealBlock(size_t first);
  // The same for a block that knows its extents around its place (left,
  // up, right, down from the point its pre-move starts at) and names its
  // region with `region` (the flags of its region record, given to the
  // block of its box with SetTargetValue when it is replayed): its box
  // takes that shape, and its horizontal extent is the declared one.
  void SealBlock(size_t first, Int32 region, const PaddingX4& extent);
  // A sealed block's declared region flags (0: none declared) and extents.
  Int32 BlockRegion() const noexcept { return m_block_region; }
  const PaddingX4& BlockExtent() const noexcept { return m_block_extent; }
  // Every op but blocks, in order, with the offset of the blocks that hold
  // it: f(op, dx, dy).
  template <class F>
  void VisitDrawn(F&& f, Int64 dx = 0, Int64 dy = 0) const {
    for (const Op& op : m_ops) {
      if (op.kind == kBlock || op.kind == kFloat) op.block->VisitDrawn(f, dx + op.x, dy + op.y);
      else f(op, dx, dy);
    }
  }
  // The same, but a float op is handed to `on_float` whole.
  template <class F, class G>
  void VisitDrawnOrFloats(F&& f, G&& on_float, Int64 dx = 0, Int64 dy = 0) const {
    for (const Op& op : m_ops) {
      if (op.kind == kBlock) op.block->VisitDrawnOrFloats(f, on_float, dx + op.x, dy + op.y);
      else if (op.kind == kFloat) on_float(op);
      else f(op, dx, dy);
    }
  }
  // Moves every drawn element down by dy.
  void Shift(Int32 dy) { Move(0, dy, 0); }
  // Moves the drawn elements of ops [first, last) by (dx, dy); `last`
  // past the end stops at the end.
  void Move(Int32 dx, Int32 dy, size_t first, size_t last = SIZE_MAX);
  // The horizontal extent [left, right) of the boxes, images and glyph
  // runs of ops [first, last); false when they have none (text signals
  // and recordings alone have no width here).
  bool HorizontalExtent(size_t first, Int32& left, Int32& right) const {
    return HorizontalExtent(first, SIZE_MAX, left, right);
  }
  bool HorizontalExtent(size_t first, size_t last, Int32& left, Int32& right) const;
  // Into a handler; blocks are given result boxes under a root box over
  // the handler.
  void Replay(iContentHandler& handler) const;
  // Into a result box at its place: each block becomes a box made at the
  // block's place under it, finished and released when written.
  void Replay(ResultBox& box) const;
  // Drops `front` ops from the start and `back` from the end.
  void Trim(size_t front, size_t back) {
    front = std::min(front, m_ops.size());
    m_ops.erase(m_ops.begin(), m_ops.begin() + static_cast<std::ptrdiff_t>(front));
    back = std::min(back, m_ops.size());
    m_ops.erase(m_ops.end() - static_cast<std::ptrdiff_t>(back), m_ops.end());
  }
  const std::vector<Op>& Ops() const noexcept { return m_ops; }
  void Clear() noexcept {
    m_ops.clear();
    m_layered = 0;
    m_blocks = 0;
  }
  bool HasBlocks() const noexcept { return m_blocks != 0; }
  // One op that is not a block, at the handler's current point.
  static void ReplayOp(const Op& op, iContentHandler& handler);

 private:

  Op& Push(Kind kind, Int32 x, Int32 y, Int32 w, Int32 h, Int32 value) {
    Op& op = m_ops.emplace_back();
    op.kind = kind;
    op.x = x, op.y = y, op.w = w, op.h = h, op.value = value;
    return op;
  }

  std::vector<Op> m_ops;
  // Layered structures begun in the ops (at most; none means none).
  size_t m_layered = 0;
  // Blocks among the ops (at most; none means none).
  size_t m_blocks = 0;
  // Of the content of a block sealed with its own region and extents.
  Int32 m_block_region = 0;
  PaddingX4 m_block_extent;
};

// Floats of the current page: rectangles in page units that the flow of
// boxes goes around, kept by the float services (raster, quadtrees, float
// records). It also bounds the retries a page may ask for.
class FloatManager : public FloatManagerServices {
 public:
  // The outline a float wraps text by: its own rectangle, distances and
  // polygon (points relative to its origin).
  struct Outline {
    Int32 x, y, w, h;
    FloatInsets distances;
    std::vector<std::pair<Int32, Int32>> polygon;
    // Without a polygon: the shapes of the float's own content (drawing
    // relative to its origin) that text wraps by.
    std::shared_ptr<const ContentBufferSink> shapes;
  };
  struct Rect {
    Int32 x, y, w, h;
    // Set for a float that wraps by its outline; copies of the rectangle
    // (snapshots, a cell's passes) keep it.
    std::shared_ptr<const Outline> outline = nullptr;
  };
  struct State {
    std::vector<Rect> floats;
    // Document identifiers of the floats placed since the page started;
    // committed when the page is accepted, so an undone attempt drops them.
    std::vector<Int32> placed_ids;
    // Floats that take no part in wrapping: text runs over them.
    std::vector<Rect> non_wrapping;
    // Floats deferred to the next page, with their identifiers.
    std::vector<iMutableElement*> deferred;
    std::vector<Int32> deferred_ids;
    // The number of placed boxes (content the flow placed on the page) at
    // the time of the state: a state put back keeps that many.
    size_t placed_boxes = 0;
    // The float layers (raster and quadtrees) as they stood with these
    // floats, for a state saved to be put back (SaveState): restoring it
    // then merges them back instead of rasterising the floats again. They
    // are taken only when the next float is added (until then there is
    // nothing to undo). Shared by copies; none in a plain Snapshot.
    std::shared_ptr<const FloatStateSnapshot> layers;
  };
  // The layers of float content: behind the text, and over it.
  static constexpr Int32 kBehindText = 1;
  // State flags: a float positioned in the trailing margin, or in the
  // content area, vertically.
  static constexpr UInt32 kTrailingMarginRange = 0x800;
  static constexpr UInt32 kContentRange = 0x1000;
  static constexpr Int32 kOverText = 2;
  // Retries of all pages of one pagination together.
  static constexpr Int32 kRetryLimit = 64;

  // The region indexes: float boxes, float content boxes, page-spanning
  // floats, space-filling floats and floats as wide as a line (the float
  // services' quadtrees 1 to 5).
  enum RegionIndex : UInt32 { kFloatBoxes, kFloatContent, kPageSpanning, kSpaceFilling, kNoDistances, kRegionCount };

  // The profiling section that placing a float by its identifier is
  // timed in.
  static constexpr UInt32 kPlaceFloatSection = 6;

  // A manager made for a pagination context times its float placements
  // with that context's profiler.
  explicit FloatManager(iPaginationContext* context = nullptr);
  ~FloatManager() override;

  // Empties the page's floats and its region indexes over the page.
  void ResetForPage(Int32 page_width, Int32 page_height);
  // The page the floats are placed on, in units.
  Int32 PageHeight() const noexcept { return m_page_height; }
  // A float's rectangle, and the distances text keeps from it (left, top,
  // right, bottom; negative ones count as 0).
  void AddFloat(const Rect& r, const FloatInsets& distances = FloatInsets{});
  // A float that text wraps by its outline polygon (points relative to the
  // float's origin): the outline is drawn into the float's record and its
  // shapes rasterised. Boxes beside it still keep off its rectangle. With
  // top or bottom distances, or no polygon, it wraps by its rectangle.
  // Without a polygon, `shapes` (the drawing of the float's content
  // relative to its origin, see FloatContentShapes) gives the outline.
  void AddOutlinedFloat(const Rect& r, const FloatInsets& distances,
                        const std::vector<std::pair<Int32, Int32>>& polygon,
                        std::shared_ptr<const ContentBufferSink> shapes = nullptr);
  // The shapes a float's own content takes up, for text to wrap by: its
  // boxes and text lines as boxes, its images as their turned boxes, its
  // paths and recorded drawing as drawn; `content` was placed with the
  // float's origin at (origin_x, origin_y). Null when they draw nothing,
  // or come to the float's own rectangle (w x h: one of them is that
  // rectangle and none reaches past it), which then serves as it is.
  static std::shared_ptr<const ContentBufferSink> FloatContentShapes(const PageContentBuffer& content,
                                                                     Int32 origin_x, Int32 origin_y, Int32 w,
                                                                     Int32 h);
  // A float of the document (identifier as it carries it) was placed.
  void NoteDocumentFloatPlaced(Int32 id);
  // The flow placed content in this rectangle of the page: a line of
  // text, or (`text` false) a box or picture; empty rectangles are not
  // kept.
  void NotePlacedContent(const IntRect& r, bool text);
  // Whether a float just added in the rectangle lands on content placed
  // on the page before it: a box or picture it overlaps (they keep off a
  // float's rectangle), or a line it overlaps that the float layers cut
  // (lines wrap by the layers: a float whose outline keeps clear of the
  // lines asks for nothing).
  bool FloatMeetsPlacedContent(const IntRect& r);
  // Drops the content noted since there were `count` placed boxes.
  void ForgetPlacedContentSince(size_t count) { KeepPlacedContent(count); }
  // The page was accepted: its floats' identifiers join the committed
  // table, which lasts the whole pagination.
  void CommitPageFloats();
  const State& Snapshot() const noexcept { return m_state; }
  // A copy of the state to put back later with Restore, whose float
  // layers are taken as they are now once another float is added.
  State SaveState();
  void Restore(const State& s);
  // The next Restore that starts the page afresh begins another pass over
  // the same page: the page's float state starts as a replacement pass,
  // with the floats committed on earlier pages as they stand (the page's
  // attempt loop asks for it before it undoes an attempt).
  void RestoreAsAnotherPass() noexcept { m_another_pass = true; }

  // The page's areas that floats are positioned in (set per page).
  void SetPageAreas(const FloatPageAreas& areas) noexcept { m_areas = areas; }
  const FloatPageAreas& PageAreas() const noexcept { return m_areas; }
  // Whether the content of wrapping floats placed through this manager is
  // clipped to its page area in document mode 1 (a table cell's own
  // manager does so: its floats stay within the cell's page).
  void SetClipsFloats(bool on) noexcept { m_clips_floats = on; }
  bool ClipsFloats() const noexcept { return m_clips_floats; }
  // A float whose rectangle text does not flow around.
  void AddNonWrappingFloat(const Rect& r) { m_state.non_wrapping.push_back(r); }
  // Whether a float of the document was placed on an earlier page.
  bool PlacedOnEarlierPage(Int32 id) noexcept { return CommittedIds().Contains(id); }
  // Whether a float of the document was placed on this page already.
  bool PlacedOnThisPage(Int32 id) const;
  // Floats that wait for the next page: the deferred set of this page and
  // the elements that carry them there.
  void Defer(iMutableElement* element, Int32 id);
  bool IsDeferred(Int32 id) const;
  // A float that an attempt of this page opened with, whose anchor that
  // attempt then pushed past the page, waits for the next page: the page
  // is placed again without its room, and the float is deferred when met.
  bool DeferredByRetry(Int32 id) const { return m_retry_deferred.Contains(id); }
  // The floats deferred from the previous page, placed first on this one
  // (clones are placed; the list changes only when a page is accepted).
  const std::vector<iMutableElement*>& Carried() const noexcept { return m_carried; }
  void SetCarried(std::vector<iMutableElement*> carried) { m_carried = std::move(carried); }

  const OccupancyQuadTree& Region(RegionIndex i) const { return QuadTree(i + 1); }
  // Whether a rectangle, given by how far it reaches from (x, y) to the
  // left, up, right and down, meets a float box of the page: never without
  // floats; otherwise the float boxes' layer answers for the part of the
  // rectangle on the page (none of it there: no).
  bool TouchesFloats(Int32 x, Int32 y, const PaddingX4& extents) const;
  // The page's float edges down the page (every float's top and bottom),
  // ascending and each once: where what lies beside the floats changes.
  std::vector<Int32> Boundaries() const;
  // Where a float (identifier `id`) of rectangle `r` goes down to so that
  // it lies clear of the content boxes of the other floats on the page
  // (with wrap flag 0x20: of the page-spanning floats), edge by edge of
  // them: its top, or `r.y` when it is clear, or when it would end below
  // `limit_bottom`.
  Int32 PushBelowFloats(Int32 id, const Rect& r, UInt32 wrap_flags, Int32 limit_bottom);
  // Where a box of `width` x `height` goes in the column [x, x + w) at or
  // below `y`: the leftmost free span wide enough (width 0: the widest span,
  // and the width is set to it). Answers the top; `out_x` the left edge.
  Int32 Position(Int32 x, Int32 w, Int32 y, Int32 height, Int32& width, Int32& out_x) const;

  // Raster pixels per layout unit (one pixel is 10 units, 0.25 pt).
  static constexpr double kRasterScale = 0.1;
  // Whether the rectangle meets the floats of the page, as line building
  // asks it.
  bool HasFloatRasterIntersection(Int32 x, Int32 y, Int32 w, Int32 h);
  using FloatManagerServices::HasFloatRasterIntersection;

  // Asks for another attempt at the page (a float moved placed content).
  void RequestRetry() noexcept { m_retry = true; }
  // A float placed over content the attempt had already placed: another
  // attempt is asked for, which starts with the float's rectangle (and its
  // distances) on the page, so that the content before the float's anchor
  // flows around it too. A float is noted once per page.
  void NoteFloatOverPlacedContent(Int32 id, const Rect& r, const FloatInsets& distances,
                                  const std::vector<std::pair<Int32, Int32>>& polygon = {},
                                  std::shared_ptr<const ContentBufferSink> shapes = nullptr);
  // A float placed again by an attempt that opened with it: when it now
  // stands elsewhere, the room opened for it is not where it is drawn, so
  // the page is placed again opening with the float where it went.
  void NoteOpeningFloatPlaced(Int32 id, const Rect& r, const FloatInsets& distances,
                              const std::vector<std::pair<Int32, Int32>>& polygon = {},
                              std::shared_ptr<const ContentBufferSink> shapes = nullptr);
  // While a float the attempt opened with is placed again, its own opening
  // rectangle is set aside, so that the float's content is not laid out
  // around the float itself; the answer (a record, or none) is what
  // PutBackOpeningFloat takes once the content is placed.
  size_t SetAsideOpeningFloat(Int32 id);
  void PutBackOpeningFloat(size_t record);
  // The attempt loop's question after each attempt: another one while a
  // retry is asked for and something changed since the last (at most 24
  // retries answer the request alone), within the pagination's budget.
  bool ShouldRetryPage() noexcept;
  // The attempt stands: the float records it marked pending are committed
  // (ShouldRetryPage does this when it answers no).
  void CommitAttempt() { PageState().CommitFloatStates(m_records); }
  Int32 Retries() const noexcept { return m_retries; }

  // Replaying an earlier pass: a pass that starts with the floats of the
  // one before known (a table cell's further passes). A float met again
  // then is looked up by its identifier and keeps or moves its record.
  void SetReplaying(bool replaying) noexcept { m_replaying = replaying; }
  bool Replaying() const noexcept { return m_replaying; }
  struct FloatAt {
    Int32 x = 0, y = 0;
    bool known = false;  // met again by identifier while replaying
  };
  // Where a float of identifier `id` (-1: none) goes that its placement
  // puts at (x, y): `flag_bytes` applies x in its low byte and y in the
  // next. Replaying, a known float keeps its recorded position unless the
  // rules move it, and asks for another pass where it moved (or had not
  // been entered yet); otherwise a new record is made at (x, y) with the
  // flags of `new_record_flags` a record keeps. A record is active (in the
  // float layers) from the start, as this manager enters floats at once.
  FloatAt PlaceFloatById(Int32 id, const Rect& rect, Int32 x, Int32 y, UInt64 value, UInt32 options,
                         UInt32 flag_bytes, Int32 extra, UInt32 new_record_flags);
  // The float records made since the page (or cell part) started, and the
  // counts the pass bookkeeping reads: floats met again by identifier and
  // floats placed or moved.
  // The position, saved position, flags and extra value are what a replay
  // decides on.
  struct FloatPlacementRecord : KnownFloatRecord {
    Int32 id = -1;
    Rect rect{0, 0, 0, 0};
    UInt64 value = 0;
    UInt32 options = 0;
  };
  const std::vector<FloatPlacementRecord>& PlacementRecords() const noexcept { return m_records; }
  const FloatPlacementRecord* FindPlacementRecord(Int32 id) const;
  FloatPlacementRecord* FindPlacementRecord(Int32 id);
  Int32 Replacements() const noexcept { return m_replacements; }
  Int32 MovedFloats() const noexcept { return m_moved; }

 private:
  // Rebuilds the sets below from the state's lists.
  void IndexStateIds();
  // Whether `s` is an earlier state of this page's floats (its floats the
  // first of the current ones).
  bool IsEarlierState(const State& s) const;
  // The area a float of rectangle `r` takes with its distances; `kept`
  // receives the distances that remain inside the page.
  Rect WidenedRect(const Rect& r, const FloatInsets& distances, FloatInsets& kept) const;

  State m_state;
  Common::RunProfiler* m_profiler = nullptr;
  // The identifiers of the state's placed and deferred lists as sets, so
  // that a page of many floats asks about each in constant time (-1 is no
  // key of a set: a deferred float without an identifier is a flag). The
  // placed ones join the committed table when the page is accepted.
  IntHashMap m_placed_set;
  IntHashMap m_deferred_set;
  // The floats the page's retries deferred (DeferredByRetry); they last
  // through the restores of the page's attempts.
  IntHashMap m_retry_deferred;
  // A float the attempt opened with was placed elsewhere.
  bool m_opening_moved = false;
  bool m_deferred_without_id = false;
  // The floats the next attempt of the page starts with, and whether the
  // restore that begins it is still to come.
  struct OpeningFloat {
    Int32 id;
    Rect rect;
    FloatInsets distances;
    std::vector<std::pair<Int32, Int32>> polygon;
    std::shared_ptr<const ContentBufferSink> shapes;
    // The float services' record the rectangle was added as (none: past
    // the records).
    size_t record = SIZE_MAX;
  };
  std::vector<OpeningFloat> m_opening;
  // Whether each placed box is a line of text, in the order of the float
  // services' placed boxes.
  std::vector<bool> m_placed_text;
  void KeepPlacedContent(size_t count);
  bool m_open_on_restore = false;
  // Set by RestoreAsAnotherPass until the next Restore.
  bool m_another_pass = false;
  // The layers of the last saved state, to be taken before the next float
  // is registered, while the floats are still the `m_unsaved_count` it
  // was saved with.
  bool m_clips_floats = false;
  std::weak_ptr<FloatStateSnapshot> m_unsaved;
  size_t m_unsaved_count = 0;
  void TakeUnsavedLayers();
  FloatPageAreas m_areas;
  std::vector<iMutableElement*> m_carried;
  FloatRetryCounters m_at_last_retry;
  // The float services start with a letter page.
  Int32 m_page_width = 24480;
  Int32 m_page_height = 31680;
  Int32 m_next_id = 0;
  bool m_retry = false;
  Int32 m_retries = 0;
  // The float records by document identifier (index into m_records); kept
  // across restores of the state, emptied with the page.
  std::vector<FloatPlacementRecord> m_records;
  IntHashMap m_record_index;
  bool m_replaying = false;
  Int32 m_replacements = 0;
  Int32 m_moved = 0;
};

// One placement's view of the context: the area (column) content goes in
// and how much of it is used, the depth, flags and the break positions a
// balancing trial collects.
struct PlacementRecord {
  static constexpr UInt32 kTrial = 0x1;        // a measuring placement: no lasting effects
  static constexpr UInt32 kTableCell = 0x4;    // the content of a table cell
  static constexpr UInt32 kNoWrap = 0x8;       // the line does not wrap: a space takes what room is left
  static constexpr UInt32 kCjkStart = 0x4000;  // CJK runs are set a character a line (a box asks for it)
  static constexpr UInt32 kMayForce = 0x200;   // first on the page: content that does not fit is placed anyway
  static constexpr UInt32 kHeaderFooter = 0x400;
  static constexpr UInt32 kHeader = 0x8000;
  static constexpr UInt32 kBreakColumn = 0x10000;  // a column break was placed: the column ends
  static constexpr UInt32 kBreakPage = 0x20000;    // a page break was placed: the page ends
  static constexpr UInt32 kBreaks = kBreakColumn | kBreakPage;
  // Only the width of what is placed is wanted (content measured for a
  // table column): tables give their width without placing rows.
  static constexpr UInt32 kMeasuring = 0x400000;
  // Nothing placed here goes on in a later area (what does not fit is not
  // shown): containers keep no carried-over children.
  static constexpr UInt32 kNoCarryOver = 0x1000000;
  static constexpr UInt32 kPaginationError = 0x80000000u;

  Int32 x = 0, y = 0, width = 0, height = 0;
  Int32 used = 0;
  Int32 depth = 0;
  UInt32 flags = 0;
  std::vector<Int32>* breaks = nullptr;
  PageContentBuffer* out = nullptr;
  // The box the placement reports its outcome through (null: nobody asks).
  ResultBox* result = nullptr;
  // The space after of the paragraph placed last, counted in `used`, owed
  // to what follows as long as nothing has been placed after it: it ends at
  // `space_after_at` (y + used, absolute); another position means it is
  // not pending here.
  Int32 space_after = 0;
  Int64 space_after_at = -1;
  // The space after pending at the current position, 0 if none.
  Int32 PendingSpaceAfter() const noexcept {
    return space_after_at == static_cast<Int64>(y) + used ? space_after : 0;
  }

  // Nothing placed yet in an area that must take something.
  bool MustTake() const noexcept { return used == 0 && (flags & kMayForce) != 0; }
  Int32 Remaining() const noexcept { return height - used; }
};

// Runs `place` with the record's output sent to `into`, and puts the
// record's own output back afterwards, also when `place` throws.
template <class Place>
void PlaceIntoBuffer(PlacementRecord& record, PageContentBuffer& into, Place&& place) {
  struct Restore {
    PlacementRecord& record;
    PageContentBuffer* out;
    ~Restore() { record.out = out; }
  } restore{record, record.out};
  record.out = &into;
  place(record);
}

// Places one column of a body section with the footnotes its references
// call for at the column's bottom (the older placement of documents in
// mode 1 below compatibility level 15). The pagination run is the placer.
class iColumnNotePlacer {
 public:
  // Lays the chain out in the room of the record given (the chain is
  // replaced by what continues) into the buffer; answers the height taken.
  using ContentPlacer = std::function<Int32(iMutableElement*& chain, const PlacementRecord& room, PageContentBuffer& out)>;
  virtual ~iColumnNotePlacer() = default;
  // `column` is the column's room below what the page holds already;
  // `content` the column's content chain and `pending` the notes an
  // earlier column left, both replaced by what goes on to the next column.
  // Answers whether notes stand at the bottom of the column's room.
  virtual bool PlaceColumnWithFootnotes(const PlacementRecord& column, iMutableElement*& content,
                                        std::vector<iMutableElement*>& pending, const ContentPlacer& place,
                                        PageContentBuffer& out) = 0;
};

class PaginationContext : public iPaginationContext {
 public:
  // Nodes deeper than this are not placed.
  static constexpr Int32 kMaxDepth = 256;
  // Mid-page collection runs when the pool bytes in use pass this share of
  // the bytes reserved.
  static constexpr double kCollectionShare = 0.8;

  PaginationContext(iResourceProvider* document, const PaginationDescription* description,
                    const SimplePaginationOptions& options, Int32 document_mode, RunInformation* run_info);
  ~PaginationContext() override;

  // iPaginationContext
  ObjectPoolSet& Pools() override { return m_pools; }
  UInt32 NextSerialNumber() override { return m_serial++; }
  const iConstElement* HoldElement(std::unique_ptr<iConstElement> element) override {
    if (!element) return nullptr;
    m_held_elements.push_back(std::move(element));
    return m_held_elements.back().get();
  }
  iResourceProvider* Document() override { return m_document; }
  UInt8 ChangeDisplayMode() const override { return static_cast<UInt8>(m_options.GetTrackChangesMode()); }
  UInt8 OptionByte(UInt32) const override { return 0; }
  Int32 ModeSetting() const override { return m_document_mode; }
  // A float waiting for a later page must not be placed on this one.
  bool IsUnplaceableFloat(Int32 id) const override;
  // The index of the glyph-output face that serves the style (-1 for none,
  // and while glyph output is off): RequestFontForStyle through this
  // context's font cache and matcher.
  Int32 MatchFont(const iTextStyle& style) override;
  // The font cache: the face index the matcher gave the key last, with the
  // request it answered; null for a key not resolved yet.
  const void* FontCacheHint(const std::string& font_key) override;
  // The matcher: the face of glyph output that serves the request, found
  // once per request and font key (a cached hint for the same request is
  // answered at once). Before a new face is looked for, the characters
  // the document draws under the key are collected again when the document
  // changed; the face chosen from stand-in families must show them too.
  Int32 ResolveFontRequest(const FontSupport::FontRequest& request, const void* hint, const iTextStyle& style,
                           const std::string& font_key) override;
  // Where the character collection starts: the document's root elements
  // (body, headers and footers, special notes, comments). Without them the
  // font usage stays empty.
  void SetDocumentRoots(std::function<std::vector<const iContentElement*>()> roots) {
    m_document_roots = std::move(roots);
  }
  // The characters the document draws per font key, as last collected.
  const FontUsageTable& FontUsage() const noexcept { return *m_font_usage; }
  // Collects the characters again when the document's change count moved
  // since the last collection; answers whether it walked the document.
  bool RefreshFontUsage();
  bool CoversText(const iTextStyle&, const StringRef&) override { return true; }
  iMutableElement* CreateLaidOut(const LaidOutRequest& request) override;

  const PaginationDescription& Description() const noexcept { return *m_description; }
  const SimplePaginationOptions& Options() const noexcept { return m_options; }
  Int32 DocumentMode() const noexcept { return m_document_mode; }
  // The comment a document in mode 3 announces before each page.
  Int32 CommentNumber() const noexcept { return m_comment_number; }
  void SetCommentNumber(Int32 n) noexcept { m_comment_number = n; }
  // The number an image of the document goes out with: images are
  // numbered from 1 in the order the run first places them, so that the
  // same document always gives the same numbers.
  UInt32 ImageNumber(const void* image) {
    return m_image_numbers.emplace(image, static_cast<UInt32>(m_image_numbers.size() + 1)).first->second;
  }
  RunInformation* RunInfo() const noexcept { return m_run_info; }
  // The timing buckets placement books its time to: the run information's,
  // or the context's own when the run has none.
  Common::RunProfiler& Profiler() noexcept { return m_run_info != nullptr ? m_run_info->profiler : m_profiler; }
  // The current float manager: the page's, or the one of the table cell
  // being placed.
  FloatManager& Floats() noexcept { return *m_current_floats; }
  const FloatManager& Floats() const noexcept { return *m_current_floats; }
  // Content the flow placed for good at (x, y, w, h), for floats placed
  // later to tell whether they land on it: not while measuring, nor in a
  // header or footer (placed before the body's attempts, which cannot
  // move it).
  void NotePlacedContent(UInt32 record_flags, Int32 x, Int32 y, Int32 w, Int32 h, bool text) {
    constexpr UInt32 kNotKept = PlacementRecord::kTrial | PlacementRecord::kHeaderFooter | PlacementRecord::kMeasuring;
    if ((record_flags & kNotKept) == 0) Floats().NotePlacedContent(IntRect{x, y, w, h}, text);
  }
  // Makes `floats` current (null: the page's) and answers the one that was.
  FloatManager* SwapFloats(FloatManager* floats) noexcept {
    FloatManager* was = m_current_floats;
    m_current_floats = floats != nullptr ? floats : &m_floats;
    return was;
  }
  FloatManager& PageFloats() noexcept { return m_floats; }
  // The provider chain faces are found through, and the faces made current
  // (kept alive for the run).
  FontContext& Fonts() noexcept { return m_fonts; }
  // The hyphenation dictionaries this layout loaded; freed with it.
  HyphenationDictionaries& Hyphenation() noexcept { return m_hyphenation; }
  // Compares the document's change counter with the value seen last; when
  // it moved, fonts are looked up again for every style (the document may
  // embed a font now that stands before the one found).
  void NoteDocumentChanges();
  // The characters the style's own face covers (FontFaceForStyle); null
  // when the chain has no such face. The face is kept for the run.
  const FontSupport::CodepointRangeSet* FontCoverage(const iTextStyle& style) override;
  UsedFaces& Faces() noexcept { return m_used_faces; }
  // Glyph output: text is measured with the faces of its styles and placed
  // lines carry glyph runs. A font chain with no providers gets the face
  // library's cache, the document's embedded fonts (when given; they must
  // outlive the context) and the standard providers (AddStandardFontProviders).
  // Off (the default), lines are measured from the font size alone and
  // carry no glyphs.
  void EnableGlyphOutput(const iEmbeddedFontSource* embedded = nullptr);
  // The face library of glyph output (the process-wide one once it is on).
  const std::shared_ptr<FT::FreeTypeLibrary>& FontLibrary() const noexcept { return m_font_library; }
  // The faces of glyph output, or null while it is off.
  PageTextFonts* TextFonts() noexcept { return m_text_fonts.get(); }
  // Who places a body section's columns with their footnotes where the
  // document's mode and level ask for notes per column (null: nobody, the
  // page places the notes).
  iColumnNotePlacer* ColumnNotes() const noexcept { return m_column_notes; }
  void SetColumnNotes(iColumnNotePlacer* placer) noexcept { m_column_notes = placer; }
  // Whether footnotes stand at the bottom of each column rather than of
  // the page: document mode 1 below compatibility level 15.
  bool NotesPerColumn() const noexcept {
    return m_column_notes != nullptr && DocumentMode() == 1 && Options().GetCompatibilityLevel() < 15;
  }
  // What paragraphs measure their lines with.
  iLineTextMeasurer& LineMeasurer() noexcept;

  // Running headings, and the second placement of a page whose header or
  // footer shows one while its body placed a heading.
  RunningHeadings& Headings() noexcept { return m_headings; }
  // Lists of advances that lines hand to their pieces: a justified range
  // pushes its gaps' extra widths, its pieces take them off the top list's
  // end, and the range takes its list off again.
  AdvanceAdjustmentStack& Adjustments() noexcept { return m_adjustments; }
  // The chapter style of the section being placed (-1: none).
  Int32 CurrentChapterStyle() const noexcept { return m_chapter_style; }
  void SetCurrentChapterStyle(Int32 v) noexcept { m_chapter_style = v; }
  // The page-number format of the section being placed (a NumberFormat
  // code: the description's further setting, 1 decimal by default).
  UInt8 CurrentPageNumberFormat() const noexcept { return m_page_number_format; }
  void SetCurrentPageNumberFormat(UInt8 v) noexcept { m_page_number_format = v; }
  // A heading was placed on the page (first pass, body content only).
  void NoteHeadingPlaced() noexcept {
    if (m_headings.used && !m_second_pass) m_placement_state.flag_bytes[kRelayoutFlag] = 1;
  }
  // A body paragraph placed its first line: when its outline level is 0 to
  // 9 its text becomes the running heading of its style name and, when it
  // is numbered (a list item), of its level + 1. Not in the second
  // placement of a page, which shows what the first one recorded.
  void RecordHeading(const iContentElement* paragraph);
  // The text collectors a heading's text goes into while it is recorded:
  // its style's entry first, its level's second (null: none held).
  void HoldTextCollectors(std::string* first, std::string* second) noexcept {
    m_text_collectors[0] = first;
    m_text_collectors[1] = second;
  }
  // Appends UTF-8 text to each collector held; nothing without one.
  void CollectText(StringRef text) {
    for (std::string* collector : m_text_collectors)
      if (collector != nullptr) collector->append(text.Data() != nullptr ? text.Data() : "", text.size());
  }
  // The request is the placement state's re-layout flag: an undone
  // placement takes it back with the state, and a page start clears it.
  bool RelayoutRequested() const noexcept { return m_placement_state.flag_bytes[kRelayoutFlag] != 0; }
  void ClearRelayoutRequest() noexcept { m_placement_state.flag_bytes[kRelayoutFlag] = 0; }
  bool SecondPass() const noexcept { return m_second_pass; }
  void SetSecondPass(bool on) noexcept { m_second_pass = on; }

  // Reference targets: the page text of the page each placed target landed
  // on (by target number), and the texts shown for references to targets
  // not placed yet (the latest for each number).
  // A run's own texts come first; a target of a later page shows what the
  // runs before this one recorded.
  void RecordTargetPage(Int32 target, const std::string& page_text) { m_target_pages[target] = page_text; }
  const std::string* TargetPageText(Int32 target) const {
    auto it = m_target_pages.find(target);
    if (it != m_target_pages.end()) return &it->second;
    it = m_earlier_target_pages.find(target);
    return it != m_earlier_target_pages.end() ? &it->second : nullptr;
  }
  // A new run: what this one recorded joins what earlier runs did.
  void StartNewRunOfTargets() {
    for (auto& [target, text] : m_target_pages) m_earlier_target_pages[target] = std::move(text);
    m_target_pages.clear();
  }
  // Whether every target this run placed shows the text an earlier run
  // recorded for it (targets only one of them placed do not count).
  bool ReferencesSettled() const {
    for (const auto& [target, text] : m_target_pages) {
      auto it = m_earlier_target_pages.find(target);
      if (it != m_earlier_target_pages.end() && it->second != text) return false;
    }
    return true;
  }
  void NoteUnresolvedReference(Int32 target, const std::string& shown) { m_unresolved[target] = shown; }
  const std::map<Int32, std::string>& UnresolvedReferences() const noexcept { return m_unresolved; }

  // Pages: the page being placed (0 before the first), the number it shows,
  // and the counts page-count fields show (0: not known).
  Int32 PageCounter() const noexcept { return m_page_counter; }
  void SetPageCounter(Int32 n) noexcept { m_page_counter = n; }
  // The height the page holds back below the body (its note area) while
  // the body is placed; floats kept in the content area keep above it.
  Int32 ReservedHeight() const noexcept { return m_reserved_height; }
  void SetReservedHeight(Int32 h) noexcept { m_reserved_height = std::max<Int32>(0, h); }
  Int32 DisplayPageNumber() const noexcept { return m_display_page; }
  void SetDisplayPageNumber(Int32 n) noexcept { m_display_page = n; }
  Int32 PageCountValue() const noexcept { return m_page_count_value; }
  void SetPageCountValue(Int32 n) noexcept { m_page_count_value = n; }
  Int32 SectionPageCount() const noexcept { return m_section_page_count; }
  void SetSectionPageCount(Int32 n) noexcept { m_section_page_count = n; }
  // Where the page's footer was found to start (0 while it is measured):
  // once recorded, the footer is placed from it downwards.
  Int32 RecordedFooterTop() const noexcept { return m_recorded_footer_top; }
  void SetRecordedFooterTop(Int32 y) noexcept { m_recorded_footer_top = y; }
  UInt8& ParitySwitch() noexcept { return m_parity_switch; }

  // Footnotes: the counter of numbers given out, and the number made
  // current (what footnote-number fields show): a reference makes its own
  // number current, and in the note area each note's number becomes
  // current where its content starts.
  Int32 FootnoteCounter() const noexcept { return m_footnote_counter; }
  void SetFootnoteCounter(Int32 n) noexcept { m_footnote_counter = n; }
  Int32 NextFootnoteNumber() noexcept {
    m_current_footnote = ++m_footnote_counter;
    return m_current_footnote;
  }
  // The use counters of the references placed (the context's counting
  // record). A use is counted in each of them; the first use of a
  // numbering scope names the body section being placed as the scope's
  // first footnote section.
  const CountingRecord& Counting() const noexcept { return m_counting; }
  void CountReferenceUse() noexcept {
    if (m_counting.CountUse()) m_first_footnote_section = m_placing_section;
  }
  // The numbers restart: a new numbering scope, with no first section.
  void RestartNumberingScope() noexcept {
    m_counting.uses[CountingRecord::kNumberingScope] = 0;
    m_first_footnote_section = nullptr;
  }
  // A body section starts: its own count starts.
  void StartSectionCount() noexcept { m_counting.uses[CountingRecord::kSection] = 0; }
  // The references numbered so far, counted whatever the numbering does
  // (restarts, a start value): the note step compares what a body placed
  // with what it registered.
  Int32 FootnoteReferenceCount() const noexcept { return m_counting.uses[CountingRecord::kRun]; }
  // The body section being placed, and the section that was current when
  // the first reference of the numbering scope was numbered: the note
  // area takes its columns from it. A restart of the numbering forgets it.
  const DocumentSection* PlacingSection() const noexcept { return m_placing_section; }
  void SetPlacingSection(const DocumentSection* s) noexcept { m_placing_section = s; }
  const DocumentSection* FirstFootnoteSection() const noexcept { return m_first_footnote_section; }
  // A first section that goes away is forgotten: the next use names the
  // section then placed.
  void ForgetFirstFootnoteSection() noexcept {
    m_first_footnote_section = nullptr;
    m_counting.uses[CountingRecord::kNumberingScope] = 0;
  }
  // The footnote numbering alone, for measuring placements whose output is
  // thrown away: what they number must not count.
  struct NoteNumbering {
    Int32 counter = 0, current = 0;
    CountingRecord counting;
    const DocumentSection* first_section = nullptr;
  };
  NoteNumbering SaveNoteNumbering() const noexcept {
    return NoteNumbering{m_footnote_counter, m_current_footnote, m_counting, m_first_footnote_section};
  }
  void RestoreNoteNumbering(const NoteNumbering& n) noexcept {
    m_footnote_counter = n.counter;
    m_current_footnote = n.current;
    m_counting = n.counting;
    m_first_footnote_section = n.first_section;
  }
  Int32 CurrentFootnoteNumber() const noexcept { return m_current_footnote; }
  void SetCurrentFootnoteNumber(Int32 n) noexcept { m_current_footnote = n; }
  // The count of numbered lines, which line numbers show.
  LineNumberCounter& LineNumbers() noexcept { return m_line_numbers; }
  const LineNumberCounter& LineNumbers() const noexcept { return m_line_numbers; }
  // Lines with content committed on the current page outside headers and
  // footers (each page starts it at 0).
  Int32 PageLinesCommitted() const noexcept { return m_page_lines; }
  void CountPageLine() noexcept {
    if (m_page_lines < 0x7FFFFFFF) ++m_page_lines;
  }

  // Indirect content streams: the content of each chain (by stream
  // number), laid out once and placed member by member in their order.
  struct IndirectStreamSlot {
    bool placed = false;
    // A member met before an earlier one had its piece keeps its area for
    // that piece, on its page.
    bool promised = false;
    Int32 page = 0;
    Int32 x = 0, y = 0, width = 0, height = 0;
  };
  // The members' progress; what is left of the chain's content is the
  // stream content cache's entry of the stream number.
  struct IndirectStreamState {
    std::vector<IndirectStreamSlot> slots;  // one per member, by ordinal
    bool busy = false;                     // a piece of it is being placed
  };
  using IndirectStreams = std::map<UInt32, IndirectStreamState>;
  IndirectStreams& Streams() noexcept { return m_streams; }
  StreamContentCache& StreamContent() noexcept { return m_stream_content; }
  // The progress of every chain with the content cache, cloned.
  struct IndirectStreamSnapshot {
    IndirectStreams states;
    StreamContentCache content;
  };

  // What an undone placement must give back besides the laid-out elements:
  // footnote numbers, line numbers and the indirect streams' progress (a
  // copy, kept alive for the sweeps while it exists). Saved before an
  // attempt, restored when it is undone.
  struct Counters {
    Int32 footnotes = 0;
    Int32 current_footnote = 0;
    CountingRecord counting;
    const DocumentSection* first_footnote_section = nullptr;
    PlacementState placement;
    LineNumberCounter line_numbers;
    std::shared_ptr<const IndirectStreamSnapshot> streams;
    Int32 page_lines = 0;
  };
  Counters SaveCounters();
  void RestoreCounters(const Counters& c);

  // The placement state and the page's layout state: a page starts them
  // afresh (the placement state keeps its saved position lists), and an
  // undone placement puts the placement state back with the counters.
  const PlacementState& Placement() const noexcept { return m_placement_state; }
  const PageLayoutState& PageLayout() const noexcept { return m_page_layout; }
  PageStartElement StartPagePlacement();
  // The widest float placed since the value was last cleared (a float that
  // fills the space beside it does not count): what a cell's measuring
  // trial learns of the floats its content holds.
  Int32 WidestFloat() const noexcept { return m_placement_state.values[kWidestFloatValue]; }
  void RaiseWidestFloat(Int32 width) noexcept {
    Int32& widest = m_placement_state.values[kWidestFloatValue];
    widest = std::max(widest, width);
  }
  // A trial saves the whole state and puts it back afterwards.
  PlacementState SavePlacement() const {
    PlacementState copy;
    copy.Assign(m_placement_state);
    return copy;
  }
  void RestorePlacement(const PlacementState& saved) { m_placement_state.Assign(saved); }
  void ClearWidestFloat() noexcept { m_placement_state.values[kWidestFloatValue] = 0; }
  // A section's pagination starts from a cleared placement state.
  void StartSectionPlacement();

  // Cancellation: a byte another thread may set; read before every child,
  // and by the float raster between rows.
  void SetCancelFlag(const std::atomic<UInt8>* flag) noexcept {
    m_cancel = flag;
    m_floats.SetAbortByte(flag);
  }
  // Throws PDF::InterruptedException when the flag is set (and marks the
  // record's result as interrupted).
  void CheckCancelled(PlacementRecord& record) const;
  const std::atomic<UInt8>* CancelFlag() const noexcept { return m_cancel; }

  // Mark and sweep. Roots: what the pagination holds (its body, carried
  // footnotes and cached pages, marked by the pagination's root callback)
  // plus every element pinned by a placement in progress.
  void SetRootMarker(void (*mark)(void*), void* owner) noexcept {
    m_mark_roots = mark;
    m_mark_owner = owner;
  }
  void Pin(iMutableElement* e) { m_pinned.push_back(e); }
  void Unpin() noexcept { m_pinned.pop_back(); }
  // Collects now when forced or when the pools are mostly used.
  void MaybeCollectMidPage();
  // Marks the roots and releases everything else; answers bytes released.
  UInt64 Collect();
  void SetForceMidPageCollection(bool on) noexcept { m_force_collection = on; }
  UInt64 CollectionCount() const noexcept { return m_collections; }
  // Nodes left unplaced because they were too deep.
  void NotePaginationError() noexcept { ++m_errors; }
  UInt32 PaginationErrors() const noexcept { return m_errors; }
  // Tables whose placement is running (1 inside a table that is not
  // nested), and auto-fit measuring trials running; raised and lowered by
  // the tables.
  Int32& TableNesting() noexcept { return m_table_nesting; }
  Int32& MeasuringTrials() noexcept { return m_measuring_trials; }
  // Column widths of tables computed in measuring trials, for the trials
  // that lay the same table out at the same width again.
  ColumnWidthCache& WidthCache();
  // The store of the blocks placed elements buffer their drawing in until
  // their place is known (made when first asked for).
  PromiseStream& PlacementBlocks();
  // The span list cut last from a laid-out text buffer, with that buffer:
  // the runs a text is cut into at its line feeds and tabs follow one
  // another and share one list, so the whole text is classified once and
  // not once per piece. Both are weak: the runs own the list.
  struct TextSpanShare {
    std::weak_ptr<const std::string> buffer;
    std::weak_ptr<const void> spans;
  };
  TextSpanShare& LastTextSpans() noexcept { return m_last_text_spans; }

 private:
  iResourceProvider* m_document;
  const PaginationDescription* m_description;
  SimplePaginationOptions m_options;
  Int32 m_document_mode;
  RunInformation* m_run_info;
  Common::RunProfiler m_profiler;
  // Before the pools: laid-out elements may link to these to their end.
  std::vector<std::unique_ptr<iConstElement>> m_held_elements;
  HyphenationDictionaries m_hyphenation;
  ObjectPoolSet m_pools;
  TextSpanShare m_last_text_spans;
  UInt32 m_serial = 1;
  Int32 m_page_counter = 0;
  Int32 m_reserved_height = 0;
  Int32 m_display_page = 0;
  Int32 m_page_count_value = 0;
  Int32 m_section_page_count = 0;
  Int32 m_recorded_footer_top = 0;
  UInt8 m_parity_switch = 0;
  Int32 m_footnote_counter = 0;
  Int32 m_current_footnote = 0;
  CountingRecord m_counting;
  PlacementState m_placement_state;
  PageLayoutState m_page_layout;
  const DocumentSection* m_placing_section = nullptr;
  const DocumentSection* m_first_footnote_section = nullptr;
  Int32 m_comment_number = 0;
  std::map<const void*, UInt32> m_image_numbers;
  LineNumberCounter m_line_numbers;
  Int32 m_page_lines = 0;
  IndirectStreams m_streams;
  StreamContentCache m_stream_content;
  // Saved copies of the streams' progress, marked while they live.
  std::vector<std::weak_ptr<const IndirectStreamSnapshot>> m_saved_streams;
  FloatManager m_floats{this};
  FloatManager* m_current_floats = &m_floats;
  // The library behind system fonts that glyph output adds to the chain;
  // it outlives the chain.
  std::shared_ptr<FT::FreeTypeLibrary> m_font_library;
  // The containers the packed and box libraries of the chain read.
  std::unique_ptr<Filters::ChunkedFileContainer> m_packed_fonts;
  std::unique_ptr<Filters::ChunkedFileContainer> m_box_fonts;
  FontContext m_fonts;
  UsedFaces m_used_faces;
  UInt32 m_seen_changes = 0;
  bool m_changes_seen = false;
  // The faces of FontCoverage by the style's request: their coverage does
  // not depend on the size.
  std::map<FontSupport::FontRequest, std::shared_ptr<FT::FreeTypeFace>> m_coverage_faces;
  std::unique_ptr<PageTextFonts> m_text_fonts;
  // The font cache by font key: the request resolved and its face index,
  // valid while the faces of glyph output are those of `generation`.
  struct FontCacheEntry {
    FontSupport::FontRequest request;
    Int32 index = -1;
    UInt32 generation = 0;
  };
  std::map<std::string, FontCacheEntry> m_font_cache;
  std::unique_ptr<FontUsageTable> m_font_usage;
  std::function<std::vector<const iContentElement*>()> m_document_roots;
  iColumnNotePlacer* m_column_notes = nullptr;
  RunningHeadings m_headings;
  AdvanceAdjustmentStack m_adjustments;
  std::string* m_text_collectors[2] = {nullptr, nullptr};
  bool m_second_pass = false;
  Int32 m_chapter_style = -1;
  UInt8 m_page_number_format = 1;
  std::map<Int32, std::string> m_target_pages;          // this run's
  std::map<Int32, std::string> m_earlier_target_pages;  // kept over restarts
  std::map<Int32, std::string> m_unresolved;
  const std::atomic<UInt8>* m_cancel = nullptr;
  void (*m_mark_roots)(void*) = nullptr;
  void* m_mark_owner = nullptr;
  std::vector<iMutableElement*> m_pinned;
  bool m_force_collection = false;
  bool m_collecting = false;
  UInt64 m_collections = 0;
  UInt32 m_errors = 0;
  Int32 m_table_nesting = 0;
  Int32 m_measuring_trials = 0;
  std::unique_ptr<ColumnWidthCache> m_width_cache;
  std::unique_ptr<PromiseStream> m_placement_blocks;
};

// Keeps a pinned element for the scope of a placement.
class PinGuard {
 public:
  PinGuard(PaginationContext& context, iMutableElement* e) : m_context(context) { m_context.Pin(e); }
  ~PinGuard() { m_context.Unpin(); }
  PinGuard(const PinGuard&) = delete;
  PinGuard& operator=(const PinGuard&) = delete;

 private:
  PaginationContext& m_context;
};

}  // namespace Layout
}  // namespace zel
