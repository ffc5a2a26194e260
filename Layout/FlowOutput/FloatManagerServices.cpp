/*
 * Keeps the floats of one page in several forms and answers from them where content collides and
 * what room a line has left. The records with their stored elements are what the rest is rebuilt
 * from: quadtrees of rectangles, the page raster, and a second raster for outlined floats alone.
 * RegisterFloat enters a float into all that apply, and queries first carry out a rebuild if
 * kRebuildWanted is set. The class also owns the recording buffers, one per nesting depth;
 * RetireBuffers sets them aside and ReplayRetiredBuffers draws their segments in order of layer
 * key.
 */
#include "Layout/FlowOutput/FloatManagerServices.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"
#include "Layout/FlowDocument/impl/AlphaMask.h"
#include "Layout/FlowOutput/BoundingPolyFinder.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"
#include "Layout/Util/FloatPageState.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kFile = "Layout/FlowOutput/FloatManagerServices";

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so a far edge stays far out rather
// than turning negative.
Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF));
}

// Insets are distances outwards from the origin, and negative ones point inwards. Origin x 1000
// with left 100 and right 300 gives x 900 and width 400; left -1440 and right 10800 from origin 0
// give x 1440 and width 9360.
IntRect InsetsBox(Int64 origin_x, Int64 origin_y, const FloatInsets& in) {
  const Int64 w = std::llabs(Int64{in.left} + in.right);
  const Int64 h = std::llabs(Int64{in.top} + in.bottom);
  return IntRect{Clamp32(origin_x - in.left), Clamp32(origin_y - in.top), Clamp32(w), Clamp32(h)};
}

// Passes a layer segment on without the layer transform its buffer put
// around it when that transform is the identity: it would only save and
// restore the graphics state. Other transforms go on as they are.
class IdentityLayerElider final : public PassThroughContentHandler {
 public:
  explicit IdentityLayerElider(iContentHandler* target) noexcept : PassThroughContentHandler(target) {}
  void BeginTransform(TextView name, const double (&m)[6]) override {
    // The comparison is exact, so a matrix that is only close to the identity, or that shifts, is
    // passed on.
    const bool elided = IsLayerTransform(name) && m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 &&
                        m[5] == 0;
    // EndTransform receives only a name, which cannot tell whether its begin was dropped. One
    // entry is therefore pushed for each begin, whatever its name, to keep nested pairs matched.
    m_elided.push_back(elided);
    if (!elided) PassThroughContentHandler::BeginTransform(name, m);
  }
  void EndTransform(TextView name) override {
    bool elided = false;
    // An end without a recorded begin is passed on unchanged.
    if (!m_elided.empty()) {
      elided = m_elided.back();
      m_elided.pop_back();
    }
    if (!elided) PassThroughContentHandler::EndTransform(name);
  }

 private:
  // Has to agree with kLayerTransform in FloatFilteringBuffer.cpp, the name PushOffset gives its
  // transforms.
  static bool IsLayerTransform(TextView name) noexcept {
    return name.length == 3 && name.data != nullptr && name.data[0] == 'D' && name.data[1] == 'L' &&
           name.data[2] == 'T';
  }
  std::vector<bool> m_elided;
};

}  // namespace

FloatManagerServices::FloatManagerServices(iPaginationContext* context, bool layering_pass_through)
    : m_context(context),
      m_rasterizer(std::make_unique<AGG::ScanlineRasterizer>()),
      m_layering_pass_through(layering_pass_through) {
  // An identity table leaves the rasterizer's coverage values as they are: entry i maps to i.
  Int32 identity[256];
  for (Int32 i = 0; i < 256; ++i) identity[i] = i;
  m_rasterizer->SetGammaTable(identity);
  m_spans.resize(1);
  // The committed table starts as large as the identifier index.
  m_page.PlacedIds() = IntHashMap(1024);
  // Every page of this engine keeps its float raster.
  m_page.UpdateFloatTracking(true);
  // The buffer is handed a manager that is still under construction; this works because its
  // constructor only keeps the reference and does not call back.
  m_root = std::make_unique<FloatFilteringBuffer>(*this, context);
  // Gives the indexes and rasters a size from the start, until a caller sets the real page.
  ResetForPage(24480, 31680);
}

FloatManagerServices::~FloatManagerServices() {
  m_retired.clear();
  FloatPageState::ClearOwned(m_depth_buffers);
  m_root.reset();
}

