// Linearized files with object streams, the annotation renumbering map, and
// the linearized writer's bounds: a first-page section that outgrows its
// room, offsets past ten digits in the table form, outputs that cannot
// seek, and the encryption state after a failed save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "SaveTestUtil.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/Thrown.h"

namespace zel::SDF {
namespace {

using testing_support::PdfBuilder;
using testing_support::TempDir;
using testing_support::ThrownMessage;

bool HaveTool(const char* probe) { return std::system(probe) == 0; }
bool HaveQpdf() { return HaveTool("qpdf --version >/dev/null 2>&1"); }

// qpdf's exit code for `args` on `path`: 0 clean, 3 warnings, 2 errors.
int Qpdf(const std::string& args, const std::string& path, std::string& output) {
  output.clear();
  FILE* p = ::popen(("qpdf " + args + " '" + path + "' 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NameOf(Obj* dict, const char* key) {
  Obj* v = dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(key) : nullptr;
  return v && v->IsName() ? v->GetName() : "";
}

// Three pages; fonts shared as in the plain linearization tests, an
// outline, and `shared` graphics states used by pages 2 and 3 alone.
std::string SharedStatesPdf(int shared, bool outlines_first) {
  PdfBuilder b;
  b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R") +
                  (outlines_first ? " /PageMode /UseOutlines" : "") + " >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
  std::string states;
  for (int i = 0; i < shared; ++i) states += " /G" + std::to_string(i) + " " + std::to_string(20 + i) + " 0 R";
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 9 0 R >> >> >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F1 9 0 R /F2 12 0 R >>"
              " /ExtGState <<" + states + " >> >> >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /F2 12 0 R >>"
              " /ExtGState <<" + states + " >> >> >>");
  b.Stream(6, "", "BT /F1 12 Tf 10 10 Td (one) Tj ET");
  b.Stream(7, "", "BT /F1 12 Tf 10 10 Td (two) Tj /F2 12 Tf (2) Tj ET");
  b.Stream(8, "", "BT /F2 12 Tf 10 10 Td (three) Tj ET");
  b.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
  b.Object(11, "<< /Title (Two) /Parent 10 0 R /Dest [4 0 R /Fit] >>");
  b.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  for (int i = 0; i < shared; ++i) b.Object(20 + i, "<< /Type /ExtGState /CA " + std::to_string(i % 10) + " >>");
  return b.FinishClassic("/Root 1 0 R");
}

// What a reader sees of a document: each page's box, content, fonts and
// graphics states, and the outline titles.
std::string Summary(SDFDoc& doc) {
  std::string out;
  std::vector<Obj*> stack{doc.GetRoot()->FindObj("Pages")};
  std::vector<Obj*> pages;
  while (!stack.empty()) {
    Obj* node = stack.back()->Resolve();
    stack.pop_back();
    Obj* kids = node->FindObj("Kids");
    if (!kids) {
      pages.push_back(node);
      continue;
    }
    for (UInt32 i = kids->Size(); i-- > 0;) stack.push_back(kids->GetAt(i));
  }
  for (Obj* page : pages) {
    Obj* box = page->FindObj("MediaBox");
    for (Obj* p = page; !box && p; p = p->FindObj("Parent") ? p->FindObj("Parent")->Resolve() : nullptr)
      box = p->FindObj("MediaBox");
    out += "page";
    for (UInt32 i = 0; box && i < box->Size(); ++i) out += " " + std::to_string(box->GetAt(i)->GetNumber());
    if (Obj* c = page->FindObj("Contents")) out += " [" + StreamBytes(c->Resolve(), true) + "]";
    Obj* res = page->FindObj("Resources");
    res = res ? res->Resolve() : nullptr;
    for (const char* kind : {"Font", "ExtGState"}) {
      Obj* d = res ? res->FindObj(kind) : nullptr;
      if (!d) continue;
      d = d->Resolve();
      for (const auto& [k, v] : static_cast<Dict*>(d)->Entries()) {
        Obj* r = v->Resolve();
        out += std::string(" ") + k->GetName() + "=" + NameOf(r, "BaseFont");
        if (Obj* ca = r->FindObj("CA")) out += std::to_string(ca->GetNumber());
      }
    }
    out += "\n";
  }
  if (Obj* outlines = doc.GetRoot()->FindObj("Outlines"))
    for (Obj* item = outlines->FindObj("First"); item; item = item->FindObj("Next")) {
      Obj* title = item->FindObj("Title");
      out += "outline " + std::string(reinterpret_cast<const char*>(title->GetBuffer()), title->Size()) + "\n";
    }
  return out;
}

// What lies in the object streams of a saved file: the N of each stream
// and the objects packed, checked against what must stay on its own.
struct Packing {
  std::multiset<int> stream_sizes;
  UInt32 packed = 0;
};

Packing CheckPacking(SDFLinarDoc& re, UInt32 hint_num) {
  Packing p;
  std::set<UInt32> streams;
  const UInt32 n = re.XRefSize();
  bool after_packed = false;
  for (UInt32 i = 1; i < n; ++i) {
    Indirect* e = re.FindEntry(i);
    if (!e || e->GetEntryKind() != Indirect::e_compressed) {
      // A cross-reference stream lists the packed objects after all others.
      EXPECT_FALSE(after_packed) << "object " << i << " follows packed objects";
      continue;
    }
    after_packed = true;
    ++p.packed;
    EXPECT_GT(i, hint_num) << "a packed object numbered before the hint stream";
    streams.insert(static_cast<UInt32>(e->GetOffset()));
    Obj* o = e->GetRefObj();
    if (!o) {
      ADD_FAILURE() << "object " << i << " does not read";
      continue;
    }
    EXPECT_FALSE(o->IsStream()) << i;
    EXPECT_NE(NameOf(o, "Type"), "Page") << i;
    EXPECT_NE(NameOf(o, "Type"), "Catalog") << i;
    EXPECT_NE(NameOf(o, "Type"), "Sig") << i;
    EXPECT_EQ(o->IsDict() ? o->FindObj("Filter") != nullptr && o->FindObj("O") != nullptr : false, false)
        << "an encryption dictionary in an object stream: " << i;
  }
  for (UInt32 s : streams) {
    Obj* stm = re.FindEntry(s)->GetRefObj();
    EXPECT_EQ(NameOf(stm, "Type"), "ObjStm") << s;
    EXPECT_LT(s, hint_num) << "object streams lie in the sections";
    p.stream_sizes.insert(static_cast<int>(stm->FindObj("N")->GetNumber()));
  }
  return p;
}

UInt32 HintNumber(SDFLinarDoc& re) {
  // The hint stream follows the first page's section: the linearization
  // dictionary's H points at it.
  const UInt32 root = re.GetTrailer()->Resolve()->FindObj("Root")->GetObjNum();
  Obj* lin = re.FindEntry(root - 1)->GetRefObj();
  const UInt32 first_page = static_cast<UInt32>(lin->FindObj("O")->GetNumber());
  for (UInt32 i = first_page; i < re.XRefSize(); ++i) {
    Indirect* e = re.FindEntry(i);
    if (e && e->GetEntryKind() == Indirect::e_in_use && e->GetRefObj()->IsStream() &&
        e->GetRefObj()->FindObj("S") && !e->GetRefObj()->FindObj("Type"))
      return i;
  }
  return 0;
}

// Packing inside linearized files: each run's own stream, the shared
// objects in streams of at most 100, the packed objects after all others
// in the table; qpdf finds the structure and the linearization clean and
// the pages read back as they were.
TEST(LinearizedObjectStreams, RunsPackIntoTheirOwnStreams) {
  TempDir dir;
  const struct {
    const char* name;
    int shared;
    bool outlines_first;
    std::multiset<int> sizes;  // N of every object stream
  } kCases[] = {
      // Shared font; outlines; page tree; the first page's font.
      {"no states", 0, false, {1, 2, 1, 1}},
      // 250 shared states and the font: 100, 100 and 51.
      {"250 states", 250, false, {100, 100, 51, 2, 1, 1}},
      {"outlines first", 3, true, {4, 1, 1, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string src = SharedStatesPdf(c.shared, c.outlines_first);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, SDFDoc::e_linear_layout);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    ASSERT_FALSE(re->IsRepaired());
    const UInt32 hint = HintNumber(*re);
    ASSERT_NE(hint, 0u);
    const Packing p = CheckPacking(*re, hint);
    EXPECT_EQ(p.stream_sizes, c.sizes);
    // The pages read back with their resources.
    auto source = SDFLinarDoc::OpenMemory(src.data(), src.size());
    EXPECT_EQ(Summary(*re), Summary(*source));
    if (HaveQpdf()) {
      const std::string path = dir.Write(std::string(c.name) + ".pdf", out);
      std::string report;
      EXPECT_EQ(Qpdf("--check", path, report), 0) << report;
      EXPECT_EQ(Qpdf("--check-linearization", path, report), 0) << report;
    }
  }
}

// The test-side decoder (a small Python bit reader, sharing no code with
// the library) reads the page, shared object and outline tables of a file
// with object streams; every value is worked out from the file itself:
// lengths from the objects' offsets, locations as if the hint stream were
// absent, the object streams standing for the objects they hold.
TEST(LinearizedObjectStreams, PythonDecoderReadsThePackedLayout) {
  const char* data_dir = std::getenv("ZEL_TEST_DATA");
  if (!data_dir || std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string src = SharedStatesPdf(0, false);
  auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
  const std::string out = SaveToString(*doc, SDFDoc::e_linear_layout);
  auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
  // The numbers of the stream form: later pages 1-2 and 3-4, the shared
  // font's stream 5, the outlines' stream 6, the page tree's 7; the
  // linearization dictionary 8, the first page 10 with its content 11 and
  // its font's stream 12, the hint stream 13.
  Obj* lin = re->FindEntry(8)->GetRefObj();
  ASSERT_EQ(static_cast<UInt32>(lin->FindObj("O")->GetNumber()), 10u);
  const UInt64 end_first = static_cast<UInt64>(lin->FindObj("E")->GetNumber());
  const UInt64 hint_len = static_cast<UInt64>(lin->FindObj("H")->GetAt(1)->GetNumber());
  auto at = [&](UInt32 n) { return re->FindEntry(n)->GetOffset(); };
  auto without_hint = [&](UInt32 n) { return at(n) - hint_len; };
  const UInt64 pages[] = {end_first - at(10), at(3) - at(1), at(5) - at(3)};
  const UInt64 groups[] = {at(11) - at(10), at(12) - at(11), end_first - at(12), at(6) - at(5)};
  const UInt64 glo = *std::min_element(std::begin(groups), std::end(groups));
  const UInt64 ghi = *std::max_element(std::begin(groups), std::end(groups));
  int bits = 0;
  while ((ghi - glo) >> bits) ++bits;

  Obj* hint = re->FindEntry(13)->GetRefObj();
  ASSERT_TRUE(hint->IsStream() && hint->FindObj("S") && hint->FindObj("O"));
  const std::string data = StreamBytes(hint, true);
  TempDir dir;
  const std::string bin = dir.Write("hint.bin", data);
  const std::string cmd = "python3 '" + std::string(data_dir) + "/../support/hint_decode.py' '" + bin + "' 3 " +
                          std::to_string(static_cast<UInt64>(hint->FindObj("S")->GetNumber())) + " " +
                          std::to_string(static_cast<UInt64>(hint->FindObj("O")->GetNumber()));
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string got;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) got += buf;
  ASSERT_EQ(::pclose(p), 0) << got;
  std::string expected = "page objects 3 2 2\npage lengths";
  for (UInt64 v : pages) expected += " " + std::to_string(v);
  // Page 2 uses the first page's font (group 2) and the shared font's
  // stream (group 3), page 3 the shared stream alone.
  expected += "\npage shared  2,3 3\nshared header 5 " + std::to_string(without_hint(5)) + " 3 4 0 " +
              std::to_string(glo) + " " + std::to_string(bits) + "\ngroup lengths";
  for (UInt64 v : groups) expected += " " + std::to_string(v);
  expected += "\noutlines 6 " + std::to_string(without_hint(6)) + " 1 " + std::to_string(at(7) - at(6)) + "\n";
  EXPECT_EQ(got, expected);
}

// Encrypted documents keep their strings hidden inside object streams and
// reopen with their password.
TEST(LinearizedObjectStreams, EncryptedFilesReopenWithTheirPassword) {
  TempDir dir;
  for (const char* file : {"r3-rc4-128.pdf", "r4-aes-128.pdf", "r6-aes-256.pdf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testing_support::ReadTestData(std::string("security/") + file);
    ASSERT_FALSE(bytes.empty());
    auto doc = SDFLinarDoc::OpenMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    Indirect* note = doc->CreateIndirectDict();
    note->PutNew<Str>("Secret", reinterpret_cast<const Byte*>("packed secret"), 13);
    doc->GetRoot()->FindObj("Pages")->Put("Note", note);
    const std::string out = SaveToString(*doc, SDFDoc::e_linear_layout);
    EXPECT_EQ(out.find("packed secret"), std::string::npos);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    ASSERT_TRUE(re->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    Obj* got = re->GetRoot()->FindObj("Pages")->FindObj("Note");
    ASSERT_TRUE(got && got->IsIndirect());
    EXPECT_EQ(static_cast<Indirect*>(got)->GetEntryKind(), Indirect::e_compressed);
    Obj* secret = got->FindObj("Secret");
    ASSERT_TRUE(secret && secret->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(secret->GetBuffer()), secret->Size()), "packed secret");
    // The encryption dictionary stays on its own.
    Obj* enc = re->GetTrailer()->Resolve()->FindObj("Encrypt");
    ASSERT_TRUE(enc && enc->IsIndirect());
    EXPECT_EQ(static_cast<Indirect*>(enc)->GetEntryKind(), Indirect::e_in_use);
    if (HaveQpdf()) {
      const std::string path = dir.Write(std::string("enc-") + file, out);
      std::string report;
      EXPECT_EQ(Qpdf("--password=user --check-linearization", path, report), 0) << report;
    }
  }
}

// Pages with annotations that have appearances, on pages 1 and 3.
std::string AnnotatedPdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R 9 0 R] >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] >>");
  b.Object(6, "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /Contents (first) /AP << /N 8 0 R >> >>");
  b.Object(7, "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /Contents (third) /AP << /N 8 0 R >> >>");
  b.Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 50 50 re f");
  // No appearance: not followed.
  b.Object(9, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (plain) >>");
  return b.FinishClassic("/Root 1 0 R");
}

std::string ContentsOf(Obj* annot) {
  Obj* c = annot ? annot->FindObj("Contents") : nullptr;
  return c && c->IsString() ? std::string(reinterpret_cast<const char*>(c->GetBuffer()), c->Size()) : "";
}

// The map follows each annotation with an appearance from the number it
// had to the one the linearization gave it.
TEST(LinearizedSave, AnnotationRenumberingMapFollowsTheAnnotations) {
  for (UInt32 flags : {UInt32{SDFDoc::e_linear_layout | SDFDoc::e_classic_xref}, UInt32{SDFDoc::e_linear_layout}}) {
    SCOPED_TRACE(flags);
    const std::string src = AnnotatedPdf();
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    EXPECT_TRUE(doc->GetAnnotRenumbering().empty());
    const std::string out = SaveToString(*doc, flags);
    const auto& map = doc->GetAnnotRenumbering();
    ASSERT_EQ(map.size(), 2u);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    const std::map<UInt32, std::string> kContents = {{6, "first"}, {7, "third"}};
    for (const auto& [old_num, text] : kContents) {
      SCOPED_TRACE(old_num);
      auto it = map.find(old_num);
      ASSERT_NE(it, map.end());
      EXPECT_NE(it->second.num, old_num);
      EXPECT_EQ(it->second.gen, 0u);
      EXPECT_EQ(ContentsOf(re->FindEntry(it->second.num)->GetRefObj()), text);
      // The document itself reads the annotation at its new number.
      EXPECT_EQ(ContentsOf(doc->FindEntry(it->second.num)->GetRefObj()), text);
    }
    // The next linearization replaces the map; what it moves again is
    // still found under the number the annotation had at first.
    const std::string again = SaveToString(*doc, flags);
    auto re2 = SDFLinarDoc::OpenMemory(again.data(), again.size());
    for (const auto& [old_num, now] : doc->GetAnnotRenumbering()) {
      SCOPED_TRACE(old_num);
      ASSERT_TRUE(kContents.count(old_num)) << "a key that was no annotation's first number";
      EXPECT_EQ(ContentsOf(re2->FindEntry(now.num)->GetRefObj()), kContents.at(old_num));
    }
  }
}

class SeamGuard {
 public:
  explicit SeamGuard(const LinearWriterSeams& seams) { SetLinearWriterSeams(seams); }
  ~SeamGuard() { SetLinearWriterSeams({}); }
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;
};

// A first-page cross-reference section measured larger than its room is
// measured again in more room; one that keeps outgrowing it fails the save
// after six tries, and nothing is written.
TEST(LinearizedWriterBounds, FirstPageSectionOutgrowingItsRoom) {
  TempDir dir;
  // The room given after a try is what was measured and a little more:
  // 16 bytes for a table (whose length follows exactly), 64 for a stream.
  const struct {
    UInt32 flags;
    UInt32 growth;  // bytes the section grows by at each measurement
    bool saved;
  } kCases[] = {
      {SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, 0, true},
      {SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, 16, true},
      {SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, 17, false},
      {SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, 5000, false},
      {SDFDoc::e_linear_layout, 0, true},
      {SDFDoc::e_linear_layout, 40, true},
      // (A compressed stream's own length can change a little with the room.)
      {SDFDoc::e_linear_layout, 200, false},
      {SDFDoc::e_linear_layout, 5000, false},
  };
  {
    for (const auto& c : kCases) {
      const UInt32 flags = c.flags;
      SCOPED_TRACE(std::to_string(flags) + " growth " + std::to_string(c.growth));
      const std::string src = SharedStatesPdf(3, false);
      auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
      const std::string path = dir.File("grow" + std::to_string(flags) + "-" + std::to_string(c.growth) + ".pdf");
      std::string message;
      {
        SeamGuard seams({0, c.growth});
        message = ThrownMessage([&] { doc->SaveToPath(path, flags); });
      }
      if (!c.saved) {
        EXPECT_EQ(message, "An error occurred during linearization: XRef Estimate error occurred");
        EXPECT_FALSE(std::filesystem::exists(path)) << "a failed save left a file";
        continue;
      }
      ASSERT_EQ(message, testing_support::kNoException);
      const std::string out = TempDir::Read(path);
      auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
      EXPECT_FALSE(re->IsRepaired());
      EXPECT_EQ(Summary(*re), Summary(*SDFLinarDoc::OpenMemory(src.data(), src.size())));
      if (HaveQpdf()) {
        std::string report;
        EXPECT_EQ(Qpdf("--check-linearization", path, report), 0) << report;
      }
    }
  }
}

// An output whose bytes reach no further than a caller asked for.
class ForwardOnlySink : public Filters::MemoryFilter {
 public:
  ForwardOnlySink() : Filters::MemoryFilter(1024, false) {}
  bool CanSeek() const override { return false; }
};

// Offsets past ten digits do not fit a table entry: a linearized save
// with tables fails before its output gets a byte (to a path, to a
// buffer and to a caller's filter).
TEST(LinearizedWriterBounds, ElevenDigitOffsetsFailTheTableForm) {
  TempDir dir;
  const std::string src = SharedStatesPdf(0, false);
  const UInt32 flags = SDFDoc::e_linear_layout | SDFDoc::e_classic_xref;
  SeamGuard seams({10000000000ull, 0});
  {
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string path = dir.File("far.pdf");
    const std::string message = ThrownMessage([&] { doc->SaveToPath(path, flags); });
    EXPECT_NE(message.find("does not fit a cross-reference table entry"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  {
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const Byte* buf = nullptr;
    UInt64 size = 0;
    const std::string message = ThrownMessage([&] { doc->SaveToBuffer(buf, size, flags); });
    EXPECT_NE(message.find("does not fit a cross-reference table entry"), std::string::npos) << message;
  }
  {
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    ForwardOnlySink sink;
    const std::string message = ThrownMessage([&] { doc->SaveToFilter(sink, flags); });
    EXPECT_NE(message.find("does not fit a cross-reference table entry"), std::string::npos) << message;
    EXPECT_EQ(sink.Count(), 0u);
  }
}

// The linearized writer never seeks back: an output that cannot seek gets
// the same file as a save into memory (apart from its new identifier).
TEST(LinearizedWriterBounds, OutputsThatCannotSeekGetTheSameFile) {
  for (UInt32 flags : {UInt32{SDFDoc::e_linear_layout | SDFDoc::e_classic_xref}, UInt32{SDFDoc::e_linear_layout}}) {
    SCOPED_TRACE(flags);
    const std::string src = SharedStatesPdf(3, false);
    auto a = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string expected = SaveToString(*a, flags);
    auto b = SDFLinarDoc::OpenMemory(src.data(), src.size());
    ForwardOnlySink sink;
    b->SaveToFilter(sink, flags);
    const std::string got(reinterpret_cast<const char*>(sink.GetBufferStart()), sink.Count());
    auto x = SDFLinarDoc::OpenMemory(expected.data(), expected.size());
    auto y = SDFLinarDoc::OpenMemory(got.data(), got.size());
    EXPECT_FALSE(y->IsRepaired());
    EXPECT_EQ(y->XRefSize(), x->XRefSize());
    EXPECT_EQ(Summary(*y), Summary(*x));
    if (HaveQpdf()) {
      TempDir dir;
      const std::string path = dir.Write("sink.pdf", got);
      std::string report;
      EXPECT_EQ(Qpdf("--check-linearization", path, report), 0) << report;
    }
  }
}

// A linearized save of an encrypted document that fails part-way leaves
// the document's encryption as it was: the next save hides its strings.
TEST(LinearizedWriterBounds, EncryptionStateSurvivesAFailedSave) {
  for (UInt32 flags : {UInt32{SDFDoc::e_linear_layout | SDFDoc::e_classic_xref}, UInt32{SDFDoc::e_linear_layout}}) {
    SCOPED_TRACE(flags);
    const std::string bytes = testing_support::ReadTestData("security/r4-aes-128.pdf");
    ASSERT_FALSE(bytes.empty());
    auto doc = SDFLinarDoc::OpenMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    doc->GetRoot()->FindObj("Pages")->PutNew<Str>("Note", reinterpret_cast<const Byte*>("kept secret"), 11);
    const bool strings_on = doc->GetImpl().IsStringEncryptionOn();
    {
      SeamGuard seams({0, 5000});
      const Byte* buf = nullptr;
      UInt64 size = 0;
      EXPECT_EQ(ThrownMessage([&] { doc->SaveToBuffer(buf, size, flags); }),
                "An error occurred during linearization: XRef Estimate error occurred");
    }
    EXPECT_EQ(doc->GetImpl().IsStringEncryptionOn(), strings_on);
    const std::string out = SaveToString(*doc, flags);
    EXPECT_EQ(out.find("kept secret"), std::string::npos);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    ASSERT_TRUE(re->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    Obj* note = re->GetRoot()->FindObj("Pages")->FindObj("Note");
    ASSERT_TRUE(note && note->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(note->GetBuffer()), note->Size()), "kept secret");
  }
}

}  // namespace
}  // namespace zel::SDF
