// Result boxes: the placement protocol over content blocks (what reaches
// the output, where and in which order), the checks with their texts, and
// the handing over of a box.
#include "Layout/FlowDocument/impl/ResultBox.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "tests/support/FakePaginationContext.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using Calls = std::vector<std::string>;

struct Fixture {
  test::RecordingContentHandler out;
  PromiseStream store{nullptr, nullptr};
};

// Draws "under" into the layer below the content and "over" above it, and
// counts its calls.
class Decoration final : public iDrawableBox {
 public:
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override {
    ++draws;
    before.OnTextSignal(TextView("under", 5));
    after.OnTextSignal(TextView("over", 4));
    last = rect;
  }
  mutable int draws = 0;
  mutable PaddingX4 last;
};

// Runs `f` and answers the failed check's condition and operation, or
// "none" when nothing was thrown.
std::string Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetFileName(), "ResultBox");  // the path is cut to its last part
    return std::string(e.GetCondition()) + " in " + e.GetFunction();
  }
  return "none";
}

TEST(ResultBoxTest, ChildrenReachTheOutputAtTheirPreMoveInDocumentOrder) {
  Fixture f;
  ResultBox page(f.store, &f.out);
  page.SetPreMove();  // the root's place is known: what it gets goes straight out
  page.Block().OnTextSignal(TextView("before", 6));
  {
    // A child that learns its position after drawing: held back until then.
    ResultBox child(page, ResultBox::PendingChild{});
    child.Block().OnTextSignal(TextView("first", 5));
    EXPECT_EQ(f.out.Calls().size(), 3u);  // the root's header and "before"
    child.SetPreMove(eRightDir, 10);
    child.SetPreMove(eDownDir, 20);
    child.SetPostMove(0, -10);
    child.SetPostMove(1, -20);
    page.PlaceIfPositioned(child);
    EXPECT_FALSE(child.HoldsBlock());
  }
  {
    // An attached child: what the parent gets meanwhile waits for it.
    ResultBox child(page);
    child.Block().OnTextSignal(TextView("second", 6));
    page.Block().OnTextSignal(TextView("after", 5));
    child.SetPreMove(IntVec2{0, 5});
    child.SetPostMove(1, -5);
    child.FinalizeContent(false);
    child.Release();
  }
  page.FinalizeContent(false);
  EXPECT_EQ(f.out.Calls(), (Calls{"MoveRelative(0,0)", "OnRegion(15,0,0,0,0)", "OnTextSignal(\"before\")",
                                  "MoveRelative(10,20)", "OnRegion(15,0,0,0,0)", "OnTextSignal(\"first\")",
                                  "OnBoundingBox(0,0,0,0,0)", "MoveRelative(-10,-20)", "MoveRelative(0,5)",
                                  "OnRegion(15,0,0,0,0)", "OnTextSignal(\"second\")", "MoveRelative(0,-5)",
                                  "OnTextSignal(\"after\")", "MoveRelative(0,0)"}));
}

TEST(ResultBoxTest, ABoxMadeAtItsPlaceWritesWhatABoxPositionedLaterWrites) {
  // Each row is run twice: once with boxes made first and positioned after,
  // once with boxes made at their place. The output must be the same; made
  // at their place, boxes whose parent is at its place take no buffer.
  const struct {
    bool parent_held;  // the parent waits for its own place (as under a border)
    IntVec2 at;
    bool parent_writes_meanwhile;
  } rows[] = {{false, {0, 0}, false}, {false, {3, -7}, false}, {false, {3, -7}, true},
              {true, {0, 12}, false}, {true, {-5, 4}, true}};
  const PaddingX4 page_extent(0, 0, 600, 800);
  for (const auto& row : rows) {
    Calls roads[2];
    UInt32 buffers[2] = {0, 0};
    for (int placed = 0; placed < 2; ++placed) {
      Fixture f;
      {
        std::optional<ResultBox> root;
        if (row.parent_held) {
          root.emplace(f.store, &f.out);
        } else if (placed == 1) {
          root.emplace(f.store, &f.out, IntVec2{0, 0}, BlockShape{page_extent, PaddingX4()});
        } else {
          root.emplace(f.store, &f.out);
        }
        ResultBox& page = *root;
        page.Shape().HardExtent = page_extent;
        if (!row.parent_held && placed == 0) page.SetPreMove();
        page.Block().OnTextSignal(TextView("p", 1));
        for (int i = 0; i < 2; ++i) {
          std::optional<ResultBox> area;
          if (placed == 1) {
            area.emplace(page, row.at);  // goes back by its pre-move unasked
          } else {
            area.emplace(page);
            area->SetPreMove(row.at);
            area->SetPostMove(0, -row.at.x);
            area->SetPostMove(1, -row.at.y);
          }
          area->Block().OnTextSignal(TextView("a", 1));
          if (row.parent_writes_meanwhile) page.Block().OnTextSignal(TextView("m", 1));
          area->Block().OnRefPosition(i);
          area->FinalizeContent(false);
          area->Release();
        }
        page.FinalizeContent(false);
        page.Release();
      }
      roads[placed] = f.out.Calls();
      buffers[placed] = f.store.Pool().BufferCount();
    }
    EXPECT_EQ(roads[1], roads[0]) << row.at.x << "," << row.at.y << " held " << row.parent_held;
    // The page's region record carries its shape on both roads.
    EXPECT_EQ(roads[1].at(1), "OnRegion(15,0,0,600,800)");
    if (!row.parent_held && !row.parent_writes_meanwhile) EXPECT_EQ(buffers[1], 0u);
  }
}

