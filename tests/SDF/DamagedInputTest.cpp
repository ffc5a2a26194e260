#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Common/Exception.h"
#include "DocWalk.h"
#include "SDF/SDFDocImpl.h"
#include "support/TestData.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::CorpusDir;

using testing_support::ReadFile;

// Opens and walks one damaged copy: it may fail, but only with the
// library's exception carrying a message.
void TryDamaged(const std::string& bytes, const std::string& what) {
  try {
    SDFDoc doc(bytes.data(), bytes.size());
    WalkDocument(doc, UInt64{1} << 20);
  } catch (const Common::Exception& e) {
    EXPECT_STRNE(e.GetMessage(), "") << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": foreign exception " << e.what();
  }
}

TEST(DamagedInput, CutsAndFlippedBytesFailCleanly) {
  const std::string dir = CorpusDir();
  const char* files[] = {
      "interactive/pdfcpu__CaretAnnotation.pdf",  // cross-reference and object streams
      "interactive/pdfjs__issue20062.pdf",        // hybrid cross-reference
      "graphics/pdfjs__smask_alpha_bc.pdf",
      "broken/opf__T04_002_EOF-missing.pdf",
  };
  int tried = 0;
  std::mt19937 rng(20240611);
  for (const char* name : files) {
    const std::string original = dir.empty() ? "" : ReadFile(dir + "/" + name);
    if (original.empty()) continue;
    ++tried;
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    const size_t n = original.size();
    for (int i = 1; i <= 48; ++i) {
      const size_t cut = n * static_cast<size_t>(i) / 49;
      TryDamaged(original.substr(0, cut), "cut at " + std::to_string(cut));
    }
    for (int i = 0; i < 48; ++i) {
      std::string flipped = original;
      for (int k = 0; k < 1 + i % 4; ++k) {
        const size_t at = rng() % n;
        flipped[at] = static_cast<char>(flipped[at] ^ (1u << (rng() % 8)));
      }
      TryDamaged(flipped, "flip round " + std::to_string(i));
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(secs, 60.0) << "damaged copies took too long";
  }
  if (tried == 0) GTEST_SKIP() << "no corpus at '" << dir << "'";
}

// Inputs the fuzz target found slow or faulty, kept as regressions.
TEST(DamagedInput, FuzzFindingsOpenOrFailCleanly) {
  const char* data = std::getenv("ZEL_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZEL_TEST_DATA is not set";
  const char* files[] = {
      "sdf/fuzz-wide-rebuild.pdf",  // a rebuild that fills a wide table
      "sdf/fuzz-slow-open.pdf",     // huge object numbers across many objects
      // "1 0 obj 2 << 0 R >>": the reference took the 2 outside its
      // dictionary, so object 2's entry became object 1's value and was
      // deleted with it while the table still held it.
      "sdf/fuzz-open-freed-table-entry",
      // The newest xref stream's Length reads as "0 0 R": unloading the
      // Length unloaded object 0, which holds that stream as the trailer.
      "sdf/fuzz-xref-stream-length-names-object-0.pdf",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadFile(std::string(data) + "/" + name);
    ASSERT_FALSE(bytes.empty());
    TryDamaged(bytes, name);
  }
}

}  // namespace
}  // namespace SDF
}  // namespace zel

