// The page flattener: which pages it flattens in each mode, the page that
// replaces a flattened one, the background strips, and bad input that must
// stay bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Annot.h"
#include "PDF/ColorSpace.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/FlattenPageReader.h"
#include "PDF/GState.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "PDF/Optimizer/Flattener.h"
#include "PDF/Render/Images/ImageRenderer.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Objects.h"
#include "SDF/Stream.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "converter/FlattenPages.h"
#include "FlattenTestDocs.h"
#include "fuzz/FuzzSupport.h"
#include "support/TestData.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::test::MakeFlattenDoc;
using zel::PDF::test::PageSpec;
using zel::PDF::test::Repeat;
using zel::PDF::test::StreamBody;

namespace {

const std::string kShading =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
const std::string kMesh =
    StreamBody("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
               "/Decode [0 255 0 255 0 1 0 1 0 1]",
               std::string("\0\0\0\xff\0\0\0\xff\0\0\xff\0\0\0\xff\xff", 16) + std::string("\0", 1) +
                   std::string("\xff\xff\0\0\xff", 5));
const std::string kSoftMaskGS =
    "<< /SMask << /S /Luminosity /G 203 0 R >> >>";
const std::string kMaskGroup =
    StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>",
               "0.5 g 0 0 612 792 re f");

// Objects 200.. of the documents below: 200 axial shading, 201 mesh shading,
// 202 soft-mask ExtGState, 203 its group, 204 overprint ExtGState, 205 half
// opacity, 206 Multiply.
std::vector<std::string> Extra() {
  return {kShading, kMesh, kSoftMaskGS, kMaskGroup, "<< /OP true /op true /OPM 1 >>", "<< /ca 0.5 /CA 0.5 >>",
          "<< /BM /Multiply >>"};
}
const std::string kResources =
    "/Shading << /Sh0 200 0 R /Mesh 201 0 R >> /ExtGState << /SM 202 0 R /OP 204 0 R /Half 205 0 R /Mul 206 0 R >>";

bool Check(const std::string& content, UInt32 mode, Int32 overprint = 0, const std::string& entries = "") {
  PDFDoc doc = MakeFlattenDoc({{content, entries}}, kResources, Extra());
  Flattener f(doc);
  f.SetRuleFlags(mode).SetOverprint(overprint).SetDPI(140).SetMaximumImagePixels(10000000);
  return f.CheckFlatten(doc.GetPage(1));
}

}  // namespace

TEST(Flattener, PageCheckByModeAndContent) {
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET ";
  struct Case {
    const char* name;
    std::string content;
    bool simple, fast;
  } cases[] = {
      {"plain text", text, false, false},
      {"one rectangle", "10 10 100 100 re f", true, false},
      {"10,000 elements", Repeat("/P MP ", 10000), false, false},
      {"10,001 elements", Repeat("/P MP ", 10001), true, true},
      {"80 shadings", Repeat("/Sh0 sh ", 80), false, false},
      {"81 shadings", Repeat("/Sh0 sh ", 81), true, true},
      {"one soft mask", "/SM gs 10 10 100 100 re f", true, true},
      {"one mesh shading", "/Mesh sh", true, true},
      {"Multiply", "/Mul gs 10 10 100 100 re f", true, true},
      {"opacity only", "/Half gs " + text, false, false},
      {"overprint ignored when off", "/OP gs " + text, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.content, Flattener::kSimpleMode), c.simple);
    EXPECT_EQ(Check(c.content, Flattener::kFastMode), c.fast);
  }
}

TEST(Flattener, OnePageImageAloneIsLeftAsItIs) {
  // 2,000 × 1,000 RGB samples: 6,000,000 bytes outweigh a background of a
  // letter page at 140 dpi (5,497,800 bytes). The page check reads only the
  // image's dictionary.
  const std::string image =
      StreamBody("/Type /XObject /Subtype /Image /Width 2000 /Height 1000 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8",
                 "");
  const std::string place = "q 612 0 0 792 0 0 cm /Big Do Q ";
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET ";
  struct Case {
    const char* name;
    std::string content;
    bool simple, fast;
  } cases[] = {
      // A scanned page (its text invisible or over the image) is cheaper and
      // sharper as it is; with anything more drawn the data size decides.
      {"one large image", place, true, false},
      {"under invisible text", place + "3 Tr " + text, true, false},
      {"under visible text", place + text, true, false},
      {"and a rectangle", place + "0 0 1 1 re f", true, true},
      {"inside a clip", "0 0 300 300 re W n " + place, true, true},
      {"and a shading", place + "/Sh0 sh", true, true},
      {"drawn twice", place + place, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const UInt32 mode : {Flattener::kSimpleMode, Flattener::kFastMode}) {
      PDFDoc doc = MakeFlattenDoc({{c.content}}, "/XObject << /Big 200 0 R >> /Shading << /Sh0 201 0 R >>",
                                  {image, kShading});
      Flattener f(doc);
      f.SetRuleFlags(mode).SetDPI(140).SetMaximumImagePixels(10000000);
      EXPECT_EQ(f.CheckFlatten(doc.GetPage(1)), mode == Flattener::kSimpleMode ? c.simple : c.fast);
    }
  }
}

TEST(Flattener, OverprintModeTwoNeedsAPDFXDocument) {
  const std::string content = "/OP gs 0 0 10 10 re f";
  auto run = [&](Int32 mode, const std::string& trailer) {
    PDFDoc doc = MakeFlattenDoc({{content}}, kResources,
                                {kShading, kMesh, kSoftMaskGS, kMaskGroup, "<< /OP true /op true >>", "<< >>", "<< >>",
                                 "<< /GTS_PDFXConformance (PDF/X-1a:2001) >>"},
                                trailer);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetOverprint(mode);
    f.ProcessPage(1);
    return f.GetDecisions().at(0) != 0;
  };
  EXPECT_FALSE(run(2, ""));
  EXPECT_TRUE(run(2, "/Info 207 0 R"));
  EXPECT_TRUE(run(1, ""));
  EXPECT_FALSE(run(0, "/Info 207 0 R"));
}

TEST(Flattener, EmptyAndHugePageBoxes) {
  EXPECT_FALSE(Check("/SM gs 10 10 100 100 re f", Flattener::kFastMode, 0, "/MediaBox [0 0 0 0]"));
  EXPECT_FALSE(Check("/SM gs 10 10 100 100 re f", Flattener::kFastMode, 0, "/MediaBox [0 0 612 792] /CropBox [700 0 800 10]"));
  {
    PDFDoc doc = MakeFlattenDoc({{"/SM gs 10 10 100 100 re f", "/MediaBox [0 0 0 0]"}}, kResources, Extra());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode);
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), 0);
    ASSERT_EQ(f.GetFailures().size(), 1u);
    EXPECT_EQ(f.GetFailures()[0].second, "The page box is empty; the page is not flattened.");
  }
  // A 200 x 200 inch page: the background covers what is drawn only.
  PDFDoc doc = MakeFlattenDoc({{"/SM gs 10 10 100 100 re f", "/MediaBox [0 0 14400 14400]"}}, kResources, Extra());
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetDPI(140).SetMaximumImagePixels(10000000);
  f.Process();
  EXPECT_EQ(f.GetDecisions().at(0), 1);
  ASSERT_EQ(f.GetLastImages().size(), 1u);
  const Common::Rect r = f.GetLastImages()[0].second;
  EXPECT_NEAR(r.x1, 10, 1);
  EXPECT_NEAR(r.x2, 110, 1);
}

TEST(Flattener, SettersFollowTheLevelsAndModeWords) {
  PDFDoc doc = MakeFlattenDoc({{""}});
  Flattener f(doc);
  double t1, t2, t3;
  f.GetThresholds(t1, t2, t3);
  EXPECT_EQ(t1, 0.15);
  EXPECT_EQ(t2, 0.1);
  EXPECT_EQ(t3, 150);
  f.SetThreshold(4).SetThreshold(7);
  f.GetThresholds(t1, t2, t3);
  EXPECT_EQ(t3, 400000000);
  f.SetOverprint(5);
  EXPECT_EQ(f.GetOverprint(), 0);
  f.SetRuleFlags(0xFFFF);
  EXPECT_EQ(f.GetRuleFlags(), 0x1FFu);
  f.SetDPI(140.9).SetMaximumImagePixels(10000000.7).DisableDocumentPass();
  EXPECT_EQ(f.GetRasterSettings().resolution, 140u);
  EXPECT_EQ(f.GetRasterSettings().max_image_pixels, 10000000u);
  EXPECT_FALSE(f.GetDocumentPass());
  // Image costs saturate and reject bad figures.
  EXPECT_EQ(Flattener::ImageCost(-1, 10, 8, 3), 0u);
  EXPECT_EQ(Flattener::ImageCost(std::nan(""), 10, 8, 3), 0u);
  EXPECT_EQ(Flattener::ImageCost(1e12, 1e12, 8, 3), UINT64_MAX);
  EXPECT_EQ(Flattener::ImageCost(100, 10, 8, 3), 3000u);
}

namespace {

struct TextRun {
  std::string text;
  Int32 mode;
};

// The text runs and the number of image XObjects the page draws.
void ReadPage(const Page& page, std::vector<TextRun>& texts, int& images) {
  images = 0;
  ElementReader r;
  r.Begin(page.GetSDFObj(), nullptr);
  std::function<void()> level = [&] {
    while (Element* e = r.Next()) {
      if (e->GetType() == Element::e_text) {
        texts.push_back({std::string(reinterpret_cast<const char*>(e->GetTextData()),
                                     static_cast<size_t>(e->GetTextDataSize())),
                         e->GetGState()->GetTextRenderMode()});
      } else if (e->GetType() == Element::e_image) {
        ++images;
      } else if (e->GetType() == Element::e_form) {
        r.FormBegin();
        level();
        r.End();
      }
    }
  };
  level();
  r.End();
}

}  // namespace

