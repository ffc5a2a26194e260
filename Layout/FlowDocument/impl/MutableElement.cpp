#include "Layout/FlowDocument/impl/MutableElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/IndirectContentStream.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/QRCode.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowDocument/impl/GroupBreaks.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/PageField.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/PlacedFloat.h"
#include "Layout/FlowDocument/impl/PlacementAlgorithms.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowOutput/ContentCollectors.h"
#include "Layout/FlowOutput/LineMarks.h"
#include "Layout/FlowOutput/PlacementSupport.h"
#include "Layout/Util/BoxAlignment.h"
#include "Layout/Util/OutputHelpers.h"
#include "Layout/Util/PaginationSupport.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/MutableTable.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableRow.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kElementSource = "Layout/FlowDocument/impl/MutableElement";
constexpr const char* kSectionPlacementSource = "Layout/FlowDocument/impl/DocumentSection";
constexpr Int32 kUnbounded = 0x3FFFFFFF;

// The frame-fit test of a box, an image or fixed content in the room the
// record leaves: `needed` units down from `top` (insets included in the
// extent the tolerance is measured against). A shortfall under 1 % of the
// extent is tolerated and reported so; one that is not reports what is
// missing. Content forced first
// into its area always fits. Only the vertical axis is tested: widths are
// clamped to the column before the test.
// Box flags placement reads.
constexpr UInt16 kBoxNeverContinues = 0x1;
constexpr UInt16 kBoxWholeOrNothing = 0x8;
constexpr UInt16 kBoxDecorative = 0x80;
const std::string kDecorativeLabel = "<<Decorative>>";
// The clip around the content of a float that its manager clips.
constexpr char kCellFloatClipName[] = "cell_float_clipping";
const std::string kTemplateBoxMarker = "{{template_box}} ";
const std::string kImageIdMarker = "{{ImageID}}";

Int32 ClampSide(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); }

// The placement context of content placed at `top` of the record's area:
// the room down to the area's end (and across, the column), nothing owed.
BoxStepContext RoomBelow(const PlacementRecord& record, Int64 top) noexcept {
  BoxStepContext ctx;
  ctx.R[kRight] = record.width;
  ctx.R[kDown] = ClampSide(static_cast<Int64>(record.y) + record.height - top);
  ctx.depth = record.depth;
  return ctx;
}

// Whether content of hard extent `extent` after a leading inset `inset`
// fits the room towards d. The notes' room is already taken off the area
// the record describes, so no reserve is held back here.
bool FitsStrictly(const BoxStepContext& ctx, UInt32 d, Int64 extent, Int64 inset) noexcept {
  SideValues hard{};
  SideValues margins{};
  hard[d] = ClampSide(extent);
  margins[OppositeDirection(d)] = ClampSide(inset);
  return FitsInDirection(ctx, d, hard, margins, 0).fits;
}

bool FitsInRecord(PlacementRecord& record, Int64 top, Int64 extent, Int64 insets, bool forced) {
  // What fits the room needs no tolerance.
  if (FitsStrictly(RoomBelow(record, top), kDown, extent, insets)) return true;
  FrameFitAxis across;
  FrameFitAxis flow;
  flow.extent_sum = extent;
  flow.inset_sum = insets;
  flow.room = static_cast<Int64>(record.y) + record.height - top - extent - insets;
  flow.state_word = forced ? PlacementRecord::kMayForce : 0;
  const FrameFitResult fit = CheckFrameFit(across, flow, 0x0100);
  if (!fit.fits) ReportShortfall(record, fit.across_shortfall, fit.flow_shortfall);
  else if ((fit.flags & kResultPlacedOversize) != 0) ReportToleratedOverflow(record);
  return fit.fits;
}

// Holds a chain pinned while a placement keeps it only on the stack.
class ChainPin {
 public:
  ChainPin(PaginationContext& context, iMutableElement* e) : m_context(context), m_pinned(e != nullptr) {
    if (m_pinned) m_context.Pin(e);
  }
  ~ChainPin() {
    if (m_pinned) m_context.Unpin();
  }
  ChainPin(const ChainPin&) = delete;
  ChainPin& operator=(const ChainPin&) = delete;

 private:
  PaginationContext& m_context;
  bool m_pinned;
};
}  // namespace

LaidOutElement::LaidOutElement(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                               const iContentElement* source)
    : iMutableElement(pool, context, previous), m_source(source), m_context(context) {}

void LaidOutElement::CopyLinksTo(LaidOutElement* copy) const {
  // A copy continues with the document's next element, never with a laid-out
  // sibling of the original, so the two never share placement state.
  if (m_source != nullptr && m_source->Sibling() != nullptr) copy->SetSibling(m_source->Sibling());
}

void KeepChainAlive(iMutableElement* element) {
  // An element walked already had its children and followers marked; one
  // kept on its own (a moved result box marks its continuation) has not.
  while (element != nullptr && element->IsValid() && !element->IsWalked()) {
    element->KeepSingleAlive();
    element->MarkWalked();
    if (auto* laid_out = dynamic_cast<LaidOutElement*>(element)) laid_out->KeepChildrenAlive();
    const iConstElement* next = element->Sibling();
    if (next == nullptr || !next->IsMutable()) break;
    element = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next));
  }
}

namespace {
// Whether `node` is `element` or holds it.
bool IsOrHolds(const iContentElement* node, const iContentElement* element) {
  if (node == nullptr) return false;
  for (const iContentElement* e = element; e != nullptr;
       e = e->Parent() != nullptr ? dynamic_cast<const iContentElement*>(e->Parent()) : nullptr)
    if (e == node) return true;
  return false;
}
}  // namespace

ChainUse CutChainAt(iMutableElement* head, const iContentElement* removed) {
  for (iMutableElement* e = head; e != nullptr && e->IsValid();) {
    const auto* laid_out = dynamic_cast<const LaidOutElement*>(e);
    if (laid_out != nullptr && IsOrHolds(laid_out->Source(), removed)) return ChainUse::kPlacing;
    const iConstElement* next = e->Sibling();
    if (next == removed) {
      // The removed element has left its siblings already: the document
      // element this one stands for names what follows now.
      const iConstElement* after = laid_out != nullptr && laid_out->Source() != nullptr ? laid_out->Source()->Sibling() : nullptr;
      e->SetSibling(after != removed ? after : nullptr);
      return ChainUse::kCut;
    }
    if (next == nullptr || !next->IsMutable()) break;
    e = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next));
  }
  return ChainUse::kNone;
}

iMutableElement* CloneMutablePart(iMutableElement* element) {
  if (element == nullptr) return nullptr;
  ZEL_LAYOUT_CHECK(element->IsValid(), kElementSource, "CloneMutablePart");
  auto* laid_out = dynamic_cast<LaidOutElement*>(element);
  if (laid_out == nullptr) return element;
  // Laid-out siblings may hold what their document elements cannot make
  // again (the pieces of one text, a line's spaces, elements with no
  // document element at all), so they are copied with the head.
  iMutableElement* first = laid_out->Clone();
  iMutableElement* last = first;
  const iConstElement* next = laid_out->Sibling();
  // A chain that leads back to its head (the only element a link may come
  // back to) is copied once round.
  while (next != nullptr && next->IsMutable() && next != element) {
    auto* follower = dynamic_cast<LaidOutElement*>(const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next)));
    // Another element keeps its own links: the copy keeps the link its
    // last element made.
    if (follower == nullptr || !follower->IsValid()) return first;
    iMutableElement* copy = follower->Clone();
    last->SetSibling(copy);
    last = copy;
    next = follower->Sibling();
  }
  if (next != element) last->SetSibling(next);
  return first;
}

const iConstElement* CloneList(const iConstElement* element) {
  if (element == nullptr || !element->IsMutable()) return element;
  auto* mut_el = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(element));
  if (mut_el->Previous() != nullptr)
    throw LayoutAssertException("(mut_el->ConstPrev() == 0)", __LINE__, kElementSource, "CloneList",
                                "mut_el->ConstPrev() == 0");
  return CloneMutablePart(mut_el);
}

void PlaceChild(iMutableElement* child, PlacementRecord& record, ResultBox& box) {
  box.SetFlags(0);
  box.SetPlaced(child);
  box.SetNext(nullptr);
  box.SetContinuation(nullptr);
  auto* laid_out = dynamic_cast<LaidOutElement*>(child);
  if (laid_out == nullptr) return;
  PaginationContext& context = laid_out->Context();
  PlacementRecord sub = record;
  sub.depth = record.depth + 1;
  sub.result = &box;
  // An interruption aborts the child's placement; the record notes it too.
  try {
    context.CheckCancelled(sub);
  } catch (...) {
    record.flags |= sub.flags & 0x100u;
    throw;
  }
  ZEL_LAYOUT_CHECK(child->IsValid(), kElementSource, "PlaceOrSkip");
  if (record.depth >= PaginationContext::kMaxDepth) {
    // Too deep to place: skipped, and the result is marked as an error.
    record.flags |= PlacementRecord::kPaginationError;
    context.NotePaginationError();
    box.SetFlags(ResultBox::kAborted);
    return;
  }
  laid_out->Place(sub);
  record.used = sub.used;
  record.space_after = sub.space_after;
  record.space_after_at = sub.space_after_at;
  record.flags |= sub.flags & (PlacementRecord::kPaginationError | 0x100u | PlacementRecord::kBreaks);
}

void ReportPlacedWhole(const PlacementRecord& record) {
  if (record.result == nullptr) return;
  ResultBox& box = *record.result;
  box.SetFlags(box.Flags() & ~(ResultBox::kCannotPlace | ResultBox::kContinues));
  box.SetContinuation(nullptr);
}

void ReportContinues(const PlacementRecord& record, iMutableElement* rest) {
  if (record.result == nullptr) return;
  ResultBox& box = *record.result;
  box.SetFlags((box.Flags() & ~ResultBox::kCannotPlace) | ResultBox::kContinues);
  box.SetContinuation(rest);
}

void ReportNothingPlaced(const PlacementRecord& record) {
  if (record.result != nullptr && !record.result->CannotPlace()) record.result->SetCannotPlace(IntVec2{0, 1});
}

namespace {
// Reports what one step of `self`'s placement came to as the element's own
// outcome.
void ReportStepOutcome(const PlacementRecord& record, const ResultBox& step, iMutableElement* self) {
  if (step.CannotPlace()) ReportNothingPlaced(record);
  else if (step.Continues()) ReportContinues(record, self);
  else ReportPlacedWhole(record);
}
}  // namespace

void ReportToleratedOverflow(const PlacementRecord& record) {
  if (record.result != nullptr) record.result->AddFlags(ResultBox::kToleratedOverflow);
}

void ReportShortfall(const PlacementRecord& record, Int64 across, Int64 down) {
  if (record.result == nullptr) return;
  const auto clamp = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, 0, kUnbounded)); };
  IntVec2 shortfall{clamp(across), clamp(down)};
  if (shortfall.x <= 0 && shortfall.y <= 0) shortfall.y = 1;
  record.result->SetCannotPlace(shortfall);
}

void PlaceCarriedAtAreaTop(iMutableElement* carried, PlacementRecord& area, ResultBox& box) {
  if (carried == nullptr) {
    box.SetFlags(0);
    box.SetPlaced(nullptr);
    return;
  }
  PlacementRecord top = area;
  top.used = 0;
  top.breaks = nullptr;
  top.flags = (area.flags & ~PlacementRecord::kBreaks) | PlacementRecord::kMayForce;
  auto* laid_out = dynamic_cast<LaidOutElement*>(carried);
  if (laid_out == nullptr) return PlaceChild(carried, top, box);
  // The carried element draws into its box's block; what it placed joins
  // the area unmoved (without a list of its own, the area keeps nothing).
  PageContentBuffer dropped;
  ChildBlock drawing(laid_out->Context().PlacementBlocks(), area.out != nullptr ? *area.out : dropped, box);
  top.out = drawing.Ops();
  PlaceChild(carried, top, box);
  area.flags |= top.flags & (PlacementRecord::kPaginationError | 0x100u);
  if (box.CannotPlace()) return;
  drawing.HandOver();
  area.used = std::max(area.used, top.used);
}

namespace {

// What the series and the side-by-side child loops share: the loop's
// outcome, and the answers the shared child loop asks of both alike.
struct ChildLoopOutcome {
  bool stopped = false;  // a child did not fit or continues
  bool placed_any = false;

  bool BothAxesForced() const noexcept { return false; }
  iMutableElement* NonPlacement(const ResultBox&) {
    stopped = true;
    return nullptr;
  }
  iMutableElement* Split(const ResultBox&) {
    stopped = true;
    placed_any = true;
    return nullptr;
  }
  // What the loop reports for `owner` once it ended: placed whole when the
  // chain ended (or nothing stopped it), else the owner continues, unless
  // nothing at all was placed.
  void Report(const PlacementRecord& record, iMutableElement* owner, bool chain_ended) const {
    if (chain_ended || !stopped) ReportPlacedWhole(record);
    else if (placed_any) ReportContinues(record, owner);
    else ReportNothingPlaced(record);
  }
  void EndForcing() noexcept {}

  // A child placed at least in part: one placed whole hands the loop on to
  // the child after it (a partial one names itself its continuation). A
  // child too deep to place is passed over: the rest is placed.
  void PlacedChild(ResultBox& placed, iMutableElement* child, PaginationContext& context) {
    placed_any = true;
    if (placed.Flags() == ResultBox::kAborted) placed.SetFlags(ResultBox::kSkipped);
    if (!placed.Continues()) placed.SetNext(child->MutableChildFor(&context));
  }
};

// A container's children in series in one area, through the shared child
// loop: each child goes where the one before it ended; a child that does
// not fit or continues ends the loop, and so does a break.
struct SeriesChildNode : ChildLoopOutcome {
  using Result = ResultBox;

  PlacementRecord& record;
  PaginationContext& context;
  iMutableElement*& resume;  // the cursor: the first child not placed whole
  const ChildCursor::Aligner* aligner = nullptr;
  ChildCursor::Miss* miss = nullptr;
  ChildCursor::Observer* observer = nullptr;
  // The container's handling of children not placed whole (none: the
  // loop stops at them and the cursor keeps them); the rest of a child
  // that continues goes to the container itself.
  iCarryOver* carry = nullptr;
  iMutableElement* container = nullptr;
  Int32 before = 0;
  // With an aligner, the child just placed draws into its own block until
  // the aligner hands it over.
  std::optional<ChildBlock> drawing{};

  // A child that did not fit: the container decides from where it stood.
  iMutableElement* NonPlacement(Result& r) {
    if (miss != nullptr) {
      miss->missed = true;
      miss->at_start = before == 0;
    }
    ChildLoopOutcome::NonPlacement(r);
    return carry != nullptr ? carry->HandleNonPlacement(record, r) : nullptr;
  }
  iMutableElement* Split(Result& r) {
    ChildLoopOutcome::Split(r);
    return carry != nullptr ? container->HandleOOBContent(record, r) : nullptr;
  }

  iMutableElement* Make(iMutableElement* current, iMutableElement*) { return current; }
  void Place(iMutableElement* child, ResultBox& placed) {
    before = record.used;
    if (observer != nullptr) observer->Before(child, record);
    PageContentBuffer* const out = record.out;
    if (aligner != nullptr && out != nullptr) {
      drawing.emplace(context.PlacementBlocks(), *out, placed);
      record.out = drawing->Ops();
    }
    try {
      PlaceChild(child, record, placed);
    } catch (...) {
      record.out = out;
      drawing.reset();
      throw;
    }
    record.out = out;
    if (observer != nullptr) observer->After(child, placed, record);
    if (placed.CannotPlace()) {
      // Not aligned: what it drew stays in the area as it is.
      LeaveUnaligned();
      if (record.used != before) placed_any = true;
      return;
    }
    PlacedChild(placed, child, context);
    // An abort that stands ends the loop before the child is positioned.
    if ((placed.Flags() & ResultBox::kAborted) != 0) LeaveUnaligned();
  }
  // The area's first child is forced by the record alone (nothing used
  // yet), so ending the forcing has nothing to do.
  UInt32 CrossAxis() const noexcept { return 0; }
  // In series a child is placed at the pen; across, the container's
  // aligner may move it.
  void Position(const Result&, UInt32 axis) {
    if (axis != 0 || !drawing) return;
    (*aligner)(*drawing, *record.out);
    drawing.reset();
  }
  void LeaveUnaligned() {
    if (drawing) drawing->HandOver();
    drawing.reset();
  }
  void Save(const Result& r, UInt32) { Emit(r); }
  void Emit(const Result& r) {
    LeaveUnaligned();
    // The container took the rest of a child that continues already.
    if (r.Continues()) {
      if (carry == nullptr) resume = r.Continuation();
      return;
    }
    if (record.breaks != nullptr && record.used != before) record.breaks->push_back(record.used);
    resume = r.Next();
    context.MaybeCollectMidPage();
  }
  void BeginTag() noexcept {}
  void EndTag() noexcept {}
};

}  // namespace

void RestoreSnapshot(PlacementSnapshot& saved, ChildCursor& content, PaginationContext& context) {
  content = saved.content;
  context.RestoreCounters(saved.counters);
  saved.Clear();
}

PlacementUndo PlacementUndo::Save(PaginationContext& context, const PlacementRecord& record) {
  PlacementUndo u;
  u.ops = record.out != nullptr ? record.out->Ops().size() : 0;
  u.breaks = record.breaks != nullptr ? record.breaks->size() : 0;
  u.used = record.used;
  u.space_after = record.space_after;
  u.space_after_at = record.space_after_at;
  u.flags = record.flags;
  u.counters = context.SaveCounters();
  u.floats = context.Floats().Snapshot();
  u.headings = context.Headings();
  return u;
}

void PlacementUndo::Restore(PaginationContext& context, PlacementRecord& record) const {
  if (record.out != nullptr && record.out->Ops().size() > ops) record.out->Trim(0, record.out->Ops().size() - ops);
  if (record.breaks != nullptr && record.breaks->size() > breaks) record.breaks->resize(breaks);
  record.used = used;
  record.space_after = space_after;
  record.space_after_at = space_after_at;
  record.flags = flags;
  context.RestoreCounters(counters);
  context.Floats().Restore(floats);
  context.Headings() = headings;
}

void ChildCursor::PlaceAll(PlacementRecord& record, PaginationContext& context, iMutableElement* owner,
                           const Aligner* aligner, Miss* miss, Observer* observer) {
  PlaceFrom(m_current, record, context, owner, aligner, miss, observer, nullptr);
}

