// Content blocks: the state machine, one row per (state, transition), the
// order in which held-back content reaches the output, and the helpers
// that patch the header, exchange blocks, count and copy held-back
// content.
#include <gtest/gtest.h>

#include <functional>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBlock.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using B = ContentBlock;

struct Fixture {
  test::RecordingContentHandler out;
  PromiseStream stream{&out, nullptr};

  // A block of the store with the promise stream as output, waiting on its
  // pre-move; `max` is how far its content may go.
  ContentBlock& NewBlock(Int32 max = B::ePreBuffer) {
    const BlockHandle h = stream.CreateRootBlock();
    ContentBlock& b = *stream.GetBlock(h);
    if (max != B::ePreBuffer) b.SetMaxTarget(max);
    return b;
  }
  ContentBlock& InState(B::State s) {
    switch (s) {
      case B::eVacant: return *stream.GetBlock(stream.AllocateBlock());
      case B::eWaitingOnPreMove: return NewBlock();
      case B::eWaitingOnChild: {
        ContentBlock& parent = NewBlock(B::eOutputStream);
        ContentBlock& child = NewBlock();
        parent.AttachDependent(child.GetHandle());
        return parent;
      }
      case B::eOpen: {
        ContentBlock& b = NewBlock(B::eOutputStream);
        b.SetPreMoveX(0);
        b.SetPreMoveY(0);
        b.CheckPreMove();
        return b;
      }
      case B::eComplete: {
        ContentBlock& b = InState(B::eOpen);
        b.FinalizeContent();
        return b;
      }
    }
    return NewBlock();
  }
};

constexpr Int32 kThrows = -1;

TEST(ContentBlockTest, EveryStateAndTransition) {
  struct Row {
    B::State state;
    B::Transition trans;
    Int32 result;  // the state after, or kThrows
  } rows[] = {
      {B::eVacant, B::eUnspecified, B::eVacant},
      {B::eVacant, B::eCreate, B::eWaitingOnPreMove},
      {B::eVacant, B::ePreMoveKnown, kThrows},
      {B::eVacant, B::eAttachToParent, kThrows},
      {B::eVacant, B::eChildDone, kThrows},
      {B::eVacant, B::eFlush, kThrows},
      {B::eVacant, B::eFinalize, kThrows},
      {B::eVacant, B::eRelease, kThrows},
      {B::eVacant, B::eDiscard, B::eVacant},
      {B::eWaitingOnPreMove, B::eUnspecified, B::eWaitingOnPreMove},
      {B::eWaitingOnPreMove, B::eCreate, kThrows},
      {B::eWaitingOnPreMove, B::ePreMoveKnown, B::eOpen},
      {B::eWaitingOnPreMove, B::eAttachToParent, B::eWaitingOnChild},
      {B::eWaitingOnPreMove, B::eChildDone, kThrows},
      {B::eWaitingOnPreMove, B::eFlush, B::eWaitingOnPreMove},
      {B::eWaitingOnPreMove, B::eFinalize, B::eWaitingOnPreMove},
      {B::eWaitingOnPreMove, B::eRelease, kThrows},
      {B::eWaitingOnPreMove, B::eDiscard, B::eVacant},
      {B::eWaitingOnChild, B::eUnspecified, B::eWaitingOnChild},
      {B::eWaitingOnChild, B::eCreate, kThrows},
      {B::eWaitingOnChild, B::ePreMoveKnown, B::eWaitingOnChild},
      {B::eWaitingOnChild, B::eAttachToParent, kThrows},
      {B::eWaitingOnChild, B::eChildDone, B::eWaitingOnPreMove},
      {B::eWaitingOnChild, B::eFlush, kThrows},
      {B::eWaitingOnChild, B::eFinalize, kThrows},
      {B::eWaitingOnChild, B::eRelease, kThrows},
      {B::eWaitingOnChild, B::eDiscard, B::eVacant},
      {B::eOpen, B::eUnspecified, B::eOpen},
      {B::eOpen, B::eCreate, B::eOpen},
      {B::eOpen, B::ePreMoveKnown, B::eOpen},
      {B::eOpen, B::eAttachToParent, B::eWaitingOnChild},
      {B::eOpen, B::eChildDone, B::eOpen},
      {B::eOpen, B::eFlush, B::eOpen},
      {B::eOpen, B::eFinalize, B::eOpen},  // not finalised yet
      {B::eOpen, B::eRelease, B::eOpen},
      {B::eOpen, B::eDiscard, B::eVacant},
      {B::eComplete, B::eUnspecified, B::eComplete},
      {B::eComplete, B::eCreate, kThrows},
      {B::eComplete, B::ePreMoveKnown, kThrows},
      {B::eComplete, B::eAttachToParent, kThrows},
      {B::eComplete, B::eChildDone, kThrows},
      {B::eComplete, B::eFlush, B::eComplete},
      {B::eComplete, B::eFinalize, B::eComplete},
      {B::eComplete, B::eRelease, B::eVacant},
      {B::eComplete, B::eDiscard, B::eVacant},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "state " << row.state << ", transition " << row.trans);
    Fixture f;
    ContentBlock& b = f.InState(row.state);
    ASSERT_EQ(b.GetState(), row.state);
    if (row.result == kThrows) {
      EXPECT_THROW(b.TransitionState(row.trans), LayoutAssertException);
      EXPECT_EQ(b.GetState(), row.state);
    } else {
      b.TransitionState(row.trans);
      EXPECT_EQ(b.GetState(), row.result);
    }
  }
}

