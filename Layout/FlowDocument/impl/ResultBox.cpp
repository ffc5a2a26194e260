/*
 * Runs the life of a box's content block: it is allocated in a PromiseStream, tied to a parent's
 * block or output, positioned, finished, handed to the parent and given back. A block either
 * writes to a content handler or, when PlacementOps() is not null, collects its content in a
 * PageContentBuffer list, and many methods branch on that. A child may be attached while still
 * open, or stay pending until it is complete and AddChildContent takes it. The box names its block
 * by the handle m_content, which is emptied whenever the block is given back or moved to another
 * box. ChildBlock wraps the pending path for a single child.
 */
#include "Layout/FlowDocument/impl/ResultBox.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/Util/OutputHelpers.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kSource = "Layout/FlowDocument/impl/ResultBox";

// `condition` is the text in its parentheses, as messages show it.
[[noreturn]] void Fail(const char* condition, const char* operation, Int32 line) {
  // One outer pair of parentheses is removed for the second text: "(m_stream)" also goes out as
  // "m_stream", and a doubled pair keeps its inner one.
  std::string bare(condition);
  if (bare.size() >= 2 && bare.front() == '(' && bare.back() == ')') bare = bare.substr(1, bare.size() - 2);
  throw LayoutAssertException(condition, line, kSource, operation, bare.c_str());
}

// Callers negate in 64 bits and clamp the result: -INT32_MIN is 2147483648, which does not fit and
// becomes 2147483647.
Int32 Clamp32(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); }

// A macro rather than a function, so that __LINE__ is the line of the failing check. The do/while
// makes it one statement that can stand under an if without braces.
#define ZEL_RESULT_CHECK(cond, text, operation) \
  do {                                          \
    if (!(cond)) Fail(text, operation, __LINE__); \
  } while (false)

}  // namespace

iSecondPassAcceptor::~iSecondPassAcceptor() = default;

// ---------------------------------------------------------------------------
// Construction and binding

void ResultBox::CreateBlock() {
  m_content = m_stream->AllocateBlock();
  ContentBlock& block = *m_stream->GetBlock(m_content);
  block.SetCreationNumber(static_cast<Int32>(m_stream->NextSerial()));
  block.TransitionState(ContentBlock::eCreate);
}

ContentBlock& ResultBox::CreateOpsBlock() {
  m_content = m_stream->AllocateBlock();
  ContentBlock& block = *m_stream->GetBlock(m_content);
  block.SetCreationNumber(static_cast<Int32>(m_stream->NextSerial()));
  block.CreateForOps();
  return block;
}

ContentBlock& ResultBox::CreatePlacedBlock(const IntVec2& pre_move) {
  m_content = m_stream->AllocateBlock();
  ContentBlock& block = *m_stream->GetBlock(m_content);
  block.SetCreationNumber(static_cast<Int32>(m_stream->NextSerial()));
  block.CreatePlaced(pre_move.x, pre_move.y);
  return block;
}

ResultBox::ResultBox(PromiseStream& store, iContentHandler* base, const IntVec2& pre_move, const BlockShape& shape)
    : m_stream(&store) {
  ContentBlock& block = CreatePlacedBlock(pre_move);
  block.Shape() = shape;
  block.SetMaxTarget(kParentLevel);
  block.SetOutputStream(base != nullptr ? base : static_cast<iContentHandler*>(&store));
  // Opened last, when the shape, the target and the output stream are already set.
  block.OpenPlaced();
}

