#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/PdfBuilder.h"
#include "support/Thrown.h"
#include "SDF/Objects.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::PdfBuilder;
using testing_support::ThrownMessage;

// A small valid document: catalog, page tree, one page.
PdfBuilder Basic() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return b;
}

std::unique_ptr<SDFDoc> Open(const std::string& bytes) {
  return std::make_unique<SDFDoc>(bytes.data(), bytes.size());
}

// Every entry of the table loads.
void LoadAll(SDFDoc& doc) {
  for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
    Obj* e = doc.FindEntry(i);
    if (e && !e->IsFree()) static_cast<Indirect*>(e)->GetRefObj();
  }
}

TEST(OpenDocument, ReadsTheCrossReferenceWithoutRepair) {
  auto doc = Open(Basic().FinishClassic("/Root 1 0 R"));
  EXPECT_FALSE(doc->IsRepaired());
  EXPECT_EQ(doc->XRefSize(), 4u);
  Obj* root = doc->GetRoot();
  EXPECT_STREQ(root->FindObj("Type")->GetName(), "Catalog");
  Obj* kids = root->FindObj("Pages")->FindObj("Kids");
  EXPECT_EQ(kids->GetAt(0)->GetObjNum(), 3u);
  EXPECT_DOUBLE_EQ(kids->GetAt(0)->FindObj("MediaBox")->GetAt(2)->GetNumber(), 612);
}

TEST(OpenDocument, OffsetsCountFromTheHeader) {
  PdfBuilder b("junkjunk%PDF-1.4\n");
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto doc = Open(b.FinishClassic("/Root 1 0 R", -8));
  EXPECT_FALSE(doc->IsRepaired());
  EXPECT_EQ(doc->FindEntry(1)->GetOffset(), b.OffsetOf(1));
  EXPECT_STREQ(doc->GetRoot()->FindObj("Type")->GetName(), "Catalog");
}

TEST(OpenDocument, DamagedFilesAreRebuilt) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  {
    std::string s = Basic().FinishClassic("/Root 1 0 R");
    s.replace(s.find("startxref"), 9, "startxreX");
    cases.push_back({"no startxref", s});
  }
  {
    PdfBuilder b = Basic();
    cases.push_back({"offsets shifted", b.FinishClassic("/Root 1 0 R", 100)});
  }
  {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Count 1 >>");
    cases.push_back({"count without kids", b.FinishClassic("/Root 1 0 R")});
  }
  {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Raw("3 0 obj\n<< /Type /Page >>\n");  // no endobj
    b.Object(4, "(four)");
    cases.push_back({"missing endobj and xref", b.Bytes() + "trailer << /Root 1 0 R >>\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Open(c.bytes);
    EXPECT_TRUE(doc->IsRepaired());
    EXPECT_STREQ(doc->GetRoot()->FindObj("Type")->GetName(), "Catalog");
    EXPECT_NO_THROW(LoadAll(*doc));
  }
}

// References that no object of a file can answer read as null where they
// stand, in the trailer and while the table is rebuilt: the dictionaries
// holding them keep their other entries.
TEST(OpenDocument, ReferencesOutOfRangeReadAsNull) {
  const char* const page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /PieceInfo 99999999999 0 R"
                           " /Far 9000000 0 R /Gen 3 4294967296 R >>";
  for (bool rebuild : {false, true}) {
    SCOPED_TRACE(rebuild ? "rebuilt" : "read");
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, page);
    std::string s = b.FinishClassic("/Root 1 0 R /Info 4294967296 0 R /Other 8388608 0 R");
    if (rebuild) s.replace(s.find("startxref"), 9, "startxreX");
    auto doc = Open(s);
    EXPECT_EQ(doc->IsRepaired(), rebuild);
    Obj* info = doc->GetTrailer()->FindObj("Info");
    EXPECT_TRUE(info == nullptr || info->IsNull());
    Obj* p = doc->GetObj(3);
    ASSERT_TRUE(p && p->IsDict());
    EXPECT_STREQ(p->FindObj("Type")->GetName(), "Page");
    for (const char* key : {"PieceInfo", "Far", "Gen"}) {
      Obj* v = p->FindObj(key);
      EXPECT_TRUE(v == nullptr || v->IsNull()) << key;
    }
    EXPECT_LT(doc->XRefSize(), 100u);
  }
}