TEST(ContentBlockTest, ReleaseFinalisesThenEmptiesTheBlock) {
  Fixture f;
  ContentBlock& b = f.InState(B::eOpen);
  b.FinalizeContent();
  EXPECT_EQ(b.GetState(), B::eComplete);
  b.Release();
  EXPECT_EQ(b.GetState(), B::eVacant);
}

TEST(ContentBlockTest, ContentReachesTheOutputInDocumentOrder) {
  Fixture f;
  ContentBlock& root = f.NewBlock(B::eOutputStream);
  root.OnRefPosition(1);  // held: the pre-move is not known yet
  EXPECT_TRUE(f.out.Calls().empty());
  root.SetPreMoveX(10);
  root.SetPreMoveY(20);
  root.SetPreMoveX(99);  // a known axis keeps its value
  root.CheckPreMove();
  EXPECT_EQ(root.GetState(), B::eOpen);
  root.OnRefPosition(2);  // straight through
  const BlockHandle child_handle = f.stream.CreateRootBlock();
  root.AttachDependent(child_handle);
  ContentBlock& child = *f.stream.GetBlock(child_handle);
  EXPECT_EQ(root.GetState(), B::eWaitingOnChild);
  root.OnRefPosition(3);  // after the child: waits for it
  child.OnRefPosition(4);
  child.SetPostMove(-5, -6);
  child.SetPreMoveX(1);
  child.SetPreMoveY(2);
  child.CheckPreMove();
  child.OnRefPosition(5);
  child.Release();
  EXPECT_EQ(root.GetState(), B::eOpen);
  root.OnRefPosition(6);
  root.Release();
  EXPECT_EQ(f.out.Text(),
            "MoveRelative(10,20)\nOnRegion(15,0,0,0,0)\nOnRefPosition(1)\nOnRefPosition(2)\n"
            "MoveRelative(1,2)\nOnRegion(15,0,0,0,0)\nOnRefPosition(4)\nOnRefPosition(5)\nMoveRelative(-5,-6)\n"
            "OnRefPosition(3)\nOnRefPosition(6)\nMoveRelative(0,0)\n");
  // Everything went back to the stores.
  EXPECT_EQ(f.stream.Pool().FreeCount(), f.stream.Pool().BufferCount());
}

TEST(ContentBlockTest, KnownPreMoveBeforeAnyChildNeverMakesPostBuffers) {
  Fixture f;
  ContentBlock& b = f.InState(B::eOpen);
  b.OnRefPosition(1);
  b.LineRelative(1, 1);
  EXPECT_FALSE(b.GetPostBufferHandle().IsValid());
  EXPECT_TRUE(b.PostBufferCollection().empty());
  EXPECT_EQ(f.out.Calls().back(), "LineRelative(1,1)");
}

TEST(ContentBlockTest, AttachingACompleteChildLeavesTheParentAsItWas) {
  Fixture f;
  ContentBlock& parent = f.InState(B::eOpen);
  ContentBlock& child = f.NewBlock();
  child.FinalizeContent();  // pre-move taken as known, finalised
  ASSERT_EQ(child.GetState(), B::eComplete);
  parent.AttachDependent(child.GetHandle());
  EXPECT_EQ(parent.GetState(), B::eOpen);
  EXPECT_FALSE(parent.GetChild().IsValid());
}