ResultBox::ResultBox(ResultBox& parent, const IntVec2& pre_move, const BlockShape& shape, Int32 region)
    : m_stream(parent.m_stream) {
  ZEL_RESULT_CHECK(parent.m_content.IsValid(), "(m_content.IsValid())", "ResultBox");
  ContentBlock& parent_block = parent.Block();
  ZEL_RESULT_CHECK(!parent_block.GetChild().IsValid(), "(!parent.Block().m_child.IsValid())", "ResultBox");
  ContentBlock& block = CreatePlacedBlock(pre_move);
  block.Shape() = shape;
  // The post-move undoes the pre-move, so a child at (30, -5) ends with (-30, 5) and the net
  // displacement is zero.
  block.SetPostMoveAxis(0, Clamp32(-Int64{pre_move.x}));
  block.SetPostMoveAxis(1, Clamp32(-Int64{pre_move.y}));
  block.SetOutputStream(ContentBlock::ChooseStream(&parent_block, parent_block.GetBaseTarget()));
  parent.AttachChild(*this);
  block.SetTargetValue(region);
  block.OpenPlaced();
}

ResultBox::ResultBox(PromiseStream& store, iContentHandler* base) : m_stream(&store) {
  CreateBlock();
  ContentBlock& block = Block();
  block.SetMaxTarget(kParentLevel);
  // Without a stream of its own the block writes where the store does.
  block.SetOutputStream(base != nullptr ? base : static_cast<iContentHandler*>(&store));
}

ResultBox::ResultBox(PromiseStream& store, PageContentBuffer& out) : m_stream(&store) {
  ContentBlock& block = CreateOpsBlock();
  // The list is the holder's: the block only names it.
  block.SetPlacementOps(&out);
  // The position is settled at the origin from the start, so a later SetPreMove on this box
  // accepts nothing but (0, 0).
  block.SetPreMoveAxis(0, 0);
  block.SetPreMoveAxis(1, 0);
  block.OpsPreMoveKnown();
}

ResultBox::ResultBox(ResultBox& parent) : m_stream(parent.m_stream) {
  // Both checks come before CreateBlock: a constructor that throws gets no destructor call, so a
  // block made earlier would not be given back by this box.
  ZEL_RESULT_CHECK(parent.m_content.IsValid(), "(m_content.IsValid())", "ResultBox");
  ZEL_RESULT_CHECK(!parent.Block().GetChild().IsValid(), "(!parent.Block().m_child.IsValid())", "ResultBox");
  ContentBlock& parent_block = parent.Block();
  CreateBlock();
  Block().SetOutputStream(ContentBlock::ChooseStream(&parent_block, parent_block.GetBaseTarget()));
  parent.AttachChild(*this);
}

// Takes its output from the parent but does not attach, so the parent may already have a child.
// The content reaches the parent later, through AddChildContent.
ResultBox::ResultBox(ResultBox& parent, PendingChild) : m_stream(parent.m_stream) {
  ZEL_RESULT_CHECK(parent.m_content.IsValid(), "(m_content.IsValid())", "ResultBox");
  ContentBlock& parent_block = parent.Block();
  CreateBlock();
  Block().SetOutputStream(ContentBlock::ChooseStream(&parent_block, parent_block.GetBaseTarget()));
}

void ResultBox::BindPending(ResultBox& parent) {
  ZEL_RESULT_CHECK(!m_content.IsValid(), "(!m_content.IsValid())", "BindPending");
  ZEL_RESULT_CHECK(parent.m_content.IsValid(), "(m_content.IsValid())", "BindPending");
  m_stream = parent.m_stream;
  // AddChildContent reads this to choose between placing the list at an offset and appending it as
  // it is, so a value from an earlier use of the box must not remain.
  m_positioned = false;
  ContentBlock& parent_block = parent.Block();
  // The child follows the parent's kind. With a handler block on either side, AddChildContent
  // could not move one list into the other.
  if (parent_block.PlacementOps() == nullptr) {
    CreateBlock();
    Block().SetOutputStream(ContentBlock::ChooseStream(&parent_block, parent_block.GetBaseTarget()));
    return;
  }
  // Under a list, a block of placement with a list of its own, kept with
  // the block: a reused block brings its storage along.
  ContentBlock& block = CreateOpsBlock();
  std::shared_ptr<PageContentBuffer>& own = block.OwnPlacementOps();
  if (!own) own = std::make_shared<PageContentBuffer>();
  block.SetPlacementOps(own.get());
}