TEST(ResultBoxTest, FinishingWithoutAPreMovePlacesAtTheOriginAndReportsTheArea) {
  Fixture f;
  ResultBox page(f.store, &f.out);
  page.Shape().HardExtent = PaddingX4(10, 20, 30, 40);
  page.Shape().Margins = PaddingX4(1, 2, 3, 4);
  page.Block().OnTextSignal(TextView("x", 1));
  EXPECT_TRUE(f.out.Calls().empty());
  page.FinalizeContent();
  // The region record is moved out by the extents and margins.
  EXPECT_EQ(f.out.Calls(), (Calls{"MoveRelative(0,0)", "OnRegion(15,-11,-22,41,62)", "OnTextSignal(\"x\")",
                                  "OnBoundingBox(-10,-20,40,60,0)", "MoveRelative(0,0)"}));
  f.out.Clear();
  // Extents past the 32-bit range report the largest area there is.
  ResultBox huge(f.store, &f.out);
  huge.Shape().HardExtent = PaddingX4(INT32_MIN, 0, INT32_MAX, INT32_MAX);
  huge.SetPreMove();
  huge.FinalizeContent();
  EXPECT_EQ(f.out.Calls()[2], "OnBoundingBox(2147483647,0,1,2147483647,0)");
  f.out.Clear();
  ResultBox quiet(f.store, &f.out);
  quiet.SetFlags(ResultBox::kAreaReported);
  quiet.FinalizeContent();
  EXPECT_EQ(f.out.Calls(), (Calls{"MoveRelative(0,0)", "OnRegion(15,0,0,0,0)", "MoveRelative(0,0)"}));
}

TEST(ResultBoxTest, CannotPlaceNeedsAShortfallAndKeepsOnlyItsFlag) {
  const struct {
    IntVec2 shortfall;
    bool accepted;
  } rows[] = {{{0, 0}, false}, {{-3, -4}, false}, {{-1, 0}, false}, {{5, 0}, true}, {{0, 5}, true}, {{-2, 1}, true}};
  for (const auto& row : rows) {
    Fixture f;
    ResultBox box(f.store, &f.out);
    box.SetFlags(0x2485);
    box.Shape().HardExtent = PaddingX4(1, 2, 3, 4);
    const std::string failure = Failure([&] { box.SetCannotPlace(row.shortfall); });
    if (row.accepted) {
      EXPECT_EQ(failure, "none");
      EXPECT_EQ(box.Flags(), ResultBox::kCannotPlace);
      EXPECT_EQ(box.Shortfall(), row.shortfall);
      EXPECT_EQ(box.Shape().HardExtent, PaddingX4());
    } else {
      EXPECT_EQ(failure, "((shortfall[eRightDir] > 0 || shortfall[eDownDir] > 0)) in SetCannotPlace");
      EXPECT_EQ(box.Flags(), 0x2485u);
    }
  }
}