TEST(ContentBlockTest, FinalisingAWaitingParentDetachesTheChildFirst) {
  Fixture f;
  ContentBlock& parent = f.InState(B::eOpen);
  ContentBlock& child = f.NewBlock();
  parent.AttachDependent(child.GetHandle());
  ASSERT_EQ(parent.GetState(), B::eWaitingOnChild);
  parent.OnRefPosition(7);
  parent.FinalizeContent();
  EXPECT_EQ(parent.GetState(), B::eComplete);
  EXPECT_FALSE(child.GetParent().IsValid());
  EXPECT_EQ(child.GetMaxTarget(), B::ePreBuffer);
  EXPECT_EQ(f.out.Calls().front(), "MoveRelative(0,0)");
}

TEST(ContentBlockTest, ParentBufferResolvesThroughNestedBlocks) {
  Fixture f;
  ContentBlock& a = f.NewBlock(B::eOutputStream);
  ContentBlock& b = f.NewBlock();
  ContentBlock& c = f.NewBlock();
  a.AttachDependent(b.GetHandle());
  b.AttachDependent(c.GetHandle());
  // b and c know their pre-moves while a does not: their content ends in a's pre-buffer.
  for (ContentBlock* x : {&b, &c}) {
    x->SetPreMoveX(0);
    x->SetPreMoveY(0);
    x->CheckPreMove();
  }
  EXPECT_EQ(c.GetBaseTarget(), B::eParentBuffer);
  EXPECT_EQ(B::ChooseStream(&c, B::eParentBuffer), static_cast<iContentHandler*>(a.PreBuffer()));
  EXPECT_THROW(B::ChooseStream(&c, 0), LayoutAssertException);
  EXPECT_THROW(B::ChooseStream(&c, 5), LayoutAssertException);
}

TEST(ContentBlockTest, ReleasedHandlesAreReusedFirstAndChecksHold) {
  Fixture f;
  ContentBlock& a = f.InState(B::eComplete);
  const BlockHandle h = a.GetHandle();
  a.Release();
  EXPECT_EQ(f.stream.AllocateBlock(), h);

  ContentBlock& b = f.NewBlock();
  EXPECT_THROW(b.AttachDependent(b.GetHandle()), LayoutAssertException);
  EXPECT_THROW(b.SetSelfTarget(B::eOutputStream), LayoutAssertException);
  EXPECT_NO_THROW(b.SetSelfTarget(B::ePostBuffer));
  b.SetSelfTarget(B::ePreBuffer);
  ContentBlock& open = f.InState(B::eOpen);
  EXPECT_THROW(open.CheckPreMove(), LayoutAssertException);
  EXPECT_THROW(open.SetMaxTarget(B::ePreBuffer), LayoutAssertException);
}

TEST(ContentBlockTest, DiscardingAVacantBlockListsItOnce) {
  Fixture f;
  ContentBlock& b = f.InState(B::eComplete);
  const BlockHandle h = b.GetHandle();
  b.TransitionState(B::eDiscard);
  b.TransitionState(B::eDiscard);
  EXPECT_EQ(f.stream.AllocateBlock(), h);
  EXPECT_NE(f.stream.AllocateBlock(), h);
}

// The header's region record takes its flags and position before the block
// is placed; the move and the region go out as patched.
TEST(ContentBlockTest, TargetValuesPatchTheHeaderRegion) {
  Fixture f;
  ContentBlock& b = f.NewBlock(B::eOutputStream);
  b.OnRefPosition(1);
  b.SetTargetValue(7);
  b.SetTargetValue64((UInt64{static_cast<UInt32>(-4)} << 32) | 30u);  // x low, y high
  b.SetPreMoveX(2);
  b.SetPreMoveY(3);
  b.CheckPreMove();
  EXPECT_EQ(f.out.Text(), "MoveRelative(2,3)\nOnRegion(7,30,-4,0,0)\nOnRefPosition(1)\n");
}