TEST(OpenDocument, RebuildKeepsTheLastDefinitionAndStreamLengths) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(5, "(old)");
  b.Object(5, "(new)");
  b.Raw("6 0 obj\n<< /Length 99 >>\nstream\r\nabc\r\nendstream\nendobj\n");
  b.Raw("7 0 obj\n<< /Length 3 >>\nstream\nendstream\nendobj\n");
  b.Raw("9000000 0 obj\n(too big)\nendobj\n");
  b.Raw("trailer\n<< /Root 1 0 R >>\n");
  auto doc = Open(b.Bytes());
  EXPECT_TRUE(doc->IsRepaired());
  Obj* five = doc->FindEntry(5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(five->GetBuffer()), five->Size()), "new");
  EXPECT_DOUBLE_EQ(doc->FindEntry(6)->FindObj("Length")->GetNumber(), 3);
  EXPECT_DOUBLE_EQ(doc->FindEntry(7)->FindObj("Length")->GetNumber(), 0);
  EXPECT_LT(doc->XRefSize(), 100u);
}

TEST(OpenDocument, PrevLoopsFailAndRepair) {
  PdfBuilder b = Basic();
  std::string s = b.FinishClassic("/Root 1 0 R /Prev 0");
  const size_t xref_at = s.find("xref\n0 ");
  s.replace(s.find("/Prev 0"), 7, "/Prev " + std::to_string(xref_at));
  auto doc = Open(s);
  EXPECT_TRUE(doc->IsRepaired());
}

TEST(OpenDocument, CrossReferenceStreamsAndObjectStreams) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  const std::string first = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string objs = "2 0 3 " + std::to_string(first.size() + 1) + " ";
  const std::string body = first + " << /Type /Page /Parent 2 0 R >>";
  const size_t stm = b.Stream(4, "/Type /ObjStm /N 2 /First " + std::to_string(objs.size()), objs + body);
  const size_t xref_at = b.Size();
  std::string s = b.FinishXRefStream(5,
                                     {{0, 0, 255},
                                      {1, b.OffsetOf(1), 0},
                                      {2, 4, 0},
                                      {2, 4, 1},
                                      {1, stm, 0},
                                      {1, xref_at, 0}},
                                     "/Root 1 0 R");
  auto doc = Open(s);
  EXPECT_FALSE(doc->IsRepaired());
  EXPECT_TRUE(doc->GetImpl().GetParseState().xref_stream);
  Obj* page = doc->GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0);
  EXPECT_STREQ(page->FindObj("Type")->GetName(), "Page");
  EXPECT_EQ(static_cast<Indirect*>(doc->FindEntry(3))->GetEntryKind(), Indirect::e_compressed);

  // Without the cross-reference the rebuild finds the compressed objects.
  std::string broken = s;
  broken.replace(broken.rfind("startxref"), 9, "startxreX");
  auto rebuilt = Open(broken);
  EXPECT_TRUE(rebuilt->IsRepaired());
  EXPECT_STREQ(rebuilt->GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0)->FindObj("Type")->GetName(),
               "Page");
}

