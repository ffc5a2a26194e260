// Settings that one part of the program stores and another reads, tried
// through the program itself: the configuration file and font substitution,
// the options and the page writer, the security-handler registry and the
// document open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <boost/filesystem.hpp>

#include "RunDravik.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"
#include "support/TestDocs.h"

using zel::testing_support::Count;
using zel::testing_support::Dravik;
using zel::testing_support::Has;
using zel::testing_support::MakeDoc;
using zel::testing_support::PdfBuilder;
using zel::testing_support::RunResult;
using zel::testing_support::TempDir;
namespace fs = boost::filesystem;

namespace {

const char kMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A TrueType font the document names but does not embed.
const char kZelbrandt[] =
    "<< /Type /Font /Subtype /TrueType /BaseFont /Zelbrandt /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";

// One page showing "AAAB" at 24 points in `font` (object 5, with the
// descriptor object 6).
std::string TextPage(const std::string& font) {
  const std::string content = "BT /F1 24 Tf 50 700 Td (AAAB) Tj ET";
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Stream(4, "", content);
  b.Object(5, font);
  b.Object(6, "<< /Type /FontDescriptor /FontName /Zelbrandt /Flags 32 /FontBBox [0 -200 1000 900] "
              "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
  return b.FinishClassic("/Root 1 0 R");
}

// A CID font of the Japan1 collection, not embedded.
std::string CidPage() {
  const std::string content = "BT /F1 24 Tf 50 700 Td <00220023> Tj ET";
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Stream(4, "", content);
  b.Object(5, "<< /Type /Font /Subtype /Type0 /BaseFont /ZelMincho /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
  b.Object(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ZelMincho /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R /DW 1000 >>");
  b.Object(7, "<< /Type /FontDescriptor /FontName /ZelMincho /Flags 4 /FontBBox [0 -100 1000 900] "
              "/ItalicAngle 0 /Ascent 900 /Descent -100 /CapHeight 700 /StemV 80 >>");
  return b.FinishClassic("/Root 1 0 R");
}

std::string Config(const std::string& entries) {
  return "<?xml version=\"1.0\"?>\n<config><fonts>" + entries + "</fonts></config>\n";
}

// The x positions of the page's one text run.
std::string Positions(const std::string& svg) {
  const size_t at = svg.find("<tspan x=\"");
  if (at == std::string::npos) return std::string();
  const size_t start = at + 10;
  return svg.substr(start, svg.find('"', start) - start);
}

}  // namespace

// A font entry of the configuration names the file that stands in for a
// font the document does not embed: the widths and the glyphs written
// come from that file.
TEST(ConfigWiring, FontEntriesChooseTheSubstituteFile) {
  if (!fs::exists(kMono) || !fs::exists(kSerif)) GTEST_SKIP() << "DejaVu fonts are not installed";
  TempDir dir;
  dir.Write("doc.pdf", TextPage(kZelbrandt));
  dir.Write("mono.xml", Config(std::string("<subst name=\"Zelbrandt\" file=\"") + kMono + "\"/>"));
  dir.Write("serif.xml", Config(std::string("<subst name=\"Zelbrandt\" file=\"") + kSerif + "\"/>"));
  dir.Write("other.xml", Config(std::string("<subst name=\"SomeOtherFont\" file=\"") + kMono + "\"/>"));
  const auto run = [&](const std::string& config, const std::string& out) {
    const RunResult r = Dravik(dir.Path(), "-o " + out + " --flatten off --nothumbs " + config + " doc.pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    return std::make_pair(Positions(TempDir::Read(dir.File(out + "/doc.svg"))),
                          TempDir::Read(dir.File(out + "/doc_fnt0.otf")));
  };
  const auto plain = run("", "plain");
  const auto mono = run("--config mono.xml", "mono");
  const auto serif = run("--config serif.xml", "serif");
  const auto other = run("--config other.xml", "other");
  // DejaVu Sans Mono advances every glyph by 1233/2048 em: 602 thousandths.
  EXPECT_EQ(mono.first, "50,64.448,78.896,93.344") << mono.first;
  // Without a configuration the installed fonts serve (fontconfig's face,
  // reached through the hooks start-up installs), not the built-in
  // Helvetica metrics that stand in when no back-end has a face.
  EXPECT_FALSE(plain.first.empty());
  EXPECT_NE(plain.first, "50,66.008,82.016,98.024") << plain.first;
  EXPECT_NE(plain.first, mono.first);
  EXPECT_NE(serif.first, mono.first);
  ASSERT_FALSE(mono.second.empty());
  EXPECT_NE(mono.second, plain.second);
  EXPECT_NE(mono.second, serif.second);
  // An entry for another name changes nothing.
  EXPECT_EQ(other, plain);
}

// A configuration file beside the program is read when no --config is
// given; the installed program has one place for it (bin/config.xml).
TEST(ConfigWiring, ConfigurationBesideTheInstalledProgram) {
  if (!fs::exists(kMono)) GTEST_SKIP() << "DejaVu fonts are not installed";
  TempDir dir;
  const std::string prefix = dir.File("prefix");
  const std::string install = std::string("'") + ZEL_CMAKE_COMMAND + "' --install '" + ZEL_BUILD_DIR +
                              "' --prefix '" + prefix + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0);
  dir.Write("prefix/bin/config.xml", Config(std::string("<subst name=\"Zelbrandt\" file=\"") + kMono + "\"/>"));
  dir.Write("doc.pdf", TextPage(kZelbrandt));
  const std::string cmd = "cd '" + dir.Path() + "' && '" + prefix +
                          "/bin/dravik' -o out --flatten off --nothumbs doc.pdf >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Positions(TempDir::Read(dir.File("out/doc.svg"))), "50,64.448,78.896,93.344");
}

// A collection entry serves the CID fonts of that collection that the
// document does not embed.
TEST(ConfigWiring, CollectionEntriesServeCidFonts) {
  if (!fs::exists(kMono) || !fs::exists(kSerif)) GTEST_SKIP() << "DejaVu fonts are not installed";
  TempDir dir;
  dir.Write("doc.pdf", CidPage());
  dir.Write("mono.xml", Config(std::string("<subst collection=\"japan1\" file=\"") + kMono + "\"/>"));
  dir.Write("serif.xml", Config(std::string("<subst collection=\"Japan1\" file=\"") + kSerif + "\"/>"));
  dir.Write("korea.xml", Config(std::string("<subst collection=\"korea1\" file=\"") + kSerif + "\"/>"));
  const auto font = [&](const std::string& config, const std::string& out) {
    const RunResult r = Dravik(dir.Path(), "-o " + out + " --flatten off --nothumbs " + config + " doc.pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    return TempDir::Read(dir.File(out + "/doc_fnt0.otf"));
  };
  const std::string plain = font("", "plain");
  const std::string mono = font("--config mono.xml", "mono");
  const std::string serif = font("--config serif.xml", "serif");
  const std::string korea = font("--config korea.xml", "korea");
  ASSERT_FALSE(mono.empty());
  EXPECT_NE(mono, plain);
  EXPECT_NE(mono, serif);
  EXPECT_NE(serif, plain);
  EXPECT_EQ(korea, plain);
}

namespace {

// Two pages; the first (crop box smaller than the media box) shows text in
// a font the document does not embed, an image, a square outside the page
// and an annotation with an appearance.
std::string RichDoc() {
  const std::string content =
      "BT /F1 24 Tf 50 700 Td (AAAB) Tj ET q 100 0 0 100 300 300 cm /Im1 Do Q 0 0 1 rg -50 -50 100 100 re f";
  const std::string pixels("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12);
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 600 780] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> /Annots [7 0 R] >>");
  b.Stream(4, "", content);
  b.Object(5,
           "<< /Type /Font /Subtype /TrueType /BaseFont /Zelbrandt /Encoding /WinAnsiEncoding /ToUnicode 10 0 R >>");
  b.Stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels);
  b.Object(7, "<< /Type /Annot /Subtype /Square /Rect [400 400 450 450] /AP << /N 8 0 R >> >>");
  b.Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 rg 0 0 50 50 re f");
  b.Object(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  // The text's Unicode map reads code B as C.
  b.Stream(10, "",
           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
           "endcodespacerange 1 beginbfchar <42> <0043> endbfchar endcmap end end");
  return b.FinishClassic("/Root 1 0 R");
}

}  // namespace

// Each option reaches the part of the converter that reads it: the tool
// stores it, the document loop copies it into the converter state, and the
// page writer, the text and image writers and the output naming act on it.
TEST(ConfigWiring, OptionsReachTheWriters) {
  TempDir dir;
  dir.Write("rich.pdf", RichDoc());
  struct Case {
    const char* options;
    const char* page;     // the first page's file
    const char* has;      // in that page ("" for nothing to check)
    const char* lacks;    // not in that page
    const char* written;  // a file that must be written ("" for none)
    const char* absent;   // a file that must not be ("" for none)
  } cases[] = {
      {"", "rich_1.svg", "<!DOCTYPE svg", "data:", "rich_img6.png", "rich_1.svgz"},
      {"--omit_dtd", "rich_1.svg", "<svg ", "<!DOCTYPE", "", ""},
      {"--svgz", "", "", "", "rich_1.svgz", "rich_1.svg"},
      {"--noclip", "rich_1.svg", "<g transform=\"matrix(1 0 0 -1 0 780)\">", "width=\"600\" height=\"780\"/>", "", ""},
      {"--noannots", "rich_1.svg", "<path", "annot0", "", ""},
      {"-i", "rich_1.svg", "xlink:href=\"data:image/png;base64,", "rich_img6.png", "", "rich_img6.png"},
      {"-f", "rich_1.svg", "src:url(data:font/otf;base64,", "rich.css", "", "rich_fnt0.otf"},
      {"--nofonts", "rich_1.svg", "font-family:Arial;", "fnt0", "", "rich_fnt0.otf"},
      {"--svgfonts", "rich_1.svg", "font-family:fnt0;font-size:24px;", "font-style", "rich_fnt0.svg", "rich_fnt0.otf"},
      // (" 780)" is the crop box's flip; a bare "780" may stand in the build id)
      {"--box media", "rich_1.svg", "width=\"612px\" height=\"792px\"", " 780)", "", ""},
      {"-c 0,0,100,100", "rich_1.svg", "width=\"100px\" height=\"100px\"", " 780)", "", ""},
      {"--digits 3", "rich001.svg", "<svg ", "", "rich002.svg", "rich_1.svg"},
      {"--prefix pp", "pp_1.svg", "href=\"pp.css\"", "rich", "pp.xml", "rich.xml"},
      {"--noxmldoc", "rich_1.svg", "<svg ", "", "rich_2.svg", "rich.xml"},
      {"--remove_char_placement", "rich_1.svg", "<tspan x=\"50\" y=\"-700\"", "66.008", "", ""},
      {"--individual_char_placement", "rich_1.svg", "<text transform=\"matrix(1 0 0 -1 66.008 700)\"", "<tspan", "",
       ""},
      {"--pages 2", "rich.svg", "width=\"612px\"", "AAAC", "rich.xml", "rich_2.svg"},
      // The text as the Unicode map reads it, in hex digits.
      {"--noglyphhex", "rich_1.svg", ">41414143</tspan>", ">AAAC<", "", ""},
      // The Unicode map left out: the codes as they stand.
      {"--nounicode", "rich_1.svg", ">AAAB</tspan>", ">AAAC<", "", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = "out" + std::to_string(i++);
    const RunResult r = Dravik(dir.Path(), "-o " + out + " --flatten off --nothumbs " + c.options + " rich.pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    if (*c.page) {
      const std::string page = TempDir::Read(dir.File(out + "/" + c.page));
      ASSERT_FALSE(page.empty()) << r.out;
      if (*c.has) EXPECT_TRUE(Has(page, c.has)) << page;
      if (*c.lacks) EXPECT_FALSE(Has(page, c.lacks)) << page;
    }
    if (*c.written) EXPECT_TRUE(fs::exists(dir.File(out + "/" + c.written)));
    if (*c.absent) EXPECT_FALSE(fs::exists(dir.File(out + "/" + c.absent)));
  }
}

namespace {

// The width and height of a baseline or progressive JPEG file; 0 and 0 when
// no frame header is found.
std::pair<int, int> JpegSize(const std::string& data) {
  for (size_t i = 2; i + 9 < data.size();) {
    if (static_cast<unsigned char>(data[i]) != 0xFF) return {0, 0};
    const unsigned marker = static_cast<unsigned char>(data[i + 1]);
    const size_t length = static_cast<unsigned char>(data[i + 2]) << 8 | static_cast<unsigned char>(data[i + 3]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      auto word = [&](size_t at) {
        return static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
      };
      return {word(i + 7), word(i + 5)};
    }
    i += 2 + length;
  }
  return {0, 0};
}

}  // namespace

// The thumbnail options reach the thumbnail writer: the longer side is the
// size asked for, and square thumbnails are as wide as they are high.
TEST(ConfigWiring, ThumbnailOptionsReachTheThumbnailWriter) {
  TempDir dir;
  dir.Write("rich.pdf", RichDoc());
  struct Case {
    const char* options;
    int longer;   // the longer side
    bool square;  // width equals height (else the page's portrait shape)
  } cases[] = {
      {"", 400, false},
      {"--thumbsize 50", 50, false},
      {"--squarethumbs", 400, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = "out" + std::to_string(i++);
    const RunResult r =
        Dravik(dir.Path(), "-o " + out + " --flatten off --pages 1 " + std::string(c.options) + " rich.pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    const auto [w, h] = JpegSize(TempDir::Read(dir.File(out + "/rich_thumb.jpg")));
    EXPECT_EQ(std::max(w, h), c.longer);
    if (c.square) {
      EXPECT_EQ(w, h);
    } else {
      EXPECT_LT(w, h);
    }
  }
}

// The registry of security handlers decides which documents open: a filter
// no handler is registered for fails that document alone, with the
// registry's message.
TEST(ConfigWiring, SecurityHandlerRegistryDecidesWhatOpens) {
  TempDir dir;
  fs::create_directories(dir.File("in"));
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  b.Object(4, "<< /Filter /NoSuchHandler /V 2 /R 3 /Length 128 /O (0123456789abcdef0123456789abcdef) "
              "/U (0123456789abcdef0123456789abcdef) /P -4 >>");
  dir.Write("in/unknown.pdf", b.FinishClassic("/Root 1 0 R /Encrypt 4 0 R /ID [<00112233> <00112233>]"));
  dir.Write("in/plain.pdf", MakeDoc(1));
  const RunResult r = Dravik(dir.Path(), "-o out --noprompt --flatten off --nothumbs in");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "Requested security handler was not found.")) << r.out;
  EXPECT_EQ(Count(r.out, "Error: "), 1) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/in/plain.svg"))) << r.out;
  EXPECT_FALSE(fs::exists(dir.File("out/in/unknown.svg"))) << r.out;
}

namespace {

// One page 200 points square: a cyan square, then a magenta square
// over part of it drawn with overprint on; `pdfx` adds the document
// information entry that marks a PDF/X file.
std::string OverprintDoc(bool pdfx) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
              "/Resources << /ExtGState << /OP 5 0 R >> >> >>");
  b.Stream(4, "", "1 0 0 0 k 20 20 120 120 re f /OP gs 0 1 0 0 k 60 60 120 120 re f");
  b.Object(5, "<< /Type /ExtGState /OP true /op true /OPM 1 >>");
  b.Object(6, "<< /GTS_PDFXConformance (PDF/X-1a:2001) >>");
  return b.FinishClassic(pdfx ? "/Root 1 0 R /Info 6 0 R" : "/Root 1 0 R");
}

// The width and height of a PNG file from its header; 0 and 0 when it is
// no PNG.
std::pair<int, int> PngSize(const std::string& data) {
  if (data.size() < 24 || data.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto word = [&](size_t at) {
    int v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

}  // namespace

// The flattening options reach the flattener: the overprint option decides
// whether overprinting content counts as complex in fast mode (always,
// never, or for PDF/X files), and the resolution sets the background
// image's size (a filled area 612 by 300 points at 72 and 144 dpi).
TEST(ConfigWiring, FlattenOptionsReachTheFlattener) {
  TempDir dir;
  dir.Write("op.pdf", OverprintDoc(false));
  dir.Write("opx.pdf", OverprintDoc(true));
  struct OverprintCase {
    const char* options;
    const char* file;
    bool flattened;
  } overprint[] = {
      {"--op off", "opx", false},
      {"--op on", "op", true},
      {"", "op", false},
      {"", "opx", true},
  };
  int i = 0;
  for (const OverprintCase& c : overprint) {
    SCOPED_TRACE(std::string(c.options) + " " + c.file);
    const std::string out = "op" + std::to_string(i++);
    const RunResult r =
        Dravik(dir.Path(), "-o " + out + " --nothumbs --flatten fast " + c.options + " " + c.file + ".pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string svg = TempDir::Read(dir.File(out + "/" + c.file + ".svg"));
    ASSERT_FALSE(svg.empty()) << r.out;
    EXPECT_EQ(Has(svg, "<image"), c.flattened) << svg;
  }

  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.Stream(4, "", "1 0 0 rg 0 50 612 300 re f");
  dir.Write("rect.pdf", b.FinishClassic("/Root 1 0 R"));
  for (const int dpi : {72, 144}) {
    SCOPED_TRACE(dpi);
    const std::string out = "dpi" + std::to_string(dpi);
    const RunResult r =
        Dravik(dir.Path(), "-o " + out + " --nothumbs --flatten simple -d " + std::to_string(dpi) + " rect.pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    std::string png;
    for (const auto& f : fs::directory_iterator(dir.File(out)))
      if (f.path().extension() == ".png") png = TempDir::Read(f.path().string());
    EXPECT_EQ(PngSize(png), std::make_pair(612 * dpi / 72, 300 * dpi / 72)) << r.out;
  }
}
