/*
 * Table-driven checks of path and box geometry, WMF detection, destination fit types, date text
 * and an exception's type name, using literal input and exact expected values. The path tests
 * share Path, whose codes consume coordinates from left to right. The destination and date tests
 * build a small document and read or write its objects, while the geometry and exception tests
 * need none.
 */
#include "PDF/PathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PDF/Destination.h"
#include "PDF/DestinationFit.h"
#include "PDFTestDocs.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// Coordinates in c and operation codes in ops, read side by side. In the tables below, code 1
// (move) and 2 (line) take two numbers, 3 (curve) takes six, 4 (quadratic) and 5 (rectangle) take
// four, and 6 (close) takes none. A rectangle is x, y, width, height, so 10, 20, 30, 40 spans 10
// to 40 by 20 to 60.
struct Path {
  std::vector<double> c;
  std::vector<Byte> ops;
};

TEST(PathUtils, CalcPathBBox) {
  // A lone move fails but still overwrites the box with inverted limits, so the box means
  // something only when the result is true. Control points count as they stand, which can make the
  // box larger than the curve. The unknown code 9 takes no numbers, so the line after it still
  // gets 2, 2.
  struct Case {
    const char* what;
    Path path;
    bool ok;
    double box[4];
  };
  const Case cases[] = {
      {"rectangle", {{10, 20, 30, 40}, {5}}, true, {10, 20, 40, 60}},
      {"lone move", {{1, 2}, {1}}, false, {1e300, 1e300, -1e300, -1e300}},
      {"move and line", {{1, 5, 4, 2}, {1, 2}}, true, {1, 2, 4, 5}},
      {"curve control points count", {{0, 0, -5, 9, 7, 3, 2, 2}, {1, 3}}, true, {-5, 0, 7, 9}},
      {"quadratic", {{0, 0, 3, -4, 1, 1}, {1, 4}}, true, {0, -4, 3, 1}},
      {"close and unknown codes", {{0, 0, 2, 2}, {1, 6, 9, 2, 6}}, true, {0, 0, 2, 2}},
      {"too few numbers", {{0, 0, 1}, {1, 2}}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double b[4] = {0, 0, 0, 0};
    EXPECT_EQ(CalcPathBBox(c.path.c.data(), static_cast<UInt32>(c.path.c.size()), c.path.ops.data(),
                           static_cast<UInt32>(c.path.ops.size()), b[0], b[1], b[2], b[3]),
              c.ok);
    // When the numbers run out, only the result is checked, not what the box holds by then.
    if (std::string(c.what) != "too few numbers") {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b[k], c.box[k]) << k;
    }
  }
  // With no path at all the first output keeps its 7, unlike the lone move above.
  double untouched[4] = {7, 7, 7, 7};
  EXPECT_FALSE(CalcPathBBox(nullptr, 0, nullptr, 0, untouched[0], untouched[1], untouched[2], untouched[3]));
  EXPECT_EQ(untouched[0], 7);
}