ChildLoopEnd ChildCursor::PlaceFrom(iMutableElement*& cursor, PlacementRecord& record, PaginationContext& context,
                                    iMutableElement* owner, const Aligner* aligner, Miss* miss, Observer* observer,
                                    iCarryOver* carry) {
  PinGuard pin(context, owner);
  if (miss != nullptr) *miss = Miss{};
  if (carry != nullptr && owner == nullptr)
    throw LayoutAssertException("(owner)", __LINE__, kElementSource, "PlaceFrom", "owner");
  SeriesChildNode node{{}, record, context, cursor, aligner, miss, observer, carry, owner};
  NodePlacementState<iMutableElement> state;
  state.current = cursor;
  while (state.current != nullptr) {
    // The depth cap and cancellation are the child placement's own.
    if (!PlaceContentForNodeChild(node, state)) break;
    // A break ends the area; what follows it goes to the next one.
    if ((record.flags & PlacementRecord::kBreaks) != 0) {
      node.stopped = true;
      if (carry != nullptr) break;
      if (cursor == nullptr) ReportPlacedWhole(record);
      else ReportContinues(record, owner);
      return ChildLoopEnd{true, node.placed_any};
    }
  }
  if (carry == nullptr) node.Report(record, owner, cursor == nullptr);
  return ChildLoopEnd{node.stopped, node.placed_any};
}

MutableSignal::MutableSignal(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                             const iContentElement* source, Int32 type)
    : LaidOutElement(pool, context, previous, source), m_type(type) {
  if (const auto* styled = dynamic_cast<const iTextStyledElement*>(source)) SetStyleSource(styled->TextStyleLink());
}

const iTextStyle* MutableSignal::TextStyle() const {
  return m_style.IsEmpty() ? nullptr : m_style.manager->GetTextStyle(m_style.index);
}

bool MutableSignal::IsPageBreak() const { return m_type == SignalPageBreak; }
bool MutableSignal::IsColumnBreak() const { return m_type == SignalColumnBreak; }
bool MutableSignal::IsMarker() const {
  return m_type == SignalBeginStructureTag || m_type == SignalEndStructureTag || m_type == SignalRefTarget ||
         m_type == SignalLineHeightHint;
}

void MutableSignal::Place(PlacementRecord& record) {
  if (m_type == SignalPageBreak) {
    record.flags |= PlacementRecord::kBreakPage;
  } else if (m_type == SignalColumnBreak) {
    record.flags |= PlacementRecord::kBreakColumn;
  } else if (RunInformation* run = Context().RunInfo(); run != nullptr && run->sink != nullptr) {
    // Inside paragraphs the line builder takes signals; one met here is
    // skipped.
    run->sink->Log(3, 91, "Layout/FlowDocument/impl/SimpleSignal",
                   "Attempting to place signal element outside of paragraph");
  }
  ReportPlacedWhole(record);
}

LaidOutElement* MutableSignal::Clone() {
  auto* copy = Context().Pools().Create<MutableSignal>(kPoolSignal, &Context(), nullptr, Source(), m_type);
  copy->SetStyleSource(m_style);
  copy->SetExtraFlags(m_extra_flags);
  CopyLinksTo(copy);
  return copy;
}

void MutableNullElement::SerializeElement(iTreeSerializer& s) const {
  s.PutText(static_cast<Int32>(Key::Type), StringRef("NullElement"));
}

LaidOutElement* MutableNullElement::Clone() {
  auto* copy = Context().Pools().Create<MutableNullElement>(kPoolNullElement, &Context(), nullptr, Source());
  CopyLinksTo(copy);
  return copy;
}

// --- fixed content

MutableFixedContent::MutableFixedContent(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                                         const LaidOutRequest& request)
    : LaidOutElement(pool, context, previous, request.source),
      m_alias(request.alias.Data() != nullptr ? request.alias.Data() : "", request.alias.size()) {
  for (UInt32 i = 0; i < 4; ++i) m_extents[i] = std::clamp<Int32>(request.extents[i], -kUnbounded, kUnbounded);
  if (request.content.count != 0) {
    // The document's list may change later; the page gets a copy of its own.
    auto recording = std::make_shared<BasicContentBuffer>();
    recording->AddBasicElements(request.content);
    m_recording = std::move(recording);
  }
}

MutableFixedContent::MutableFixedContent(ObjectPool* pool, PaginationContext* context,
                                         const MutableFixedContent& other)
    : LaidOutElement(pool, context, nullptr, other.Source()),
      m_recording(other.m_recording),
      m_alias(other.m_alias) {
  std::copy(std::begin(other.m_extents), std::end(other.m_extents), std::begin(m_extents));
  std::copy(std::begin(other.m_insets), std::end(other.m_insets), std::begin(m_insets));
  m_justification[0] = other.m_justification[0];
  m_justification[1] = other.m_justification[1];
  PinGuard pin(*context, this);
  m_chain.CloneFrom(other.m_chain);
}

void MutableFixedContent::SetFrame(const Int32 (&insets)[4], UInt8 horizontal, UInt8 vertical) noexcept {
  for (UInt32 i = 0; i < 4; ++i) m_insets[i] = std::clamp<Int32>(insets[i], 0, kUnbounded);
  m_justification[0] = horizontal;
  m_justification[1] = vertical;
}

Int32 MutableFixedContent::Width() const noexcept {
  return static_cast<Int32>(std::clamp<Int64>(Int64{m_extents[0]} + m_extents[2], 0, kUnbounded));
}
Int32 MutableFixedContent::Height() const noexcept {
  return static_cast<Int32>(std::clamp<Int64>(Int64{m_extents[1]} + m_extents[3], 0, kUnbounded));
}

void MutableFixedContent::Place(PlacementRecord& record) {
  const Int64 width = Width(), height = Height();
  const Int64 outer_w = width + m_insets[0] + m_insets[2];
  const Int64 outer_h = height + m_insets[1] + m_insets[3];
  // Too tall for the room left, or too wide for the column: placed anyway
  // first in the area, or when it is short by under 1 % of its size on
  // that axis (the placement is then marked oversize). A measuring
  // placement asks for widths, so its column bounds nothing across.
  const Int64 top = static_cast<Int64>(record.y) + record.used;
  const bool forced = record.MustTake();
  const bool test_across = (record.flags & PlacementRecord::kMeasuring) == 0;
  FrameFitAxis across;
  across.extent_sum = test_across ? width : 0;
  across.inset_sum = Int64{m_insets[0]} + m_insets[2];
  across.room = Int64{record.width} - outer_w;
  across.state_word = forced ? PlacementRecord::kMayForce : 0;
  FrameFitAxis flow;
  flow.extent_sum = height;
  flow.inset_sum = Int64{m_insets[1]} + m_insets[3];
  flow.room = static_cast<Int64>(record.y) + record.height - top - outer_h;
  flow.state_word = across.state_word;
  // What fits the room on both axes needs no tolerance.
  const BoxStepContext below = RoomBelow(record, top);
  const bool strictly = FitsStrictly(below, kDown, height, flow.inset_sum) &&
                        (!test_across || FitsStrictly(below, kRight, width, across.inset_sum));
  const FrameFitResult fit = strictly ? FrameFitResult{} : CheckFrameFit(across, flow, 0x0101u);
  if (!fit.fits) {
    ReportShortfall(record, fit.across_shortfall, fit.flow_shortfall);
    return;
  }
  if ((fit.flags & kResultPlacedOversize) != 0) ReportToleratedOverflow(record);
  // Justification inside the margin box across the column (1 start, 2
  // centre, 3 end); the box itself starts at the column.
  const Int64 room = std::max<Int64>(0, static_cast<Int64>(record.width) - outer_w);
  Int64 x = static_cast<Int64>(record.x) + m_insets[0];
  if (m_justification[0] == 2) x += room / 2;
  else if (m_justification[0] == 3) x += room;
  const Int64 y = top + m_insets[1];
  if ((record.flags & PlacementRecord::kTrial) == 0 && record.out != nullptr) {
    const std::string label = "<<Figure::" + m_alias + ">>";
    record.out->BeginStructure(label);
    if (m_recording)
      record.out->AddRecording(static_cast<Int32>(std::clamp<Int64>(x + m_extents[0], -kUnbounded, kUnbounded)),
                               static_cast<Int32>(std::clamp<Int64>(y + m_extents[1], -kUnbounded, kUnbounded)),
                               m_recording);
    PlaceChildChain(static_cast<Int32>(std::clamp<Int64>(x, -kUnbounded, kUnbounded)),
                    static_cast<Int32>(std::clamp<Int64>(y, -kUnbounded, kUnbounded)), record);
    record.out->EndStructure(label);
  }
  record.used = static_cast<Int32>(std::min<Int64>(top + outer_h - record.y, kUnbounded));
  ReportPlacedWhole(record);
}

void MutableFixedContent::PlaceChildChain(Int32 x, Int32 y, PlacementRecord& record) {
  if (m_chain.Current() == nullptr) return;
  PlacementRecord inside = record;
  inside.x = x;
  inside.y = y;
  inside.width = Width();
  inside.height = Height();
  inside.used = 0;
  inside.breaks = nullptr;
  // The children must take something: the element is placed already.
  // What of them does not fit is not shown, so nothing goes on.
  inside.flags = (record.flags & ~PlacementRecord::kBreaks) | PlacementRecord::kMayForce |
                 PlacementRecord::kNoCarryOver;
  // The chain draws into the block of its step's box, handed to the
  // element's content unmoved once it placed something.
  PlacementStep chain(inside.result);
  ChildBlock drawing(Context().PlacementBlocks(), *record.out, chain.Box());
  inside.out = drawing.Ops();
  m_chain.PlaceAll(inside, Context(), this);
  record.flags |= inside.flags & (PlacementRecord::kPaginationError | 0x100u);
  if (!chain.Box().CannotPlace()) drawing.HandOver();
}

LaidOutElement* MutableFixedContent::Clone() {
  auto* copy = Context().Pools().Create<MutableFixedContent>(kPoolFixedContentElement, &Context(), *this);
  CopyLinksTo(copy);
  return copy;
}

// --- boxes

MutableBox::MutableBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iBox* source)
    : LaidOutElement(pool, context, previous, source), m_box(source) {
  if (source != nullptr) m_settings = InitFromBox(*source);
}

MutableBox::MutableBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iBox* source,
                       const LaidOutBoxSettings& settings)
    : LaidOutElement(pool, context, previous, source), m_box(source), m_settings(settings) {}

namespace {
// Box lengths are kept within the range placement sums can carry.
Int32 BoundedUnits(Int32 v) noexcept { return std::clamp<Int32>(v, -0x3FFFFFFF, 0x3FFFFFFF); }

// The room an area `size` units long along d's axis leaves inside the
// padding `pad` (Left, Up, Right, Down, none negative), at least 0.
Int64 RoomInsidePadding(Int64 size, UInt8 d, const Int32 (&pad)[4]) noexcept {
  BoxInsets area;
  area.outer.Side(d) = box_geometry::Saturate(size);
  for (UInt8 side = 0; side < 4; ++side) area.insets.Side(side) = pad[side];
  return std::max<Int64>(0, box_geometry::FreeSpace(area, d, BoxInsets{}));
}
}  // namespace

MutableBox* MutableBox::MakeFrame(PaginationContext& context, UInt8 down_alignment) {
  LaidOutBoxSettings s;
  s.justification_h = kAlignmentBegin;
  s.justification_v = down_alignment == kAlignmentEnd ? kAlignmentEnd : kAlignmentBegin;
  s.scalability_h = 1;
  s.scalability_v = kBoxExpandToContents;
  return context.Pools().Create<MutableBox>(kPoolBox, &context, nullptr, static_cast<const iBox*>(nullptr), s);
}

Int32 MutableBox::WidthUnits() const {
  if (m_own_size) return m_width;
  return m_box != nullptr ? BoundedUnits(m_settings.width) : 0;
}

Int32 MutableBox::HeightUnits() const {
  if (m_own_size) return m_height;
  return m_box != nullptr ? BoundedUnits(m_settings.height) : 0;
}

double MutableBox::LaidOutWidth() const { return WidthUnits() * 0.025; }
double MutableBox::LaidOutHeight() const { return HeightUnits() * 0.025; }

void MutableBox::SetLaidOutSize(Int32 width, Int32 height) {
  m_own_size = true;
  m_width = std::clamp<Int32>(width, -0x3FFFFFFF, 0x3FFFFFFF);
  m_height = std::clamp<Int32>(height, -0x3FFFFFFF, 0x3FFFFFFF);
}

void MutableBox::SetScalingBytes(UInt8 horizontal, UInt8 vertical) {
  m_scaling[0] = horizontal;
  m_scaling[1] = vertical;
}

void MutableBox::InnerPadding(Int32 (&pad)[4]) const noexcept {
  for (UInt8 side = 0; side < 4; ++side) pad[side] = std::clamp<Int32>(m_settings.inner_padding[side], 0, kUnbounded);
  pad[kUp] = static_cast<Int32>(std::min<Int64>(Int64{pad[kUp]} + m_leading_inset, kUnbounded));
}

void MutableBox::StartChildren() {
  if (m_started || m_box == nullptr) return;
  m_started = true;
  const iContentElement* first = m_box->ConstFirstChild();
  m_children.Reset(first != nullptr ? first->CreateMutable(nullptr, &Context()) : nullptr);
}

bool MutableBox::ChildrenToPlace() {
  StartChildren();
  return m_children.Current() != nullptr;
}

MutableTable* MutableBox::HeldTable() {
  // A box that leaves out what does not fit, or goes on only whole, has
  // no break among its table's rows: stopping the table early would drop
  // the rest or move the whole box.
  if (m_box == nullptr || m_box->TestBoxFlags(kBoxNeverContinues) || m_box->TestBoxFlags(kBoxWholeOrNothing))
    return nullptr;
  StartChildren();
  iMutableElement* child = m_children.Current();
  // Only a table with nothing after it in the box.
  if (child == nullptr || child->Sibling() != nullptr) return nullptr;
  return dynamic_cast<MutableTable*>(child);
}

void MutableBox::Place(PlacementRecord& record) {
  if (m_box == nullptr) return ReportPlacedWhole(record);
  StartChildren();
  Int32 height = std::max<Int32>(0, HeightUnits());
  Int32 width = std::clamp<Int32>(WidthUnits(), 0, std::max<Int32>(0, record.width));
  const Int32 start = record.y + record.used;
  Int32 x = record.x;
  const Int32 top = Context().Floats().Position(record.x, record.width, start, height, width, x);
  const bool forced = record.MustTake() && top == start;
  if (!FitsInRecord(record, top, height, 0, forced)) return ReportNothingPlaced(record);
  // Flag 8: placed whole or not at all (unless the area must take it); a
  // box that goes on whole starts again from its first child.
  const bool whole = m_box->TestBoxFlags(kBoxWholeOrNothing) && !forced;
  ChildCursor first_child;
  if (whole) first_child.CloneFrom(m_children);
  PinGuard keep(Context(), first_child.Current());
  // The children draw into the block of the content's box, handed over
  // between the box's background and its edges.
  PlacementStep content(record.result);
  std::optional<ChildBlock> drawing{};
  if (ChildrenToPlace()) drawing.emplace(Context().PlacementBlocks(), *record.out, content.Box());
  if (drawing) PlaceContent(record, x, top, width, height, forced, true);
  else ReportPlacedWhole(record);
  content.End();
  const bool missed = content.Box().CannotPlace();
  bool continues = content.Box().Continues();
  if (missed) return ReportNothingPlaced(record);
  if (continues) {
    // Flag 1: never continues, what did not fit is left out.
    if (whole) {
      m_children.Reset(first_child.Current());
      return ReportNothingPlaced(record);
    }
    if (m_box->TestBoxFlags(kBoxNeverContinues)) {
      m_children.Reset(nullptr);
      continues = false;
    }
  }
  const Int64 bottom = static_cast<Int64>(top) + height;
  record.out->AddBox(x, top, width, height, 1);
  Context().NotePlacedContent(record.flags, x, top, width, height, false);
  DrawPlaced(*record.out, x, top, width, height, drawing, true);
  record.used = static_cast<Int32>(std::min<Int64>(bottom - record.y, kUnbounded));
  if (continues) ReportContinues(record, this);
  else ReportPlacedWhole(record);
}

void MutableBox::DrawPlaced(PageContentBuffer& out, Int32 x, Int32 top, Int32 width, Int32 height,
                            std::optional<ChildBlock>& drawing, bool marks_decorative) {
  // The box's border draws its background (colour, gradient, picture,
  // rounded by its corner ratio) and the start of its clip, depth level and
  // transformation under the content, their ends and its edges over it.
  const iBoxBorder* border = m_box != nullptr ? m_box->ConstBorder() : nullptr;
  // Content fitted to the box (scaled, shrunk or transformed) is drawn
  // under a transformation of the border's own drawing: a copy of the
  // border for this placement carries it.
  std::unique_ptr<SimpleBoxBorder> fitted;
  if (drawing) {
    Common::Matrix2D fit;
    if (ContentFitFor(*drawing->Ops(), x, top, width, height, fit)) {
      fitted = CopyOfBorder(border);
      SimpleBoxBorder::DrawCache& cache = fitted->GetDrawCache();
      Common::Matrix2D drawn(cache.transform[0], cache.transform[1], cache.transform[2], cache.transform[3],
                             cache.transform[4], cache.transform[5]);
      if (!cache.transform_active) drawn = Common::Matrix2D();
      drawn.Concat(fit);
      const double m[6] = {drawn.m_a, drawn.m_b, drawn.m_c, drawn.m_d, drawn.m_h, drawn.m_v};
      std::copy(std::begin(m), std::end(m), std::begin(cache.transform));
      cache.transform_active = true;
      border = fitted.get();
    }
  }
  std::shared_ptr<ContentBufferSink> over;
  if (border != nullptr) {
    auto under = std::make_shared<ContentBufferSink>();
    over = std::make_shared<ContentBufferSink>();
    border->Draw(PaddingX4(0, 0, width, height), *over, *under);
    out.AddRecordedContent(x, top, std::move(under));
  }
  // A decorative box's content is marked as such.
  const bool decorative = marks_decorative && m_box != nullptr && m_box->TestBoxFlags(kBoxDecorative);
  if (decorative) out.BeginStructure(kDecorativeLabel);
  if (drawing) drawing->HandOver();
  if (decorative) out.EndStructure(kDecorativeLabel);
  if (over) out.AddRecordedContent(x, top, std::move(over));
}

void MutableBox::PlaceAt(PlacementRecord& record, Int32 x, Int32 top, Int32 width, Int32& height, bool forced,
                         PageContentBuffer& out, iMutableElement* owner) {
  StartChildren();
  PlacementStep content(record.result);
  std::optional<ChildBlock> drawing;
  if (ChildrenToPlace()) drawing.emplace(Context().PlacementBlocks(), out, content.Box());
  if (drawing) PlaceContent(record, x, top, width, height, forced, true);
  else ReportPlacedWhole(record);
  content.End();
  ReportStepOutcome(record, content.Box(), owner);
  // Content that could not go here is handed over bare; the caller sets it
  // aside or forces it.
  if (content.Box().CannotPlace()) {
    if (drawing) drawing->HandOver();
    return;
  }
  // A float marks the whole of its content decorative itself.
  DrawPlaced(out, x, top, width, height, drawing, false);
}