// Without a header there is nothing to patch: every such block fails and
// stays as it was.
TEST(ContentBlockTest, TargetValuesNeedAHeader) {
  const std::function<ContentBlock&(Fixture&)> makers[] = {
      [](Fixture& f) -> ContentBlock& { return f.InState(B::eVacant); },
      [](Fixture& f) -> ContentBlock& { return f.InState(B::eOpen); },  // header handed on
      [](Fixture& f) -> ContentBlock& { return f.InState(B::eComplete); },
  };
  for (const auto& make : makers) {
    Fixture f;
    ContentBlock& b = make(f);
    const B::State before = b.GetState();
    EXPECT_THROW(b.SetTargetValue(1), LayoutAssertException);
    EXPECT_THROW(b.SetTargetValue64(1), LayoutAssertException);
    EXPECT_EQ(b.GetState(), before);
  }
}

// A block made placed writes its region record when it opens: the flags
// it is given before then are the record's; once open there is nothing
// left to set, and its position always comes from its shape.
TEST(ContentBlockTest, APlacedBlockTakesItsRegionFlagsUntilItOpens) {
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "flags given" : "default flags");
    Fixture f;
    ContentBlock& b = *f.stream.GetBlock(f.stream.AllocateBlock());
    b.CreatePlaced(1, 2);
    b.SetMaxTarget(B::eOutputStream);
    b.SetOutputStream(&f.out);
    b.Shape().HardExtent = PaddingX4(0, 0, 30, 40);
    EXPECT_THROW(b.SetTargetValue64(1), LayoutAssertException);
    if (given) b.SetTargetValue(ContentBlock::kParagraphRegion);
    b.OpenPlaced();
    EXPECT_EQ(f.out.Text(), given ? "MoveRelative(1,2)\nOnRegion(7,0,0,30,40)\n" : "MoveRelative(1,2)\nOnRegion(15,0,0,30,40)\n");
    EXPECT_THROW(b.SetTargetValue(1), LayoutAssertException);
    EXPECT_EQ(b.GetState(), B::eOpen);
  }
}

struct BlockSnapshot {
  Int32 state, self, base, max, creation, pre_x, pre_y, post_x, post_y, extent_left, margin_up;
  UInt32 handle, parent, child, header, pre, calls;
  std::vector<BufferHandle> pre_list, post_list;
  iContentHandler* output;
  bool operator==(const BlockSnapshot&) const = default;
};

BlockSnapshot Snap(const ContentBlock& b) {
  return BlockSnapshot{b.GetState(),
                       b.GetSelfTarget(),
                       b.GetBaseTarget(),
                       b.GetMaxTarget(),
                       b.GetCreationNumber(),
                       b.PreMove(0),
                       b.PreMove(1),
                       b.PostMove(0),
                       b.PostMove(1),
                       b.Shape().HardExtent.left,
                       b.Shape().Margins.up,
                       b.GetHandle().m_val,
                       b.GetParent().m_val,
                       b.GetChild().m_val,
                       b.GetHeader().m_val,
                       b.GetPreBufferHandle().m_val,
                       b.GetCallCount(),
                       b.PreBufferCollection(),
                       b.PostBufferCollection(),
                       b.GetOutputStream()};
}

// A live block exchanged into a fresh object of the same slot (what a
// store does when it moves its blocks) carries on there exactly; exchanged
// with itself nothing changes.
TEST(ContentBlockTest, SwapExchangesEveryMember) {
  Fixture f;
  ContentBlock& parent = f.NewBlock(B::eOutputStream);
  parent.SetCreationNumber(5);
  parent.SetPostMove(-1, -2);
  parent.Shape().HardExtent.left = 3;
  parent.Shape().Margins.up = 4;
  parent.SetPreMoveX(8);
  parent.OnRefPosition(1);
  ContentBlock& child = f.NewBlock();
  parent.AttachDependent(child.GetHandle());
  parent.OnRefPosition(2);  // into a post-buffer
  const BlockSnapshot live = Snap(parent);
  parent.Swap(parent);
  EXPECT_TRUE(Snap(parent) == live);

  ContentBlock moved(&f.stream, parent.GetHandle());
  const BlockSnapshot fresh = Snap(moved);
  moved.Swap(parent);
  EXPECT_TRUE(Snap(moved) == live);
  EXPECT_TRUE(Snap(parent) == fresh);
  EXPECT_EQ(parent.GetState(), B::eVacant);
  parent.Swap(moved);
  EXPECT_TRUE(Snap(parent) == live);

  child.Release();
  parent.SetPreMoveY(9);
  parent.CheckPreMove();
  parent.Release();
  EXPECT_EQ(f.out.Text(),
            "MoveRelative(8,9)\nOnRegion(15,-3,-4,3,4)\nOnRefPosition(1)\nMoveRelative(0,0)\nOnRegion(15,0,0,0,0)\n"
            "MoveRelative(0,0)\nOnRefPosition(2)\nMoveRelative(-1,-2)\n");
  EXPECT_EQ(f.stream.Pool().FreeCount(), f.stream.Pool().BufferCount());
}

