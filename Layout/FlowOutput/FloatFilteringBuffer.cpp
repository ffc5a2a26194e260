/*
 * Records the content of one float nesting depth and keeps beside it what placement needs: the
 * current point, a mirror of the open transforms and a table of regions in absolute coordinates. A
 * pending move is flushed before boxes, transforms and segment cuts, so that it is recorded ahead
 * of what depends on it. Bounding boxes are tested through the owning manager, then recorded with
 * their relative coordinates. PushOffset and PopOffset cut the recording where the layer key
 * changes, and CollectSegments hands out the pieces.
 */
#include "Layout/FlowOutput/FloatFilteringBuffer.h"

#include <algorithm>
#include <cstring>

#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowOutput/FloatManagerServices.h"

namespace zel {
namespace Layout {
namespace {

// IdentityLayerElider in FloatManagerServices.cpp tests for the same three letters, so the two
// have to change together.
constexpr char kLayerTransform[] = "DLT";
constexpr char kTableMarker[] = "<<Table::";
// The internal-data records that bracket a box found to collide with a
// float.
constexpr UInt64 kCollisionStart = 0x44FFA52560DF8501ull;
constexpr UInt64 kCollisionEnd = 0x111CD4C54295C12Full;

// The length is checked first, so memcmp never reads beyond a short view, and the text need not
// end in a zero byte.
bool StartsWith(TextView text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.data != nullptr && text.length >= n && std::memcmp(text.data, prefix, n) == 0;
}

// Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648. Callers add in 64 bits, so the sum
// itself cannot overflow.
Int32 Wrap(Int64 v) noexcept { return static_cast<Int32>(static_cast<UInt32>(static_cast<UInt64>(v))); }

}  // namespace

FloatFilteringBuffer::FloatFilteringBuffer(FloatManagerServices& owner, iPaginationContext* context)
    : PositionTrackingHandler(nullptr), m_owner(owner), m_context(context) {
  // m_transforms is null until Reset creates it, and other methods dereference it unchecked.
  Reset();
}

FloatFilteringBuffer::~FloatFilteringBuffer() = default;

void FloatFilteringBuffer::Reset() {
  m_recorded.SavedStream(false).Resize(0);
  SetPosition(0, 0);
  ClearPendingMove();
  m_transforms = std::make_unique<TransformStack>();
  m_frames.clear();
  m_segments.clear();
  // The base segment, key 0 from element 0, takes what is recorded before the first PushOffset.
  m_segments.push_back(LayerSegment{0.0, 0, 0});
  m_regions.fill(RectRecord{0, 0, 0, 0});
}

void FloatFilteringBuffer::OnTextSignal(TextView text) {
  FlushPendingMove();
  Counted().OnTextSignal(text);
}

void FloatFilteringBuffer::BeginStructure(TextView marker) {
  // A nested table may overwrite the region with its own cells; the stack lets EndStructure put
  // the outer value back for what follows the inner table.
  if (StartsWith(marker, kTableMarker)) m_saved_table_regions.push_back(m_regions[kTableRegion]);
  Counted().BeginStructure(marker);
}

void FloatFilteringBuffer::EndStructure(TextView marker) {
  if (StartsWith(marker, kTableMarker) && !m_saved_table_regions.empty()) {
    m_regions[kTableRegion] = m_saved_table_regions.back();
    m_saved_table_regions.pop_back();
  }
  Counted().EndStructure(marker);
}

void FloatFilteringBuffer::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  if (!m_owner.FilteringOn()) {
    FlushPendingMove();
    Counted().OnBoundingBox(x, y, w, h, kind);
    return;
  }
  FlushPendingMove();
  // While filtering is on, a box without area is neither recorded nor tested.
  if (w < 1 || h < 1) return;
  // Tests need absolute coordinates: x 100 at current point 2000 is tested as 2100 but recorded as
  // 100.
  const IntRect box{Wrap(Int64{x} + X()), Wrap(Int64{y} + Y()), w, h};
  if ((m_owner.StateFlags() & FloatManagerServices::kRebuildWanted) != 0) m_owner.RebuildFloatLayers();
  // Placed boxes have a list of their own, so the box cannot collide with itself in the float
  // tests below.
  m_owner.AddPlacedBox(box);
  // Once the colliding flag is set, further boxes are recorded without tests or brackets for as
  // long as it stands.
  if ((m_owner.StateFlags() & FloatManagerServices::kColliding) == 0 && m_owner.NumChanges() != 0) {
    // Both tests are made, as the raster test may have side effects in the
    // manager.
    const bool in_tree = m_owner.BoxHitsFloatLayer(box);
    const bool in_raster = m_owner.HasFloatRasterIntersection(box);
    if (in_tree || in_raster) {
      m_owner.AddStateFlags(FloatManagerServices::kColliding);
      OnInternalData(InternalDataRecord{kCollisionStart, 40, 1});
      FlushPendingMove();
      Counted().OnBoundingBox(x, y, w, h, kind);
      OnInternalData(InternalDataRecord{kCollisionEnd, 40, 1});
      return;
    }
  }
  Counted().OnBoundingBox(x, y, w, h, kind);
}

// The four numbers are region indexes, not coordinates: x comes from region i1, y from i2, the
// width from i3 and the height from i4. Regions are read from the root buffer whatever depth this
// one has, then made relative to this buffer's current point: a region x of 1440 at X() 400 gives
// 1040.
void FloatFilteringBuffer::OnNamedRect(TextView name, Int32 i1, Int32 i2, Int32 i3, Int32 i4) {
  FlushPendingMove();
  const FloatFilteringBuffer& root = m_owner.RootBuffer();
  auto region = [&](Int32 i) -> RectRecord {
    if (i < 0 || static_cast<UInt32>(i) >= kRegionCount) return RectRecord{0, 0, 0, 0};
    return root.m_regions[static_cast<size_t>(i)];
  };
  const Int64 w = region(i3).w, h = region(i4).h;
  uStreamContent clip[3];
  clip[0].SetPair(eRect, 7);
  clip[1].SetPair(Wrap(Int64{region(i1).x} - X()), Wrap(Int64{region(i2).y} - Y()));
  clip[2].SetPair(Wrap(w < 0 ? -w : w), Wrap(h < 0 ? -h : h));
  PushNamedClip(name, ElementListView{&clip[0].m_raw, 3});
}

void FloatFilteringBuffer::BeginTransform(TextView name, const double (&matrix)[6]) {
  FlushPendingMove();
  PassThroughContentHandler::BeginTransform(name, matrix);
  // The matrix acts around the current point.
  const Common::Matrix2D m(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  m_transforms->PushTransform(std::string(name.data != nullptr ? name.data : "", name.length), m, X(), Y());
}

void FloatFilteringBuffer::EndTransform(TextView name) {
  FlushPendingMove();
  if (!m_transforms->Entries().empty()) m_transforms->Entries().pop_back();
  Counted().EndTransform(name);
}

// The low bits of flags are the index: 0x802 sets region 2 with the rectangle's x and width, but
// the current y and height 0. The rectangle is relative to the current point and stored absolute;
// the call is not passed on to the recording.
void FloatFilteringBuffer::OnRegion(Int32 flags, const RectRecord& rect) {
  FlushPendingMove();
  const Int32 index = flags & ~(kRegionKeepX | kRegionKeepY);
  if (index == 1 || index < 0 || static_cast<UInt32>(index) >= kRegionCount) return;
  RectRecord& r = m_regions[static_cast<size_t>(index)];
  if ((flags & kRegionKeepX) == 0) {
    r.x = Wrap(Int64{X()} + rect.x);
    r.w = rect.w;
  } else {
    r.x = X();
    r.w = 0;
  }
  if ((flags & kRegionKeepY) == 0) {
    r.y = Wrap(Int64{Y()} + rect.y);
    r.h = rect.h;
  } else {
    r.y = Y();
    r.h = 0;
  }
}

void FloatFilteringBuffer::AnnounceFrameRegions(Int32 x, Int32 y, Int32 w, Int32 h) {
  FlushPendingMove();
  const Int32 saved_x = X(), saved_y = Y();
  SetPosition(x, y);
  AnnounceBoxRegions(*this, RectRecord{0, 0, w, h});
  SetPosition(saved_x, saved_y);
}

void FloatFilteringBuffer::OnObstructingElements(void* object, ElementListView list) {
  m_owner.RaiseDepth();
  // The depth goes back down however the float's placement ends.
  struct Lower {
    FloatManagerServices& owner;
    ~Lower() { owner.LowerDepth(); }
  } lower{m_owner};
  FlushPendingMove();
  // The pointer must have been made from an iFloatingContentInserter*, since a cast from void*
  // cannot adjust it.
  auto* inserter = static_cast<iFloatingContentInserter*>(object);
  if (inserter != nullptr) {
    const Int32 id = inserter->FloatId();
    // PositionFloat stands first in the condition so that floats without an identifier are placed
    // too.
    if (inserter->PositionFloat(m_owner, list) && id != -1) m_owner.NotePlacedFloat(id);
  }
  FlushPendingMove();
}

void FloatFilteringBuffer::EnterFrameOf(const FloatFilteringBuffer& outer) {
  FlushPendingMove();
  SetPosition(outer.X(), outer.Y());
  m_transforms = std::make_unique<TransformStack>();
  const Common::Matrix2D m = outer.m_transforms->CurrentTransform();
  if (!m.IsIdentity()) m_transforms->Entries().push_back(TransformStackEntry{std::string(), 0, m});
}

void FloatFilteringBuffer::LeaveFrame() {
  FlushPendingMove();
  SetPosition(0, 0);
  m_transforms = std::make_unique<TransformStack>();
}

void FloatFilteringBuffer::PushOffset(bool relative, double key) {
  FlushPendingMove();
  if (m_owner.LayeringPassThrough()) {
    Counted().PushOffset(relative, key);
    return;
  }
  double k = key;
  if (relative && !m_frames.empty()) k += CurrentLayerKey();
  const Common::Matrix2D current = m_transforms->CurrentTransform();
  const double top[6] = {current.m_a, current.m_b, current.m_c, current.m_d, current.m_h, current.m_v};
  // An unchanged key needs no cut. The frame is still pushed, without a saved stack, so that the
  // matching PopOffset finds it.
  if (k == CurrentLayerKey()) {
    m_frames.push_back(LayerFrame{k, CurrentFrameIndex(), X(), Y(), nullptr});
    return;
  }
  const Int32 frame_index = static_cast<Int32>(m_frames.size());
  const Int32 saved_x = X(), saved_y = Y();
  m_frames.push_back(LayerFrame{k, frame_index, saved_x, saved_y, std::move(m_transforms)});
  m_segments.push_back(LayerSegment{k, frame_index, static_cast<Int32>(m_recorded.GetElementCount())});
  // A segment is replayed alone and cannot rely on moves or transforms recorded before it. It
  // therefore starts at the origin, opens the accumulated matrix as its own transform and moves to
  // the saved point.
  SetPosition(0, 0);
  m_transforms = std::make_unique<TransformStack>();
  BeginTransform(TextView(kLayerTransform, 3), top);
  MoveRelative(saved_x, saved_y);
}

void FloatFilteringBuffer::PopOffset(bool relative, double key) {
  FlushPendingMove();
  if (m_owner.LayeringPassThrough()) {
    Counted().PopOffset(relative, key);
    return;
  }
  double k = key;
  if (relative && m_frames.size() >= 2) k += m_frames[m_frames.size() - 2].key;
  if (!m_frames.empty()) {
    const double below = m_frames.size() >= 2 ? m_frames[m_frames.size() - 2].key : 0.0;
    // Both methods form the same sum, so the exact comparison works: a relative 0 over key 3 gives
    // 3 again and only drops the frame, while a relative 2 gives 5 and closes a segment.
    if (k == below) {
      m_frames.pop_back();
      return;
    }
    LayerFrame& frame = m_frames.back();
    // Undoes the opening of the layer in reverse order. The flush comes before the new segment is
    // started, so these elements still belong to the closed one.
    MoveRelative(-frame.saved_x, -frame.saved_y);
    EndTransform(TextView(kLayerTransform, 3));
    FlushPendingMove();
    SetPosition(frame.saved_x, frame.saved_y);
    m_transforms = frame.saved_stack ? std::move(frame.saved_stack) : std::make_unique<TransformStack>();
    m_frames.pop_back();
  }
  // The layer below goes on in a new segment: keys 0, 5 and back to 0 make three segments.
  m_segments.push_back(
      LayerSegment{CurrentLayerKey(), CurrentFrameIndex(), static_cast<Int32>(m_recorded.GetElementCount())});
}

void FloatFilteringBuffer::CollectSegments(std::vector<CollectedSegment>& out) {
  FlushPendingMove();
  const Int32 total = static_cast<Int32>(m_recorded.GetElementCount());
  const ElementListView view = m_recorded.View();
  for (size_t k = 0; k < m_segments.size(); ++k) {
    const LayerSegment& s = m_segments[k];
    const Int32 next = k + 1 < m_segments.size() ? m_segments[k + 1].first_element : total;
    // A segment ends where the next begins: starts 0, 12, 12 with 30 elements give counts 12, 0
    // and 18. Empty ones are reported too.
    const Int32 count = std::max(0, std::min(next, total) - s.first_element);
    const uStreamContent* first =
        view.elements != nullptr && s.first_element <= total
            ? reinterpret_cast<const uStreamContent*>(view.elements) + s.first_element
            : nullptr;
    out.push_back(CollectedSegment{s.key, s.frame_index, first, count});
  }
}

// Regions 6 and 15 are not announced here and keep their earlier values.
void AnnounceBoxRegions(iContentHandler& handler, const RectRecord& box) {
  for (Int32 index : {2, 16, 5, 3, 4, 7}) handler.OnRegion(index, box);
  for (Int32 index : {11, 12, 13, 14, 9, 10}) handler.OnRegion(index, RectRecord{0, 0, 0, 0});
}

Int32 RegionForPositionKind(Int32 kind, bool alternate) noexcept {
  switch (kind) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    case 5:
    case 6: return 6;
    case 7: return 7;
    case 8: return alternate ? 13 : 11;
    case 9: return alternate ? 14 : 12;
    case 10: return 9;
    case 11: return 10;
    case 12: return 15;
    case 13: return 16;
    default: return 0;
  }
}

std::pair<Int32, Int32> RegionsForPositionKinds(Int32 horizontal, Int32 vertical) noexcept {
  // Vertically the margins are the top and bottom ones.
  return {RegionForPositionKind(horizontal, false), RegionForPositionKind(vertical, true)};
}

// With kinds 1 and 7, x and width come from region 2, y and height from region 7.
RectRecord ReferenceRect(const FloatManagerServices& manager, Int32 horizontal, Int32 vertical) {
  const std::pair<Int32, Int32> regions = RegionsForPositionKinds(horizontal, vertical);
  const FloatFilteringBuffer& root = manager.RootBuffer();
  const RectRecord& across = root.Region(static_cast<UInt32>(regions.first));
  const RectRecord& down = root.Region(static_cast<UInt32>(regions.second));
  return RectRecord{across.x, down.y, across.w, down.h};
}

}  // namespace Layout
}  // namespace zel
