/*
 * Checks a polygon's vertex list, its bounding box and its two written forms, JSON and bytes.
 * Bytes are read back into a second polygon to show that nothing is lost, and damaged input must
 * be refused without touching the vertices already there.
 */
#include "Layout/Util/Polygons.h"

#include <gtest/gtest.h>

#include "Common/JsonSerializer.h"

namespace zel {
namespace Layout {
namespace {

TEST(SimplePolygon, BoxesAndAssignment) {
  SimplePolygon p;
  EXPECT_EQ(p.Vertices().count, 0u);
  EXPECT_EQ(p.BoundingBox(), (IntRect{0, 0, 0, 0}));
  p.AddVertex({10, 40}).AddVertex({-5, 20}).AddVertex({30, 25});
  // The box is given as corner and size: x runs from -5 to 30, a width of 35, and y from 20 to 40,
  // a height of 20.
  EXPECT_EQ(p.BoundingBox(), (IntRect{-5, 20, 35, 20}));
  SimplePolygon one;
  one.AddVertex({7, 8});
  EXPECT_EQ(one.BoundingBox(), (IntRect{7, 8, 0, 0}));
  // Assigning from an empty polygon leaves an empty but created list.
  SimplePolygon empty;
  p.Assign(empty);
  // A created list with no vertices is a state of its own, so the count alone does not tell
  // whether a list exists.
  EXPECT_TRUE(p.HasList());
  EXPECT_EQ(p.Vertices().count, 0u);
  // Setting a polygon's own vertices keeps them.
  one.SetVertices(one.Vertices());
  ASSERT_EQ(one.Vertices().count, 1u);
  EXPECT_EQ(one.Vertices().first[0], (PolygonVertex{7, 8}));
}

TEST(SimplePolygon, SerializesItsTypeAndVertexPairs) {
  static const struct {
    std::vector<PolygonVertex> vertices;
    const char* json;
  } kCases[] = {
      {{}, "\"Vertices\":[]"},
      {{{1, 2}, {-3, 4}}, "\"Vertices\":[[1,2],[-3,4]]"},
  };
  for (const auto& c : kCases) {
    SimplePolygon p;
    for (const auto& v : c.vertices) p.AddVertex(v);
    Common::JsonSerializer json(false, false, true);
    p.Serialize(json);
    const StringRef out = json.GetResult();
    const std::string text(out.Data(), out.size());
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("\"Type\":\"Polygon2D\""), std::string::npos);
    EXPECT_NE(text.find(c.json), std::string::npos);
  }
}

TEST(SimplePolygon, ByteFormCheckedAgainstItsLength) {
  SimplePolygon p;
  // The extremes of a 32-bit integer show that signs and high bits survive. The lowest is written
  // as a subtraction because its positive counterpart does not fit the type.
  p.AddVertex({1, -2}).AddVertex({0x7FFFFFFF, -0x7FFFFFFF - 1});
  const std::string bytes = p.ToBytes();
  SimplePolygon back;
  ASSERT_TRUE(back.FromBytes(StringRef(bytes.data(), UInt32(bytes.size()))));
  ASSERT_EQ(back.Vertices().count, 2u);
  EXPECT_EQ(back.Vertices().first[1], (PolygonVertex{0x7FFFFFFF, -0x7FFFFFFF - 1}));
  static const struct {
    const char* name;
    // Lengths are given explicitly because the bytes contain zeros, at which a plain C string
    // would end. In the second row the header announces two vertices, but the 8 bytes after it
    // hold only one pair of 32-bit coordinates.
    std::string bytes;
  } kBad[] = {
      {"short header", std::string("\x01\x00", 2)},
      {"count beyond the bytes", std::string("\x02\x00\x00\x00", 4) + std::string(8, '\0')},
      {"huge count", std::string("\xFF\xFF\xFF\xFF", 4)},
  };
  for (const auto& b : kBad) {
    SCOPED_TRACE(b.name);
    SimplePolygon kept;
    kept.AddVertex({5, 5});
    EXPECT_FALSE(kept.FromBytes(StringRef(b.bytes.data(), UInt32(b.bytes.size()))));
    EXPECT_EQ(kept.Vertices().count, 1u);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
