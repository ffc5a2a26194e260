// Pages exported as image files, each file decoded by an independent
// reader (Pillow); the format names, the encoder hints, tiles, raw rows,
// the background fills, the palette and bilevel reductions and the plate
// file names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ImageQuantizer.h"
#include "Filters/RasterExportHelpers.h"
#include "Filters/StdFile.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PDFDraw.h"
#include "support/TempDir.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::PDF;
using testing_support::TempDir;
using testing_support::ThrownMessage;

namespace {

// Runs a Python expression over the image `file` opened as `im` and gives
// what it prints.
std::string Pil(const std::string& file, const std::string& expr) {
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                          "print(" + expr + ")\" '" + file + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A 20 x 20 point page whose left half is red, drawn at 72 dpi.
test::OnePageDoc RedLeftHalf(const std::string& hints = "<< >>") {
  return test::MakePage({"1 0 0 rg 0 0 10 20 re f"}, "<<>>", {{10, hints}}, "/MediaBox [0 0 20 20]");
}

TEST(Export, FormatNames) {
  const struct {
    const char* name;
    Int32 code;
  } cases[] = {{"TIFF8", PDFDraw::e_tiff8}, {"tif8", PDFDraw::e_tiff8}, {"TIFF", PDFDraw::e_tiff},
               {"tif", PDFDraw::e_tiff},    {"PNG8", PDFDraw::e_png8},  {"png", PDFDraw::e_png},
               {"JPG", PDFDraw::e_jpeg},    {"jpeg", PDFDraw::e_jpeg},  {"BMP", PDFDraw::e_bmp},
               {"raw", PDFDraw::e_raw},     {"tiff8 ", -1},             {"Tiff", -1},
               {"", -1},                    {"GIF", -1}};
  for (const auto& c : cases) EXPECT_EQ(PDFDraw::FindExportFormat(c.name), c.code) << c.name;

  TempDir dir;
  test::OnePageDoc d = RedLeftHalf();
  PDFDraw draw(72);
  EXPECT_EQ(ThrownMessage([&] { draw.ExportToFile(Page(d.page), dir.File("x.tif"), "tiff8 "); }),
            "The specified file format is not supported.");
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.tif")));
}

TEST(Export, FormatCodesOfTheLookup) {
  const struct {
    const char* name;
    Int32 code;
  } cases[] = {{"png8", 0}, {"PNG8", 0}, {"PNG", 1}, {"png", 1}, {"jpg", 2}, {"JPEG", 2}, {"tiff", 4},
               {"TIF", 4},  {"tif", 4},  {"BMP", 5}, {"raw", 6}, {"TIFF", 7}, {"Tif", 7}, {"TIFF8", 7}};
  for (const auto& c : cases) EXPECT_EQ(Filters::LookupExportFormat(c.name), c.code) << c.name;
}

TEST(Export, FilesDecodeWithTheirKindAndPixels) {
  const struct {
    const char* format;
    const char* hints;
    const char* file;
    std::string mode;
    std::string left;   // pixel (3, 10) as Pillow reads it
    std::string right;  // pixel (15, 10)
  } cases[] = {
      {"PNG", "<< >>", "a.png", "RGB", "(255, 0, 0)", "(255, 255, 255)"},
      {"png", "<< /ColorSpace /Gray >>", "b.png", "L", "76", "255"},
      {"PNG", "<< /BPC 1 >>", "c.png", "1", "0", "255"},
      {"PNG8", "<< >>", "d.png", "P", "(255, 0, 0)", "(255, 255, 255)"},
      {"TIFF", "<< >>", "e.tif", "RGB", "(255, 0, 0)", "(255, 255, 255)"},
      {"tif", "<< /ColorSpace /Gray >>", "f.tif", "L", "76", "255"},
      {"TIFF", "<< /BPC 1 >>", "g.tif", "1", "0", "255"},
      {"TIFF8", "<< >>", "h.tif", "P", "(255, 0, 0)", "(255, 255, 255)"},
      {"TIFF", "<< /ColorSpace /CMYK >>", "i.tif", "CMYK", "(0, 255, 255, 0)", "(0, 0, 0, 0)"},
      {"BMP", "<< >>", "j.bmp", "RGB", "(255, 0, 0)", "(255, 255, 255)"},
      {"bmp", "<< /ColorSpace /Gray >>", "k.bmp", "RGB", "(76, 76, 76)", "(255, 255, 255)"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::OnePageDoc d = RedLeftHalf(c.hints);
    PDFDraw draw(72);
    draw.ExportToFile(Page(d.page), dir.File(c.file), c.format, d.doc->GetObj(10));
    const std::string rgb_of_palette = c.mode == "P" ? ".convert('RGB')" : "";
    EXPECT_EQ(Pil(dir.File(c.file), "im.mode, im.size"), c.mode + " (20, 20)");
    EXPECT_EQ(Pil(dir.File(c.file), "im" + rgb_of_palette + ".getpixel((3, 10))"), c.left);
    EXPECT_EQ(Pil(dir.File(c.file), "im" + rgb_of_palette + ".getpixel((15, 10))"), c.right);
  }
}

// One draw object exporting pages one after another: each JPEG is the
// file a fresh draw object writes (the buffer the last export cleared is
// drawn on again, also after a page of another size), and a draw after a
// JPEG export holds its page on the paper.
TEST(Export, JpegPagesInARowMatchFreshDraws) {
  using Bytes = std::vector<Byte>;
  const struct {
    const char* content;
    const char* box;
  } pages[] = {
      {"1 0 0 rg 0 0 10 20 re f", "/MediaBox [0 0 20 20]"},
      {"/GS1 gs 0 0 1 rg 2 2 30 16 re f 0 g 0 0 m 40 20 l S", "/MediaBox [0 0 40 20]"},
      {"0 1 0 rg 5 5 10 10 re f", "/MediaBox [0 0 20 20]"},
      {"1 0 0 rg 0 0 10 20 re f", "/MediaBox [0 0 20 20]"},
  };
  const std::string resources = "<< /ExtGState << /GS1 << /ca 0.5 >> >> >>";
  TempDir dir;
  const auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  PDFDraw kept(72);
  for (size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE(i);
    test::OnePageDoc d = test::MakePage({pages[i].content}, resources, {}, pages[i].box);
    PDFDraw fresh(72);
    fresh.ExportToFile(Page(d.page), dir.File("fresh.jpg"), "JPEG");
    kept.ExportToFile(Page(d.page), dir.File("kept.jpg"), "JPEG");
    const std::string want = bytes(dir.File("fresh.jpg"));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(bytes(dir.File("kept.jpg")), want);
  }
  // The kept object draws the first page again: red left, white paper right.
  test::OnePageDoc d = test::MakePage({pages[0].content}, resources, {}, pages[0].box);
  kept.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Byte* row = kept.GetBuffer() + 10 * kept.GetStride();
  EXPECT_EQ(Bytes(row + 3 * 4, row + 3 * 4 + 4), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(Bytes(row + 15 * 4, row + 15 * 4 + 4), (Bytes{255, 255, 255, 255}));
}

TEST(Export, JpegQualityIsClamped) {
  // The first luminance quantiser step: 80 at quality 10, 1 at 100.
  const struct {
    const char* hints;
    const char* first_step;
  } cases[] = {{"<< /Quality 5 >>", "80"}, {"<< /Quality 10 >>", "80"}, {"<< /Quality 150 >>", "1"},
               {"<< /Quality 100 >>", "1"}, {"<< >>", "13"}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hints);
    test::OnePageDoc d = RedLeftHalf(c.hints);
    PDFDraw draw(72);
    draw.ExportToFile(Page(d.page), dir.File("q.jpg"), "JPG", d.doc->GetObj(10));
    EXPECT_EQ(Pil(dir.File("q.jpg"), "im.format, im.mode, im.quantization[0][0]"),
              std::string("JPEG RGB ") + c.first_step);
  }
}

TEST(Export, RawRowsFollowEachOther) {
  // 5 x 3 points: RGB rows of 15 bytes (the buffer's row of 16 is cut).
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 1 3 re f"}, "<<>>", {{10, "<< /ColorSpace /Gray >>"}},
                                      "/MediaBox [0 0 5 3]");
  TempDir dir;
  PDFDraw draw(72);
  draw.ExportToFile(Page(d.page), dir.File("p.raw"), "RAW");
  const std::string rgb = TempDir::Read(dir.File("p.raw"));
  ASSERT_EQ(rgb.size(), 45u);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(rgb.substr(y * 15, 6), std::string("\xff\0\0\xff\xff\xff", 6)) << y;
    EXPECT_EQ(rgb.substr(y * 15 + 12, 3), "\xff\xff\xff") << y;
  }
  draw.ExportToFile(Page(d.page), dir.File("g.raw"), "raw", d.doc->GetObj(10));
  EXPECT_EQ(TempDir::Read(dir.File("g.raw")), std::string("\x4c\xff\xff\xff\xff", 5) + "\x4c\xff\xff\xff\xff" +
                                                  "\x4c\xff\xff\xff\xff");
}

TEST(Export, TilesNamedByRowAndColumn) {
  // 1000 x 1000 pixels in tiles of 300: 4 x 4 tiles, one digit.
  test::OnePageDoc d = test::MakePage({"0 0 1 rg 0 0 1000 1000 re f"}, "<<>>", {{10, "<< /TileSize 300 >>"}},
                                      "/MediaBox [0 0 1000 1000]");
  TempDir dir;
  PDFDraw draw(72);
  draw.ExportToFile(Page(d.page), dir.File("t.png"), "PNG", d.doc->GetObj(10));
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.png")));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const std::string f = dir.File("t_" + std::to_string(r) + "_" + std::to_string(c) + ".png");
      const int w = c == 3 ? 100 : 300, h = r == 3 ? 100 : 300;
      EXPECT_EQ(Pil(f, "im.size, im.getpixel((0, 0)), im.getpixel((im.size[0] - 1, im.size[1] - 1))"),
                "(" + std::to_string(w) + ", " + std::to_string(h) + ") (0, 0, 255) (0, 0, 255)")
          << f;
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 16);
  // The settings come back: the whole page again in one file.
  draw.ExportToFile(Page(d.page), dir.File("whole.png"), "PNG");
  EXPECT_EQ(Pil(dir.File("whole.png"), "im.size"), "(1000, 1000)");
  // 12 columns take two digits; a page that fits one tile is no tiling.
  EXPECT_EQ(PDFDraw::TileFileName("/out/page.png", 0, 11, 2), "/out/page_00_11.png");
  EXPECT_FALSE(draw.ExportTiles(Page(d.page), dir.File("u.png"), "PNG", 1000, 1000));
  EXPECT_TRUE(draw.ExportTiles(Page(d.page), dir.File("v.png"), "PNG", 84, 0));
  EXPECT_TRUE(std::filesystem::exists(dir.File("v_00_11.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("v_00_12.png")));
  EXPECT_EQ(Pil(dir.File("v_00_11.png"), "im.size"), "(76, 1000)");
}

// Runs a shell command and gives what it prints.
std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// 20 x 20 points: opaque red on x 0..5, blue at alpha 0.5 on x 10..15,
// nothing on x 15..20.
test::OnePageDoc RedAndHalfBlue(const std::string& hints = "<< >>") {
  return test::MakePage({"1 0 0 rg 0 0 5 20 re f /H gs 0 0 1 rg 10 0 5 20 re f"},
                        "<< /ExtGState << /H << /ca 0.5 >> >> >>", {{10, hints}}, "/MediaBox [0 0 20 20]");
}

TEST(Export, TransparentPagesKeepAlpha) {
  // Pixels (2, 10) red, (12, 10) half blue, (17, 10) untouched, as Pillow
  // reads them (it un-premultiplies a TIFF's associated alpha).
  const struct {
    const char* format;
    const char* hints;
    Byte bg_alpha;
    const char* file;
    std::string mode;
    std::string red, blue, untouched;
  } cases[] = {
      {"PNG", "<< >>", 0, "a.png", "RGBA", "(255, 0, 0, 255)", "(0, 0, 255, 128)", "(0, 0, 0, 0)"},
      {"png", "<< /ColorSpace /Gray >>", 0, "b.png", "LA", "(76, 255)", "(29, 128)", "(0, 0)"},
      {"PNG", "<< >>", 64, "c.png", "RGBA", "(255, 0, 0, 255)", "(51, 51, 255, 160)", "(255, 255, 255, 64)"},
      {"TIFF", "<< >>", 0, "d.tif", "RGBA", "(255, 0, 0, 255)", "(0, 0, 255, 128)", "(0, 0, 0, 0)"},
      // Opaque formats and kinds keep the opaque white paper.
      {"PNG8", "<< >>", 0, "e.png", "RGBA", "(255, 0, 0, 255)", "(127, 127, 255, 255)", "(255, 255, 255, 255)"},
      {"BMP", "<< >>", 0, "f.bmp", "RGB", "(255, 0, 0)", "(127, 127, 255)", "(255, 255, 255)"},
      {"PNG", "<< /BPC 1 >>", 0, "g.png", "1", "0", "255", "255"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::OnePageDoc d = RedAndHalfBlue(c.hints);
    PDFDraw draw(72);
    draw.SetPageTransparent(true);
    draw.SetBackgroundAlpha(c.bg_alpha);
    draw.ExportToFile(Page(d.page), dir.File(c.file), c.format, d.doc->GetObj(10));
    const std::string im = c.mode == "RGBA" && std::string(c.format) == "PNG8" ? "im.convert('RGBA')" : "im";
    EXPECT_EQ(Pil(dir.File(c.file), im + ".mode, im.size"), c.mode + " (20, 20)");
    EXPECT_EQ(Pil(dir.File(c.file), im + ".getpixel((2, 10))"), c.red);
    EXPECT_EQ(Pil(dir.File(c.file), im + ".getpixel((12, 10))"), c.blue);
    EXPECT_EQ(Pil(dir.File(c.file), im + ".getpixel((17, 10))"), c.untouched);
  }
}

TEST(Export, TransparentGreyTiffHoldsAssociatedAlpha) {
  // Pillow has no reader for grey with associated alpha: its samples are
  // read as they are stored (premultiplied), the tag through tiffinfo.
  TempDir dir;
  test::OnePageDoc d = RedAndHalfBlue("<< /ColorSpace /Gray >>");
  PDFDraw draw(72);
  draw.SetPageTransparent(true);
  draw.ExportToFile(Page(d.page), dir.File("g.tif"), "TIFF", d.doc->GetObj(10));
  const std::string info = Shell("tiffinfo '" + dir.File("g.tif") + "'");
  EXPECT_NE(info.find("Samples/Pixel: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Extra Samples: 1<assoc-alpha>"), std::string::npos) << info;
  const std::string as_stored = Shell(
      "/usr/bin/python3 -c \"import sys; from PIL import Image, TiffImagePlugin as T; "
      "T.OPEN_INFO[(b'II', 1, (1,), 1, (8, 8), (1,))] = ('LA', 'LA'); im = Image.open(sys.argv[1]); "
      "print([im.getpixel((x, 10)) for x in (2, 12, 17)])\" '" +
      dir.File("g.tif") + "'");
  EXPECT_EQ(as_stored, "[(76, 255), (15, 128), (0, 0)]\n");
}

TEST(Export, RawRowsOfATransparentPage) {
  // 4 bytes a pixel, straight alpha; grey 2 bytes.
  test::OnePageDoc d = test::MakePage({"/H gs 0 0 1 rg 0 0 1 2 re f"}, "<< /ExtGState << /H << /ca 0.5 >> >> >>",
                                      {{10, "<< /ColorSpace /Gray >>"}}, "/MediaBox [0 0 3 2]");
  TempDir dir;
  PDFDraw draw(72);
  draw.SetPageTransparent(true);
  draw.ExportToFile(Page(d.page), dir.File("c.raw"), "RAW");
  const std::string px("\0\0\xff\x80" "\0\0\0\0" "\0\0\0\0", 12);
  EXPECT_EQ(TempDir::Read(dir.File("c.raw")), px + px);
  draw.ExportToFile(Page(d.page), dir.File("g.raw"), "RAW", d.doc->GetObj(10));
  const std::string grey("\x1d\x80\0\0\0\0", 6);
  EXPECT_EQ(TempDir::Read(dir.File("g.raw")), grey + grey);
}

TEST(Export, CmykTiffKeepsTheInks) {
  // DeviceCMYK inks come out as given; a round trip through RGB would
  // lose the black and change the others.
  test::OnePageDoc d = test::MakePage({"0.2 0.4 0.6 0.1 k 0 0 10 20 re f"}, "<<>>",
                                      {{10, "<< /ColorSpace /CMYK >>"}}, "/MediaBox [0 0 20 20]");
  TempDir dir;
  PDFDraw draw(72);
  draw.ExportToFile(Page(d.page), dir.File("k.tif"), "TIFF", d.doc->GetObj(10));
  EXPECT_EQ(Pil(dir.File("k.tif"), "im.mode, im.getpixel((3, 10)), im.getpixel((15, 10))"),
            "CMYK (51, 102, 153, 26) (0, 0, 0, 0)");
}

// 20 x 20 points: cyan on x 0..5, the spot colour `spot` (yellow as its
// alternate) on x 10..15.
test::OnePageDoc CyanAndSpot(const std::string& spot, const std::string& hints = "<< /ColorSpace /Separation >>") {
  return test::MakePage({"1 0 0 0 k 0 0 5 20 re f /S cs 1 sc 10 0 5 20 re f"},
                        "<< /ColorSpace << /S [/Separation /" + spot +
                            " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>] >> >>",
                        {{10, hints}}, "/MediaBox [0 0 20 20]");
}

TEST(Export, SeparationsOfOneSpotColourAreSixPlates) {
  test::OnePageDoc d = CyanAndSpot("Gold");
  PDFDraw draw(72);
  draw.SetOverprint(0);
  const Common::Matrix2D m = draw.CalcDevMtx(Page(d.page));
  std::vector<std::vector<Byte>> buffers;
  const std::vector<PDFDraw::PlateImage> plates = draw.RenderSeparations(Page(d.page), m, buffers);
  const struct {
    const char* name;
    UInt32 color;
    Byte at_cyan, at_spot, untouched;  // x = 2, 12, 17
  } want[] = {{"Cyan", 0xFF, 255, 0, 0},         {"Magenta", 0xFF00, 0, 0, 0}, {"Yellow", 0xFF0000, 0, 0, 0},
              {"Black", 0xFF000000u, 0, 0, 0},   {"Alpha", 0, 255, 255, 0},    {"Gold", 0xFF0000, 0, 255, 0}};
  ASSERT_EQ(plates.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(want[i].name);
    const PDFDraw::PlateImage& p = plates[i];
    EXPECT_EQ(p.name, want[i].name);
    EXPECT_EQ(p.color, want[i].color);
    EXPECT_EQ(p.index, static_cast<Int32>(i));
    ASSERT_EQ(p.width, 20);
    ASSERT_EQ(p.height, 20);
    const Byte* row = p.data + 10 * p.stride;
    EXPECT_EQ(row[2 * p.components], want[i].at_cyan);
    EXPECT_EQ(row[12 * p.components], want[i].at_spot);
    EXPECT_EQ(row[17 * p.components], want[i].untouched);
  }
  // The process plates share one buffer with rows of 5 x 20 rounded to 16.
  EXPECT_EQ(plates[0].stride, 112);
  EXPECT_EQ(plates[4].data, plates[0].data + 4);
  // The overprint mode of the draw is back: the spot colour merges into
  // the composite through its alternate again.
  draw.DrawPage(Page(d.page), PDFDraw::e_cmyk);
  EXPECT_EQ(draw.GetBuffer()[10 * draw.GetStride() + 12 * 4 + 2], 255);
}

TEST(Export, SpotPlatesAtPartialOpacity) {
  // The plates hold the ink where the page is covered, beside the Alpha
  // plate that says how much: a spot fill at opacity 0.6 leaves its full
  // tint (255, or 127 for a half tint) under alpha 153, as a cyan fill of
  // that opacity does on its process plate, painted directly, through a
  // group of that opacity or from a pattern cell.
  const std::string spot =
      "/S [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>]";
  const std::string form = test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency >> "
                                      "/Resources << /ColorSpace << " + spot + " >> >>",
                                      "/S cs 1 sc 10 0 5 20 re f");
  const auto cell = [&](const std::string& content) {
    return test::StreamBody("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
                            "/YStep 20 /Resources << /ColorSpace << " + spot + " >> /ExtGState << /G << /ca 0.6 >> >> >>",
                            content);
  };
  const struct {
    const char* content;
    Byte expected, alpha;
  } cases[] = {{"/G gs 1 0 0 0 k 0 0 5 20 re f /G gs /S cs 1 sc 10 0 5 20 re f", 255, 153},
               {"/G gs /S cs 0.5 sc 10 0 5 20 re f", 127, 153},
               {"/G gs /Fm1 Do", 255, 153},
               {"/Fm1 Do", 255, 255},
               {"/Pattern cs /P1 scn 10 0 5 20 re f", 255, 255},
               {"/Pattern cs /P2 scn 10 0 5 20 re f", 255, 153}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    test::OnePageDoc d = test::MakePage(
        {c.content},
        "<< /ColorSpace << " + spot + " >> /ExtGState << /G << /ca 0.6 >> >> /XObject << /Fm1 10 0 R >> "
        "/Pattern << /P1 11 0 R /P2 12 0 R >> >>",
        {{10, form}, {11, cell("/S cs 1 sc 0 0 20 20 re f")}, {12, cell("/G gs /S cs 1 sc 0 0 20 20 re f")}},
        "/MediaBox [0 0 20 20]");
    PDFDraw draw(72);
    draw.SetOverprint(0);
    std::vector<std::vector<Byte>> buffers;
    const std::vector<PDFDraw::PlateImage> plates =
        draw.RenderSeparations(Page(d.page), draw.CalcDevMtx(Page(d.page)), buffers);
    ASSERT_EQ(plates.size(), 6u);
    const PDFDraw::PlateImage& gold = plates[5];
    ASSERT_EQ(gold.name, "Gold");
    const Byte* row = gold.data + 10 * gold.stride;
    EXPECT_NEAR(row[12 * gold.components], c.expected, 1);
    EXPECT_EQ(row[17 * gold.components], 0);
    // The alpha plate says how much of the page is covered there.
    const Byte* alpha = plates[4].data + 10 * plates[4].stride;
    EXPECT_NEAR(alpha[12 * plates[4].components], c.alpha, 1);
    const Byte* cyan = plates[0].data + 10 * plates[0].stride;
    if (cyan[2 * plates[0].components] != 0) EXPECT_EQ(cyan[2 * plates[0].components], row[12 * gold.components]);
  }
}

TEST(Export, SeparatedTiffNamesItsInks) {
  TempDir dir;
  test::OnePageDoc d = CyanAndSpot("Gold");
  PDFDraw draw(144);
  draw.ExportToFile(Page(d.page), dir.File("s.tif"), "tif", d.doc->GetObj(10));
  const std::string info = Shell("tiffinfo '" + dir.File("s.tif") + "'");
  // libtiff's reader counts four colour channels in any separated image
  // and warns about the fifth ink; the tags themselves are as written.
  for (const char* line : {"Image Width: 40 Image Length: 40", "Samples/Pixel: 6", "Photometric Interpretation: separated",
                           "Ink Names: Cyan, Magenta, Yellow, Black, Gold", "NumberOfInks: 5", "Extra Samples: ",
                           "<unassoc-alpha", "Resolution: 144, 144 pixels/inch"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  // The page-transparent flag is back: the next page is opaque RGB.
  draw.ExportToFile(Page(d.page), dir.File("after.png"), "PNG");
  EXPECT_EQ(Pil(dir.File("after.png"), "im.mode"), "RGB");
}

TEST(Export, PlateFilesOnePerPlateInsideTheFolder) {
  TempDir dir;
  // The spot name "../Gold" may not lead out of the folder.
  test::OnePageDoc d = CyanAndSpot("#2E#2E#2FGold", "<< /ColorSpace /Separation /Quality 100 >>");
  PDFDraw draw(72);
  const struct {
    const char* format;
    const char* ext;
    std::string mode;
  } cases[] = {{"PNG", "PNG", "L"}, {"jpg", "jpg", "L"}, {"BMP", "BMP", "RGB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string sub = dir.File(c.ext);
    std::filesystem::create_directory(sub);
    draw.ExportToFile(Page(d.page), sub + "/p.pdf", c.format, d.doc->GetObj(10));
    const struct {
      const char* plate;
      int at_cyan, at_spot, untouched;
    } want[] = {{"Cyan", 255, 0, 0},  {"Magenta", 0, 0, 0},   {"Yellow", 0, 0, 0},
                {"Black", 0, 0, 0},   {"Alpha", 255, 255, 0}, {"Gold", 0, 255, 0}};
    for (const auto& w : want) {
      const std::string f = sub + "/p_" + w.plate + "." + c.ext;
      SCOPED_TRACE(f);
      const std::string grey = c.mode == "L" ? "im" : "im.convert('L')";
      EXPECT_EQ(Pil(f, "im.mode, im.size"), c.mode + " (20, 20)");
      // JPEG is lossy even at quality 100: within a few levels.
      const std::string got = Pil(f, "' '.join(str(" + grey + ".getpixel((x, 10))) for x in (2, 12, 17))");
      int a = -1, b = -1, e = -1;
      ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %d", &a, &b, &e), 3) << got;
      EXPECT_NEAR(a, w.at_cyan, 3);
      EXPECT_NEAR(b, w.at_spot, 3);
      EXPECT_NEAR(e, w.untouched, 3);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), {}), 6);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

TEST(Export, PlateFilesOfNamesThatReduceAlikeAreKept) {
  // "Go/ld" and "Gold" both reduce to "Gold": the later plate keeps its
  // own file.
  test::OnePageDoc d = test::MakePage(
      {"/A cs 1 sc 0 0 5 20 re f /B cs 1 sc 10 0 5 20 re f"},
      "<< /ColorSpace << /A [/Separation /Go#2Fld /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] "
      "/B [/Separation /Gold /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >> >>",
      {{10, "<< /ColorSpace /Separation >>"}}, "/MediaBox [0 0 20 20]");
  TempDir dir;
  PDFDraw draw(72);
  draw.ExportToFile(Page(d.page), dir.File("p.png"), "png", d.doc->GetObj(10));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 7);
  EXPECT_EQ(Pil(dir.File("p_Gold.png"), "im.getpixel((2, 10)), im.getpixel((12, 10))"), "255 0");
  EXPECT_EQ(Pil(dir.File("p_Gold_6.png"), "im.getpixel((2, 10)), im.getpixel((12, 10))"), "0 255");
}

TEST(Export, SeparationsOnlyAsTiffOrPlateFiles) {
  TempDir dir;
  test::OnePageDoc d = CyanAndSpot("Gold");
  PDFDraw draw(72);
  for (const char* format : {"PNG8", "TIFF8", "RAW"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(ThrownMessage([&] { draw.ExportToFile(Page(d.page), dir.File("s.img"), format, d.doc->GetObj(10)); }),
              "Separations can only be exported in tiff format");
    EXPECT_FALSE(std::filesystem::exists(dir.File("s.img")));
  }
  // Export into a stream has no plate files: only TIFF.
  Filters::StdFile file(dir.File("s.png"), Filters::StdFile::e_write_mode, 4096);
  EXPECT_EQ(ThrownMessage([&] { draw.Export(Page(d.page), file, "PNG", d.doc->GetObj(10)); }),
            "Separations can only be exported in tiff format");
  // Aborted: no plate file is written.
  const Byte abort = 1;
  draw.SetAbort(&abort);
  draw.ExportToFile(Page(d.page), dir.File("q.png"), "PNG", d.doc->GetObj(10));
  EXPECT_FALSE(std::filesystem::exists(dir.File("q_Cyan.png")));
}

TEST(Export, AbortWritesNothing) {
  test::OnePageDoc d = RedLeftHalf();
  TempDir dir;
  PDFDraw draw(72);
  const Byte abort = 1;
  draw.SetAbort(&abort);
  Filters::StdFile file(dir.File("a.png"), Filters::StdFile::e_write_mode, 4096);
  EXPECT_FALSE(draw.Export(Page(d.page), file, "PNG"));
  file.Flush();
  EXPECT_EQ(TempDir::Read(dir.File("a.png")).size(), 0u);
}

TEST(Export, BackgroundFills) {
  const Byte colour[4] = {255, 0, 0, 128};
  const struct {
    bool transparent, premultiply, opaque;
    std::vector<Byte> pixel;
  } cases[] = {{true, true, false, {0, 0, 128, 128}},
               {true, false, false, {0, 0, 255, 128}},
               {true, true, true, {0, 0, 255, 255}},
               {false, true, false, {0, 0, 255, 255}}};
  for (const auto& c : cases) {
    std::vector<Byte> buf(2 * 8 + 8, 7);  // 2 x 2 pixels, rows of 12 bytes
    PDFDraw::FillBGRABackground(buf.data(), 2, 2, 12, colour, c.transparent, c.premultiply, c.opaque);
    EXPECT_EQ(std::vector<Byte>(buf.begin() + 16, buf.begin() + 20), c.pixel);
    EXPECT_EQ(buf[8], 7);  // the row's filler stays
  }
  const Byte clear[4] = {10, 20, 30, 0};
  std::vector<Byte> buf(8, 7);
  PDFDraw::FillBGRABackground(buf.data(), 2, 1, 8, clear, true, true, false);
  EXPECT_EQ(buf, std::vector<Byte>(8, 0));

  EXPECT_EQ(PDFDraw::CMYKAStride(3), 16);
  EXPECT_EQ(PDFDraw::CMYKAStride(4), 20);
  std::vector<Byte> cmyka(16, 7);
  const Byte white[3] = {255, 255, 255};
  PDFDraw::FillCMYKABackground(cmyka.data(), 3, 1, 16, white);
  EXPECT_EQ(cmyka, (std::vector<Byte>{0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 7}));
  const Byte red[3] = {255, 0, 0};
  PDFDraw::FillCMYKABackground(cmyka.data(), 1, 1, 16, red);
  EXPECT_EQ(std::vector<Byte>(cmyka.begin(), cmyka.begin() + 5), (std::vector<Byte>{0, 255, 255, 0, 255}));
}

TEST(Export, GreyOfBgr) {
  EXPECT_EQ(PDFDraw::GreyOfBGR(0, 0, 255), 76);
  EXPECT_EQ(PDFDraw::GreyOfBGR(0, 255, 0), 150);
  EXPECT_EQ(PDFDraw::GreyOfBGR(255, 0, 0), 29);
  EXPECT_EQ(PDFDraw::GreyOfBGR(255, 255, 255), 255);
  EXPECT_EQ(PDFDraw::GreyOfBGR(0, 0, 0), 0);
}

TEST(Export, QuantizerAndBilevel) {
  ImageQuantizer q;
  EXPECT_EQ(ThrownMessage([&] { q.GetPalCount(); }), "No output image is available.  Its dimensions may be too large.");
  // Two colours, 3 x 2 pixels.
  const std::vector<Byte> rgba = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255,
                                  0,   0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  q.Convert(rgba.data(), 3, 2, 12, false);
  ASSERT_GE(q.GetPalCount(), 2);
  ASSERT_LE(q.GetPalCount(), 256);
  ASSERT_EQ(q.GetIndexes().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const Byte* e = q.GetPalEntry(q.GetIndexes()[i]);
    EXPECT_NEAR(e[0], rgba[4 * i], 16) << i;
    EXPECT_NEAR(e[2], rgba[4 * i + 2], 16) << i;
  }
  EXPECT_EQ(ThrownMessage([&] { q.Convert(rgba.data(), 0, 2, 0, false); }),
            "Failed to create output image.  Its dimensions may be too large.");
  EXPECT_EQ(q.GetIndexes().size(), 6u);  // the previous result stays

  // Grey 0 and 255 without dithering: clear bits for black, set for white.
  const std::vector<Byte> grey = {0, 255, 255, 0, 0, 0, 255, 255, 0, 0, 0, 0};
  Filters::PixPtr bits = Filters::ConvertToBilevel(grey.data(), 8, 1, 12, false);
  const Filters::PixRows rows = Filters::GetPixRows(bits);
  ASSERT_EQ(rows.width, 8);
  EXPECT_EQ(rows.data[0], 0x63);  // 0110 0011
  EXPECT_EQ(Filters::GetPaletteSize(bits), 0);
  Filters::PixPtr pal = Filters::QuantizeToColormap(rgba.data(), 3, 2, 12, false);
  EXPECT_GE(Filters::GetPaletteSize(pal), 2);
  EXPECT_EQ(Filters::GetPaletteSize(Filters::PixPtr()), 0);
}

TEST(Export, PlateFileNamesStayInTheFolder) {
  const struct {
    const char* colorant;
    const char* file;
  } cases[] = {{"Cyan", "/out/p_Cyan.png"},
               {"PANTONE 185 C", "/out/p_PANTONE 185 C.png"},
               {"../../etc/passwd", "/out/p_etcpasswd.png"},
               {".hidden", "/out/p_hidden.png"},
               {"/", "/out/p_6.png"},
               {"..", "/out/p_6.png"},
               {"a\x01\nb", "/out/p_ab.png"},
               {"", "/out/p_6.png"}};
  for (const auto& c : cases)
    EXPECT_EQ(PDFDraw::PlateFileName("/out/p.pdf", c.colorant, 6, "png"), c.file) << c.colorant;
}

}  // namespace
