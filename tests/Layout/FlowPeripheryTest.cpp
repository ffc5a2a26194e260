// The pagination and output helpers that run on every layout: page start,
// fit checks, bookkeeping, transform stack, span difference and quadtree
// rectangles.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/AlphaMask.h"
#include "Layout/FlowDocument/impl/ColumnBalancing.h"
#include "Layout/FlowDocument/impl/CommentNames.h"
#include "Layout/FlowDocument/impl/CommentRichText.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"
#include "Layout/FlowDocument/impl/PageStart.h"
#include "Layout/FlowDocument/impl/PathNumbers.h"
#include "Layout/FlowDocument/impl/QuadtreeRectangles.h"
#include "Layout/FlowDocument/impl/SpanDifference.h"
#include "Layout/FlowDocument/impl/StructureTree.h"
#include "Layout/FlowDocument/impl/TransformStack.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// ---------------------------------------------------------------------------
// Page start

class FakePageContext : public iPageStartContext {
 public:
  // PageEnder gets its region through these overrides: it writes into the arrays by the returned
  // pointers, so a test reads the result back from extents and insets after construction.
  Int32* RegionExtents() override { return extents; }
  Int32* RegionInsets() override { return insets; }
  UInt8 AcrossDirection() const override { return sd; }
  UInt8 FlowDirection() const override { return fd; }
  void ResetPlacementForNewPage() override { ++resets; }
  UInt32 PageCounter() const override { return page; }
  UInt32 BackgroundColor() const override { return color; }
  // Null stands for no gradient, so has_gradient alone decides whether the default-built gradient
  // is seen.
  const Gradient* BackgroundGradient() const override { return has_gradient ? &gradient : nullptr; }
  bool HasBackgroundDrawing() const override { return has_drawing; }
  // A trace call takes the place of real drawing output, so the recorded text shows whether the
  // drawing was asked for and at which point in the order of calls.
  void DrawBackgroundDrawing(iContentHandler& out) override { out.OnTrace(TextView("drawing", 7)); }

  // The starting values are nonzero on purpose. A side that page start failed to write would keep
  // its 7 or 5 and show up in the zero checks.
  Int32 extents[4] = {7, 7, 7, 7};
  Int32 insets[4] = {5, 5, 5, 5};
  UInt8 sd = kRight, fd = kDown;
  int resets = 0;
  UInt32 page = 3;
  UInt32 color = 0;
  bool has_gradient = false;
  Gradient gradient;
  bool has_drawing = false;
};

// Sizes are scaled by 40: 612 becomes 24480 and 792 becomes 31680. With the default directions the
// width goes to kRight and the height to kDown, while the two opposite sides are set to 0.
TEST(PageStart, BeginsPageWithHeaderMarkerAndNoBackground) {
  FakePageContext ctx;
  test::RecordingContentHandler out;
  const PageSectionSize size{612, 792};
  PageEnder ender(size, out, ctx);
  EXPECT_EQ(ender.m_actual_page_num, 3u);
  EXPECT_EQ(ctx.extents[kRight], 24480);
  EXPECT_EQ(ctx.extents[kLeft], 0);
  EXPECT_EQ(ctx.extents[kUp], 0);
  EXPECT_EQ(ctx.extents[kDown], 31680);
  for (Int32 inset : ctx.insets) EXPECT_EQ(inset, 0);
  EXPECT_EQ(ctx.resets, 1);
  // The text is read while ender is still in scope, so it holds what construction emitted and
  // nothing from its destructor. The header structure is opened and closed at once, which leaves
  // an empty marker carrying page number 3.
  EXPECT_EQ(out.Text(),
            "BeginPage(24480,31680)\n"
            "BeginStructure(\"<<&Header:3:>>\")\n"
            "EndStructure(\"<<&Header:3:>>\")\n"
            "SetMiterLimit(10)\n");
}

// The rows fix which background wins. A drawing appears when the color is 0. With color 0xFFFF0000
// and a drawing both present, only the filled rectangle is emitted. A gradient is painted with the
// same rectangle path as a color, differing just in the fill call. No row sets a gradient together
// with a color or a drawing, so that order is left open here.
TEST(PageStart, BackgroundKinds) {
  static const struct {
    UInt32 color;
    bool gradient, drawing;
    const char* tail;
  } kCases[] = {
      {0, false, true, "OnTrace(\"drawing\")\n"},
      {0xFFFF0000, false, true,
       "BeginStructure(\"<<Background::3:>>\")\nSetStrokeColor(0x00000000)\nSetFillColor(0xFFFF0000)\n"
       "LineRelative(24480,0)\nLineRelative(0,31680)\nLineRelative(-24480,0)\nLineRelative(0,-31680)\n"
       "ClosePath()\nEndStructure(\"<<Background::3:>>\")\n"},
      {0, true, false,
       "BeginStructure(\"<<Background::3:>>\")\nSetStrokeColor(0x00000000)\nSetFillGradient()\n"
       "LineRelative(24480,0)\nLineRelative(0,31680)\nLineRelative(-24480,0)\nLineRelative(0,-31680)\n"
       "ClosePath()\nEndStructure(\"<<Background::3:>>\")\n"},
  };
  for (const auto& c : kCases) {
    FakePageContext ctx;
    ctx.color = c.color;
    ctx.has_gradient = c.gradient;
    ctx.has_drawing = c.drawing;
    test::RecordingContentHandler out;
    PageEnder ender(PageSectionSize{612, 792}, out, ctx);
    const std::string head =
        "BeginPage(24480,31680)\nBeginStructure(\"<<&Header:3:>>\")\nEndStructure(\"<<&Header:3:>>\")\n"
        "SetMiterLimit(10)\n";
    EXPECT_EQ(out.Text(), head + c.tail) << c.color << c.gradient << c.drawing;
  }
}

// The page width follows the across direction and the height the flow direction, whichever sides
// those are. Here width 10 gives 400 at kDown and height 20.0125 gives 800.5 at kLeft; the other
// two sides must become 0.
TEST(PageStart, RegionFollowsDirections) {
  FakePageContext ctx;
  ctx.sd = kDown;
  ctx.fd = kLeft;
  test::RecordingContentHandler out;
  PageEnder ender(PageSectionSize{10, 20.0125}, out, ctx);
  EXPECT_EQ(ctx.extents[kDown], 400);
  EXPECT_EQ(ctx.extents[kUp], 0);
  EXPECT_EQ(ctx.extents[kRight], 0);
  EXPECT_EQ(ctx.extents[kLeft], 800);  // 800.5 rounds to even
}