namespace {
// What a content's drawing reached, in the coordinates of the box standing
// at (x, top): the bounds of its paths, glyph origins, images and laid-out
// boxes (lines of text by their line boxes). False when it drew nothing.
bool MeasureDrawnContent(const PageContentBuffer& ops, Int32 x, Int32 top, IntRect& out) {
  auto clamp32 = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
  BBoxFindingStream finder(true);
  ops.VisitDrawn([&](const PageContentBuffer::Op& op, Int64 dx, Int64 dy) {
    // Area marks of other kinds only name a place; they would start the
    // bounds wherever the point stands.
    if (op.kind == PageContentBuffer::kBox && op.value != 1 && op.value != 2 && op.value != 8) return;
    const Int32 mx = clamp32(dx - x), my = clamp32(dy - top);
    finder.MoveRelative(mx, my);
    PageContentBuffer::ReplayOp(op, finder);
    finder.MoveRelative(-finder.CurrentX(), -finder.CurrentY());
  });
  if (!finder.IsStarted()) return false;
  const BBoxFindingStream::Box& b = finder.GetBox();
  out = IntRect{b.x, b.y, b.w, b.h};
  return true;
}

// An alignment code read from a document: 1 to 6 resolve by the page's
// mirroring, anything else leaves the content in place.
UInt8 FitAlignment(UInt8 alignment, bool vertical, bool mirrored) {
  if (alignment < kAlignmentBegin || alignment > kAlignmentNone) return kAlignmentNone;
  return ResolveContentAlignment(alignment, vertical, mirrored, false, kAlignmentBegin);
}
}  // namespace

std::unique_ptr<SimpleBoxBorder> MutableBox::CopyOfBorder(const iBoxBorder* border) {
  if (const auto* simple = dynamic_cast<const SimpleBoxBorder*>(border))
    return std::make_unique<SimpleBoxBorder>(*simple);
  auto copy = std::make_unique<SimpleBoxBorder>();
  if (border != nullptr) copy->CopyFrom(*border);
  return copy;
}

bool MutableBox::ContentFitFor(const PageContentBuffer& ops, Int32 x, Int32 top, Int32 width, Int32 height,
                               Common::Matrix2D& fit) const {
  ContentFitSettings s;
  s.mode[0] = SizingMode(0);
  s.mode[1] = SizingMode(1);
  Int32 pad[4];
  InnerPadding(pad);
  s.room_x = pad[kLeft];
  s.room_y = pad[kUp];
  s.room_width = static_cast<Int32>(std::min<Int64>(RoomInsidePadding(width, kRight, pad), kUnbounded));
  s.room_height = static_cast<Int32>(std::min<Int64>(RoomInsidePadding(height, kDown, pad), kUnbounded));
  // A mode fits the content only on an axis where the box has a size.
  const bool active[2] = {FitsContentToRoom(s.mode[0]) && width > 0, FitsContentToRoom(s.mode[1]) && height > 0};
  for (int axis = 0; axis < 2; ++axis)
    if (!active[axis]) s.mode[axis] = 1;
  const iTransformation* t = m_settings.transformation;
  const bool transformed = t != nullptr && !t->GetMatrix().IsIdentity();
  if (!active[0] && !active[1] && !transformed) return false;
  const bool mirrored = MirroredPage();
  if (transformed) {
    s.matrix = t->GetMatrix();
    s.align[0] = FitAlignment(t->GetHorizontalCenterAlignment(), false, mirrored);
    s.align[1] = FitAlignment(t->GetVerticalCenterAlignment(), true, mirrored);
  } else {
    // Scaled content stays aligned as the box aligns its children.
    s.align[0] = FitAlignment(m_settings.justification_h, false, mirrored);
    s.align[1] = FitAlignment(m_settings.justification_v, true, mirrored);
  }
  // The content's block is drawn moved down by its pre-move.
  const Int32 content_top = static_cast<Int32>(std::clamp<Int64>(Int64{top} - m_content_shift, INT32_MIN, INT32_MAX));
  IntRect drawn;
  if (!MeasureDrawnContent(ops, x, content_top, drawn)) return false;
  fit = ContentFitMatrix(s, drawn.x, drawn.y, drawn.width, drawn.height);
  return std::isfinite(fit.m_a) && std::isfinite(fit.m_b) && std::isfinite(fit.m_c) && std::isfinite(fit.m_d) &&
         std::isfinite(fit.m_h) && std::isfinite(fit.m_v);
}

namespace {
// A box's second pass over its content's box: across, the content takes
// the inner width; down, it is as tall as what its children used, inside
// the resized inner height.
struct BoxSecondPass final : iSecondPassAcceptor {
  explicit BoxSecondPass(MutableBox& b) noexcept : box(b) {}
  void AcceptPostResize(UInt8 d, const PlacementRecord& child_context, ResultBox&) override {
    if (DirectionAxis(d) == 0) box.PostResizeNode(kRight, child_context.width, child_context.width);
    else box.PostResizeNode(kDown, child_context.height, child_context.used);
  }
  MutableBox& box;
};
}  // namespace

void MutableBox::PlaceContent(PlacementRecord& record, Int32 x, Int32 top, Int32& width, Int32& height,
                              bool forced, bool fits_content) {
  Int32 pad[4];
  InnerPadding(pad);
  const bool expands = m_settings.scalability_v == kBoxExpandToContents;
  const Int64 inner_top = Int64{top} + pad[1];
  // A box that grows to its content offers its children the rest of the
  // area; one that fits its content to its height lets them take what they
  // need (it scales their drawing to its room once they are placed); any
  // other box offers its own inner height.
  const bool fits_down = fits_content && FitsContentToRoom(SizingMode(1)) && height > 0;
  const Int64 outer_room = expands     ? std::max<Int64>(height, Int64{record.y} + record.height - top)
                           : fits_down ? std::max<Int64>(height, kUnbounded / 2)
                                       : height;
  PlacementRecord inner = record;
  inner.x = static_cast<Int32>(std::min<Int64>(Int64{x} + pad[0], kUnbounded));
  inner.y = static_cast<Int32>(std::min<Int64>(inner_top, kUnbounded));
  inner.width = static_cast<Int32>(RoomInsidePadding(width, kRight, pad));
  inner.height = static_cast<Int32>(std::min<Int64>(RoomInsidePadding(outer_room, kDown, pad), kUnbounded));
  inner.used = 0;
  inner.breaks = nullptr;
  inner.flags &= ~(PlacementRecord::kBreaks | PlacementRecord::kMayForce);
  // Box flag 0x800: CJK text inside is set a character a line.
  if (m_box != nullptr && m_box->TestBoxFlags(0x800)) inner.flags |= PlacementRecord::kCjkStart;
  if (forced) inner.flags |= PlacementRecord::kMayForce;
  // The children draw into the block of the content's box (the record's).
  ZEL_LAYOUT_CHECK(record.result != nullptr && record.result->Ops() != nullptr, kElementSource, "PlaceContent");
  ResultBox& content = *record.result;
  inner.out = content.Ops();
  inner.out->Clear();
  m_content_shift = 0;
  m_content_height = 0;
  m_ended_by_break = false;
  // Each child is moved across the box by its horizontal justification
  // (what starts at the begin stays where it was placed, beside floats):
  // its content becomes a block, whose pre-move across is that alignment.
  const UInt8 across = ResolveContentAlignment(m_settings.justification_h, false, MirroredPage(),
                                               false, kAlignmentBegin);
  const ChildCursor::Aligner align = [&](ChildBlock& child, PageContentBuffer&) {
    Int32 left = 0, right = 0;
    // Nothing with a width: it joins the content as it is.
    if (!child.Ops()->HorizontalExtent(0, left, right)) return child.HandOver();
    AxisPlacement p;
    p.available[kRight] = inner.width;
    p.hard[kRight] = static_cast<Int32>(std::clamp<Int64>(Int64{right} - left, 0, kUnbounded));
    const PlacementMoves moves = BoxPositionForDirection(across, kRight, p, 0, kAlignmentBegin, Context().DocumentMode());
    const Int64 dx = Int64{inner.x} + moves.offset - left;
    child.HandOver(IntVec2{static_cast<Int32>(std::clamp<Int64>(dx, -kUnbounded, kUnbounded)), 0});
  };
  const bool aligned = across == kAlignmentMiddle || across == kAlignmentEnd;
  ChildCursor::Miss miss;
  // What the children left over continues in the next area; a box that
  // placed none of them here still continues.
  bool continues = false;
  {
    PlacementStep children(inner.result);
    m_children.PlaceAll(inner, Context(), this, aligned ? &align : nullptr, &miss);
    continues = !children.Box().PlacedWhole();
  }
  record.flags |= inner.flags & (PlacementRecord::kPaginationError | 0x100u);
  m_content_height = std::max<Int32>(0, inner.used);
  m_ended_by_break = continues && !miss.missed && (inner.flags & PlacementRecord::kBreaks) != 0;
  if (miss.missed) {
    // A child that does not fit: a box that scales its content to its size
    // keeps what it placed; a child that misses at the start of the box
    // makes the box go to the next area whole (unless the box must take
    // something here); else the box continues there.
    const ChildMissOutcome outcome =
        ContinueOrRefuseBox(SizingMode(0), SizingMode(1), 0, 1, false, miss.at_start);
    if (outcome == ChildMissOutcome::kNothing) {
      m_children.Reset(nullptr);
      continues = false;
    } else if (outcome == ChildMissOutcome::kCannotPlace && !forced) {
      inner.out->Clear();
      return ReportNothingPlaced(record);
    }
  }
  // The box is fitted to what its content took, with the padding round
  // it: one that grows with its content takes the room it lacks, one of
  // scalability 5 gives back what its content leaves unused, each side by
  // the box's gravity. Children take the inner width across; down, they
  // take what they used.
  const auto fitted = [](UInt8 scalability) { return scalability > 6 || scalability == 5; };
  if (fitted(m_settings.scalability_h) || fitted(m_settings.scalability_v)) {
    BoxInsets placed;
    placed.outer.right = inner.width;
    placed.outer.down = inner.used;
    // Its insets stay 0: the spacing round the children is part of what
    // they used.
    // A transformation that affects the box's result makes the content as
    // tall as its drawing is once transformed.
    const iTransformation* t = m_settings.transformation;
    IntRect drawn;
    if (t != nullptr && t->GetAffectsResultBox() && !t->GetMatrix().IsIdentity() &&
        MeasureDrawnContent(*inner.out, x, top, drawn)) {
      placed.outer.down =
          TransformedContentBox(t->GetMatrix(), drawn.x, drawn.y, drawn.width, drawn.height).height;
    }
    LaidOutBoxSettings fit = m_settings;
    std::copy(std::begin(pad), std::end(pad), std::begin(fit.inner_padding));
    BoxInsets block;
    block.outer = PaddingX4(0, 0, width, height);
    UInt32 block_flags = 0;
    FitContentBlock(fit, placed, 0, block, block_flags);
    // The box stands at its top-left corner: only its size on each axis
    // counts, wherever the gravity put the change.
    width = static_cast<Int32>(
        std::min<Int64>(box_geometry::Abs64(Int64{block.outer.left} + block.outer.right), kUnbounded));
    height = static_cast<Int32>(
        std::min<Int64>(box_geometry::Abs64(Int64{block.outer.up} + block.outer.down), kUnbounded));
  }
  const Int32 inner_height = static_cast<Int32>(RoomInsidePadding(height, kDown, pad));
  // The box's final size reaches its content through the content box's
  // second pass on each axis: a child context over the resized inner area.
  PlacementRecord resized = inner;
  resized.depth = record.depth + 1;
  resized.height = inner_height;
  // Both axes are resolved in one step, across first and then down, the
  // order of the box's lines; the content's block records are taken as they
  // stand when the pass begins.
  BoxSecondPass second_pass(*this);
  content.SetSecondPassAcceptor(0, &second_pass);
  content.SetSecondPassAcceptor(1, &second_pass);
  BoxExtents records;
  const BlockShape& shape = content.Shape();
  const BoxExtents block{SideValues{shape.HardExtent.left, shape.HardExtent.up, shape.HardExtent.right,
                                    shape.HardExtent.down},
                         SideValues{shape.Margins.left, shape.Margins.up, shape.Margins.right, shape.Margins.down}};
  const bool both_axes[2] = {content.NeedsPostResize(kRight), content.NeedsPostResize(kDown)};
  PositionBox(records, block, both_axes, kRight, kDown,
              [&](UInt32 d) { content.DoPostResize(static_cast<UInt8>(d), resized); });
  content.SetSecondPassAcceptor(0, nullptr);
  content.SetSecondPassAcceptor(1, nullptr);
  // The content's size inside the padding, and its place down the box.
  content.Shape().HardExtent = PaddingX4(0, 0, inner.width, inner_height);
  content.SetPreMove(IntVec2{0, m_content_shift});
  if (continues) ReportContinues(record, this);
  else ReportPlacedWhole(record);
}

bool MutableBox::MirroredPage() const {
  return Context().Options().GetMirrorMargins() && (Context().PageCounter() & 1) == 0;
}

void MutableBox::PostResizeNode(UInt32 d, Int32 size, Int32 content) {
  if (d != kDown && d != kRight)
    throw LayoutAssertException("(d == eDownDir || d == eRightDir)", __LINE__,
                                "Layout/FlowDocument/impl/PaginationAlgorithms", "PostResizeNode",
                                "d == eDownDir || d == eRightDir");
  // Children take the box's whole inner width, so only the vertical axis
  // moves them.
  if (d != kDown) return;
  AxisPlacement p;
  p.available[kDown] = std::max<Int32>(0, size);
  p.hard[kDown] = std::max<Int32>(0, content);
  const UInt8 alignment =
      ResolveContentAlignment(m_settings.justification_v, true, MirroredPage(), content > size, kAlignmentBegin);
  const PlacementMoves moves =
      BoxPositionForDirection(alignment, kDown, p, 0, kAlignmentBegin, Context().DocumentMode());
  m_content_shift = moves.offset;
}

LaidOutElement* MutableBox::Clone() {
  auto* copy = Context().Pools().Create<MutableBox>(kPoolBox, &Context(), nullptr, m_box, m_settings);
  copy->m_own_size = m_own_size;
  copy->m_width = m_width;
  copy->m_height = m_height;
  copy->m_scaling[0] = m_scaling[0];
  copy->m_scaling[1] = m_scaling[1];
  copy->m_leading_inset = m_leading_inset;
  PinGuard pin(Context(), copy);
  copy->m_children.CloneFrom(m_children);
  copy->m_started = m_started;
  CopyLinksTo(copy);
  return copy;
}

// --- images

MutableImage::MutableImage(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                           const iImage* source)
    : LaidOutElement(pool, context, previous, source), m_image(source) {
  // An image a template directive made holds the texts of its tag.
  if (const auto* simple = dynamic_cast<const SimpleImage*>(source)) {
    const StringRef text = simple->CachedText();
    if (text.size() != 0) m_template_text.assign(text.Data(), text.size());
  }
}

void MutableImage::Place(PlacementRecord& record) {
  if (m_image == nullptr) return ReportPlacedWhole(record);
  const Int32 full_width = std::max<Int32>(0, LengthToUnits(m_image->Width()));
  Int32 height = std::max<Int32>(0, LengthToUnits(m_image->Height()));
  Int32 width = std::min<Int32>(full_width, std::max<Int32>(0, record.width));
  // An image wider than its room is narrowed to it, and its height with
  // it, so that the picture keeps its shape.
  if (width < full_width)
    height = static_cast<Int32>((static_cast<Int64>(height) * width + full_width / 2) / full_width);
  if (width == 0) width = 1;  // an image never takes the whole free span
  const Int32 start = record.y + record.used;
  Int32 x = record.x;
  const Int32 top = Context().Floats().Position(record.x, record.width, start, height, width, x);
  if (!FitsInRecord(record, top, height, 0, record.MustTake() && top == start)) return ReportNothingPlaced(record);
  if (!m_record) {
    auto image = std::make_shared<ImageRecord>();
    // Records carry the size in layout units (1/40 pt), the unit the PDF
    // writer and box background pictures use; half of it drew every
    // flowed image at half its size.
    image->width = width;
    image->height = height;
    using namespace ImageFlags;
    for (UInt32 d = 0; d < 4; ++d)
      if (m_image->Crop(d) != 0) image->content_flags |= kCrop;
    // A crop takes at most the whole image.
    image->left_crop = static_cast<float>(std::min(m_image->Crop(0), 1.0));
    image->top_crop = static_cast<float>(std::min(m_image->Crop(1), 1.0));
    image->right_crop = static_cast<float>(std::min(m_image->Crop(2), 1.0));
    image->bottom_crop = static_cast<float>(std::min(m_image->Crop(3), 1.0));
    if (m_image->Rotation() != 0) image->content_flags |= kRotation, image->rotation = m_image->Rotation();
    if (m_image->EmbeddedRotation() != 0)
      image->content_flags |= kEmbeddedRotation, image->embedded_rotation = m_image->EmbeddedRotation();
    if (m_image->FlipVertical()) image->content_flags |= kFlipVertical;
    if (m_image->FlipHorizontal()) image->content_flags |= kFlipHorizontal;
    const ImageBytes bytes = m_image->DataRecord();
    if (bytes.data != nullptr && bytes.size > 0) {
      m_data = std::make_shared<const std::vector<Byte>>(bytes.data, bytes.data + bytes.size);
    } else {
      // Bytes the element does not hold are read by the writer: through
      // the element's data provider, or as the file it names.
      image->path = m_image->Name().ToStdString();
      image->provider = m_image->DataProvider();
      if (!image->path.empty()) image->content_flags |= kPath;
      if (image->provider != nullptr) image->content_flags |= kPackage;
    }
    m_record = std::move(image);
  }
  if (!m_qr_checked) {
    m_qr_checked = true;
    // A QR image is drawn as its modules, in its colours (black on white
    // unless it names others), across the placed width; a text the encoder
    // refuses draws nothing.
    const QRRequest qr = QRRequestOfImage(*m_image);
    if (!qr.text.empty()) {
      auto drawing = std::make_shared<BasicContentBuffer>();
      try {
        DrawQRCode(EncodeQRSymbol(qr.text, qr.ecc_level), qr.background, qr.foreground, 0, qr.quiet_zone,
                   width / 40.0, *drawing);
      } catch (const Common::Exception&) {
        drawing = std::make_shared<BasicContentBuffer>();
      }
      m_qr_drawing = std::move(drawing);
    }
  }
  // The output hears which image it is before what draws it.
  record.out->AddText(x, top, kImageIdMarker + std::to_string(Context().ImageNumber(m_image)));
  // An image a template tag stands for names the tag to the output, with
  // the rectangle it fills as a template area (kind 4).
  if (!m_template_text.empty()) {
    record.out->AddText(x, top, kTemplateBoxMarker + m_template_text);
    record.out->AddBox(x, top, width, height, 4);
  }
  if (m_qr_drawing) record.out->AddRecording(x, top, m_qr_drawing);
  else record.out->AddImage(x, top, m_record, m_data);
  Context().NotePlacedContent(record.flags, x, top, width, height, false);
  record.used = static_cast<Int32>(std::min<Int64>(static_cast<Int64>(top) + height - record.y, kUnbounded));
  return ReportPlacedWhole(record);
}

