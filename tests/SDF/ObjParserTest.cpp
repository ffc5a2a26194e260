#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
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

std::unique_ptr<SDFDoc> Open(const std::string& bytes) {
  return std::make_unique<SDFDoc>(bytes.data(), bytes.size(), false);
}

// A document whose object 1 is the catalog and whose other objects are
// given as body texts; read through a classic cross-reference.
std::string DocBytes(const std::vector<std::pair<int, std::string>>& objects) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  for (auto& [n, body] : objects) b.Object(n, body);
  return b.FinishClassic("/Root 1 0 R");
}

std::unique_ptr<SDFDoc> DocWith(const std::vector<std::pair<int, std::string>>& objects) {
  return Open(DocBytes(objects));
}

Obj* Value(SDFDoc& doc, UInt32 n) { return doc.FindEntry(n)->GetRefObj(); }

std::string Text(Obj* s) { return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size()); }

std::string Data(Obj* stream) {
  Filters::Filter::Ptr f = stream->GetDecodedStream();
  Filters::FilterReader r(f.get());
  std::string out;
  for (int c = r.Get(); c >= 0; c = r.Get()) out.push_back(static_cast<char>(c));
  return out;
}

TEST(ObjParser, ValuesAndReferences) {
  auto doc = DocWith({{2, "<< /R 7 0 R /Neg -1 0 R /Half 1.5 0 R >>"}, {3, ""}, {4, "8 0 R"}, {7, "(seven)"}});
  Obj* d = Value(*doc, 2);
  EXPECT_EQ(d->FindObj("R"), doc->FindEntry(7));
  EXPECT_EQ(Text(d->FindObj("R")), "seven");
  Obj* neg = d->FindObj("Neg");
  EXPECT_TRUE(neg == nullptr || neg->IsNull());
  EXPECT_EQ(d->FindObj("Half")->GetObjNum(), 2u);  // 1.5 rounds to 2
  EXPECT_TRUE(Value(*doc, 3)->IsNull());             // "obj" directly followed by "endobj"
  EXPECT_DOUBLE_EQ(Value(*doc, 4)->GetNumber(), 8);  // a bare reference reads as its number
}