// Clears what belongs to the floats of a page, but leaves the recording buffers alone, retired
// ones included. Negative sizes count as 0. BeginPage has to run before ResetRaster, which reads
// the raster size from the page state.
void FloatManagerServices::ResetForPage(Int32 page_width, Int32 page_height) {
  page_width = std::max(page_width, 0);
  page_height = std::max(page_height, 0);
  m_page.BeginPage(page_width, page_height, false);
  m_placed_boxes.clear();
  ResetRaster();
  m_floats.clear();
  m_element_store.SavedStream(false).Resize(0);
  m_id_index.Clear();
  m_placed_union = IntRect{};
  m_pending_boxes = 0;
  m_flags = 0;
  m_num_changes = 0;
}

void FloatManagerServices::ResetRaster() {
  // The page state sized and emptied its raster; hostile page sizes stay
  // within a bounded raster.
  m_raster_width = std::clamp<Int32>(m_page.RasterWidth(), 0, kMaxRasterSide);
  m_raster_height = std::clamp<Int32>(m_page.RasterHeight(), 0, kMaxRasterSide);
  // These two storages hold outlined floats only. SpansForBox reads them, while it takes
  // rectangular floats from their records.
  m_outline_storages[0].Clear();
  m_outline_storages[1].Clear();
  m_outline_current = &m_outline_storages[0];
  m_outline_spare = &m_outline_storages[1];
  m_outlined = 0;
}

// Depth 0 is the root and depth n is entry n - 1; missing levels are created on the way, so asking
// for depth 3 first creates three buffers. The vector holds pointers, so references returned
// earlier survive its growth.
FloatFilteringBuffer& FloatManagerServices::BufferAtDepth(UInt32 depth) {
  if (depth == 0) return *m_root;
  while (m_depth_buffers.size() < depth) {
    m_depth_buffers.push_back(std::make_unique<FloatFilteringBuffer>(*this, m_context));
  }
  return *m_depth_buffers[depth - 1];
}

void FloatManagerServices::CommitPlacedFloats() { m_page.CommitPlacedIds(); }

void FloatManagerServices::RetireBuffers() {
  CommitPlacedFloats();
  // The root goes in first and the depths follow in rising order. That order decides between
  // segments of equal key when they are replayed.
  m_retired.push_back(std::move(m_root));
  for (auto& b : m_depth_buffers) m_retired.push_back(std::move(b));
  // Moving out left null pointers behind. They have to go so that BufferAtDepth creates new
  // buffers, and the root is replaced at once because it is dereferenced without a check.
  m_depth_buffers.clear();
  m_root = std::make_unique<FloatFilteringBuffer>(*this, m_context);
}

void FloatManagerServices::ReplayRetiredBuffers(iContentHandler& out) {
  // The list is taken first: a handler that places floats again would
  // retire into a fresh list.
  std::vector<std::unique_ptr<FloatFilteringBuffer>> retired;
  retired.swap(m_retired);
  // A float's content is recorded by the buffer of its depth, apart from
  // the content around it: the layers of all depths are drawn in one order
  // (what lies behind the text of the page first, whatever depth it came
  // from).
  for (const std::unique_ptr<FloatFilteringBuffer>& buffer : retired) {
    // Ends each recording with a move back to the origin, so that its last segment does not shift
    // what is replayed after it. This is done before CollectSegments takes pointers into the
    // recordings, as further recording could invalidate them.
    buffer->FlushPendingMove();
    buffer->MoveRelative(-buffer->X(), -buffer->Y());
    buffer->FlushPendingMove();
  }
  std::vector<FloatFilteringBuffer::CollectedSegment> segments;
  for (const std::unique_ptr<FloatFilteringBuffer>& buffer : retired) buffer->CollectSegments(segments);
  // Stability matters: segments of equal key keep buffer order and, within a buffer, recording
  // order. Keys 0, 5, 0 from the root and -1 from a deeper buffer are drawn as -1, 0, 0, 5.
  std::stable_sort(segments.begin(), segments.end(),
                   [](const FloatFilteringBuffer::CollectedSegment& a,
                      const FloatFilteringBuffer::CollectedSegment& b) { return a.key < b.key; });
  IdentityLayerElider elider(&out);
  for (const FloatFilteringBuffer::CollectedSegment& s : segments) {
    if (s.first == nullptr || s.count <= 0) continue;
    // The pointers lead into buffers that the local list owns, so the list has to live until the
    // loop is done.
    ReplayElements(ElementListView{&s.first->m_raw, static_cast<UInt32>(s.count)}, elider);
  }
}

// The union starts as the empty rectangle at the origin and therefore always reaches back to it: a
// first box at (100, 200) of 50 by 50 gives (0, 0, 150, 250). The quadtree does not see the box
// until InsertPending.
void FloatManagerServices::AddPlacedBox(const IntRect& rect) {
  m_placed_boxes.push_back(rect);
  const Int64 x = std::min<Int64>(m_placed_union.x, rect.x);
  const Int64 y = std::min<Int64>(m_placed_union.y, rect.y);
  const Int64 right = std::max(m_placed_union.Right(), rect.Right());
  const Int64 bottom = std::max(m_placed_union.Bottom(), rect.Bottom());
  m_placed_union = IntRect{Clamp32(x), Clamp32(y), Clamp32(right - x), Clamp32(bottom - y)};
  ++m_pending_boxes;
}

