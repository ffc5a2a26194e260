// Thumbnails: their pixel sizes from the page as shown, the JPEG file
// beside the page (decoded by Pillow), the table entry the XML wrapper
// reads, the failures that record nothing, and overprint in the thumbnails
// of PDF/X documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Common/RefCountedObject.h"
#include "Filters/FilterReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Objects.h"
#include "converter/FlattenPages.h"
#include "PDF/ReaderTestUtil.h"
#include "converter/ConverterState.h"
#include "converter/ThumbnailWriter.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::dravik;
using testing_support::TempDir;

namespace {

std::string ImageSize(const std::string& file) {
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                          "print(im.format, im.size[0], im.size[1])\" '" + file + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void Collect(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

TEST(Thumbnail, Sizes) {
  const struct {
    double w, h;
    bool keep;
    Int32 tw, th;
  } cases[] = {{612, 792, true, 310, 400},   {792, 612, true, 400, 310}, {612, 792, false, 400, 400},
               {500, 500, true, 400, 400},   {100.9, 50.2, true, 400, 200}, {0.9, 50, true, 0, 0},
               {0.5, 0.7, true, 0, 0},       {0.5, 0.7, false, 400, 400}, {-612, 792, true, 310, 400}};
  for (const auto& c : cases) {
    Int32 w = -1, h = -1;
    const bool ok = ThumbnailSize(c.w, c.h, 400, c.keep, w, h);
    EXPECT_EQ(ok, c.tw != 0) << c.w << " x " << c.h;
    EXPECT_EQ(w, c.tw) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.th) << c.w << " x " << c.h;
  }
}

TEST(Thumbnail, WrittenAsShownAndRecorded) {
  const struct {
    const char* page_extra;
    bool keep;
    const char* suffix;
    const char* decoded;
  } cases[] = {{"/MediaBox [0 0 612 792]", true, "_1", "JPEG 310 400"},
               {"/MediaBox [0 0 612 792] /Rotate 90", true, "_2", "JPEG 400 310"},
               {"/MediaBox [0 0 612 792]", false, "_3", "JPEG 400 400"},
               {"/MediaBox [0 0 100.9 50.2]", true, "_4", "JPEG 400 200"}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_extra);
    PDF::test::OnePageDoc d = PDF::test::MakePage({"0 0 1 rg 0 0 50 50 re f"}, "<<>>", {}, c.page_extra);
    ConverterState state;
    std::vector<std::string> messages;
    state.SetMessageFunction(Collect, &messages);
    state.SetOutput(dir.Path(), std::string("t"));
    const std::string path = WriteThumbnail(state, PDF::Page(d.page), c.suffix, 400, c.keep);
    EXPECT_EQ(path, dir.File(std::string("t") + c.suffix + "_thumb.jpg"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ImageSize(path), c.decoded);
    ASSERT_EQ(state.GetThumbnailTable().size(), 1u);
    const PageEntry& e = state.GetThumbnailTable().begin()->second;
    EXPECT_EQ(e.file_name, std::string("t") + c.suffix + "_thumb.jpg");
    EXPECT_EQ(std::to_string(int(e.width)) + " " + std::to_string(int(e.height)),
              std::string(c.decoded).substr(5));
  }
}

TEST(Thumbnail, FailuresRecordNothing) {
  TempDir dir;
  const struct {
    const char* page_extra;
    std::string folder;
    std::string message;
  } cases[] = {{"/MediaBox [0 0 0.5 0.5]", dir.Path(), "Error: The page is too small for a thumbnail."},
               {"/MediaBox [0 0 612 792]", dir.File("missing/folder"), "Error: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_extra);
    PDF::test::OnePageDoc d = PDF::test::MakePage({"0 0 1 rg 0 0 50 50 re f"}, "<<>>", {}, c.page_extra);
    ConverterState state;
    std::vector<std::string> messages;
    state.SetMessageFunction(Collect, &messages);
    state.SetOutput(c.folder, std::string("z"));
    EXPECT_EQ(WriteThumbnail(state, PDF::Page(d.page), "", 400, true), "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
    EXPECT_TRUE(state.GetThumbnailTable().empty());
    EXPECT_FALSE(std::filesystem::exists(c.folder + "/z_thumb.jpg"));
  }
}

// The R, G, B of the thumbnail's centre pixel, decoded by Pillow.
std::string CentrePixel(const std::string& file) {
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                          "print(*im.getpixel((im.size[0] // 2, im.size[1] // 2)))\" '" + file + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(Thumbnail, PdfXDocumentsSimulateOverprint) {
  // Cyan, then magenta with fill overprint and mode 1 over it: simulated,
  // the inks mix to blue; without simulation magenta knocks cyan out.
  TempDir dir;
  for (const bool pdfx : {true, false}) {
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /ExtGState << /G << /op true "
                "/OPM 1 >> >> >> /Contents 4 0 R >>");
    b.Stream(4, "", "1 0 0 0 k 0 0 100 100 re f /G gs 0 1 0 0 k 0 0 100 100 re f");
    b.Object(5, pdfx ? "<< /GTS_PDFXVersion (PDF/X-1:2001) >>" : "<< /Title (plain) >>");
    const std::string bytes = b.FinishClassic("/Root 1 0 R /Info 5 0 R");
    const std::string name = pdfx ? "x.pdf" : "plain.pdf";
    std::FILE* f = std::fopen(dir.File(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string cmd = "cd '" + dir.Path() + "' && " DRAVIK_PROGRAM " --flatten off --noxmldoc -o out " + name +
                            " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream rgb(CentrePixel(dir.File(std::string("out/") + (pdfx ? "x" : "plain") + "_thumb.jpg")));
    int r = -1, g = -1, bl = -1;
    rgb >> r >> g >> bl;
    SCOPED_TRACE(pdfx ? "PDF/X" : "plain");
    // Blue has little red; magenta has much.
    if (pdfx)
      EXPECT_LT(r, 100);
    else
      EXPECT_GT(r, 180);
    EXPECT_LT(g, 100);
    EXPECT_GT(bl, 100);
  }
}

// A stream's bytes after its filters (and their predictors).
std::string Decoded(SDF::Obj* s) {
  Filters::Filter::Ptr f = s->Resolve()->GetDecodedStream();
  std::string out;
  Filters::FilterReader r(*f);
  Byte buf[4096];
  for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

// RGB rows of a page drawn at `dpi`.
std::vector<Byte> DrawRGB(const PDF::Page& page, double dpi, Int32& w, Int32& h) {
  PDF::PDFDraw d(dpi);
  d.DrawPage(page, PDF::PDFDraw::e_rgb);
  w = d.GetOutputWidth();
  h = d.GetOutputHeight();
  std::vector<Byte> out;
  for (Int32 y = 0; y < h; ++y)
    out.insert(out.end(), d.GetBuffer() + y * d.GetStride(), d.GetBuffer() + y * d.GetStride() + 3 * w);
  return out;
}

TEST(Thumbnail, FlattenedPagesAreDrawnFromReducedBackgrounds) {
  // Stripes, a colour edge and text under a soft mask: what a small render
  // of the reduced copies must still show as the strips do, in place.
  std::string stripes;
  for (int y = 0; y < 792; y += 24) stripes += "0 " + std::to_string(y) + " 306 12 re ";
  const std::string content = "/SM gs 0 0 0 rg " + stripes + "f 0 0 1 rg 306 0 306 792 re f "
                              "BT /F1 60 Tf 1 1 0 rg 320 400 Td (Kept) Tj ET";
  // Grey stripes on paper alone: rows of runs of one byte.
  const std::string grey = "/SM gs 0 0 0 rg " + stripes + "f";
  const std::vector<std::string> extra = {
      "<< /SMask << /S /Luminosity /G 201 0 R >> >>",
      PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS "
                            "/DeviceGray >>",
                            "0.8 g 0 0 612 792 re f")};
  struct Case {
    const char* name;
    UInt32 reduced_pixels;
    UInt32 max_pixels;
    bool stand_in;
    UInt32 factor;  // of the copies: 1 stands for the strips' own pixels
    bool runs;      // the copies of factor 1 are run-length encoded
    const std::string* page_content;
  } cases[] = {
      {"one strip", 400, 10000000, true, 3, false, &content},
      {"many strips", 400, 612 * 2 * 40, true, 3, false, &content},
      // A half of flat blue is no runs of one byte: the pixels as they are.
      {"too few pixels to reduce by two", 700, 10000000, true, 1, false, &content},
      {"too few, many strips", 700, 612 * 2 * 40, true, 1, false, &content},
      {"too few, grey on paper", 700, 10000000, true, 1, true, &grey},
      {"too few, grey on paper, many strips", 700, 612 * 2 * 40, true, 1, true, &grey},
      {"off", 0, 10000000, false, 0, false, &content},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 "
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /ExtGState << /SM 200 0 R >> >> >>");
    pdf.Stream(4, "", *c.page_content);
    pdf.Object(200, extra[0]);
    pdf.Object(201, extra[1]);
    const std::string bytes = pdf.FinishClassic("/Root 1 0 R");
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), true)));
    FlattenSettings settings;
    settings.resolution = 144;
    settings.max_pixels = c.max_pixels;
    settings.reduced_pixels = c.reduced_pixels;
    ConverterState state;
    ASSERT_EQ(FlattenDocumentPages(doc, {1}, settings, {}, &state.m_row_filtered_images,
                                   &state.m_reduced_backgrounds),
              1);
    const PDF::Page page = doc.GetPage(1);
    const PDF::Page drawn = ReducedBackgroundPage(state, page);
    EXPECT_EQ(drawn.GetSDFObj() != page.GetSDFObj(), c.stand_in);
    // Made once per page.
    EXPECT_EQ(ReducedBackgroundPage(state, page).GetSDFObj(), drawn.GetSDFObj());
    if (!c.stand_in) continue;
    // Every strip the page draws has its copy in the stand-in's place.
    SDF::Obj* xo = drawn.GetSDFObj()->FindObj("Resources")->FindObj("XObject");
    size_t replaced = 0;
    for (auto it = xo->DictBegin(); it != xo->DictEnd(); ++it) {
      SDF::Obj* small = it->second;
      for (const auto& [strip, copy] : state.m_reduced_backgrounds) {
        if (copy != small) continue;
        ++replaced;
        if (c.factor == 1) {
          // The strip's pixels as they are, in an image of their own that
          // needs no inflating: run-length encoded, in a small part of
          // their size, where they are runs of one byte.
          ASSERT_TRUE(small->IsStream());
          SDF::Obj* filter = small->FindObj("Filter");
          const double raw =
              small->FindObj("Width")->GetNumber() * small->FindObj("Height")->GetNumber() * 3;
          if (c.runs) {
            ASSERT_TRUE(filter && filter->IsName());
            EXPECT_STREQ(filter->GetName(), "RunLengthDecode");
            EXPECT_LT(small->FindObj("Length")->GetNumber(), raw / 20);
          } else {
            EXPECT_EQ(filter, nullptr);
            EXPECT_EQ(small->FindObj("Length")->GetNumber(), raw);
          }
          EXPECT_EQ(small->FindObj("Width")->GetNumber(), strip->FindObj("Width")->GetNumber());
          EXPECT_EQ(small->FindObj("Height")->GetNumber(), strip->FindObj("Height")->GetNumber());
          // Sample for sample what the strip decodes to, rows repeated
          // from the one above (the stripes) included.
          const std::string samples = Decoded(small);
          EXPECT_EQ(samples.size(), size_t(small->FindObj("Width")->GetNumber() * 3 *
                                           small->FindObj("Height")->GetNumber()));
          EXPECT_TRUE(samples == Decoded(strip)) << "the copy's samples differ from the strip's";
          continue;
        }
        // 144 dpi over 612 points, reduced by floor(2 * 612 / 400) = 3.
        SDF::Obj* image = small->FindObj("Resources")->FindObj("XObject")->FindObj("R");
        EXPECT_EQ(image->FindObj("Width")->GetNumber(), 408);
        EXPECT_EQ(image->FindObj("Height")->GetNumber(), std::ceil(strip->FindObj("Height")->GetNumber() / 3));
      }
    }
    EXPECT_EQ(replaced, state.m_reduced_backgrounds.size());
    EXPECT_GE(replaced, c.max_pixels < 1000000 ? 10u : 1u);
    // At a thumbnail's scale (36 dpi, 396 pixels high) the reduced copies
    // draw as close to the page before flattening as the strips do.
    PDF::PDFDoc original(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), true)));
    Int32 w0, h0, w1, h1, w2, h2;
    const std::vector<Byte> ref = DrawRGB(original.GetPage(1), 36, w0, h0);
    const std::vector<Byte> a = DrawRGB(page, 36, w1, h1), b = DrawRGB(drawn, 36, w2, h2);
    ASSERT_EQ(w1, w0);
    ASSERT_EQ(h1, h0);
    ASSERT_EQ(w2, w0);
    ASSERT_EQ(h2, h0);
    auto mean_difference = [&](const std::vector<Byte>& x) {
      double total = 0;
      for (size_t i = 0; i < x.size(); ++i) total += std::abs(int(x[i]) - int(ref[i]));
      return total / static_cast<double>(x.size());
    };
    // The strips' own pixels draw exactly as the strips do.
    if (c.factor == 1) EXPECT_EQ(a, b);
    const double strips = mean_difference(a), copies = mean_difference(b);
    EXPECT_LT(copies, strips + 1.0) << strips;
    if (c.factor > 1) EXPECT_LT(copies, 4.0);
  }
}

}  // namespace