// ---------------------------------------------------------------------------
// Fit checks

TEST(FitChecks, FrameFitTolerance) {
  // A negative room is an overflow, measured against extent plus inset. An accepted overflow sets
  // kResultPlacedOversize but reports a flow shortfall of 0, and only a refused one reports the
  // amount. State bits 0x1 and 0x200 accept even an overflow of 200 on 1000, whereas 0x2 does not.
  static const struct {
    Int64 extent, inset, room;
    UInt32 state;
    bool fits;
    UInt32 flags;
    Int32 flow_shortfall;
  } kCases[] = {
      {1000, 0, 0, 0, true, 0, 0},             // exactly fits
      {1000, 0, -5, 0, true, kResultPlacedOversize, 0},      // 0.5 % over
      {1000, 0, -10, 0, false, kResultCouldNotPlace, 10},    // 1 % over
      {600, 400, -5, 0, true, kResultPlacedOversize, 0},     // the insets count
      {1000, 0, -200, 0x1, true, kResultPlacedOversize, 0},  // state accepts
      {1000, 0, -200, 0x200, true, kResultPlacedOversize, 0},
      {1000, 0, -200, 0x2, false, kResultCouldNotPlace, 200},
      {0, 0, -200, 0, true, 0, 0},  // an empty frame never overflows
      // A shortfall past the 32-bit range is still a shortfall.
      {1000, 0, -(Int64{1} << 40), 0, false, kResultCouldNotPlace, 0x7FFFFFFF},
  };
  for (const auto& c : kCases) {
    // The across axis has 50 to spare in each row, so the outcome depends on the flow axis alone.
    const FrameFitAxis across{100, 0, 50, 0};
    const FrameFitAxis flow{c.extent, c.inset, c.room, c.state};
    const FrameFitResult r = CheckFrameFit(across, flow, 0x0101);
    EXPECT_EQ(r.fits, c.fits) << c.extent << " " << c.room;
    EXPECT_EQ(r.flags, c.flags) << c.extent << " " << c.room;
    EXPECT_EQ(r.flow_shortfall, c.flow_shortfall);
    if (!r.fits) {
      // A shortfall is the room with its sign turned, so an axis with 50 left over reports -50.
      // Callers must not take a nonzero value alone as an overflow.
      EXPECT_EQ(r.across_shortfall, -50);
    }
  }
}

// The two bytes of the last argument choose which axes are tested: the high byte the flow axis,
// the low byte the across axis. The across overflow of 500 is therefore ignored with 0x0100 and
// refuses the frame with 0x0001.
TEST(FitChecks, UntestedAxisMayOverflow) {
  const FrameFitAxis across{1000, 0, -500, 0};
  const FrameFitAxis flow{10, 0, 10, 0};
  EXPECT_TRUE(CheckFrameFit(across, flow, 0x0100).fits);
  EXPECT_FALSE(CheckFrameFit(across, flow, 0x0001).fits);
}

// With both extents 0 there is nothing to overflow, so even a room of -500 must fit, and without
// the oversize flag.
TEST(FitChecks, AnEmptyRowFrameAlwaysFits) {
  for (Int64 room : {Int64{500}, Int64{0}, Int64{-500}}) {
    const FrameFitResult r = CheckRowFrame(room, room, 0, 0, 0x0101);
    EXPECT_TRUE(r.fits) << room;
    EXPECT_EQ(r.flags, 0u) << room;
  }
}

// A shortfall on an axis whose start flag is set refuses the box, since moving on would gain no
// room. The same shortfall of 50 without the flag continues on the next page. With no shortfall at
// all the answer is to continue, even with both start flags set. A 2 in the second argument turns
// the flow case into kNothing.
TEST(FitChecks, ContinueOrRefuse) {
  static const struct {
    UInt8 m0, m1;
    Int32 sa, sf;
    bool start_a, start_f;
    ChildMissOutcome expected;
  } kCases[] = {
      {0, 2, 0, 50, false, true, ChildMissOutcome::kNothing},
      {0, 0, 0, 50, false, true, ChildMissOutcome::kCannotPlace},
      {0, 0, 0, 50, false, false, ChildMissOutcome::kContinueOnNextPage},
      {0, 0, 20, 0, true, false, ChildMissOutcome::kCannotPlace},
      {0, 0, 0, 0, true, true, ChildMissOutcome::kContinueOnNextPage},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ContinueOrRefuseBox(c.m0, c.m1, c.sa, c.sf, c.start_a, c.start_f), c.expected);
}