void FloatManagerServices::InsertPending() {
  const std::vector<IntRect>& list = m_placed_boxes;
  // The pending boxes are the last ones of the list, so a count and no second list is enough.
  const size_t n = std::min<size_t>(m_pending_boxes, list.size());
  for (size_t i = list.size() - n; i < list.size(); ++i) m_page.Index(kPlacedBoxes).Insert(list[i]);
  m_pending_boxes = 0;
}

// Neither the union nor the quadtree can be shrunk box by box. The union is computed again from
// the boxes kept, starting at the origin as AddPlacedBox does, and the tree is emptied and
// refilled later. A count at or above the current size changes nothing.
void FloatManagerServices::TruncatePlacedBoxes(size_t count) {
  std::vector<IntRect>& list = m_placed_boxes;
  if (count >= list.size()) return;
  list.resize(count);
  Int64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const IntRect& r : list) {
    x0 = std::min<Int64>(x0, r.x), y0 = std::min<Int64>(y0, r.y);
    x1 = std::max(x1, r.Right()), y1 = std::max(y1, r.Bottom());
  }
  m_placed_union = list.empty() ? IntRect{} : IntRect{Clamp32(x0), Clamp32(y0), Clamp32(x1 - x0), Clamp32(y1 - y0)};
  RependPlacedBoxes();
}

FloatManagerServices::FloatRecord& FloatManagerServices::RegisterFloat(Int32 id, ElementListView content, Int32 x,
                                                                       Int32 y, UInt64 value,
                                                                       const FloatInsets& margins, UInt32 flags,
                                                                       UInt64 second_value) {
  // Checked before anything is stored, so the page state is unchanged when this throws.
  if (m_floats.size() >= kMaxFloats) {
    throw LayoutException("(m_floats.size() < kMaxFloats)", __LINE__, kFile, "RegisterFloat",
                          "too many floats on one page");
  }
  FloatRecord record;
  record.x = x;
  record.y = y;
  record.margins = margins;
  record.value = value;
  // An offset and not a pointer, since the element store may move as it grows.
  record.first_element = m_element_store.GetElementCount();
  record.element_count = content.count;
  record.id = id;
  record.list_index = static_cast<UInt32>(m_floats.size());
  record.second_value = second_value;
  record.flags = flags | kFloatActive;
  m_element_store.AddElements(content);
  // Counted again from the store, so the record covers exactly the elements that were added.
  record.element_count = m_element_store.GetElementCount() - record.first_element;
  m_floats.push_back(record);
  m_id_index.Insert(id, static_cast<Int32>(record.list_index));
  ++m_num_changes;
  m_flags |= kHasFloats;
  FloatRecord& stored = m_floats.back();
  // Comes after the elements are stored, because RasteriseFloat reads them back from the store.
  // The result goes into the list's entry, as the local record has already been copied.
  stored.occupied = RasteriseFloat(stored);
  if ((m_flags & kSpanCachesStale) != 0) m_flags &= ~kSpanCachesStale;
  return stored;
}

// Gives null both for an unknown identifier and for an index outside the current list.
const FloatManagerServices::FloatRecord* FloatManagerServices::FindFloat(Int32 id) const {
  const Int32* index = m_id_index.Find(id);
  if (index == nullptr || *index < 0 || static_cast<size_t>(*index) >= m_floats.size()) return nullptr;
  return &m_floats[static_cast<size_t>(*index)];
}