TEST(Flattener, ReplacedPageKeepsNumberParentAnnotationsRotationAndBoxes) {
  const std::string content =
      "BT /F1 12 Tf 100 500 Td (Under) Tj ET q /SM gs 50 450 300 100 re f Q "
      "BT /F1 12 Tf 100 300 Td (Kept) Tj ET";
  PDFDoc doc = MakeFlattenDoc(
      {{content, "/Rotate 90 /CropBox [20 20 600 780] /TrimBox [0 0 612 700] /Annots [300 0 R]"}}, kResources,
      Extra());
  SDF::Obj* annots_before = doc.GetPage(1).GetSDFObj()->FindObj("Annots");
  ASSERT_TRUE(annots_before);
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72);
  f.Process();
  ASSERT_EQ(f.GetDecisions().at(0), 1);
  Page page = doc.GetPage(1);
  SDF::Obj* obj = page.GetSDFObj();
  EXPECT_EQ(obj->GetObjNum(), 10u);
  EXPECT_EQ(page.GetRotation(), Page::e_90);
  EXPECT_EQ(obj->FindObj("Parent")->GetObjNum(), 2u);
  ASSERT_TRUE(obj->FindObj("Annots"));
  EXPECT_EQ(obj->FindObj("Annots")->IsArray(), true);
  const Common::Rect media = page.GetMediaBox();
  EXPECT_EQ(media.x1, 20);
  EXPECT_EQ(media.y2, 780);
  const Common::Rect trim = page.GetBox(Page::e_trim);
  EXPECT_EQ(trim.x1, 20);
  EXPECT_EQ(trim.y2, 700);
  SDF::Obj* group = obj->FindObj("Group");
  ASSERT_TRUE(group && group->IsDict());
  EXPECT_STREQ(group->FindObj("S")->GetName(), "Transparency");

  std::vector<TextRun> texts;
  int images = 0;
  ReadPage(page, texts, images);
  EXPECT_GE(images, 1);
  ASSERT_EQ(texts.size(), 2u);
  // Text under the soft-masked rectangle went into the background and is
  // written again invisibly; the other text stays as it was.
  EXPECT_EQ(texts[0].text, "Under");
  EXPECT_EQ(texts[0].mode, 3);
  EXPECT_EQ(texts[1].text, "Kept");
  EXPECT_EQ(texts[1].mode, 0);
}

TEST(Flattener, TextOnlyPagesAreLeftAsTheyWere) {
  PDFDoc doc = MakeFlattenDoc({{"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "/Rotate 90"}});
  SDF::Obj* contents = doc.GetPage(1).GetSDFObj()->FindObj("Contents");
  Flattener f(doc);
  f.SetRuleFlags(0x1FF);
  f.ProcessPage(0);
  EXPECT_EQ(f.GetDecisions().at(0), 0);
  EXPECT_EQ(doc.GetPage(1).GetSDFObj()->FindObj("Contents"), contents);
  EXPECT_EQ(doc.GetPage(1).GetRotation(), Page::e_90);
}

TEST(Flattener, BackgroundStripsOverlapByThreeRowsUnderThePixelLimit) {
  PDFDoc doc = MakeFlattenDoc({{"/SM gs 0 0 612 792 re f"}}, kResources, Extra());
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetDPI(72).SetMaximumImagePixels(612 * 100);
  f.Process();
  const auto& images = f.GetLastImages();
  ASSERT_EQ(images.size(), 9u);
  for (size_t i = 0; i + 1 < images.size(); ++i) {
    EXPECT_NEAR(images[i + 1].second.y2 - images[i].second.y1, 3.0, 1e-9) << i;
    SDF::Obj* im = images[i].first;
    EXPECT_LE(im->FindObj("Width")->GetNumber() * im->FindObj("Height")->GetNumber(), 612 * 100);
    EXPECT_STREQ(im->FindObj("Filter")->GetName(), "FlateDecode");
  }
  EXPECT_NEAR(images.front().second.y2, 792, 1e-9);
  EXPECT_NEAR(images.back().second.y1, 0, 1e-9);
  // Each strip is listed as data of whole PNG rows.
  EXPECT_EQ(f.GetRowFilteredImages().size(), images.size());
  for (const auto& [image, rect] : images) EXPECT_EQ(f.GetRowFilteredImages().count(image), 1u);
}

TEST(Flattener, TooSmallPixelLimitLeavesThePageAndSaysWhy) {
  PDFDoc doc = MakeFlattenDoc({{"/SM gs 0 0 612 792 re f"}}, kResources, Extra());
  SDF::Obj* contents = doc.GetPage(1).GetSDFObj()->FindObj("Contents");
  std::vector<std::string> reasons;
  dravik::FlattenSettings s;
  s.max_pixels = 3000;
  const Int32 replaced = dravik::FlattenDocumentPages(
      doc, {1}, s, [&](Int32 page, const std::string& why) { reasons.push_back(std::to_string(page) + why); });
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(reasons, (std::vector<std::string>{"1Error: Max Image Pixels setting is too small."}));
  EXPECT_EQ(doc.GetPage(1).GetSDFObj()->FindObj("Contents"), contents);
  EXPECT_FALSE(doc.GetPage(1).GetSDFObj()->FindObj("Group"));
}

TEST(Flattener, SelectedPagesOnlyAreChecked) {
  const PageSpec p{"10 10 100 100 re f BT /F1 12 Tf 72 700 Td (Hi) Tj ET"};
  PDFDoc doc = MakeFlattenDoc({p, p, p, p});
  dravik::FlattenSettings s;
  s.mode = dravik::FlattenMode::e_simple;
  std::set<SDF::Obj*> strips;
  EXPECT_EQ(dravik::FlattenDocumentPages(doc, {1, 3}, s, {}, &strips), 2);
  // Every page's strips are gathered, not only the last page's.
  EXPECT_GE(strips.size(), 2u);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(doc.GetPage(n).GetSDFObj()->FindObj("Group") != nullptr, n % 2 == 1) << n;
  s.mode = dravik::FlattenMode::e_off;
  PDFDoc other = MakeFlattenDoc({p});
  EXPECT_EQ(dravik::FlattenDocumentPages(other, {1}, s), 0);
}

// A page tree whose /Count claims pages it does not hold: the page walk
// visits the pages there are, a missing page asked for is one failure, and
// neither time nor the decision list follows the claim.
TEST(Flattener, ThePageWalkFollowsThePagesHeldNotTheDeclaredCount) {
  const PageSpec blended{"/Mul gs 0 0 1 rg 10 10 100 100 re f BT /F1 12 Tf 72 700 Td (Kept) Tj ET"};
  struct Case {
    const char* name;
    double count;
    std::vector<Byte> decisions;  // of Process
  } cases[] = {
      {"largest count", 2147483647.0, {1, 1}},
      {"count past 32 bits", 1099511627776.0, {1, 1}},
      {"one more than held", 3, {1, 1}},
      // A count below zero holds nothing: every walk of the tree is empty.
      {"negative count", -1, {}},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakeFlattenDoc({blended, blended}, kResources, Extra());
    doc.GetRoot()->FindObj("Pages")->PutNew<SDF::Number>("Count", c.count);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72);
    f.Process();
    EXPECT_EQ(f.GetDecisions(), c.decisions);
    EXPECT_TRUE(f.GetFailures().empty());
    for (const Int32 missing : {3, 2147483647}) {
      f.ProcessPage(missing);
      EXPECT_TRUE(f.GetDecisions().empty());
      EXPECT_EQ(f.GetFailures(), (std::vector<std::pair<Int32, std::string>>{
                                     {missing, "Page number " + std::to_string(missing) + " not found."}}));
    }
  }
  // The converter's step flattens the selected page it is given.
  PDFDoc doc = MakeFlattenDoc({blended, blended}, kResources, Extra());
  doc.GetRoot()->FindObj("Pages")->PutNew<SDF::Number>("Count", 2147483647.0);
  dravik::FlattenSettings s;
  s.mode = dravik::FlattenMode::e_fast;
  EXPECT_EQ(dravik::FlattenDocumentPages(doc, {2}, s), 1);
  EXPECT_FALSE(doc.GetPage(1).GetSDFObj()->FindObj("Group"));
  EXPECT_TRUE(doc.GetPage(2).GetSDFObj()->FindObj("Group"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Flattener, BadContentStaysBounded) {
  // A pattern that paints with itself, a form that draws itself, and a page of 10^6 elements.
  const std::string pattern =
      StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                 "/Resources << /Pattern << /P 207 0 R >> /XObject << /F 208 0 R >> >>",
                 "/Pattern cs /P scn 0 0 10 10 re f /F Do");
  const std::string form =
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F 208 0 R >> >>",
                 "0 0 5 5 re f /F Do BT /F1 9 Tf (x) Tj ET");
  std::vector<std::string> extra = Extra();
  extra.push_back(pattern);
  extra.push_back(form);
  const std::string resources = kResources + " /Pattern << /P 207 0 R >> /XObject << /F 208 0 R >>";
  const auto start = std::chrono::steady_clock::now();
  for (UInt32 mode : {Flattener::kSimpleMode, Flattener::kFastMode}) {
    PDFDoc doc = MakeFlattenDoc({{"/Pattern cs /P scn 0 0 100 100 re f /F Do /SM gs 0 0 5 5 re f"},
                                 {Repeat("q Q ", 500000) + "0 0 10 10 re f"}},
                                resources, extra);
    Flattener f(doc);
    f.SetRuleFlags(mode).SetTextSwitch(true).SetDPI(72);
    f.Process();
    EXPECT_EQ(f.GetDecisions().size(), 2u);
    EXPECT_EQ(f.GetDecisions()[0], 1);
    EXPECT_EQ(f.GetDecisions()[1], 1);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

namespace {
// The share of pixels of two renders of the page at 72 dpi that differ by
// more than a quarter of the range in some channel.
double RenderDistance(const Page& a, const Page& b) {
  auto draw = [](const Page& p, std::vector<Byte>& out, Int32& w, Int32& h) {
    PDFDraw d(72);
    d.DrawPage(p, PDFDraw::e_rgb);
    w = d.GetOutputWidth();
    h = d.GetOutputHeight();
    const Int64 stride = d.GetStride();
    out.clear();
    for (Int32 y = 0; y < h; ++y)
      out.insert(out.end(), d.GetBuffer() + y * stride, d.GetBuffer() + y * stride + 3 * w);
  };
  std::vector<Byte> x, y;
  Int32 w1, h1, w2, h2;
  draw(a, x, w1, h1);
  draw(b, y, w2, h2);
  if (w1 != w2 || h1 != h2) return 255;
  size_t differ = 0;
  for (size_t i = 0; i + 2 < x.size(); i += 3) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(x[i + c]) - int(y[i + c])));
    if (most > 64) ++differ;
  }
  return static_cast<double>(differ) / static_cast<double>(x.size() / 3);
}
}  // namespace

TEST(Flattener, FlattenedPagesLookAsBefore) {
  const std::string text = " BT /F1 24 Tf 100 600 Td (Over the top) Tj ET ";
  struct Case {
    const char* name;
    std::string content;
    Byte replaced;
  } cases[] = {
      {"text under and over rectangles",
       "BT /F1 24 Tf 100 410 Td (Under) Tj ET 0 0 1 rg 50 400 300 100 re f" + text, 1},
      {"outside the page", "BT /F1 24 Tf 700 900 Td (Away) Tj ET 1 0 0 rg 10 10 50 50 re f" + text, 1},
      {"q Q without text", "q 0 1 0 rg 10 10 200 200 re f Q" + text, 1},
      // Its edges all lie outside the page: nothing goes into a background.
      {"stroked rectangle larger than the page", "20 w 1 0 0 RG -50 -50 800 1000 re S" + text, 0},
      {"the same rectangle filled", "1 0 0 rg -50 -50 800 1000 re f" + text, 1},
      {"Multiply", "1 0 0 rg 10 10 300 300 re f /Mul gs 0 0 1 rg 100 100 300 300 re f" + text, 1},
      {"opacity", "1 0 0 rg 10 10 300 300 re f /Half gs 0 0 1 rg 100 100 300 300 re f" + text, 1},
      {"soft mask", "/SM gs 1 0 0 rg 10 10 300 300 re f" + text, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc original = MakeFlattenDoc({{c.content}}, kResources, Extra());
    PDFDoc flattened = MakeFlattenDoc({{c.content}}, kResources, Extra());
    Flattener f(flattened);
    f.SetRuleFlags(Flattener::kSimpleMode).SetTextSwitch(true).SetDPI(144);
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), c.replaced);
    const double d = RenderDistance(original.GetPage(1), flattened.GetPage(1));
    EXPECT_LT(d, 0.002);
  }
}