// Under a conformance level the cross-reference data and the trailers are
// checked; each case edits a clean classic file (whose trailer has an ID).
TEST(OpenDocument, ConformanceFindingsOfTheCrossReference) {
  PdfBuilder b = Basic();
  const std::string clean = b.FinishClassic("/Root 1 0 R /ID [<0102> <0304>]");
  struct Case {
    Int32 level;
    const char* from;  // replaced once, the last occurrence
    const char* to;
    std::set<Int32> findings;
  } cases[] = {
      {1, "", "", {}},
      {0, "/ID [<0102> <0304>]", "", {}},
      {1, "/ID [<0102> <0304>]", "", {131}},
      {4, "/ID [<0102> <0304>]", "/ID [<0102>]", {131}},
      {4, "/ID [<0102> <0304>]", "/ID [<0102> /N]", {131}},
      {4, "/ID [<0102> <0304>]", "/ID [<> <0304>]", {135}},
      {1, "/ID [<0102> <0304>]", "/ID [<> <0304>]", {}},
      {1, "%%EOF\n", "%%EOF\n\n", {133}},
      {1, "%%EOF\n", "%%EOF", {}},
      {4, "%%EOF\n", "%%EOF\r\n", {}},
      {4, "%%EOF\n", "%%EOF\n%junk\n", {133}},
      {4, "%%EOF\n", "%EOF\n", {133}},
      {1, "xref\n0 ", "xref \n0 ", {142}},
      {1, "xref\n0 ", "xref\r\n0 ", {}},
      {1, "xref\n0 ", "xref\n\n0 ", {142}},
      {4, "xref\n0 ", "xref\n0  ", {141}},
      {4, "xref\n0 ", "xref\n0\n", {141}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.from + " -> " + c.to);
    std::string s = clean;
    const std::string from = c.from;
    if (!from.empty()) {
      const size_t at = s.rfind(from);
      ASSERT_NE(at, std::string::npos);
      s.replace(at, from.size(), c.to);  // nothing before the table moves
    }
    SDFDoc doc(s.data(), s.size(), true, c.level);
    EXPECT_FALSE(doc.IsRepaired());
    EXPECT_EQ(doc.GetFindings(), c.findings);
  }

  // An update whose trailer's ID differs from the original's, and a
  // cross-reference stream under PDF/A-1.
  std::string updated = clean;
  const size_t first_xref = updated.rfind("xref\n0 ");
  updated += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const size_t second_xref = updated.size();
  const size_t obj1 = updated.rfind("1 0 obj");
  char row[32];
  std::snprintf(row, sizeof row, "%010zu 00000 n \n", obj1);
  updated += "xref\n1 1\n" + std::string(row) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
             std::to_string(first_xref) + " /ID [<0102> <0305>] >>\nstartxref\n" + std::to_string(second_xref) +
             "\n%%EOF\n";
  SDFDoc upd(updated.data(), updated.size(), true, 4);
  EXPECT_FALSE(upd.IsRepaired());
  EXPECT_EQ(upd.GetFindings(), std::set<Int32>({134}));

  PdfBuilder xs;
  xs.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  xs.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const size_t xref_at = xs.Size();
  const std::string stream_file = xs.FinishXRefStream(
      3, {{0, 0, 255}, {1, xs.OffsetOf(1), 0}, {1, xs.OffsetOf(2), 0}, {1, xref_at, 0}},
      "/Root 1 0 R /ID [<0102> <0304>]");
  for (Int32 level : {1, 4}) {
    SDFDoc doc(stream_file.data(), stream_file.size(), true, level);
    EXPECT_EQ(doc.GetFindings().count(15), level == 1 ? 1u : 0u) << level;
  }
}

// A rebuild under a conformance level lists each stream whose Length is
// missing or not its data's length.
TEST(OpenDocument, RebuildUnderALevelFindsWrongStreamLengths) {
  PdfBuilder b = Basic();
  b.Stream(4, "", "abc");          // right
  b.Stream(5, "", "abcd", 9);      // wrong
  b.Stream(6, "", "ab", -1);       // missing
  b.Stream(7, " /Length /L", "x", -1);  // no number
  b.Stream(8, " /Length 9 0 R", "xy", -1);  // an object the scan reaches later
  b.Object(9, "2");
  std::string s = b.FinishClassic("/Root 1 0 R");
  s.replace(s.find("startxref"), 9, "startxreX");
  for (Int32 level : {0, 12}) {
    SCOPED_TRACE(level);
    SDFDoc doc(s.data(), s.size(), true, level);
    ASSERT_TRUE(doc.IsRepaired());
    const Common::IntKeyedEntry* e = doc.GetImpl().GetParseState().findings.Find(173);
    if (level == 0) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->first, std::set<UInt32>({5, 6, 7}));
  }
}

TEST(OpenDocument, UnreadableInputFails) {
  EXPECT_EQ(ThrownMessage([] { Open(""); }), "PDF header not found. The file is not a valid PDF document.");
  EXPECT_EQ(ThrownMessage([] { Open("hello world, no pdf here"); }),
            "PDF header not found. The file is not a valid PDF document.");
}

TEST(OpenDocument, LoadingFailures) {
  SDFDoc fresh;
  EXPECT_EQ(fresh.XRefSize(), 2u);
  Indirect* info = static_cast<Indirect*>(fresh.GetTrailer()->FindObj("Info"));
  EXPECT_EQ(info->GetObjNum(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->FindObj("ModDate")->GetBuffer()),
                        info->FindObj("ModDate")->Size()),
            std::string(reinterpret_cast<const char*>(info->FindObj("CreationDate")->GetBuffer()),
                        info->FindObj("CreationDate")->Size()));
  Indirect* unloaded = fresh.GetImpl().NewEntry(7, 0, 10, Indirect::e_in_use, false);
  EXPECT_EQ(ThrownMessage([&] { fresh.GetImpl().LoadObj(*unloaded); }), "Document is not attached to a file");
  delete unloaded;
}

TEST(OpenDocument, EncryptedDocumentsOpenLocked) {
  auto doc = Open(Basic().FinishClassic("/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 >>"));
  EXPECT_TRUE(doc->NeedsAuthorization());
  EXPECT_FALSE(doc->IsRepaired());
}

}  // namespace
}  // namespace SDF
}  // namespace zel