// Measures the content by replaying it, shifts the box to the float's position and widens it by
// the margins. A float at (1000, 2000) with content (0, 0, 500, 300) and margins of 100 occupies
// (900, 1900, 700, 500). Content that draws nothing counts as a point at the float's position, so
// margins alone can still block an area.
IntRect FloatManagerServices::RasteriseFloat(FloatRecord& record) {
  if ((record.flags & kFloatOutlined) != 0) return RasteriseOutline(record);
  BBoxFindingStream measure;
  const ElementListView all = m_element_store.View();
  if (all.elements != nullptr && record.element_count > 0) {
    ReplayElements(ElementListView{all.elements + record.first_element, record.element_count}, measure);
  }
  IntRect content{record.x, record.y, 0, 0};
  if (measure.IsStarted()) {
    const BBoxFindingStream::Box& b = measure.GetBox();
    content = IntRect{Clamp32(Int64{record.x} + b.x), Clamp32(Int64{record.y} + b.y), b.w, b.h};
  }
  const FloatInsets& m = record.margins;
  const Int64 left = Int64{content.x} - m.left;
  const Int64 top = Int64{content.y} - m.top;
  const IntRect outer{Clamp32(left), Clamp32(top), Clamp32(Int64{content.width} + m.left + m.right),
                      Clamp32(Int64{content.height} + m.top + m.bottom)};
  // Its edges are where a float blocked beside it may be tried again, also
  // for a float of no area.
  m_page.NoteFloatBoxes(outer, content);
  // A float without area enters no index and no raster, and so blocks nothing.
  if (outer.IsEmpty()) return outer;
  m_page.Index(kAllFloats).Insert(outer);
  m_page.Index(kFloatContent).Insert(content);
  if ((record.flags & kFloatPageSpanning) != 0) m_page.Index(kPageSpanningFloats).Insert(outer);
  if ((record.flags & kFloatSpaceFilling) != 0) m_page.Index(kSpaceFillingFloats).Insert(outer);
  const bool whole = (record.flags & kFloatWholeWidth) != 0;
  if (whole) m_page.Index(kWholeWidthFloats).Insert(outer);
  const std::vector<std::pair<Int32, Int32>> corners = {
      {outer.x, outer.y},
      {Clamp32(outer.Right()), outer.y},
      {Clamp32(outer.Right()), Clamp32(outer.Bottom())},
      {outer.x, Clamp32(outer.Bottom())}};
  // No widening is asked for, since the margins are already part of the corners.
  AddOutlineToRaster(corners, 0, 0, whole);
  return outer;
}

IntRect FloatManagerServices::RasteriseOutline(FloatRecord& record) {
  // The shapes of the content, in page units: the content is recorded at
  // the float's origin.
  BoundingPolyFinder finder;
  finder.MoveRelative(record.x, record.y);
  const ElementListView all = m_element_store.View();
  if (all.elements != nullptr && record.element_count > 0)
    finder.AddElements(ElementListView{all.elements + record.first_element, record.element_count});
  finder.EndOpenPath();
  const std::vector<BoundingPolyFinder::Shape>& shapes = finder.Shapes();
  const std::vector<BoundingPolyFinder::Vertex>& vertices = finder.Vertices();
  std::vector<BufferedPathItem> items;
  // The inverted start values stay inverted when no shape is painted, which the test after the
  // loop recognises.
  Int64 x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (size_t i = 0; i < finder.CompleteShapes(); ++i) {
    const BoundingPolyFinder::Shape& shape = shapes[i];
    // A shape's vertices run up to the first later shape that starts at a higher vertex, so shapes
    // with the same start share one run. Starts 0, 0, 8 with 12 vertices give 0 to 8 twice, then 8
    // to 12.
    size_t end = vertices.size();
    for (size_t j = i + 1; j < shapes.size(); ++j) {
      if (shapes[j].first_vertex > shape.first_vertex) {
        end = shapes[j].first_vertex;
        break;
      }
    }
    BufferedPathItem& item = items.emplace_back();
    for (size_t v = shape.first_vertex; v < end && v < vertices.size(); ++v)
      item.outline.push_back(BufferedPathItem::Vertex{vertices[v].x, vertices[v].y, vertices[v].cmd});
    item.x = shape.x, item.y = shape.y, item.width = shape.w, item.height = shape.h;
    item.stroke_width = shape.line_width;
    item.fill = shape.filled;
    item.stroke = shape.stroked;
    item.join = shape.line_join;
    if (!shape.filled && !shape.stroked) continue;
    // Half of a stroke lies outside its path, rounded up to whole units: a line width of 15 adds 8
    // on each side.
    const Int64 half = shape.stroked ? static_cast<Int64>(std::ceil(std::fabs(shape.line_width) / 2)) : 0;
    x0 = std::min<Int64>(x0, shape.x - half), y0 = std::min<Int64>(y0, shape.y - half);
    x1 = std::max<Int64>(x1, Int64{shape.x} + shape.w + half);
    y1 = std::max<Int64>(y1, Int64{shape.y} + shape.h + half);
  }
  // Nothing painted: the float gets an empty rectangle at its position and enters neither index
  // nor raster.
  if (x0 > x1 || y0 > y1) return IntRect{record.x, record.y, 0, 0};
  const IntRect content{Clamp32(x0), Clamp32(y0), Clamp32(x1 - x0), Clamp32(y1 - y0)};
  // Left and right distances widen the outline sideways by whole pixels;
  // rows are blocked whole when both pass the raster's width.
  const FloatInsets& m = record.margins;
  // Rounded down to whole pixels, with negative distances taken as 0. Only the left and right
  // distances count for an outline; the top and bottom ones are not applied here.
  const Int32 left = static_cast<Int32>(std::clamp<double>(std::floor(std::max(0, m.left) * m_scale), 0, kMaxRasterSide));
  const Int32 right = static_cast<Int32>(std::clamp<double>(std::floor(std::max(0, m.right) * m_scale), 0, kMaxRasterSide));
  const bool whole = (record.flags & kFloatWholeWidth) != 0 || (left > m_raster_width && right > m_raster_width);
  const IntRect outer{Clamp32(Int64{content.x} - std::max(0, m.left)), content.y,
                      Clamp32(Int64{content.width} + std::max(0, m.left) + std::max(0, m.right)), content.height};
  m_page.NoteFloatBoxes(outer, content);
  if (outer.IsEmpty() && content.IsEmpty()) return outer;
  m_page.Index(kAllFloats).Insert(outer);
  m_page.Index(kFloatContent).Insert(content);
  if ((record.flags & kFloatPageSpanning) != 0) m_page.Index(kPageSpanningFloats).Insert(outer);
  if ((record.flags & kFloatSpaceFilling) != 0) m_page.Index(kSpaceFillingFloats).Insert(outer);
  if (whole) m_page.Index(kWholeWidthFloats).Insert(outer);
  if (m_raster_width > 0 && m_raster_height > 0) {
    // The same drawing is needed twice: in the page raster for collision tests and in the outline
    // raster for free spans. Each union rasterises it anew, because both share one rasterizer that
    // is reset first.
    auto feed = [&](AGG::ScanlineRasterizer& r) { RasteriseBufferedItems(items, r, 0, 0, m_scale, m_scale); };
    UniteWithPageRaster(feed, left, right, whole);
    UniteWithRaster(feed, left, right, whole, *m_outline_current, *m_outline_spare);
    std::swap(m_outline_current, m_outline_spare);
  }
  ++m_outlined;
  return outer;
}