TEST(Flattener, RotationSwapRendersTheBackgroundAsThePageIsShown) {
  // Shapes that tell every corner apart, on a page that is not square.
  const std::string content =
      "/SM gs 1 0 0 rg 20 30 200 80 re f 0 0 1 rg 400 600 150 150 re f 0 1 0 rg 300 40 100 400 re f "
      "BT /F1 24 Tf 100 700 Td (Shown) Tj ET";
  for (const char* rotate : {"/Rotate 90", "/Rotate 270", "/Rotate 180"}) {
    SCOPED_TRACE(rotate);
    const bool swaps = std::string(rotate) != "/Rotate 180";
    PDFDoc original = MakeFlattenDoc({{content, rotate}}, kResources, Extra());
    PDFDoc plain = MakeFlattenDoc({{content, rotate}}, kResources, Extra());
    PDFDoc turned = MakeFlattenDoc({{content, rotate}}, kResources, Extra());
    Flattener fp(plain);
    fp.SetRuleFlags(Flattener::kSimpleMode).SetTextSwitch(true).SetDPI(144);
    fp.Process();
    Flattener ft(turned);
    ft.SetRuleFlags(Flattener::kSimpleMode).SetTextSwitch(true).SetDPI(144).SetRotationSwap(true);
    ft.Process();
    ASSERT_EQ(fp.GetDecisions().at(0), 1);
    ASSERT_EQ(ft.GetDecisions().at(0), 1);
    ASSERT_EQ(fp.GetLastImages().size(), 1u);
    ASSERT_EQ(ft.GetLastImages().size(), 1u);
    // The image's width and height are exchanged; it covers the same area.
    SDF::Obj* a = fp.GetLastImages()[0].first;
    SDF::Obj* b = ft.GetLastImages()[0].first;
    const double aw = a->FindObj("Width")->GetNumber(), ah = a->FindObj("Height")->GetNumber();
    const double bw = b->FindObj("Width")->GetNumber(), bh = b->FindObj("Height")->GetNumber();
    EXPECT_NE(aw, ah);
    EXPECT_EQ(bw, swaps ? ah : aw);
    EXPECT_EQ(bh, swaps ? aw : ah);
    const Common::Rect ra = fp.GetLastImages()[0].second, rb = ft.GetLastImages()[0].second;
    EXPECT_NEAR(ra.x1, rb.x1, 1);
    EXPECT_NEAR(ra.y1, rb.y1, 1);
    EXPECT_NEAR(ra.x2, rb.x2, 1);
    EXPECT_NEAR(ra.y2, rb.y2, 1);
    EXPECT_EQ(turned.GetPage(1).GetRotation(), plain.GetPage(1).GetRotation());
    // Drawn turned back, the page shows what it showed before.
    EXPECT_LT(RenderDistance(original.GetPage(1), turned.GetPage(1)), 0.002);
    EXPECT_LT(RenderDistance(plain.GetPage(1), turned.GetPage(1)), 0.002);
  }
}

TEST(Flattener, FormsWithKeptTextAreRewrittenOnceForTheSameVerdicts) {
  const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R",
                                      "BT /F1 12 Tf 10 10 Td (In a form) Tj ET");
  std::vector<std::string> extra = Extra();
  extra.push_back(form);  // 207
  PDFDoc doc = MakeFlattenDoc({{"q /SM gs 0 0 100 100 re f Q q 1 0 0 1 100 300 cm /Fm Do Q "
                                "q 1 0 0 1 100 500 cm /Fm Do Q"}},
                              kResources + " /XObject << /Fm 207 0 R >>", extra);
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72);
  f.Process();
  ASSERT_EQ(f.GetDecisions().at(0), 1);
  std::vector<SDF::Obj*> forms;
  std::vector<TextRun> texts;
  ElementReader r;
  r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
  while (Element* e = r.Next()) {
    if (e->GetType() != Element::e_form) continue;
    forms.push_back(e->GetXObject());
    r.FormBegin();
    while (Element* in = r.Next())
      if (in->GetType() == Element::e_text) texts.push_back({"", in->GetGState()->GetTextRenderMode()});
    r.End();
  }
  r.End();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0], forms[1]);
  EXPECT_NE(forms[0], doc.GetSDFDoc().GetObj(207));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].mode, 0);
}

namespace {
// The numbers the flattening passes give the page's text elements.
std::vector<UInt32> TextNumbers(const Page& page) {
  std::vector<UInt32> out;
  FlattenPageReader r;
  r.Begin(page.GetSDFObj(), nullptr);
  std::function<void()> level = [&] {
    while (Element* e = r.Next()) {
      if (e->GetType() == Element::e_text && r.LastIndex() >= 0) {
        out.push_back(static_cast<UInt32>(r.LastIndex()));
      } else if (e->GetType() == Element::e_form && r.NumbersForm(e->GetXObject(), e->IsOCVisible())) {
        r.FormBegin();
        level();
        r.End();
      }
    }
  };
  level();
  r.End();
  return out;
}
}  // namespace

TEST(Flattener, TextVerdictsAndTheAnalysisRender) {
  const std::string run = " BT /F1 24 Tf 100 600 Td (Text) Tj ET ";
  // A soft-masked dot far from the text makes the page complex in fast mode.
  const std::string force = " q /SM gs 0 0 1 1 re f Q ";
  namespace V = FlattenVerdict;
  struct Case {
    const char* name;
    std::string content;
    std::vector<Byte> verdicts;
    bool render;
  } cases[] = {
      {"under a later rectangle", run + "0 0 1 rg 90 590 300 50 re f", {V::kOccludedByNonText}, true},
      {"over an earlier rectangle", "0 0 1 rg 90 590 300 50 re f" + run, {V::kKeep}, false},
      {"crossed by a hairline", run + "0.5 w 110 590 m 110 630 l S", {V::kKeep}, true},
      {"outside the page", " BT /F1 24 Tf 700 900 Td (Text) Tj ET ", {V::kOutsidePage}, false},
      {"clip only", " BT 7 Tr /F1 24 Tf 100 600 Td (Text) Tj ET ", {V::kClipped}, false},
      {"inside its clip rectangle", "q 50 500 400 200 re W n" + run + "Q", {V::kKeep}, false},
      {"half outside its clip rectangle", "q 50 500 80 200 re W n" + run + "Q", {V::kClipped}, true},
      {"under clipping text", run + " BT 5 Tr /F1 24 Tf 100 600 Td (Text) Tj ET ",
       {V::kOccludedByText, V::kClipped}, true},
      {"two kept runs over each other", run + run, {V::kKeep, V::kKeep}, false},
      // Every text is marked after the first rectangle; the second run
      // comes later and must still be found under its own.
      {"each under a later rectangle, one after the other",
       run + "0 0 1 rg 0 0 612 792 re f BT /F1 24 Tf 100 300 Td (Text) Tj ET 90 290 300 50 re f",
       {V::kOccludedByNonText, V::kOccludedByNonText}, true},
      {"under a later opaque image", run + "q 300 0 0 50 90 590 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\x40\xff EI Q",
       {V::kOccludedByNonText}, true},
      {"beside a later image", run + "q 30 0 0 30 400 100 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\x40\xff EI Q",
       {V::kKeep}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakeFlattenDoc({{force + c.content}}, kResources, Extra());
    const std::vector<UInt32> numbers = TextNumbers(doc.GetPage(1));
    ASSERT_EQ(numbers.size(), c.verdicts.size());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(int(f.GetVerdicts().at(numbers[i])), int(c.verdicts[i])) << i;
    EXPECT_EQ(f.GetStatistics().analysis_render, c.render);
  }
  // A q ... Q group without text is judged as a whole: its q gets the verdict.
  PDFDoc doc = MakeFlattenDoc({{"q 0 1 0 rg 10 10 200 200 re f Q" + force + run}}, kResources, Extra());
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetDPI(72);
  f.Process();
  EXPECT_EQ(f.GetVerdicts().at(0), V::kTextFreeGroup);
}

TEST(Flattener, WithoutTheTextAnalysisTheWholePageIsRenderedForVerdicts) {
  namespace V = FlattenVerdict;
  for (const bool analysis : {true, false}) {
    SCOPED_TRACE(analysis ? "text analysis" : "no text analysis");
    PDFDoc doc = MakeFlattenDoc({{"q /SM gs 0 0 50 50 re f Q BT /F1 12 Tf 300 600 Td (Far) Tj ET"}}, kResources,
                                Extra());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72).SetTextAnalysis(analysis);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    // Text far from the drawing needs no pixel look, unless nothing told so.
    EXPECT_EQ(f.GetStatistics().analysis_render, !analysis);
    if (!analysis) {
      const Common::Rect box = f.GetStatistics().analysis_box;
      EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({0, 0, 612, 792}));
    }
    const std::vector<Byte> verdicts = f.GetVerdicts();
    ASSERT_GE(verdicts.size(), 6u);
    EXPECT_EQ(verdicts[5], V::kKeep);  // q, path, Q, BT, Td, then the text run
  }
}

