/*
 * Draws box borders into recorders and compares the call lists, then checks keyed properties,
 * serialization, equality and sharing. Draw takes a rectangle as extents from the current point
 * and emits an optional background, the edges as one rectangle or side by side, and final resets;
 * with two handlers the same sequence is split into a part under the content and a part over it.
 * Drawn boxes and text backgrounds are held against that same output. The last test covers borders
 * that share contents through a manager, where a write to one handle commits another, so statement
 * order matters there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Common/Allocator.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/Util/TextRecords.h"
#include "StyleRecorders.h"

namespace zel::Layout {
namespace {

using Calls = std::vector<std::string>;

// Equal sides are what the one-rectangle drawing needs, but they are not enough: style 0 and an
// opaque colour are needed as well.
SimpleBoxBorder Uniform(Int32 t, Int32 style, UInt32 color) {
  SimpleBoxBorder b;
  b.SetAllThickness(t).SetAllStyle(style);
  b.SetAllColor(color);
  return b;
}

// Uses the one-handler Draw, so background and edges appear in a single list in their final order.
Calls Drawn(const SimpleBoxBorder& b, const PaddingX4& rect) {
  test::DrawRecorder out;
  b.Draw(rect, out);
  return out.Calls();
}

TEST(BoxBorderTest, EmptyBorderOnlyResets) {
  EXPECT_EQ(Drawn(SimpleBoxBorder(), PaddingX4(10)), (Calls{"SetFillColor(0x00000000)", "SetDashPattern()"}));
}

TEST(BoxBorderTest, UniformSolidSidesAreOneRectangle) {
  // Opposite extents add up: 100 + 300 = 400 wide and 50 + 150 = 200 high, with the corner at
  // (-100,-50).
  const PaddingX4 rect(100, 50, 300, 150);
  EXPECT_EQ(Drawn(Uniform(20, 0, 0xFF000000), rect),
            (Calls{"SetFillColor(0x00000000)", "SetLineJoin(2)", "SetLineWidth(20)", "SetStrokeColor(0xFF000000)",
                   "SetDashPattern()", "SetFillColor(0x00000000)", "Rect(-100,-50,400,200)", "SetDashPattern()"}));
  SimpleBoxBorder rounded = Uniform(20, 0, 0xFF000000);
  rounded.SetRelativeArcSize(0.25);  // r = 0.25 * 200 = 50
  // Radius 50 leaves straight parts of 400 - 100 = 300 and 200 - 100 = 100. The moves at both ends
  // cancel out, so the current point returns to where it was.
  EXPECT_EQ(Drawn(rounded, rect),
            (Calls{"SetFillColor(0x00000000)", "SetLineJoin(2)", "SetLineWidth(20)", "SetStrokeColor(0xFF000000)",
                   "SetDashPattern()", "SetFillColor(0x00000000)", "MoveRelative(-100,-50)", "MoveRelative(50,0)",
                   "LineRelative(300,0)", "ArcRelative(50,50,50,50,0,4)", "LineRelative(0,100)",
                   "ArcRelative(50,50,-50,50,0,4)", "LineRelative(-300,0)", "ArcRelative(50,50,-50,-50,0,4)",
                   "LineRelative(0,-100)", "ArcRelative(50,50,50,-50,0,4)", "ClosePath()", "MoveRelative(-50,0)",
                   "MoveRelative(100,50)", "SetDashPattern()"}));
}

// Patterned, transparent or unequal sides go edge by edge with butt caps.
TEST(BoxBorderTest, EdgeByEdge) {
  const PaddingX4 rect(100, 50, 300, 150);
  // Both cases have four equal sides; what rules out the single rectangle is style 3 in one and
  // alpha 0 in the other.
  struct Case {
    const char* name;
    SimpleBoxBorder border;
    size_t edges;
  } cases[] = {
      {"dotted", Uniform(4, 3, 0xFF000000), 4},
      {"transparent colour", Uniform(4, 0, 0x00FF0000), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Calls calls = Drawn(c.border, rect);
    // The lines below index calls 1 and 2, so a short list has to end the test here.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "SetLineStartCap(2)");
    EXPECT_EQ(calls[2], "SetLineEndCap(2)");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("LineRelative", 0) == 0; }),
              static_cast<long>(c.edges));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Rect(-100,-50,400,200)"), 0);
  }
  // Left 10 and Right 30: the top line reaches 5 beyond the left centre
  // line and 15 beyond the right one; verticals stop short of the corners.
  SimpleBoxBorder b;
  // Sides are indexed 0 left, 1 up, 2 right, 3 down.
  b.SetSideThickness(0, 10).SetSideThickness(1, 20).SetSideThickness(2, 30).SetSideThickness(3, 20);
  b.SetAllColor(0xFF000000);
  // The order is top, right, left, bottom. The top line is 100 + 5 + 15 = 120 long, and the move
  // of -15 goes back to the right corner. The right line skips 10, half the top line's 20, draws
  // 50 - 10 - 10 = 30, and the next move of 10 reaches the lower corner. A move of (-100,-50) then
  // returns to the start for the left side, and another does so after the bottom.
  EXPECT_EQ(Drawn(b, PaddingX4(0, 0, 100, 50)),
            (Calls{"SetFillColor(0x00000000)", "SetLineStartCap(2)", "SetLineEndCap(2)", "MoveRelative(0,0)",
                   "MoveRelative(-5,0)", "SetLineWidth(20)", "SetStrokeColor(0xFF000000)", "SetDashPattern()",
                   "LineRelative(120,0)", "MoveRelative(-15,0)",
                   "MoveRelative(0,10)", "SetLineWidth(30)", "SetStrokeColor(0xFF000000)", "SetDashPattern()",
                   "LineRelative(0,30)", "MoveRelative(0,10)",
                   "MoveRelative(-100,-50)",
                   "MoveRelative(0,10)", "SetLineWidth(10)", "SetStrokeColor(0xFF000000)", "SetDashPattern()",
                   "LineRelative(0,30)", "MoveRelative(0,10)",
                   "MoveRelative(-5,0)", "SetLineWidth(20)", "SetStrokeColor(0xFF000000)", "SetDashPattern()",
                   "LineRelative(120,0)", "MoveRelative(-15,0)",
                   "MoveRelative(-100,-50)", "SetDashPattern()"}));
}

TEST(BoxBorderTest, DoubleLineEdgeGivesTwoPasses) {
  SimpleBoxBorder b;
  b.SetAllThickness(2).SetAllColor(0xFF000000);
  // One side with style 1 is enough to run the edge drawing twice; the caps are set once per pass,
  // which is what gets counted.
  b.SetSideStyle(1, 1);
  const Calls calls = Drawn(b, PaddingX4(0, 0, 100, 50));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetLineStartCap(2)"), 2);
}

TEST(BoxBorderTest, DiagonalOfTwoLinesInAWideBox) {
  SimpleBoxBorder b;
  b.SetDiagonalThickness(1, 10).SetDiagonalStyle(1, 1);
  b.SetDiagonalColor(1, 0xFF0000FF);
  test::DrawRecorder out;
  const PaddingX4 rect(0, 0, 200, 100);
  // Layer 0 starts 30 below the corner and runs 100 - 30 = 70 down to (200,100), so the way back
  // is (-200,-100). Layer 1 starts at the corner and ends at (200,70). Each undoes its own moves,
  // so the second layer starts from the same point as the first.
  b.DrawDiagonalLayer(rect, out, 0);  // offset +10: Up reduced by 30
  b.DrawDiagonalLayer(rect, out, 1);  // offset -10: Down reduced by 30
  EXPECT_EQ(out.Calls(), (Calls{"MoveRelative(0,30)", "SetLineWidth(10)", "SetStrokeColor(0xFF0000FF)",
                                "SetDashPattern()", "LineRelative(200,70)", "MoveRelative(-200,-100)",
                                "MoveRelative(0,0)", "SetLineWidth(10)", "SetStrokeColor(0xFF0000FF)",
                                "SetDashPattern()", "LineRelative(200,70)", "MoveRelative(-200,-70)"}));
}

TEST(BoxBorderTest, BackgroundClipDepthAndObstruction) {
  {
    SimpleBoxBorder b;
    Gradient g;
    g.type = Gradient::kLinear;
    b.SetBackgroundGradient(&g);  // alpha 0 background, but a gradient
    // The left extent grows from 10 to 15, so the rectangle becomes 25 wide while its height stays
    // 20.
    b.SetSideOffset(0, 5);
    const Calls calls = Drawn(b, PaddingX4(10, 10, 10, 10));
    // The gradient comes after the colour, which stays set beneath it.
    EXPECT_EQ(calls[0], "SetStrokeColor(0x00000000)");
    EXPECT_EQ(calls[1], "SetFillColor(0x00000000)");
    EXPECT_EQ(calls[2], "SetFillGradient()");
    EXPECT_EQ(calls[3], "Rect(-15,-10,25,20)");
  }
  {
    SimpleBoxBorder b;
    // Asking for the draw cache creates the extras record; its mere presence must not change the
    // output.
    b.GetDrawCache();  // depth 0, relative: nothing pushed
    EXPECT_EQ(Drawn(b, PaddingX4(1)), (Calls{"SetFillColor(0x00000000)", "SetDashPattern()"}));
    // Relative depth 0 shifts nothing and is left out, but absolute depth 0 is a level of its own,
    // so the push and its matching pop appear.
    b.GetDrawCache().depth_relative = false;
    EXPECT_EQ(Drawn(b, PaddingX4(1)),
              (Calls{"PushOffset(false,0)", "PopOffset(false,0)", "SetFillColor(0x00000000)", "SetDashPattern()"}));
  }
  {
    SimpleBoxBorder b;
    b.SetFloatingObstruction(true);
    b.SetSideOffset(0, 3).SetSideOffset(2, 4).SetSideOffset(1, 1).SetSideOffset(3, 2);
    const Calls calls = Drawn(b, PaddingX4(10, 20, 30, 40));
    // The bounding box is the first call, ahead of the drawing and the resets.
    EXPECT_EQ(calls[0], "OnBoundingBox(-7,-20,30,57,1)");
  }
  {
    SimpleBoxBorder b;
    const PaddingX4 clip(1, 2, 3, 4);
    b.SetClipping(&clip);
    test::DrawRecorder first, second;
    b.Draw(PaddingX4(10), first);
    b.Draw(PaddingX4(10), second);
    // Push, pop and the two resets: with nothing to draw, the pop follows the push directly.
    ASSERT_EQ(first.Calls().size(), 4u);
    EXPECT_EQ(first.Calls()[0].rfind("PushNamedClip(", 0), 0u);
    EXPECT_NE(first.Calls()[0], second.Calls()[0]) << "every drawing gets its own clip name";
    EXPECT_EQ(first.Calls()[1].rfind("PopClip(", 0), 0u);
  }
}

// With two handlers the background and the starts of the clip, depth
// level and transformation go under the content, their ends, the edges and
// the resets over it; one handler gets both halves in that order.
TEST(BoxBorderTest, BeforeAndAfterContentHandlers) {
  SimpleBoxBorder b = Uniform(40, 1, 0xFF0000FF);
  b.SetBackground(0xFF00FF00);
  const PaddingX4 clip(1, 1, 1, 1);
  b.SetClipping(&clip);
  // An absolute depth and an active transformation, together with the clip, make all three start
  // and end pairs appear.
  b.GetDrawCache().depth_relative = false;
  b.GetDrawCache().transform_active = true;
  test::DrawRecorder after, before, both;
  // The handler for what lies over the content is the first one, the handler for what lies under
  // it the second.
  b.Draw(PaddingX4(0, 0, 100, 50), after, before);
  b.Draw(PaddingX4(0, 0, 100, 50), both);
  // Counts by prefix, because the arguments include names that change with each drawing.
  auto starts = [](const Calls& calls, const char* prefix) {
    Calls out;
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out.size();
  };
  struct Case {
    const char* prefix;
    size_t in_before, in_after;
  } cases[] = {{"PushNamedClip(", 1, 0}, {"PushOffset(", 1, 0}, {"BeginTransform(", 1, 0},
               {"EndTransform(", 0, 1},  {"PopOffset(", 0, 1},  {"PopClip(", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(starts(before.Calls(), c.prefix), c.in_before);
    EXPECT_EQ(starts(after.Calls(), c.prefix), c.in_after);
  }
  // The background is the one rectangle under the content; the edges are
  // drawn over it.
  EXPECT_EQ(starts(before.Calls(), "Rect("), 1u);
  EXPECT_GE(starts(after.Calls(), "Rect("), 1u);
  EXPECT_EQ(starts(before.Calls(), "SetDashPattern("), 0u);
  EXPECT_EQ(after.Calls().back(), "SetDashPattern()");
  // The under part followed by the over part has to reproduce the single-handler list call for
  // call, so neither half may drop, repeat or reorder anything.
  Calls joined = before.Calls();
  joined.insert(joined.end(), after.Calls().begin(), after.Calls().end());
  ASSERT_EQ(joined.size(), both.Calls().size());
  for (size_t i = 0; i < joined.size(); ++i) {
    // Clip and transformation names differ from drawing to drawing.
    if (joined[i].find("_clip") != std::string::npos || joined[i].find("_tf") != std::string::npos) continue;
    EXPECT_EQ(joined[i], both.Calls()[i]) << i;
  }
}

// The box's background goes through the background drawing: its picture
// (stretched once, or tiled under the pattern clip with the repeat flag;
// inside a rounded box always under the clip), and its outline rounded by
// the corner ratio, grown by the side offsets.
TEST(BoxBorderTest, BackgroundImageAndRoundedOutline) {
  // Keeps the placement and the 0x200 bit of each image, which the base's call text leaves out.
  struct Recorder : test::DrawRecorder {
    void OnImage(const ImageRecord& r) override {
      test::DrawRecorder::OnImage(r);
      images.push_back({r.width, r.height, r.tiles_x, r.tiles_y, static_cast<Int32>(r.content_flags & 0x200)});
    }
    std::vector<std::vector<Int32>> images;
  };
  // The image record holds a plain pointer into this array, so the array is declared outside the
  // loop and outlives the drawings.
  const std::vector<UInt8> bytes = {1, 2, 3};
  // Offsets of 5 turn the box (5,5,100,25) into (10,10,105,30), which is 115 x 40. Tiles of 40 x
  // 20 give 115/40 + 1 = 3 across and 40/20 + 1 = 3 down; an exact fit still gets the extra row,
  // which the clip hides. In the rounded case the radius is 0.25 * 40 = 10, leaving straight parts
  // of 95 and 20.
  struct Case {
    const char* name;
    Int32 tiles;
    double arc;
    // Just the beginning of the list; what the border emits after its background is not compared.
    Calls head;
    std::vector<Int32> image;
  } cases[] = {
      {"stretched once", 1, 0,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF00FF00)", "Rect(-10,-10,115,40)", "MoveRelative(-10,-10)",
        "OnImage()", "MoveRelative(10,10)"},
       {115, 40, 1, 1, 0}},
      {"tiled", 2, 0,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF00FF00)", "Rect(-10,-10,115,40)",
        "PushNamedClip(\"bg_pattern_clip\",3)", "MoveRelative(-10,-10)", "OnImage()", "MoveRelative(10,10)",
        "PopClip(\"bg_pattern_clip\")"},
       {40, 20, 3, 3, 0x200}},
      {"rounded", 1, 0.25,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF00FF00)", "MoveRelative(-10,-10)", "MoveRelative(10,0)",
        "LineRelative(95,0)", "ArcRelative(10,10,10,10,0,4)", "LineRelative(0,20)", "ArcRelative(10,10,-10,10,0,4)",
        "LineRelative(-95,0)", "ArcRelative(10,10,-10,-10,0,4)", "LineRelative(0,-20)",
        "ArcRelative(10,10,10,-10,0,4)", "ClosePath()", "MoveRelative(-10,0)", "MoveRelative(10,10)",
        "PushNamedClip(\"bg_pattern_clip\",33)", "MoveRelative(-10,-10)", "OnImage()", "MoveRelative(10,10)",
        "PopClip(\"bg_pattern_clip\")"},
       {115, 40, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleBoxBorder b;
    b.SetBackground(0xFF00FF00);
    b.SetAllOffset(5);
    ImageRecord picture;
    picture.buffer = bytes.data();
    picture.buffer_size = static_cast<UInt32>(bytes.size());
    picture.width = 40;
    picture.height = 20;
    picture.tiles_x = c.tiles;
    b.SetBackgroundImage(&picture);
    if (c.arc != 0) b.SetRelativeArcSize(c.arc);
    Recorder out;
    b.Draw(PaddingX4(5, 5, 100, 25), out);
    const Calls calls = out.Calls();
    // Keeps the iterator range of the next line inside the list.
    ASSERT_GE(calls.size(), c.head.size());
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head);
    ASSERT_EQ(out.images.size(), 1u);
    EXPECT_EQ(out.images[0], c.image);
  }
}

TEST(BoxBorderTest, KeyedSettingAndNestedSets) {
  SimpleBoxBorder b;
  b.SetSideThickness(0, 9);
  const double thick = 12, bg = 4278190335.0, arc = 0.5;
  const UInt8 yes = 1;
  // Writing to a side's own key clears the side, dropping the 9 set above. Single members are
  // reached through the nested set, where 102 is the thickness.
  EXPECT_TRUE(b.SetProperty(11, PropertyValue::Bool(yes), 0));
  EXPECT_EQ(b.GetSideThickness(0), 0) << "the key empties the side";
  ASSERT_NE(b.GetPropertySet(11, 0), nullptr);
  b.GetPropertySet(11, 0)->SetProperty(102, PropertyValue::Number(thick), 0);
  EXPECT_EQ(b.GetSideThickness(0), 12);
  // The colour travels as a double and comes back as an unsigned 32-bit value.
  EXPECT_TRUE(b.SetProperty(17, PropertyValue::Number(bg), 0));
  EXPECT_EQ(b.GetBackground(), 0xFF0000FFu);
  EXPECT_TRUE(b.SetProperty(106, PropertyValue::Number(arc), 0));
  EXPECT_EQ(b.GetRelativeArcSize(), 0.5);
  EXPECT_TRUE(b.SetProperty(105, PropertyValue::Bool(yes), 0));
  EXPECT_TRUE(b.IsFloatingObstruction());
  // Key 107 offers no nested set on this border, and a number written to it or to 18 is refused
  // with false.
  EXPECT_EQ(b.GetPropertySet(107, 0), nullptr);
  EXPECT_FALSE(b.SetProperty(18, PropertyValue::Number(arc), 0));
  EXPECT_FALSE(b.SetProperty(107, PropertyValue::Number(arc), 0));
  // Clearing the obstruction flag without extras creates nothing.
  SimpleBoxBorder c;
  c.SetFloatingObstruction(false);
  EXPECT_EQ(c.GetDrawCacheIfAny(), nullptr);
}

TEST(BoxBorderTest, SerializeEventByEvent) {
  {
    test::RecordingTree t;
    SimpleBoxBorder().Serialize(t.tree, 0);
    EXPECT_TRUE(t.Events().empty());
  }
  {
    test::RecordingTree t;
    // Flag 1 asks for defaults: absent records are written as Null, plain values with their zero
    // or false.
    SimpleBoxBorder().Serialize(t.tree, 1);
    EXPECT_EQ(t.Events(), (Calls{"Null Left", "Null Up", "Null Right", "Null Down", "Null DiagonalUp",
                                 "Null DiagonalDown", "UInt32 Background=0", "Bool IsFloatingObstruction=false",
                                 "Double RelativeArcSize=0", "Null BackgroundImage", "Null BackgroundGradient",
                                 "Null Clipping"}));
  }
  SimpleBoxBorder b;
  b.SetSideThickness(1, 8).SetSideColor(1, 0xFF112233);
  const PaddingX4 clip(0, 5, 0, 0);
  b.SetClipping(&clip);
  test::RecordingTree t;
  b.Serialize(t.tree, 0);
  // Only what differs from the defaults is written, so the side has no style and the clip just its
  // Up. 0xFF112233 is 4279312947 in decimal.
  EXPECT_EQ(t.Events(), (Calls{"StartObject Up", "Int32 Thickness=8", "UInt32 Color=4279312947", "EndObject",
                               "StartObject Clipping", "Int32 Up=5", "EndObject"}));
}

TEST(BoxBorderTest, EqualityCopyAndAllocation) {
  SimpleBoxBorder a = Uniform(3, 2, 0xFF00FF00);
  a.SetBackground(0x80FFFFFF);
  const PaddingX4 clip(1);
  a.SetClipping(&clip);
  a.SetRelativeArcSize(0.1);
  SimpleBoxBorder b;
  b.CopyFrom(a);
  EXPECT_TRUE(a.Equals(b));
  SimpleBoxBorder c(a);
  EXPECT_TRUE(c.Equals(a));
  // The clip takes part in equality: removing it from the copy is enough to make the two differ.
  c.SetClipping(nullptr);
  EXPECT_FALSE(c.Equals(a));
  // b still has the clip from the earlier copy, so assignment must also remove what the source
  // lacks.
  b = c;
  EXPECT_EQ(b.GetClipping(), nullptr);
  Mallocator& heap = Mallocator::GetInstance();
  // The border comes from this allocator and has to be given back to the same one.
  iBoxBorder* owned = NewBoxBorder(heap);
  owned->CopyFrom(a);
  EXPECT_TRUE(owned->Equals(a));
  DeleteBoxBorder(owned, heap);
}

TEST(BoxBorderTest, InsetsCollapse) {
  BoxInsets box{PaddingX4(0, 0, 1000, 800), PaddingX4(20)};
  // A positive margin and the padding collapse to the larger of the two, while a negative margin
  // is added to the padding. Left is max(20, 30) = 30 and right 20 - 5 = 15, leaving 1000 - 45 =
  // 955. Up and down both stay at 20, leaving 800 - 40 = 760.
  const BoxInsets::Size s = box.CollapsedInnerSize(PaddingX4(30, 10, -5, 0));
  EXPECT_EQ(s.width, 955);
  EXPECT_EQ(s.height, 760);
  PaddingX4 p(3, -3, 5, 7);
  // Halves go to the even neighbour: 1.5 to 2, -1.5 to -2, 2.5 to 2 and 3.5 to 4.
  p.Scale(0.5);
  EXPECT_EQ(p, PaddingX4(2, -2, 2, 4));
  const double v = 12.9;
  // A keyed write cuts the fraction off instead of rounding, so 12.9 becomes 12. Key 13 is the
  // right extent; 15 is refused.
  EXPECT_TRUE(p.SetProperty(13, PropertyValue::Number(v), 0));
  EXPECT_EQ(p.right, 12);
  EXPECT_FALSE(p.SetProperty(15, PropertyValue::Number(v), 0));
}

// A drawn box draws as its border would into the box's own rectangle,
// whatever rectangle it is handed, to one handler or split over two.
TEST(BoxBorderTest, ADrawnBoxDrawsIntoItsOwnRectangle) {
  const PaddingX4 own(100, 50, 300, 150);
  struct Case {
    const char* what;
    // Applying one function to both the plain border and the drawn box leaves the rectangle as the
    // sole difference between them. The lambdas capture nothing, so they convert to this pointer
    // type.
    void (*style)(SimpleBoxBorder&);
    // PaddingX4(10) also marks the case with nothing set. Its output contains no rectangle and
    // would be the same for another one, so the inequality check below is skipped for it.
    PaddingX4 given;
  } cases[] = {
      {"nothing set", [](SimpleBoxBorder&) {}, PaddingX4(10)},
      {"solid sides", [](SimpleBoxBorder& b) { b.SetAllThickness(20).SetAllStyle(0).SetAllColor(0xFF000000); },
       PaddingX4(0, 0, 40, 40)},
      {"background", [](SimpleBoxBorder& b) { b.SetBackground(0xFF00FF00); }, PaddingX4(0, 0, 5, 5)},
      {"rounded dashed sides over a background",
       [](SimpleBoxBorder& b) {
         b.SetAllThickness(8).SetAllStyle(1).SetAllColor(0xFF0000FF);
         b.SetBackground(0xFFFFFF00);
         b.SetRelativeArcSize(0.25);
       },
       PaddingX4(1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleBoxBorder plain;
    c.style(plain);
    SimpleDrawnBox drawn(own);
    c.style(drawn);
    EXPECT_EQ(drawn.Rect(), own);
    EXPECT_EQ(Drawn(drawn, c.given), Drawn(plain, own));
    // The rectangle handed in would have drawn otherwise: it is ignored.
    if (c.given != PaddingX4(10)) EXPECT_NE(Drawn(plain, c.given), Drawn(plain, own));
    test::DrawRecorder after, before, plain_after, plain_before;
    drawn.Draw(c.given, after, before);
    plain.Draw(own, plain_after, plain_before);
    EXPECT_EQ(after.Calls(), plain_after.Calls());
    EXPECT_EQ(before.Calls(), plain_before.Calls());
  }
}

TEST(BoxBorderTest, TextBackgroundDrawsThroughABox) {
  SimpleTextStyle s;
  s.SetTextBackgroundColor(0xFFFFFF00);
  test::DrawRecorder out;
  s.Draw(PaddingX4(0, 0, 40, 10), out);
  EXPECT_EQ(out.Calls(), (Calls{"SetStrokeColor(0x00000000)", "SetFillColor(0xFFFFFF00)", "Rect(0,0,40,10)",
                                "SetFillColor(0x00000000)", "SetDashPattern()"}));
  // Without a background colour the style still draws through the box, which leaves the same two
  // resets as an empty border.
  SimpleTextStyle clear;
  test::DrawRecorder none;
  clear.Draw(PaddingX4(0, 0, 40, 10), none);
  EXPECT_EQ(none.Calls(), (Calls{"SetFillColor(0x00000000)", "SetDashPattern()"}));
}

// A rectangle's clip path: one rectangle element from (-Left, -Up), the
// sizes |Left + Right| and |Up + Down|, kept inside 32 bits.
TEST(BoxBorderTest, RectanglesPushTheirClipPath) {
  struct Recorder : test::DrawRecorder {
    void PushNamedClip(TextView name, ElementListView path) override {
      test::DrawRecorder::PushNamedClip(name, path);
      for (UInt32 i = 0; i < path.count; ++i) {
        // Each 64-bit element carries two Int32 values, low half first. The cast to UInt32 drops
        // the high half before the bits are read as signed.
        values.push_back(static_cast<Int32>(static_cast<UInt32>(path.elements[i])));
        values.push_back(static_cast<Int32>(static_cast<UInt32>(path.elements[i] >> 32)));
      }
    }
    std::vector<Int32> values;
  };
  // For (-5, 0, 15, 0) x is -(-5) = 5 and the width -5 + 15 = 10. With INT32_MIN both the negated
  // corner and the size come to 2^31, one more than an Int32 holds, so they stop at INT32_MAX.
  struct Case {
    PaddingX4 rect;
    std::vector<Int32> values;  // kind pair, then x, y, then width, height
  } cases[] = {
      {PaddingX4(10, 20, 30, 40), {7, 7, -10, -20, 40, 60}},
      {PaddingX4(-5, 0, 15, 0), {7, 7, 5, 0, 10, 0}},
      {PaddingX4(INT32_MIN, INT32_MIN, 0, 0), {7, 7, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    Recorder out;
    c.rect.EmitRectPath(out, TextView(StringRef("r_clip")));
    ASSERT_EQ(out.Calls().size(), 1u);
    EXPECT_EQ(out.Calls()[0].rfind("PushNamedClip(", 0), 0u);
    EXPECT_EQ(out.values, c.values);
  }
}

}  // namespace
}  // namespace zel::Layout

#include "Layout/FlowDocument/FrugalBoxBorder.h"

namespace zel::Layout {
namespace {

// Sharing happens when an edit is committed, not while writing. A first write through another
// handle of the same manager commits the border in edit, and so does destroying that border; the
// extra borders here exist to force those commits.
TEST(FrugalBoxBorderTest, CellsShareEqualBorders) {
  auto manager = std::make_shared<FrugalBoxBorderManager>();
  FrugalBoxBorder a(manager), b(manager);
  // An untouched border refers to the manager's one default content.
  EXPECT_EQ(a.SharedContent(), manager->DefaultContent());
  a.SetSideThickness(0, 20);
  b.SetSideThickness(0, 20);  // commits a
  {
    FrugalBoxBorder c(manager);
    c.SetBackground(0xFF00FF00);  // commits b, which finds a's content
  }  // c leaves edit when destroyed
  EXPECT_EQ(a.SharedContent(), b.SharedContent());
  EXPECT_EQ(b.GetSideThickness(0), 20);
  // A write through one handle leaves the other as it was.
  b.SetSideColor(0, 0xFF0000FF);
  // A write into the shared content would show up here too; b has to work on a copy of its own.
  EXPECT_EQ(a.GetSideColor(0), 0u);
  EXPECT_EQ(b.GetSideColor(0), 0xFF0000FFu);
  // Offsets take part in sharing through the hash.
  FrugalBoxBorder d(manager), e(manager);
  d.SetSideThickness(0, 20);
  // The first write here commits d, and the write to f below commits e, so both are settled when
  // their contents are compared. The thickness is the same, and the offset alone keeps them apart.
  e.SetSideThickness(0, 20).SetSideOffset(0, 4);
  FrugalBoxBorder f(manager);
  f.SetBackground(1);
  EXPECT_NE(d.SharedContent(), e.SharedContent());
  EXPECT_EQ(e.GetSideOffset(0), 4);
  // The border destroyed in edit was committed: an equal one shares it.
  FrugalBoxBorder h(manager), i(manager);
  h.SetBackground(0xFF00FF00);
  // Read while h is still in edit. The write to i then commits h, which finds the equal content
  // left by c, so the count stays the same; had c been dropped without a commit, h would add an
  // entry.
  const UInt32 interned = manager->InternedCount();
  i.SetBackground(1);
  EXPECT_EQ(manager->InternedCount(), interned);
  // Clearing the obstruction flag of a border that never had it makes no
  // extras record.
  FrugalBoxBorder g(manager);
  g.SetFloatingObstruction(false);
  EXPECT_EQ(g.SharedContent()->GetDrawCacheIfAny(), nullptr);
}

}  // namespace
}  // namespace zel::Layout