// Draws a shape through feed and writes its union with current into spare. The two storages have
// to differ, since one is read while the other is written; the caller swaps them afterwards. With
// whole_rows, the rows the shape touches are blocked across the raster's width.
template <typename Feed>
void FloatManagerServices::UniteWithRaster(Feed feed, Int32 left_widening, Int32 right_widening, bool whole_rows,
                                           const ScanlineStorage& current, ScanlineStorage& spare) {
  AGG::ScanlineRasterizer& r = *m_rasterizer;
  r.Reset();
  r.SetClipBox(0, 0, m_raster_width, m_raster_height);
  feed(r);
  ScanlineU& a = spare.WorkA();
  a.SetWidening(left_widening, right_widening);
  if (whole_rows) {
    CombineRowRasterWithStorage(kCombineUnion, r, current, a, spare.WorkB(), spare.WorkResult(), spare,
                                m_raster_width, m_abort);
  } else {
    CombineRasterWithStorage(kCombineUnion, r, current, a, spare.WorkB(), spare.WorkResult(), spare, m_abort);
  }
  // The scanline belongs to the storage and is used again by later combinations, MergeFloatStates
  // among them, which must not inherit this widening.
  a.SetWidening(0, 0);
}

template <typename Feed>
void FloatManagerServices::UniteWithPageRaster(Feed feed, Int32 left_widening, Int32 right_widening,
                                               bool whole_rows) {
  UniteWithRaster(feed, left_widening, right_widening, whole_rows, m_page.CurrentShape(), m_page.ScratchShape());
  // The scratch shape now holds the union and becomes the current one; the old current shape is
  // the next scratch.
  m_page.SwapShapes();
}

// Unites the closed polygon through the points with the page raster. The result is the bounding
// box of the points in layout units, without the widening, and is returned even if the raster has
// no size. No points give an empty rectangle.
IntRect FloatManagerServices::AddOutlineToRaster(const std::vector<std::pair<Int32, Int32>>& points,
                                                 Int32 left_widening, Int32 right_widening, bool whole_rows) {
  if (points.empty()) return IntRect{};
  Int64 x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const auto& [x, y] : points) {
    x0 = std::min<Int64>(x0, x), y0 = std::min<Int64>(y0, y);
    x1 = std::max<Int64>(x1, x), y1 = std::max<Int64>(y1, y);
  }
  if (m_raster_width <= 0 || m_raster_height <= 0) return IntRect{Clamp32(x0), Clamp32(y0), Clamp32(x1 - x0), Clamp32(y1 - y0)};
  auto feed = [&](AGG::ScanlineRasterizer& r) {
    bool first = true;
    for (const auto& [x, y] : points) {
      const double px = x * m_scale, py = y * m_scale;
      if (first) {
        r.MoveTo(px, py);
        first = false;
      } else {
        r.LineTo(px, py);
      }
    }
    r.ClosePolygon();
  };
  UniteWithPageRaster(feed, left_widening, right_widening, whole_rows);
  return IntRect{Clamp32(x0), Clamp32(y0), Clamp32(x1 - x0), Clamp32(y1 - y0)};
}