// Text is judged by its ink: paint over the empty space above short glyphs
// (inside the font's box, outside every glyph's) leaves the run alone, with
// no pixel look; paint over the glyphs asks for one. A run at the edge of
// the looked-at area, under nothing, stays kept: that edge is no clip.
TEST(Flattener, TextIsJudgedByTheBoxesOfItsGlyphs) {
  namespace V = FlattenVerdict;
  struct Case {
    const char* name;
    const char* bar;  // painted after the runs
    bool looked_at;
  } cases[] = {
      {"over the glyphs", "0 0 1 rg 90 705 60 6 re f", true},
      {"above the x-height", "0 0 1 rg 90 726 60 3 re f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "xxxx" at 40 points on y = 700; a second run up and to the right,
    // clear of the bar, whose ink crosses the top of the area looked at
    // for the first run.
    // Text in a form far from both, which the render of the looked-at area
    // passes over as cut away, stays kept too.
    std::vector<std::string> extra = Extra();
    extra.push_back(StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R",
                               "BT /F1 12 Tf 10 10 Td (In a form) Tj ET"));  // 207
    PDFDoc doc = MakeFlattenDoc({{std::string("BT /F1 40 Tf 100 700 Td (xxxx) Tj ET "
                                              "BT /F1 40 Tf 160 719 Td (xxxx) Tj ET ") +
                                  c.bar + " q 1 0 0 1 300 100 cm /Fm Do Q"}},
                                kResources + " /XObject << /Fm 207 0 R >>", extra);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    EXPECT_EQ(f.GetStatistics().analysis_render, c.looked_at);
    const std::vector<Byte> verdicts = f.GetVerdicts();
    ASSERT_GE(verdicts.size(), 7u);
    EXPECT_EQ(verdicts[2] == V::kKeep, !c.looked_at);  // BT, Td, then the run
    EXPECT_EQ(verdicts[6], V::kKeep);
    size_t kept = 0;
    for (Byte v : verdicts) kept += v == V::kKeep ? 1 : 0;
    EXPECT_EQ(kept, c.looked_at ? 2u : 3u);
  }
}

TEST(Flattener, ACheckDecidedEarlyStillNumbersTheWholePage) {
  // The page check stops reading once its answer can only be yes; the
  // rewrite must still number, judge and keep what comes after that point.
  namespace V = FlattenVerdict;
  const std::string run = " BT /F1 24 Tf 100 600 Td (Text) Tj ET ";
  std::vector<std::string> extra = Extra();
  extra.push_back(StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 3 0 R",
                             "q /SM gs 0 0 1 1 re f Q" + Repeat(" /P MP", 50)));  // 207
  const std::string resources = kResources + " /XObject << /Fm 207 0 R >>";
  struct Case {
    const char* name;
    std::string content;
    UInt32 mode;
  } cases[] = {
      {"a soft mask first", "q /SM gs 0 0 1 1 re f Q" + Repeat(" /P MP", 200) + run, Flattener::kFastMode},
      {"past the element limit",
       Repeat("/P MP ", 10001) + "0 0 1 rg 300 100 10 10 re f" + Repeat(" /P MP", 300) + run, Flattener::kFastMode},
      {"inside a form", "/Fm Do" + Repeat(" /P MP", 100) + run, Flattener::kFastMode},
      {"a rectangle in simple mode", "0 0 1 rg 300 100 10 10 re f" + Repeat(run, 40), Flattener::kSimpleMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakeFlattenDoc({{c.content}}, resources, extra);
    UInt32 total = 0;
    {
      FlattenPageReader r;
      r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
      while (r.Next()) r.ClearChangeList();
      total = r.Position();
      r.End();
    }
    const std::vector<UInt32> texts = TextNumbers(doc.GetPage(1));
    ASSERT_FALSE(texts.empty());
    {
      Flattener check(doc);
      check.SetRuleFlags(c.mode).SetDPI(72);
      ASSERT_TRUE(check.CheckFlatten(doc.GetPage(1)));
      // The check did stop before the end.
      EXPECT_LT(check.GetStatistics().numbered, total);
    }
    Flattener f(doc);
    f.SetRuleFlags(c.mode).SetTextSwitch(true).SetDPI(72);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    const std::vector<Byte> verdicts = f.GetVerdicts();
    EXPECT_EQ(verdicts.size(), total);
    ASSERT_LT(texts.back(), verdicts.size());
    EXPECT_EQ(int(verdicts[texts.back()]), int(V::kKeep));
    // The last run stays visible text on the new page (had it been taken
    // for unnumbered, it would have become an invisible copy).
    Int32 last_mode = -1;
    ElementReader r;
    r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
    while (Element* e = r.Next())
      if (e->GetType() == Element::e_text) last_mode = e->GetGState()->GetTextRenderMode();
    r.End();
    EXPECT_EQ(last_mode, 0);
  }
}

TEST(Flattener, ACheckWithoutTheCacheMakesNoDisplayListForPagesLeftAsTheyAre) {
  // Off the cache, the check reads content streams itself; only a page
  // being rewritten is read through the document's display-list cache,
  // which is made for it. Through the cache (the default) the check makes
  // the lists for the renders that follow.
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET ";
  const std::string complex = "q /SM gs 0 0 10 10 re f Q " + text;
  std::vector<std::string> extra = Extra();
  extra.push_back(StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 5 5 re f"));  // 207
  const std::string with_form = kResources + " /XObject << /Fm 207 0 R >>";
  struct Case {
    const char* name;
    std::vector<PageSpec> pages;
    std::string resources;
    bool through_cache;
    std::vector<Byte> decisions;
    bool cache;
  } cases[] = {
      {"text and a rectangle", {{text}, {"0 0 1 rg 10 10 100 100 re f " + text}}, kResources, false, {0, 0}, false},
      {"one complex page", {{text}, {complex}}, kResources, false, {0, 1}, true},
      // A form used many times is replayed from one recording: a page
      // whose resources name forms is read through the cache.
      {"a page with a form", {{text + "/Fm Do /Fm Do"}}, with_form, false, {0}, true},
      {"text and a rectangle, through the cache", {{text}, {"0 0 1 rg 10 10 100 100 re f " + text}}, kResources,
       true, {0, 0}, true},
      {"one complex page, through the cache", {{text}, {complex}}, kResources, true, {0, 1}, true},
  };
  std::vector<Byte> verdicts[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakeFlattenDoc(c.pages, c.resources, extra);
    ASSERT_TRUE(DispCache::IsCacheEnabled(doc.GetSDFDoc()));
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72).SetCheckThroughCache(c.through_cache);
    f.Process();
    EXPECT_EQ(f.GetDecisions(), c.decisions);
    EXPECT_EQ(DispCache::FindDispListCache(doc.GetSDFDoc()) != nullptr, c.cache);
    if (c.decisions.back()) verdicts[c.through_cache] = f.GetVerdicts();
  }
  EXPECT_EQ(verdicts[0], verdicts[1]);
  // The converter's step reads through the cache when a render that reads
  // the lists follows.
  for (const bool later : {false, true}) {
    PDFDoc doc = MakeFlattenDoc({{text}}, kResources, Extra());
    dravik::FlattenSettings s;
    s.lists_read_later = later;
    EXPECT_EQ(dravik::FlattenDocumentPages(doc, {1}, s), 0);
    EXPECT_EQ(DispCache::FindDispListCache(doc.GetSDFDoc()) != nullptr, later);
  }
}

TEST(Flattener, EachPageStartsFromAnEmptyVerdictTable) {
  // The table keeps its storage from page to page: a page judged after a
  // longer one gets exactly the verdicts it gets alone, whatever the longer
  // page left in the entries both use (rendered verdicts are never
  // overwritten, so a stale one would stick).
  const std::string run = " BT /F1 24 Tf 100 600 Td (Text) Tj ET ";
  const std::string covered = Repeat(run, 30) + "0 0 1 rg 0 0 612 792 re f";
  const std::string kept = "0 0 1 rg 300 100 10 10 re f" + run + run;
  PDFDoc doc = MakeFlattenDoc({{covered}, {kept}}, kResources, Extra());
  Flattener both(doc);
  both.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72);
  both.Process();
  ASSERT_EQ(both.GetDecisions(), (std::vector<Byte>{1, 1}));
  const std::vector<Byte> after_first = both.GetVerdicts();

  auto alone = [&](const std::string& content) {
    PDFDoc one = MakeFlattenDoc({{content}}, kResources, Extra());
    Flattener f(one);
    f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72);
    f.Process();
    return f.GetVerdicts();
  };
  const std::vector<Byte> kept_alone = alone(kept);
  EXPECT_EQ(after_first, kept_alone);
  // The longer page did leave verdicts where the shorter one has entries.
  const std::vector<Byte> covered_alone = alone(covered);
  ASSERT_GT(covered_alone.size(), kept_alone.size());
  EXPECT_NE(std::vector<Byte>(covered_alone.begin(), covered_alone.begin() + kept_alone.size()), kept_alone);
}

TEST(Flattener, TheFinalPassErasesWhatReplacedPagesNoLongerUse) {
  // The shading goes into the background; the kept text still needs its font.
  const std::string content = "/SM gs /Sh0 sh BT /F1 12 Tf 72 700 Td (Kept) Tj ET";
  for (bool final_pass : {true, false}) {
    SCOPED_TRACE(final_pass ? "final pass" : "no final pass");
    PDFDoc doc = MakeFlattenDoc({{content}, {"BT /F1 12 Tf 72 700 Td (Plain) Tj ET"}}, kResources, Extra());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72);
    if (!final_pass) f.DisableDocumentPass();
    f.Process();
    ASSERT_EQ(f.GetDecisions(), (std::vector<Byte>{1, 0}));
    SDF::Obj* res = doc.GetPage(1).GetSDFObj()->FindObj("Resources");
    ASSERT_TRUE(res);
    res = res->Resolve();
    SDF::Obj* shadings = res->FindObj("Shading");
    EXPECT_EQ(shadings && shadings->Resolve()->FindObj("Sh0") != nullptr, !final_pass);
    EXPECT_TRUE(res->FindObj("Font")->Resolve()->FindObj("F1"));
    // A page left as it was keeps what it names.
    SDF::Obj* other = doc.GetPage(2).GetSDFObj()->FindObj("Resources")->Resolve();
    EXPECT_TRUE(other->FindObj("Shading")->Resolve()->FindObj("Sh0"));
  }
}

TEST(Flattener, DiagnosticsAnnotateTheAnalysisBoxAndRenderedText) {
  const std::string content = "q /SM gs 0 0 1 1 re f Q BT /F1 24 Tf 100 600 Td (Text) Tj ET 0 0 1 rg 90 590 300 50 re f";
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    PDFDoc doc = MakeFlattenDoc({{content}}, kResources, Extra());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72);
    if (on) f.SetDiagnostics(true);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    SDF::Obj* annots = doc.GetPage(1).GetSDFObj()->FindObj("Annots");
    if (!on) {
      EXPECT_EQ(annots, nullptr);
      continue;
    }
    ASSERT_TRUE(annots && annots->Resolve()->IsArray());
    annots = annots->Resolve();
    // The analysis box and the covered text, each a Square with its popup.
    ASSERT_EQ(annots->Size(), 4u);
    struct Want {
      const char* contents;
      double r, g, b;
    } want[] = {{"Test Box", 0.5, 0, 0.5}, {"Occluded By Non-Text Elements.", 1, 0, 0}};
    for (UInt32 i = 0; i < 2; ++i) {
      SDF::Obj* square = annots->GetAt(2 * i)->Resolve();
      SDF::Obj* popup = annots->GetAt(2 * i + 1)->Resolve();
      EXPECT_STREQ(square->FindObj("Subtype")->GetName(), "Square");
      EXPECT_STREQ(popup->FindObj("Subtype")->GetName(), "Popup");
      EXPECT_EQ(Annot(square).GetContents().ConvertToUtf8(), want[i].contents);
      const ColorPt c = Annot(square).GetColor();
      EXPECT_NEAR(c.Get(0), want[i].r, 1e-9);
      EXPECT_NEAR(c.Get(1), want[i].g, 1e-9);
      EXPECT_NEAR(c.Get(2), want[i].b, 1e-9);
      const Common::Rect r = Annot(square).GetRect(), p = Annot(popup).GetRect();
      EXPECT_NEAR(p.x1, r.x2 + 60, 1e-6);
      EXPECT_NEAR(p.y2, r.y2 + 100, 1e-6);
      EXPECT_TRUE(Annot(square).GetAppearance());
    }
  }
}