TEST(ResultBoxTest, APreMoveSetOnceMustBeRepeatedUnchanged) {
  Fixture f;
  ResultBox page(f.store, &f.out);
  ResultBox child(page, ResultBox::PendingChild{});
  child.SetPreMove(eRightDir, 7);
  EXPECT_EQ(Failure([&] { child.SetPreMove(eRightDir, 7); }), "none");
  EXPECT_EQ(Failure([&] { child.SetPreMove(eRightDir, 8); }), "(pos == block.m_pre_move.m_value[d]) in SetPreMove");
  // Towards the left or up the stored component is negated; the same
  // length passed again is accepted.
  child.SetPreMove(eUpDir, 4);
  EXPECT_EQ(child.Block().PreMove(1), -4);
  EXPECT_EQ(Failure([&] { child.SetPreMove(eUpDir, 4); }), "none");
  EXPECT_EQ(Failure([&] { child.SetPreMove(IntVec2{7, -4}); }), "none");
  EXPECT_EQ(Failure([&] { child.SetPreMove(); }),
            "((pos == IntVec2(block.m_pre_move.m_value.XY())).All()) in SetPreMove");
  child.FinalizeContent();
  // Finished: no component may be set any more.
  ResultBox late(page, ResultBox::PendingChild{});
  late.FinalizeContent();
  EXPECT_THROW(late.SetPreMove(eDownDir, 1), LayoutAssertException);
}

TEST(ResultBoxTest, EmittingAChildThatKeepsNothing) {
  for (const bool decorated : {false, true}) {
    Fixture f;
    Decoration decoration;
    ResultBox page(f.store, &f.out);
    page.SetPreMove();
    ResultBox child(page, ResultBox::PendingChild{});
    child.Block().OnTextSignal(TextView("lost", 4));
    child.SetCannotPlace(IntVec2{0, 30});
    if (decorated) child.SetDecoration(&decoration);
    child.SetPreMove();
    page.PlaceIfPositioned(child);
    EXPECT_FALSE(child.HoldsBlock());
    EXPECT_EQ(child.Flags(), ResultBox::kCannotPlace);  // why it stopped is still there
    EXPECT_EQ(decoration.draws, decorated ? 1 : 0);
    const std::string text = f.out.Text();
    EXPECT_EQ(text.find("lost") != std::string::npos, decorated) << text;
    // The header and "under" come before the content, "over" after it.
    if (decorated) EXPECT_LT(text.find("under"), text.find("lost"));
    if (decorated) EXPECT_GT(text.find("over"), text.find("lost"));
  }
}

TEST(ResultBoxTest, HandingOverChecksBothBlocks) {
  Fixture f;
  ResultBox page(f.store, &f.out);
  ResultBox open(page, ResultBox::PendingChild{});
  EXPECT_EQ(Failure([&] { page.AddChildContent(open); }), "(child.Block().m_state == eComplete) in AddChildContent");
  ResultBox attached(page);
  open.FinalizeContent();
  EXPECT_EQ(Failure([&] { page.AddChildContent(open); }), "(!Block().m_child.IsValid()) in AddChildContent");
  EXPECT_EQ(Failure([&] { page.AttachChild(open); }), "(!Block().m_child.IsValid()) in AttachChild");
  EXPECT_EQ(Failure([&] { ResultBox second(page); }), "(!parent.Block().m_child.IsValid()) in ResultBox");
  attached.DiscardContentBlock();  // the parent no longer waits on it
  EXPECT_EQ(page.Block().GetChild().IsValid(), false);
  EXPECT_EQ(Failure([&] { page.AddChildContent(attached); }), "(child.IsValid()) in AddChildContent");
  page.AddChildContent(open);
  ResultBox unbound;
  EXPECT_EQ(Failure([&] { unbound.Block(); }), "(m_content.IsValid()) in Block");
  EXPECT_EQ(Failure([&] { unbound.InitBase(); }), "(m_stream) in InitBase");
  EXPECT_EQ(Failure([&] { ResultBox child(unbound, ResultBox::PendingChild{}); }), "(m_content.IsValid()) in ResultBox");
  EXPECT_EQ(Failure([&] { unbound.Reset(nullptr); }), "(IsValid() || (parent && parent->IsValid())) in Reset");
  EXPECT_EQ(Failure([&] { page.Reset(&page); }), "(!m_content.IsValid()) in InitBase");
}

