#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SDF/MatrixReader.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

using namespace zel;

namespace {

// A document whose object 1 holds one entry per case; object 2 is the
// number 7, reached through a reference from inside an array.
struct MatrixDoc {
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  SDF::Obj* dict = nullptr;

  explicit MatrixDoc(const std::string& entries) {
    testing_support::PdfBuilder b;
    b.Object(1, "<< " + entries + " >>");
    b.Object(2, "7");
    bytes = b.FinishClassic("/Root 1 0 R");
    doc = std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size(), false);
    dict = doc->GetObj(1);
  }
};

}  // namespace

TEST(MatrixReader, OneRuleForDamage) {
  MatrixDoc d(
      "/Plain [2 0 0 2 10 20] /Reals [0.5 -1.25 0.125 4 .5 -0] /Str [2 0 0 2 (x) 5] /Name [/a 1 /b 1 /c 9] "
      "/Nested [[1] 1 null 1 true 3] /Ref [2 0 R 0 0 1 0 0] /Long [1 2 3 4 5 6 7 8] /Short [1 0 0 1 5] "
      "/Empty [] /Number 5 /Dict << /A 1 >>");
  struct Case {
    const char* key;
    bool read;
    double m[6];
  } cases[] = {
      {"Plain", true, {2, 0, 0, 2, 10, 20}},
      {"Reals", true, {0.5, -1.25, 0.125, 4, 0.5, 0}},
      // An entry that is no number counts as 0; the other five stay.
      {"Str", true, {2, 0, 0, 2, 0, 5}},
      {"Name", true, {0, 1, 0, 1, 0, 9}},
      {"Nested", true, {0, 1, 0, 1, 0, 3}},
      // A reference to a number is that number.
      {"Ref", true, {7, 0, 0, 1, 0, 0}},
      // Entries past the sixth are not read.
      {"Long", true, {1, 2, 3, 4, 5, 6}},
      // Too short, no array or no entry: no matrix.
      {"Short", false, {}},
      {"Empty", false, {}},
      {"Number", false, {}},
      {"Dict", false, {}},
      {"Missing", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Common::Matrix2D m(9, 9, 9, 9, 9, 9);
    ASSERT_EQ(SDF::ReadMatrix(d.dict->FindObj(c.key), m), c.read);
    const double got[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.read ? c.m[i] : 9) << i;  // unread leaves `out` alone

    const Common::Matrix2D entry = SDF::ReadMatrixEntry(d.dict, c.key);
    const double e[6] = {entry.m_a, entry.m_b, entry.m_c, entry.m_d, entry.m_h, entry.m_v};
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i], c.read ? c.m[i] : identity[i]) << i;
  }
}

TEST(MatrixReader, EntryOfSomethingThatHoldsNone) {
  MatrixDoc d("/Matrix [2 0 0 2 0 0]");
  EXPECT_TRUE(SDF::ReadMatrixEntry(nullptr).IsIdentity());
  // Not a dictionary: no entries to read.
  EXPECT_TRUE(SDF::ReadMatrixEntry(d.dict->FindObj("Matrix")).IsIdentity());
  EXPECT_EQ(SDF::ReadMatrixEntry(d.dict).m_a, 2);
}