namespace {
// The page-space start of every text run of the page, forms entered.
std::vector<std::pair<double, double>> TextPlaces(const Page& page) {
  std::vector<std::pair<double, double>> out;
  ElementReader r;
  r.Begin(page.GetSDFObj(), nullptr);
  std::function<void()> level = [&] {
    while (Element* e = r.Next()) {
      if (e->GetType() == Element::e_text) {
        double x = 0, y = 0;
        e->GetTextStartPoint(x, y);
        Matrix2D m = e->GetCTM() * e->GetTextMatrix();
        m.Mult(x, y);
        out.emplace_back(x, y);
      } else if (e->GetType() == Element::e_form) {
        r.FormBegin();
        level();
        r.End();
      }
    }
  };
  level();
  r.End();
  return out;
}
}  // namespace

TEST(Flattener, KeptTextInFormsStaysInPlace) {
  const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R",
                                      "1 0 0 1 0 0 cm q 0 w BT /F1 12 Tf 10 10 Td (In a form) Tj ET Q");
  std::vector<std::string> extra = Extra();
  extra.push_back(form);  // 207
  const std::string content =
      "q /SM gs 0 0 10 10 re f Q q 1 0 0 1 290 676 cm 1 0 0 1 0 0 cm /Fm Do Q q 1 0 0 1 290 650 cm /Fm Do Q "
      "BT /F1 12 Tf 40 600 Td (On the page) Tj ET q 1 0 0 1 40 400 cm /Fm Do Q";
  PDFDoc original = MakeFlattenDoc({{content}}, kResources + " /XObject << /Fm 207 0 R >>", extra);
  PDFDoc doc = MakeFlattenDoc({{content}}, kResources + " /XObject << /Fm 207 0 R >>", extra);
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72);
  f.Process();
  ASSERT_EQ(f.GetDecisions().at(0), 1);
  const auto before = TextPlaces(original.GetPage(1)), after = TextPlaces(doc.GetPage(1));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].first, before[i].first, 1e-6) << i;
    EXPECT_NEAR(after[i].second, before[i].second, 1e-6) << i;
  }
}

TEST(Flattener, Type3TextForcesThePageAndIsCopiedInvisibleOnlyUnderTheType3Check) {
  // A form holding one run in a Type 3 font (T3) or in Helvetica (F1).
  std::vector<std::string> extra = Extra();
  extra.push_back(StreamBody("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"));  // 207: the glyph
  extra.push_back(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 207 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
      "/LastChar 97 /Widths [1000] /Resources << >> >>");  // 208
  auto form = [](const char* font) {
    return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /T3 208 0 R "
                      "/F1 4 0 R >> >>",
                      std::string("BT /") + font + " 24 Tf 0 0 Td (a) Tj ET");
  };
  const std::string place = "q 1 0 0 1 100 500 cm /Fm Do Q ";
  const UInt32 no_type3 = Flattener::kFastMode & ~UInt32{Flattener::e_type3_text};
  for (const char* font : {"T3", "F1"}) {
    std::vector<std::string> with_form = extra;
    with_form.push_back(form(font));  // 209
    const std::string resources = kResources + " /XObject << /Fm 209 0 R >>";
    const bool type3 = std::string(font) == "T3";
    // The page check: the Type 3 check forces the page, nothing else here does.
    for (const UInt32 mode : {Flattener::kFastMode, no_type3}) {
      PDFDoc doc = MakeFlattenDoc({{place}}, resources, with_form);
      Flattener f(doc);
      f.SetRuleFlags(mode).SetDPI(72);
      EXPECT_EQ(f.CheckFlatten(doc.GetPage(1)), type3 && mode == Flattener::kFastMode) << font << " " << mode;
    }
    // The run goes into the background (a later rectangle covers it, or
    // the check sends Type 3 text there): its invisible copy is written
    // unless it is Type 3 text while the Type 3 check is off.
    struct Case {
      UInt32 mode;
      size_t texts;
    } cases[] = {{Flattener::kFastMode, 1}, {no_type3, type3 ? 0u : 1u}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(font) + " " + std::to_string(c.mode));
      PDFDoc doc =
          MakeFlattenDoc({{"q /SM gs 0 0 10 10 re f Q " + place + "0 0 1 rg 90 490 100 60 re f"}}, resources, with_form);
      Flattener f(doc);
      f.SetRuleFlags(c.mode).SetTextSwitch(true).SetDPI(72);
      f.Process();
      ASSERT_EQ(f.GetDecisions().at(0), 1);
      std::vector<Int32> modes;
      ElementReader r;
      r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
      std::function<void()> level = [&] {
        while (Element* e = r.Next()) {
          if (e->GetType() == Element::e_text) modes.push_back(e->GetGState()->GetTextRenderMode());
          if (e->GetType() == Element::e_form) {
            r.FormBegin();
            level();
            r.End();
          }
        }
      };
      level();
      r.End();
      EXPECT_EQ(modes, std::vector<Int32>(c.texts, 3));
    }
  }
}

TEST(Flattener, KeptInvisibleTextStaysInvisible) {
  // Text switched to invisible for each string and back, as OCR layers do.
  const std::string content =
      "q /SM gs 0 0 10 10 re f Q BT /F1 10 Tf 100 600 Td 3 Tr (Hidden) Tj 0 Tr 40 0 Td 3 Tr (words) Tj 0 Tr ET";
  PDFDoc doc = MakeFlattenDoc({{content}}, kResources, Extra());
  Flattener f(doc);
  f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72);
  f.Process();
  ASSERT_EQ(f.GetDecisions().at(0), 1);
  std::vector<Int32> modes;
  ElementReader r;
  r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
  while (Element* e = r.Next())
    if (e->GetType() == Element::e_text) modes.push_back(e->GetGState()->GetTextRenderMode());
  r.End();
  EXPECT_EQ(modes, (std::vector<Int32>{3, 3}));
}
TEST(Flattener, TheSameVerdictsWithTheDisplayListCacheOnAndOff) {
  const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R",
                                      "BT /F1 12 Tf 10 10 Td (In a form) Tj ET 0 0 5 5 re f");
  std::vector<std::string> extra = Extra();
  extra.push_back(form);  // 207
  const std::string resources = kResources + " /XObject << /Fm 207 0 R >>";
  const char* const kContents[] = {
      "q /SM gs 0 0 100 100 re f Q BT /F1 12 Tf 10 10 Td (Kept) Tj ET",
      "/Sh0 sh BT /F1 12 Tf 10 700 Td (Over a shading) Tj ET 0 0 1 rg 5 5 50 50 re f",
      "q /Half gs 0 0 300 300 re f Q q 1 0 0 1 100 300 cm /Fm Do Q BT /F1 9 Tf 1 1 Td (x) Tj ET",
      "q /Mul gs /Mesh sh Q q 1 0 0 1 100 500 cm /Fm Do Q",
      "q /OP gs 1 0 0 0 k 0 0 200 200 re f Q BT /F1 12 Tf 0 0 Td (y) Tj ET",
      "0 0 10 10 re f BT /F1 12 Tf 0 0 Td (plain) Tj ET",
  };
  for (const char* content : kContents) {
    SCOPED_TRACE(content);
    std::vector<Byte> decisions[2], verdicts[2];
    for (int cached = 0; cached < 2; ++cached) {
      PDFDoc doc = MakeFlattenDoc({{content}}, resources, extra);
      if (!cached) doc.GetSDFDoc().GetImpl().SetDispCacheLimit(0);
      Flattener f(doc);
      f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72).SetOverprint(1);
      f.ProcessPage(1);
      decisions[cached] = f.GetDecisions();
      verdicts[cached] = f.GetVerdicts();
    }
    EXPECT_EQ(decisions[0], decisions[1]);
    EXPECT_EQ(verdicts[0], verdicts[1]);
  }
}

TEST(Flattener, FormWrittenAfterThePageSetItsColourSpaceAgain) {
  // Fuzz inputs: elements may carry a shadow over the reader's state, and
  // a colour space written from one was kept by the writer without the
  // inline operand it points into; once the page set "/Pattern cs" again
  // the reader freed that operand, and writing the next form compared the
  // written space with freed memory (an ASan report before the fix).
  for (const char* name : {"fuzz-regress/flatten-form-after-page-colour-space-1",
                           "fuzz-regress/flatten-form-after-page-colour-space-2"}) {
    SCOPED_TRACE(name);
    const std::string input = testing_support::ReadTestData(name);
    ASSERT_FALSE(input.empty());
    const Byte flags = static_cast<Byte>(input[0]);
    const std::string pdf = fuzz::HostilePagePdf(input.substr(1));
    RefCountedPtr<SDF::SDFDoc> sdf(new SDF::SDFDoc(pdf.data(), pdf.size(), true));
    PDFDoc doc(sdf);
    Flattener f(doc);
    f.SetRuleFlags((flags & 1) ? Flattener::kSimpleMode : Flattener::kFastMode)
        .SetTextSwitch((flags & 2) != 0)
        .SetDiagnostics((flags & 4) != 0)
        .SetDPI(36)
        .SetMaximumImagePixels((flags & 8) ? 2000 : 200000);
    if (flags & 16) f.DisableDocumentPass();
    try {
      f.Process();
    } catch (const Common::Exception&) {
    }
  }
}