LaidOutElement* MutableImage::Clone() {
  auto* copy = Context().Pools().Create<MutableImage>(kPoolImage, &Context(), nullptr, m_image);
  copy->m_record = m_record;
  copy->m_data = m_data;
  copy->m_qr_drawing = m_qr_drawing;
  copy->m_qr_checked = m_qr_checked;
  copy->m_template_text = m_template_text;
  CopyLinksTo(copy);
  return copy;
}

// --- groups

namespace {
constexpr const char* kGroupSource = "Layout/FlowDocument/impl/SimpleGroup";

// A copy of the laid-out part of the chain from `head`, linked in the same
// order and going on into the same document elements. The copy of `mark`
// (when it is in that part) is handed back in `mark_copy`.
iMutableElement* CloneChain(iMutableElement* head) {
  if (head == nullptr) return nullptr;
  iMutableElement* first = CloneMutablePart(head);
  // An element that keeps no state is not copied; a copy of one goes on
  // into the document from the copy before it.
  if (first == head) return first;
  iMutableElement* copy = first;
  for (iMutableElement* e = head;;) {
    const iConstElement* next = e->Sibling();
    if (next == nullptr || !next->IsMutable()) {
      // A copy links on to its source's document successor; the chain's
      // own successor is the one to keep.
      if (copy->Sibling() != next) copy->SetSibling(next);
      break;
    }
    e = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next));
    iMutableElement* made = CloneMutablePart(e);
    if (made == e) break;
    copy->SetSibling(made);
    copy = made;
  }
  return first;
}

// The laid-out element after `e` in its chain; null at a document element
// or the end.
iMutableElement* NextLaidOut(iMutableElement* e) {
  const iConstElement* next = e->Sibling();
  if (next == nullptr || !next->IsMutable()) return nullptr;
  return const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next));
}
// Drops the boxes a group still saves when its placement ends by an
// exception (a placement that ends normally has handed them all on).
struct DropSavedChildren {
  std::deque<MutableElementGroup::SavedChild>& saved;
  ~DropSavedChildren() {
    while (!saved.empty()) {
      if (saved.back().m_box.HoldsBlock()) saved.back().m_box.DiscardContentBlock();
      saved.pop_back();
    }
  }
};
}  // namespace

MutableElementGroup::MutableElementGroup(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                                         const iContentElement* source, iMutableElement* first_child)
    : LaidOutElement(pool, context, previous, source), m_first_child(first_child) {
  if (const auto* group = dynamic_cast<const iGroup*>(source)) {
    m_horizontal_dir = group->GetHorizontalDirection();
    m_vertical_dir = group->GetVerticalDirection();
    m_align[0] = group->GetHorizontalPlacement();
    m_align[1] = group->GetVerticalPlacement();
  } else {
    // A generated group: its children in series down the area.
    m_align[0] = Layout::kSeriesPlacementStart;
    m_align[1] = Layout::kSeriesPlacementNextTo;
  }
}

MutableElementGroup::~MutableElementGroup() = default;

void MutableElementGroup::FlushPage() {
  if (m_overstack_node == nullptr) return;
  if (dynamic_cast<MutableSection*>(m_overstack_node) != nullptr)
    throw LayoutAssertException("(!m_overstack_node->As<MutableSection>())", __LINE__, kGroupSource, "FlushPage",
                                "!m_overstack_node->As<MutableSection>()");
  m_first_child = m_overstack_node;
  m_flushed_serial = static_cast<Int32>(m_overstack_node->Serial());
  m_overstack_node = nullptr;
  m_overstack_tail = nullptr;
}

bool MutableElementGroup::StopsAtCarriedChild() const noexcept { return m_in_series; }

void MutableElementGroup::AppendToChain(iMutableElement* element) {
  element->DetachFromPrev();
  if (m_overstack_tail == nullptr) {
    m_overstack_node = element;
  } else {
    m_overstack_tail->SetSibling(element);
  }
  m_overstack_tail = element;
}

iMutableElement* MutableElementGroup::HandleNonPlacement(const PlacementRecord& record, ResultBox& child) {
  // Where nothing goes on, the children after one that did not fit are
  // not shown: no chain, and nothing to place next.
  if ((record.flags & PlacementRecord::kNoCarryOver) != 0) {
    m_first_child = nullptr;
    return nullptr;
  }
  iMutableElement* unplaced = child.Placed();
  if (unplaced == nullptr) return nullptr;
  // The child itself goes on, as it stands, with what follows it.
  child.SetContinuation(unplaced);
  child.SetNext(nullptr);
  HandleOOBContent(record, child);
  return nullptr;
}

iMutableElement* MutableElementGroup::HandleOOBContent(const PlacementRecord&, ResultBox& child) {
  iMutableElement* rest = child.Continuation();
  if (rest == nullptr)
    throw LayoutAssertException("(child.HasOverstackNext())", __LINE__, kGroupSource, "HandleOOBContent",
                                "child.HasOverstackNext()");
  m_had_overstack = true;
  child.SetContinuation(nullptr);
  const bool stop = StopsAtCarriedChild();
  // What placing goes on with: the child after the rest, unless the
  // series stops here (then nothing after it is laid out yet).
  m_first_child = stop ? nullptr : rest->MutableChildFor(&Context());
  AppendToChain(rest);
  if (!stop) return m_first_child;
  FlushPage();
  return nullptr;
}

void MutableElementGroup::EndPlacement(const PlacementRecord& record, bool placed_any) {
  if (m_overstack_node != nullptr) {
    // The children the placement did not reach go on after the rests.
    if (m_first_child != nullptr && m_first_child->Previous() != m_overstack_tail) m_first_child->DetachFromPrev();
    m_overstack_tail->SetSibling(m_first_child);
    m_first_child = nullptr;
  }
  // Where nothing goes on, the group ends with what it placed.
  if ((record.flags & PlacementRecord::kNoCarryOver) != 0 || !GoesOn()) {
    if (placed_any || !GoesOn()) ReportPlacedWhole(record);
    else ReportNothingPlaced(record);
    return;
  }
  if (placed_any) ReportContinues(record, this);
  else ReportNothingPlaced(record);
}

void MutableElementGroup::SaveChildBox(ResultBox& box, size_t index, Int32 height, bool unmoved) {
  if (index >= m_elements.size()) m_elements.resize(index + 1);
  if (!(index < m_elements.size()))
    throw LayoutAssertException("(index < m_elements.size())", __LINE__, kGroupSource, "SaveChildBox",
                                "index < m_elements.size()");
  SavedChild& entry = m_elements[index];
  if (entry.m_box.IsValid())
    throw LayoutAssertException("(!m_elements[index].m_box.IsValid())", __LINE__, kGroupSource, "SaveChildBox",
                                "!m_elements[index].m_box.IsValid()");
  entry.m_box.MoveFrom(box);
  entry.saved = true;
  entry.height = height;
  entry.unmoved = unmoved;
  if (!entry.m_box.IsValid())
    throw LayoutAssertException("(m_elements[index].m_box.IsValid())", __LINE__, kGroupSource, "SaveChildBox",
                                "m_elements[index].m_box.IsValid()");
}

ResultBox& MutableElementGroup::GetSavedChild(size_t index) {
  if (!(index <= m_elements.size()))
    throw LayoutAssertException("(index <= m_elements.size())", __LINE__, kGroupSource, "GetSavedChild",
                                "index <= m_elements.size()");
  if (index == m_elements.size() || !m_elements[index].m_box.IsValid())
    throw LayoutAssertException("(m_elements[index].m_box.IsValid())", __LINE__, kGroupSource, "GetSavedChild",
                                "m_elements[index].m_box.IsValid()");
  return m_elements[index].m_box;
}

void MutableElementGroup::Clear(std::deque<SavedChild>& vec) {
  while (!vec.empty()) {
    if (vec.back().m_box.IsValid())
      throw LayoutAssertException("(!vec.back().m_box.IsValid())", __LINE__, kGroupSource, "Clear",
                                  "!vec.back().m_box.IsValid()");
    vec.back().m_box.DiscardContentBlock();
    vec.pop_back();
  }
}

bool MutableElementGroup::CanPostPosition(UInt32 d) const {
  switch (m_align[d & 1u]) {
    case Layout::kSeriesPlacementStart:
    case Layout::kSeriesPlacementCentered:
    case Layout::kSeriesPlacementBaseline:
    case Layout::kSeriesPlacementEnd:
    case Layout::kSeriesPlacementNone:
      return true;
    case Layout::kSeriesPlacementNextTo:
      return false;
    default:
      throw LayoutAssertException("(m_align[d] == eSeriesPlacementNextTo)", __LINE__, kGroupSource,
                                  "CanPostPosition", "m_align[d] == eSeriesPlacementNextTo");
  }
}

void MutableElementGroup::Place(PlacementRecord& record) {
  m_started = true;
  // What the last placement carried over is the child list now.
  FlushPage();
  const auto* group = dynamic_cast<const iGroup*>(Source());
  // The group's settings, read once where its placement starts: the room
  // of the area below what it already holds, and the group's columns,
  // spacing, series placements and directions.
  const BoxStepContext room = RoomBelow(record, Int64{record.y} + record.used);
  const PaddingX4 placement[2] = {PaddingX4(room.R[0], room.R[1], room.R[2], room.R[3]),
                                  PaddingX4(room.M[0], room.M[1], room.M[2], room.M[3])};
  const PaddingX4 no_insets[2];
  const Int32 values[4] = {group != nullptr ? ClampColumnCount(group->GetNumColumns()) : 1,
                           std::max<Int32>(0, group != nullptr ? group->GetColumnSpacing() : 0),
                           group != nullptr ? group->GetHorizontalPlacement() : Layout::kSeriesPlacementStart,
                           group != nullptr ? group->GetVerticalPlacement() : Layout::kSeriesPlacementNextTo};
  const UInt8 directions[2] = {group != nullptr ? group->GetHorizontalDirection() : UInt8{kRight},
                               group != nullptr ? group->GetVerticalDirection() : UInt8{kDown}};
  const GroupPlacementRecord settings(placement, no_insets, values, directions);
  // A group that does not choose its own break has its frame tested
  // first, as a row's is: it has no extents of its own, so it goes
  // wherever the area has room for its children, and what it cannot take
  // is left to them.
  if (group == nullptr || !group->GetAdvancedParagraphBreakingEnabled()) {
    const UInt32 force = record.MustTake() ? PlacementRecord::kMayForce : 0;
    const FrameFitResult frame =
        CheckRowFrame(record.width, Int64{record.height} - record.used, force, force, 0x0101u);
    if (!frame.fits) return ReportShortfall(record, frame.across_shortfall, frame.flow_shortfall);
  }
  const Int32 columns = settings.values[GroupPlacementRecord::kColumns];
  const Int32 horizontal = settings.values[GroupPlacementRecord::kHorizontalPlacement];
  const Int32 vertical = settings.values[GroupPlacementRecord::kVerticalPlacement];
  if (columns <= 1 && horizontal == kSeriesPlacementNextTo && record.width > 0) return PlaceNextTo(record, vertical);
  if (columns <= 1 || record.width <= 0) {
    if (vertical != kSeriesPlacementNextTo) return PlaceOverlaid(record, horizontal, vertical);
    return PlaceInSeries(record, horizontal);
  }
  // Columns whose first pass reaches past the area's bottom (content
  // placed there forced) are placed once more from the children as they
  // stood, each column taller by its share of the excess.
  PinGuard pin(Context(), this);
  m_columns_start = CloneChain(m_first_child);
  struct Forget {
    iMutableElement*& start;
    ~Forget() { start = nullptr; }
  } forget{m_columns_start};
  const PlacementUndo undo = PlacementUndo::Save(Context(), record);
  PlaceColumns(record, settings, 0);
  if (record.used > record.height) {
    const Int32 extra = static_cast<Int32>((Int64{record.used} - record.height) / columns);
    undo.Restore(Context(), record);
    m_first_child = m_columns_start;
    m_overstack_node = m_overstack_tail = nullptr;
    m_columns_start = nullptr;
    // The second pass reports anew.
    PlaceColumns(record, settings, extra);
  }
}

void MutableElementGroup::PlaceColumns(PlacementRecord& record, const GroupPlacementRecord& settings,
                                       Int32 extra_height) {
  const Int32 columns = settings.values[GroupPlacementRecord::kColumns];
  const Int32 horizontal = settings.values[GroupPlacementRecord::kHorizontalPlacement];
  // Columns cut from the area left to right by the column rule: an even
  // width with the group's spacing (less when the area is narrow) between
  // them, the last one taking what is left over. The group's height is its
  // tallest column.
  const Int32 spacing = settings.values[GroupPlacementRecord::kColumnSpacing];
  BoxInsets area;
  area.outer = PaddingX4(0, 0, std::max<Int32>(0, record.width), 0);
  const Int32 top = record.used;
  // The columns' extents merged at their places, from the group's top left.
  BoxInsets extent;
  bool placed_any = false;
  for (Int32 c = 0; c < columns && m_first_child != nullptr; ++c) {
    BoxInsets cut;
    box_geometry::PlaceColumn(area, cut, columns, c, spacing, kRight);
    const Int64 left = -Int64{cut.outer.left};
    PlacementRecord column = record;
    column.x = static_cast<Int32>(std::min<Int64>(record.x + left, kUnbounded));
    // Columns keep at least one unit, however many share the area.
    column.width = static_cast<Int32>(std::clamp<Int64>(Int64{cut.outer.right} - left, 1, kUnbounded));
    column.height = static_cast<Int32>(std::min<Int64>(Int64{record.height} + extra_height, kUnbounded));
    column.used = top;
    column.breaks = nullptr;
    column.flags &= ~PlacementRecord::kBreaks;
    PlacementStep placed(column.result);
    PlaceInSeries(column, horizontal);
    record.flags |= column.flags & (PlacementRecord::kPaginationError | 0x100u | PlacementRecord::kBreakPage);
    BoxInsets filled;
    filled.outer.right = column.width;
    filled.outer.down = box_geometry::Saturate(Int64{column.used} - top);
    box_geometry::MergeChildAt(extent, filled, box_geometry::Saturate(left), 0);
    if (!placed.Box().CannotPlace()) placed_any = true;
    if (placed.Box().PlacedWhole() || (column.flags & PlacementRecord::kBreakPage) != 0) break;
  }
  record.used = box_geometry::Saturate(Int64{top} + extent.outer.down);
  EndPlacement(record, placed_any);
}

namespace {

// The ops of one child in an area's output: [first, last).
struct ChildOps {
  size_t first = 0, last = 0;
  Int32 height = 0;  // how far down it reaches from the group's top
};

bool MovesAcross(Int32 placement) noexcept {
  return placement == kSeriesPlacementCentered || placement == kSeriesPlacementEnd;
}

Int32 ClampLength(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -kUnbounded, kUnbounded)); }

// Merges a child that drew from `left` to `right` across into the extents
// of a group whose reference point is at `origin_x`: the child's own extent
// runs right from its left edge, which stands at its offset from the origin.
void MergeDrawnChild(BoxInsets& group, Int32 origin_x, Int32 left, Int32 right) noexcept {
  BoxInsets child;
  child.outer.right = box_geometry::Saturate(Int64{right} - left);
  box_geometry::MergeChildAt(group, child, box_geometry::Saturate(Int64{left} - origin_x), 0);
}

// Aligns each child across the group (horizontally) by the series
// placement, within the width of the group's content: from `origin_x` to
// the right edge of its widest child. Children that draw nothing with a
// width stay where they are.
void AlignChildrenAcross(PageContentBuffer& out, const std::vector<ChildOps>& children, Int32 origin_x,
                         Int32 placement) {
  if (!MovesAcross(placement)) return;
  struct Extent {
    size_t first, last;
    Int32 left, right;
  };
  std::vector<Extent> extents;
  BoxInsets content;
  for (const ChildOps& c : children) {
    Int32 left = 0, right = 0;
    if (!out.HorizontalExtent(c.first, c.last, left, right)) continue;
    extents.push_back(Extent{c.first, c.last, left, right});
    MergeDrawnChild(content, origin_x, left, right);
  }
  for (const Extent& e : extents) {
    BoxStepContext room;
    room.R[kRight] = ClampLength(content.outer.right);
    SideValues extent{};
    extent[kRight] = ClampLength(Int64{e.right} - e.left);
    const GroupChildAlignment moves = AlignGroupChild(placement, kRight, room, extent, SideValues{});
    const Int64 dx = Int64{origin_x} + moves.pre_move - e.left;
    if (dx != 0) out.Move(ClampLength(dx), 0, e.first, e.last);
  }
}

// Where a child goes down the group by the series placement, within the
// group's height (its tallest child); children are placed at its top.
Int32 DownPreMove(Int32 placement, Int32 height, Int32 child_height) {
  if (!MovesAcross(placement)) return 0;
  BoxStepContext room;
  room.R[kDown] = std::max<Int32>(0, height);
  SideValues extent{};
  extent[kDown] = std::max<Int32>(0, child_height);
  return AlignGroupChild(placement, kDown, room, extent, SideValues{}).pre_move;
}

}  // namespace

ChildLoopEnd MutableElementGroup::PlaceSeriesChildren(PlacementRecord& record, const ChildCursor::Aligner* aligner,
                                                      ChildCursor::Observer* observer) {
  m_in_series = true;
  struct Done {
    bool& in_series;
    ~Done() { in_series = false; }
  } done{m_in_series};
  const ChildLoopEnd end =
      ChildCursor::PlaceFrom(m_first_child, record, Context(), this, aligner, nullptr, observer, this);
  EndPlacement(record, end.placed_any);
  return end;
}

void MutableElementGroup::PlaceInSeries(PlacementRecord& record, Int32 horizontal) {
  const auto* group = dynamic_cast<const iGroup*>(Source());
  const bool choose = group != nullptr && group->GetAdvancedParagraphBreakingEnabled();
  const bool align = MovesAcross(horizontal) && record.out != nullptr;
  if (!align && !choose) {
    PlaceSeriesChildren(record, nullptr);
    return;
  }
  // Each child's content becomes a block as it is placed; the blocks get
  // their pre-moves across once the widest of them is known.
  std::vector<ChildOps> children;
  const ChildCursor::Aligner note = [&children](ChildBlock& child, PageContentBuffer& out) {
    const size_t first = out.Ops().size();
    child.HandOver(IntVec2{0, 0});
    children.push_back(ChildOps{first, out.Ops().size(), 0});
  };
  const auto cut = [&children](size_t size) {
    while (!children.empty() && children.back().last > size) children.pop_back();
  };
  if (choose) PlaceSeriesChoosingBreak(record, align ? &note : nullptr, cut);
  else PlaceSeriesChildren(record, &note);
  if (align) AlignChildrenAcross(*record.out, children, record.x, horizontal);
}

