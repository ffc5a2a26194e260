// Pattern colours: kinds, tiling entries, shading patterns and the matrix.
#include <gtest/gtest.h>

#include <functional>

#include "PDF/PatternColor.h"
#include "ShadingTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using shdtest::ThrownMessage;
using shdtest::RampFunction;
using shdtest::ShadingDoc;

TEST(PatternColorTest, KindsOfPatternObjects) {
  // PaintType matters only for PatternType 1. An unknown paint or pattern type, or none at all,
  // gives e_null instead of an exception.
  struct Case {
    const char* dict;
    IPatternColor::Type type;
  } cases[] = {
      {"/PatternType 1 /PaintType 1", IPatternColor::e_colored_tiling_pattern},
      {"/PatternType 1 /PaintType 2", IPatternColor::e_uncolored_tiling_pattern},
      {"/PatternType 1 /PaintType 3", IPatternColor::e_null},
      {"/PatternType 3", IPatternColor::e_null},
      {"/Type /Pattern", IPatternColor::e_null},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    ShadingDoc doc;
    doc.Object(10, std::string("<<") + c.dict + ">>");
    doc.Open();
    PatternColor pc(doc.Get(10), 7);
    EXPECT_EQ(pc.GetType(), c.type);
    // Validity follows the presence of the object, not its kind: an e_null pattern is still valid
    // here, whereas the one built from nullptr below is not.
    EXPECT_TRUE(pc.IsValid());
    EXPECT_EQ(pc.GetDisplistId(), 7);
    EXPECT_EQ(pc.GetResourceId(), 7);
  }
  ShadingDoc doc;
  // A missing PaintType throws from the constructor, unlike the unknown value 3 above, which is
  // accepted as e_null.
  doc.Object(10, "<< /PatternType 1 >>");
  doc.Open();
  EXPECT_EQ(ThrownMessage([&] { PatternColor pc(doc.Get(10), -1); }),
            "The dictionary does not contain required key: PaintType");

  // A null object is allowed: it gives an identity matrix, and its id can still be set.
  PatternColor empty(nullptr, -1);
  EXPECT_EQ(empty.GetType(), IPatternColor::e_null);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_TRUE(empty.GetMatrix().IsIdentity());
  empty.SetDisplistId(3);
  EXPECT_EQ(empty.GetDisplistId(), 3);
}

TEST(PatternColorTest, TilingEntries) {
  ShadingDoc doc;
  doc.Object(10, "<< /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 10 20] /XStep 10 /YStep 25"
                 " /Matrix [1 0 0 1 4 5] >>");
  doc.Object(11, "<< /PatternType 1 /PaintType 2 /TilingType 3 /BBox null /XStep 1 /YStep 1 >>");
  doc.Object(12, "<< /PatternType 1 /PaintType 3 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 >>");
  doc.Open();
  PatternColor colored(doc.Get(10), -1);
  EXPECT_EQ(colored.GetTilingType(), 0);
  EXPECT_EQ(colored.GetBBox().y2, 20);
  EXPECT_EQ(colored.GetXStep(), 10);
  EXPECT_EQ(colored.GetYStep(), 25);
  EXPECT_EQ(colored.GetMatrix(), Common::Matrix2D(1, 0, 0, 1, 4, 5));
  EXPECT_EQ(ThrownMessage([&] { colored.GetShading(); }), "GetShading() can't be applied to this type of pattern.");

  PatternColor uncolored(doc.Get(11), -1);
  EXPECT_EQ(uncolored.GetTilingType(), 2);
  // A null BBox reads as a box at zero and does not throw.
  EXPECT_EQ(uncolored.GetBBox().x2, 0);

  // PaintType 3 makes this pattern e_null, so the tiling getters refuse it even though the entries
  // they would read are present.
  PatternColor other(doc.Get(12), -1);
  // The calls are stored as functions because each runs twice, once for its message and once for
  // its condition.
  struct Op {
    std::function<void()> call;
    const char* message;
  } ops[] = {
      {[&] { other.GetTilingType(); }, "GetTilingType() can't be applied to this type of pattern."},
      {[&] { other.GetBBox(); }, "GetBBox() can't be applied to this type of pattern."},
      {[&] { other.GetXStep(); }, "GetXStep() can't be applied to this type of pattern."},
      {[&] { other.GetYStep(); }, "GetYStep() can't be applied to this type of pattern."},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.message);
    EXPECT_EQ(ThrownMessage(op.call), op.message);
    // The condition is compared as text, so renaming m_type or rewording the check in the getters
    // breaks this test.
    EXPECT_EQ(shdtest::ThrownCondition(op.call),
              "m_type == e_colored_tiling_pattern || m_type == e_uncolored_tiling_pattern");
  }
}

TEST(PatternColorTest, ShadingPatternsShareTheShading) {
  ShadingDoc doc;
  doc.Object(10, "<< /PatternType 2 /Shading 11 0 R >>");
  doc.Object(11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + RampFunction(3) + " >>");
  doc.Object(12, "<< /PatternType 2 >>");
  doc.Open();
  PatternColor pc(doc.Get(10), 2);
  EXPECT_EQ(pc.GetType(), IPatternColor::e_shading);
  // Copying must not build a second shading: the copy, the original and a Shading made straight
  // from object 11 are all the same one.
  PatternColor copy = pc;
  EXPECT_TRUE(copy.GetShading().IsSame(pc.GetShading()));
  EXPECT_TRUE(pc.GetShading().IsSame(Shading(doc.Get(11))));
  EXPECT_EQ(pc.GetShading().GetType(), Shd::ShadingImpl::e_axial_shading);
  EXPECT_EQ(ThrownMessage([&] { pc.GetBBox(); }), "GetBBox() can't be applied to this type of pattern.");
  // The Shading entry is required at construction, so a broken pattern fails here and not at the
  // first GetShading.
  EXPECT_EQ(ThrownMessage([&] { PatternColor missing(doc.Get(12), -1); }),
            "The dictionary does not contain required key: Shading");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