namespace zel {
namespace SDF {
namespace {

// Object numbers far beyond the objects a file holds leave empty slots in
// a rebuilt table instead of an entry each, and only found objects count
// as modified.
TEST(DamagedInput, HugeObjectNumbersLeaveEmptySlots) {
  const char* data = std::getenv("ZEL_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZEL_TEST_DATA is not set";
  const std::string bytes = ReadFile(std::string(data) + "/sdf/fuzz-wide-rebuild.pdf");
  ASSERT_FALSE(bytes.empty());
  SDFDoc doc(bytes.data(), bytes.size());
  EXPECT_TRUE(doc.IsRepaired());
  ASSERT_GT(doc.XRefSize(), 1000000u);
  UInt32 entries = 0;
  for (UInt32 i = 0; i < doc.XRefSize(); ++i)
    if (doc.FindEntry(i)) ++entries;
  EXPECT_LT(entries, 64u);
  EXPECT_LE(doc.GetImpl().GetXRef().GetModifiedCount(), entries);
  // An empty slot reads as the missing object, and a new object reuses no
  // number beyond the table.
  EXPECT_EQ(doc.GetObj(doc.XRefSize() - 2), doc.GetImpl().GetMissingObjRef());
  Indirect* added = doc.CreateIndirectDict();
  EXPECT_EQ(doc.FindEntry(added->GetObjNum()), added);
}

}  // namespace
}  // namespace SDF
}  // namespace zel

#include "support/PdfBuilder.h"

namespace zel {
namespace SDF {
namespace {

// Cross-reference streams whose /W cannot describe rows: the reader refuses
// them (widths are summed without overflow) and the file is rebuilt.
TEST(DamagedInput, BadXRefStreamWidthsRebuild) {
  const char* widths[] = {
      "[2147483647 2147483647 2147483647]", "[1 2]", "/W", "[1 -1 1]", "[64 1 1]", "[0 0 0]", "[1 2 3e40]",
  };
  for (const char* w : widths) {
    SCOPED_TRACE(w);
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    const size_t at = b.Stream(4, std::string("/Type /XRef /Size 5 /Root 1 0 R /W ") + w, "\x01\x00\x0f\x00");
    b.Raw("startxref\n" + std::to_string(at) + "\n%%EOF\n");
    const std::string bytes = b.Bytes();
    try {
      SDFDoc doc(bytes.data(), bytes.size());
      EXPECT_TRUE(doc.IsRepaired());
      EXPECT_NE(doc.GetRoot(), nullptr);
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << e.GetMessage();
    }
  }
}

}  // namespace
}  // namespace SDF
}  // namespace zel

#include "Filters/FilterReader.h"

namespace zel {
namespace SDF {
namespace {

std::string RawData(Obj* stream) {
  std::vector<Byte> bytes;
  Filters::Filter::Ptr f = stream->GetRawStream(false);
  Filters::FilterReader reader(*f);
  reader.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A stream whose "endstream" is missing or far away: the rebuilt table
// keeps the objects behind it (here the catalog), and the stream's data
// end at its "endobj", in front of the next header or cross-reference
// section, or at its own /Length when that lands on "endstream".
TEST(DamagedInput, StreamWithoutEndstreamKeepsTheObjectsAfterIt) {
  const std::string content = "BT /F0 12 Tf (Hi) Tj ET";
  struct Case {
    const char* name;
    std::string stream_object;  // object 4, up to what follows it
    std::string expected_data;
    std::string tail;  // after the catalog
  } cases[] = {
      {"endobj follows the data", "4 0 obj\n<< /Length 99 >>\nstream\n" + content + "\n\nendobj\n", content + "\n",
       ""},
      {"next header follows the data", "4 0 obj\n<< /Length 99 >>\nstream\n" + content + "\n", content, ""},
      {"a later stream has an endstream", "4 0 obj\n<< /Length 99 >>\nstream\n" + content + "\nendobj\n",
       content, "6 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n"},
      {"the last object before the trailer", "", content, ""},
      {"a confirmed /Length keeps object text in the data",
       "4 0 obj\n<< /Length 24 >>\nstream\n1 0 obj\n(x)\nendobj\n%%EOF\nendstream\nendobj\n",
       "1 0 obj\n(x)\nendobj\n%%EOF", ""},
      // The scan keeps only the last bytes it read: the next header is
      // found whether it ends just before, across or long after a trim.
      {"90 bytes of data before the next header", "4 0 obj\n<< /Length 99 >>\nstream\n" + std::string(90, 'q') + "\n",
       std::string(90, 'q'), ""},
      {"93 bytes of data before the next header", "4 0 obj\n<< /Length 99 >>\nstream\n" + std::string(93, 'q') + "\n",
       std::string(93, 'q'), ""},
      {"5000 bytes of data before the next header",
       "4 0 obj\n<< /Length 99 >>\nstream\n" + std::string(5000, 'q') + "\n", std::string(5000, 'q'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 1 >>\nendobj\n"
                        "2 0 obj\n<< /Type /Page /Parent 1 0 R /Contents 4 0 R >>\nendobj\n";
    const bool last = c.stream_object.empty();
    if (!last) bytes += c.stream_object;
    bytes += "5 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n" + c.tail;
    if (last) bytes += "4 0 obj\n<< /Length 99 >>\nstream\n" + content + "\n";
    bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 7 /Root 5 0 R >>\nstartxref\n9999\n%%EOF\n";

    SDFDoc doc(bytes.data(), bytes.size());
    EXPECT_TRUE(doc.IsRepaired());
    Obj* root = doc.GetRoot();
    ASSERT_NE(root, nullptr);
    Obj* type = root->FindObj("Type");
    ASSERT_TRUE(type && type->IsName());
    EXPECT_STREQ(type->GetName(), "Catalog");
    Obj* stream = doc.GetObj(4)->Resolve();
    ASSERT_TRUE(stream && stream->IsStream());
    EXPECT_EQ(RawData(stream), c.expected_data);
  }
}

// A rebuilt table whose kept trailer has no usable /Root (an update
// trailer without one, a root the scan never found, no trailer at all)
// takes the catalog from another trailer, else the catalog of the lowest
// number that has a page tree.
TEST(DamagedInput, RebuiltTrailerFindsTheCatalog) {
  const std::string objects =
      "1 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 1 >>\nendobj\n"
      "2 0 obj\n<< /Type /Page /Parent 1 0 R >>\nendobj\n"
      "3 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const std::string cat5 = "5 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n";
  const std::string cat6 = "6 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
  struct Case {
    const char* name;
    std::string body;  // after the header
    UInt32 expected_root;
  } cases[] = {
      {"the last trailer lacks /Root (first-page trailer first)",
       "trailer\n<< /Size 9 /Root 5 0 R /Prev 9999 >>\n" + cat5 + objects +
           "trailer\n<< /Size 9 >>\nstartxref\n9999\n%%EOF\n",
       5},
      {"no trailer at all", objects + cat5, 5},
      {"the root names an object that is not in the file",
       objects + cat5 + "trailer\n<< /Size 9 /Root 8 0 R >>\n", 5},
      {"a trailer's catalog wins over a later one",
       "trailer\n<< /Size 9 /Root 5 0 R /Prev 9999 >>\n" + cat5 + objects + cat6 +
           "trailer\n<< /Size 9 /Root 8 0 R >>\n",
       5},
      {"the lowest catalog when no trailer names one", objects + cat6 + cat5 + "trailer\n<< /Size 9 >>\n", 5},
      {"a catalog without pages is passed over",
       objects + "4 0 obj\n<< /Type /Catalog >>\nendobj\n" + cat6 + "trailer\n<< /Size 9 >>\n", 6},
      {"a usable root is kept", objects + cat5 + cat6 + "trailer\n<< /Size 9 /Root 5 0 R >>\n", 5},
  };
  // A lambda per case, so that a failed assertion ends only its case.
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.name);
    const std::string bytes = "%PDF-1.4\n" + c.body;
    try {
      SDFDoc doc(bytes.data(), bytes.size());
      EXPECT_TRUE(doc.IsRepaired());
      Obj* root = doc.GetTrailer()->FindObj("Root");
      ASSERT_TRUE(root && root->IsIndirect());
      EXPECT_EQ(root->GetObjNum(), c.expected_root);
      Obj* type = doc.GetRoot()->FindObj("Type");
      ASSERT_TRUE(type && type->IsName());
      EXPECT_STREQ(type->GetName(), "Catalog");
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << e.GetMessage();
    }
  };
  for (const Case& c : cases) check(c);
}

// A dictionary entry whose key is no name costs only that entry: the pairs
// after it keep their meaning, whether the object is read through the
// cross-reference table or found by a rebuild.
TEST(DamagedInput, DictionaryEntryWithoutNameKeyIsDropped) {
  const char* catalogs[] = {
      "<< 9 0 R /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Catalog 7 /Pages 2 0 R >>",
      "<< /Type /Catalog (x) /Pages 2 0 R /Lang >>",
  };
  for (const char* catalog : catalogs) {
    for (const bool rebuilt : {false, true}) {
      SCOPED_TRACE(std::string(catalog) + (rebuilt ? " (rebuilt)" : ""));
      testing_support::PdfBuilder b;
      b.Object(1, catalog);
      b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
      const std::string bytes =
          rebuilt ? b.Bytes() + "trailer\n<< /Size 4 /Root 1 0 R >>\n" : b.FinishClassic("/Root 1 0 R");
      try {
        SDFDoc doc(bytes.data(), bytes.size());
        EXPECT_EQ(doc.IsRepaired(), rebuilt);
        Obj* root = doc.GetRoot();
        EXPECT_EQ(root->Size(), 2u);
        Obj* type = root->FindObj("Type");
        ASSERT_TRUE(type && type->IsName());
        EXPECT_STREQ(type->GetName(), "Catalog");
        Obj* pages = root->FindObj("Pages");
        ASSERT_TRUE(pages && pages->IsIndirect());
        EXPECT_EQ(pages->GetObjNum(), 2u);
      } catch (const Common::Exception& e) {
        ADD_FAILURE() << e.GetMessage();
      }
    }
  }
}

// A rebuild reads every object stream it finds; a corrupt one is passed
// over and the objects of the others (here the page tree) are kept.
TEST(DamagedInput, CorruptObjectStreamDoesNotHideTheOthers) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Stream(4, "/Type /ObjStm /N 1 /First 4", "x y << >>");
  b.Stream(5, "/Type /ObjStm /N 1 /First 4", "2 0 << /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  const std::string bytes = b.Bytes() + "trailer\n<< /Size 6 /Root 1 0 R >>\n";
  try {
    SDFDoc doc(bytes.data(), bytes.size());
    EXPECT_TRUE(doc.IsRepaired());
    Obj* pages = doc.GetRoot()->FindObj("Pages");
    ASSERT_TRUE(pages && pages->IsDict());
    Obj* count = pages->FindObj("Count");
    ASSERT_TRUE(count && count->IsNumber());
    EXPECT_EQ(count->GetNumber(), 1);
  } catch (const Common::Exception& e) {
    ADD_FAILURE() << e.GetMessage();
  }
}

// A file cut before its trailer, whose catalog is in an object stream:
// the rebuild takes that catalog as the root (the lowest such number when
// there are several, a catalog without pages passed over).
TEST(DamagedInput, CatalogInAnObjectStreamIsFoundWithoutTrailer) {
  testing_support::PdfBuilder b;
  b.Stream(4, "/Type /ObjStm /N 3 /First 14",
           "6 0 7 21 8 55 << /Type /Catalog >> << /Type /Catalog /Pages 2 0 R >> "
           "<< /Type /Catalog /Pages 2 0 R /Lang (x) >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  const std::string bytes = b.Bytes() + "9 0 obj\n<< /Length 500 >>\nstream\nxyz";
  try {
    SDFDoc doc(bytes.data(), bytes.size());
    EXPECT_TRUE(doc.IsRepaired());
    Obj* root = doc.GetTrailer()->FindObj("Root");
    ASSERT_TRUE(root && root->IsIndirect());
    EXPECT_EQ(root->GetObjNum(), 7u);
    Obj* pages = doc.GetRoot()->FindObj("Pages");
    ASSERT_TRUE(pages && pages->IsDict());
    Obj* count = pages->FindObj("Count");
    ASSERT_TRUE(count && count->IsNumber());
    EXPECT_EQ(count->GetNumber(), 1);
  } catch (const Common::Exception& e) {
    ADD_FAILURE() << e.GetMessage();
  }
}

}  // namespace
}  // namespace SDF
}  // namespace zel

namespace zel {
namespace SDF {
namespace {

// Damage in the middle of a file that needs a rebuild costs at most the
// damaged object: the scan goes on, and the catalog, the trailer and the
// second page after it are found. An intact body whose end keyword is
// damaged is kept.
TEST(DamagedInput, RebuildScansPastDamage) {
  struct Case {
    const char* name;
    std::string damage;
    bool object3_kept;
  } cases[] = {
      {"an end keyword with a changed byte", "3 0 obj\n<< /Font 1 >>\nend\x93" "bj\n", true},
      {"an unknown keyword after the body", "3 0 obj\n<< /Font 1 >>\nfoo\nendobj\n", true},
      {"a stream after an array", "3 0 obj\n[1 2] stream\nxyz\nendstream\nendobj\n", false},
      {"a stream after two dictionaries", "3 0 obj\n<< /A 1 >> << /B 2 >> stream\nxyz\nendstream\nendobj\n",
       false},
      {"a trailer that is a number", "trailer\n5\n", false},
      {"a trailer with a bad hex string", "trailer\n<< /ID [<12zz>] >>\n", false},
      {"a bad hex string after startxref", "startxref\n<12zz>\n", false},
      {"a table whose trailer keyword is damaged", "xref\n0 1\n0000000000 65535 f \ntrai\x93" "er\n<< /Size 3 >>\n",
       false},
      {"a table followed by a boolean", "xref\n0 1\n0000000000 65535 f \ntrue\n", false},
  };
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.name);
    const std::string bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [2 0 R 6 0 R] /Count 2 >>\nendobj\n"
                              "2 0 obj\n<< /Type /Page /Parent 1 0 R >>\nendobj\n" +
                              c.damage +
                              "5 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n"
                              "6 0 obj\n<< /Type /Page /Parent 1 0 R >>\nendobj\n"
                              "trailer\n<< /Size 7 /Root 5 0 R >>\nstartxref\n9999\n%%EOF\n";
    try {
      SDFDoc doc(bytes.data(), bytes.size());
      EXPECT_TRUE(doc.IsRepaired());
      Obj* root = doc.GetTrailer()->FindObj("Root");
      ASSERT_TRUE(root && root->IsIndirect());
      EXPECT_EQ(root->GetObjNum(), 5u);
      Obj* page = doc.GetObj(6)->Resolve();
      ASSERT_TRUE(page && page->IsDict());
      Obj* type = page->FindObj("Type");
      ASSERT_TRUE(type && type->IsName());
      EXPECT_STREQ(type->GetName(), "Page");
      Obj* object3 = doc.GetObj(3)->Resolve();
      EXPECT_EQ(object3 && object3->IsDict() && object3->FindObj("Font"), c.object3_kept);
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << e.GetMessage();
    }
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