iMutableElement* SeriesBreaks::Before(iMutableElement* child, const PlacementRecord& record, bool clone_all) {
  // The break can only move to before a paragraph or a table (to split
  // it elsewhere or move it whole) or before what keeps with the next
  // child (a callback); other children keep a state without undo, which
  // is never chosen.
  State state;
  MutableTable* table = TableOf(child);
  auto* nested = dynamic_cast<MutableElementGroup*>(child);
  if (nested != nullptr && !nested->ChoosesBreaks()) nested = nullptr;
  const bool candidate = dynamic_cast<MutableParagraph*>(child) != nullptr ||
                         dynamic_cast<MutableCallbackElement*>(child) != nullptr || table != nullptr ||
                         nested != nullptr;
  // A nested group that chooses its breaks leaves the choice to this
  // series: its candidates join this list.
  if (nested != nullptr) nested->SetOuterBreaks(this);
  m_nested = NestedHandOver{};
  if (table != nullptr) {
    state.table = table;
    state.table_start = table->CurrentRow();
  }
  if (candidate || clone_all) state.clone = CloneMutablePart(child);
  if (candidate) {
    state.undo = PlacementUndo::Save(m_context, record);
    state.chosen_here = true;
  }
  m_states.push_back(std::move(state));
  return m_states.back().clone;
}

void SeriesBreaks::After(iMutableElement* child, const ResultBox& placed) {
  NestedHandOver nested;
  std::swap(nested, m_nested);
  if (auto* group = dynamic_cast<MutableElementGroup*>(child)) group->SetOuterBreaks(nullptr);
  if (placed.CannotPlace() || m_states.empty()) return;
  BreakCandidate c;
  c.state = static_cast<Int32>(m_states.size()) - 1;
  if (nested.valid && !nested.entries.empty()) {
    // The nested group's candidates, each a state inside the group.
    const Int32 group_state = c.state;
    const auto proxy = [&](Int32 inner, bool kept_before) {
      State s;
      s.nested_of = group_state;
      s.nested_state = inner;
      s.nested_kept_before = kept_before;
      s.chosen_here = m_states[static_cast<size_t>(group_state)].chosen_here;
      m_states.push_back(std::move(s));
      return static_cast<Int32>(m_states.size()) - 1;
    };
    for (size_t i = 0; i < nested.entries.size(); ++i) {
      BreakCandidate e = nested.entries[i];
      e.state = proxy(e.state, nested.kept_before[i]);
      m_list.Add(e);
    }
    m_nested_unplaced = nested.unplaced >= 0;
    if (m_nested_unplaced) proxy(nested.unplaced, true);
    m_nested_last = static_cast<Int32>(m_states.size()) - 1;
    m_nested_stopped = nested.stopped_in;
    return;
  }
  if (auto* paragraph = dynamic_cast<MutableParagraph*>(child)) {
    // Only a paragraph with lines here may end the area inside itself.
    if (paragraph->LastLines().empty()) return;
    const auto* source = dynamic_cast<const SimpleParagraph*>(paragraph->Source());
    const iParagraphStyle* style = source != nullptr ? source->ParagraphStyle() : nullptr;
    c.lines = static_cast<Int32>(paragraph->LastLines().size());
    if (style != nullptr) {
      c.before = style->GetOrphanLineLimit();
      c.after = style->GetWidowLineLimit();
      c.cannot_break = style->GetKeepLinesTogether();
      c.keep_with_next = style->GetKeepWithNext();
    }
    m_list.Add(c);
    return;
  }
  // A table, or the table a box holds (the box may have placed it whole
  // and left it behind).
  if (const MutableTable* table = m_states.back().table) {
    m_list.Add(TableCandidate(*table, m_states.back().table_start, c.state));
    return;
  }
  // Markers are no place to break at.
  if (auto* signal = dynamic_cast<MutableSignal*>(child); signal != nullptr && signal->IsMarker()) return;
  if (dynamic_cast<MutableMetaNode*>(child) != nullptr) return;
  // What a callback starts (a note's number) stays with what follows it.
  c.keep_with_next = dynamic_cast<MutableCallbackElement*>(child) != nullptr;
  m_list.Add(c);
}

MutableTable* SeriesBreaks::TableOf(iMutableElement* child) {
  if (auto* table = dynamic_cast<MutableTable*>(child)) return table;
  if (auto* box = dynamic_cast<MutableBox*>(child)) return box->HeldTable();
  return nullptr;
}

BreakCandidate SeriesBreaks::TableCandidate(const MutableTable& table, UInt32 start, Int32 state) {
  BreakCandidate c;
  c.state = state;
  const TableGrid& grid = table.Table()->Grid();
  // The rows placed so far: up to the first one still to place, or all.
  const UInt32 count = std::min(std::max(table.CurrentRow(), start), grid.NumRows());
  const auto keeps = [&grid](UInt32 row) {
    const TableGridRow* r = grid.GetRow(row);
    return r != nullptr && r->HasRowFlag(SimpleTableRow::kAttachedToNextFlag);
  };
  // A break inside goes after the last row on the page that is not kept
  // with the one after it; never among the header rows, which repeat on
  // every page the table goes on to.
  const UInt32 first = std::max(start, table.HeaderRowCount());
  UInt32 split = count;
  for (UInt32 row = count; row > first; --row)
    if (!keeps(row - 1)) {
      split = row - 1;
      break;
    }
  c.lines = static_cast<Int32>(count - start);
  c.cannot_break = split == count;
  c.before = c.cannot_break ? c.lines : static_cast<Int32>(split - start + 1);
  c.after = c.cannot_break ? 0 : static_cast<Int32>(count - split - 1);
  c.keep_with_next = count > start && keeps(count - 1);
  return c;
}

SeriesBreaks::Choice SeriesBreaks::Choose(const PlacementRecord& record, iMutableElement* stopped_in,
                                          bool may_empty) {
  if (m_states.empty() || m_list.entries.empty()) return {};
  // Where the series stopped: inside the last candidate's child (it goes
  // on in the next area) or before a child that did not fit at all.
  const Int32 last_state = static_cast<Int32>(m_states.size()) - 1;
  // A nested group that stopped last: inside its last candidate, or
  // before a child of it that did not fit.
  const bool nested_last = m_nested_last == last_state;
  if (nested_last) stopped_in = m_nested_stopped;
  const bool split = m_list.entries.back().state == last_state && !(nested_last && m_nested_unplaced);
  // Compatibility levels below 15 split only the paragraph the area ends
  // in.
  if (m_context.Options().GetCompatibilityLevel() < 15)
    for (size_t i = 0; i + 1 < m_list.entries.size(); ++i) m_list.entries[i].cannot_break = true;
  Int32 rest = 0;
  // Rows left of a table are not counted ahead: its split stays where its
  // own rules put it unless the keep rules move it back.
  const bool table_last = TableOf(stopped_in) != nullptr;
  if (split && !table_last && !m_list.entries.back().cannot_break)
    rest = CountTrialLines(stopped_in, record, m_list.entries.back().after);
  const BreakChoice choice = ChooseBreak(m_list, split ? -1 : last_state, rest, may_empty);
  Choice c{choice.state, choice.lines, false};
  if (choice.state < 0) return c;
  for (const BreakCandidate& e : m_list.entries) c.kept_before = c.kept_before || e.state < choice.state;
  return c;
}

void SeriesBreaks::TakeNested(const SeriesBreaks& nested, iMutableElement* stopped_in, bool placed_whole) {
  NestedHandOver h;
  h.valid = true;
  h.entries = nested.m_list.entries;
  for (size_t i = 0; i < h.entries.size(); ++i) h.kept_before.push_back(i > 0);
  const Int32 last = static_cast<Int32>(nested.m_states.size()) - 1;
  if (!placed_whole && !h.entries.empty() && h.entries.back().state != last) h.unplaced = last;
  // A group that stopped in a group nested in it goes on with that one's
  // child.
  h.stopped_in = nested.m_nested_last == last && last >= 0 ? nested.m_nested_stopped : stopped_in;
  m_nested = std::move(h);
}

SeriesBreaks::Choice SeriesBreaks::NestedChoice(const Choice& outer) const {
  const State& s = m_states.at(static_cast<size_t>(outer.state));
  return Choice{s.nested_state, outer.lines, s.nested_kept_before};
}

iMutableElement* SeriesBreaks::Restore(Int32 state, PlacementRecord& record) const {
  const State& named = m_states.at(static_cast<size_t>(state));
  // A state inside a nested group puts back the group's own.
  const State& chosen = named.nested_of >= 0 ? m_states.at(static_cast<size_t>(named.nested_of)) : named;
  ZEL_LAYOUT_CHECK(chosen.chosen_here, kElementSource, "CommitBreak");
  chosen.undo.Restore(m_context, record);
  return chosen.clone;
}

void SeriesBreaks::Keep() const {
  for (const State& s : m_states) {
    KeepChainAlive(s.clone);
    KeepChainAlive(s.table);
  }
}

Int32 SeriesBreaks::CountTrialLines(iMutableElement* paragraph, const PlacementRecord& record, Int32 limit) {
  auto* laid_out = dynamic_cast<MutableParagraph*>(paragraph);
  if (laid_out == nullptr || limit <= 0) return limit;
  auto* trial_copy = static_cast<MutableParagraph*>(laid_out->Clone());
  PinGuard pin(m_context, trial_copy);
  trial_copy->SetLineLimit(limit);
  PlacementRecord trial = record;
  trial.used = 0;
  trial.out = nullptr;
  trial.breaks = nullptr;
  trial.flags = (record.flags & ~(PlacementRecord::kBreaks | PlacementRecord::kMayForce)) | PlacementRecord::kTrial;
  const PlacementUndo undo = PlacementUndo::Save(m_context, trial);
  ResultBox counted;
  PlaceChild(trial_copy, trial, counted);
  undo.Restore(m_context, trial);
  return static_cast<Int32>(trial_copy->LastLines().size());
}

namespace {

// Tells a group's break states of each child its loop places.
class BreakObserver final : public ChildCursor::Observer {
 public:
  explicit BreakObserver(SeriesBreaks& breaks) noexcept : m_breaks(breaks) {}
  void Before(iMutableElement* child, const PlacementRecord& record) override { m_breaks.Before(child, record); }
  void After(iMutableElement* child, const ResultBox& placed, const PlacementRecord&) override {
    m_breaks.After(child, placed);
  }

 private:
  SeriesBreaks& m_breaks;
};

}  // namespace

void MutableElementGroup::PlaceSeriesChoosingBreak(PlacementRecord& record, const ChildCursor::Aligner* aligner,
                                                   const std::function<void(size_t)>& cut) {
  PaginationContext& context = Context();
  PinGuard pin(context, this);
  // Break states live for this placement only; the group keeps them alive
  // for the sweeps meanwhile.
  SeriesBreaks breaks(context);
  struct Forget {
    SeriesBreaks*& breaks;
    ~Forget() { breaks = nullptr; }
  } forget{m_breaks};
  m_breaks = &breaks;
  // The group may leave the area without any of its children unless the
  // area must take something and nothing stands above the group.
  const bool may_empty = !record.MustTake();
  BreakObserver observer(breaks);
  SeriesBreaks::Choice choice;
  ResultBox placed;
  {
    PlacementStep step(record.result);
    PlaceSeriesChildren(record, aligner, &observer);
    placed.SetFlags(step.Box().Flags());
  }
  if (m_has_chosen_break) {
    // Placed again for the break an enclosing group chose inside it.
    m_has_chosen_break = false;
    if (breaks.CanRestore(m_chosen_break.state)) choice = m_chosen_break;
  } else if (m_outer_breaks != nullptr) {
    // An enclosing group that chooses its breaks chooses this one's too.
    m_outer_breaks->TakeNested(breaks, m_first_child, placed.PlacedWhole());
    m_outer_breaks = nullptr;
  } else if (!placed.PlacedWhole() && (record.flags & PlacementRecord::kBreaks) == 0) {
    // A break signal ends the area where it stands; a group that ended
    // leaves the break to what holds it.
    choice = breaks.Choose(record, m_first_child, may_empty);
  }
  if (choice.state < 0) return ReportStepOutcome(record, placed, this);
  CommitBreak(record, choice, aligner, cut);
}

void MutableElementGroup::CommitBreak(PlacementRecord& record, const SeriesBreaks::Choice& choice,
                                      const ChildCursor::Aligner* aligner, const std::function<void(size_t)>& cut) {
  iMutableElement* resume = m_breaks->Restore(choice.state, record);
  if (record.out != nullptr) cut(record.out->Ops().size());
  m_first_child = nullptr;
  m_overstack_node = m_overstack_tail = nullptr;
  bool kept = choice.kept_before;
  // A break inside a nested group: the group is placed again from where it
  // stood and breaks there, unless the break moves it whole.
  bool inner = false;
  if (auto* group = dynamic_cast<MutableElementGroup*>(resume); group != nullptr && m_breaks->IsNested(choice.state)) {
    const SeriesBreaks::Choice nested = m_breaks->NestedChoice(choice);
    inner = nested.lines > 0 || nested.kept_before;
    if (inner) group->SetChosenBreak(nested);
  }
  if (choice.lines > 0 || inner) {
    // The child keeps its first lines here and goes on after them.
    // A table keeps that many rows past those placed on earlier pages.
    if (auto* paragraph = dynamic_cast<MutableParagraph*>(resume)) paragraph->SetLineLimit(choice.lines);
    else if (MutableTable* table = SeriesBreaks::TableOf(resume))
      table->SetRowLimit(table->CurrentRow() + static_cast<UInt32>(choice.lines));
    m_first_child = resume;
    const Int32 before = record.used;
    PlacementStep lines(record.result);
    PlaceSeriesChildren(record, aligner);
    if (!lines.Box().CannotPlace() || record.used != before) kept = true;
  } else if (resume != nullptr) {
    // The child goes on whole in the next area, and what follows it.
    AppendToChain(resume);
  }
  if (!GoesOn()) ReportPlacedWhole(record);
  else if (kept) ReportContinues(record, this);
  else ReportNothingPlaced(record);
}

void MutableElementGroup::PlaceOverlaid(PlacementRecord& record, Int32 horizontal, Int32 vertical) {
  PinGuard pin(Context(), this);
  std::vector<iMutableElement*> children;
  for (iMutableElement* e = m_first_child; e != nullptr; e = e->MutableChildFor(&Context())) children.push_back(e);
  // Every child from the group's top, each into a result box of its own;
  // what is not placed whole goes to the carried chain and is placed again,
  // over the others, in the next area. Collections inside a child's
  // placement keep the children: the pinned group holds those still to
  // place in its child list and the rests in its chain.
  // The group keeps the boxes until all are placed: the alignments across
  // and down depend on the widest and the tallest of them.
  const bool move_across = CanPostPosition(m_horizontal_dir) && MovesAcross(horizontal);
  const bool move_down = CanPostPosition(m_vertical_dir);
  PageContentBuffer dropped;
  ResultBox holder(Context().PlacementBlocks(), record.out != nullptr ? *record.out : dropped);
  Clear(m_elements);
  DropSavedChildren drop{m_elements};
  // Down, the children's extents from the group's top combine by the
  // group's placement on that axis: laid over one another, whatever the
  // mode (but next-to, which is placed as a row), the tallest counts.
  BoxInsets extent;
  const Int32 down_mode = vertical >= kSeriesPlacementStart && vertical <= kSeriesPlacementEnd ? vertical
                                                                                               : kSeriesPlacementNone;
  BoxInsets across;  // from the group's left edge
  size_t index = 0;
  for (iMutableElement* child : children) {
    ResultBox box;
    box.BindPending(holder);
    PlacementRecord sub = record;
    sub.breaks = nullptr;
    sub.flags &= ~PlacementRecord::kBreaks;
    sub.out = box.Ops();
    PlaceChild(child, sub, box);
    record.flags |= sub.flags & (PlacementRecord::kPaginationError | 0x100u);
    // The next child is placed in this area whatever came of this one;
    // what one that did not fit drew is dropped with its box.
    if (box.CannotPlace()) {
      HandleNonPlacement(sub, box);
      continue;
    }
    if (box.Continues()) HandleOOBContent(sub, box);
    else m_first_child = child->MutableChildFor(&Context());
    const Int32 height = ClampLength(Int64{sub.used} - record.used);
    Int32 left = 0, right = 0;
    const bool draws_across = box.Ops()->HorizontalExtent(0, left, right);
    if (draws_across) MergeDrawnChild(across, record.x, left, right);
    BoxInsets reach;
    reach.outer.down = std::max<Int32>(0, height);
    box_geometry::CombineChildExtent(extent, kDown, reach, down_mode, false);
    SaveChildBox(box, index, height, false);
    SavedChild& saved = m_elements[index++];
    saved.left = left;
    saved.right = right;
    saved.across = draws_across;
  }
  const Int32 height = extent.outer.down;
  const Int32 bottom = ClampLength(Int64{record.used} + height);
  for (size_t i = 0; i < m_elements.size(); ++i) {
    SavedChild& o = m_elements[i];
    ResultBox& box = SavedChildForPositioning(o.m_box);
    IntVec2 pre_move;
    if (move_across && o.across) {
      BoxStepContext room;
      room.R[kRight] = ClampLength(across.outer.right);
      SideValues extent{};
      extent[kRight] = ClampLength(Int64{o.right} - o.left);
      const GroupChildAlignment moves = AlignGroupChild(horizontal, kRight, room, extent, SideValues{});
      pre_move.x = ClampLength(Int64{record.x} + moves.pre_move - o.left);
    }
    if (move_down) pre_move.y = DownPreMove(vertical, height, o.height);
    box.SetPreMove(pre_move);
    holder.PlaceIfPositioned(box);
  }
  const bool placed_any = !m_elements.empty();
  Clear(m_elements);
  record.used = bottom;
  // Every child was placed or carried: nothing is left in the list.
  m_first_child = nullptr;
  EndPlacement(record, placed_any);
}

void MutableElementGroup::KeepChildrenAlive() {
  KeepChainAlive(m_first_child);
  KeepChainAlive(m_overstack_node);
  KeepChainAlive(m_columns_start);
  if (m_breaks != nullptr) m_breaks->Keep();
}

namespace {

// A group's children side by side, through the shared child loop: each
// starts where the one before it ended across (the right edge of what it
// drew; one that draws nothing with a width takes the rest of the row), all
// at the row's top; the row is as tall as its tallest child. A child that
// continues sends its rest to the group's carried chain and the next child
// is placed beside it; one that does not fit at all ends the row, and it
// and the children after it go on in the next area. Each child draws into
// a result box of its own under the row's holder box; where the row aligns
// its children down, their place down waits for the row's height: the
// group saves the boxes, positions them once the row is placed and emits
// them then.
struct NextToChildNode : ChildLoopOutcome {
  using Result = ResultBox;