void ResultBox::VacateOpsBlock(ContentBlock& block) {
  PageContentBuffer* ops = block.PlacementOps();
  // A list of the block's own is emptied for the next use. A borrowed one belongs to the holder
  // and is the finished result, so its content stays.
  if (ops == block.OwnPlacementOps().get()) ops->Clear();
  block.SetPlacementOps(nullptr);
  block.VacateOps();
  m_content = BlockHandle{};
}

// Overwrites this box's handle without giving its block back, so the box must hold none: MoveFrom
// releases first, and the move constructor starts empty. The source loses its block and its
// continuation but keeps its other fields.
void ResultBox::TakeFields(ResultBox& source) noexcept {
  m_stream = source.m_stream;
  m_content = source.m_content;
  source.m_content = BlockHandle{};
  m_second_pass_acceptor[0] = source.m_second_pass_acceptor[0];
  m_second_pass_acceptor[1] = source.m_second_pass_acceptor[1];
  m_placed = source.m_placed;
  m_next = source.m_next;
  m_decoration = source.m_decoration;
  m_shortfall = source.m_shortfall;
  m_flags = source.m_flags;
  m_positioned = source.m_positioned;
  // What the source carried up belongs to the placement that made it.
  m_carried = PaddingX4();
  m_carried_count = 0;
  m_continuation = nullptr;
  if (source.m_continuation != nullptr) {
    m_continuation = source.m_continuation;
    source.m_continuation = nullptr;
    m_continuation->MarkChangedUpwards();
    // Set after m_flags was copied from the source, as the copy would wipe it out.
    m_flags |= kContinues;
  }
}

ResultBox::ResultBox(ResultBox&& source) noexcept { TakeFields(source); }

void ResultBox::MoveFrom(ResultBox& source) {
  // Without this test, moving a box onto itself would release the very block that is to be kept.
  if (&source == this) return;
  ReleaseContent();
  TakeFields(source);
}

ResultBox::~ResultBox() {
  try {
    ReleaseContent();
  } catch (...) {
    // A box torn down while an exception unwinds must not throw again;
    // the block stays in the store, which frees it with itself.
  }
}

// Exchanges the fields without touching the blocks. Unlike TakeFields, it carries m_carried and
// its count along and does not mark the continuations as changed.
void ResultBox::Swap(ResultBox& other) noexcept {
  std::swap(m_stream, other.m_stream);
  std::swap(m_content, other.m_content);
  std::swap(m_second_pass_acceptor[0], other.m_second_pass_acceptor[0]);
  std::swap(m_second_pass_acceptor[1], other.m_second_pass_acceptor[1]);
  std::swap(m_placed, other.m_placed);
  std::swap(m_next, other.m_next);
  std::swap(m_continuation, other.m_continuation);
  std::swap(m_decoration, other.m_decoration);
  std::swap(m_shortfall, other.m_shortfall);
  std::swap(m_flags, other.m_flags);
  std::swap(m_carried, other.m_carried);
  std::swap(m_carried_count, other.m_carried_count);
  std::swap(m_positioned, other.m_positioned);
}

void ResultBox::Reset(ResultBox* parent) {
  ZEL_RESULT_CHECK(IsValid() || (parent != nullptr && parent->IsValid()), "(IsValid() || (parent && parent->IsValid()))",
                   "Reset");
  // The stream is taken before InitBase, which refuses a box without one. InitBase also refuses a
  // box that still holds a block, so the caller gives that back before a reset.
  if (parent != nullptr) m_stream = parent->m_stream;
  InitBase();
  ZEL_RESULT_CHECK(parent != nullptr && parent->IsValid(), "(parent && parent->IsValid())", "Reset");
  ContentBlock& parent_block = parent->Block();
  ZEL_RESULT_CHECK(!parent_block.GetChild().IsValid(), "(!parent.Block().m_child.IsValid())", "Reset");
  CreateBlock();
  Block().SetOutputStream(ContentBlock::ChooseStream(&parent_block, parent_block.GetBaseTarget()));
  parent->AttachChild(*this);
}