// A block with held-back content in both lists: the header (move and
// region, 5 elements) and a pre-buffer of one record (1 element); a
// post-buffer whose nested records reach three buffers deep.
struct HeldBack : Fixture {
  ContentBlock* block = nullptr;
  HeldBack() {
    block = &NewBlock(B::eOutputStream);
    block->OnRefPosition(1);
    ContentBlock& child = NewBlock();
    block->AttachDependent(child.GetHandle());
    block->OnRefPosition(2);  // the post-buffer: 1 element
    NestableContentBufferSink* post = block->ChildWaitingSink();
    BufferHandle inner = stream.GetNewBuffer(), middle = stream.GetNewBuffer();
    stream.GetBuffer(inner)->LineRelative(3, 4);  // 2 elements
    stream.GetBuffer(inner)->ClosePath();         // 1
    stream.GetBuffer(middle)->OnRefPosition(5);   // 1
    stream.GetBuffer(middle)->AppendNestedBuffer(inner);
    stream.GetBuffer(middle)->OnRefPosition(6);  // 1
    post->AppendNestedBuffer(middle);
    post->OnRefPosition(7);  // 1
  }
};

TEST(ContentBlockTest, SumOverBuffersCountsBothListsInEachForm) {
  HeldBack f;
  const ContentBlock& b = *f.block;
  BufferPool& pool = f.stream.Pool();
  // Per buffer as stored: header 5, pre-buffer 1, post-buffer 3 (two records and a nested one).
  EXPECT_EQ(b.SumOverBuffers([](const NestableContentBufferSink& x) -> UInt64 { return x.GetElementCount(); }), 9u);
  // Expanded: 6 before, and the post-buffer holds 1 + (1 + 3 + 1) + 1 elements of content.
  EXPECT_EQ(b.SumOverBuffers(&ContentBlock::ExpandedElementCount, &pool), 13u);
  // Pre-buffers per buffer, post-buffers record by record (here: one per record).
  UInt32 records = 0;
  const auto per_buffer = [](const NestableContentBufferSink& x, void*) -> UInt64 { return x.GetElementCount(); };
  const auto per_record = [](const uStreamContent*, void* n) -> UInt32 {
    ++*static_cast<UInt32*>(n);
    return 1;
  };
  EXPECT_EQ(b.SumOverBuffers(per_buffer, per_record, &records), 6u + 6u);
  EXPECT_EQ(records, 6u);

  // A block that holds nothing counts 0 in every form.
  ContentBlock& placed = *f.stream.GetBlock(f.stream.AllocateBlock());
  placed.CreatePlaced(0, 0);
  EXPECT_EQ(placed.SumOverBuffers(&ContentBlock::ExpandedElementCount, &pool), 0u);
  EXPECT_EQ(placed.SumOverBuffers(per_buffer, per_record, &records), 0u);

  // A nested record naming no buffer of the pool fails.
  f.block->ChildWaitingSink()->AppendRaw(
      [] {
        static uStreamContent bad;
        bad.SetPair(eNestedBuffer, 999);
        return &bad;
      }(),
      1);
  EXPECT_THROW(b.SumOverBuffers(&ContentBlock::ExpandedElementCount, &pool), LayoutAssertException);
}

// Replays lists it is handed; captures the object and the list of an
// obstructing-elements record and replays that list into a second recorder.
struct ObstructionRecorder : test::RecordingContentHandler {
  void* object = nullptr;
  test::RecordingContentHandler carried;
  void AddElements(ElementListView list) override { ReplayElements(list, *this); }
  void OnObstructingElements(void* o, ElementListView list) override {
    RecordingContentHandler::OnObstructingElements(o, list);
    object = o;
    ReplayElements(list, carried);
  }
};