  PlacementRecord& record;
  PaginationContext& context;
  MutableElementGroup& group;
  iMutableElement*& first;  // the group's child list: the first child still to place
  ResultBox* holder = nullptr;  // null: nothing is drawn
  Int64 pen = 0;
  Int64 end = 0;
  Int32 height = 0;  // of the child placed last
  size_t next_index = 0;  // where the next saved box goes in the group's table

  iMutableElement* Make(iMutableElement* current, iMutableElement*) { return current; }
  void Place(iMutableElement* child, ResultBox& placed) {
    PlacementRecord cell = record;
    cell.x = static_cast<Int32>(std::clamp<Int64>(pen, -kUnbounded, kUnbounded));
    cell.width = static_cast<Int32>(std::clamp<Int64>(end - pen, 0, kUnbounded));
    cell.breaks = nullptr;
    cell.flags &= ~PlacementRecord::kBreaks;
    if (holder != nullptr) {
      placed.BindPending(*holder);
      cell.out = placed.Ops();
    }
    PlaceChild(child, cell, placed);
    record.flags |= cell.flags & (PlacementRecord::kPaginationError | 0x100u);
    height = ClampLength(Int64{cell.used} - record.used);
    if (placed.CannotPlace()) {
      // The loop ends here; what the child drew stays, unmoved.
      if (group.SavedCount() == 0) HandOverUnmoved(placed);
      else Keep(placed, next_index, true);
      return;
    }
    // The child reports how far down it reaches; the loop keeps the
    // largest as the row's height.
    placed.CarriedExtents().down = std::max(placed.CarriedExtents().down, height);
    PlacedChild(placed, child, context);
  }
  iMutableElement* NonPlacement(Result& r) {
    ChildLoopOutcome::NonPlacement(r);
    return group.HandleNonPlacement(record, r);
  }
  // The rest goes to the chain; the row goes on with the next child.
  iMutableElement* Split(Result& r) {
    placed_any = true;
    return group.HandleOOBContent(record, r);
  }
  UInt32 CrossAxis() const noexcept { return 1; }
  // Across the row the next child chains to this one; its content is at
  // its place across already.
  void Position(const Result& r, UInt32 axis) {
    if (axis != 0) return;
    Int32 left = 0, right = 0;
    const PageContentBuffer* ops = r.Ops();
    if (ops != nullptr && ops->HorizontalExtent(0, left, right)) pen = std::max<Int64>(pen, right);
    else pen = end;
  }
  void Save(Result& r, UInt32 index) {
    Advance(r);
    // Its place across is known now (its content stands where it was
    // drawn); the place down follows once the row is placed.
    if (holder != nullptr && r.HoldsBlock()) r.SetPreMove(kRight, 0);
    Keep(r, index, false);
  }
  void Emit(Result& r) {
    Advance(r);
    HandOverUnmoved(r);
  }
  // Once the row is placed: each saved child is moved down within the
  // row's height by the series placement and emitted.
  void PostPosition(Int32 row_height, Int32 placement) {
    for (size_t i = 0; i < group.SavedCount(); ++i) {
      MutableElementGroup::SavedChild& s = group.SavedAt(i);
      // The indexes of children handed on at once hold nothing.
      if (!s.saved) continue;
      ResultBox& box = SavedChildForPositioning(s.m_box);
      if (s.unmoved) {
        HandOverUnmoved(box);
        continue;
      }
      box.SetPreMove(kDown, DownPreMove(placement, row_height, s.height));
      holder->PlaceIfPositioned(box);
    }
  }
  void BeginTag() noexcept {}
  void EndTag() noexcept {}

 private:
  // A child placed whole hands the row on to the one after it (the
  // group's carry-over did so for one that continues).
  void Advance(const Result& r) {
    if (r.Continues()) return;
    first = r.Next();
    context.MaybeCollectMidPage();
  }
  void HandOverUnmoved(ResultBox& r) {
    if (holder == nullptr || !r.HoldsBlock()) return;
    r.FinalizeContent(false);
    holder->AddChildContent(r);
    r.Release();
  }
  // The group keeps the child's box (its block and outcome) until the
  // row's height is known.
  void Keep(ResultBox& r, size_t index, bool unmoved) {
    if (holder == nullptr || !r.HoldsBlock()) return;
    group.SaveChildBox(r, index, height, unmoved);
    next_index = index + 1;
  }
};

}  // namespace

void MutableElementGroup::PlaceNextTo(PlacementRecord& record, Int32 vertical) {
  PinGuard pin(Context(), this);
  std::optional<ResultBox> holder;
  if (record.out != nullptr) holder.emplace(Context().PlacementBlocks(), *record.out);
  Clear(m_elements);
  DropSavedChildren drop{m_elements};
  NextToChildNode node{{}, record, Context(), *this, m_first_child, holder ? &*holder : nullptr};
  node.pen = record.x;
  node.end = Int64{record.x} + record.width;
  NodePlacementState<iMutableElement> state;
  state.current = m_first_child;
  // Aligned down, a child's place on that axis waits for the row's height.
  state.deferred[1] = holder.has_value() && CanPostPosition(m_vertical_dir) && MovesAcross(vertical);
  state.position_now[1] = !state.deferred[1];
  // A row that is full goes on in the next area.
  while (state.current != nullptr && node.pen < node.end)
    if (!PlaceContentForNodeChild(node, state)) break;
  // The loop's current child is the first the row did not reach.
  if (state.current != nullptr) m_first_child = state.current;
  const Int32 row_height = std::max<Int32>(0, state.carried_down);
  if (holder) node.PostPosition(row_height, vertical);
  Clear(m_elements);
  record.used = ClampLength(Int64{record.used} + row_height);
  if (record.result != nullptr)
    record.result->CarriedExtents().down = std::max(record.result->CarriedExtents().down, row_height);
  EndPlacement(record, node.placed_any);
}

bool MutableElementGroup::ChoosesBreaks() const {
  // Only a single series down the area: columns and rows break otherwise.
  const auto* group = dynamic_cast<const iGroup*>(Source());
  return group != nullptr && group->GetAdvancedParagraphBreakingEnabled() &&
         ClampColumnCount(group->GetNumColumns()) <= 1 && group->GetVerticalPlacement() == kSeriesPlacementNextTo &&
         group->GetHorizontalPlacement() != kSeriesPlacementNextTo;
}

LaidOutElement* MutableElementGroup::Clone() {
  auto* copy =
      Context().Pools().Create<MutableElementGroup>(kPoolElementGroup, &Context(), nullptr, Source(), nullptr);
  PinGuard pin(Context(), copy);
  copy->m_first_child = CloneChain(m_first_child);
  copy->m_overstack_node = CloneChain(m_overstack_node);
  // The copy's tail stands where this chain's tail stands in its chain.
  copy->m_overstack_tail =
      ParallelLookup(m_overstack_node, copy->m_overstack_node, m_overstack_tail, NextLaidOut, NextLaidOut);
  copy->m_flushed_serial = m_flushed_serial;
  copy->m_had_overstack = m_had_overstack;
  copy->m_horizontal_dir = m_horizontal_dir;
  copy->m_vertical_dir = m_vertical_dir;
  copy->m_align[0] = m_align[0];
  copy->m_align[1] = m_align[1];
  copy->m_started = m_started;
  CopyLinksTo(copy);
  return copy;
}

// --- floats

MutableFloatingBox::MutableFloatingBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                                       const SimpleFloatingBox* source)
    : LaidOutElement(pool, context, previous, source), m_float(source) {}

bool MutableFloatingBox::HasSpecialAnchor() const { return m_float != nullptr && m_float->HasSpecialAnchor(); }

FloatPositionSettings MutableFloatingBox::PositionSettings() const {
  FloatPositionSettings s;
  const SimpleFloatingBox& f = *m_float;
  s.position[0] = f.GetXPosition();
  s.position[1] = f.GetYPosition();
  s.relative_offset[0] = f.GetXRelativeOffset();
  s.relative_offset[1] = f.GetYRelativeOffset();
  s.range[0] = f.GetHorizontalRange();
  s.range[1] = f.GetVerticalRange();
  s.alignment[0] = f.GetHorizontalAlignment();
  s.alignment[1] = f.GetVerticalAlignment();
  // x in the low byte, y in the high one.
  s.allow_negative[0] = (f.GetAllowsNegativeMovement() & 0xFF) != 0;
  s.allow_negative[1] = (f.GetAllowsNegativeMovement() >> 8) != 0;
  s.constrain[0] = (f.GetShouldConstrainToPage() & 0xFF) != 0;
  s.constrain[1] = (f.GetShouldConstrainToPage() >> 8) != 0;
  s.space_filling = f.GetSpaceFillingMode();
  // The last of the element's three unnamed switches lets the float be
  // kept in the content area.
  s.keep_in_content = f.GetThirdExtraFlag();
  s.page_spanning = f.GetIsPageSpanning();
  s.level_15 = Context().Options().GetCompatibilityLevel() >= 15;
  s.in_header_footer = m_in_header_footer;
  s.reserved_height = m_reserved_height;
  s.special_anchor = HasSpecialAnchor();
  // Document mode 3 lets a non-wrapping float leave the page downwards.
  if (Context().DocumentMode() == 3 && s.space_filling == 1) s.constrain[1] = false;
  return s;
}

FloatPosition MutableFloatingBox::PositionFloat(const FloatPageAreas& areas, Int32 width, Int32 height) const {
  // A float that wraps by its rectangle but carries an outline polygon is
  // aligned by the polygon's horizontal extent: the polygon is what shows.
  Int32 origin_x = 0, measured_width = width;
  const SimplePolygon& outline = m_float->GetBoundingPolygon();
  if (m_float->GetSecondExtraFlag() && outline.Vertices().count != 0) {
    const IntRect extent = outline.BoundingBox();
    origin_x = ClampLength(extent.x);
    measured_width = ClampLength(extent.width);
  }
  // The float's reference rectangles are read from the regions its areas
  // announce; content placed since may have announced its own.
  FloatManager& floats = Context().Floats();
  PublishPageAreas(areas, floats.RootBuffer());
  return PositionFloatContent(PositionSettings(), areas, floats, origin_x, 0, measured_width, height);
}

std::vector<std::pair<Int32, Int32>> MutableFloatingBox::RectangleOutline(Int32 x, Int32 y, Int32 w, Int32 h) {
  auto add = [](Int32 a, Int32 b) { return static_cast<Int32>(std::clamp<Int64>(Int64{a} + b, INT32_MIN, INT32_MAX)); };
  return {{x, y}, {add(x, w), y}, {add(x, w), add(y, h)}, {x, add(y, h)}};
}

void MutableFloatingBox::StartContent() {
  if (m_started) return;
  m_started = true;
  const iContentElement* first = m_float->ConstFirstChild();
  if (first == nullptr) return;
  if (dynamic_cast<const iBox*>(first) != nullptr) {
    // A box gives the float its size; its children go inside it.
    m_box = dynamic_cast<MutableBox*>(first->CreateMutable(nullptr, &Context()));
    if (m_box != nullptr) return;
  }
  m_content.Reset(first->CreateMutable(nullptr, &Context()));
}

void MutableFloatingBox::PlaceContent(PlacementRecord& record, Int32 x, Int32 y, Int32 width, Int32& height,
                                      bool forced, PageContentBuffer& out) {
  // A box places and draws itself, its content fitted to it as in the flow.
  if (m_box != nullptr) return m_box->PlaceAt(record, x, y, width, height, forced, out, this);
  PlacementRecord inner = record;
  inner.x = x;
  inner.y = y;
  inner.width = width;
  inner.height = height;
  inner.used = 0;
  inner.breaks = nullptr;
  inner.flags &= ~(PlacementRecord::kBreaks | PlacementRecord::kMayForce);
  if (forced) inner.flags |= PlacementRecord::kMayForce;
  inner.out = &out;
  m_content.PlaceAll(inner, Context(), this);
  height = inner.used;
}

bool MutableFloatingBox::WaitsForLaterPage() const {
  if (m_float == nullptr || m_float->GetIsPageSpanning()) return false;
  return Context().Floats().IsDeferred(static_cast<Int32>(m_float->Id()));
}