void ResultBox::InitBase() {
  ZEL_RESULT_CHECK(!m_content.IsValid(), "(!m_content.IsValid())", "InitBase");
  ZEL_RESULT_CHECK(m_stream != nullptr, "(m_stream)", "InitBase");
  m_second_pass_acceptor[0] = m_second_pass_acceptor[1] = nullptr;
  // These pointers are merely forgotten; nothing they point to is freed here.
  m_placed = m_next = m_continuation = nullptr;
  m_decoration = nullptr;
  m_flags = 0;
  m_carried = PaddingX4();
  m_carried_count = 0;
  m_positioned = false;
}

// ---------------------------------------------------------------------------
// Queries and shape

void ResultBox::FailWithoutBlock() { Fail("(m_content.IsValid())", "Block", __LINE__); }

void ResultBox::ClearShape() {
  BlockShape& shape = Shape();
  shape.HardExtent = PaddingX4();
  shape.Margins = PaddingX4();
}

void ResultBox::CopyShapeFrom(const ResultBox& other) {
  const BlockShape& from = other.Shape();
  BlockShape& to = Shape();
  to.HardExtent = from.HardExtent;
  to.Margins = from.Margins;
}

// ---------------------------------------------------------------------------
// Positioning

void ResultBox::SetPreMove(const IntVec2& pos) {
  ContentBlock& block = Block();
  // A position is settled once. Repeating the same one does nothing, and a different one throws.
  if (block.PreMoveKnown()) {
    ZEL_RESULT_CHECK(pos.x == block.PreMove(0) && pos.y == block.PreMove(1),
                     "((pos == IntVec2(block.m_pre_move.m_value.XY())).All())", "SetPreMove");
    return;
  }
  block.SetPreMoveAxis(0, pos.x);
  block.SetPreMoveAxis(1, pos.y);
  m_positioned = true;
  if (block.PlacementOps() != nullptr) block.OpsPreMoveKnown();
  else block.CheckPreMove();
}

void ResultBox::SetPreMove(UInt8 d, Int32 pos) {
  ContentBlock& block = Block();
  const UInt32 axis = DirectionAxis(d);
  // The stored component carries the direction's sign; a repeat passes the
  // same length for the same direction.
  const Int32 value = DirectionSign(d) > 0 ? pos : Clamp32(-Int64{pos});
  if (block.PreMoveSet(axis)) {
    ZEL_RESULT_CHECK(value == block.PreMove(axis), "(pos == block.m_pre_move.m_value[d])", "SetPreMove");
    return;
  }
  block.SetPreMoveAxis(axis, value);
  m_positioned = true;
  if (block.PlacementOps() != nullptr) block.OpsPreMoveKnown();
  else block.CheckPreMove();
}

void ResultBox::SetPreMove() { SetPreMove(IntVec2{0, 0}); }

void ResultBox::SetPostMove(UInt32 axis, Int32 value) { Block().SetPostMoveAxis(axis, value); }

// ---------------------------------------------------------------------------
// Status

void ResultBox::SetCannotPlace(const IntVec2& shortfall) {
  // One short axis is enough: (0, 12) is accepted, (0, 0) throws.
  ZEL_RESULT_CHECK(shortfall.x > 0 || shortfall.y > 0, "((shortfall[eRightDir] > 0 || shortfall[eDownDir] > 0))",
                   "SetCannotPlace");
  // Assigned, not or-ed: flags set before, such as kContinues, are dropped.
  m_flags = kCannotPlace;
  // A box that failed to place takes no space.
  if (m_content.IsValid()) ClearShape();
  m_shortfall = shortfall;
}

