/*
 * Checks small drawing and bookkeeping helpers by giving them fixed input and comparing the
 * result. The drawing helpers write to a RecordingContentHandler, which logs the calls as text in
 * the order they arrive, so these tests pin the order of output as well as its arguments. The
 * other helpers are checked through return values and the state they leave in the object passed
 * in. Several tests carry one tracker, record or chain through successive steps, so later
 * expectations depend on the earlier calls.
 */
#include "Layout/Util/OutputHelpers.h"

#include <gtest/gtest.h>

#include "tests/support/RecordingContentHandler.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Layout/FlowDocument/QRCode.h"

namespace zel {
namespace Layout {
namespace {

// A two-module symbol with one dark module, one module of quiet zone, one
// point wide: modules of 10 units inside a 40-unit square; each quarter
// turn moves the dark module to the next corner.
TEST(OutputHelpers, QRCodeModulesByOrientation) {
  QRSymbol symbol;
  symbol.size = 2;
  symbol.dark = {true, false, false, false};  // column 0, row 0
  struct Case {
    Int32 orientation;
    const char* module;
  } cases[] = {{0, "Rect(0,0,10,10)"}, {1, "Rect(0,10,10,10)"}, {2, "Rect(10,10,10,10)"},
               {3, "Rect(10,0,10,10)"}, {7, "Rect(0,0,10,10)"}};
  // Orientation 7 lands where 0 does: a value outside 0 to 3 counts as no turn and is not wrapped,
  // since 7 modulo 4 would give the place of 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    test::RecordingContentHandler out;
    DrawQRCode(symbol, 0xFFFFFFFFu, 0xFF000000u, c.orientation, 1, 1.0, out);
    // The background covers the quiet zone too. The move then steps over one module of that zone,
    // so module rectangles are relative to the symbol's own corner.
    EXPECT_EQ(out.Calls(), (std::vector<std::string>{"SetFillColor(0xFFFFFFFF)", "SetLineWidth(0)",
                                                     "SetStrokeColor(0x00000000)", "Rect(0,0,40,40)",
                                                     "MoveRelative(10,10)", "SetFillColor(0xFF000000)", c.module,
                                                     "SetFillColor(0x00000000)"}));
  }
  // No size, or a width that is no number, draws nothing.
  const double nan = std::nan("");
  for (double width : {0.0, -3.0, nan}) {
    test::RecordingContentHandler out;
    DrawQRCode(symbol, 0xFFFFFFFFu, 0xFF000000u, 0, 1, width, out);
    EXPECT_TRUE(out.Calls().empty()) << width;
  }
}

TEST(OutputHelpers, BoundingBoxesAndSerials) {
  test::RecordingContentHandler handler;
  ReportBoundingBox(IntRect{1, 2, 3, 4}, handler);
  EXPECT_EQ(handler.Text(), "OnBoundingBox(1,2,3,4,1)\n");
  SerialCounter counter{5};
  // The counter hands out its current value first and steps afterwards, so the start value itself
  // is used.
  EXPECT_EQ(counter.NextSerial(), 5u);
  EXPECT_EQ(counter.NextSerial(), 6u);
}

TEST(OutputHelpers, CommentBoxesClipBoxesAndTheMarkerPen) {
  test::RecordingContentHandler handler;
  WriteCommentBox(7, IntRect{1, 2, 3, 4}, handler);
  // A clip box with a negative width: the far corner's distance counts.
  ClipToRect(IntRect{10, 20, -30, 5}, handler);
  // Negating INT32_MIN does not fit in 32 bits, so the origin saturates at 2147483647. The right
  // edge is -2147483648 + 2147483647 = -1, at distance 1.
  ClipToRect(IntRect{INT32_MIN, 0, 0x7FFFFFFF, 0x7FFFFFFF}, handler);
  // The first clip box has its origin negated, and its size is the far corner's distance from
  // zero: |10 - 30| = 20 and 20 + 5 = 25.
  EXPECT_EQ(handler.Calls(), (std::vector<std::string>{"OnTextSignal(\"{{comment_bb}}7\")", "OnBoundingBox(1,2,3,4,16)",
                                                        "OnBoundingBox(-10,-20,20,25,0)",
                                                        "OnBoundingBox(2147483647,0,1,2147483647,0)"}));
  // Marks at 10 pt: 0.35 pt, 14 units; sizes that are no number draw a
  // pen of width 0.
  const struct {
    // The second pen is 12 * 2 * 0.035 = 0.84 pt, or 33.6 units, rounded to 34. The last one
    // exceeds the Int32 range and is held at its maximum.
    double size, value;
    const char* width;
  } kPens[] = {{10, 1, "SetLineWidth(14)"}, {12, 2, "SetLineWidth(34)"}, {std::nan(""), 1, "SetLineWidth(0)"},
               {1e300, 1e300, "SetLineWidth(0)"}, {1e12, 1, "SetLineWidth(2147483647)"}};
  for (const auto& c : kPens) {
    SCOPED_TRACE(c.size);
    test::RecordingContentHandler out;
    const double w = SetMarkerPen(c.size, c.value, out);
    // The returned width is in points and is not clamped, so it holds for 1e12 as well. The 1e300
    // case is left out because its product overflows to infinity.
    if (std::isfinite(c.size) && c.size < 1e299) {
      EXPECT_DOUBLE_EQ(w, c.size * c.value * 0.035);
    }
    EXPECT_EQ(out.Calls(), (std::vector<std::string>{c.width, "SetStrokeColor(0xFF000000)", "SetLineJoin(1)",
                                                     "SetLineEndCap(1)", "SetLineStartCap(1)",
                                                     "SetFillColor(0xFF000000)"}));
  }
}

TEST(OutputHelpers, PackRunRecord) {
  RunRecord record;
  record.rect[2] = 30;
  record.leading = 7;
  record.texts = {"ab", "c", "def", "ghij"};
  PackedRunRecord packed;
  PackRunRecord(record, packed);
  EXPECT_EQ(packed.rect[2], 30);
  EXPECT_EQ(packed.leading, 7);
  EXPECT_EQ(packed.first_length, 2u);
  EXPECT_EQ(packed.last_length, 4u);
  EXPECT_EQ(packed.inner_count, 2);
  ASSERT_EQ(packed.inner.size(), 2u);
  EXPECT_EQ(packed.inner[1], StringRef("def"));

  // The same packed record is filled again, so the inner texts of the first call must be dropped.
  record.texts = {"x"};  // fewer than two texts: nothing between
  PackRunRecord(record, packed);
  EXPECT_EQ(packed.inner_count, 0);
  EXPECT_TRUE(packed.inner.empty());
}

TEST(OutputHelpers, StructureTags) {
  StructureTagTracker tracker;
  EXPECT_EQ(tracker.Track("", StructureTagTracker::kBegin, "0"), nullptr);
  auto* p = tracker.Track("P", StructureTagTracker::kBegin, "0/1");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->open);
  auto* span = tracker.Track("Span", StructureTagTracker::kBegin, "0/1/0");
  EXPECT_EQ(tracker.Track("Span", StructureTagTracker::kEnd, "unknown"), span);  // the last open one
  EXPECT_FALSE(span->open);
  EXPECT_EQ(tracker.Track("P", StructureTagTracker::kEnd, "0/1"), p);
  EXPECT_EQ(tracker.Track("P", StructureTagTracker::kEnd, "0/1"), nullptr);  // nothing open
  EXPECT_EQ(tracker.Track("P", StructureTagTracker::kBegin, "0/1"), p);     // the same element again
  // Each of the four calls for "P" counts, even the end that found nothing open.
  EXPECT_EQ(tracker.UseCount("P"), 4u);
  EXPECT_EQ(tracker.UseCount("H1"), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include <memory>

#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace {

TEST(OutputHelpersTest, StatesFlagsStacksAndRecords) {
  EXPECT_TRUE(StateDiffers(1, 2));
  EXPECT_FALSE(StateDiffers(3, 3));
  EXPECT_TRUE(FlagBit1(0x2));
  EXPECT_FALSE(FlagBit1(0x4));
  EXPECT_TRUE(FlagBit2(0x6));
  std::vector<int> stack{1, 2};
  PopStackItem(stack);
  PopStackItem(stack);
  // One pop more than there are items: an empty stack must be left alone, as pop_back on an empty
  // vector is undefined.
  PopStackItem(stack);
  EXPECT_TRUE(stack.empty());
  struct Record {
    int* deleted;
    ~Record() { ++*deleted; }
  };
  int deleted = 0;
  std::vector<Record*> records{new Record{&deleted}, new Record{&deleted}};
  // The helper deletes the records and also empties the vector, so no dangling pointers stay
  // behind.
  ClearOwnedRecords(records);
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(records.empty());
}

TEST(OutputHelpersTest, PendingElementsOfAChain) {
  test::FakePaginationContext context;
  LaidOutRequest r;
  r.kind = kPoolBox;
  iMutableElement* a = context.CreateLaidOut(r);
  iMutableElement* b = context.CreateLaidOut(r);
  iMutableElement* c = context.CreateLaidOut(r);
  PendingChain chain;
  AppendPendingElement(chain, a, b);
  EXPECT_EQ(a->Sibling(), b);
  EXPECT_EQ(chain.pending, b);
  AppendPendingElement(chain, c, nullptr);
  // The element pending from the previous call is linked behind the new one. It has to leave a
  // first, because SetSibling refuses an element that still has a predecessor.
  EXPECT_EQ(c->Sibling(), b);
  EXPECT_EQ(a->Sibling(), nullptr) << "the pending element left its predecessor";
  EXPECT_EQ(chain.finished, (std::vector<iMutableElement*>{b}));
  // Nothing is pending any more once b is finished, so a gets no sibling.
  AppendPendingElement(chain, a, nullptr);
  EXPECT_EQ(a->Sibling(), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