TEST(ContentBlockTest, NestedBufferMarkerCarriesTheOtherBlocksContentInOrder) {
  HeldBack f;
  ObstructionRecorder out;
  ContentBlock& writer = f.InState(B::eOpen);
  writer.SetOutputStream(&out);
  int object = 0;
  writer.WriteNestedBufferMarker(f.block, &object);
  EXPECT_EQ(out.Text(), "OnObstructingElements(13)\n");
  EXPECT_EQ(out.object, &object);
  EXPECT_EQ(out.carried.Text(),
            "MoveRelative(0,0)\nOnRegion(15,0,0,0,0)\nOnRefPosition(1)\n"  // header, pre-buffer
            "OnRefPosition(2)\nOnRefPosition(5)\nLineRelative(3,4)\nClosePath()\nOnRefPosition(6)\n"
            "OnRefPosition(7)\n");
  // The other block keeps its content.
  EXPECT_EQ(f.block->SumOverBuffers(&ContentBlock::ExpandedElementCount, &f.stream.Pool()), 13u);

  // Without another block, and with one that holds nothing, the record is empty.
  ContentBlock& placed = *f.stream.GetBlock(f.stream.AllocateBlock());
  placed.CreatePlaced(0, 0);
  for (const ContentBlock* other :
       {static_cast<const ContentBlock*>(nullptr), &static_cast<const ContentBlock&>(placed)}) {
    ObstructionRecorder empty;
    writer.SetOutputStream(&empty);
    writer.WriteNestedBufferMarker(other, nullptr);
    EXPECT_EQ(empty.Text(), "OnObstructingElements(0)\n");
    EXPECT_EQ(empty.carried.Text(), "");
  }
}

TEST(ContentBlockTest, NestedBufferMarkerStaysWithinAnElementList) {
  struct Row {
    UInt64 count;
    UInt32 size;  // 0: fails
  } rows[] = {
      {0, 2}, {14, 16}, {0x1FFFFDFEull, 0x1FFFFE00u}, {0x1FFFFDFFull, 0}, {0xFFFFFFFFull, 0}, {0x100000000ull, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    if (row.size == 0) {
      EXPECT_THROW(ContentBlock::NestedMarkerSize(row.count), StorageCapacityException);
    } else {
      EXPECT_EQ(ContentBlock::NestedMarkerSize(row.count), row.size);
    }
  }
}

// A child that completes while its parent still waits for its place: what
// the parent wrote after the child joins its pre-buffer behind the child's
// content, and the parent waits on its pre-move again.
TEST(ContentBlockTest, FinishChildrenBeforeThePreMoveKeepsOrder) {
  Fixture f;
  ContentBlock& parent = f.NewBlock(B::eOutputStream);
  parent.OnRefPosition(1);
  ContentBlock& child = f.NewBlock();
  parent.AttachDependent(child.GetHandle());
  parent.OnRefPosition(3);
  child.OnRefPosition(2);
  child.SetPreMoveX(0);
  child.SetPreMoveY(0);
  child.CheckPreMove();
  child.Release();
  EXPECT_EQ(parent.GetState(), B::eWaitingOnPreMove);
  EXPECT_EQ(parent.GetSelfTarget(), B::ePreBuffer);
  EXPECT_TRUE(parent.PostBufferCollection().empty());
  EXPECT_FALSE(parent.GetPostBufferHandle().IsValid());
  EXPECT_TRUE(f.out.Calls().empty());
  parent.OnRefPosition(4);
  parent.SetPreMoveX(5);
  parent.SetPreMoveY(6);
  parent.CheckPreMove();
  EXPECT_EQ(f.out.Text(),
            "MoveRelative(5,6)\nOnRegion(15,0,0,0,0)\nOnRefPosition(1)\nMoveRelative(0,0)\nOnRegion(15,0,0,0,0)\n"
            "OnRefPosition(2)\nMoveRelative(0,0)\nOnRefPosition(3)\nOnRefPosition(4)\n");
}

TEST(PromiseStreamTest, OverTheNullHandlerEverythingIsAccepted) {
  PromiseStream stream(nullptr, nullptr);
  stream.BeginPage(10, 10);
  stream.MoveRelative(1, 1);
  stream.EndPage();
  EXPECT_EQ(stream.GetTarget(), &NullContentStream::Shared());
  EXPECT_EQ(stream.GetCallCount(), 3u);
  // Blocks and buffers still held at destruction go with the stream.
  const BlockHandle h = stream.CreateRootBlock();
  stream.GetBlock(h)->OnRefPosition(1);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