void ResultBox::DoPostResize(UInt8 d, const PlacementRecord& child_context) {
  ZEL_RESULT_CHECK(IsValid() && m_content.IsValid(), "(IsValid() && m_content.IsValid())", "DoPostResize");
  // There is one acceptor for an axis, so the two opposite directions share it.
  iSecondPassAcceptor* acceptor = m_second_pass_acceptor[DirectionAxis(d)];
  ZEL_RESULT_CHECK(acceptor != nullptr, "(m_second_pass_acceptor[d] != 0)", "DoPostResize");
  acceptor->AcceptPostResize(d, child_context, *this);
}

// ---------------------------------------------------------------------------
// Finishing and handing over

void ResultBox::FinalizeContent(bool report_area) {
  ContentBlock& block = Block();
  if (report_area && (m_flags & kAreaReported) == 0) {
    // The hard extent's sides serve as the clip box: its near corner is
    // (left, up) from the origin, its far one (right, down).
    const PaddingX4& e = block.Shape().HardExtent;
    ClipToRect(IntRect{e.left, e.up, e.right, e.down}, block);
  }
  if (m_decoration != nullptr) {
    const iDrawableBox* decoration = m_decoration;
    // Cleared before drawing, so that finishing the box again does not draw the decoration twice.
    m_decoration = nullptr;
    // Without a pre-buffer, the block itself serves as both handlers of the decoration. This must
    // happen while the block is still open, hence before it is finished below.
    NestableContentBufferSink* under = block.FirstPreBuffer();
    decoration->Draw(block.Shape().HardExtent, block,
                     under != nullptr ? static_cast<iContentHandler&>(*under) : static_cast<iContentHandler&>(block));
  }
  if (block.PlacementOps() != nullptr) block.FinishOps();
  else block.FinalizeContent();
  ZEL_RESULT_CHECK(block.GetState() == ContentBlock::eComplete, "(block.m_state == eComplete)", "FinalizeContent");
}

ContentBlock& ResultBox::AddChildContent(ResultBox& child) {
  ZEL_RESULT_CHECK(m_content.IsValid(), "(m_content.IsValid())", "AddChildContent");
  ZEL_RESULT_CHECK(child.IsValid(), "(child.IsValid())", "AddChildContent");
  ContentBlock& block = Block();
  ZEL_RESULT_CHECK(!block.GetChild().IsValid(), "(!Block().m_child.IsValid())", "AddChildContent");
  ZEL_RESULT_CHECK(child.Block().GetState() == ContentBlock::eComplete, "(child.Block().m_state == eComplete)",
                   "AddChildContent");
  ContentBlock& child_block = child.Block();
  PageContentBuffer* from = child_block.PlacementOps();
  PageContentBuffer* to = block.PlacementOps();
  // Moving lists needs one on both sides. Otherwise the child's block becomes a dependent of this
  // one, and having been complete beforehand, it must not leave this block waiting.
  if (from == nullptr || to == nullptr) {
    block.AttachDependent(child.m_content);
    ZEL_RESULT_CHECK(block.GetState() != ContentBlock::eWaitingOnChild, "(Block().m_state != eWaitingOnChild)",
                     "AddChildContent");
  } else {
    // A block of placement holds nothing as a handler: its content is
    // its list.
    if (child.m_positioned) {
      // A positioned child keeps its list in its own coordinates and is added as a unit with its
      // offset and size; one without a position is appended as if drawn here directly.
      const PaddingX4& e = child_block.Shape().HardExtent;
      to->AddBlock(child_block.PreMove(0), child_block.PreMove(1), std::move(*from), Clamp32(e.Width()),
                   Clamp32(e.Height()));
    } else {
      to->Append(std::move(*from));
    }
    // Empties the list whatever the move left in it, since its storage may serve again. The child
    // still holds its block, which the caller then releases.
    from->Clear();
  }
  return block;
}