void FloatManagerServices::RebuildFloatLayers() {
  // What a merge brought in stays (kept raster and saved lists); without
  // one the page state starts empty and the records alone are entered.
  const bool keep = (m_flags & kPostRebuildWanted) != 0;
  m_page.BeginPage(keep);
  RependPlacedBoxes();
  ResetRaster();
  // Inactive floats keep their record and list index but are not entered, so they no longer block
  // anything.
  for (FloatRecord& f : m_floats) {
    if ((f.flags & kFloatActive) != 0) f.occupied = RasteriseFloat(f);
  }
  if (keep) PostRebuildStep();
  // kPostRebuildWanted is left standing, so later rebuilds keep the merged state as well.
  m_flags &= ~kRebuildWanted;
}

void FloatManagerServices::RependPlacedBoxes() {
  // Quadtree 0 is entered anew from the placed boxes at the next
  // InsertPending.
  m_page.Index(kPlacedBoxes).Reset(m_page.PageWidth(), m_page.PageHeight());
  m_pending_boxes = static_cast<UInt32>(std::min<size_t>(m_placed_boxes.size(), UINT32_MAX));
}

void FloatManagerServices::TruncateFloats(size_t count) {
  if (count >= m_floats.size()) return;
  // Works because floats are stored in order: everything from the first dropped float's offset
  // onwards belongs to dropped floats. It has to come before the resize, which removes the record
  // holding that offset.
  m_element_store.SavedStream(false).Resize(m_floats[count].first_element);
  m_floats.resize(count);
  // Identifiers past the end are answered by no record (FindFloat checks).
  // The layers are rebuilt at once: floats added next unite with a raster
  // that holds only the kept ones.
  if (m_floats.empty()) m_flags &= ~kHasFloats;
  // Counts changes, not floats: removing some raises it too.
  ++m_num_changes;
  RebuildFloatLayers();
}

void FloatManagerServices::PostRebuildStep() {
  if ((m_page.Flags() & FloatPageState::kRebuildPending) != 0) m_page.RebuildIndexes();
}

// Compares against the floats' outer rectangles only, so an outlined float can be reported
// although its shape does not reach the box.
bool FloatManagerServices::BoxHitsFloatLayer(const IntRect& rect) {
  if ((m_flags & kRebuildWanted) != 0) RebuildFloatLayers();
  return m_page.Index(kAllFloats).Intersects(rect);
}

bool FloatManagerServices::InsetsHitFloats(const FloatInsets& insets, Int32 origin_x, Int32 origin_y) {
  if ((m_flags & kRebuildWanted) != 0) RebuildFloatLayers();
  return m_page.Index(kAllFloats).Intersects(InsetsBox(origin_x, origin_y, insets));
}

bool FloatManagerServices::HasFloatRasterIntersection(const IntRect& rect) {
  // Only a negative width is an error; a width of 0 goes on to the test.
  if (rect.width < 0) {
    throw LayoutAssertException("(rect.Width() >= 0)", __LINE__, "Layout/FlowDocument/impl/FloatManager",
                                "HasFloatRasterIntersection", "rect.Width() >= 0");
  }
  if ((m_flags & kRebuildWanted) != 0) RebuildFloatLayers();
  const ScanlineStorage& raster = m_page.CurrentShape();
  if ((m_flags & kHasFloats) == 0 || raster.IsEmpty()) return false;
  // The edges are rounded one by one, not the width, so boxes that share an edge also share it in
  // pixels. At a scale of 0.1, a box from 104 to 208 runs from 10 to 21.
  const Int32 x0 = Clamp32(std::llrint(rect.x * m_scale));
  const Int32 y0 = Clamp32(std::llrint(rect.y * m_scale));
  const Int32 x1 = Clamp32(std::llrint(static_cast<double>(rect.Right()) * m_scale));
  const Int32 y1 = Clamp32(std::llrint(static_cast<double>(rect.Bottom()) * m_scale));
  return raster.Hits(x0, y0, x1, y1);
}

// One span of width 0 means that the line is blocked, whereas an empty range means that no float
// is in the way. Callers have to tell the two apart. The range points into m_spans and holds only
// until the next query.
FreeSpanRange FloatManagerServices::NoRoom(Int32 start) {
  m_spans.assign(1, FreeSpan{start, 0});
  return FreeSpanRange{m_spans.data(), m_spans.data() + 1};
}

FreeSpanRange FloatManagerServices::FreeSpans(const FloatInsets& insets) {
  return LineFreeSpans(0, 0, insets);
}