// The result is a correction to the current position b, not a position. In an extent of 1000 with
// b = 100 and c = 300, begin gives -100 and end gives 1000 - 300 - 100 = 600. Middle with c = 301
// is 349.5 - 100 = 249.5, giving 249, and (100 - 301) / 2 = -100.5 gives -100, so halves drop
// toward zero.
TEST(FitChecks, AlignmentOffsets) {
  static const struct {
    Int32 a, b, c, kind, d, expected;
  } kCases[] = {
      {1000, 100, 301, kAlignmentMiddle, 0, 249}, {1000, 100, 300, kAlignmentBegin, 0, -100},
      {1000, 100, 300, kAlignmentEnd, 0, 600},    {1000, 100, 300, kAlignmentInside, 0, 600},
      {1000, 100, 300, kAlignmentInside, 1, 0},   {1000, 100, 300, kAlignmentOutside, 1, 600},
      {1000, 100, 300, kAlignmentOutside, 0, 0},  {100, 100, 300, kAlignmentInside, 0, 0},
      {100, 0, 301, kAlignmentMiddle, 0, -100},   {1000, 100, 300, kAlignmentNone, 0, 0},
      {1000, 100, 300, 9, 0, 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(AlignmentOffset(c.a, c.b, c.c, c.kind, c.d), c.expected) << c.kind << " " << c.a;
}

// The rectangle is 60 wide and 100 high. A box from 50 to 80 must go back by 20; one at (-5, 120)
// needs 5 to the right and 130 - 100 = 30 up. The axes are corrected independently.
TEST(FitChecks, KeepInside) {
  static const struct {
    Int32 x, y, w, h;
    Offset2D expected;
  } kCases[] = {
      {50, 0, 30, 10, {-20, 0}}, {10, 10, 30, 10, {0, 0}}, {-5, 120, 10, 10, {5, -30}},
      {10, 0, 70, 10, {-10, 0}},  // wider than the rectangle: start aligned
  };
  for (const auto& c : kCases)
    EXPECT_EQ(KeepInsideCorrection(c.x, c.y, c.w, c.h, 0, 0, 60, 100), c.expected) << c.x << "," << c.y;
}

// The count passed is in points, half the number of array entries. A polygon is degenerate when
// its points lie on one line, so two points can never form a real one.
TEST(FitChecks, DegeneratePolygons) {
  const Int32 line[] = {0, 0, 1, 1, 5, 5, -3, -3};
  const Int32 triangle[] = {0, 0, 10, 0, 0, 10};
  const Int32 two[] = {0, 0, 10, 0};
  const Int32 dup[] = {0, 0, 0, 0, 7, 3};  // first two equal: every point "on the line"
  EXPECT_TRUE(IsDegeneratePolygon(line, 4));
  EXPECT_FALSE(IsDegeneratePolygon(triangle, 3));
  EXPECT_TRUE(IsDegeneratePolygon(two, 2));
  EXPECT_TRUE(IsDegeneratePolygon(dup, 3));
}

// Flag 0x2 is set by each placement, and 0x1 is set if it was missing. 0x40 is dropped, while 0x8
// survives and pins the float at its old position.
TEST(FitChecks, KnownFloatReplacement) {
  static const struct {
    UInt32 flags;
    Int32 x, y;
    UInt32 flag_bytes;
    bool moved, another;
    Int32 rx, ry;
    UInt32 flags_after;
  } kCases[] = {
      // Same position, no y to apply: only the flags change.
      {0x1, 10, 20, 0x0001, false, false, 10, 20, 0x3},
      {0x0, 10, 20, 0x0001, false, true, 10, 20, 0x3},
      // A new x with flag bytes set moves the float.
      {0x1, 15, 20, 0x0001, true, true, 15, 20, 0x3},
      // Flag 0x40: x applied, cleared, moved.
      {0x41, 15, 30, 0x0101, true, true, 15, 30, 0x3},
      // Flag 0x8: never moved.
      {0x9, 15, 30, 0x0101, false, false, 10, 20, 0xB},
      // A new y to apply.
      {0x1, 10, 30, 0x0100, true, true, 10, 30, 0x3},
  };
  for (const auto& c : kCases) {
    // The record starts with both of its position pairs at (10, 20), so a row moves the float just
    // when its x or y differs and applies.
    KnownFloatRecord r{10, 20, 10, 20, c.flags, 0};
    const KnownFloatOutcome o = PlaceKnownFloat(r, c.x, c.y, c.flag_bytes, 77);
    EXPECT_EQ(o.moved, c.moved) << std::hex << c.flags;
    EXPECT_EQ(o.another_pass, c.another) << std::hex << c.flags;
    // The outcome holds the position in force after the call. For the pinned float that is still
    // (10, 20), not the requested (15, 30).
    EXPECT_EQ(o.x, c.rx);
    EXPECT_EQ(o.y, c.ry);
    EXPECT_EQ(r.flags, c.flags_after) << std::hex << c.flags;
    EXPECT_EQ(r.extra, 77);
  }
  // New record flags keep only the inherited bits within 0x31a4 and add 0x2. The flag bytes
  // contribute 0x800 for 0x0100 and 0x8 for 0x0001, so the second call gives 0x8 | 0x2 = 0xA.
  EXPECT_EQ(NewFloatRecordFlags(0xFFFF, 0x0100), 0x31a4u | 0x2u | 0x800u);
  EXPECT_EQ(NewFloatRecordFlags(0, 0x0001), 0xAu);
}

// ---------------------------------------------------------------------------
// Bookkeeping

TEST(Bookkeeping, SplitEvenly) {
  static const struct {
    Int32 t;
    UInt32 n;
    std::vector<Int32> expected;
  } kCases[] = {
      {10, 4, {3, 3, 2, 2}}, {-10, 4, {-3, -3, -2, -2}}, {7, 3, {3, 2, 2}}, {6, 3, {2, 2, 2}},
      {5, 0, {}},            {2, 5, {1, 1, 0, 0, 0}},
      {INT32_MIN, 2, {-1073741824, -1073741824}},
  };
  for (const auto& c : kCases) {
    // The 99 shows that SplitEvenly appends to the list and leaves earlier entries alone.
    std::vector<Int32> list = {99};
    SplitEvenly(list, c.t, c.n);
    std::vector<Int32> expected = {99};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected) << c.t << "/" << c.n;
  }
}

TEST(Bookkeeping, LargerAreaFirst) {
  const std::function<AreaRect(const int&)> size = [](const int& i) {
    return i == 0 ? AreaRect{0, 0, 10, 20} : AreaRect{5, 5, 15, 15};
  };
  LargerAreaFirst<int> order(size);
  EXPECT_TRUE(order(1, 0));
  EXPECT_FALSE(order(0, 1));
  // An element must not sort before itself; the standard sort algorithms require such a strict
  // ordering from a comparator.
  EXPECT_FALSE(order(1, 1));
  // An empty size function is accepted at construction and fails at the first comparison, where
  // std::function throws.
  const std::function<AreaRect(const int&)> empty;
  LargerAreaFirst<int> broken(empty);
  EXPECT_THROW(broken(0, 1), std::bad_function_call);
}

// RecordSectionCount moves the pending count into the slot of the given index and sets the pending
// count back to 0. Recording index 2 first grows the list with zeros to {0, 0, 4}. Recording index
// 0 afterwards overwrites that slot without shrinking the list.
TEST(Bookkeeping, SectionCounts) {
  SectionCounts counts;
  counts.PendingCount() = 4;
  counts.RecordSectionCount(2);
  EXPECT_EQ(counts.Counts(), (std::vector<Int32>{0, 0, 4}));
  EXPECT_EQ(counts.PendingCount(), 0);
  counts.PendingCount() = 9;
  counts.RecordSectionCount(0);
  EXPECT_EQ(counts.Counts(), (std::vector<Int32>{9, 0, 4}));
  EXPECT_EQ(counts.PendingCount(), 0);
}

// An element is created on the first request for its index and shared from then on. Asking for
// index 5 grows the cache to 6 slots but leaves the ones in between null, so index 3 still calls
// create later.
TEST(Bookkeeping, StreamContentSharedPerIndex) {
  StreamContentCache cache;
  int made = 0;
  // The pointer serves as an identity to compare. It does not point to a real element, so nothing
  // may call through it.
  auto* fake = reinterpret_cast<iMutableElement*>(&made);
  const StreamContentCache::tCreate create = [&]() {
    ++made;
    return fake;
  };
  EXPECT_EQ(cache.GetStreamContent(5, create), fake);
  EXPECT_EQ(cache.Size(), 6u);
  EXPECT_EQ(cache.At(3), nullptr);
  EXPECT_EQ(cache.GetStreamContent(5, create), fake);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(cache.GetStreamContent(3, create), fake);
  EXPECT_EQ(made, 2);
}

// ---------------------------------------------------------------------------
// Transform stack

void ExpectNear(const Common::Matrix2D& m, const Common::Matrix2D& e) {
  // The rotations and offsets go through floating point, so entries are compared with a tolerance
  // instead of for equality.
  EXPECT_NEAR(m.m_a, e.m_a, 1e-9);
  EXPECT_NEAR(m.m_b, e.m_b, 1e-9);
  EXPECT_NEAR(m.m_c, e.m_c, 1e-9);
  EXPECT_NEAR(m.m_d, e.m_d, 1e-9);
  EXPECT_NEAR(m.m_h, e.m_h, 1e-9);
  EXPECT_NEAR(m.m_v, e.m_v, 1e-9);
}

TEST(TransformStack, GroupsAndTransforms) {
  TransformStack stack;
  EXPECT_TRUE(stack.CurrentTransform() == Common::Matrix2D());
  // A group adds a name but no transform: it is marked plain and takes over the current matrix,
  // here the identity of an empty stack.
  stack.PushGroup("g");
  EXPECT_EQ(stack.Entries().back().plain, 1);
  EXPECT_TRUE(stack.Entries().back().matrix == Common::Matrix2D());
  // A quarter turn about (100, 0) keeps that point.
  const Common::Matrix2D quarter(0, 1, -1, 0, 0, 0);
  // PushTransform returns the local matrix with the pivot worked in. The quarter turn maps (x, y)
  // to (-y, x), so about (100, 0) it becomes (100 - y, x - 100), and (100, 0) maps to itself.
  const Common::Matrix2D local = stack.PushTransform("t", quarter, 100, 0);
  double x = 100, y = 0;
  local.Mult(x, y);
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  EXPECT_EQ(stack.Entries().back().plain, 0);
  // A scale about the origin under it: the scale applies first.
  stack.PushTransform("s", Common::Matrix2D(2, 0, 0, 2, 0, 0), 0, 0);
  // Trace of the order: (1, 0) is scaled to (2, 0), then turned to (100, 2 - 100) = (100, -98).
  // Turning first would give (100, -99) and then (200, -198).
  double px = 1, py = 0;
  stack.CurrentTransform().Mult(px, py);
  EXPECT_NEAR(px, 100, 1e-9);
  EXPECT_NEAR(py, -98, 1e-9);
  stack.PushGroup("inner");
  // Entry 2 is the scale pushed just before. The inner group must carry the accumulated matrix,
  // not restart from the identity.
  ExpectNear(stack.Entries().back().matrix, stack.Entries()[2].matrix);
  EXPECT_EQ(stack.Entries().back().name, "inner");
}

// The angle is that of the image of the x axis, and mirrored tells that the determinant is
// negative. A flip in x, (-1, 0, 0, 1), is therefore recorded as a half turn plus a mirror, while
// a flip in y keeps angle 0 with the mirror set.
TEST(TransformStack, LinearRecords) {
  static const struct {
    double a, b, c, d;
    double angle;
    UInt8 mirrored;
  } kCases[] = {
      {-1, 0, 0, 1, M_PI, 1}, {0, 1, -1, 0, M_PI / 2, 0}, {2, 0, 0, 3, 0, 0}, {1, 0, 0, -1, 0, 1},
  };
  for (const auto& c : kCases) {
    const LinearTransformRecord r = SetLinearTransform(c.a, c.b, c.c, c.d);
    EXPECT_NEAR(r.angle, c.angle, 1e-12);
    EXPECT_EQ(r.mirrored, c.mirrored);
  }
  const LinearTransformRecord s = SetLinearTransform(2, 0, 0, 3);
  EXPECT_NEAR(s.sx, 2, 1e-9);
  EXPECT_NEAR(s.sy, 3, 1e-9);
}

// The offset is added before the linear part: (1, 2) with offset (2, 0) becomes (3, 2), then (-2,
// 3). Adding it afterwards would give (0, 1). 1.5 and 2.5 both round to 2, and results of ±1e12
// are clamped to the Int32 limits.
TEST(TransformStack, PointsRoundHalfToEven) {
  static const struct {
    Int32 x, y, dx, dy;
    double a, b, c, d;
    Int32 ex, ey;
  } kCases[] = {
      {3, 0, 0, 0, 0.5, 0, 0, 1, 2, 0},   {5, 0, 0, 0, 0.5, 0, 0, 1, 2, 0},
      {1, 2, 2, 0, 0, 1, -1, 0, -2, 3},   {0, 0, 1, 1, 1e12, 0, 0, -1e12, INT32_MAX, INT32_MIN},
  };
  for (const auto& c : kCases) {
    LinearTransformRecord t;
    t.a = c.a;
    t.b = c.b;
    t.c = c.c;
    t.d = c.d;
    Int32 x = c.x, y = c.y;
    TransformPoint(x, y, c.dx, c.dy, t);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
}

// ---------------------------------------------------------------------------
// Span difference

SpanRow Row(std::initializer_list<std::pair<Int32, Int32>> inclusive) {
  SpanRow row;
  // AppendSpan takes a start and a length, while the tables give inclusive ends, hence the + 1: 10
  // to 19 is a span of length 10.
  for (const auto& [s, e] : inclusive) AppendSpan(row, s, e - s + 1);
  return row;
}

std::vector<std::pair<Int32, Int32>> Spans(const SpanRow& row) {
  std::vector<std::pair<Int32, Int32>> out;
  // Last() undoes the stored sign of the length, so the tests compare plain inclusive ranges.
  for (UInt32 i = 0; i < row.Count(); ++i) out.emplace_back(row.At(i).start, row.At(i).Last());
  return out;
}

// The span at 10 begins right after the one that ends at 9, so the two become one of 20. The gap
// before 25 keeps the third apart. Lengths are stored negated, here as -20, and last_end is the
// inclusive end of the last span.
TEST(SpanDifference, AppendMergesTouchingSpans) {
  SpanRow row;
  AppendSpan(row, 0, 10);
  AppendSpan(row, 10, 10);
  AppendSpan(row, 25, 5);
  EXPECT_EQ(Spans(row), (std::vector<std::pair<Int32, Int32>>{{0, 19}, {25, 29}}));
  EXPECT_EQ(row.At(0).length, -20);
  EXPECT_EQ(row.last_end, 29);
}

TEST(SpanDifference, Subtract) {
  using P = std::vector<std::pair<Int32, Int32>>;
  struct Case {
    SpanRow a, b;
    P expected;
  };
  SpanRow ab;
  AppendSpan(ab, 0, 10);
  // The span is pushed directly because AppendSpan would merge it. That bypass means the negated
  // length and last_end have to be kept up by hand. Subtracting an empty row must then still merge
  // the two into 0 to 19.
  ab.spans.push_back(Span{10, -10});  // two separate spans that touch
  ab.last_end = 19;
  const Case kCases[] = {
      {Row({{0, 99}}), Row({{10, 19}, {50, 59}}), {{0, 9}, {20, 49}, {60, 99}}},
      {ab, SpanRow(), {{0, 19}}},
      {Row({{0, 9}}), Row({{0, 9}}), {}},
      {Row({{0, 9}}), Row({{-5, 100}}), {}},
      {Row({{0, 9}}), Row({{20, 29}}), {{0, 9}}},
      {Row({{0, 9}, {20, 29}}), Row({{0, 9}}), {{20, 29}}},
      {SpanRow(), Row({{0, 9}}), {}},
      {Row({{0, 9}, {20, 29}, {40, 49}}), Row({{5, 24}}), {{0, 4}, {25, 29}, {40, 49}}},
      {Row({{0, 9}, {20, 29}}), Row({{-10, -5}, {22, 23}, {100, 110}}), {{0, 9}, {20, 21}, {24, 29}}},
      // Spans at negative positions keep their free parts.
      {Row({{-10, -1}}), Row({{50, 60}}), {{-10, -1}}},
      {Row({{-10, -1}}), Row({{-6, -4}}), {{-10, -7}, {-3, -1}}},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    // The target starts with old spans and a nonzero extra, so the checks prove that SubtractSpans
    // replaces its content and does not append to it. An empty difference must also leave no old
    // spans behind.
    SpanRow c = Row({{1000, 1001}});
    c.extra = 5;
    SubtractSpans(kCases[i].a, kCases[i].b, c);
    EXPECT_EQ(Spans(c), kCases[i].expected) << "case " << i;
    EXPECT_EQ(c.extra, 0);
    EXPECT_EQ(c.cover, 255);
  }
}

// ---------------------------------------------------------------------------
// Quadtree rectangles

QuadtreeNodeTable Tree(Int32 w, Int32 h, std::vector<std::array<Int32, 5>> nodes) {
  QuadtreeNodeTable t;
  t.width = w;
  t.height = h;
  // Two filler nodes take indices 0 and 1, because those child values have meanings of their own:
  // 0 is an empty quadrant and 1 a full one. The first node a case passes is thus index 2, the
  // root, and its children start at 3.
  t.nodes = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  t.nodes.insert(t.nodes.end(), nodes.begin(), nodes.end());
  return t;
}

// The first four fields of a node with a last field of 1 are its quadrants, in the order upper
// left, upper right, lower right, lower left. A last field of 0 makes the first four a rectangle
// taken as it stands, so {5, 6, 7, 8, 0} yields that rectangle whatever quadrant leads to it.
TEST(QuadtreeRectangles, Cases) {
  using R = std::vector<QuadRect>;
  struct Case {
    QuadtreeNodeTable tree;
    R expected;
  };
  const Case kCases[] = {
      {Tree(64, 64, {{1, 1, 1, 1, 1}}), {{0, 0, 32, 32}, {32, 0, 32, 32}, {32, 32, 32, 32}, {0, 32, 32, 32}}},
      {Tree(64, 64, {{0, 0, 0, 0, 1}}), {}},
      {Tree(4, 4, {{3, 1, 0, 4, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}),
       {{2, 0, 2, 2},
        {0, 2, 1, 1}, {1, 2, 1, 1}, {1, 3, 1, 1}, {0, 3, 1, 1},
        {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {0, 1, 1, 1}}},
      {Tree(8, 8, {{0, 0, 3, 0, 1}, {5, 6, 7, 8, 0}}), {{5, 6, 7, 8}}},
      {Tree(1, 1, {{1, 0, 0, 0, 1}}), {{0, 0, 1, 1}}},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    // Output is appended after the existing entry, and the returned range must point at the first
    // new one. As it points into the vector's storage, later growth of the vector can invalidate
    // it.
    std::vector<QuadRect> out = {{9, 9, 9, 9}};
    const QuadRectRange range = CollectQuadtreeRectangles(kCases[i].tree, out);
    EXPECT_EQ(R(out.begin() + 1, out.end()), kCases[i].expected) << "case " << i;
    EXPECT_EQ(range.count, kCases[i].expected.size());
    if (range.count) {
      EXPECT_EQ(range.first, out.data() + 1);
    }
  }
}

// The first tree refers to node 9 in a table of three nodes. The second has its root, index 2, as
// its own child, which would never end if followed. A table without nodes is valid and yields
// nothing.
TEST(QuadtreeRectangles, MalformedTreesThrow) {
  std::vector<QuadRect> out;
  EXPECT_THROW(CollectQuadtreeRectangles(Tree(8, 8, {{9, 0, 0, 0, 1}}), out), LayoutAssertException);
  EXPECT_THROW(CollectQuadtreeRectangles(Tree(8, 8, {{2, 0, 0, 0, 1}}), out), LayoutAssertException);
  EXPECT_EQ(CollectQuadtreeRectangles(QuadtreeNodeTable(), out).count, 0u);
}


// ---------------------------------------------------------------------------
// Path numbers

TEST(PathNumbers, ReadNumbers) {
  static const struct {
    const char* text;
    std::vector<double> numbers;
  } kCases[] = {
      {"10,20 30-5", {10, 20, 30, -5}},
      {"1e-3,2", {0.001, 2}},
      {"2.5E-1 -4", {0.25, -4}},
      {"1e5-3", {100000, -3}},
      {"-7", {-7}},
      {"+3,  4", {3, 4}},
      {"x,5", {0, 5}},
      {"1.5.5", {1.5}},
  };
  for (const auto& c : kCases) {
    PathParserState state;
    state.relative = true;
    StringRef text(c.text);
    // The reader shortens text as it goes, which is what ends the loop below. The limit of 10
    // keeps a reader that consumes nothing from looping forever, and the size check then reports
    // it.
    std::vector<double> got;
    while (text.size() > 0 && got.size() < 10) got.push_back(ReadPathNumber(state, text, 1.0, 0.0));
    ASSERT_EQ(got.size(), c.numbers.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.numbers[i]) << c.text;
  }
}

// The view has no terminator at its end, so a parser that relied on one would read on and return
// 12345 instead of 12.
TEST(PathNumbers, NumbersStopAtTheViewEnd) {
  // The view ends before the digits that follow in memory.
  const char buffer[] = "12345";
  PathParserState state;
  state.relative = true;
  StringRef text(buffer, 2);
  EXPECT_DOUBLE_EQ(ReadPathNumber(state, text, 1.0, 0.0), 12);
  EXPECT_EQ(text.size(), 0u);
}

// Steps are scaled by 40 and emitted relative to the current point, so an absolute (7, missing)
// from (1, 2) gives (7 - 1) * 40 = 240 and (0 - 2) * 40 = -80. A missing y counts as 0. The
// repeated absolute pair gives (0, 0) because each step updates the current point.
TEST(PathNumbers, LineToSteps) {
  static const struct {
    bool relative;
    double x, y, scale;
    const char* text;
    const char* calls;
  } kCases[] = {
      {true, 0, 0, 1, "10,20 30-5", "LineRelative(400,800)\nLineRelative(1200,-200)\n"},
      {false, 5, 5, 1, "5,5", "LineRelative(0,0)\n"},
      {true, 0, 0, 1, "7", "LineRelative(280,0)\n"},
      {false, 1, 2, 1, "7", "LineRelative(240,-80)\n"},
      {false, 0, 0, 2, "3,4 3,4", "LineRelative(240,320)\nLineRelative(0,0)\n"},
      {true, 0, 0, 0.125, "0.5,1.5", "LineRelative(2,8)\n"},  // 2.5 and 7.5 go to even
  };
  for (const auto& c : kCases) {
    PathParserState state;
    state.relative = c.relative;
    state.x = c.x;
    state.y = c.y;
    state.scale_x = state.scale_y = c.scale;
    test::RecordingContentHandler out;
    ReadLineTo(state, out, StringRef(c.text));
    EXPECT_EQ(out.Text(), c.calls) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Comment names

TEST(CommentNames, NamesPerExport) {
  CommentNameContext ctx{3, 0};
  EXPECT_EQ(MakeCommentName(ctx, 12), "comment-12-page-3");
  EXPECT_EQ(ctx.issued, 0u);
  EXPECT_EQ(MakeUniqueCommentName(ctx, 12), "comment-12-page-3");
  EXPECT_EQ(MakeUniqueCommentName(ctx, 15), "comment-15-page-3-1");
  EXPECT_EQ(MakeUniqueCommentName(ctx, 16), "comment-16-page-3-2");
  EXPECT_EQ(MakeCommentName(ctx, -4), "comment--4-page-3");
  // The id is signed 64-bit and the page unsigned 32-bit. INT64_MIN has no positive counterpart,
  // so formatting by negating first would overflow.
  EXPECT_EQ(MakeCommentName(CommentNameContext{4294967295u, 0}, INT64_MIN),
            "comment--9223372036854775808-page-4294967295");
}

// ---------------------------------------------------------------------------
// Column balancing and group breaks

TEST(ColumnBalancing, Heights) {
  static const struct {
    Int32 total;
    std::vector<Int32> breaks;
    UInt32 columns;
    Int32 expected;
  } kCases[] = {
      {1000, {300, 700}, 2, 700},
      {1000, {700, 300, 300}, 2, 700},  // duplicates drop out
      {1000, {}, 2, 0},
      {1000, {250, 500, 750}, 2, 500},
      {1000, {250, 500, 750}, 4, 250},
      {1000, {100}, 0, 1000},  // a column count of 0 counts as 1
      {900, {100, 200, 300, 400, 500, 600, 700, 800}, 3, 300},
  };
  for (const auto& c : kCases) {
    // The call gets its own copy, as the table is const and the test looks at the list again
    // afterwards: an empty list must stay empty.
    std::vector<Int32> breaks = c.breaks;
    EXPECT_EQ(BalanceColumnHeight(c.total, breaks, c.columns), c.expected) << c.total << "/" << c.columns;
    if (c.breaks.empty()) {
      EXPECT_TRUE(breaks.empty());
    }
  }
}

// The answer pairs a group id with a count, and {-1, 0} means no break. A count of 0 with a real
// id, as in {7, 0}, breaks before the whole group, so callers have to test the id and not the
// count.
TEST(ColumnBalancing, GroupBreaks) {
  using R = GroupBreakRecord;
  struct Case {
    const char* what;
    GroupBreakList list;
    bool s;
    Int64 f;
    bool c, d;
    std::pair<Int32, Int64> expected;
  };
  const R single{7, 5, 2, 2, true, false, -1};
  const Case kCases[] = {
      {"empty", {{}, true}, false, 0, false, false, {-1, 0}},
      {"no flag", {{single}, false}, false, 0, false, false, {-1, 0}},
      {"single no-split, s", {{single}, true}, true, 0, true, false, {-1, 0}},
      {"single no-split", {{single}, true}, false, 0, true, false, {7, 0}},
      {"candidate in first", {{{1, 10, 2, 2, false, false, 4}, {2, 3, 1, 1, false, false, -1}}, true},
       false, 0, false, false, {1, 5}},
      {"break before second", {{{1, 3, 1, 1, true, false, -1}, {2, 6, 2, 2, false, false, -1}}, true},
       false, 0, false, false, {2, 4}},
      {"last split by minimums", {{{3, 8, 2, 3, false, false, -1}}, true}, false, 0, false, false, {3, 5}},
      {"last too small", {{{3, 3, 2, 3, false, false, -1}}, true}, true, 0, false, true, {-1, 0}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ChooseGroupBreak(c.list, c.s, c.f, c.c, c.d), c.expected) << c.what;
}

// ---------------------------------------------------------------------------
// Structure tree

std::string Dump(const StructureNode& n) {
  // The tree is written as type[marker]{attributes}(children), with empty parts left out, so a
  // whole structure can be compared as one string.
  std::string s = n.type;
  if (!n.marker.empty()) s += "[" + n.marker + "]";
  if (!n.attributes.empty()) s += "{" + n.attributes + "}";
  if (!n.children.empty()) {
    s += "(";
    for (std::size_t i = 0; i < n.children.size(); ++i) s += (i ? " " : "") + Dump(*n.children[i]);
    s += ")";
  }
  return s;
}

// A marker reads as kind, bar, level, underscore, rest. Level and rest must both be present, the
// kind is case-sensitive, and a level beyond 32 bits is refused. On failure rest is cleared, which
// the "junk" start value proves.
TEST(StructureTree, ListMarkers) {
  static const struct {
    const char* text;
    bool ok;
    const char* rest;
    UInt32 level;
  } kCases[] = {
      {"UL|1_7", true, "7", 1}, {"OL|0_ab", true, "ab", 0}, {"UL|2_", false, "", 0}, {"UL|_x", false, "", 0},
      {"ul|0_a", false, "", 0}, {"UL|12", false, "", 0},    {"UL|99999999999_a", false, "", 0}, {"", false, "", 0},
  };
  for (const auto& c : kCases) {
    std::string rest = "junk";
    UInt32 level = 0;
    EXPECT_EQ(ParseListMarker(StringRef(c.text), rest, level), c.ok) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
    if (c.ok) {
      EXPECT_EQ(level, c.level);
    }
  }
}

// Neighbouring paragraphs join one list when the text after the level matches; the kind does not
// matter, so OL|0_a continues the list begun by UL|0_a. A deeper item opens a list inside the
// current one, and a following level 0 item returns to the outer list. Starting at level 2 creates
// the missing outer levels. Paragraphs with unreadable markers stay as they are.
TEST(StructureTree, Normalize) {
  struct Child {
    const char* type;
    const char* marker;
  };
  static const struct {
    std::vector<Child> children;
    const char* expected;
  } kCases[] = {
      {{{"P", "UL|0_a"}, {"P", "UL|0_a"}, {"P", "UL|1_a"}, {"P", "UL|0_a"}},
       "document(UL[0_a](LI(LBody(P)) LI(LBody(P)) UL{0_a}(LI(LBody(P))) LI(LBody(P))))"},
      {{{"P", "UL|0_a"}, {"P", "OL|0_b"}}, "document(UL[0_a](LI(LBody(P))) OL[0_b](LI(LBody(P))))"},
      {{{"P", "UL|0_a"}, {"P", "OL|0_a"}}, "document(UL[0_a](LI(LBody(P)) LI(LBody(P))))"},
      {{{"Table", ""}, {"P", "UL|0_a"}}, "document(Table UL[0_a](LI(LBody(P))))"},
      {{{"P", "UL|2_a"}}, "document(UL[2_a](UL{2_a}(UL(LI(LBody(P))))))"},
      {{{"P", "ul|0_a"}, {"Span", "UL|0_"}}, "document(P[ul|0_a] Span[UL|0_])"},
  };
  for (const auto& c : kCases) {
    StructureNode root("document", "", "");
    for (const Child& ch : c.children) root.AppendChild(ch.type, "", ch.marker);
    NormalizeStructure(root);
    EXPECT_EQ(Dump(root), c.expected);
  }
}

// A P or a numbered heading with no content of its own gives way to its single child. H without a
// digit, Hx and Div stay, and so does a P with content ids, which would be lost otherwise.
TEST(StructureTree, CollapseWrappers) {
  static const struct {
    const char* type;
    bool content;
    const char* expected;
  } kCases[] = {
      {"P", false, "Figure"}, {"P", true, "P(Figure)"}, {"H2", false, "Figure"}, {"H", false, "H(Figure)"},
      {"Hx", false, "Hx(Figure)"}, {"Div", false, "Div(Figure)"},
  };
  for (const auto& c : kCases) {
    StructureNode node(c.type, "", "");
    node.owner_key = 1;
    node.AppendChild("Figure", "", "")->owner_key = 2;
    if (c.content) node.content_ids.push_back(4);
    // The collapse happens in place: the node object the caller holds turns into the child, so its
    // type and owner key both have to change together.
    NormalizeStructure(node);
    EXPECT_EQ(Dump(node), c.expected) << c.type;
    // The owner's key goes with the node's fields.
    EXPECT_EQ(node.owner_key, node.type == "Figure" ? 2u : 1u) << c.type;
  }
}

// Depth is bounded, and a tree past the limit raises an exception. A list level creates one nested
// list per step, so the level 4000000000, though it fits in 32 bits, leaves the paragraph and its
// marker untouched.
TEST(StructureTree, DeepTreesAreRefused) {
  StructureNode root("document", "", "");
  StructureNode* at = &root;
  for (UInt32 i = 0; i < StructureNode::kMaxDepth + 10; ++i) at = at->AppendChild("Div", "", "");
  EXPECT_THROW(NormalizeStructure(root), LayoutException);
  StructureNode huge("document", "", "");
  huge.AppendChild("P", "", "UL|4000000000_a");
  NormalizeStructure(huge);
  EXPECT_EQ(Dump(huge), "document(P[UL|4000000000_a])");
}

// ---------------------------------------------------------------------------
// Comment rich text

TEST(CommentRichText, SpanStyles) {
  static const struct {
    CommentRunStyle style;
    const char* css;
  } kCases[] = {
      {{0xFFFF0000, "Arial", 12, true, true, 0}, "color:#ff0000;font-family:'Arial';font-size:12;font-weight:bold;font-style:italic"},
      {{0x80102030, "Times New Roman", 10.5, false, false, 2},
       "color:#10203080;font-family:'Times New Roman';font-size:10.5;text-decoration:word"},
      {{0xFF000000, "Arial;color:#fff", 9, false, false, 0}, "color:#000000;font-family:'Arialcolor:#fff';font-size:9"},
      {{0xFF000000, "a'}{\"b\\", 9, false, false, 0}, "color:#000000;font-family:'ab';font-size:9"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CommentSpanStyle(c.style), c.css);
}

TEST(CommentRichText, ParagraphsAndSignal) {
  CommentRichTextWriter writer;
  const CommentRunStyle plain{0xFF000000, "Arial", 12, false, false, 0};
  writer.BeginParagraph();
  writer.AddRun("a<b", plain);
  writer.BeginParagraph();
  writer.AddRun("c", plain);
  // Paragraphs are separated by a newline in the plain text. The rich text keeps a single p
  // element and carries the break as a span holding that newline.
  EXPECT_EQ(writer.PlainText(), "a<b\nc");
  Common::WorkerVar props(Common::WorkerVar::kDict);
  props.SetItem("id", 7);
  test::RecordingContentHandler out;
  EXPECT_TRUE(ExportCommentSignal(props, writer, out));
  ASSERT_EQ(out.Calls().size(), 1u);
  const std::string& call = out.Calls()[0];
  EXPECT_EQ(call.rfind("OnTextSignal(\"{{comment}}{", 0), 0u) << call;
  // The style's quotes appear with a backslash because the XHTML sits inside a JSON string within
  // the signal. For the same reason the paragraph break shows up as backslash and n.
  const std::string span = "<span style=\\\"color:#000000;font-family:'Arial';font-size:12\\\">";
  EXPECT_NE(call.find("\"rich_text\":\"<body><p>" + span + "a&lt;b</span><span>\\n</span>" + span + "c</span></p></body>\""),
            std::string::npos)
      << call;
  EXPECT_NE(call.find("\"plain_text\":\"a<b\\nc\""), std::string::npos) << call;
  // The texts are added to the outgoing signal only, so the caller's dictionary stays unchanged.
  // Properties that are not a dictionary yield false and no call.
  EXPECT_FALSE(props.HasKey("rich_text"));
  EXPECT_FALSE(ExportCommentSignal(Common::WorkerVar(), writer, out));
  EXPECT_EQ(out.Calls().size(), 1u);
}

// The XHTML goes through the XML writer: text escaping of the run (a
// control byte becomes a tab reference, a quote a named one) and an empty
// comment as an empty paragraph element.
TEST(CommentRichText, WrittenThroughTheXmlWriter) {
  const CommentRunStyle plain{0xFF000000, "Arial", 12, false, false, 0};
  const std::string span = "<span style=\"color:#000000;font-family:'Arial';font-size:12\">";
  const struct {
    const char* name;
    std::vector<std::string> runs;
    std::string xhtml;
  } kCases[] = {
      {"no runs", {}, "<body><p /></body>"},
      {"escaped text", {"x\x01\"&>"}, "<body><p>" + span + "x&#9;&quot;&amp;&gt;</span></p></body>"},
      {"two runs", {"a", "b"}, "<body><p>" + span + "a</span>" + span + "b</span></p></body>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CommentRichTextWriter writer;
    // A paragraph has to be open before runs are added. Without runs none is opened, which covers
    // Finish on an untouched writer.
    if (!c.runs.empty()) writer.BeginParagraph();
    for (const std::string& r : c.runs) writer.AddRun(r, plain);
    EXPECT_EQ(writer.Finish(), c.xhtml);
    EXPECT_EQ(writer.Finish(), c.xhtml);  // a second call answers the same text
  }
}

// ---------------------------------------------------------------------------
// Alpha masks

void Square(AGG::ScanlineRasterizer& r, double x0, double y0, double x1, double y1) {
  // Reset drops the shape of the previous call, so one rasterizer can be reused without the
  // squares adding up.
  r.Reset();
  r.MoveTo(x0, y0);
  r.LineTo(x1, y0);
  r.LineTo(x1, y1);
  r.LineTo(x0, y1);  // left open: the sweep closes it
}

// Coverage is combined so that it never lowers a pixel: new = alpha + old * (255 - alpha) / 255.
// For 128 over 128 that is 128 + 63.75, rounded to 192. An alpha of 255 always ends at 255, and 0
// leaves the old value.
TEST(AlphaMask, CoverageMergesIntoTheBitmap) {
  static const struct {
    UInt8 alpha;
    UInt8 before;
    UInt8 inside;
  } kCases[] = {{255, 0, 255}, {128, 0, 128}, {128, 128, 192}, {255, 77, 255}, {0, 90, 90}};
  for (const auto& c : kCases) {
    std::vector<UInt8> pixels(8 * 8, c.before);
    AlphaBitmapView view{pixels.data(), 8, 8, 8, 0, 0};
    AGG::ScanlineRasterizer r;
    AGG::Scanline sl;
    Square(r, 2, 2, 6, 6);
    RenderAlphaMask(r, sl, view, c.alpha);
    // Pixel (3, 3) lies wholly inside the square from 2 to 6, so edge coverage plays no part, and
    // the two corners checked next lie outside it.
    EXPECT_EQ(pixels[3 * 8 + 3], c.inside) << int(c.alpha) << "/" << int(c.before);
    EXPECT_EQ(pixels[0], c.before);
    EXPECT_EQ(pixels[7 * 8 + 7], c.before);
  }
}

TEST(AlphaMask, OnlyThePartInsideTheBitmapIsWritten) {
  std::vector<UInt8> pixels(4 * 4 + 4, 0);  // four guard bytes after the rows
  // The last two values place the bitmap at (10, 10), so its four columns and rows cover 10 to 14
  // and the pixel at index 2 * 4 + 2 is the one at (12, 12).
  AlphaBitmapView view{pixels.data(), 4, 4, 4, 10, 10};
  AGG::ScanlineRasterizer r;
  AGG::Scanline sl;
  Square(r, 0, 0, 9, 30);  // left of the bitmap
  RenderAlphaMask(r, sl, view, 255);
  Square(r, 10, 0, 14, 9);  // above it
  RenderAlphaMask(r, sl, view, 255);
  for (UInt8 p : pixels) EXPECT_EQ(p, 0);
  Square(r, 12, 12, 30, 30);  // its lower right corner and beyond
  RenderAlphaMask(r, sl, view, 255);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[2 * 4 + 2], 255);
  EXPECT_EQ(pixels[3 * 4 + 3], 255);
  // A row or column written past the bitmap would land in these four bytes.
  for (int i = 16; i < 20; ++i) EXPECT_EQ(pixels[i], 0);
  AGG::ScanlineRasterizer empty;
  // A rasterizer without any path has no scanlines to sweep, and rendering it must simply return.
  RenderAlphaMask(empty, sl, view, 255);
  EXPECT_EQ(Div255(255 * 255), 255u);
  EXPECT_EQ(Div255(0), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