// Unlike AddChildContent, this does not ask for a complete child: the constructors and Reset
// attach a block that has just been made.
void ResultBox::AttachChild(ResultBox& child) {
  ZEL_RESULT_CHECK(m_content.IsValid(), "(m_content.IsValid())", "AttachChild");
  ZEL_RESULT_CHECK(child.IsValid(), "(child.IsValid())", "AttachChild");
  ContentBlock& block = Block();
  ZEL_RESULT_CHECK(!block.GetChild().IsValid(), "(!Block().m_child.IsValid())", "AttachChild");
  block.AttachDependent(child.m_content);
}

void ResultBox::PlaceIfPositioned(ResultBox& child) {
  if (!child.m_content.IsValid() || !child.Block().PreMoveKnown()) return;
  // A box that failed or has nothing to keep is thrown away, unless a decoration is still to be
  // drawn for it.
  if ((child.m_flags & (kCannotPlace | kNothingToKeep)) != 0 && child.m_decoration == nullptr) {
    child.DiscardContentBlock();
    return;
  }
  child.FinalizeContent();
  AddChildContent(child);
  if (child.m_content.IsValid()) child.Release();
}

void ResultBox::DiscardContentBlock() {
  if (!m_content.IsValid()) return;
  ContentBlock& block = Block();
  // Blocks of placement never attach: nothing to leave.
  if (block.PlacementOps() != nullptr) return VacateOpsBlock(block);
  // The parent lets go first, as the discard leaves the block vacant and the parent would
  // otherwise still name it.
  block.DetachFromParent();
  block.TransitionState(ContentBlock::eDiscard);
  ZEL_RESULT_CHECK(block.GetState() == ContentBlock::eVacant, "(Block().m_state == eVacant)", "DiscardContentBlock");
  m_content = BlockHandle{};
}

void ResultBox::Release() {
  ContentBlock& block = Block();
  if (block.PlacementOps() != nullptr) {
    block.FinishOps();
    return VacateOpsBlock(block);
  }
  // The block is not detached from its parent here, in contrast to DiscardContentBlock: its
  // content is finished and may still be due for output.
  block.Release();
  m_content = BlockHandle{};
}

void ResultBox::ReleaseContent() {
  if (!m_content.IsValid() || m_stream == nullptr) return;
  ContentBlock* block = m_stream->GetBlock(m_content);
  // A block that is gone or vacant has nothing to give back, so dropping the handle is enough;
  // this also makes a second call harmless.
  if (block == nullptr || block->GetState() == ContentBlock::eVacant) {
    m_content = BlockHandle{};
    return;
  }
  // A block of placement goes the same way finished or not.
  if (block->PlacementOps() != nullptr) return VacateOpsBlock(*block);
  // Relies on the order of the states: those before eComplete are unfinished and are discarded,
  // the rest are released. A new state must be placed accordingly.
  if (block->GetState() < ContentBlock::eComplete) {
    DiscardContentBlock();
  } else {
    Release();
  }
}

// ---------------------------------------------------------------------------
// A child's drawing held in its own block

ChildBlock::ChildBlock(PromiseStream& store, PageContentBuffer& out, ResultBox& child)
    : m_holder(store, out), m_child(child) {
  // The holder's block has a list, so the child gets a block of placement with its own list. The
  // child must not hold a block yet.
  m_child.BindPending(m_holder);
}

ChildBlock::~ChildBlock() {
  try {
    // The child box is a reference and lives on; just its block is given back. After HandOver the
    // handle is empty and this does nothing.
    m_child.ReleaseContent();
  } catch (...) {
    // As a box's teardown: the block stays in the store.
  }
}

void ChildBlock::HandOver() {
  if (!m_child.HoldsBlock()) return;
  m_child.FinalizeContent(false);
  // The list has to move into the holder's before Release, which clears the child's own list.
  m_holder.AddChildContent(m_child);
  m_child.Release();
}

void ChildBlock::HandOver(const IntVec2& pre_move) {
  // Tested here as well as in the other overload, because SetPreMove fails on a box without a
  // block.
  if (!m_child.HoldsBlock()) return;
  m_child.SetPreMove(pre_move);
  HandOver();
}

}  // namespace Layout
}  // namespace zel