TEST(Flattener, ManyLargePaintsUnderASoftMaskStayBounded) {
  // The analysis bitmap is about 2500 pixels wide whatever the page: each
  // paint costs its pixels there, and a soft mask is drawn for the paints
  // under it, so hundreds of page-size paints over large text once took
  // minutes. Past its work limit the analysis is made again coarser, and
  // past the last size the text goes to the background.
  namespace V = FlattenVerdict;
  std::string shifted;
  for (int i = 0; i < 512; ++i)
    shifted += "q 1 0 0 1 " + std::to_string(i * 0.3) + " 0 cm /SM gs -200 0 400 100 re f Q ";
  const std::string under = "BT /F1 60 Tf 5 30 Td (Under) Tj ET ";
  // Large text over the paints and a later bar in its word gap: it needs
  // the analysis, and a coarser one still finds it uncovered.
  const std::string over = "BT /F1 40 Tf 5 30 Td (Over it) Tj ET 95 35 4 25 re f ";
  const std::string force = " q /SM gs 0 0 1 1 re f Q ";
  struct Case {
    const char* name;
    std::string content;
    Byte verdict;
  } cases[] = {
      {"one mask under every paint", under + "/SM gs " + Repeat("0 0 200 100 re f ", 512), V::kOccludedByNonText},
      {"a mask matrix of its own for every paint", under + shifted, V::kOccludedByNonText},
      {"plain page-size paints", force + under + Repeat("0 0 200 100 re f ", 4096), V::kOccludedByNonText},
      {"text over masked paints", "q /SM gs " + Repeat("0 0 200 100 re f ", 512) + "Q " + over, V::kKeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    PDFDoc original = MakeFlattenDoc({{c.content, "/MediaBox [0 0 200 100]"}}, kResources, Extra());
    PDFDoc doc = MakeFlattenDoc({{c.content, "/MediaBox [0 0 200 100]"}}, kResources, Extra());
    const std::vector<UInt32> numbers = TextNumbers(doc.GetPage(1));
    ASSERT_EQ(numbers.size(), 1u);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    EXPECT_TRUE(f.GetStatistics().analysis_render);
    EXPECT_EQ(int(f.GetVerdicts().at(numbers[0])), int(c.verdict));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_LT(RenderDistance(original.GetPage(1), doc.GetPage(1)), 0.01);
  }
}

namespace {
std::string DecodedStream(SDF::Obj* s) {
  Filters::Filter::Ptr f = s->Resolve()->GetDecodedStream();
  std::string out;
  Filters::FilterReader r(*f);
  Byte buf[4096];
  for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}
}  // namespace

// The overprint mode reaches the background render: where an overprinting
// magenta square lies over a cyan one, the cyan stays under it (dark blue)
// when overprint is simulated, and only magenta shows when it is not.
TEST(Flattener, BackgroundsSimulateOverprintAsTheModeSays) {
  const std::string content = "1 0 0 0 k 100 100 200 200 re f /OP gs 0 1 0 0 k 200 200 200 200 re f";
  struct Case {
    const char* name;
    Int32 mode;
    bool pdfx;
    bool simulated;
  } cases[] = {
      {"off", 0, true, false},
      {"on", 1, false, true},
      {"PDF/X only, plain document", 2, false, false},
      {"PDF/X only, PDF/X document", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra = Extra();
    extra.push_back("<< /GTS_PDFXConformance (PDF/X-1a:2001) >>");
    PDFDoc doc = MakeFlattenDoc({{content}}, kResources, extra, c.pdfx ? "/Info 207 0 R" : "");
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kSimpleMode).SetOverprint(c.mode).SetDPI(72).SetMaximumImagePixels(10000000);
    f.SetImageCompression("RAW", -1);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    ASSERT_EQ(f.GetLastImages().size(), 1u);
    // One strip over the drawn area (100, 100)-(400, 400): 300 × 300 pixels.
    const std::string rgb = DecodedStream(f.GetLastImages()[0].first);
    const size_t stride = (300 * 3 + 3) & ~size_t{3};
    ASSERT_EQ(rgb.size(), stride * 300);
    const auto at = [&](size_t x, size_t y, size_t k) { return static_cast<Byte>(rgb[y * stride + x * 3 + k]); };
    // The overlap, at (250, 250) on the page.
    EXPECT_EQ(at(150, 150, 0) < 100, c.simulated) << int(at(150, 150, 0));
    EXPECT_GT(at(150, 150, 2), 100);
    // Magenta alone, at (350, 350), looks the same either way.
    EXPECT_GT(at(250, 50, 0), 150);
    EXPECT_LT(at(250, 50, 1), 100);
  }
}

TEST(Flattener, EachBackgroundBandDrawsOnlyWhatReachesIt) {
  // 79 bands of 10 rows, one per strip, over a page of stacked rectangles
  // and things whose boxes the band index must widen or cannot judge:
  // slanted square-capped strokes ending near band edges, text drawn into
  // the background, a form, a clip, an image and a shading.
  std::string rows;
  for (int i = 0; i < 60; ++i)
    rows += std::to_string(i % 3 == 0) + " " + std::to_string(i % 3 == 1) + " 0.5 rg 0 " + std::to_string(i * 13) +
            " 612 7 re f ";
  const std::string content =
      "/SM gs " + rows +
      "q 2 J 9 w 0 0 1 RG 100 101 m 300 149 l S 400 29 m 420 451 l S Q "
      "BT /F1 40 Tf 1 0 0 rg 60 395 Td (Band edges) Tj ET "
      "BT /F1 20 Tf 0 0 1 rg 37 Ts 0.5 0.866 -0.866 0.5 300 250 Tm (Risen and turned) Tj ET "
      "q 1 0 0 1 300 600 cm /Fm Do Q "
      "q 10 200 100 100 re W n 0 0 1 rg 0 0 612 792 re f Q "
      "q 80 0 0 30 500 700 cm /Im Do Q "
      "q 200 500 100 100 re W n /Sh0 sh Q "
      "0 0 0 rg 0 785 612 7 re f";
  std::vector<std::string> extra = Extra();
  extra.push_back(StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "1 0 1 rg 0 0 100 100 re f"));
  extra.push_back(StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8",
                             std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12)));
  const std::string resources = kResources + " /XObject << /Fm 207 0 R /Im 208 0 R >>";
  struct Run {
    std::vector<std::string> strips;
    UInt32 bands = 0;
    UInt64 drawn = 0;
  };
  auto flatten = [&](bool index) {
    PDFDoc doc = MakeFlattenDoc({{content}}, resources, extra);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72).SetMaximumImagePixels(612 * 13).SetBandPixels(612 * 13);
    f.SetBandIndex(index);
    f.Process();
    Run run;
    EXPECT_EQ(f.GetDecisions().at(0), 1);
    for (const auto& [image, rect] : f.GetLastImages()) run.strips.push_back(DecodedStream(image));
    run.bands = f.GetStatistics().bands;
    run.drawn = f.GetStatistics().band_elements;
    return run;
  };
  const Run whole = flatten(false), indexed = flatten(true);
  ASSERT_EQ(whole.strips.size(), indexed.strips.size());
  EXPECT_GT(whole.strips.size(), 60u);
  for (size_t i = 0; i < whole.strips.size(); ++i) EXPECT_TRUE(whole.strips[i] == indexed.strips[i]) << "strip " << i;
  EXPECT_EQ(whole.bands, indexed.bands);
  // About 70 elements in 79 bands: every band walking all of them draws
  // over 5,000; with the index each band draws its few and what cannot be
  // judged by its box.
  EXPECT_GT(whole.drawn, 5000u);
  EXPECT_LT(indexed.drawn, whole.drawn / 3);
}

TEST(Flattener, SoftMasksAcrossBandEdgesDrawAsInOneRender) {
  // A luminosity mask of a vertical gradient over the page, and an image
  // whose soft mask has another size, both crossing many band edges: bands
  // of one strip give the same strips as a single render of the page.
  const std::string gradient_mask =
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >> "
                 "/Resources << /Shading << /G 208 0 R >> >>",
                 "/G sh");
  const std::string gradient =
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 792] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
  std::string mask_samples;
  for (int i = 0; i < 7 * 5; ++i) mask_samples += static_cast<char>(i * 7);
  const std::string masked_image =
      StreamBody("/Type /XObject /Subtype /Image /Width 3 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                 "/SMask 210 0 R",
                 std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0\0\xff\xff\xff\0\xff\x80\x80\x80\0\0\0\xff\xff\xff", 27));
  const std::string smask =
      StreamBody("/Type /XObject /Subtype /Image /Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 mask_samples);
  std::vector<std::string> extra = Extra();
  extra.push_back("<< /SMask << /S /Luminosity /G 209 0 R >> >>");  // 207
  extra.push_back(gradient);                                         // 208
  extra.push_back(gradient_mask);                                    // 209
  extra.push_back(smask);                                            // 210
  extra.push_back(masked_image);                                     // 211
  const std::string resources = kResources + " /ExtGState << /GM 207 0 R >> /XObject << /Im 211 0 R >>";
  const std::string content =
      "q /GM gs 1 0 0 rg 0 0 612 792 re f 0 0 1 rg 100 100 400 600 re f Q "
      "q 300 0 0 517 150 137 cm /Im Do Q";
  auto strips = [&](UInt64 band_pixels) {
    PDFDoc doc = MakeFlattenDoc({{content}}, resources, extra);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72).SetMaximumImagePixels(612 * 13).SetBandPixels(band_pixels);
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), 1);
    std::vector<std::string> out;
    for (const auto& [image, rect] : f.GetLastImages()) out.push_back(DecodedStream(image));
    return std::make_pair(out, f.GetStatistics().bands);
  };
  const auto [banded, bands] = strips(612 * 13);
  const auto [whole, one] = strips(0);
  EXPECT_GT(bands, 60u);
  EXPECT_EQ(one, 1u);
  ASSERT_EQ(banded.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(banded[i] == whole[i]) << "strip " << i;
}

TEST(Flattener, FlateStripsDecodeToTheRowsOfUncompressedStrips) {
  // Flate strips leave the zeros of rows equal to the row above unwritten
  // and tell the encoder which rows are blank. Decoded, they must be the
  // rows of the same strips stored uncompressed: on a ruled page (mostly
  // rows equal to the one above: blank runs written apart), on a busy one
  // (the whole-strip encoder), and with a black first row in some strips.
  std::string ruled = "0.95 0.9 0.8 rg 0 0 612 792 re f 0 0 1 RG 0.5 w ";
  for (int y = 13; y < 792; y += 29) ruled += "0 " + std::to_string(y) + ".3 m 612 " + std::to_string(y) + ".3 l S ";
  ruled += "0 g 0 400 612 9 re f 1 0 0 rg 300 0 20 792 re f";
  std::string busy = "q 2 J 9 w 0 0 1 RG 100 101 m 300 149 l S 400 29 m 420 451 l S Q ";
  for (int i = 0; i < 60; ++i)
    busy += "0.3 " + std::to_string(0.01 * i) + " 0.6 rg " + std::to_string(i * 9) + " " + std::to_string(i * 13) +
            " 90 70 re f ";
  busy += "BT /F1 30 Tf 0.2 g 50 300 Td (Drawn into the background) Tj ET";
  for (const std::string& content : {ruled, busy}) {
    auto strips = [&](const char* compression, Int32 quality) {
      PDFDoc doc = MakeFlattenDoc({{content}}, kResources, Extra());
      Flattener f(doc);
      f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72).SetMaximumImagePixels(612 * 150);
      f.SetImageCompression(compression, quality);
      f.Process();
      EXPECT_EQ(f.GetDecisions().at(0), 1);
      std::vector<std::string> out;
      for (const auto& [image, rect] : f.GetLastImages()) out.push_back(DecodedStream(image));
      return out;
    };
    const std::vector<std::string> raw = strips("RAW", -1);
    EXPECT_GT(raw.size(), 4u);
    for (const Int32 level : {1, -1}) {
      SCOPED_TRACE(level);
      const std::vector<std::string> flate = strips("Flate", level);
      ASSERT_EQ(flate.size(), raw.size());
      for (size_t i = 0; i < raw.size(); ++i) EXPECT_TRUE(flate[i] == raw[i]) << "strip " << i;
    }
  }
}

