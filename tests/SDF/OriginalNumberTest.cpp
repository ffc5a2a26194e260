#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDF/OriginalNumberCache.h"
#include "SDFTestUtil.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::WriteToString;

namespace {
// A PDF file of the given objects ("n 0 obj ... endobj" bodies, numbered
// from 1) with a correct classic cross-reference table.
std::string MakePdf(const std::vector<std::string>& bodies, bool broken_xref = false) {
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<</Size " + std::to_string(bodies.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
         std::to_string(broken_xref ? 7 : xref) + "\n%%EOF\n";
  return pdf;
}
}  // namespace

TEST(OriginalNumberText, FoundInTheFileUntilTheValueChanges) {
  const std::string pdf = MakePdf({"<</Type/Catalog/Pages 2 0 R>>",
                                   "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612.00 792]/UserUnit 1.50>>"});
  SDFDoc doc(pdf.data(), pdf.size());
  Indirect* page = doc.GetObj(3);
  Obj* unit = page->FindObj(Name("UserUnit"));
  Obj* width = page->FindObj(Name("MediaBox"))->GetAt(2);
  OriginalNumberCache cache;
  std::string text;
  ASSERT_TRUE(cache.GetOriginalNumberString(unit, text));
  EXPECT_EQ(text, "1.50");
  // The second number of the same object needs no second read.
  ASSERT_TRUE(cache.GetOriginalNumberString(width, text));
  EXPECT_EQ(text, "612.00");
  EXPECT_EQ(cache.GetReadCount(), 1u);
  // A saved number uses the text as written.
  EXPECT_EQ(WriteToString(*unit, &cache), "1.50");

  unit->SetNumber(2);
  EXPECT_FALSE(cache.GetOriginalNumberString(unit, text));
  EXPECT_EQ(WriteToString(*unit, &cache), "2");

  // Numbers made in memory have no source text.
  Indirect* fresh = doc.CreateIndirectDict();
  Obj* n = fresh->PutNew<Number>(Name("N"), 1.5);
  EXPECT_FALSE(cache.GetOriginalNumberString(n, text));
  Number loose(3);
  EXPECT_FALSE(cache.GetOriginalNumberString(&loose, text));
  EXPECT_FALSE(cache.GetOriginalNumberString(nullptr, text));
}

TEST(OriginalNumberText, ObjectsInsideObjectStreams) {
  // Object 4 lives in the object stream 5; the broken startxref makes the
  // opener rebuild the table by scanning, which finds it there.
  const std::string objstm_data = "4 0 <</Rotate 90/Scale 0.250>>";
  const std::string pdf = MakePdf({"<</Type/Catalog/Pages 2 0 R/Extra 4 0 R>>",
                                   "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>",
                                   "null",
                                   "<</Type/ObjStm/N 1/First 4/Length " + std::to_string(objstm_data.size()) +
                                       ">>\nstream\n" + objstm_data + "\nendstream"},
                                  true);
  SDFDoc doc(pdf.data(), pdf.size());
  Obj* extra = doc.GetRoot()->FindObj(Name("Extra"));
  ASSERT_NE(extra, nullptr);
  // The fixture is only worth its name with object 4 inside the stream.
  ASSERT_EQ(extra->GetOwnerIndirect()->GetEntryKind(), Indirect::e_compressed)
      << "the rebuilt table does not place object 4 in its object stream";
  OriginalNumberCache cache;
  std::string text;
  ASSERT_TRUE(cache.GetOriginalNumberString(extra->FindObj(Name("Scale")), text));
  EXPECT_EQ(text, "0.250");
}