TEST(PathUtils, IsRectilinearPath) {
  // The closing segment counts: 0,0 to 10,0 to 10,10 has straight sides, but closing it runs
  // diagonally back. A lone move passes since it has no slanted segment, while an empty path or
  // one short of numbers does not.
  struct Case {
    const char* what;
    Path path;
    bool expected;
  };
  const Case cases[] = {
      {"rectangle", {{0, 0, 10, 20}, {5}}, true},
      {"triangle", {{0, 0, 10, 0, 5, 5}, {1, 2, 2, 6}}, false},
      {"diagonal close", {{0, 0, 10, 0, 10, 10}, {1, 2, 2, 6}}, false},
      {"square closed", {{0, 0, 10, 0, 10, 10, 0, 10}, {1, 2, 2, 2, 6}}, true},
      {"curve", {{0, 0, 1, 1, 2, 2, 3, 3}, {1, 3}}, false},
      {"empty", {{}, {}}, false},
      {"only a move", {{3, 4}, {1}}, true},
      {"short line", {{0, 0, 1}, {1, 2}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsRectilinearPath(c.path.c.data(), static_cast<UInt32>(c.path.c.size()), c.path.ops.data(),
                                static_cast<UInt32>(c.path.ops.size())),
              c.expected)
        << c.what;
}

TEST(PathUtils, TransformRectBBox) {
  Common::Rect r(0, 0, 10, 20);
  double corners[8];
  // This matrix sends (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10).
  const Common::Matrix2D quarter(0, 1, -1, 0, 0, 0);  // 90 degrees
  const Common::Rect out = TransformRectBBox(r, quarter, corners);
  EXPECT_EQ(out.x1, -20);
  EXPECT_EQ(out.y1, 0);
  EXPECT_EQ(out.x2, 0);
  EXPECT_EQ(out.y2, 10);
  // The rectangle passed in is itself replaced by the transformed box, so a caller that still
  // needs the old one must copy it first.
  EXPECT_EQ(r.x1, -20);
  // Corners in order: (x1, y1), (x2, y1), (x2, y2), (x1, y2), transformed.
  const double expected[8] = {0, 0, 0, 10, -20, 10, -20, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(corners[k] + 0.0, expected[k]) << k;
  // A mirrored x starts the corners from x2.
  Common::Rect m(0, 0, 10, 20);
  // x changes sign, so x2 = 10 becomes the new left edge -10, and the corner list starts there.
  // The box comes back with x1 below x2.
  TransformRectBBox(m, Common::Matrix2D(-1, 0, 0, 1, 0, 0), corners);
  EXPECT_EQ(corners[0], -10);
  EXPECT_EQ(m.x1, -10);
  EXPECT_EQ(m.x2, 0);
}

TEST(PathUtils, FindOverlappingBoxes) {
  const std::vector<Common::Rect> boxes = {
      {0, 0, 10, 10},     // inside
      {10, 10, 20, 20},   // touches the query's corner
      {-5, 2, -1, 4},     // left of it
      {2, -8, 3, -0.5},   // below it
      {-100, -100, 100, 100},  // around it
  };
  // The leftover 99 shows that the output is cleared, not appended to. Touching at a corner counts
  // as overlap, hence index 1 in the result.
  std::vector<UInt32> out = {99};
  FindOverlappingBoxes(boxes, Common::Rect(0, 0, 10, 10), out);
  EXPECT_EQ(out, (std::vector<UInt32>{0, 1, 4}));
  FindOverlappingBoxes({}, Common::Rect(0, 0, 10, 10), out);
  EXPECT_TRUE(out.empty());
}

TEST(PathUtils, IsWMFData) {
  // A standard header: type 1 (memory), header size 9 words.
  const Byte standard[] = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0};
  EXPECT_TRUE(IsWMFData(standard, sizeof standard));
  // The placeable header fills 22 bytes and the standard header follows at offset 22, so byte 24
  // is the low byte of the header size, 9 words. Changing it to 8 is enough to be refused.
  std::vector<Byte> placeable = {0xD7, 0xCD, 0xC6, 0x9A};
  placeable.resize(22, 0);
  placeable.insert(placeable.end(), {1, 0, 9, 0, 0, 3});
  EXPECT_TRUE(IsWMFData(placeable.data(), static_cast<UInt32>(placeable.size())));
  placeable[24] = 8;
  EXPECT_FALSE(IsWMFData(placeable.data(), static_cast<UInt32>(placeable.size())));
  EXPECT_FALSE(IsWMFData(placeable.data(), 24));  // cut inside the headers
  // Starts with the same two bytes as the standard header, but the next word is 0 instead of 9.
  const Byte emf[] = {1, 0, 0, 0, 0x6C, 0, 0, 0};
  EXPECT_FALSE(IsWMFData(emf, sizeof emf));
  EXPECT_FALSE(IsWMFData(standard, 3));
}

TEST(DestinationFit, FitTypes) {
  // Object 13 wraps its array in a dictionary under D, while the others are bare arrays. An
  // unknown fit name (11) and a missing one (14) both count as e_Fit.
  PDFDoc doc = test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R >>"},
                              {10, "[3 0 R /FitBH 700]"},
                              {11, "[3 0 R /Zoom]"},
                              {12, "[3 0 R /XYZ 0 0 0]"},
                              {13, "<< /D [3 0 R /FitR 0 0 1 1] >>"},
                              {14, "[3 0 R]"}});
  struct Case {
    int obj;
    FitType fit;
  };
  for (const Case c : {Case{10, FitType::e_FitBH}, Case{11, FitType::e_Fit}, Case{12, FitType::e_XYZ},
                       Case{13, FitType::e_FitR}, Case{14, FitType::e_Fit}}) {
    const Destination d(doc.GetSDFDoc().GetObj(static_cast<UInt32>(c.obj)));
    EXPECT_EQ(IMPL_ZEL_DestinationGetFitType(d), c.fit) << c.obj;
  }
}

TEST(DestinationFit, DateText) {
  PDFDoc doc = test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {5, "(x)"}});
  SDF::Obj* s = doc.GetSDFDoc().GetObj(5);
  Date d;
  d.year = 2026;
  d.month = 12;
  d.day = 19;
  d.hour = 8;
  d.minute = 5;
  d.second = 9;
  d.ut = '+';
  d.ut_hour = 1;
  d.ut_minutes = 30;
  ASSERT_TRUE(d.WriteToObj(s));
  // Writing also ties the Date to the object it wrote to.
  EXPECT_EQ(d.mp_obj, s);
  // Reads the buffer afresh on each call, so it shows the latest write; the length comes from
  // Size, not from a terminator.
  const auto text = [&] { return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size()); };
  EXPECT_EQ(text(), "D:20261219080509+01'30'");
  d.ut = '-';
  d.WriteToObj(s);
  EXPECT_EQ(text(), "D:20261219080509-01'30'");
  // Any mark tried here other than plus or minus is written as Z and the offset is left out,
  // although ut_hour and ut_minutes are still set.
  for (char mark : {'Z', 'x'}) {
    d.ut = mark;
    d.WriteToObj(s);
    EXPECT_EQ(text(), "D:20261219080509Z") << mark;
  }
  EXPECT_FALSE(d.WriteToObj(nullptr));
}

}  // namespace
}  // namespace PDF
}  // namespace zel

#include "PDF/FieldTypeException.h"

namespace zel {
namespace PDF {
namespace {

TEST(FieldTypeException, TypeText) {
  const FieldTypeException e("false", 1, "f.cpp", "F", "wrong type", Common::Exception::Code(0));
  EXPECT_STREQ(e.GetTypeName(), "FieldTypeException");
  EXPECT_STREQ(e.GetMessage(), "wrong type");
  // Through a base reference the name still comes from the derived class, which is what code
  // catching Common::Exception relies on.
  const Common::Exception& base = e;
  EXPECT_STREQ(base.GetTypeName(), "FieldTypeException");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
