// Without thumbnails the flattening check reads each page as the converter
// writes it, and a page it replaces is written again; with thumbnails
// every page is checked and replaced before any is written. Both must give
// the same files: a replaced page takes back the fonts, codes, pictures and
// messages its first writing made.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <boost/filesystem.hpp>

#include "RunDravik.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"

using zel::testing_support::Dravik;
using zel::testing_support::Has;
using zel::testing_support::PdfBuilder;
using zel::testing_support::RunResult;
using zel::testing_support::TempDir;
namespace fs = boost::filesystem;

namespace {

// The files of a folder by name, thumbnails left out.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (fs::directory_iterator it(folder), end; it != end; ++it) {
    const std::string name = it->path().filename().string();
    if (name.find("_thumb") != std::string::npos) continue;
    out[name] = TempDir::Read(it->path().string());
  }
  return out;
}

// Page 2 is flattened (a blend mode). Its text uses letters of F1 that
// page 3 uses again and a font (F2) that page 4 uses again; text beyond
// the page's edge uses more letters of F1 and a font of its own (F3),
// and a picture is drawn only there. Pages 1, 3 and 4 are kept; page 4
// draws page 2's other picture again. Page 5 is found complex by its
// first element, so its first writing ends there, before its text and
// its picture.
std::string MixedDocument() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [10 0 R 20 0 R 30 0 R 40 0 R 50 0 R] /Count 5 >>");
  const std::string fonts = "/Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >>";
  b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  b.Object(7, "<< /Type /ExtGState /BM /Multiply >>");
  b.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  // A grey picture of 2x1 pixels drawn only on page 2.
  b.Stream(12, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
           std::string("\x10\xE0", 2));
  // A 2x2 RGB picture.
  b.Stream(8, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
           std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 12));
  b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R /Resources << " + fonts +
                   " >> >>");
  b.Stream(11, "", "BT /F1 24 Tf 72 700 Td (Alpha) Tj ET");
  b.Object(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R /Resources << " + fonts +
                   " /ExtGState << /G1 7 0 R >> /XObject << /Im 8 0 R /Only 12 0 R >> >> >>");
  b.Stream(21, "",
           "BT /F1 24 Tf 72 700 Td (Quartz jig) Tj ET BT /F2 18 Tf 72 650 Td (Zebra) Tj ET "
           "BT /F1 24 Tf 700 600 Td (Vexing) Tj ET BT /F3 12 Tf 700 500 Td (Hidden) Tj ET "
           "q 200 0 0 200 72 300 cm /Im Do Q q 50 0 0 20 300 300 cm /Only Do Q "
           "q /G1 gs 0 0 1 rg 100 100 300 100 re f Q");
  b.Object(30, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 31 0 R /Resources << " + fonts +
                   " >> >>");
  b.Stream(31, "", "BT /F1 24 Tf 72 700 Td (Quiz jog) Tj ET");
  b.Object(40, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 41 0 R /Resources << " + fonts +
                   " /XObject << /Im 8 0 R >> >> >>");
  b.Stream(41, "", "BT /F2 18 Tf 72 700 Td (Zero) Tj ET q 100 0 0 100 72 300 cm /Im Do Q");
  b.Object(50, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 51 0 R /Resources << " + fonts +
                   " /ExtGState << /G1 7 0 R >> /XObject << /Only 12 0 R >> >> >>");
  b.Stream(51, "",
           "q /G1 gs 0 0 1 rg 100 100 300 100 re f Q BT /F3 12 Tf 72 700 Td (Early) Tj ET "
           "q 100 0 0 100 72 300 cm /Only Do Q");
  return b.FinishClassic("/Root 1 0 R");
}

}  // namespace

TEST(FlattenWhileConverting, GivesTheFilesOfFlatteningFirst) {
  TempDir dir;
  dir.Write("mixed.pdf", MixedDocument());
  struct Case {
    const char* what;
    const char* options;
  } cases[] = {
      {"whole document", ""},
      {"selected pages", "-a 2-4"},
      {"simple mode", "--flatten simple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.File("first"));
    fs::remove_all(dir.File("while"));
    const RunResult first = Dravik(dir.Path(), std::string("-o first --noxmldoc ") + c.options + " mixed.pdf");
    const RunResult during =
        Dravik(dir.Path(), std::string("-o while --noxmldoc --nothumbs ") + c.options + " mixed.pdf");
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(during.status, 0) << during.out;
    const auto a = Files(dir.File("first"));
    const auto b = Files(dir.File("while"));
    ASSERT_FALSE(a.empty());
    for (const auto& [name, bytes] : a) {
      auto other = b.find(name);
      if (other == b.end()) {
        ADD_FAILURE() << name << " is missing";
        continue;
      }
      EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) ADD_FAILURE() << name << " is extra";
    // The flattened page is a background with its text over it.
    const std::string page2 = TempDir::Read(dir.File("while/mixed_2.svg"));
    EXPECT_TRUE(Has(page2, "<image")) << page2;
    if (b.count("mixed_5.svg")) {
      const std::string page5 = b.at("mixed_5.svg");
      EXPECT_TRUE(Has(page5, "<image")) << page5;
      EXPECT_TRUE(Has(page5, "Early")) << page5;
    }
  }
}