// Finds the free horizontal parts of a line box, with three kinds of answer: an empty range if no
// float matters, a single span of width 0 if there is no room, and otherwise the spans from left
// to right.
FreeSpanRange FloatManagerServices::LineFreeSpans(Int32 origin_x, Int32 origin_y, const FloatInsets& insets) {
  if ((m_flags & kRebuildWanted) != 0) RebuildFloatLayers();
  const IntRect box = InsetsBox(origin_x, origin_y, insets);
  // The quadtrees hold what lies on the page (a page of no size holds
  // nothing): a box reaching past it is answered from the floats themselves.
  const IntRect& page = m_page.Index(kAllFloats).Bounds();
  if ((m_flags & kHasFloats) == 0 || page.IsEmpty()) return FreeSpanRange{};
  const bool on_page = box.x >= page.x && box.y >= page.y && box.Right() <= page.Right() && box.Bottom() <= page.Bottom();
  // A cheap way out for the common line that meets no float rectangle. It is taken only on the
  // page, as the trees cannot answer for what lies beyond it.
  if (on_page && !InsetsHitFloats(insets, origin_x, origin_y)) return FreeSpanRange{};
  if (m_page.Index(kWholeWidthFloats).Intersects(box)) return NoRoom(box.x);
  m_flags &= ~kSpanCachesStale;
  // On the page, the trees have already reported a hit, so if nothing is blocked after all, the
  // full width comes back as one span. Past the page there was no such test, and a free box gives
  // the empty range.
  return SpansForBox(box, !on_page);
}

// Sets lowest to the smallest bottom edge among active floats in the band, the first place where
// room may open up. For a band from 1000 to 2000, floats ending at 1500 and 1800 give 1500, and
// one ending at exactly 1000 is not counted. Without a match it is INT64_MAX and the result is
// false.
bool FloatManagerServices::FloatBottomInBand(Int64 top, Int64 bottom, Int64& lowest) const {
  lowest = INT64_MAX;
  bool any = false;
  for (const FloatRecord& f : m_floats) {
    if ((f.flags & kFloatActive) == 0) continue;
    if (f.occupied.y >= bottom || f.occupied.Bottom() <= top) continue;
    any = true;
    lowest = std::min(lowest, f.occupied.Bottom());
  }
  return any;
}

FreeSpanRange FloatManagerServices::SpansForBox(const IntRect& box, bool empty_when_free) {
  // Blocked intervals of the box, in layout units: rectangle floats at
  // their exact edges, outlined floats by the pixels of their rows.
  std::vector<std::pair<Int64, Int64>> blocked;
  for (const FloatRecord& f : m_floats) {
    // Passes only floats that are active and not outlined; the outlined ones are read from their
    // raster below.
    if ((f.flags & (kFloatActive | kFloatOutlined)) != kFloatActive) continue;
    const IntRect& r = f.occupied;
    if (r.y >= box.Bottom() || r.Bottom() <= box.y) continue;
    if (r.Right() > box.x && r.x < box.Right()) blocked.emplace_back(r.x, r.Right());
  }
  if (m_outlined != 0 && !m_outline_current->IsEmpty()) {
    const double inverse = 1.0 / m_scale;
    // Rounded outwards so that partly covered pixel rows count. At a scale of 0.1, a box from 95
    // to 128 reads rows 9 to 12.
    const Int64 py0 = static_cast<Int64>(std::floor(box.y * m_scale));
    const Int64 py1 = static_cast<Int64>(std::ceil(static_cast<double>(box.Bottom()) * m_scale));
    const ScanlineStorage& raster = *m_outline_current;
    const Int64 first = std::max<Int64>(py0, raster.MinY()), last = std::min<Int64>(py1 - 1, raster.MaxY());
    for (Int64 y = first; y <= last; ++y) {
      raster.RowSpans(static_cast<Int32>(y), m_row_scratch);
      for (const ScanlineStorage::StoredSpan& s : m_row_scratch) {
        const Int64 start = std::llrint(s.x * inverse);
        const Int64 end = std::llrint((Int64{s.x} + s.count) * inverse);
        if (end > box.x && start < box.Right()) blocked.emplace_back(start, end);
      }
    }
  }
  m_spans.clear();
  if (blocked.empty() && empty_when_free) return FreeSpanRange{};
  if (blocked.empty()) {
    m_spans.push_back(FreeSpan{box.x, box.width});
    return FreeSpanRange{m_spans.data(), m_spans.data() + 1};
  }
  std::sort(blocked.begin(), blocked.end());
  // Sweeps over the sorted intervals, with pos as the end of what is blocked so far. For a box
  // from 0 to 1000 and intervals 100-300, 200-250 and 600-1200, the spans are 0-100 and 300-600.
  // Taking the maximum keeps the nested 200-250 from moving pos back.
  Int64 pos = box.x;
  for (const auto& [start, end] : blocked) {
    if (start > pos) m_spans.push_back(FreeSpan{Clamp32(pos), Clamp32(start - pos)});
    pos = std::max(pos, end);
  }
  if (pos < box.Right()) m_spans.push_back(FreeSpan{Clamp32(pos), Clamp32(box.Right() - pos)});
  if (m_spans.empty()) return NoRoom(box.x);
  return FreeSpanRange{m_spans.data(), m_spans.data() + m_spans.size()};
}

