// Whole pictures onto a page: the saved document passes qpdf's check and
// its text is found by pdftotext.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EMF2PDF/EMF2PDF_Base.h"
#include "MetafileTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/MetafileBuilder.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace EMF {
namespace {

using zel::test::ByteWriter;
using zel::test::EmfBuilder;
using zel::test::WmfBuilder;

// Builds the blank target: one 612 by 792 page whose resources and content stream are both empty,
// so whatever a checker finds on it came from the conversion. The page is object 3, the number the
// tests pass to GetObj. Callers keep the returned string in a local declared before the document
// that reads it.
std::string OnePage() {
  test::StartFonts();
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>");
  b.Stream(4, "", "");
  return b.FinishClassic("/Root 1 0 R");
}

std::vector<uint8_t> Picture() {
  ByteWriter font;
  // The leading 3 is the handle that the later select record names; height is -60 and weight 700.
  font.u32(3).i32(-60).i32(0).i32(0).i32(0).i32(700).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  const std::string face = "DejaVu Sans";
  // The face name fills a fixed field of 32 sixteen-bit units: 11 for the name, then 21 zeros.
  for (int i = 0; i < 32; ++i) font.u16(i < static_cast<int>(face.size()) ? face[i] : 0);
  ByteWriter text;
  text.i32(0).i32(0).i32(900).i32(900).u32(1).f32(1).f32(1);
  // The 76 is the string's offset from the start of the record: 8 bytes of type and size, 28 from
  // the line above and 40 from this one. Adding a field before the string means changing it.
  text.i32(100).i32(700).u32(5).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(0);
  for (char c : std::string("Hello")) text.u16(c);
  // Each row is 2 pixels of 3 bytes, padded from 6 to 8 bytes because DIB rows end on a four-byte
  // boundary.
  const std::vector<uint8_t> px = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  const auto dib = zel::test::MakeDib(2, 2, 24, {}, px);
  EmfBuilder b;
  b.Rec(38, {1, 1, 20, 0, 0x000080}).Rec(37, {1}).Rec(39, {2, 2, 0x008000, 5}).Rec(37, {2});
  // The clip is set between a save and a restore. Without the restore it would still cover only
  // 500 to 950 across and 50 to 450 down, and would cut away the text at (100, 700) and the bitmap
  // at (600, 600).
  b.Rec(43, {50, 50, 450, 350}).Rec(33, {}).Rec(30, {500, 50, 950, 450}).Rec(42, {450, 0, 1000, 500}).Rec(34, {-1});
  b.Raw(82, font.b).Rec(37, {3}).Raw(84, text.b);
  b.Raw(81, zel::test::StretchDIBitsBody(600, 600, 300, 300, 2, 2, 0x00CC0020, dib, 0));
  return b.Finish();
}

struct Saved {
  // Stays -1 when qpdf did not exit normally, so a crash cannot pass for exit code 0.
  int qpdf_rc = -1;
  std::string report, text;
};

Saved SaveAndCheck(SDF::SDFDoc& doc) {
  testing_support::TempDir dir;
  const std::string pdf = dir.File("out.pdf"), log = dir.File("check.txt"), txt = dir.File("out.txt");
  doc.SaveToPath(pdf, SDF::SDFDoc::e_classic_xref);
  Saved s;
  // Standard output is redirected before standard error is joined to it; in the other order the
  // error lines would miss the log that failure messages print.
  const int rc = std::system(("qpdf --check '" + pdf + "' > '" + log + "' 2>&1").c_str());
  // system returns a wait status, not the exit code, so it has to be unpacked. qpdf exits with 3
  // for mere warnings, and a caller that expects 0 rejects those too.
  s.qpdf_rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(log);
  s.report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The exit status is ignored: if no text file appears, the stream below reads nothing and the
  // caller's search for a word fails.
  std::system(("pdftotext -raw '" + pdf + "' '" + txt + "' 2>/dev/null").c_str());
  std::ifstream t(txt);
  s.text.assign(std::istreambuf_iterator<char>(t), std::istreambuf_iterator<char>());
  return s;
}

TEST(MetafilePage, EmfOntoAPagePassesQpdfAndKeepsItsText) {
  const std::string file = OnePage();
  SDF::SDFDoc doc(file.data(), file.size());
  const auto emf = Picture();
  EMF2PDF_Base driver(doc);
  EMF_ConvertSettings settings;
  // The corners leave a margin of 36 on every side: 612 - 36 = 576 and 792 - 36 = 756.
  settings.target[0] = 36, settings.target[1] = 36, settings.target[2] = 576, settings.target[3] = 756;
  SDF::Obj* form = driver.ConvertToPage(PDF::Page(doc.GetObj(3)), emf.data(), emf.size(), settings);
  ASSERT_NE(form, nullptr);
  const Saved s = SaveAndCheck(doc);
  EXPECT_EQ(s.qpdf_rc, 0) << s.report;
  EXPECT_NE(s.text.find("Hello"), std::string::npos) << s.text;
}

TEST(MetafilePage, WmfOntoAPagePassesQpdfAndKeepsItsText) {
  const std::string file = OnePage();
  SDF::SDFDoc doc(file.data(), file.size());
  std::vector<int32_t> font = {-40, 0, 0, 0, 400, 0, 0};
  WmfBuilder w(true, 0, 0, 2000, 1000, 1440);
  // WMF parameters run in reverse, y before x, so the window is 2000 wide and 1000 high.
  w.Rec(0x020B, {0, 0}).Rec(0x020C, {1000, 2000});
  // WMF objects carry no handle; each takes the lowest free slot. Nothing is deleted here, so pen,
  // brush and font get 0, 1 and 2, and reordering them would break the selects.
  w.Rec(0x02FA, {0, 10, 0, 0xFF, 0}).Rec(0x012D, {0}).Rec(0x02FC, {0, 0xFF00, 0, 0}).Rec(0x012D, {1});
  w.Rec(0x041B, {900, 1900, 100, 100}).Rec(0x0418, {800, 1000, 200, 300});
  // Little-endian words: 0xFFD8 is a height of -40 and 0x0190 a weight of 400. The face name
  // follows these 18 bytes and ends at its zero.
  std::vector<uint8_t> lf = {0xD8, 0xFF, 0, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (char c : std::string("DejaVu Sans")) lf.push_back(static_cast<uint8_t>(c));
  lf.push_back(0);
  w.Raw(0x02FB, lf).Rec(0x012D, {2});
  // The count 5 is followed by the letters, a zero that pads them to a whole word, then y = 0x01F4
  // = 500 and x = 0x012C = 300.
  std::vector<uint8_t> t = {5, 0, 'W', 'o', 'r', 'l', 'd', 0, 0xF4, 1, 0x2C, 1};
  w.Raw(0x0521, t);
  const auto wmf = w.Finish();
  EMF2PDF_Base driver(doc);
  EMF_ConvertSettings settings;
  settings.target[0] = 0, settings.target[1] = 0, settings.target[2] = 612, settings.target[3] = 792;
  driver.ConvertToPage(PDF::Page(doc.GetObj(3)), wmf.data(), wmf.size(), settings);
  const Saved s = SaveAndCheck(doc);
  EXPECT_EQ(s.qpdf_rc, 0) << s.report;
  EXPECT_NE(s.text.find("World"), std::string::npos) << s.text;
  (void)font;
}

// PlaceMetafile draws the form over the page's content, moved by the
// placement point, inside its own q/Q; the old content stays first.
TEST(MetafilePage, PlaceMetafileAppendsTheMovedFormInASaveRestore) {
  test::StartFonts();
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>");
  // This exact string is the marker searched for later to locate the old content.
  b.Stream(4, "", "0 0 1 rg 0 0 10 10 re f");
  const std::string file = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(file.data(), file.size());
  const auto emf = EmfBuilder().Rec(39, {1, 0, 0xFF, 0}).Rec(37, {1}).Rec(43, {0, 0, 500, 500}).Finish();
  EMF2PDF_Base driver(doc);
  EMF_ConvertSettings settings;
  settings.target[0] = 0, settings.target[1] = 0, settings.target[2] = 200, settings.target[3] = 100;
  SDF::Obj* form = PlaceMetafile(driver, PDF::Page(doc.GetObj(3)), emf.data(), emf.size(), settings, 36, 72);
  ASSERT_NE(form, nullptr);
  SDF::Obj* contents = doc.GetObj(3)->FindObj("Contents");
  // The page began with a single stream here; placing the form must have turned the entry into an
  // array.
  ASSERT_TRUE(contents && contents->Resolve()->IsArray());
  SDF::Obj* list = contents->Resolve();
  ASSERT_GE(list->Size(), 2u);
  std::string all;
  // The newline keeps the last token of one stream from running into the first of the next.
  for (UInt32 i = 0; i < list->Size(); ++i) all += test::StreamText(list->GetAt(i)) + "\n";
  const size_t old = all.find("0 0 1 rg 0 0 10 10 re f");
  ASSERT_NE(old, std::string::npos) << all;
  // The q is searched backwards from the matrix, and Do and Q forwards, to find the pair around
  // this form. A missing q yields npos, the largest size_t, so the q-before-cm check below fails.
  const size_t cm = all.find("1 0 0 1 36 72 cm"), q = all.rfind('q', cm), doop = all.find(" Do", cm),
               restore = all.find('Q', doop);
  ASSERT_NE(cm, std::string::npos) << all;
  ASSERT_NE(doop, std::string::npos) << all;
  ASSERT_NE(restore, std::string::npos) << all;
  EXPECT_LT(old, q);
  EXPECT_LT(q, cm);
  EXPECT_LT(cm, doop);
  EXPECT_LT(doop, restore);
  ASSERT_TRUE(doc.GetObj(3)->FindObj("Group"));
  // The page must still read and save cleanly.
  const Saved s = SaveAndCheck(doc);
  EXPECT_EQ(s.qpdf_rc, 0) << s.report;
}

// The pictures Inkscape and LibreOffice exported (tests/data/metafiles): each
// converts onto a page of its frame size, the saved file passes qpdf's
// check, and LibreOffice's text records stay text.
TEST(MetafilePage, ExportedPicturesConvert) {
  const std::string folder = testing_support::TestDataPath("metafiles");
  // Counts the pictures tried, so that an empty or thinned-out folder fails at the end instead of
  // passing with no work done.
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string(), name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".emf" && ext != ".wmf") continue;
    SCOPED_TRACE(name);
    ++seen;
    const std::string bytes = testing_support::ReadFile(path);
    const std::string file = OnePage();
    SDF::SDFDoc doc(file.data(), file.size());
    EMF2PDF_Base driver(doc);
    EMF_ConvertSettings settings;
    settings.target[0] = 0, settings.target[1] = 0, settings.target[2] = 612, settings.target[3] = 792;
    settings.keep_aspect = false;
    // A throw ends the whole test at this picture, while a failed qpdf or text check lets the loop
    // go on; the trace names the file in either case.
    ASSERT_NO_THROW(driver.ConvertToPage(PDF::Page(doc.GetObj(3)), reinterpret_cast<const Byte*>(bytes.data()),
                                         bytes.size(), settings));
    const Saved s = SaveAndCheck(doc);
    EXPECT_EQ(s.qpdf_rc, 0) << s.report;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (name.rfind("text.libreoffice.", 0) == 0) {
      for (const char* word : {"Plain", "Serif", "Mono", "Turned", "Red"})
        EXPECT_NE(s.text.find(word), std::string::npos) << word << " in " << s.text;
    }
  }
  EXPECT_GE(seen, 20u);
}

}  // namespace
}  // namespace EMF
}  // namespace zel
