// The viewer prime data of linearized saves: the JSON text in the catalog's
// "__zelPrime" stream, its byte range in the linearization dictionary, and
// the thumbnails' byte ranges it names.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "SDF/DocHooks.h"
#include "SDF/HintTableReader.h"
#include "SDF/SDFLinarDoc.h"
#include "SaveTestUtil.h"
#include "support/TempDir.h"
#include "support/Thrown.h"

namespace zel::SDF {
namespace {

using testing_support::PdfBuilder;

// Three pages; pages 1 and 3 have thumbnails marked with their page
// numbers (`marks`), page 2 one without a mark.
std::string PrimePdf(int mark1 = 1, int mark3 = 3) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /__zelPrime 20 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Thumb 10 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Thumb 11 0 R >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Thumb 12 0 R >>");
  b.Stream(6, "", "0 0 m 10 10 l S");
  b.Stream(7, "", "0 0 m 20 20 l S");
  b.Stream(8, "", "0 0 m 30 30 l S");
  // Two pixels of eight bits make two bytes, the size the JSON is expected to give for each
  // thumbnail.
  const std::string image = "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
  b.Stream(10, image + " /__zelPrimePg " + std::to_string(mark1), "AB");
  b.Stream(11, image, "CD");
  b.Stream(12, image + " /__zelPrimePg " + std::to_string(mark3), "EF");
  // The save has to overwrite this text with the JSON.
  b.Stream(20, "", "to be replaced");
  return b.FinishClassic("/Root 1 0 R");
}

// Both linearized forms are covered, with and without the classic cross-reference flag, since the
// byte ranges must hold in either layout.
const UInt32 kForms[] = {SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, SDFDoc::e_linear_layout};

// Restores the process-wide page-runs writer when the test ends.
struct RunsWriterGuard {
  // The member initializer reads the current writer before the body installs the new one; the
  // other way round, the old writer would be lost.
  explicit RunsWriterGuard(PrimePageRunsWriter w) : m_old(GetPrimePageRunsWriter()) { SetPrimePageRunsWriter(w); }
  ~RunsWriterGuard() { SetPrimePageRunsWriter(m_old); }
  PrimePageRunsWriter m_old;
};

// The JSON in the file may be padded with spaces at its end, so they are removed before comparing
// with the exact text.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ViewerPrime, JsonNamesTheThumbnailsData) {
  // With no page-runs writer installed, the "pages" array comes out empty.
  RunsWriterGuard guard(nullptr);
  for (UInt32 flags : kForms) {
    SCOPED_TRACE(flags);
    const std::string src = PrimePdf();
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    // These saves number the linearization dictionary directly before the catalog, so it is found
    // through the catalog's number minus one.
    Obj* lin = re->FindEntry(static_cast<UInt32>(re->GetTrailer()->Resolve()->FindObj("Root")->GetObjNum() - 1))
                   ->GetRefObj();
    // Confirms that the lookup by number really hit the linearization dictionary before its other
    // keys are used.
    ASSERT_NE(lin->FindObj("Linearized"), nullptr);
    ASSERT_NE(lin->FindObj("__zelPrStart"), nullptr);
    const auto start = static_cast<std::size_t>(lin->FindObj("__zelPrStart")->GetNumber());
    const auto size = static_cast<std::size_t>(lin->FindObj("__zelPrSize")->GetNumber());
    EXPECT_EQ(lin->FindObj("__zelPrTotalBytes")->GetNumber(), static_cast<double>(out.size()));
    // substr would silently shorten a range that runs past the end, so the range is checked first.
    ASSERT_LE(start + size, out.size());
    // Cut from the raw file bytes, which works only because the prime stream is stored as plain
    // text.
    const std::string json = out.substr(start, size);

    // Each listed thumbnail's range holds its data; page 2's is not listed.
    Obj* root = re->GetTrailer()->Resolve()->FindObj("Root");
    Obj* kids = root->FindObj("Pages")->FindObj("Kids");
    std::string expect = "{\"pages\":[],\"thumbs\":{";
    // Zero-based indexes of pages 1 and 3; the JSON keys are the one-based page numbers.
    for (UInt32 i : {0u, 2u}) {
      Obj* page = kids->GetAt(i);
      Indirect* thumb = static_cast<Indirect*>(page->FindObj("Thumb"));
      const std::string data = StreamBytes(thumb, false);
      const std::string key = std::to_string(i + 1);
      const std::size_t entry = json.find("\"" + key + "\":{\"start\":");
      ASSERT_NE(entry, std::string::npos) << json;
      // Skips the matched text: an opening quote, the key and 11 more characters up to the number,
      // so 13 for key "1". stoull then stops at the comma.
      const std::size_t s = std::stoull(json.substr(entry + key.size() + 12));
      // Proves the offset against the file itself, so the expected text below may reuse the value
      // read from the JSON.
      EXPECT_EQ(out.substr(s, 2), data) << json;
      // The index is 0 for the first entry and 2 for the second, so only the second gets a comma
      // in front.
      expect += (i ? "," : "") + ("\"" + key + "\":{\"start\":" + std::to_string(s) +
                                  ",\"size\":2,\"page_objnum\":" + std::to_string(page->GetObjNum()) + "}");
    }
    expect += "}}";
    EXPECT_EQ(Trim(json), expect);
    // The document's prime stream holds the same text.
    EXPECT_EQ(StreamBytes(root->FindObj("__zelPrime"), true), json);
  }
}

// Leaves the serializer balanced, with the array and its object both closed, because the caller
// goes on to write "thumbs" into the same enclosing object. The object is an array element and
// therefore gets no key.
void FixedRuns(SDFDoc&, Common::KeyValueSerializerBase& s) {
  s.StartArray("pages");
  s.StartObject(StringRef());
  s.PutUInt32("i", 1);
  s.PutUInt32("n", 3);
  s.EndObject();
  s.EndArray();
}