TEST(ResultBoxTest, ResetBindsAReleasedBoxAgain) {
  Fixture f;
  ResultBox page(f.store, &f.out);
  ResultBox child(page);
  child.SetFlags(ResultBox::kContinues);
  child.FinalizeContent();
  child.Release();
  EXPECT_FALSE(child.IsValid());
  child.Reset(&page);
  EXPECT_TRUE(child.IsValid());
  EXPECT_EQ(child.Flags(), 0u);
  EXPECT_EQ(page.Block().GetChild(), child.Handle());
}

TEST(ResultBoxTest, BlocksAreReusedLastFreedFirstWithRisingSerials) {
  Fixture f;
  ResultBox page(f.store, &f.out);
  std::vector<BlockHandle> handles;
  std::vector<Int32> serials;
  {
    ResultBox a(page, ResultBox::PendingChild{});
    ResultBox b(page, ResultBox::PendingChild{});
    handles = {a.Handle(), b.Handle()};
    serials = {a.Block().GetCreationNumber(), b.Block().GetCreationNumber()};
  }  // b goes first, then a
  ResultBox c(page, ResultBox::PendingChild{});
  ResultBox d(page, ResultBox::PendingChild{});
  EXPECT_EQ(c.Handle(), handles[0]);
  EXPECT_EQ(d.Handle(), handles[1]);
  EXPECT_GT(c.Block().GetCreationNumber(), serials[1]);
  EXPECT_GT(d.Block().GetCreationNumber(), c.Block().GetCreationNumber());
}

TEST(ResultBoxTest, ADecorationDrawsOnceWithTheShape) {
  Fixture f;
  Decoration decoration;
  ResultBox page(f.store, &f.out);
  page.Shape().HardExtent = PaddingX4(0, 0, 100, 50);
  page.SetDecoration(&decoration);
  page.FinalizeContent(false);
  page.FinalizeContent(false);
  EXPECT_EQ(decoration.draws, 1);
  EXPECT_EQ(decoration.last, PaddingX4(0, 0, 100, 50));
  EXPECT_EQ(page.Decoration(), nullptr);
}

TEST(ResultBoxTest, PostResizeGoesToTheAcceptorOfTheAxis) {
  struct Acceptor final : iSecondPassAcceptor {
    void AcceptPostResize(UInt8 d, const PlacementRecord& ctx, ResultBox& box) override {
      seen.push_back(std::to_string(d) + ":" + std::to_string(ctx.width) + ":" + (box.IsValid() ? "valid" : "-"));
    }
    std::vector<std::string> seen;
  } acceptor;
  Fixture f;
  ResultBox page(f.store, &f.out);
  PlacementRecord ctx;
  ctx.width = 300;
  EXPECT_FALSE(page.NeedsPostResize(eDownDir));
  EXPECT_EQ(Failure([&] { page.DoPostResize(eDownDir, ctx); }), "(m_second_pass_acceptor[d] != 0) in DoPostResize");
  page.SetSecondPassAcceptor(1, &acceptor);
  EXPECT_TRUE(page.NeedsPostResize(eUpDir));
  EXPECT_FALSE(page.NeedsPostResize(eRightDir));
  page.DoPostResize(eDownDir, ctx);
  EXPECT_EQ(acceptor.seen, (std::vector<std::string>{"3:300:valid"}));
  ResultBox unbound;
  EXPECT_EQ(Failure([&] { unbound.DoPostResize(eDownDir, ctx); }), "(IsValid() && m_content.IsValid()) in DoPostResize");
}

TEST(ResultBoxTest, MovingABoxTakesItsBlockAndItsContinuation) {
  test::FakePaginationContext context;
  LaidOutRequest request;
  request.kind = kPoolBox;
  iMutableElement* element = context.CreateLaidOut(request);
  Fixture f;
  ResultBox page(f.store, &f.out);
  ResultBox source(page, ResultBox::PendingChild{});
  const BlockHandle held = source.Handle();
  source.SetFlags(0x3);
  source.SetContinuation(element);
  source.SetCarriedCount(9);
  ResultBox moved(std::move(source));
  EXPECT_EQ(moved.Handle(), held);
  EXPECT_FALSE(source.HoldsBlock());
  EXPECT_EQ(moved.Continuation(), element);
  EXPECT_EQ(source.Continuation(), nullptr);
  EXPECT_EQ(moved.Flags(), 0x13u);
  EXPECT_EQ(moved.CarriedCount(), 0);

  ResultBox plain(page, ResultBox::PendingChild{});
  plain.SetFlags(0x3);
  ResultBox target(page, ResultBox::PendingChild{});
  const BlockHandle replaced = target.Handle();
  target.MoveFrom(plain);
  EXPECT_EQ(target.Flags(), 0x3u);  // no continuation: flags as copied
  EXPECT_NE(target.Handle(), replaced);
  EXPECT_EQ(f.store.GetBlock(replaced)->GetState(), ContentBlock::eVacant);

  ResultBox a(page, ResultBox::PendingChild{}), b(page, ResultBox::PendingChild{});
  const BlockHandle ha = a.Handle(), hb = b.Handle();
  a.SetFlags(1);
  a.Swap(b);
  EXPECT_EQ(a.Handle(), hb);
  EXPECT_EQ(b.Handle(), ha);
  EXPECT_EQ(b.Flags(), 1u);
}

