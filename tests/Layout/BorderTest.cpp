/*
 * Checks a border value type from its line style table through comparison, copying and property
 * setting to serialization and drawing. Most tests hold a table of cases run in one loop, with
 * SCOPED_TRACE naming the row that failed. MakeBorder and TwoStops build the inputs, and tests
 * change single fields on top. Serialization and drawing go through recorders that turn calls into
 * text, so the order of calls, their arguments and the printed form of numbers all count. The
 * widths and dashes expected when drawing follow from the multiples in the line style table.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "StyleRecorders.h"

namespace zel::Layout {
namespace {

using test::DrawRecorder;
using test::RecordingTree;
using Calls = std::vector<std::string>;

// Colours are 0xAARRGGBB, so the default is opaque black. Offset and gradient keep the values of a
// new border; tests that need them set them afterwards.
SimpleBorder MakeBorder(Int32 t, Int32 style, UInt32 color = 0xFF000000) {
  SimpleBorder b;
  b.SetThickness(t).SetColor(color);
  b.SetStyle(style);
  return b;
}

// 3.5 tells the two conversions apart, 4 against 3, while 2.5 and -10.5 show a tie going to the
// even neighbour and not away from zero. Values beyond the range, infinity included, stop at the
// nearest end and NaN gives 0, where a plain cast would be undefined.
TEST(LayoutUnitsTest, RoundingIsBoundedAndHalvesToEven) {
  struct Case {
    double in;
    Int32 round, trunc;
  } cases[] = {
      {2.5, 2, 2},           {3.5, 4, 3},        {-2.5, -2, -2},        {-10.5, -10, -10},
      {1e12, INT32_MAX, INT32_MAX}, {-1e12, INT32_MIN, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {std::numeric_limits<double>::infinity(), INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RoundToInt32(c.in), c.round);
    EXPECT_EQ(TruncToInt32(c.in), c.trunc);
  }
  EXPECT_EQ(PointsToUnits(10.0625), 402);
  // Unlike TruncToInt32 this does not stop at the ends of the range: 4294967295 keeps all its
  // bits, and -1 wraps to the same pattern.
  EXPECT_EQ(TruncToLow32(4294967295.0), 0xFFFFFFFFu);
  EXPECT_EQ(TruncToLow32(-1.0), 0xFFFFFFFFu);
}

// Every style code: line count, per-line offset and thickness, dashes,
// drawn width and weight, for thickness 10 (8 for style 8 to show the
// truncating half).
TEST(BorderTest, LineStyleTable) {
  // One expected stroke, with an empty dash list for a solid line. For style 1 and thickness 10
  // the lines are centred at 10 and -10, so they cover 5 to 15 and -15 to -5, which makes the
  // drawn width 30.
  struct Line {
    Int32 offset, thickness;
    std::vector<Int32> dashes;
  };
  // Thin lines are a fraction of t, cut to a whole number: for style 10, 10 / 4 gives 2, yet the
  // drawn width is 15, one and a half times t, and not the 14 that its two lines span. Style 8
  // runs with t = 5, where half becomes 2 and -2; its two dash lists both add up to 90, so the
  // lines repeat in step. Code 42 gets the same plain line as style 0.
  struct Case {
    Int32 style, t;
    std::vector<Line> lines;
    Int32 drawn;
    UInt32 weight;
  } cases[] = {
      {0, 10, {{0, 10, {}}}, 10, 1},
      {1, 10, {{10, 10, {}}, {-10, 10, {}}}, 30, 3},
      {2, 10, {{20, 10, {}}, {0, 10, {}}, {-20, 10, {}}}, 50, 10},
      {3, 10, {{0, 10, {10}}}, 10, 1},
      {4, 10, {{0, 10, {30}}}, 10, 1},
      {5, 10, {{0, 10, {20}}}, 10, 1},
      {6, 10, {{0, 10, {90, 30, 30, 30}}}, 10, 8},
      {7, 10, {{0, 10, {90, 30, 30, 30, 30, 30}}}, 10, 9},
      {8, 5, {{2, 5, {50, 10, 20, 10}}, {-2, 5, {55, 5, 25, 5}}}, 5, 1},
      {9, 10, {{0, 10, {40, 10}}}, 10, 1},
      {10, 10, {{6, 2, {}}, {-2, 10, {}}}, 15, 11},
      {11, 10, {{2, 10, {}}, {-6, 2, {}}}, 15, 12},
      {12, 10, {{9, 2, {}}, {0, 10, {}}, {-9, 2, {}}}, 20, 13},
      {13, 10, {{8, 5, {}}, {-5, 10, {}}}, 20, 14},
      {14, 10, {{5, 10, {}}, {-8, 5, {}}}, 20, 15},
      {15, 10, {{12, 5, {}}, {0, 10, {}}, {-12, 5, {}}}, 30, 16},
      {16, 10, {{0, 10, {}}}, 10, 1},
      {17, 10, {{0, 10, {}}}, 10, 1},
      {42, 10, {{0, 10, {}}}, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SimpleBorder b = MakeBorder(c.t, c.style);
    // This must stop the test on a mismatch, since the loop below indexes the expected lines by
    // the border's own count.
    ASSERT_EQ(b.GetLineCount(), static_cast<Int32>(c.lines.size()));
    for (Int32 k = 0; k < b.GetLineCount(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(b.GetLineOffset(k), c.lines[k].offset);
      EXPECT_EQ(b.GetLineThickness(k), c.lines[k].thickness);
      // Six entries hold the longest pattern in the table, that of style 7. The returned count
      // cuts the buffer to length, and 0 for a solid line gives an empty list.
      Int32 buf[6];
      const UInt32 n = b.GetDashArray(buf, 6, k);
      EXPECT_EQ(std::vector<Int32>(buf, buf + n), c.lines[k].dashes);
    }
    // An index one past the last line answers 0.
    EXPECT_EQ(b.GetLineOffset(b.GetLineCount()), 0);
    EXPECT_EQ(DrawnWidth(b), c.drawn);
    EXPECT_EQ(BorderStyleWeight(c.style), c.weight);
  }
}

// A stored thickness may be any 32-bit value: the line table's multiples
// stay at the ends of the range instead of wrapping.
TEST(BorderTest, LineStyleTableHoldsExtremeThicknesses) {
  constexpr Int32 kMax = std::numeric_limits<Int32>::max();
  constexpr Int32 kMin = std::numeric_limits<Int32>::min();
  // The drawn width of five times the thickness would be 5000000000 and is held at the maximum,
  // while offsets of twice the thickness still fit below 2147483647.
  const SimpleBorder twice = MakeBorder(1000000000, 2);
  EXPECT_EQ(DrawnWidth(twice), kMax);
  EXPECT_EQ(twice.GetLineOffset(0), 2000000000);
  EXPECT_EQ(twice.GetLineOffset(2), -2000000000);
  // The second line of style 1 lies at minus the thickness, and negating the lowest Int32 would
  // give 2147483648, one more than fits. Three times the lowest value stays at the low end.
  const SimpleBorder lowest = MakeBorder(kMin, 1);
  EXPECT_EQ(lowest.GetLineOffset(1), kMax);
  EXPECT_EQ(DrawnWidth(lowest), kMin);
  // The pattern is made of nine and three times the thickness, which both overflow here, so all
  // six entries become equal.
  const SimpleBorder dashed = MakeBorder(kMax, 7);
  Int32 buf[6];
  ASSERT_EQ(dashed.GetDashArray(buf, 6, 0), 6u);
  for (Int32 v : buf) EXPECT_EQ(v, kMax);
}

// Style 17 darkens sides 0 and 1, style 16 sides 2 and 3; other styles and side numbers out of
// range keep the colour. A white channel halves to 127.5, which rounds to 128 or 0x80, while an
// opaque alpha stays 255.
TEST(BorderTest, EdgeColorDarkensTwoSidesOfStyles16And17) {
  struct Case {
    Int32 style;
    UInt8 side;
    UInt32 expected;
  } cases[] = {
      {17, 0, 0xFF808080}, {17, 1, 0xFF808080}, {17, 2, 0xFFFFFFFF}, {17, 3, 0xFFFFFFFF},
      {16, 0, 0xFFFFFFFF}, {16, 1, 0xFFFFFFFF}, {16, 2, 0xFF808080}, {16, 3, 0xFF808080},
      {0, 1, 0xFFFFFFFF},  {17, 200, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // The cast makes the side print as a number; a UInt8 would be streamed as a character.
    SCOPED_TRACE(testing::Message() << c.style << "/" << int(c.side));
    EXPECT_EQ(MakeBorder(10, c.style, 0xFFFFFFFF).GetEdgeColor(c.side), c.expected);
  }
  // Transparent black: alpha r(127.5) = 128 (halves to even), channels 0.
  EXPECT_EQ(DarkenedBorderColor(0x00000000), 0x80000000u);
}

TEST(BorderTest, PrecedenceAndOrder) {
  // Precedence 0 means a wins, 1 means b wins and 2 is a tie. The losing border sorts as the
  // lesser, and only a tie leaves the order to the further fields.
  struct Case {
    SimpleBorder a, b;
    Int32 precedence;
    bool a_less;
  } cases[] = {
      // weight 20 against weight 30: the double line wins
      {MakeBorder(20, 0), MakeBorder(10, 1), 1, true},
      // weights 0 and 1 tie; black beats red on luminance
      {MakeBorder(0, 0, 0xFF000000), MakeBorder(1, 0, 0xFFFF0000), 0, false},
      {MakeBorder(10, 0, 0xFFFF0000), MakeBorder(10, 0, 0xFF000000), 1, true},
      // same luminance sum (R+2G+B = 255): 2G+B decides, then G
      {MakeBorder(10, 0, 0xFFFF0000), MakeBorder(10, 0, 0xFF0000FF), 0, false},
      {MakeBorder(10, 0, 0xFF00007F), MakeBorder(10, 0, 0xFF7F0000), 1, true},
      // full tie, alpha ignored: the order goes on to thickness, colour, style
      {MakeBorder(10, 0, 0x10FF0000), MakeBorder(10, 0, 0xFFFF0000), 2, true},
      {MakeBorder(10, 3, 0xFF000000), MakeBorder(10, 4, 0xFF000000), 2, true},
      {MakeBorder(10, 0, 0xFF000000), MakeBorder(10, 0, 0xFF000000), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.GetThickness() << "," << c.a.GetStyle() << " vs "
                                    << c.b.GetThickness() << "," << c.b.GetStyle());
    EXPECT_EQ(ComparePrecedence(c.a, c.b), c.precedence);
    EXPECT_EQ(BorderLess(c.a, c.b), c.a_less);
    // A strict order must not hold both ways. The reverse is checked only for these rows, because
    // a false a_less may mean either that b is less or, as in the last row, that the two are
    // equal.
    if (c.a_less) {
      EXPECT_FALSE(BorderLess(c.b, c.a));
    }
  }
}

Gradient TwoStops(UInt32 c0, UInt32 c1) {
  Gradient g;
  g.type = Gradient::kLinear;
  g.direction_x = 100;
  g.stops.PushBack({0.0, c0});
  g.stops.PushBack({1.0, c1});
  return g;
}

TEST(BorderTest, EqualityIgnoresOffsetAndGradientKind) {
  SimpleBorder a = MakeBorder(10, 1, 0xFF112233);
  SimpleBorder b = a;
  b.SetOffset(99);
  EXPECT_TRUE(a.Equals(b));
  Gradient g = TwoStops(0xFF000000, 0xFFFFFFFF);
  a.SetGradient(&g);
  EXPECT_TRUE(a.Equals(b)) << "one side without a gradient passes";
  Gradient radial = g;
  radial.type = Gradient::kRadial;
  b.SetGradient(&radial);
  EXPECT_TRUE(a.Equals(b));
  // Differs from g by a single step in the blue of the last stop, the smallest change a colour can
  // have.
  Gradient other = TwoStops(0xFF000000, 0xFFFFFFFE);
  b.SetGradient(&other);
  EXPECT_FALSE(a.Equals(b));
  // Both borders get the very same stops, so only NaN being unequal to itself can make them
  // differ.
  Gradient nan = g;
  nan.stops[0].location = std::numeric_limits<double>::quiet_NaN();
  b.SetGradient(&nan);
  a.SetGradient(&nan);
  EXPECT_FALSE(a.Equals(b)) << "NaN locations never match";
  // Dropping b's gradient lets the gradient check pass, as shown above, which leaves the style as
  // the only cause of the difference.
  b.SetStyle(2);
  b.SetGradient(nullptr);
  EXPECT_FALSE(a.Equals(b));
}

TEST(BorderTest, CopiesOwnTheirGradient) {
  SimpleBorder a = MakeBorder(4, 0);
  Gradient g = TwoStops(1, 2);
  g.stops.PushBack({0.5, 3});  // third stop moves to the heap
  a.SetGradient(&g);
  SimpleBorder b = a;
  ASSERT_NE(b.GetGradient(), nullptr);
  EXPECT_NE(b.GetGradient(), a.GetGradient());
  EXPECT_EQ(b.GetGradient()->stops.size(), 3u);
  // Clearing the source first shows that the copy's stops do not depend on it.
  a.SetGradient(nullptr);
  EXPECT_EQ(b.GetGradient()->stops[2].color, 3u);
  ResetBorder(b);
  EXPECT_TRUE(IsEmptyBorder(b));
  // A colour alone is enough to make a border count as not empty, even with no thickness.
  EXPECT_FALSE(IsEmptyBorder(MakeBorder(0, 0, 1)));
}

TEST(BorderTest, SetPropertyKeys) {
  struct Case {
    PropertyKey key;
    PropertyValue value;
    bool handled;
    Int32 thickness, offset, style;
    UInt32 color;
  };
  // Fractions are cut towards zero, so 10.5 gives 10, -3.9 gives -3 and 17.2 gives 17. The colour
  // lies above the Int32 range and must still arrive whole.
  const double n105 = 10.5, nneg = -3.9, ncolor = 4294967295.0, nstyle = 17.2;
  const UInt8 yes = 1;
  const Case cases[] = {
      {102, PropertyValue::Number(n105), true, 10, 0, 0, 0},
      {103, PropertyValue::Number(nneg), true, 0, -3, 0, 0},
      {23, PropertyValue::Number(ncolor), true, 0, 0, 0, 0xFFFFFFFF},
      {3, PropertyValue::Number(nstyle), true, 0, 0, 17, 0},
      {102, PropertyValue::Bool(yes), true, 0, 0, 0, 0},
      {104, PropertyValue::Bool(yes), true, 0, 0, 0, 0},
      {4, PropertyValue::Number(n105), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each row starts from a new border that has a gradient, so a key that touches a field it
    // should not shows up. Key 102 with a Bool is reported as handled but leaves the thickness at
    // 0.
    SimpleBorder b;
    Gradient g = TwoStops(1, 2);
    b.SetGradient(&g);
    EXPECT_EQ(b.SetProperty(c.key, c.value, 0), c.handled);
    EXPECT_EQ(b.GetThickness(), c.thickness);
    EXPECT_EQ(b.GetOffset(), c.offset);
    EXPECT_EQ(b.GetStyle(), c.style);
    EXPECT_EQ(b.GetColor(), c.color);
    // Key 104 is the one that removes the gradient; the refused key 4 must leave it in place.
    EXPECT_EQ(b.GetGradient() == nullptr, c.key == 104);
  }
}

// With 0 as the second argument a default border writes nothing; with 1 it writes its fields even
// at their defaults, including a null for the gradient.
TEST(BorderTest, SerializeEventByEvent) {
  {
    RecordingTree t;
    SimpleBorder().Serialize(t.tree, 0);
    EXPECT_TRUE(t.Events().empty());
  }
  {
    RecordingTree t;
    SimpleBorder().Serialize(t.tree, 1);
    EXPECT_EQ(t.Events(), (Calls{"Int32 Thickness=0", "Int32 Offset=0", "UInt32 Color=0", "Null GradientColor", "Int32 Style=0"}));
  }
  {
    RecordingTree t;
    // The border's colour is written as one decimal number, 0xFF0000FF being 4278190335, whereas a
    // stop's colour is split into channels: 0x80FF8040 gives 255, 128, 64 and alpha 128. Zeros
    // inside the gradient are written even with the argument 0.
    SimpleBorder b = MakeBorder(8, 2, 0xFF0000FF);
    b.SetOffset(-4);
    Gradient g = TwoStops(0xFF000000, 0x80FF8040);
    g.start_x = 3;
    b.SetGradient(&g);
    b.Serialize(t.tree, 0);
    EXPECT_EQ(t.Events(),
              (Calls{"Int32 Thickness=8", "Int32 Offset=-4", "UInt32 Color=4278190335", "StartObject GradientColor", "Text Type=\"Linear\"",
                     "Int32 Start.x=3", "Int32 Start.y=0", "Int32 Direction.x=100", "Int32 Direction.y=0",
                     "StartObject Stop", "Double location=0", "Int32 Red=0", "Int32 Green=0", "Int32 Blue=0",
                     "Int32 Alpha=255", "EndObject", "StartObject Stop", "Double location=1", "Int32 Red=255",
                     "Int32 Green=128", "Int32 Blue=64", "Int32 Alpha=128", "EndObject", "EndObject", "Int32 Style=2"}));
  }
}

TEST(BorderTest, DrawEdgeCallByCall) {
  struct Case {
    const char* name;
    SimpleBorder border;
    Int32 line;
    UInt8 side;
    IntVec dir;
    Int32 length;
    double start_ext, end_ext;
    Calls expected;
  } cases[] = {
      {"solid plain", MakeBorder(10, 0), 0, 0, {1, 0}, 100, 0, 0,
       {"SetLineWidth(10)", "SetStrokeColor(0xFF000000)", "SetDashPattern()", "LineRelative(100,0)"}},
      {"extended both ends", MakeBorder(10, 0), 0, 0, {0, 1}, 100, 5, 5,
       {"MoveRelative(0,-5)", "SetLineWidth(10)", "SetStrokeColor(0xFF000000)", "SetDashPattern()", "LineRelative(0,110)", "MoveRelative(0,-5)"}},
      {"only the end extended", MakeBorder(10, 0), 0, 0, {1, 0}, 100, 0, 4.5,
       {"SetLineWidth(10)", "SetStrokeColor(0xFF000000)", "SetDashPattern()", "LineRelative(104,0)", "MoveRelative(-4,0)"}},
      {"negative extension shortens", MakeBorder(10, 0), 0, 0, {-1, 0}, 100, -3, 0,
       {"MoveRelative(-3,0)", "SetLineWidth(10)", "SetStrokeColor(0xFF000000)", "SetDashPattern()", "LineRelative(-97,0)"}},
      {"dashed", MakeBorder(2, 6), 0, 3, {1, 0}, 50, 0, 0,
       {"SetLineWidth(2)", "SetStrokeColor(0xFF000000)", "SetDashPattern(18,6,6,6)", "LineRelative(50,0)"}},
      {"darkened side, thin line of a pair", MakeBorder(8, 10, 0xFFFFFFFF), 0, 0, {1, 0}, 10, 0, 0,
       {"SetLineWidth(2)", "SetStrokeColor(0xFFFFFFFF)", "SetDashPattern()", "LineRelative(10,0)"}},
      {"style 17 on Up", MakeBorder(4, 17, 0xFFFFFFFF), 0, 1, {1, 0}, 10, 0, 0,
       {"SetLineWidth(4)", "SetStrokeColor(0xFF808080)", "SetDashPattern()", "LineRelative(10,0)"}},
      {"zero thickness only moves", MakeBorder(0, 0), 0, 0, {1, 0}, 100, 5, 5, {"MoveRelative(100,0)"}},
      {"missing line only moves", MakeBorder(10, 0), 1, 0, {0, -1}, 30, 5, 5, {"MoveRelative(0,-30)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawRecorder out;
    c.border.DrawEdge(c.dir, c.length, out, c.line, c.side, c.start_ext, c.end_ext);
    EXPECT_EQ(out.Calls(), c.expected);
  }
  SimpleBorder g = MakeBorder(3, 0);
  Gradient grad = TwoStops(1, 2);
  g.SetGradient(&grad);
  DrawRecorder out;
  // The gradient is set after the plain colour and just before the line.
  g.StrokeLine({0, 0}, {7, 0}, out, 0, 0);
  EXPECT_EQ(out.Calls(), (Calls{"SetLineWidth(3)", "SetStrokeColor(0xFF000000)", "SetDashPattern()", "SetStrokeGradient()", "LineRelative(7,0)"}));
}

TEST(BorderTest, DrawEdgeRejectsZeroDirection) {
  DrawRecorder out;
  // Caught by hand because the condition text and function name are checked too; both are literal
  // strings, so rewording the asserted expression breaks this test.
  try {
    MakeBorder(10, 0).DrawEdge({0, 0}, 100, out, 0, 0, 0, 0);
    FAIL() << "no exception";
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetCondition(), "(dir.LengthSq() > 0.0)");
    EXPECT_STREQ(e.GetFunction(), "DrawEdge");
  }
  // The check must come before the first drawing call, or a rejected edge would leave partial
  // output.
  EXPECT_TRUE(out.Calls().empty());
}

}  // namespace
}  // namespace zel::Layout
