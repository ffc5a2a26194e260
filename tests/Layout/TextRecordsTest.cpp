/*
 * Checks small helpers for text, style lists, structure nodes, images and drawing output, mostly
 * through tables of inputs and expected results. The cases sit at the limits: empty or malformed
 * text, a crop that leaves nothing, and 32-bit values whose negation or sum needs more room. Where
 * a reader or cursor keeps a position, the order of the calls is part of what is tested.
 */
#include "Layout/Util/TextRecords.h"

#include <gtest/gtest.h>

#include "Common/UnicodeTables.h"
#include "Layout/FlowDocument/impl/StructureTree.h"

namespace zel {
namespace Layout {
namespace {

TEST(TextRecords, FrenchUpper) {
  // Grave, acute and circumflex vowels lose their mark: 233 becomes plain 'E', not 201.
  static const struct {
    UInt32 c;
    UInt32 upper;
  } kCases[] = {{224, 'A'}, {225, 'A'}, {226, 'A'}, {232, 'E'}, {233, 'E'}, {234, 'E'}, {236, 'I'},
                {238, 'I'}, {242, 'O'}, {244, 'O'}, {249, 'U'}, {251, 'U'}, {'a', 'A'}};
  for (const auto& c : kCases) EXPECT_EQ(FrenchUpper(c.c), c.upper) << c.c;
  // Other accented letters keep their marks through the general mapping.
  for (UInt32 c : {235u, 239u, 231u, 252u, 227u}) {
    EXPECT_EQ(FrenchUpper(c), Uni::SimpleUpperCase(c)) << c;
    EXPECT_NE(FrenchUpper(c), c) << c;
  }
}

TEST(TextRecords, StyleLists) {
  // Braces and the spaces around items are dropped. Find looks ahead without moving the reader, so
  // "weight" and then a missing name can be asked for before NextValid steps on to "size".
  StyleListReader reader("{ color: red, size: 12pt ,weight:bold }");
  EXPECT_FALSE(reader.AtStop());
  EXPECT_EQ(reader.Find("size"), StringRef("12pt"));
  EXPECT_EQ(reader.Find("weight"), StringRef("bold"));
  EXPECT_EQ(reader.Find("missing"), StringRef());
  EXPECT_TRUE(reader.NextValid());
  EXPECT_EQ(StyleListReader::Split(reader.Current()).first, StringRef("size"));
  EXPECT_EQ(reader.Find("color"), StringRef());  // walks from the current item only

  // The walk stops at the first item without a colon.
  StyleListReader broken("a:1, plain, c:3");
  EXPECT_EQ(broken.Find("a"), StringRef("1"));
  EXPECT_EQ(broken.Find("c"), StringRef());
  EXPECT_FALSE(broken.NextValid());
  EXPECT_TRUE(broken.AtStop());
  EXPECT_FALSE(broken.NextValid());  // does not move past it

  // Empty items at the front are skipped, although an item with text but no colon ends the walk.
  StyleListReader leading(",, x:1");
  EXPECT_EQ(leading.Find("x"), StringRef("1"));
  EXPECT_TRUE(StyleListReader("").AtStop());
  EXPECT_TRUE(StyleListReader("{}").AtStop());
}

// The node operations of the tagged structure output: kind tests, the
// empty test, the key match (type, attributes and marker joined), the child
// found by key, the index pair of a "[a,b" marker and the ordering.
TEST(TextRecords, StructureRecords) {
  // The key is type, attributes and marker joined, "Table" + "" + "[1,2]", and must match in full:
  // a prefix or a longer text fails.
  StructureNode table("Table", "", "[1,2]");
  EXPECT_TRUE(table.IsTable());
  EXPECT_FALSE(table.IsTableRow() || table.IsLink() || table.IsDecorative());
  EXPECT_TRUE(table.IsEmpty());
  static const struct {
    const char* text;
    bool match;
  } kCases[] = {{"Table[1,2]", true}, {"Table", false}, {"Table[1,2]x", false}, {"TR[1,2]", false}, {"", false}};
  for (const auto& c : kCases) EXPECT_EQ(table.Matches(c.text), c.match) << c.text;
  EXPECT_EQ(table.AttributeIndexPair(), (std::pair<UInt32, UInt32>(1, 2)));

  // A table with content ids but no children is still empty.
  table.content_ids.push_back(3);
  EXPECT_TRUE(table.IsEmpty());
  StructureNode* link = table.AppendChild("Link", "#a", "");
  EXPECT_TRUE(link->IsLink());
  EXPECT_FALSE(table.IsEmpty());
  EXPECT_EQ(table.FindChild("Link#a"), link);
  EXPECT_EQ(table.FindChild("Link"), nullptr);

  // Unlike the table above, a paragraph stops being empty as soon as it has a content id; extra
  // text or a child does the same.
  struct EmptyCase {
    const char* name;
    const char* extra;
    bool content, child, empty;
  } kEmpty[] = {
      {"bare", "", false, false, true},
      {"extra text", "{spacer_cols:[1;]}", false, false, false},
      {"content", "", true, false, false},
      {"child", "", false, true, false},
  };
  for (const EmptyCase& c : kEmpty) {
    StructureNode p("P", "", "");
    p.extra = c.extra;
    if (c.content) p.content_ids.push_back(0);
    if (c.child) p.AppendChild("Span", "", "");
    EXPECT_EQ(p.IsEmpty(), c.empty) << c.name;
  }

  // Without the opening bracket nothing is read. A missing second number gives 0, and an
  // unreadable first one leaves both at 0, so the 3 in "[x,3" is not taken.
  static const struct {
    const char* marker;
    UInt32 a, b;
  } kPairs[] = {{"1,2", 0, 0}, {"[7", 7, 0}, {"[7,", 7, 0}, {"[x,3", 0, 0}, {"[12,34]", 12, 34}, {"", 0, 0}};
  for (const auto& c : kPairs) {
    StructureNode r("TD", "", c.marker);
    EXPECT_EQ(r.AttributeIndexPair(), (std::pair<UInt32, UInt32>(c.a, c.b))) << c.marker;
  }

  // Type is compared before owner_key: with equal types 1 sorts before 2, but "Link" then sorts
  // before "Span" despite its higher key.
  StructureNode a("Span", "", ""), b("Span", "", "");
  a.owner_key = 1;
  b.owner_key = 2;
  EXPECT_TRUE(a < b);
  b.type = "Link";
  EXPECT_TRUE(b < a);
  EXPECT_EQ(JoinTexts("ab", "", "cd"), "abcd");
}

TEST(TextRecords, Geometry) {
  // The new x is m[0]*x + m[2]*y = 0*3 - 1*5 = -5, and the new y is m[1]*x + m[3]*y = 3.
  const Int8 rotate[4] = {0, 1, -1, 0};
  EXPECT_EQ(TransformPoint(rotate, 3, 5), (std::pair<Int64, Int64>(-5, 3)));
  // Mirroring INT32_MIN gives 2147483648, which fits only because the result is 64-bit.
  const Int8 mirror[4] = {-1, 0, 0, 1};
  EXPECT_EQ(TransformPoint(mirror, INT32_MIN, 0), (std::pair<Int64, Int64>(2147483648LL, 0)));

  ImageRecord image;
  image.width = 400;
  image.height = 800;
  EXPECT_EQ(UncroppedImageSize(image), (std::pair<double, double>(10, 20)));
  // Bit 1 turns cropping on. Half the width remains, so the full width is 10 / 0.5 = 20, and the
  // origin moves left by 0.25 x 20, from 100 to 95.
  image.content_flags = 1;
  image.left_crop = 0.25f;
  image.right_crop = 0.25f;
  EXPECT_EQ(UncroppedImageSize(image), (std::pair<double, double>(20, 20)));
  EXPECT_EQ(ImageCropOrigin(image, 100, 100), (std::pair<double, double>(95, 100)));
  image.right_crop = 0.75f;  // nothing left across: the plain size
  EXPECT_EQ(UncroppedImageSize(image), (std::pair<double, double>(10, 20)));
  image.content_flags = 0;
  EXPECT_EQ(ImageCropOrigin(image, 1, 2), (std::pair<double, double>(1, 2)));

  ImageRecord tiles;
  // The sign of a tile count means a flip and its magnitude is the count, returned unsigned so
  // that INT32_MIN has one too.
  tiles.tiles_x = -3;
  tiles.tiles_y = INT32_MIN;
  EXPECT_EQ(tiles.TilesX(), 3u);
  EXPECT_TRUE(tiles.FlipsX());
  EXPECT_EQ(tiles.TilesY(), 2147483648u);
  EXPECT_EQ(tiles.Opacity(), 1.0);
  // The opacity value counts only once flag 0x10 is set; until then the image is opaque.
  tiles.opacity = 0.5;
  EXPECT_EQ(tiles.Opacity(), 1.0);
  tiles.content_flags = 0x10;
  EXPECT_EQ(tiles.Opacity(), 0.5);
}

TEST(TextRecords, OutputHelpers) {
  // The second axis is the first one turned by (x, y) to (-y, x); directions two apart point
  // opposite ways.
  static const struct {
    UInt8 d;
    DirectionAxisPair axes;
  } kAxes[] = {{0, {-1, 0, 0, -1}}, {1, {0, -1, 1, 0}}, {2, {1, 0, 0, 1}}, {3, {0, 1, -1, 0}}};
  for (const auto& c : kAxes) {
    const DirectionAxisPair got = DirectionAxes(c.d);
    EXPECT_EQ(got.first_dx, c.axes.first_dx);
    EXPECT_EQ(got.first_dy, c.axes.first_dy);
    EXPECT_EQ(got.second_dx, c.axes.second_dx);
    EXPECT_EQ(got.second_dy, c.axes.second_dy);
  }
  // "P" must stand alone, while "H" needs a digit next and ignores what follows it. Case matters.
  static const struct {
    const char* tag;
    bool yes;
  } kTags[] = {{"P", true}, {"H1", true}, {"H9x", true}, {"H", false}, {"Hx", false}, {"p", false}, {"PP", false}};
  for (const auto& c : kTags) EXPECT_EQ(IsParagraphOrHeadingTag(c.tag), c.yes) << c.tag;

  EXPECT_TRUE(RectContains(0, 0, 10, 10, 0, 0, 10, 10));
  EXPECT_TRUE(RectContains(0, 0, 10, 10, 2, 3, 4, 5));
  // The last arguments are width and height: 2 + 9 = 11 passes the edge at 10, while touching an
  // edge is allowed. In the next case 1 + INT32_MAX must not wrap to a negative number.
  EXPECT_FALSE(RectContains(0, 0, 10, 10, 2, 3, 9, 5));
  EXPECT_FALSE(RectContains(0, 0, INT32_MAX, 10, 1, 0, INT32_MAX, 1));

  // Each run is an operation and its point count. The empty run yields nothing, the counts add up
  // to the three points, and p still holds the last point after Next returns false.
  const std::vector<PathElementCursor::Run> runs = {{1, 1}, {2, 0}, {3, 2}};
  const std::vector<std::pair<double, double>> points = {{0, 0}, {1, 1}, {2, 2}};
  PathElementCursor cursor(runs, points);
  std::pair<double, double> p;
  UInt8 op = 0;
  std::vector<int> ops;
  while (cursor.Next(p, op)) ops.push_back(op);
  EXPECT_EQ(ops, (std::vector<int>{1, 3, 3}));
  EXPECT_EQ(p, (std::pair<double, double>(2, 2)));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