void FloatManagerServices::SaveFloatState(FloatStateSnapshot& snapshot) {
  // A snapshot has to show the floats as they stand, so an outstanding rebuild is done first.
  if ((m_flags & kRebuildWanted) != 0) RebuildFloatLayers();
  m_page.FillSnapshot(snapshot);
}

void FloatManagerServices::MergeFloatStates(const FloatStateSnapshot* first, const FloatStateSnapshot* second) {
  // One state merged into a page state that holds nothing is that state
  // put back: the page state takes it as its saved lists and kept raster
  // and rebuilds its indexes and raster from them.
  if ((first == nullptr) != (second == nullptr) && m_page.IsFresh()) {
    const FloatStateSnapshot& s = first != nullptr ? *first : *second;
    m_flags |= kPostRebuildWanted;
    m_page.RestoreSnapshot(s);
    for (const auto& list : s.rects)
      if (!list.empty()) m_flags |= kHasFloats;
    if (!m_page.CurrentShape().IsEmpty()) m_flags |= kHasFloats;
    return;
  }
  for (const FloatStateSnapshot* s : {first, second}) {
    if (s == nullptr) continue;
    m_flags |= kPostRebuildWanted;
    // List i belongs to quadtree i + 1, as quadtree 0 holds the placed boxes, which are not
    // merged.
    for (UInt32 i = 0; i < 5; ++i) {
      std::vector<IntRect>& list = m_page.SavedList(i);
      list.insert(list.end(), s->rects[i].begin(), s->rects[i].end());
      // The trees answer queries at once; the lists survive rebuilds.
      for (const IntRect& r : s->rects[i]) m_page.Index(i + 1).Insert(r);
      if (!s->rects[i].empty()) m_flags |= kHasFloats;
    }
  }
  ScanlineStorage& spare = m_page.ScratchShape();
  // The union is built in the scratch shape and swapped in, as neither source may be written to. A
  // single state needs no union and is copied.
  if (first != nullptr && second != nullptr) {
    CombineStorages(kCombineUnion, first->raster, second->raster, spare.WorkA(), spare.WorkB(), spare.WorkResult(),
                    spare, m_abort);
    m_page.SwapShapes();
  } else if (first != nullptr || second != nullptr) {
    m_page.CurrentShape().CopyFrom(first != nullptr ? first->raster : second->raster);
  }
  // A rebuild keeps the merged raster as the page state's kept one.
  if (first != nullptr || second != nullptr) m_page.KeptShape().CopyFrom(m_page.CurrentShape());
  if (!m_page.CurrentShape().IsEmpty()) m_flags |= kHasFloats;
}

// Goes back to the first count floats without rasterising them again, which TruncateFloats would
// do. It returns false before changing anything if the snapshot was not taken, if there are fewer
// floats than count, or if a kept one is outlined.
bool FloatManagerServices::RestoreFloatState(const FloatStateSnapshot& saved, size_t count) {
  if (!saved.taken || count > m_floats.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    // ResetRaster empties the outline raster and nothing here draws it again, so a kept outlined
    // float would stop blocking lines.
    if ((m_floats[i].flags & kFloatOutlined) != 0) return false;
  }
  if (count < m_floats.size()) {
    m_element_store.SavedStream(false).Resize(m_floats[count].first_element);
    m_floats.resize(count);
  }
  // The page state starts again, and the snapshot is merged into it: its
  // raster becomes the kept and current one, its lists the saved lists,
  // from which the indexes and edges are rebuilt.
  m_page.BeginPage(false);
  MergeFloatStates(&saved, nullptr);
  RependPlacedBoxes();
  // Clears only this class's outline storages and reads the raster size again; the page raster
  // just restored is not touched.
  ResetRaster();
  // The kept floats' records are what a later rebuild rasterises: the
  // saved state stood only for them and is not entered a second time.
  m_flags &= ~(kRebuildWanted | kPostRebuildWanted);
  // Overrides what the merge has set, so the flag follows the records that were kept.
  if (m_floats.empty()) m_flags &= ~kHasFloats;
  else m_flags |= kHasFloats;
  ++m_num_changes;
  return true;
}

}  // namespace Layout
}  // namespace zel