TEST(Flattener, StripsPackedOverTheBandDecodeAsUncompressedOnes) {
  // Flate strips are packed over the band buffer, which then holds no
  // paper; strips too short to leave the next strip's first rows are packed
  // apart; the buffers serve the next page of the next processing call.
  // Each case, every strip of both pages decoded, must be the uncompressed
  // strips' rows: bands of one strip, some drawing nothing between two that
  // draw (their paper taken for white after packing shows there), strips
  // of five rows in one band, and strips of forty rows in one band.
  const std::string top_and_bottom = "1 0 0 rg 0 742 612 50 re f 0 0 1 rg 0 0 612 40 re f 0 g 300 400 m 310 420 l S";
  const std::string busy = "0.2 0.6 0.3 rg 20 30 500 700 re f 1 1 0 rg 100 100 m 500 700 l 100 700 l f "
                           "BT /F1 30 Tf 0.2 g 50 300 Td (Drawn into the background) Tj ET";
  struct Case {
    const char* name;
    double max_pixels;
    UInt64 band_pixels;
  };
  for (const Case& c : {Case{"bands drawing nothing", 612 * 40, 612 * 40}, Case{"short strips", 612 * 5, 0},
                        Case{"long strips in one band", 612 * 40, 0}}) {
    SCOPED_TRACE(c.name);
    auto strips = [&](const char* compression) {
      PDFDoc doc = MakeFlattenDoc({{top_and_bottom}, {busy}}, kResources, Extra());
      Flattener f(doc);
      f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72).SetMaximumImagePixels(c.max_pixels);
      f.SetBandPixels(c.band_pixels).SetBandIndex(true).SetImageCompression(compression, -1);
      std::vector<std::string> out;
      for (const Int32 page : {1, 2, 1}) {
        f.ProcessPage(page);
        EXPECT_EQ(f.GetDecisions().at(static_cast<size_t>(page - 1)), 1);
        for (const auto& [image, rect] : f.GetLastImages()) out.push_back(DecodedStream(image));
      }
      return out;
    };
    const std::vector<std::string> raw = strips("RAW"), flate = strips("Flate");
    EXPECT_GT(raw.size(), 10u);
    ASSERT_EQ(flate.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i) EXPECT_TRUE(flate[i] == raw[i]) << "strip " << i;
  }
}

// Kept text is written in the state the background is painted in: no
// overprint, and its colours in DeviceRGB as the render converted them,
// unless colour conversion is off; on the page and in a rewritten form.
TEST(Flattener, KeptTextIsWrittenInDeviceRGBWithoutOverprint) {
  const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R",
                                      "0 1 0 0 k BT /F1 12 Tf 10 10 Td (In a form) Tj ET");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "colour spaces kept" : "converted");
    std::vector<std::string> extra = Extra();
    extra.push_back(form);  // 207
    PDFDoc doc = MakeFlattenDoc({{"q /SM gs 0 0 100 100 re f Q /OP gs 0 0 0 1 k 1 0 0 RG "
                                  "BT /F1 20 Tf 50 700 Td (On the page) Tj ET q 1 0 0 1 100 300 cm /Fm Do Q"}},
                                kResources + " /XObject << /Fm 207 0 R >>", extra);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetDPI(72).SetKeepColorSpaces(keep);
    f.Process();
    ASSERT_EQ(f.GetDecisions().at(0), 1);
    struct Seen {
      Int32 fill, stroke;
      ColorPt fill_color;
    };
    std::vector<Seen> texts;
    ElementReader r;
    r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
    std::function<void()> walk = [&] {
      while (Element* e = r.Next()) {
        if (e->GetType() == Element::e_form) {
          r.FormBegin();
          walk();
          r.End();
        } else if (e->GetType() == Element::e_text) {
          GState* gs = e->GetGState();
          EXPECT_FALSE(gs->GetFillOverprint());
          EXPECT_FALSE(gs->GetStrokeOverprint());
          texts.push_back({gs->GetFillColorSpace().GetType(), gs->GetStrokeColorSpace().GetType(),
                           gs->GetFillColor()});
        }
      }
    };
    walk();
    r.End();
    ASSERT_EQ(texts.size(), 2u);
    if (keep) {
      for (const Seen& t : texts) EXPECT_EQ(t.fill, ColorSpace::e_device_cmyk);
      EXPECT_EQ(texts[0].stroke, ColorSpace::e_device_rgb);
      continue;
    }
    for (const Seen& t : texts) {
      EXPECT_EQ(t.fill, ColorSpace::e_device_rgb);
      EXPECT_EQ(t.stroke, ColorSpace::e_device_rgb);
    }
    // Black stays dark; magenta keeps red and blue over green.
    ColorPt black, magenta;
    ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 0, 0, 1), black);
    ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 1, 0, 0), magenta);
    for (Int32 k = 0; k < 3; ++k) {
      EXPECT_NEAR(texts[0].fill_color.Get(k), black.Get(k), 1e-6);
      EXPECT_NEAR(texts[1].fill_color.Get(k), magenta.Get(k), 1e-6);
    }
  }
}

TEST(Flattener, RewrittenContentIsTheSameWithAndWithoutCompression) {
  // A page whose kept text lies on the page and in a form drawn twice:
  // without compression the new page's content and the rewritten form carry
  // no filter, with it they are Flate streams, and both decode to the same
  // bytes.
  const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R",
                                      "BT /F1 12 Tf 10 10 Td (In a form) Tj ET");
  struct Made {
    std::vector<std::string> filters, data;
  };
  auto rewrite = [&](bool compress) {
    std::vector<std::string> extra = Extra();
    extra.push_back(form);  // 207
    PDFDoc doc = MakeFlattenDoc({{"q /SM gs 0 0 100 100 re f Q BT /F1 20 Tf 50 700 Td (On the page) Tj ET "
                                  "q 1 0 0 1 100 300 cm /Fm Do Q q 1 0 0 1 100 500 cm /Fm Do Q"}},
                                kResources + " /XObject << /Fm 207 0 R >>", extra);
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(72).SetContentCompression(compress);
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), 1);
    Made made;
    auto note = [&](SDF::Obj* stream) {
      SDF::Obj* filter = stream->Resolve()->FindObj("Filter");
      made.filters.push_back(filter ? filter->GetName() : "");
      made.data.push_back(DecodedStream(stream));
    };
    SDF::Obj* contents = doc.GetPage(1).GetSDFObj()->FindObj("Contents")->Resolve();
    if (contents->IsArray()) {
      for (UInt32 i = 0; i < contents->Size(); ++i) note(contents->GetAt(i));
    } else {
      note(contents);
    }
    std::set<SDF::Obj*> forms;
    ElementReader r;
    r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
    while (Element* e = r.Next())
      if (e->GetType() == Element::e_form && forms.insert(e->GetXObject()).second) note(e->GetXObject());
    r.End();
    EXPECT_EQ(forms.size(), 1u);  // both uses draw the one rewritten form
    return made;
  };
  const Made plain = rewrite(false), packed = rewrite(true);
  ASSERT_EQ(plain.data.size(), packed.data.size());
  ASSERT_GE(plain.data.size(), 2u);
  for (size_t i = 0; i < plain.data.size(); ++i) {
    EXPECT_EQ(plain.data[i], packed.data[i]) << i;
    EXPECT_EQ(plain.filters[i], "") << i;
    EXPECT_EQ(packed.filters[i], "FlateDecode") << i;
  }
  // The page's own kept text and the form's (the last stream noted).
  EXPECT_NE(plain.data.front().find("Tf"), std::string::npos);
  EXPECT_NE(plain.data.back().find("Tj"), std::string::npos);
}

// A measurement run by hand (--gtest_also_run_disabled_tests): the corpus
// page with the most bands flattened with and without the band index, the
// strips compared byte for byte, times and elements drawn printed.
TEST(Flattener, DISABLED_BandIndexOnTheLargestCorpusPage) {
  const std::string path = "/work/shared/corpus/fonts/pdfcpu__UnifontUpperMedium_BMP.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  // Hashes of the decoded strips (the page has about 230 Mpx of them).
  std::vector<size_t> strips[2];
  for (const bool index : {false, true}) {
    auto sdf = SDF::SDFLinarDoc::OpenPath(path.c_str());
    PDFDoc doc(sdf.Get());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kFastMode).SetTextSwitch(true).SetDPI(140).SetMaximumImagePixels(10000000);
    f.DisableDocumentPass().SetImageCompression("Flate", 1).SetBandIndex(index);
    const std::clock_t start = std::clock();
    f.Process();
    const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("band index %s: %.2f s CPU, %u bands, %llu elements drawn\n", index ? "on " : "off", cpu,
                f.GetStatistics().bands, static_cast<unsigned long long>(f.GetStatistics().band_elements));
    for (const auto& [image, rect] : f.GetLastImages())
      strips[index].push_back(std::hash<std::string>()(DecodedStream(image)));
  }
  ASSERT_EQ(strips[0].size(), strips[1].size());
  EXPECT_FALSE(strips[0].empty());
  EXPECT_EQ(strips[0], strips[1]);
}