void MutableFloatingBox::Place(PlacementRecord& record) {
  if (m_float == nullptr) return ReportPlacedWhole(record);
  PinGuard pin(Context(), this);
  m_in_header_footer = (record.flags & PlacementRecord::kHeaderFooter) != 0;
  m_reserved_height = Context().ReservedHeight();
  FloatManager& floats = Context().Floats();
  const Int32 id = static_cast<Int32>(m_float->Id());
  const bool spanning = m_float->GetIsPageSpanning();
  // A float is placed once: not again once this page or an earlier one
  // took it (the rest of a page-spanning one goes on), nor while it waits
  // for the next (its carried copy takes the next page's top, and the
  // anchor that follows it there must not place it a second time). A
  // header's or footer's float is placed with its header or footer on
  // every page, and never waits for a later page (the later page's header
  // or footer places it itself).
  const bool repeats = m_every_page || m_in_header_footer;
  if (!repeats &&
      ((!spanning && (floats.PlacedOnEarlierPage(id) || floats.PlacedOnThisPage(id))) || floats.IsDeferred(id)))
    return ReportPlacedWhole(record);
  StartContent();
  if (m_box == nullptr && m_content.Current() == nullptr) return ReportPlacedWhole(record);

  FloatPageAreas areas = floats.PageAreas();
  areas.container = FloatAreaRect{record.x, record.y, std::max<Int32>(0, record.width),
                                  std::max<Int32>(0, record.height)};
  areas.here = static_cast<Int32>(std::min<Int64>(Int64{record.y} + record.used, kUnbounded));
  areas.page_number = Context().PageCounter();
  PublishPageAreas(areas, floats.RootBuffer());
  const FloatAreaRect width_limit = FloatAreaRectFor(m_float->GetHorizontalSizeLimit(), floats);
  const FloatAreaRect height_limit = FloatAreaRectFor(m_float->GetVerticalSizeLimit(), floats);
  const FloatPositionSettings settings = PositionSettings();
  const Int32 range = settings.range[1];
  const bool in_container = range == kAreaLine || range == kAreaLastElement || range == kAreaParagraph ||
                            range == kAreaColumn || range == kAreaParentContainer || range == kAreaTableCell;
  const FloatAreaRect& bounds = in_container ? areas.container : areas.page;
  const bool forced = record.MustTake() || repeats;

  // The size: a box's own (its width within the limit), else the limit's
  // width and the height the content takes.
  const auto* box = dynamic_cast<const iBox*>(m_float->ConstFirstChild());
  Int32 width = width_limit.w;
  Int32 height = height_limit.h;
  if (m_box != nullptr && box != nullptr) {
    width = std::clamp<Int32>(BoundedUnits(m_box->Settings().width), 0, width_limit.w);
    height = std::max<Int32>(0, BoundedUnits(m_box->Settings().height));
  }
  // The content is placed where its declared size puts it, and moved once
  // its final size is known.
  FloatPosition at = PositionFloat(areas, width, m_box != nullptr ? height : 0);
  auto room_below = [&](Int32 top) { return std::max<Int64>(0, Int64{bounds.y} + bounds.h - top); };
  // A float that waits for the next page is done with here.
  auto defer = [&](iMutableElement* carried) {
    floats.Defer(carried, id);
    ReportPlacedWhole(record);
  };
  // A box of its own height fits or waits before its content is placed;
  // other content is tried, from a copy kept for the next page.
  const bool sized = m_box != nullptr && box != nullptr &&
                     m_box->Settings().scalability_v != MutableBox::kBoxExpandToContents;
  if (!forced && sized && Int64{height} > room_below(at.y)) return defer(this);
  // A retry of this page found that the room the float takes pushes its
  // anchor past the page: it waits for the next page.
  if (!forced && floats.DeferredByRetry(id)) return defer(this);
  iMutableElement* fresh = forced || sized ? nullptr : Clone();
  PinGuard pin_fresh(Context(), fresh);
  PageContentBuffer content;
  if (m_box == nullptr) height = static_cast<Int32>(std::min<Int64>(height, room_below(at.y)));
  PlacementStep placed(record.result);
  {
    // Floats nested in one that positions them locally take its box as
    // their page, content area and column; the page's areas come back
    // after its content is placed.
    const FloatPageAreas page_areas = floats.PageAreas();
    if (m_float->GetPositionNestedFloatsLocally()) floats.SetPageAreas(LocalFloatAreas(at.x, at.y, width, height, areas));
    // What the float's content places is the float's own, not content
    // of the page that floats land on.
    const size_t placed_before = floats.PlacedBoxes().size();
    const size_t set_aside = m_every_page ? SIZE_MAX : floats.SetAsideOpeningFloat(id);
    PlaceContent(record, at.x, at.y, width, height, forced, content);
    floats.PutBackOpeningFloat(set_aside);
    floats.ForgetPlacedContentSince(placed_before);
    floats.SetPageAreas(page_areas);
  }
  placed.End();
  if (fresh != nullptr && (placed.Box().CannotPlace() || (placed.Box().Continues() && !spanning)))
    return defer(fresh);
  // How wide the float is counts for a measuring trial of the content it
  // stands in: a box by its own width, other content by how far its
  // drawing reaches. A float that fills the space beside it counts not.
  if (settings.space_filling != 1) {
    Int32 drawn = width;
    Int32 left = 0, right = 0;
    if (m_box == nullptr)
      drawn = content.HorizontalExtent(0, left, right)
                  ? static_cast<Int32>(std::clamp<Int64>(Int64{right} - std::min(left, at.x), 0, width))
                  : 0;
    Context().RaiseWidestFloat(drawn);
  }
  // The content becomes a block: where the final size puts the float is
  // its pre-move from where it was placed.
  FloatPosition final_at = PositionFloat(areas, width, height);
  bool known = false;
  {
    // The float manager decides where the float goes: a float it knows
    // from the pass it replays keeps its record there unless the rules
    // move it. Both coordinates are computed afresh here, so both apply.
    UInt32 kinds = 0;
    if (spanning) kinds |= FloatManager::kFloatPageSpanning;
    if (settings.space_filling == 1) kinds |= FloatManager::kFloatSpaceFilling;
    const UInt32 layer = m_float->GetIsBehindText() ? FloatManager::kBehindText : FloatManager::kOverText;
    const FloatManager::FloatAt placed_at =
        floats.PlaceFloatById(m_every_page ? IntHashMap::kEmptyKey : id,
                              FloatManager::Rect{final_at.x, final_at.y, width, height}, final_at.x, final_at.y,
                              layer, static_cast<UInt32>(settings.space_filling), 0x0101u,
                              static_cast<Int32>(m_float->GetZHeight()), kinds);
    final_at.x = placed_at.x;
    final_at.y = placed_at.y;
    known = placed_at.known;
  }
  // A float that text flows around is not laid over the content of the
  // floats already on the page: it goes down below them, edge by edge, as
  // far as its area lets it. Its record follows it. (A float a replayed
  // pass knows keeps the place its record decides.)
  if (!m_every_page && !known && settings.space_filling != 1 &&
      !FloatWithinReach(false, final_at.x, final_at.y, width, height, areas.content.x, areas.content.y,
                        areas.content.w, areas.content.h, settings.space_filling)) {
    const Int32 pushed = floats.PushBelowFloats(id, FloatManager::Rect{final_at.x, final_at.y, width, height}, 0,
                                                ClampLength(Int64{bounds.y} + bounds.h));
    if (pushed != final_at.y) {
      if (FloatManager::FloatPlacementRecord* r = floats.FindPlacementRecord(id)) {
        r->y = pushed;
        r->rect.y = pushed;
      }
      final_at.y = pushed;
    }
  }
  const Int32 pre_x = ClampLength(Int64{final_at.x} - at.x), pre_y = ClampLength(Int64{final_at.y} - at.y);
  const Int32 placed_x = at.x, placed_y = at.y;
  at = final_at;
  if (at.trailing_margin_range) floats.AddStateFlags(FloatManager::kTrailingMarginRange);
  if (at.content_range) floats.AddStateFlags(FloatManager::kContentRange);

  // In document mode 1 the first float of a page (or of a cell's part)
  // that text flows around has the page laid out again, opening with the
  // float, so that what comes before its anchor is laid out knowing it.
  // Not for measuring, nor for a header or footer, which are placed
  // before the body's attempts.
  const bool first_of_mode_1 = Context().DocumentMode() == 1 && !m_every_page &&
                               (record.flags & (PlacementRecord::kTrial | PlacementRecord::kHeaderFooter)) == 0 &&
                               (floats.StateFlags() & FloatManager::kHasFloats) == 0;
  // Text flows around the float unless its mode says it does not, or it
  // lies out of the content area's reach.
  const FloatManager::Rect rect{at.x, at.y, width, height};
  const FloatAreaRect& area = areas.content;
  const bool out_of_reach = FloatWithinReach(false, at.x, at.y, width, height, area.x, area.y, area.w, area.h,
                                             settings.space_filling);
  if (settings.space_filling == 1 || out_of_reach) {
    floats.AddNonWrappingFloat(rect);
  } else {
    FloatInsets distances;
    distances.left = m_float->GetExtraOuterPadding(0);
    distances.top = m_float->GetExtraOuterPadding(1);
    distances.right = m_float->GetExtraOuterPadding(2);
    distances.bottom = m_float->GetExtraOuterPadding(3);
    // A float with an outline polygon wraps text by it; one without wraps
    // by the shapes its own content takes up. The second of the element's
    // three unnamed switches asks for the float's rectangle instead: a box
    // child's placed rectangle becomes its outline. A box takes its whole
    // rectangle anyway, as a box in the flow does.
    std::vector<std::pair<Int32, Int32>> polygon;
    std::shared_ptr<const ContentBufferSink> shapes;
    if (!m_float->GetSecondExtraFlag()) {
      const PolygonVertexRange outline = m_float->GetBoundingPolygon().Vertices();
      for (UInt32 i = 0; i < outline.count; ++i) polygon.emplace_back(outline.first[i].x, outline.first[i].y);
      if (polygon.empty() && m_box == nullptr && distances.top <= 0 && distances.bottom <= 0)
        shapes = FloatManager::FloatContentShapes(content, placed_x, placed_y, width, height);
    } else if (m_box != nullptr) {
      polygon = RectangleOutline(0, 0, width, height);
    }
    floats.AddOutlinedFloat(rect, distances, polygon, shapes);
    // Positioned over what the area already holds (above where it was
    // met), and landing there on placed content (lines, boxes, pictures)
    // that its layers cut: the page is placed again with the float there
    // from the start. (A float of no area has nothing to flow around; what
    // was forced past the area's end is not content the float can make
    // room for; a float whose outline keeps clear of the lines asks for
    // nothing.)
    const Int64 used_bottom =
        std::min(Int64{record.y} + std::max<Int32>(0, record.used), Int64{record.y} + std::max<Int32>(0, record.height));
    const bool over_placed = record.used > 0 && width > 0 && height > 0 && Int64{rect.y} < used_bottom &&
                             Int64{rect.y} + height > record.y && Int64{rect.x} < Int64{record.x} + record.width &&
                             Int64{rect.x} + width > record.x &&
                             floats.FloatMeetsPlacedContent(IntRect{rect.x, rect.y, width, height});
    if (!m_every_page && (record.flags & PlacementRecord::kTrial) == 0)
      floats.NoteOpeningFloatPlaced(id, rect, distances, polygon, shapes);
    if ((over_placed && !m_every_page && (record.flags & PlacementRecord::kTrial) == 0) || first_of_mode_1)
      floats.NoteFloatOverPlacedContent(id, rect, distances, polygon, shapes);
  }

  if (!repeats) floats.NoteDocumentFloatPlaced(id);
  // The float as the flow records it ("&") around the float's own content
  // ("*"), in the layer it is drawn in.
  const std::string label = std::to_string(id);
  const std::string record_label = "<<&Float::" + label + ">>";
  const std::string box_label = "<<*Float::" + label + ">>";
  // The float's structure is one op of the page: drawn where it stands in
  // plain replays, inserted by the float manager when the page is written.
  PageContentBuffer out;
  const bool behind = m_float->GetIsBehindText();
  // A float of a decorative box is decorative as a whole: its record is
  // marked so, since the box's own placement (which marks a box in the
  // flow) is not the road of float content.
  const bool decorative = box != nullptr && box->TestBoxFlags(kBoxDecorative);
  out.BeginLayeredStructure(record_label, behind ? FloatManager::kBehindText : FloatManager::kOverText,
                            m_float->GetZHeight());
  if (decorative) out.BeginStructure(kDecorativeLabel);
  out.BeginStructure(box_label);
  out.AddBox(at.x, at.y, width, height, 2);
  // In document mode 1 the floats of a manager that clips them (a table
  // cell's) show only within its page area; below level 15 vertically
  // only from 36 pt above the float to 36 pt below it.
  const bool clipped = floats.ClipsFloats() && Context().DocumentMode() == 1 && settings.space_filling != 1;
  if (clipped) {
    const FloatAreaRect& page = floats.PageAreas().page;
    Int64 top = page.y, clip_height = std::max<Int32>(0, page.h);
    if (Context().Options().GetCompatibilityLevel() < 15) {
      top = Int64{at.y} - 1440;
      clip_height = Int64{height} + 2880;
    }
    UInt64 storage[3];
    auto push = std::make_shared<ContentBufferSink>();
    push->PushNamedClip(TextView(kCellFloatClipName, sizeof(kCellFloatClipName) - 1),
                        PackRectPath(0, 0, std::max<Int32>(0, page.w), ClampLength(clip_height), storage));
    out.AddRecordedContent(page.x, ClampLength(top), std::move(push));
  }
  out.AddBlock(pre_x, pre_y, std::move(content), width, height);
  if (clipped) {
    auto pop = std::make_shared<ContentBufferSink>();
    pop->PopClip(TextView(kCellFloatClipName, sizeof(kCellFloatClipName) - 1));
    out.AddRecordedContent(0, 0, std::move(pop));
  }
  out.EndStructure(box_label);
  if (decorative) out.EndStructure(kDecorativeLabel);
  out.EndStructure(record_label);
  const Int32 layer = behind ? FloatManager::kBehindText : FloatManager::kOverText;
  record.out->AddFloat(std::make_shared<PlacedFloat>(repeats ? -1 : id,
                                                     PageContentBuffer::LayerKey(layer, m_float->GetZHeight()),
                                                     settings.space_filling != 1),
                       std::move(out));
  // The rest of a page-spanning float goes on at the top of the next page;
  // what a float of fixed size cannot hold is not shown.
  if (!placed.Box().PlacedWhole() && spanning && !repeats) floats.Defer(this, id);
  ReportPlacedWhole(record);
}

LaidOutElement* MutableFloatingBox::Clone() {
  auto* copy = Context().Pools().Create<MutableFloatingBox>(kPoolFloatingBox, &Context(), nullptr, m_float);
  PinGuard pin(Context(), copy);
  copy->m_box = dynamic_cast<MutableBox*>(CloneMutablePart(m_box));
  copy->m_content.CloneFrom(m_content);
  copy->m_started = m_started;
  copy->m_every_page = m_every_page;
  CopyLinksTo(copy);
  return copy;
}

// --- footnote references

MutableReference::MutableReference(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                                   const iReference* source)
    : LaidOutElement(pool, context, previous, source), m_reference(source) {}

bool MutableReference::IsTextContent() const { return m_reference != nullptr && m_reference->IsTextContent(); }

void MutableReference::Place(PlacementRecord& record) {
  PaginationContext& context = Context();
  const PaginationContext::NoteNumbering before = context.SaveNoteNumbering();
  const bool fresh = m_number == 0;
  if (fresh) {
    // The first use of a numbering scope names the section whose columns
    // the note area takes.
    context.CountReferenceUse();
    const Int32 number = context.NextFootnoteNumber();
    const iContentElement* mark = m_reference != nullptr ? m_reference->ConstFirstChild() : nullptr;
    if (mark == nullptr) {
      if (record.out != nullptr) record.out->AddFootnoteReference(m_reference, number);
      return ReportPlacedWhole(record);
    }
    m_number = number;
    m_mark.Reset(mark->CreateMutable(nullptr, &context));
  }
  // The mark shows the reference's own number; it draws into a block that
  // joins the area only when something of it was placed.
  context.SetCurrentFootnoteNumber(m_number);
  ResultBox placed;
  PageContentBuffer dropped;
  ChildBlock drawing(context.PlacementBlocks(), record.out != nullptr ? *record.out : dropped, placed);
  PlacementRecord inside = record;
  inside.out = drawing.Ops();
  inside.result = &placed;
  m_mark.PlaceAll(inside, context, this);
  record.flags |= inside.flags & (PlacementRecord::kPaginationError | 0x100u | PlacementRecord::kBreaks);
  if (placed.CannotPlace()) {
    // Tried again whole in the next area: the number is given back.
    if (fresh) {
      context.RestoreNoteNumbering(before);
      m_number = 0;
      m_mark.Reset(nullptr);
    }
    return ReportShortfall(record, placed.Shortfall().x, placed.Shortfall().y);
  }
  record.used = inside.used;
  if ((placed.Flags() & ResultBox::kToleratedOverflow) != 0) ReportToleratedOverflow(record);
  if (fresh && record.out != nullptr) record.out->AddFootnoteReference(m_reference, m_number);
  drawing.HandOver();
  if (placed.Continues()) return ReportContinues(record, this);
  m_number = 0;
  ReportPlacedWhole(record);
}

void MutableReference::SerializeElement(iTreeSerializer& s) const {
  if (m_reference != nullptr) m_reference->Serialize(s, 0);
}

LaidOutElement* MutableReference::Clone() {
  auto* copy = Context().Pools().Create<MutableReference>(kPoolReference, &Context(), nullptr, m_reference);
  PinGuard pin(Context(), copy);
  copy->m_number = m_number;
  copy->m_mark.CloneFrom(m_mark);
  CopyLinksTo(copy);
  return copy;
}

// --- flexible spaces and links

std::optional<Int32> FlexibleSpaceWidth(Int32 room, Int32 minimum, Int32 maximum, bool no_wrap) noexcept {
  const Int32 magnitude = room == INT32_MIN ? INT32_MAX : std::abs(room);
  if (room < minimum) {
    if (!no_wrap) return std::nullopt;
    return std::min(magnitude, maximum);
  }
  return std::min(no_wrap ? magnitude : room, maximum);
}

namespace {
// The link signals into a page buffer: the structure markers as they come,
// the signal texts at the link's place on the line.
class LinkSignalsToBuffer final : public NullContentStream {
 public:
  LinkSignalsToBuffer(PageContentBuffer& out, Int32 x, Int32 y) : m_out(out), m_x(x), m_y(y) {}
  void BeginStructure(TextView marker) override { m_out.BeginStructure(marker.Ref().ToStdString()); }
  void EndStructure(TextView marker) override { m_out.EndStructure(marker.Ref().ToStdString()); }
  void OnTextSignal(TextView text) override { m_out.AddText(m_x, m_y, text.Ref().ToStdString()); }

 private:
  PageContentBuffer& m_out;
  Int32 m_x, m_y;
};
}  // namespace

void BeginPlacedLink(UInt32 serial, const std::string& target, Int32 x, Int32 y, PageContentBuffer& out) {
  LinkSignalsToBuffer to(out, x, y);
  WriteLinkStart(StringRef(target), serial, to);
}

void EndPlacedLink(UInt32 serial, const std::string& target, Int32 x, Int32 y, PageContentBuffer& out) {
  LinkSignalsToBuffer to(out, x, y);
  WriteLinkEnd(StringRef(target), serial, to);
}

FlexibleSpace::FlexibleSpace(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                             const iContentElement* source, Settings settings)
    : LaidOutElement(pool, context, previous, source), m_settings(std::move(settings)) {
  SetExtents(m_settings.minimum, m_settings.maximum);
}

void FlexibleSpace::SetExtents(Int32 minimum, Int32 maximum) noexcept {
  m_settings.minimum = std::clamp<Int32>(minimum, -kUnbounded, kUnbounded);
  m_settings.maximum = std::clamp<Int32>(maximum, -kUnbounded, kUnbounded);
}

void FlexibleSpace::SetStoredInsets(Int32 before, Int32 after) noexcept {
  m_use_stored_insets = true;
  m_inset_before = std::clamp<Int32>(before, -kUnbounded, kUnbounded);
  m_inset_after = std::clamp<Int32>(after, -kUnbounded, kUnbounded);
}

void FlexibleSpace::Place(PlacementRecord& record) {
  if (!m_use_stored_insets) {
    // What its style needs across the line under the paragraph's spacing:
    // before the baseline (above it) and after it.
    const iTextStyle* style = m_settings.style != nullptr ? m_settings.style : m_settings.reference_style;
    const std::pair<Int32, Int32> box =
        style != nullptr ? Context().LineMeasurer().LineBox(style) : std::pair<Int32, Int32>{0, 0};
    LineInsetInputs in;
    in.baseline_offset = style != nullptr ? style->GetVerticalPositionAdjustment() : 0.0;
    in.spacing = m_settings.spacing;
    in.ascent = box.first;
    in.descent = box.second;
    in.document_mode = Context().DocumentMode();
    const LineInsets insets = LineHeightInsets(in);
    m_inset_before = insets.Before(kDown);
    m_inset_after = insets.After(kDown);
  }
  const std::optional<Int32> width = FlexibleSpaceWidth(record.width, m_settings.minimum, m_settings.maximum,
                                                        (record.flags & PlacementRecord::kNoWrap) != 0);
  if (!width.has_value()) {
    m_width = 0;
    return ReportNothingPlaced(record);
  }
  m_width = std::max<Int32>(0, *width);
  if ((record.flags & PlacementRecord::kTrial) != 0 || record.out == nullptr) return ReportPlacedWhole(record);
  const Int32 x = record.x;
  const Int32 baseline = static_cast<Int32>(std::min<Int64>(Int64{record.y} + record.used + m_inset_before, kUnbounded));
  BeginPlacedLink(Serial(), m_settings.link, x, baseline, *record.out);
  if (m_settings.tab && Context().Options().GetShowFormattingMarks()) {
    const iTextStyle* style = m_settings.reference_style != nullptr ? m_settings.reference_style : m_settings.style;
    auto mark = std::make_shared<ContentBufferSink>();
    EmitTabMark(*mark, style != nullptr ? style->GetFontSize() : 12.0, m_width, true);
    record.out->AddRecordedContent(x, baseline, std::move(mark));
  }
  EndPlacedLink(Serial(), m_settings.link, x, baseline, *record.out);
  return ReportPlacedWhole(record);
}

LaidOutElement* FlexibleSpace::Clone() {
  // A copy keeps whether it uses stored insets, with the insets cleared.
  auto* copy = Context().Pools().Create<FlexibleSpace>(kPoolFlexibleSpace, &Context(), nullptr, Source(), m_settings);
  copy->m_use_stored_insets = m_use_stored_insets;
  copy->m_extra_flags = m_extra_flags;
  CopyLinksTo(copy);
  return copy;
}

// --- callbacks, markers and indirect streams

void MutableCallbackElement::Place(PlacementRecord& record) {
  if (m_callback) m_callback->OnPlaced(Context());
  return ReportPlacedWhole(record);
}

LaidOutElement* MutableCallbackElement::Clone() {
  auto* copy = Context().Pools().Create<MutableCallbackElement>(kPoolCallbackElement, &Context(), nullptr, Source(),
                                                                m_callback);
  CopyLinksTo(copy);
  return copy;
}

void FootnoteStartCallback::OnPlaced(iPaginationContext& context) {
  // The counter that gives references their numbers is left alone: the
  // note's reference took its number when it was placed.
  if (auto* pagination = dynamic_cast<PaginationContext*>(&context)) pagination->SetCurrentFootnoteNumber(m_number);
}

void MutableMetaNode::Place(PlacementRecord& record) {
  // Measuring placements write nothing that lasts.
  if (!m_marker.empty() && record.out != nullptr && (record.flags & PlacementRecord::kTrial) == 0)
    record.out->AddText(record.x, record.y + record.used, m_marker);
  return ReportPlacedWhole(record);
}

LaidOutElement* MutableMetaNode::Clone() {
  auto* copy = Context().Pools().Create<MutableMetaNode>(kPoolMetaNode, &Context(), nullptr, Source(), m_marker);
  CopyLinksTo(copy);
  return copy;
}

MutableIndirectContentStream::MutableIndirectContentStream(ObjectPool* pool, PaginationContext* context,
                                                           iMutableElement* previous, const iContentElement* source)
    : LaidOutElement(pool, context, previous, source), m_stream(dynamic_cast<const IndirectContentStream*>(source)) {}

void MutableIndirectContentStream::PlacePiece(PaginationContext::IndirectStreamState& state, UInt32 number,
                                             PlacementRecord& area) {
  StreamContentCache& cache = Context().StreamContent();
  m_placing.Reset(cache.At(number));
  state.busy = true;
  struct Done {
    MutableIndirectContentStream& self;
    PaginationContext::IndirectStreamState& state;
    StreamContentCache& cache;
    UInt32 number;
    ~Done() {
      cache.Set(number, self.m_placing.Current());
      self.m_placing.Reset(nullptr);
      state.busy = false;
    }
  } done{*this, state, cache, number};
  ++area.depth;
  m_placing.PlaceAll(area, Context(), this);
  --area.depth;
}

iMutableElement* MutableIndirectContentStream::GetStreamContent(PaginationContext& context) {
  return context.StreamContent().GetStreamContent(m_stream->StreamIndex(), [&]() -> iMutableElement* {
    // The content is the content root of the chain's last stream: a group
    // is laid out as the chain's content; a stream that holds its content
    // without a group (built directly, not wrapped) lays out its children.
    const IndirectContentStream* last = m_stream->Head() != nullptr ? m_stream->Head() : m_stream;
    for (UInt32 guard = 0; last->NextStream() != nullptr && guard < kMaxMembers; ++guard) last = last->NextStream();
    iContentNode* root = IndirectContentStream::ResolveContentRoot(const_cast<IndirectContentStream*>(last));
    const iContentElement* content = root;
    if (!IsOfKind(root->TypeMask(), TypeMask::kGroup)) content = root->ConstFirstChild();
    return content != nullptr ? content->CreateMutable(nullptr, &context) : nullptr;
  });
}