// A step of a placement reports into its own box: the element's box keeps
// what its fit test marked, and the record names the element's box again
// once the step ends, also when the step throws.
TEST(ResultBoxTest, AStepReportsApartFromTheElementsBox) {
  ResultBox own;
  own.SetFlags(ResultBox::kToleratedOverflow);
  PlacementRecord record;
  record.result = &own;
  {
    PlacementStep step(record.result);
    EXPECT_EQ(record.result, &step.Box());
    record.result->SetCannotPlace(IntVec2{0, 7});
    step.End();
    EXPECT_EQ(record.result, &own);
    EXPECT_TRUE(step.Box().CannotPlace());
    EXPECT_EQ(step.Box().Shortfall().y, 7);
  }
  EXPECT_EQ(own.Flags(), ResultBox::kToleratedOverflow);
  try {
    PlacementStep step(record.result);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(record.result, &own);
}

// A child drawing into its own block while it is placed: what reaches the
// holder's list, and what the block keeps once it is given back.
TEST(ResultBoxTest, AChildsDrawingJoinsTheHoldersListWhenHandedOver) {
  enum class Ending { kAsItIs, kAtItsPlace, kDropped };
  struct Case {
    Ending ending;
    size_t holder_ops;  // after the hand-over (one op was there before)
  };
  for (const Case& c : {Case{Ending::kAsItIs, 3}, Case{Ending::kAtItsPlace, 2}, Case{Ending::kDropped, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.ending));
    PromiseStream store{nullptr, nullptr};
    PageContentBuffer out;
    out.AddBox(0, 0, 1, 1, 1);
    ResultBox child;
    PageContentBuffer* ops = nullptr;
    {
      ChildBlock drawing(store, out, child);
      ops = drawing.Ops();
      ASSERT_NE(ops, nullptr);
      ASSERT_NE(ops, &out);
      ops->AddBox(10, 20, 30, 40, 1);
      ops->AddText(10, 20, "a");
      if (c.ending == Ending::kAsItIs) drawing.HandOver();
      if (c.ending == Ending::kAtItsPlace) {
        child.Shape().HardExtent = PaddingX4(0, 0, 30, 40);
        drawing.HandOver(IntVec2{5, 7});
      }
      EXPECT_EQ(child.HoldsBlock(), c.ending == Ending::kDropped);
    }
    EXPECT_FALSE(child.HoldsBlock());
    ASSERT_EQ(out.Ops().size(), c.holder_ops);
    if (c.ending == Ending::kAsItIs) {
      EXPECT_EQ(out.Ops()[1].kind, PageContentBuffer::kBox);
      EXPECT_EQ(out.Ops()[2].text, "a");
    }
    if (c.ending == Ending::kAtItsPlace) {
      const PageContentBuffer::Op& block = out.Ops()[1];
      EXPECT_EQ(block.kind, PageContentBuffer::kBlock);
      EXPECT_EQ(std::vector<Int32>({block.x, block.y, block.w, block.h}), std::vector<Int32>({5, 7, 30, 40}));
      ASSERT_TRUE(block.block);
      EXPECT_EQ(block.block->Ops().size(), 2u);
    }
    // The holder's list stays with the holder; the next child under it
    // gets the block back with its list emptied.
    ResultBox next;
    ChildBlock again(store, out, next);
    EXPECT_EQ(again.Ops(), ops);
    EXPECT_TRUE(again.Ops()->Ops().empty());
    EXPECT_EQ(out.Ops().size(), c.holder_ops);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