TEST(Flattener, ASoftMaskedImageIsDecodedOnceForTheAnalysisAndTheBackground) {
  // Text under a soft-masked image asks for the analysis render, which
  // draws the image as one black sample through its soft mask: it reads
  // the mask alone, never the image's samples (broken ones included). The
  // background then reads the image with its mask of its own size, once,
  // whatever its reduction.
  struct Case {
    int width;
    bool broken;
    UInt64 decodes;
  };
  for (const Case c : {Case{3, false, 2}, Case{960, false, 2}, Case{3, true, 2}}) {
    SCOPED_TRACE(c.width);
    SCOPED_TRACE(c.broken);
    std::string samples, mask;
    for (int i = 0; i < c.width * 3; ++i) samples += static_cast<char>(i * 37);
    // Data that says it is a JPEG and is not: no row reads.
    const std::string filter = c.broken ? " /Filter /DCTDecode" : "";
    if (c.broken) samples = "not JPEG data";
    for (int i = 0; i < c.width * 3; ++i) mask += static_cast<char>(i * 11 + 5);
    const std::string size = "/Width " + std::to_string(c.width) + " /Height 3";
    std::vector<std::string> extra = Extra();
    extra.push_back(StreamBody("/Type /XObject /Subtype /Image " + size +
                                   " /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 208 0 R" + filter,
                               samples));  // 207
    extra.push_back(
        StreamBody("/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                   mask));  // 208
    const std::string content =
        "BT /F1 20 Tf 100 400 Td (Under the image) Tj ET q 300 0 0 300 50 300 cm /Im Do Q";
    PDFDoc doc = MakeFlattenDoc({{content}}, kResources + " /XObject << /Im 207 0 R >>", extra);
    Flattener f(doc);
    // Simple mode: the image alone makes the page flattened.
    f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72).SetMaximumImagePixels(10000000);
    const UInt64 before = DecodedImageCount();
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), 1);
    EXPECT_TRUE(f.GetStatistics().analysis_render);
    EXPECT_EQ(DecodedImageCount() - before, c.decodes);
  }
}

TEST(Flattener, BandsLeaveThePaperUnclearedUnderAnOpaqueFirstRectangle) {
  // When the first thing drawn covers (part of) the page opaquely, the
  // bands do not clear the paper under it: their buffer still holds the
  // band before. The strips must be those of the same page drawn after a
  // clip to the page box, which makes the rectangle no longer the first
  // thing and the paper cleared everywhere. The black band at the top
  // leaves the buffer black for the bands that follow it.
  struct Case {
    const char* name;
    std::string first;
    bool covers;
  };
  const std::string rest =
      "0 0 1 rg 100 100 200 30 re f 0.5 g 10 w 50 700 m 500 20 l S "
      "q 40 40 300 300 re W n 1 0 1 rg 0 0 612 792 re f Q 0 g 0 500.7 612 291.3 re f";
  const Case cases[] = {
      {"rectangle", "0.9 0.8 0.7 rg 0 0 612 792 re f ", true},
      {"four lines", "q 0.2 g 612 0 m 612 792 l 0 792 l 0 0 l h f Q ", true},
      {"filled and stroked", "0.1 0.9 0.1 rg 1 0 0 RG 8 w -5 -5 622 802 re B ", true},
      {"part of the page", "1 1 0 rg 30.3 300.7 500 200 re f ", true},
      {"scaled", "q 2 0 0 2 0 0 cm 0.3 0.3 0.9 rg 0 0 306 396 re f Q ", true},
      {"transparent", "/Half gs 1 0 0 rg 0 0 612 792 re f ", false},
      {"turned", "q 0 1 -1 0 612 0 cm 0 1 0 rg 0 0 792 612 re f Q ", false},
      {"stroked half opaque", "/Half gs 0 0 1 rg 0 1 0 RG 1 0 0 rg 0 0 612 792 re B ", false},
      {"two sides traced twice", "0 0 1 rg 0 0 m 612 0 l 612 792 l 612 0 l f ", false},
  };
  auto flatten = [&](const std::string& content, UInt32& covered) {
    PDFDoc doc = MakeFlattenDoc({{content}}, kResources, Extra());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72).SetMaximumImagePixels(612 * 40).SetBandPixels(612 * 40);
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), 1);
    covered = f.GetStatistics().covered_bands;
    std::vector<std::string> strips;
    for (const auto& [image, rect] : f.GetLastImages()) strips.push_back(DecodedStream(image));
    return strips;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UInt32 covered = 0, clipped_covered = 0;
    const std::vector<std::string> strips = flatten(c.first + rest, covered);
    const std::vector<std::string> clipped = flatten("0 0 612 792 re W n " + c.first + rest, clipped_covered);
    EXPECT_EQ(clipped_covered, 0u);
    EXPECT_EQ(covered > 0, c.covers);
    ASSERT_EQ(strips.size(), clipped.size());
    EXPECT_GT(strips.size(), 10u);
    for (size_t i = 0; i < strips.size(); ++i) EXPECT_TRUE(strips[i] == clipped[i]) << "strip " << i;
  }
}

TEST(Flattener, TheDrawnAreaFromTheAnalysisWalkIsThatOfItsOwnWalk) {
  // The drawn area, the band entries and the opaque first rectangle are
  // taken from the text analysis's walk, before the analysis render and
  // the overrides settle which elements are hidden; a walk of their own
  // through the hiding reader must give the same strips, placed alike,
  // from as many bands drawing as many elements over as many uncleared
  // papers.
  const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                                      "1 0 1 rg 0 0 100 60 re f BT /F1 12 Tf 5 70 Td (In the form) Tj ET");
  std::string invisible;
  for (int i = 0; i < 70; ++i) invisible += "-10 -10 632 812 re S ";
  struct Case {
    const char* name;
    std::string content;
    bool covers;
  };
  const std::string text_under = "BT /F1 30 Tf 80 110 Td (Under the bar) Tj ET 0 0 1 rg 60 100 400 30 re f ";
  const Case cases[] = {
      // The kept text met first is hidden: the rectangle after it is the first thing drawn.
      {"kept text, then a cover", "q BT /F1 20 Tf 50 740 Td (Kept first) Tj ET Q 0.9 0.8 0.7 rg 30 300 500 200 re f " +
                                      text_under,
       false},
      {"cover, then kept and covered text", "0.9 0.8 0.7 rg 0 0 612 792 re f " + text_under +
                                                "BT /F1 20 Tf 50 740 Td (Kept) Tj ET",
       true},
      // A stroke around the page shows nothing and is hidden.
      {"a hidden stroke, then a cover", "-10 -10 632 812 re S 1 1 0 rg 0 0 612 400 re f " + text_under, true},
      // More hidden strokes around the page than the notes follow.
      {"many hidden strokes, then a cover", invisible + "0.2 g 0 0 612 792 re f " + text_under, true},
      // Text drawn into the background whose reach past its box (by its
      // font's box, size, rise and stroke) decides the bands that draw it.
      {"tall, risen and stroked text under paint",
       "BT /F1 60 Tf 20 Ts 1 Tr 2 w 0 0 1 RG 40 500 Td (Tall and risen) Tj ET 0 1 0 rg 30 480 500 40 re f "
       "BT /F1 45 Tf 0.3 g 60 200 Td (Under a bar) Tj ET 0 0 0 rg 50 195 400 20 re f",
       false},
      {"forms, text and a page-high line",
       "q 1 0 0 1 300 600 cm /Fm Do Q " + text_under +
           "q 2 0 0 2 50 300 cm /Fm Do Q 0.5 g 3 w 500 0 m 500 792 l S BT /F1 9 Tf 20 20 Td (Low) Tj ET",
       false},
  };
  struct Run {
    std::vector<std::string> strips;
    std::vector<Common::Rect> rects;
    UInt32 bands = 0, covered = 0;
    UInt64 drawn = 0;
  };
  auto flatten = [&](const std::string& content, bool from_analysis) {
    PDFDoc doc = MakeFlattenDoc({{content}}, kResources + " /XObject << /Fm 207 0 R >>",
                                [&] {
                                  std::vector<std::string> extra = Extra();
                                  extra.push_back(form);
                                  return extra;
                                }());
    Flattener f(doc);
    f.SetRuleFlags(Flattener::kSimpleMode).SetDPI(72).SetMaximumImagePixels(612 * 40).SetBandPixels(612 * 40);
    f.SetDrawnAreaFromAnalysis(from_analysis);
    f.Process();
    EXPECT_EQ(f.GetDecisions().at(0), 1);
    Run run;
    for (const auto& [image, rect] : f.GetLastImages()) {
      run.strips.push_back(DecodedStream(image));
      run.rects.push_back(rect);
    }
    run.bands = f.GetStatistics().bands;
    run.covered = f.GetStatistics().covered_bands;
    run.drawn = f.GetStatistics().band_elements;
    return run;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run own = flatten(c.content, false), noted = flatten(c.content, true);
    ASSERT_EQ(own.strips.size(), noted.strips.size());
    EXPECT_GT(own.strips.size(), 1u);
    for (size_t i = 0; i < own.strips.size(); ++i) {
      EXPECT_TRUE(own.strips[i] == noted.strips[i]) << "strip " << i;
      EXPECT_EQ(own.rects[i].x1, noted.rects[i].x1);
      EXPECT_EQ(own.rects[i].y1, noted.rects[i].y1);
      EXPECT_EQ(own.rects[i].x2, noted.rects[i].x2);
      EXPECT_EQ(own.rects[i].y2, noted.rects[i].y2);
    }
    EXPECT_EQ(own.bands, noted.bands);
    EXPECT_EQ(own.drawn, noted.drawn);
    EXPECT_EQ(own.covered, noted.covered);
    EXPECT_EQ(noted.covered > 0, c.covers);
  }
}

// The converter's step leaves the content its page check decoded for the
// pages to read: the same bytes, for the pages left as they are.
TEST(Flattener, ThePageCheckStashesTheContentItDecodedForTheConverter) {
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET ";
  const std::string complex = "q /SM gs 0 0 10 10 re f Q " + text;
  PDFDoc built = MakeFlattenDoc({{text}, {complex}}, kResources, Extra());
  // Saved and read again, the objects are as a file's: unchanged.
  const Byte* saved = nullptr;
  UInt64 size = 0;
  built.GetSDFDoc().SaveToBuffer(saved, size, SDF::SDFDoc::e_classic_xref);
  const std::string bytes(reinterpret_cast<const char*>(saved), static_cast<size_t>(size));
  PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), true)));
  dravik::FlattenSettings s;
  s.content_stash = std::make_shared<SDF::DecodedContentStash>();
  EXPECT_EQ(dravik::FlattenDocumentPages(doc, {1, 2}, s), 1);
  auto* plain = dynamic_cast<SDF::FileStream*>(doc.GetPage(1).GetSDFObj()->FindObj("Contents")->Resolve());
  ASSERT_NE(plain, nullptr);
  const RefCountedPtr<RefCountedBuffer> kept = s.content_stash->Find(*plain);
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->Data()), kept->length), text);
  // Changed after the check, the stream is decoded again where it is read.
  plain->GetOwnerIndirect()->SetDirty(true);
  EXPECT_FALSE(s.content_stash->Find(*plain));
  // Without a stash the step keeps nothing and decides the same.
  dravik::FlattenSettings none;
  PDFDoc again(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), true)));
  EXPECT_EQ(dravik::FlattenDocumentPages(again, {1, 2}, none), 1);
}