void MutableIndirectContentStream::Place(PlacementRecord& record) {
  if (m_stream == nullptr) return ReportPlacedWhole(record);
  PaginationContext& context = Context();
  const IndirectContentStream* head = m_stream->Head() != nullptr ? m_stream->Head() : m_stream;
  const UInt32 ordinal = m_stream->Head() != nullptr ? m_stream->OrderOrCount() : 0;
  PaginationContext::IndirectStreams& streams = context.Streams();
  const UInt32 number = head->StreamIndex();
  auto found = streams.find(number);
  if (found == streams.end()) {
    // First use: the content is laid out once for the whole chain.
    PaginationContext::IndirectStreamState fresh;
    fresh.slots.resize(std::clamp<UInt32>(head->OrderOrCount(), 1, kMaxMembers));
    GetStreamContent(context);
    found = streams.emplace(number, std::move(fresh)).first;
  }
  PaginationContext::IndirectStreamState& state = found->second;
  // A member whose place lies past the chain's slots has no piece: it
  // counts as placed; so does one met inside its own chain's content.
  if (state.busy || ordinal >= state.slots.size() || state.slots[ordinal].placed) return ReportPlacedWhole(record);
  PaginationContext::IndirectStreamSlot& own = state.slots[ordinal];
  own.page = context.PageCounter();
  own.x = record.x;
  own.y = record.y + record.used;
  own.width = record.width;
  own.height = std::max<Int32>(0, record.Remaining());

  for (size_t i = 0; i < state.slots.size(); ++i) {
    PaginationContext::IndirectStreamSlot& slot = state.slots[i];
    if (slot.placed) continue;
    if (slot.promised) {
      // A later member met first on this page: its piece goes into the area
      // it kept. On another page the area is gone and the member has none.
      if (slot.page == context.PageCounter() && record.out != nullptr) {
        PlacementRecord kept = record;
        kept.x = slot.x;
        kept.y = slot.y;
        kept.width = slot.width;
        kept.height = slot.height;
        kept.used = 0;
        kept.flags &= ~(PlacementRecord::kMayForce | PlacementRecord::kBreaks);
        kept.breaks = nullptr;
        PlacePiece(state, number, kept);
      }
      slot.placed = true;
      slot.promised = false;
      continue;
    }
    if (i < ordinal) {
      // An earlier member has not had its piece: this one keeps its area.
      own.promised = true;
      return ReportPlacedWhole(record);
    }
    if (i > ordinal) return ReportPlacedWhole(record);
    PlacementRecord area = record;
    area.breaks = nullptr;
    PlacePiece(state, number, area);
    record.used = area.used;
    record.flags |= area.flags & (PlacementRecord::kPaginationError | 0x100u);
    slot.placed = true;
  }
  // Every member had its piece: a later use starts afresh.
  streams.erase(number);
  context.StreamContent().Drop(number);
  return ReportPlacedWhole(record);
}

void MutableIndirectContentStream::SerializeElement(iTreeSerializer& s) const {
  if (Source() != nullptr) Source()->Serialize(s, 0);
}

LaidOutElement* MutableIndirectContentStream::Clone() {
  auto* copy =
      Context().Pools().Create<MutableIndirectContentStream>(kPoolIndirectContentStream, &Context(), nullptr, Source());
  CopyLinksTo(copy);
  return copy;
}

// --- page fields

MutablePageField::MutablePageField(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                                   const PageFieldElement* source)
    : LaidOutElement(pool, context, previous, source), m_field(source) {}

void MutablePageField::Place(PlacementRecord& record) {
  const Int32 top = record.y + record.used;
  if (record.used + PageFieldElement::kLineHeight > record.height && !record.MustTake())
    return ReportNothingPlaced(record);
  const std::string text = PageFieldText(m_field->FieldType(), m_field->OwnText(), m_field->NumberFormat(), Context(),
                                         m_field->TextProvider());
  record.out->AddText(record.x, top, text);
  // With glyph output the field's text is drawn too, in the default face.
  if (PageTextFonts* fonts = Context().TextFonts())
    fonts->AddTextGlyphs(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, record.x, top,
                         *record.out);
  record.used += PageFieldElement::kLineHeight;
  return ReportPlacedWhole(record);
}

LaidOutElement* MutablePageField::Clone() {
  auto* copy = Context().Pools().Create<MutablePageField>(kPoolDynamicElement, &Context(), nullptr, m_field);
  CopyLinksTo(copy);
  return copy;
}

// --- sections

MutableSection::MutableSection(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                               const DocumentSection* source)
    : LaidOutElement(pool, context, previous, source), m_section(source) {
  m_description.Assign(context->Description().DescriptionFor(source));
  if (source != nullptr) {
    const Int32 kind = source->HeaderFooterKind();
    m_role = kind == kHeader ? kHeaderRole : kind == kFooter ? kFooterRole : kBody;
  }
  SetFirstPage(1);
}

void MutableSection::SetFirstPage(Int32 actual) noexcept {
  m_first_actual_page = actual;
  const Int32 first = m_description.GetFirstPageNumber();
  m_first_display_page = first != SimpleSectionDescription::kUnsetPageNumber ? first : actual;
}

void MutableSection::SetFirstPage(Int32 actual, Int32 break_kind, Int32 page_index) noexcept {
  m_first_actual_page = actual;
  SectionStart s;
  s.actual = actual;
  s.break_kind = break_kind;
  s.start_number = m_description.GetFirstPageNumber();
  s.shown = Context().DisplayPageNumber();
  s.at = Context().PageCounter();
  s.page_index = page_index;
  if (m_section != nullptr) {
    s.headers_differ = m_section->HeaderFooterSection(kHeader, kOddPages) != m_section->HeaderFooterSection(kHeader, kEvenPages);
    s.footers_differ = m_section->HeaderFooterSection(kFooter, kOddPages) != m_section->HeaderFooterSection(kFooter, kEvenPages);
  }
  s.keep_parity = Context().Options().GetKeepPageNumberParity();
  s.parity_switch = Context().ParitySwitch();
  m_first_display_page = SectionDisplayFirstPage(s);
}

void MutableSection::Place(PlacementRecord& record) {
  PinGuard pin(Context(), this);
  if (!m_started) {
    m_started = true;
    Context().StartSectionPlacement();
    const iContentElement* first = m_section != nullptr ? m_section->ConstFirstChild() : nullptr;
    m_content.Reset(first != nullptr ? first->CreateMutable(nullptr, &Context()) : nullptr);
  }
  m_columns = BuildColumns(m_section != nullptr ? m_section->GetColumns() : ColumnsView{}, record.width);
  m_used_height = 0;
  if (m_content.Current() == nullptr && m_pending_notes.empty()) {
    m_content_done = true;
    return ReportPlacedWhole(record);
  }
  if (m_balance && m_columns.size() >= 2 && (record.flags & PlacementRecord::kTrial) == 0) return PlaceBalanced(record);
  PlaceColumns(record, record.height - record.used, record.out);
}

void MutableSection::PlaceColumns(PlacementRecord& record, Int32 column_height, PageContentBuffer* out) {
  // A section that starts below what earlier sections placed on the page
  // is not at the top of its area: its columns start at that offset, so
  // that the space before its first paragraph is kept.
  const Int32 offset = std::max<Int32>(0, record.used);
  const bool may_force = record.MustTake();
  Int32 used = 0;
  bool placed_any = false;
  m_content_done = false;
  // In older documents of mode 1 each column of a body section holds the
  // footnotes of the references placed in it, at its bottom; notes that do
  // not fit open the next column.
  iColumnNotePlacer* notes = m_role == kBody && (record.flags & PlacementRecord::kTrial) == 0 &&
                                     Context().NotesPerColumn()
                                 ? Context().ColumnNotes()
                                 : nullptr;
  for (const ResolvedColumn& c : m_columns) {
    if (m_content.Current() == nullptr && (notes == nullptr || m_pending_notes.empty())) {
      m_content_done = true;
      break;
    }
    PlacementRecord column = record;
    column.x = record.x + c.x;
    column.y = record.y;
    column.width = c.width;
    column.height = static_cast<Int32>(std::min<Int64>(Int64{offset} + column_height, kUnbounded));
    column.used = offset;
    column.out = out;
    if (may_force) column.flags |= PlacementRecord::kMayForce;
    else column.flags &= ~PlacementRecord::kMayForce;
    if (m_columns.size() > 1) column.breaks = nullptr;
    column.flags &= ~PlacementRecord::kBreaks;
    if (notes != nullptr) {
      // The column's room below what the page holds; its content is placed
      // in the room the notes leave, and the last placement kept counts.
      PlacementRecord room = column;
      room.y = static_cast<Int32>(std::min<Int64>(Int64{column.y} + offset, kUnbounded));
      room.used = 0;
      room.height = column_height;
      bool content_placed = false, cannot_place = false, placed_whole = false;
      PlacementRecord last = column;
      const iColumnNotePlacer::ContentPlacer place = [&](iMutableElement*& chain, const PlacementRecord& shrunk,
                                                         PageContentBuffer& into) {
        PlacementRecord attempt = column;
        attempt.height = static_cast<Int32>(std::min<Int64>(Int64{offset} + std::max<Int32>(0, shrunk.height), kUnbounded));
        attempt.out = &into;
        if ((shrunk.flags & PlacementRecord::kMayForce) == 0) attempt.flags &= ~PlacementRecord::kMayForce;
        ResultBox box;
        attempt.result = &box;
        ChildCursor cursor;
        cursor.Reset(chain);
        cursor.PlaceAll(attempt, Context(), this);
        chain = cursor.Current();
        content_placed = true;
        cannot_place = box.CannotPlace();
        placed_whole = box.PlacedWhole();
        last = attempt;
        last.result = nullptr;
        return attempt.used - offset;
      };
      // The rounds restart the column from copies of a chain that starts
      // here: a copy of the content's current element heads it.
      iMutableElement* chain = CloneMutablePart(m_content.Current());
      ChainPin keep_chain(Context(), chain);
      const bool had_notes = !m_pending_notes.empty();
      const bool notes_shown = notes->PlaceColumnWithFootnotes(room, chain, m_pending_notes, place, *out);
      m_content.Reset(chain);
      if (content_placed) {
        column.flags = last.flags;
        column.used = last.used;
      }
      record.flags |= column.flags & (PlacementRecord::kPaginationError | 0x100u);
      used = std::max(used, column.used - offset);
      // Notes stand at the bottom of the column's room: what follows on
      // the page starts below them.
      if (notes_shown) used = std::max(used, column_height);
      if ((content_placed && !cannot_place) || had_notes) placed_any = true;
      const bool content_ended = chain == nullptr || (content_placed && placed_whole);
      if (content_ended && m_pending_notes.empty()) {
        m_content.Reset(nullptr);
        m_content_done = true;
        break;
      }
      if (content_ended) m_content.Reset(nullptr);
      if ((column.flags & PlacementRecord::kBreakPage) != 0) break;
      continue;
    }
    ResultBox placed;
    column.result = &placed;
    if (m_role == kFooterRole) PlaceFooter(column);
    else m_content.PlaceAll(column, Context(), this);
    record.flags |= column.flags & (PlacementRecord::kPaginationError | 0x100u);
    used = std::max(used, column.used - offset);
    if (!placed.CannotPlace()) placed_any = true;
    if (placed.PlacedWhole()) {
      m_content_done = true;
      break;
    }
    if ((column.flags & PlacementRecord::kBreakPage) != 0) break;  // the rest of the section starts the next page
  }
  // Notes left for a next column the page does not have carry the section
  // on to the next page.
  if (m_content.Current() == nullptr && (notes == nullptr || m_pending_notes.empty())) m_content_done = true;
  m_used_height = used;
  record.used += used;
  if (m_content_done) ReportPlacedWhole(record);
  else if (placed_any) ReportContinues(record, this);
  else ReportNothingPlaced(record);
}

void MutableSection::PlaceFooter(PlacementRecord& column) {
  PaginationContext& context = Context();
  // Measured, the footer keeps to the bottom of its room, which shows
  // where it starts; once that is recorded it is placed from there down.
  const bool measured = context.RecordedFooterTop() == 0;
  MutableBox* box = MutableBox::MakeFrame(context, measured ? kAlignmentEnd : kAlignmentBegin);
  PinGuard pin(context, box);
  m_footer_box = box;
  box->SetContent(m_content.Current());
  const Int32 top = static_cast<Int32>(std::min<Int64>(Int64{column.y} + std::max<Int32>(0, column.used), kUnbounded));
  const Int32 room_height = std::max<Int32>(0, column.height - std::max<Int32>(0, column.used));
  Int32 height = room_height;
  // The box stands over the column's room and grows with a footer taller
  // than the room: a footer is never cut. Nothing in it is forced either;
  // what it refuses shows in the box's outcome.
  const Int32 room = column.height;
  column.height = kUnbounded;
  box->PlaceAt(column, column.x, top, column.width, height, false, *column.out, box);
  column.height = room;
  ResultBox& placed = *column.result;
  if (placed.Continues() && box->EndedByBreak()) {
    // A footer is the one area of its page: a break in it ends it there.
    box->SetContent(nullptr);
    ReportPlacedWhole(column);
  }
  placed.SetPlaced(box);
  // A box that took nothing of its content would follow itself.
  placed.SetNext(placed.CannotPlace() ? box : nullptr);
  m_footer_box = nullptr;
  if (placed.Next() == box)
    throw LayoutAssertException("(box.Next() != m_footer_box)", __LINE__, kSectionPlacementSource, "PlaceFooter",
                                "box.Next() != m_footer_box");
  if (placed.Continues() || placed.Continuation() != nullptr)
    throw LayoutAssertException("(!box.HasOverstackNext())", __LINE__, kSectionPlacementSource, "PlaceFooter",
                                "!box.HasOverstackNext()");
  m_content.Reset(box->Content());
  m_footer_extent = box->ContentHeight();
  // Measured, the box keeps its bottom at the room's: a footer taller than
  // the room reaches above it.
  const Int64 start = measured && m_footer_extent > room_height ? Int64{top} + room_height - m_footer_extent
                                                           : Int64{top} + box->ContentShift();
  m_footer_top = static_cast<Int32>(std::clamp<Int64>(start, -kUnbounded, kUnbounded));
  const Int64 bottom = Int64{m_footer_top} + m_footer_extent;
  column.used = static_cast<Int32>(std::clamp<Int64>(bottom - column.y, 0, kUnbounded));
}

void MutableSection::PlaceBalanced(PlacementRecord& record) {
  PaginationContext& context = Context();
  ChildCursor snapshot;
  snapshot.CloneFrom(m_content);
  ChainPin keep_snapshot(context, snapshot.Current());
  const FloatManager::State floats = context.Floats().Snapshot();
  const PaginationContext::Counters counters = context.SaveCounters();
  std::vector<iMutableElement*> notes_snapshot;
  for (iMutableElement* n : m_pending_notes) notes_snapshot.push_back(CloneList(n));
  std::vector<std::unique_ptr<ChainPin>> keep_notes;
  for (iMutableElement* n : notes_snapshot) keep_notes.push_back(std::make_unique<ChainPin>(context, n));
  auto restore = [&] {
    context.Floats().Restore(floats);
    context.RestoreCounters(counters);
    m_content.CloneFrom(snapshot);
    m_pending_notes.clear();
    for (iMutableElement* n : notes_snapshot) m_pending_notes.push_back(CloneList(n));
  };

  // Measure the content in one column of the widest width, unbounded.
  Int32 widest = 0, total_width = 0;
  for (const ResolvedColumn& c : m_columns) {
    widest = std::max(widest, c.width);
    total_width += c.width;
  }
  std::vector<Int32> breaks;
  PageContentBuffer scratch;
  PlacementRecord measure = record;
  measure.y = record.y + record.used;
  measure.used = 0;
  measure.width = widest;
  measure.height = kUnbounded;
  measure.flags |= PlacementRecord::kTrial;
  measure.breaks = &breaks;
  measure.out = &scratch;
  ResultBox measured;
  measure.result = &measured;
  m_content.PlaceAll(measure, context, this);
  restore();
  {
    // The lines' break hints of the measured content, measured from the
    // column's top.
    std::vector<Int32> hinted;
    ParaBreakPositionsCollector collector(
        hinted, 0, static_cast<Int32>(std::clamp<Int64>(-static_cast<Int64>(measure.y), INT32_MIN, INT32_MAX)));
    scratch.Replay(collector);
    breaks.insert(breaks.end(), hinted.begin(), hinted.end());
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  }
  const Int32 total = measure.used;
  if (!breaks.empty() && breaks.back() == total) breaks.pop_back();
  Int32 target = BalancedHeight(total, breaks, static_cast<Int32>(m_columns.size()));
  if (target <= 0) target = total;
  const Int32 available = record.height - record.used;
  for (Int32 round = 0; round < 64 && target < available; ++round) {
    PageContentBuffer attempt;
    PlacementRecord trial = record;
    ResultBox tried;
    trial.result = &tried;
    PlaceColumns(trial, target, &attempt);
    if (tried.PlacedWhole()) {
      trial.result = record.result;
      record = trial;
      record.out->Append(attempt);
      return ReportPlacedWhole(record);
    }
    restore();
    const Int32 grow = total_width > 0 ? static_cast<Int32>(static_cast<Int64>(total - target) * widest / total_width) : 0;
    target += std::max<Int32>(100, grow);
  }
  PlaceColumns(record, available, record.out);
}

LaidOutElement* MutableSection::Clone() {
  auto* copy = Context().Pools().Create<MutableSection>(kPoolSection, &Context(), nullptr, m_section);
  PinGuard pin(Context(), copy);
  copy->m_description.Assign(m_description);
  copy->m_content.CloneFrom(m_content);
  copy->m_started = m_started;
  copy->m_content_done = m_content_done;
  copy->m_balance = m_balance;
  copy->m_page_index_adjusted = m_page_index_adjusted;
  copy->m_role = m_role;
  copy->m_first_actual_page = m_first_actual_page;
  copy->m_first_display_page = m_first_display_page;
  copy->m_pages_placed = m_pages_placed;
  copy->m_start_offset = m_start_offset;
  copy->m_used_height = m_used_height;
  copy->m_columns = m_columns;
  copy->m_footer_extent = m_footer_extent;
  copy->m_footer_top = m_footer_top;
  for (iMutableElement* n : m_pending_notes) copy->m_pending_notes.push_back(CloneList(n));
  CopyLinksTo(copy);
  return copy;
}

}  // namespace Layout
}  // namespace zel
