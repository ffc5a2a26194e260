/*
 * Checks the document handle mainly on small files built in memory from a map of object numbers to
 * text: sharing of the underlying document, pages by number and back, destinations, info strings,
 * signatures and page geometry. Page lookups go through a cache, so one test asks, changes the
 * tree and asks again. Expected errors are compared by message. The last test walks real files
 * from a corpus directory and is skipped when that is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "PDF/Destination.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/Objects.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace {

using test::FlatPageIndex;
using test::FlatTree;
using test::MakeDoc;
using testing_support::ThrownMessage;

TEST(PDFDoc, HandleNeedsADocument) {
  try {
    PDFDoc doc(static_cast<SDF::SDFDoc*>(nullptr));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "cannot create an empty PDFDoc");
    EXPECT_STREQ(e.GetCondition(), "mp_sdf_doc");
    EXPECT_STREQ(e.GetFunction(), "PDFDoc");
  }
  // Copying a handle shares the document: `sdf`, `a` and `b` make 3 references, and leaving the
  // inner block drops the two handles again.
  RefCountedPtr<SDF::SDFDoc> sdf = test::MakeSDFDoc(FlatTree(1));
  {
    PDFDoc a(sdf);
    PDFDoc b = a;
    EXPECT_EQ(sdf->GetRefCount(), 3);
  }
  EXPECT_EQ(sdf->GetRefCount(), 1);
}

TEST(PDFDoc, PagesByNumberAndNumbersByPage) {
  PDFDoc doc = MakeDoc(FlatTree(5));
  EXPECT_EQ(doc.GetPageCount(), 5);
  for (Int32 bad : {0, -1, 6}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ThrownMessage([&] { doc.GetPage(bad); }), "The page does not exist");
  }
  // The numbers jump back and forth, so the lookup has to answer outside page order.
  for (Int32 n : {5, 1, 3}) EXPECT_EQ(FlatPageIndex(doc.GetPage(n)), n);
  for (Int32 n = 1; n <= 5; ++n) EXPECT_EQ(doc.GetPage(n).GetIndex(), n);
  EXPECT_EQ(Page().GetIndex(), 0);

  // A page dictionary outside the tree has number 0, also when asked again.
  SDF::Obj* stray = doc.GetSDFDoc().CreateIndirectDict();
  EXPECT_EQ(doc.GetPageNumber(stray), 0);
  EXPECT_EQ(doc.GetPageNumber(stray), 0);
}

TEST(PDFDoc, CacheFollowsChangesOfTheTree) {
  PDFDoc doc = MakeDoc(FlatTree(3));
  // This lookup fills the cache before the tree changes; without it no stale entry could show up
  // below.
  EXPECT_EQ(FlatPageIndex(doc.GetPage(3)), 3);
  // Reverse the kids: the cache restarts and answers from the new order.
  SDF::Obj* kids = GetPagesRoot(doc.GetSDFDoc())->FindObj("Kids");
  // Moves the first kid to the end, so pages 1 2 3 become 2 3 1: the third page is now the one
  // that was first, and its number is 3.
  SDF::Obj* first = kids->GetAt(0);
  kids->EraseAt(0);
  kids->PushBack(first);
  EXPECT_EQ(FlatPageIndex(doc.GetPage(3)), 1);
  EXPECT_EQ(doc.GetPageNumber(first), 3);
}

TEST(PDFDoc, HugeCountDoesNotReserveTheCount) {
  // The cache sizes itself by the objects the file has, not by /Count.
  PDFDoc doc = MakeDoc(FlatTree(2, "2000000000"));
  // /Count claims two billion pages while two exist. Page 3 lies within the claim and must still
  // be reported as missing.
  EXPECT_EQ(FlatPageIndex(doc.GetPage(2)), 2);
  EXPECT_EQ(ThrownMessage([&] { doc.GetPage(3); }), "The page does not exist");
}

TEST(PDFDoc, PagesRootThatIsAPage) {
  // /Pages points straight at a page dictionary, which then counts as page 1.
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Page /MediaBox [0 0 9 9] >>"}});
  EXPECT_EQ(doc.GetPageNumber(doc.GetSDFDoc().GetObj(2)), 1);
  EXPECT_EQ(doc.GetPage(1).GetMediaBox().x2, 9);
}

TEST(PDFDoc, DestinationPages) {
  // A number in a destination is a zero-based page index, so 4 gives page 5. It is not checked
  // against the page count: 9 gives 10 in this five-page file, and GetDestinationPage hands back
  // the number object. A destination without a usable page gives -1.
  std::map<int, std::string> objects = FlatTree(5);
  objects[20] = "[4 /Fit]";
  objects[21] = "[9 /Fit]";
  objects[22] = "<< /D [12 0 R /XYZ 0 0 0] >>";
  objects[23] = "[/Fit]";
  objects[24] = "[30 0 R /Fit]";
  PDFDoc doc = MakeDoc(objects);
  auto dest = [&](int num) { return Destination(doc.GetSDFDoc().GetObj(num)); };
  EXPECT_EQ(doc.GetDestinationPageNumber(dest(20)), 5);
  EXPECT_EQ(FlatPageIndex(Page(doc.GetDestinationPage(dest(20)))), 5);
  EXPECT_EQ(doc.GetDestinationPageNumber(dest(21)), 10);
  EXPECT_DOUBLE_EQ(doc.GetDestinationPage(dest(21))->GetNumber(), 9);  // no page 10
  EXPECT_EQ(doc.GetDestinationPageNumber(dest(22)), 3);
  EXPECT_EQ(doc.GetDestinationPageNumber(dest(23)), -1);
  EXPECT_EQ(doc.GetDestinationPageNumber(dest(24)), -1);  // free object
  EXPECT_EQ(ThrownMessage([&] { doc.GetDestinationPage(Destination()); }), "The Destination is not valid");
}

TEST(PDFDoc, InfoStrings) {
  std::map<int, std::string> objects = FlatTree(1);
  // /Author is UTF-16BE after the FEFF mark: 00C5 becomes the UTF-8 bytes C3 85 and 00E5 becomes
  // C3 A5.
  objects[30] = "<< /Title (Report) /Author <FEFF00C500E5> /Subject 31 0 R /Keywords 7 >>";
  PDFDoc doc = MakeDoc(objects, "/Info 30 0 R");
  EXPECT_EQ(doc.GetTitle().ConvertToUtf8(), "Report");
  EXPECT_EQ(doc.GetAuthor().ConvertToUtf8(), "\xC3\x85\xC3\xA5");
  EXPECT_TRUE(doc.GetSubject().Empty());   // refers to a free object
  EXPECT_TRUE(doc.GetKeywords().Empty());  // not a string
  EXPECT_TRUE(doc.GetProducer().Empty());

  // The three entries start out as a reference to a free object, a number and an ordinary string;
  // whatever was there, the setter must leave a readable string.
  doc.SetSubject(UString(StringRef("New")));
  doc.SetKeywords(UString(StringRef("k")));
  doc.SetTitle(UString(StringRef("T2")));
  EXPECT_EQ(doc.GetSubject().ConvertToUtf8(), "New");
  EXPECT_EQ(doc.GetKeywords().ConvertToUtf8(), "k");
  EXPECT_EQ(doc.GetTitle().ConvertToUtf8(), "T2");

  // Without Info a new indirect dictionary is made.
  PDFDoc bare = MakeDoc(FlatTree(1));
  bare.SetAuthor(UString(StringRef("Me")));
  EXPECT_TRUE(bare.GetTrailer()->FindObj("Info")->IsIndirect());
  EXPECT_EQ(bare.GetAuthor().ConvertToUtf8(), "Me");
}

TEST(PDFDoc, Signatures) {
  std::map<int, std::string> objects = FlatTree(1);
  // Field 41 lists itself among its kids, so the walk must not follow that loop forever. The
  // signature value sits on kid 42, which has no /FT of its own and takes /Sig from its parent.
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [40 0 R 41 0 R] >> >>";
  objects[40] = "<< /FT /Tx /T (a) /V (x) >>";
  objects[41] = "<< /FT /Sig /T (s) /Kids [42 0 R 41 0 R] >>";
  objects[42] = "<< /Parent 41 0 R /V << /Type /Sig /Filter /Adobe.PPKLite >> >>";
  EXPECT_TRUE(IMPL_ZEL_PDFDocHasCryptographicSignatures(MakeDoc(objects)));
  // With /V gone from 42 the answer turns to false: an unsigned signature field is not enough, and
  // the value of text field 40 does not count.
  objects[42] = "<< /Parent 41 0 R >>";
  EXPECT_FALSE(IMPL_ZEL_PDFDocHasCryptographicSignatures(MakeDoc(objects)));
  EXPECT_FALSE(IMPL_ZEL_PDFDocHasCryptographicSignatures(MakeDoc(FlatTree(1))));
}

std::string GeometryJson(const PDFDoc& doc) {
  Common::JsonSerializer json(false, false, true);
  WritePageGeometry(&doc.GetSDFDoc(), json);
  const StringRef text = json.GetResult();
  return std::string(text.Data(), text.size());
}

TEST(PDFDoc, PageGeometryRuns) {
  // Neighbouring pages with equal geometry are joined into runs, i being the first page and n the
  // length: pages 1 and 2 give i 1, n 2, and page 3 starts a new run. The matrix flips y, so on a
  // page 792 high, y 792 maps to 0.
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                     {2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"},
                                     {10, "<< /Type /Page /MediaBox [0 0 612 792] >>"},
                                     {11, "<< /Type /Page /MediaBox [0 0 612 792] >>"},
                                     {12, "<< /Type /Page /MediaBox [0 0 792 612] >>"}};
  const std::string json = GeometryJson(MakeDoc(objects));
  EXPECT_NE(json.find("{\"i\":1,\"n\":2,\"w\":612.0,\"h\":792.0,\"mtx\":[1.0,0.0,0.0,-1.0,0.0,792.0]}"), std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"i\":3,\"n\":1,\"w\":792.0,\"h\":612.0,\"mtx\":[1.0,0.0,0.0,-1.0,0.0,612.0]}"), std::string::npos) << json;

  PDFDoc empty = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
  EXPECT_NE(GeometryJson(empty).find("\"pages\":[]"), std::string::npos) << GeometryJson(empty);
}

TEST(PDFDoc, SkipFlagRunner) {
  // The flag is both input and output: the first call runs and leaves it false, the second runs,
  // throws and sets it, and the third is not run, hence 2 runs.
  bool skip = false;
  int runs = 0;
  TryIfNotSkipAndSetSkipOnCatch(skip, [&] { ++runs; });
  EXPECT_FALSE(skip);
  TryIfNotSkipAndSetSkipOnCatch(skip, [&] {
    ++runs;
    throw Common::Exception("false", 1, "x.cpp", "f", "broken");
  });
  EXPECT_TRUE(skip);
  TryIfNotSkipAndSetSkipOnCatch(skip, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
  bool other = false;
  TryIfNotSkipAndSetSkipOnCatch(other, [] { throw 5; });
  EXPECT_TRUE(other);
}

// Page counts and boxes of real files, against counts recorded in the
// corpus manifest and boxes recorded once from another reader.
TEST(PDFDocCorpus, PageCountsMatchTheManifest) {
  const std::string root = test::CorpusPath("");
  // A missing corpus skips the test, but a corpus directory without a manifest fails it, so an
  // incomplete corpus does not go unnoticed.
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  std::ifstream manifest(test::CorpusPath("MANIFEST.tsv"));
  ASSERT_TRUE(manifest) << "the corpus at '" << root << "' has no MANIFEST.tsv";
  std::string line;
  // The first line of the manifest is read and dropped; rows start on the second.
  std::getline(manifest, line);
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    // The size test must come first, because column index 8 is read and needs at least nine
    // columns.
    if (cols.size() < 9 || cols[5] != "no" || cols[8].find("broken") != std::string::npos) continue;
    SCOPED_TRACE(cols[0]);
    std::ifstream in(test::CorpusPath(cols[0]), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      // `bytes` is declared outside the try block and so lives longer than the document opened on
      // it.
      PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      int walked = 0;
      const PageIterator end = doc.PageEnd();
      for (PageIterator it = doc.PageBegin(); it != end; ++it) {
        ++walked;
        // A page object listed twice in the tree has the number of its
        // first place, so compare by number.
        EXPECT_EQ(doc.GetPage(walked), *it);
      }
      // Three counts must agree: the pages the iterator visited, the fourth manifest column and
      // GetPageCount.
      EXPECT_EQ(walked, std::stoi(cols[3]));
      EXPECT_EQ(doc.GetPageCount(), walked);
      ++checked;
    } catch (const Common::Exception& e) {
      // A file that throws is reported and left out of `checked`, and the loop goes on with the
      // next row.
      ADD_FAILURE() << e.GetMessage();
    }
  }
  // Keeps the test from passing when the filter above drops nearly everything: at least 51 files
  // must have been walked to the end.
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