TEST(ViewerPrime, PageRunsComeFromThePageLayer) {
  RunsWriterGuard guard(&FixedRuns);
  const std::string src = PrimePdf();
  auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
  const std::string out = SaveToString(*doc, SDFDoc::e_linear_layout);
  // Searches the whole file, so it also shows that the runs come before the thumbnails and that
  // the text is not compressed.
  EXPECT_NE(out.find("{\"pages\":[{\"i\":1,\"n\":3}],\"thumbs\":{\"1\":"), std::string::npos);
}

TEST(ViewerPrime, MismatchedPageNumbersFail) {
  RunsWriterGuard guard(nullptr);
  // Marks of 1 and 3 would match the pages. Here page 3's thumbnail claims page 4, then both name
  // existing but wrong pages, and last the first mark is 0, which is no page number.
  const struct {
    int mark1, mark3;
  } cases[] = {{1, 4}, {3, 1}, {0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mark1) + "," + std::to_string(c.mark3));
    const std::string src = PrimePdf(c.mark1, c.mark3);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    // The mismatch is found while saving, not while opening, so only the save runs inside the
    // lambda.
    EXPECT_NE(testing_support::ThrownMessage([&] { SaveToString(*doc, SDFDoc::e_linear_layout); })
                  .find("Failed to save viewer optimized PDF. There was a page data mismatch."),
              std::string::npos);
  }
}

// Every page's thumbnail is one run of objects in page order, which the
// thumbnail hint table describes.
TEST(ViewerPrime, ThumbnailHintTable) {
  for (UInt32 flags : kForms) {
    SCOPED_TRACE(flags);
    const std::string src = PrimePdf();
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    Obj* root = re->GetTrailer()->Resolve()->FindObj("Root");
    Obj* lin = re->FindEntry(root->GetObjNum() - 1)->GetRefObj();
    Obj* h = lin->FindObj("H");
    // The hint stream is the object H points at.
    const UInt32 hint_num =
        static_cast<UInt32>(std::stoul(out.substr(static_cast<std::size_t>(h->GetAt(0)->GetNumber()), 12)));
    Obj* hint = re->FindEntry(hint_num)->GetRefObj();
    // The T key gives the place of the thumbnail table, and the layout below reads it without a
    // further check.
    ASSERT_NE(hint->FindObj("T"), nullptr);
    const std::string data = StreamBytes(hint, true);
    HintTableLayout layout;
    layout.shared_offset = static_cast<UInt64>(hint->FindObj("S")->GetNumber());
    layout.thumbnail_offset = static_cast<UInt64>(hint->FindObj("T")->GetNumber());
    layout.page_count = 3;
    layout.hint_offset = static_cast<UInt64>(h->GetAt(0)->GetNumber());
    layout.hint_length = static_cast<UInt64>(h->GetAt(1)->GetNumber());
    layout.file_length = out.size();
    // The reader needs the layout because the hint data does not say where its own tables start or
    // how many pages there are.
    const HintTables t = HintTables::Read(reinterpret_cast<const Byte*>(data.data()), data.size(), layout);
    ASSERT_TRUE(t.GetThumbnailHeader().has_value());
    const ThumbnailHintHeader& th = *t.GetThumbnailHeader();
    Obj* kids = root->FindObj("Pages")->FindObj("Kids");
    const UInt32 first = kids->GetAt(0)->FindObj("Thumb")->GetObjNum();
    EXPECT_EQ(th.first_object, first);
    // Page 2's thumbnail counts here although the JSON leaves it out: the hint table goes by the
    // Thumb entry, not by the mark.
    EXPECT_EQ(th.pages_with_thumbnail, 3u);
    ASSERT_EQ(t.GetThumbnails().size(), 3u);
    // Behind the hint stream, so its length is added to the table's places.
    UInt64 at = th.location + layout.hint_length;
    for (UInt32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const ThumbnailHint& e = t.GetThumbnails()[i];
      EXPECT_EQ(e.run, 0u);
      EXPECT_EQ(e.objects, 1u);
      EXPECT_EQ(kids->GetAt(i)->FindObj("Thumb")->GetObjNum(), first + i);
      // The extra 6 characters are " 0 obj", so the place must hold the start of exactly this
      // object.
      EXPECT_EQ(out.compare(at, std::to_string(first + i).size() + 6, std::to_string(first + i) + " 0 obj"), 0);
      // Each length must lead right to the next thumbnail's object header, so a wrong length or a
      // gap makes the next round fail.
      at += e.length;
    }
    // qpdf finds the layout clean.
    if (std::system("qpdf --version >/dev/null 2>&1") == 0) {
      testing_support::TempDir dir;
      const std::string path = dir.File("prime.pdf");
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before qpdf reads it.
      std::ofstream(path, std::ios::binary) << out;
      std::string report;
      FILE* p = ::popen(("qpdf --check-linearization '" + path + "' 2>&1").c_str(), "r");
      ASSERT_NE(p, nullptr);
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) report += buf;
      // Called after the output has been read to its end, so qpdf is not cut off while still
      // writing its report.
      const int status = ::pclose(p);
      // The exit status has a meaning only if the process ended normally, hence the first test.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    }
  }
}

TEST(ViewerPrime, NoPrimeEntryNoPrimeKeys) {
  const std::string src = SmallPdf();
  auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
  const std::string out = SaveToString(*doc, SDFDoc::e_linear_layout);
  // The shared prefix covers the catalog entry as well as the start, size and total keys.
  EXPECT_EQ(out.find("__zelPr"), std::string::npos);
}

}  // namespace
}  // namespace zel::SDF