TEST(ObjParser, ObjectFaults) {
  struct Case {
    std::string body;
    const char* message;
  } cases[] = {
      {"<< /R /X 0 R >>", "Identifier required to be an integer was not a number."},
      {"[1 2]\nstream\nxx\nendstream", "Stream expects a dictionary as an argument"},
      // A reference is no number of another reference (its target, a
      // number here, is not asked).
      {"[7 0 R 0 R]", "Identifier required to be an integer was not a number."},
      {"<< /K 7 0 R 0 R >>", "Identifier required to be an integer was not a number."},
      // A reference takes its two numbers from its own container only: the
      // 7 before it belongs to the level outside (else object 7's entry
      // would become object 2's value).
      {"7 << 0 R >>", "Reference expects two arguments"},
      {"7 [0 R]", "Reference expects two arguments"},
      {"<< /K 7 [0 R] >>", "Reference expects two arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto doc = DocWith({{2, c.body}, {7, "5"}});
    EXPECT_EQ(ThrownMessage([&] { Value(*doc, 2); }), c.message);
    // A failed load leaves the entry unloaded for the next try.
    EXPECT_FALSE(doc->FindEntry(2)->IsLoaded());
    EXPECT_FALSE(doc->FindEntry(7)->IsLoaded());
  }
}

// A reference that no object can answer (numbers beyond 32 bits, a
// negative generation) reads as null for its own entry; the object holding
// it loads with all its other entries.
TEST(ObjParser, ReferencesOutOfRangeReadAsNull) {
  const char* const references[] = {
      "4294967296 0 R", "2147483648 0 R", "-2147483649 0 R", "99999999999999999999 0 R",
      "7 -1 R",         "7 4294967296 R", "7 -0.6 R",
  };
  for (const char* ref : references) {
    SCOPED_TRACE(ref);
    auto doc = DocWith({{2, std::string("<< /A 1 /PieceInfo ") + ref + " /B [3 " + ref + " 7 0 R] >>"}, {7, "5"}});
    Obj* d = Value(*doc, 2);
    ASSERT_TRUE(d && d->IsDict());
    EXPECT_DOUBLE_EQ(d->FindObj("A")->GetNumber(), 1);
    Obj* piece = d->FindObj("PieceInfo");
    EXPECT_TRUE(piece == nullptr || piece->IsNull());
    Obj* b = d->FindObj("B");
    ASSERT_TRUE(b && b->IsArray());
    ASSERT_EQ(b->Size(), 3u);
    EXPECT_TRUE(b->GetAt(1)->IsNull());
    EXPECT_EQ(b->GetAt(2), doc->FindEntry(7));
  }
  // The largest number that fits is a reference to a missing object.
  auto doc = DocWith({{2, "<< /R 2147483647 0 R >>"}});
  Obj* r = Value(*doc, 2)->FindObj("R");
  EXPECT_TRUE(r == nullptr || r->IsNull());
}

// A stream whose Length refers out of range is read with the length found
// by scanning for its end, as with any unusable Length.
TEST(ObjParser, StreamLengthReferenceOutOfRange) {
  auto doc = DocWith({{2, "<< /Length 4294967296 0 R >>\nstream\n0 0 m 1 1 l S\nendstream"}});
  EXPECT_EQ(Data(Value(*doc, 2)), "0 0 m 1 1 l S");
}

// Building a dictionary never loads the objects its values refer to: of a
// repeated key the last value is kept, unless it is null.
TEST(ObjParser, DuplicateKeysDoNotLoadReferences) {
  struct Case {
    const char* body;
    bool reference_kept;
  } cases[] = {
      {"<< /K 3 /K 7 0 R >>", true},
      {"<< /K 3 /K 8 0 R >>", true},  // a reference to a null object is not asked
      {"<< /K 7 0 R /K 3 >>", false},
      {"<< /K 3 /K null >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto doc = DocWith({{2, c.body}, {7, "5"}, {8, "null"}});
    Obj* d = Value(*doc, 2);
    ASSERT_TRUE(d && d->IsDict());
    EXPECT_FALSE(doc->FindEntry(7)->IsLoaded());
    EXPECT_FALSE(doc->FindEntry(8)->IsLoaded());
    ASSERT_EQ(static_cast<Dict*>(d)->Entries().size(), 1u);
    const Obj* k = static_cast<Dict*>(d)->Entries().begin()->second;
    EXPECT_EQ(k->IsIndirect(), c.reference_kept);
    if (!c.reference_kept) EXPECT_DOUBLE_EQ(k->GetNumber(), 3);
  }
}

// Inputs of the function fuzzer: segments split at 0x01 make the entries
// of object 10, its stream data and the bodies of objects 11 to 13. Each
// once made the parser load another object while its own operand stack
// was in use (a reference taken as a number; a duplicate-key check that
// resolved a reference), and then read entries that were gone.
TEST(ObjParser, FuzzFindingsLoadOrFailCleanly) {
  const char* data = std::getenv("ZEL_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZEL_TEST_DATA is not set";
  for (const char* name : {"sdf/fuzz-parser-reference-operand", "sdf/fuzz-parser-duplicate-key-reference",
                           "sdf/fuzz-parser-shading-dict-use-after-free", "sdf/fuzz-parser-shading-dict-wild-read"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(data) + "/" + name, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(input.empty());
    std::vector<std::string> parts(1);
    for (char ch : input) {
      if (ch == '\x01' && parts.size() < 5)
        parts.emplace_back();
      else
        parts.back().push_back(ch);
    }
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    if (parts.size() > 1)
      b.Stream(10, parts[0], parts[1]);
    else
      b.Object(10, "<<" + parts[0] + ">>");
    for (size_t i = 2; i < parts.size(); ++i) b.Object(static_cast<int>(9 + i), parts[i]);
    auto doc = Open(b.FinishClassic("/Root 1 0 R"));
    for (UInt32 n = 10; n <= 13; ++n) {
      try {
        if (Obj* e = doc->FindEntry(n)) e->Resolve();
      } catch (const Common::Exception& e) {
        EXPECT_STRNE(e.GetMessage(), "");
      }
    }
  }
}

TEST(ObjParser, HeaderNumbersNeedNotMatch) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  b.Object(2, "(two)");
  std::string s = b.FinishClassic("/Root 1 0 R");
  s.replace(b.OffsetOf(2), 1, "9");  // "9 0 obj" at entry 2's offset
  auto doc = Open(s);
  EXPECT_EQ(Text(Value(*doc, 2)), "two");
}

// Under a conformance level the object's header, closing keyword and
// stream keyword are checked for their spacing and line ends; the value
// read stays the same. Object 2 is written raw at its place in the file.
TEST(ObjParser, ConformanceFindingsOfTheObjectSyntax) {
  struct Case {
    Int32 level;
    std::string object;  // from the object number on
    std::string before;  // the bytes between the previous object and it
    std::set<Int32> findings;
  } cases[] = {
      {1, "2 0 obj\n(two)\nendobj\n", "\n", {}},
      {0, "2  0 obj (two) endobj ", " ", {}},
      {1, "2  0 obj\n(two)\nendobj\n", "\n", {181}},
      {4, "2 0  obj\n(two)\nendobj\n", "\n", {182}},
      {4, "2 0 obj\n(two)\nendobj\n", "\n ", {183}},
      {4, "2 0 obj\n(two)\nendobj\n", "\r\n\r\n", {}},
      {4, "2 0 obj\n(two) endobj\n", "\n", {184}},
      {4, "2 0 obj (two)\nendobj\n", "\n", {185}},
      {4, "2 0 obj\n(two)\nendobj ", "\n", {186}},
      {10, "2 0 obj\n(two) \t\r\n endobj\n", "\n", {184}},
      {10, "2 0 obj\n(two)  \r\nendobj\n", "\n", {}},
      {1, "2 0 obj\n<< /Length 3 >>\nstream\r\nabc\nendstream\nendobj\n", "\n", {}},
      {1, "2 0 obj\n<< /Length 3 >>\nstream\rabc\nendstream\nendobj\n", "\n", {171}},
      {8, "2 0 obj\n<< /Length 3 >>\nstream \nabc\nendstream\nendobj\n", "\n", {171}},
      {9, "2 0 obj\n<< /Length 3 >>\nstream\rabc\nendstream\nendobj\n", "\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.before + "|" + c.object);
    const std::string version = c.level >= 9 ? "2.0" : "1.4";  // PDF/A-4 files are 2.0
    std::string head = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj" + c.before;
    const size_t at = head.size();
    std::string file = head + c.object;
    const size_t xref = file.size();
    char row[32];
    file += "xref\n0 3\n0000000000 65535 f \n";
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", head.find("1 0 obj"));
    file += row;
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", at);
    file += row;
    file += "trailer\n<< /Size 3 /Root 1 0 R /ID [<01> <01>] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    SDFDoc doc(file.data(), file.size(), false, c.level);
    Obj* v = Value(doc, 2);
    ASSERT_NE(v, nullptr);
    if (v->IsStream()) EXPECT_EQ(Data(v), "abc");
    else EXPECT_EQ(Text(v), "two");
    EXPECT_EQ(doc.GetFindings(), c.findings);
    for (Int32 code : c.findings) {  // each listed with the object
      const Common::IntKeyedEntry* e = doc.GetImpl().GetParseState().findings.Find(code);
      ASSERT_NE(e, nullptr) << code;
      EXPECT_EQ(e->first, std::set<UInt32>({2})) << code;
    }
  }
  // PDF/A-1 allows no object streams.
  for (Int32 level : {1, 4}) {
    SCOPED_TRACE(level);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog >>");
    const size_t stm = b.Stream(4, "/Type /ObjStm /N 1 /First 4", "5 0 (five)");
    const size_t xref_at = b.Size();
    std::vector<PdfBuilder::Row> rows = {{0, 0, 255}, {1, b.OffsetOf(1), 0}, {0, 0, 0}, {0, 0, 0},
                                         {1, stm, 0}, {2, 4, 0},            {1, xref_at, 0}};
    const std::string bytes = b.FinishXRefStream(6, rows, "/Root 1 0 R");
    SDFDoc doc(bytes.data(), bytes.size(), false, level);
    EXPECT_EQ(Text(Value(doc, 5)), "five");
    EXPECT_EQ(doc.GetFindings().count(14), level == 1 ? 1u : 0u);
  }
}

TEST(ObjParser, StreamDataStartAndLength) {
  struct Case {
    const char* name;
    std::string object;
    std::string data;
  } cases[] = {
      {"crlf", "<< /Length 3 >>\nstream\r\nabc\nendstream", "abc"},
      {"lone cr", "<< /Length 3 >>\nstream\rabc\nendstream", "abc"},
      {"wrong length", "<< /Length 50 /Filter /AHx >>\nstream\n616263>\nendstream", "abc"},
      {"missing length", "<< /Filter /AHx >>\nstream\n616263>  \n\nendstream", "abc"},
      // A zero Length is found by the scan, which drops the whitespace
      // before "endstream" along with the line end.
      {"zero length", "<< /Length 0 >>\nstream\nab  \nendstream", "ab"},
      {"zero length, empty", "<< /Length 0 >>\nstream\n\nendstream", ""},
      {"negative length", "<< /Length -4 >>\nstream\nabc\nendstream", "abc"},
      {"length not a number", "<< /Length /Six >>\nstream\nabc\nendstream", "abc"},
      {"indirect length", "<< /Length 9 0 R /Filter /AHx >>\nstream\n616263>\nendstream", "abc"},
      {"wrong indirect length", "<< /Length 8 0 R /Filter /AHx >>\nstream\n616263>\nendstream", "abc"},
      // An "endstream" inside the data that no "endobj" follows is data.
      {"endstream in data", "<< /Length 0 >>\nstream\na endstream b\nendstream %c\n", "a endstream b"},
      // Without a filter a non-zero Length is taken as it is.
      {"short length, no filter", "<< /Length 2 >>\nstream\nabc\nendstream", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = DocWith({{2, c.object}, {8, "3"}, {9, "7"}});
    EXPECT_EQ(Data(Value(*doc, 2)), c.data);
  }
}

// An object stream holding objects 5 and 6, with the header given.
std::string ObjStmBytes(const std::string& dict, const std::string& data, int extra = 0) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  const size_t stm = b.Stream(4, "/Type /ObjStm " + dict, data);
  const size_t xref_at = b.Size();
  std::vector<PdfBuilder::Row> rows = {
      {0, 0, 255}, {1, b.OffsetOf(1), 0}, {0, 0, 0}, {0, 0, 0}, {1, stm, 0}, {2, 4, 0}, {2, 4, 1}};
  rows.push_back({1, xref_at, 0});
  if (extra) rows.push_back({2, 9, 0});  // object 8 claims another stream
  return b.FinishXRefStream(7, rows, "/Root 1 0 R");
}

std::unique_ptr<SDFDoc> ObjStmDoc(const std::string& dict, const std::string& data, int extra = 0) {
  return Open(ObjStmBytes(dict, data, extra));
}

TEST(ObjStm, ObjectsLoadFromTheStream) {
  auto doc = ObjStmDoc("/N 2 /First 8", "5 0 6 2 1 2");
  EXPECT_DOUBLE_EQ(Value(*doc, 5)->GetNumber(), 1);
  EXPECT_DOUBLE_EQ(Value(*doc, 6)->GetNumber(), 2);
  // Loading one loaded the other in the same pass.
  auto again = ObjStmDoc("/N 2 /First 8", "5 0 6 2 1 2");
  Value(*again, 6);
  EXPECT_TRUE(again->FindEntry(5)->IsLoaded());
}

TEST(ObjStm, BackwardOffsetsRestartTheData) {
  auto doc = ObjStmDoc("/N 2 /First 8", "5 2 6 0 7 8");
  EXPECT_DOUBLE_EQ(Value(*doc, 5)->GetNumber(), 8);
  EXPECT_DOUBLE_EQ(Value(*doc, 6)->GetNumber(), 7);
}

TEST(ObjStm, CorruptHeaders) {
  struct Case {
    const char* dict;
    const char* data;
    const char* message;
  } cases[] = {
      {"/N 3 /First 8", "5 0 6 2", "Compressed object is corrupt"},
      {"/N 2 /First 100000000000", "5 0 6 2 1 2", "Compressed object is corrupt"},
      {"/N 5 0 R /First 8", "5 0 6 2 1 2", "Compressed object stream is corrupt"},
      {"/First 8", "5 0 6 2 1 2", "Compressed object stream is corrupt"},
      {"/N 1000000000 /First 8", "5 0 6 2 1 2", "Compressed object is corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    auto doc = ObjStmDoc(c.dict, c.data);
    EXPECT_EQ(ThrownMessage([&] { Value(*doc, 5); }), c.message);
  }
}

TEST(ObjStm, ReferenceOutOfRangeReadsAsNull) {
  auto doc = ObjStmDoc("/N 2 /First 9", "5 0 6 39 << /X 4294967296 0 R /Y 7 -1 R /Z 1 >> 2");
  Obj* d = Value(*doc, 5);
  ASSERT_TRUE(d && d->IsDict());
  EXPECT_TRUE(d->FindObj("X") == nullptr || d->FindObj("X")->IsNull());
  EXPECT_TRUE(d->FindObj("Y") == nullptr || d->FindObj("Y")->IsNull());
  EXPECT_DOUBLE_EQ(d->FindObj("Z")->GetNumber(), 1);
  EXPECT_DOUBLE_EQ(Value(*doc, 6)->GetNumber(), 2);
}

// Objects listed in the reverse order of their data: each one behind the
// reading position costs a pass from the start. One load makes at most 16
// such passes, and the object asked for is always read; the others wait
// for a load of their own.
TEST(ObjStm, ReadingAgainIsBoundedPerLoad) {
  constexpr int kFirstObj = 10, kCount = 40;
  std::string header, body;
  std::vector<size_t> offsets(kCount);
  for (int i = kCount - 1; i >= 0; --i) {
    offsets[i] = body.size();
    body += std::to_string(1000 + i) + " ";
  }
  for (int i = 0; i < kCount; ++i) header += std::to_string(kFirstObj + i) + " " + std::to_string(offsets[i]) + " ";
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  const size_t stm = b.Stream(4, "/Type /ObjStm /N " + std::to_string(kCount) + " /First " +
                                     std::to_string(header.size()), header + body);
  const size_t xref_at = b.Size();
  std::vector<PdfBuilder::Row> rows(kFirstObj + kCount + 1, PdfBuilder::Row{0, 0, 0});
  rows[0] = {0, 0, 255};
  rows[1] = {1, b.OffsetOf(1), 0};
  rows[4] = {1, stm, 0};
  for (int i = 0; i < kCount; ++i) rows[kFirstObj + i] = {2, 4, static_cast<unsigned>(i)};
  rows[kFirstObj + kCount] = {1, xref_at, 0};
  const std::string bytes = b.FinishXRefStream(kFirstObj + kCount, rows, "/Root 1 0 R");

  // Rebuilding registers every object but reads behind its position no
  // more often; the rest load when asked for.
  {
    std::string broken = bytes;
    broken.replace(broken.rfind("startxref"), 9, "startxreX");
    auto rebuilt = Open(broken);
    ASSERT_TRUE(rebuilt->IsRepaired());
    int read = 0;
    for (int i = 0; i < kCount; ++i) {
      Indirect* e = rebuilt->FindEntry(static_cast<UInt32>(kFirstObj + i));
      ASSERT_TRUE(e) << i;
      if (e->IsLoaded()) ++read;
    }
    EXPECT_LE(read, 17);
    for (int i = 0; i < kCount; ++i)
      EXPECT_DOUBLE_EQ(Value(*rebuilt, static_cast<UInt32>(kFirstObj + i))->GetNumber(), 1000 + i);
  }

  auto doc = Open(bytes);
  auto loaded = [&](int i) { return doc->FindEntry(static_cast<UInt32>(kFirstObj + i))->IsLoaded(); };

  EXPECT_DOUBLE_EQ(Value(*doc, kFirstObj)->GetNumber(), 1000);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(loaded(i), i <= 16) << i;
  EXPECT_DOUBLE_EQ(Value(*doc, kFirstObj + kCount - 1)->GetNumber(), 1000 + kCount - 1);
  for (int i = 17; i < kCount; ++i) EXPECT_EQ(loaded(i), i <= 33 || i == kCount - 1) << i;
  for (int i = 0; i < kCount; ++i) EXPECT_DOUBLE_EQ(Value(*doc, static_cast<UInt32>(kFirstObj + i))->GetNumber(), 1000 + i);
}

TEST(ObjStm, NegativeFirstLeavesObjectsUnloaded) {
  auto doc = ObjStmDoc("/N 2 /First -50", "5 0 6 2 1 2");
  EXPECT_EQ(ThrownMessage([&] { Value(*doc, 5); }), "Bad obj stream");
}

// While a page is drawn, an object that cannot be loaded reads as null,
// and is not read again there, so one damaged object costs only what uses
// it; the objects around it load. Other readers (saving, a conformance
// check) still get the loader's failure.
TEST(ObjParser, UnreadableObjectsReadAsNullWhileDrawing) {
  struct Case {
    std::string bytes;
    UInt32 broken, intact;
  } cases[] = {
      {DocBytes({{2, "<< /R /X 0 R >>"}, {7, "5"}}), 2, 7},
      {ObjStmBytes("/N 2 /First -50", "5 0 6 2 1 2"), 5, 1},
      {ObjStmBytes("/N 3 /First 8", "5 0 6 2"), 6, 1},
  };
  for (const Case& c : cases) {
    SDFDoc doc(c.bytes.data(), c.bytes.size(), false);
    SDFDoc checked(c.bytes.data(), c.bytes.size(), false, 3);
    {
      UnreadableAsNullScope drawing;
      Obj* broken = nullptr;
      EXPECT_EQ(ThrownMessage([&] { broken = Value(doc, c.broken); }), "(no exception)");
      ASSERT_TRUE(broken);
      EXPECT_TRUE(broken->IsNull());
      EXPECT_TRUE(doc.FindEntry(c.broken)->GetFlags() & Indirect::kUnreadable);
      EXPECT_TRUE(Value(doc, c.broken)->IsNull());
      EXPECT_FALSE(Value(doc, c.intact)->IsNull());
      EXPECT_NE(ThrownMessage([&] { Value(checked, c.broken); }), "(no exception)");
    }
    EXPECT_NE(ThrownMessage([&] { Value(doc, c.broken); }), "(no exception)");
  }
}

}  // namespace
}  // namespace SDF
}  // namespace zel
