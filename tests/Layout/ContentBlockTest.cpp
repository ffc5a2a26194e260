// Content blocks: the state machine, one row per (state, transition), and
// the order in which held-back content reaches the output.
#include <gtest/gtest.h>

#include <functional>

#include "Layout/FlowDocument/impl/ContentStream/ContentBlock.h"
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
