// Annotations over the page: which are drawn (reply notes, flags, print
// mode, optional content), where fixed-size appearances land (NoZoom,
// NoRotate, Text icons), link borders without an appearance and their dash
// arrays, form-field highlights, annotations on CMYK output and plates,
// the states the rasterizer holds (hidden, rollover, down) and the
// placeholder of XFA wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PDF/ReaderTestUtil.h"
#include "PDF/Annot.h"
#include "PDF/ElementReader.h"
#include "PDF/Field.h"
#include "PDF/Annots/Stamp.h"
#include "PDF/Render/AnnotDraw.h"
#include "PDF/Render/AnnotationSource.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Bool.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/SoftReports.h"

using namespace zel;
using namespace zel::PDF;
using Common::Matrix2D;
using test::StreamBody;

namespace {

const std::string kBlueSquare = StreamBody("/BBox [0 0 1 1]", "0 0 1 rg 0 0 1 1 re f");

// A 20 x 20 point page, white, with the annotations (objects 10 on) drawn
// at 72 dpi.
struct Drawn {
  std::vector<Byte> px;
  test::OnePageDoc d;
  bool highlight = false, arrows = false;
  explicit Drawn(const std::map<int, std::string>& annots, bool print_mode = false, const std::string& content = "",
                 bool highlight_fields = false, bool drop_down_arrows = false)
      : highlight(highlight_fields), arrows(drop_down_arrows) {
    std::string list = "/MediaBox [0 0 20 20] /Annots [";
    for (const auto& [n, body] : annots)
      if (body.find("/Subtype") != std::string::npos && body.find("stream") == std::string::npos)
        list += std::to_string(n) + " 0 R ";
    list += "]";
    d = test::MakePage({content}, "<<>>", annots, list);
    Draw(print_mode);
  }
  void Draw(bool print_mode = false) {
    PDFDraw draw(72);
    draw.SetPrintMode(print_mode);
    draw.SetHighlightFields(highlight);
    draw.SetDrawDropDownArrows(arrows);
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    px.assign(draw.GetBuffer(), draw.GetBuffer() + 20 * 20 * 4);
  }
  // B, G, R of page point (x + 0.5, y + 0.5).
  std::vector<int> At(int x, int y) const {
    const Byte* p = px.data() + ((19 - y) * 20 + x) * 4;
    return {p[0], p[1], p[2]};
  }
  bool White(int x, int y) const { return At(x, y) == std::vector<int>{255, 255, 255}; }
  int Inked() const {
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) n += !White(x, y);
    return n;
  }
};

TEST(AnnotDraw, WhichAnnotationsAreShown) {
  const struct {
    const char* extra;  // entries of a Square annotation with a blue appearance
    bool print_mode;
    bool drawn;
  } cases[] = {
      {"", false, true},
      {"/F 2", false, false},                          // Hidden
      {"/F 32", false, false},                         // NoView
      {"/F 1", false, true},                           // Invisible, with an appearance
      {"", true, false},                               // print mode, no Print flag
      {"/F 4", true, true},
      {"/F 36", true, true},                           // NoView does not count when printing
      {"/F 6", true, false},
      {"/removed true", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + (c.print_mode ? " print" : ""));
    const Drawn d({{10, std::string("<< /Type /Annot /Subtype /Square /Rect [5 5 15 15] /AP << /N 11 0 R >> ") +
                            c.extra + " >>"},
                   {11, kBlueSquare}},
                  c.print_mode);
    EXPECT_EQ(d.At(10, 10), c.drawn ? (std::vector<int>{255, 0, 0}) : (std::vector<int>{255, 255, 255}));
    EXPECT_TRUE(d.White(3, 3));
  }
}

TEST(AnnotDraw, ReplyNoteIsNotDrawnItsParentIs) {
  const Drawn d({{10, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /F 24 /AP << /N 12 0 R >> >>"},
                 {11, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /F 24 /IRT 10 0 R /AP << /N 13 0 R >> >>"},
                 {12, StreamBody("/BBox [0 0 1 1]", "0 0 1 rg 0 0 0.5 1 re f")},
                 {13, StreamBody("/BBox [0 0 1 1]", "1 0 0 rg 0 0 1 1 re f")}});
  // The parent note's left half in blue at the page's upper-left corner.
  EXPECT_EQ(d.At(2, 18), (std::vector<int>{255, 0, 0}));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_NE(d.At(x, y), (std::vector<int>{0, 0, 255})) << x << " " << y;
}

TEST(AnnotDraw, AppearanceStatesAndMissingAppearances) {
  testing_support::SoftReports reports;
  const Drawn d({{10, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AS /On /AP << /N << /On 11 0 R "
                      "/Off 12 0 R >> >> >>"},
                 {11, kBlueSquare},
                 {12, StreamBody("/BBox [0 0 1 1]", "1 0 0 rg 0 0 1 1 re f")},
                 {13, "<< /Type /Annot /Subtype /Movie /Rect [10 10 20 20] >>"},
                 {14, "<< /Type /Annot /Subtype /Popup /Rect [10 10 20 20] >>"}});
  EXPECT_EQ(d.At(5, 5), (std::vector<int>{255, 0, 0}));
  EXPECT_TRUE(d.White(15, 15));
  EXPECT_EQ(reports.Count("Failed to create a placeholder for an annotation without an appearance stream."), 1u);
}

// The state the rasterizer holds for an annotation chooses what is drawn:
// nothing when hidden, the /R or /D appearance for rollover and down, the
// normal one where that appearance is missing or no stream.
TEST(AnnotDraw, StatesHeldByTheRasterizer) {
  const std::string red = StreamBody("/BBox [0 0 1 1]", "1 0 0 rg 0 0 1 1 re f");
  const std::string green = StreamBody("/BBox [0 0 1 1]", "0 1 0 rg 0 0 1 1 re f");
  Drawn d({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 12 0 R /R 13 0 R /D 14 0 R >> >>"},
           // /R names no stream (a dictionary without /AS), /D is absent.
           {11, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /AP << /N 12 0 R /R << /On 13 0 R >> >> >>"},
           {12, red},
           {13, green},
           {14, kBlueSquare}});
  SDF::Obj* full = d.d.doc->GetObj(10);
  SDF::Obj* normal_only = d.d.doc->GetObj(11);
  const std::vector<int> red_px{0, 0, 255}, green_px{0, 255, 0}, blue_px{255, 0, 0}, white{255, 255, 255};
  const struct {
    Int32 state;
    std::vector<int> full, normal_only;
  } cases[] = {
      {0, red_px, red_px}, {1, green_px, red_px}, {2, blue_px, red_px}, {3, white, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    PDFDraw draw(72);
    draw.SetAnnotationState(full, c.state);
    draw.SetAnnotationState(normal_only, c.state);
    draw.DrawPage(Page(d.d.page), PDFDraw::e_bgra);
    d.px.assign(draw.GetBuffer(), draw.GetBuffer() + 20 * 20 * 4);
    EXPECT_EQ(d.At(5, 5), c.full);
    EXPECT_EQ(d.At(15, 15), c.normal_only);
    if (c.state == 3) {
      EXPECT_EQ(d.Inked(), 0);
    }
  }
  // Hidden, then shown again on the same rasterizer.
  PDFDraw draw(72);
  draw.HideAnnotation(full);
  draw.DrawPage(Page(d.d.page), PDFDraw::e_bgra);
  d.px.assign(draw.GetBuffer(), draw.GetBuffer() + 20 * 20 * 4);
  EXPECT_EQ(d.At(5, 5), white);
  EXPECT_EQ(d.At(15, 15), red_px);
  draw.ShowAnnotation(full);
  draw.DrawPage(Page(d.d.page), PDFDraw::e_bgra);
  d.px.assign(draw.GetBuffer(), draw.GetBuffer() + 20 * 20 * 4);
  EXPECT_EQ(d.At(5, 5), red_px);
}

// Annotations without an appearance get one generated for the render.
const std::vector<int> kRed{0, 0, 255}, kBlue{255, 0, 0};

TEST(AnnotDraw, GeneratedAppearancesAreDrawnWhereTheyBelong) {
  const struct {
    const char* name;
    const char* annot;
    std::vector<int> colour;
    std::vector<std::pair<int, int>> inked, blank;
  } cases[] = {
      // A 2-point border along the rectangle: ink from 2 to 4.
      {"square", "/Subtype /Square /Rect [2 2 18 18] /C [1 0 0] /BS << /W 2 >>", kRed,
       {{2, 10}, {3, 10}, {10, 16}, {17, 10}}, {{0, 10}, {10, 10}, {5, 10}, {19, 10}}},
      // The same with the rectangle stored inverted.
      {"square, inverted Rect", "/Subtype /Square /Rect [18 18 2 2] /C [1 0 0] /BS << /W 2 >>", kRed,
       {{2, 10}, {17, 10}}, {{0, 10}, {10, 10}}},
      // The outline around x = 4 covers 3 to 5, wherever the rectangle is.
      {"polygon in a larger Rect", "/Subtype /Polygon /Rect [0 0 20 20] /Vertices [4 4 16 4 16 16 4 16] "
                                   "/C [0 0 1] /BS << /W 2 >>",
       kBlue, {{4, 10}, {15, 10}, {10, 4}}, {{1, 10}, {10, 10}, {18, 10}}},
      {"polygon beyond a smaller Rect", "/Subtype /Polygon /Rect [8 8 12 12] /Vertices [4 4 16 4 16 16 4 16] "
                                        "/C [0 0 1] /BS << /W 2 >>",
       kBlue, {{4, 10}, {15, 10}, {10, 4}}, {{1, 10}, {10, 10}, {18, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d({{10, std::string("<< /Type /Annot ") + c.annot + " >>"}});
    for (const auto& [x, y] : c.inked) EXPECT_EQ(d.At(x, y), c.colour) << x << " " << y;
    for (const auto& [x, y] : c.blank) EXPECT_TRUE(d.White(x, y)) << x << " " << y;
  }
}

TEST(AnnotDraw, GeneratingLeavesTheDocumentUnchanged) {
  Drawn d({{10, "<< /Type /Annot /Subtype /Square /Rect [2 2 18 18] /C [1 0 0] /BS << /W 2 >> >>"},
           {11, "<< /Type /Annot /Subtype /Polygon /Rect [8 8 12 12] /Vertices [4 4 16 4 16 16 4 16] /C [0 0 1] >>"},
           {12, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 20 20] /QuadPoints [1 19 19 19 1 15 19 15] "
                "/C [1 1 0] >>"}});
  const std::vector<Byte> first = d.px;
  ASSERT_GT(d.Inked(), 0);
  SDF::SDFDoc& doc = *d.d.doc;
  const UInt32 objects = doc.XRefSize();
  d.Draw();
  EXPECT_EQ(d.px, first);  // the second render draws the same
  EXPECT_EQ(doc.XRefSize(), objects);
  for (UInt32 n : {10u, 11u, 12u}) {
    SCOPED_TRACE(n);
    SDF::Obj* annot = doc.GetObj(n);
    ASSERT_TRUE(annot && annot->IsDict());
    EXPECT_FALSE(annot->IsDirty());
    for (const char* key : {"AP", "AS", "AnnotBBox", "RD"}) EXPECT_EQ(annot->FindObj(key), nullptr) << key;
  }
  SDF::Obj* rect = doc.GetObj(11)->FindObj("Rect");
  ASSERT_TRUE(rect && rect->IsArray() && rect->Size() == 4);
  const double expect[4] = {8, 8, 12, 12};
  for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(rect->GetAt(i)->GetNumber(), expect[i]);
}

// A 60 x 60 page of annotations without appearances, drawn at 72 dpi by
// `draw`: its pixels.
std::vector<Byte> DrawGenerated(PDFDraw& draw, const test::OnePageDoc& d) {
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Byte* p = draw.GetBuffer();
  return std::vector<Byte>(p, p + 60 * static_cast<size_t>(draw.GetStride()));
}

test::OnePageDoc GeneratedPage(const char* text) {
  return test::MakePage(
      {"0 0 1 rg 0 0 4 4 re f"}, "<<>>",
      {{10, std::string("<< /Type /Annot /Subtype /FreeText /Rect [2 44 58 58] /DA (1 0 0 rg /Helv 9 Tf)"
                        " /Contents (") + text + ") >>"},
       {16, std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [2 30 58 42] /DA (0 0 1 rg /Helv 8 Tf)"
                        " /MK << /BC [1 0 0] >> /V (") + text + ") >>"},
       {11, "<< /Type /Annot /Subtype /Stamp /Rect [2 2 30 28] /Name /Approved >>"},
       {12, "<< /Type /Annot /Subtype /Text /Rect [32 2 44 14] /Name /Key /C [1 1 0] >>"},
       {13, "<< /Type /Annot /Subtype /Caret /Rect [46 2 58 14] /C [0 0 1] /Sy /P >>"},
       {14, "<< /Type /Annot /Subtype /FileAttachment /Rect [32 16 44 28] /Name /Tag /C [0 1 0] >>"},
       {15, "<< /Type /Annot /Subtype /Square /Rect [46 16 58 28] /C [1 0 1] /BS << /W 2 >> >>"}},
      "/MediaBox [0 0 60 60] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R]");
}

TEST(AnnotDraw, GeneratedAppearancesDrawTheSameOnEveryPage) {
  // One drawing object keeps what it generates for the annotations of a
  // document from page to page (widgets apart), and starts afresh past a
  // bound and for another document:
  // every page, however many came before, looks as it does drawn alone,
  // and the documents stay as they were.
  const test::OnePageDoc first = GeneratedPage("Free text Ab");
  const test::OnePageDoc second = GeneratedPage("Other words");
  std::vector<Byte> alone_first, alone_second;
  {
    PDFDraw fresh(72);
    alone_first = DrawGenerated(fresh, first);
  }
  {
    PDFDraw fresh(72);
    alone_second = DrawGenerated(fresh, second);
  }
  ASSERT_NE(alone_first, alone_second);
  // The widget is drawn: ink inside its rectangle (rows from the top).
  int inked = 0;
  for (int row = 60 - 42; row < 60 - 30; ++row)
    for (int x = 2; x < 58; ++x) {
      const Byte* p = alone_first.data() + row * (alone_first.size() / 60) + x * 4;
      inked += p[0] != 255 || p[1] != 255 || p[2] != 255;
    }
  EXPECT_GT(inked, 20);
  const UInt32 objects = first.doc->XRefSize();
  PDFDraw draw(72);
  // Enough pages for the kept objects to pass their bound.
  for (int i = 0; i < 240; ++i) {
    ASSERT_EQ(DrawGenerated(draw, first), alone_first) << "page " << i;
    if (i == 170) ASSERT_EQ(DrawGenerated(draw, second), alone_second) << "page " << i;
  }
  EXPECT_EQ(first.doc->XRefSize(), objects);
}

// A 60 x 60 page of the given annotations (by object number, objects 10
// to 13 below), drawn at 72 dpi: its pixels.
std::vector<Byte> DrawAnnotationSet(const std::vector<int>& shown) {
  const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  const std::string times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>";
  std::string list = "/MediaBox [0 0 60 60] /Annots [";
  for (int n : shown) list += std::to_string(n) + " 0 R ";
  list += "]";
  const test::OnePageDoc d = test::MakePage(
      {""}, "<<>>",
      {// Leaves its state open: a clip, red, a text object in a stroking
       // render mode, a font named F1.
       {10, "<< /Type /Annot /Subtype /Square /Rect [2 40 22 58] /AP << /N 20 0 R >> >>"},
       {20, StreamBody("/BBox [0 0 20 18] /Resources << /Font << /F1 " + courier + " >> >>",
                       "q 1 0 0 rg 1 0 0 RG 4 w 0 0 10 18 re W n 0 0 20 18 re f q BT /F1 12 Tf 1 Tr 0 2 Td (Xy) Tj")},
       // Its own F1 is another font; nothing set, so black and thin.
       {11, "<< /Type /Annot /Subtype /Square /Rect [30 40 58 58] /AP << /N 21 0 R >> >>"},
       {21, StreamBody("/BBox [0 0 28 18] /Resources << /Font << /F1 " + times + " >> >>",
                       "BT /F1 14 Tf 1 4 Td (Ab) Tj ET 0 1 m 28 1 l S")},
       // Generated, between and after them.
       {12, "<< /Type /Annot /Subtype /Stamp /Rect [2 2 30 28] /Name /Approved >>"},
       {13, "<< /Type /Annot /Subtype /FreeText /Rect [32 2 58 28] /DA (0 0 1 rg /Helv 8 Tf) /Contents (Ab cd) >>"}},
      list);
  PDFDraw draw(72);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Byte* p = draw.GetBuffer();
  return std::vector<Byte>(p, p + 60 * static_cast<size_t>(draw.GetStride()));
}

TEST(AnnotDraw, AppearancesOfOnePageDrawAsEachAlone) {
  // The appearances of a page are read one after the other: what the first
  // leaves open (state, clip, text object) or names (a font under a
  // resource name the next uses too) reaches none of those after it,
  // whether they come from the document or were generated.
  const std::vector<Byte> all = DrawAnnotationSet({10, 12, 11, 13});
  const std::vector<Byte> rest = DrawAnnotationSet({12, 11, 13});
  const std::vector<Byte> first = DrawAnnotationSet({10});
  const size_t stride = all.size() / 60;
  const auto ink = [stride](const std::vector<Byte>& px, int x0, int row0, int x1, int row1) {
    int n = 0;
    for (int row = row0; row < row1; ++row)
      for (int x = x0; x < x1; ++x)
        for (int i = 0; i < 3; ++i) n += px[row * stride + x * 4 + i] != 255;
    return n;
  };
  // Each one draws (rows from the top).
  EXPECT_GT(ink(first, 2, 2, 22, 20), 20);
  EXPECT_GT(ink(rest, 30, 2, 58, 20), 20);
  EXPECT_GT(ink(rest, 2, 32, 30, 58), 20);
  EXPECT_GT(ink(rest, 32, 32, 58, 58), 20);
  for (int row = 0; row < 60; ++row)
    for (int x = 0; x < 60; ++x) {
      const bool in_first = row >= 2 && row < 20 && x >= 2 && x < 22;
      const std::vector<Byte>& expect = in_first ? first : rest;
      const size_t at = row * stride + x * 4;
      ASSERT_EQ(std::vector<Byte>(all.begin() + at, all.begin() + at + 4),
                std::vector<Byte>(expect.begin() + at, expect.begin() + at + 4))
          << "row " << row << " x " << x;
    }
}

TEST(AnnotDraw, HostileAnnotationWithoutAppearanceSkipsAlone) {
  std::string huge = "/Vertices [";
  for (int i = 0; i < 400000; ++i) huge += i % 2 ? "1e30 " : "-3 ";
  huge += "]";
  std::string many = "/Vertices [";
  for (int i = 0; i < 400000; ++i) many += std::to_string(i % 7) + " ";
  many += "]";
  const struct {
    const char* name;
    std::string annot;
  } cases[] = {
      {"huge vertices", "/Subtype /Polygon /Rect [0 0 20 20] /C [0 0 1] " + huge},
      {"many vertices", "/Subtype /PolyLine /Rect [0 0 20 20] /C [0 0 1] " + many},
      {"vertices no numbers", "/Subtype /Polygon /Rect [0 0 20 20] /C [0 0 1] /Vertices [/a (b) [] 1]"},
      {"vertices no array", "/Subtype /Polygon /Rect [0 0 20 20] /C [0 0 1] /Vertices 7"},
      {"zero-size Rect", "/Subtype /Square /Rect [5 5 5 5] /C [0 0 1]"},
      {"inverted huge Rect", "/Subtype /Circle /Rect [1e300 1e300 -1e300 -1e300] /C [0 0 1]"},
      {"ink lists", "/Subtype /Ink /Rect [0 0 20 20] /C [0 0 1] /InkList [[1e308 -1e308 -1e308 -1e308] 5 [/x]]"},
      {"degenerate quads", "/Subtype /Squiggly /Rect [0 0 20 20] /C [0 0 1] /QuadPoints [1 1 1 1 1 1 1 1 2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    // The hostile one first, a plain square after it that must still show.
    const Drawn d({{10, "<< /Type /Annot " + c.annot + " >>"},
                   {11, "<< /Type /Annot /Subtype /Square /Rect [12 12 18 18] /C [1 0 0] /BS << /W 2 >> >>"}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(d.At(12, 15), kRed);
    EXPECT_TRUE(d.White(15, 15));
  }
}

TEST(AnnotDraw, BorderDashArrays) {
  const struct {
    std::vector<double> dash;
    bool drawn;
    std::vector<double> pattern;
  } cases[] = {
      {{}, true, {}},
      {{3}, true, {3, 3, 3, 3}},
      {{2, 1, 3}, true, {2, 1, 3, 2, 2, 2}},
      {{2, 1}, true, {2, 1}},
      {{-1, 2}, true, {}},  // a negative entry: solid
      {{2, NAN}, true, {}},
      {{0, 2}, true, {0.1, 2}},
      {{0, 0}, false, {}},
      {{0.000001}, true, {0.000001, 0.000001, 0.000001, 0.000001}},
  };
  for (const auto& c : cases) {
    std::vector<double> out;
    EXPECT_EQ(BorderDashes(c.dash, 1, out), c.drawn) << c.dash.size();
    EXPECT_EQ(out, c.pattern) << c.dash.size();
  }
}

// A border or a highlight drawn while another thread holds the plate lock
// (a composite of the plates in progress) waits for it, and draws once it
// is let go; the thread that holds the lock may draw under it.
TEST(AnnotDraw, BordersAndHighlightsDrawUnderThePlateLock) {
  const Common::Rect rect(2, 2, 18, 18);
  const Matrix2D device(1, 0, 0, -1, 0, 20);
  const struct {
    const char* name;
    void (*draw)(BuiltInRasterizer&, const AnnotBitmap&, const Common::Rect&, const Matrix2D&);
  } cases[] = {
      {"border",
       [](BuiltInRasterizer& r, const AnnotBitmap& out, const Common::Rect& box, const Matrix2D& m) {
         AnnotShapeStyle style;
         style.width = 2;
         r.DrawShapeBorder(box, out, m, ColorPt(1, 0, 0, 1), style, Common::Rect(0, 0, 20, 20), false);
       }},
      {"highlight",
       [](BuiltInRasterizer& r, const AnnotBitmap& out, const Common::Rect& box, const Matrix2D& m) {
         r.FillFieldHighlight(box, out, m, ColorPt(0, 0, 1, 1), false, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltInRasterizer rasterizer(true);
    PageRenderContext& ctx = rasterizer.Context();
    std::vector<Byte> px(20 * 20 * 4, 255);
    const AnnotBitmap out{px.data(), 20, 20, 80, 4, nullptr};
    ctx.LockPlates();
    std::thread other([&] { c.draw(rasterizer, out, rect, device); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ctx.PlatesWanted() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_TRUE(ctx.PlatesWanted());
    EXPECT_EQ(std::count(px.begin(), px.end(), 255), static_cast<std::ptrdiff_t>(px.size()));
    ctx.UnlockPlates();
    other.join();
    EXPECT_LT(std::count(px.begin(), px.end(), 255), static_cast<std::ptrdiff_t>(px.size()));
    // Again on this thread, with the lock held here.
    std::fill(px.begin(), px.end(), Byte{255});
    ctx.LockPlates();
    c.draw(rasterizer, out, rect, device);
    ctx.UnlockPlates();
    EXPECT_LT(std::count(px.begin(), px.end(), 255), static_cast<std::ptrdiff_t>(px.size()));
  }
}

TEST(AnnotDraw, LinkBorders) {
  const struct {
    const char* border;
    bool drawn;
  } cases[] = {{"/Border [0 0 1]", true},
               {"/Border [0 0 0]", false},
               {"/BS << /W 1 >>", true},
               {"/BS << /W 0 >>", false},
               {"/BS << /W 1 /S /D /D [-1 2] >>", true},
               {"/BS << /W 1 /S /D /D [0.000001] >>", true},
               {"/Border [0 0 1 [2 1 3]]", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.border);
    const auto start = std::chrono::steady_clock::now();
    const Drawn d({{10, std::string("<< /Type /Annot /Subtype /Link /Rect [2 2 18 18] /C [1 0 0] ") + c.border +
                            " >>"}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The stroke runs along the rectangle shrunk by the width: x = 3.
    EXPECT_EQ(d.White(2, 10) && d.White(3, 10), !c.drawn);
    EXPECT_TRUE(d.White(10, 10));
    EXPECT_TRUE(d.White(0, 10));
    EXPECT_TRUE(d.White(5, 10));
  }
  // Without a colour no border is drawn; a solid and a dashed border differ.
  EXPECT_EQ(Drawn({{10, "<< /Type /Annot /Subtype /Link /Rect [2 2 18 18] /Border [0 0 1] >>"}}).Inked(), 0);
  const int solid = Drawn({{10, "<< /Type /Annot /Subtype /Link /Rect [2 2 18 18] /C [1 0 0] >>"}}).Inked();
  const int dashed =
      Drawn({{10, "<< /Type /Annot /Subtype /Link /Rect [2 2 18 18] /C [1 0 0] /Border [0 0 1 [2 1 3]] >>"}})
          .Inked();
  EXPECT_GT(solid, dashed);
  EXPECT_GT(dashed, 0);
}

// Device of a page of height 100 at `zoom`, y down.
Matrix2D Device(double zoom) { return Matrix2D(zoom, 0, 0, -zoom, 0, 100 * zoom); }

TEST(AnnotDraw, FixedSizePlacement) {
  const struct {
    const char* name;
    Int32 flags;
    bool text, keeps;
    double zoom;
    Matrix2D device;
    double a, d;  // the drawing matrix's scale
  } cases[] = {
      // Fitted to the rectangle at the page's zoom.
      {"plain", 0, false, false, 2, Device(2), 2, -2},
      // NoZoom: 4/3 pixels a point at any zoom.
      {"no zoom x2", e_annot_no_zoom, false, false, 2, Device(2), 4.0 / 3, -4.0 / 3},
      {"no zoom x0.5", e_annot_no_zoom, false, false, 0.5, Device(0.5), 4.0 / 3, -4.0 / 3},
      // NoRotate: the zoom, upright under a rotated view.
      {"no rotate turned", e_annot_no_rotate, false, false, 2, Matrix2D(0, 2, 2, 0, 0, 0), 2, -2},
      // Text icons: 20 x 20 points at 4/3, shrinking below 1:1.
      {"text icon", 0, true, false, 2, Device(2), 4.0 / 3 * 2, -4.0 / 3 * 2},
      {"text icon x0.5", 0, true, false, 0.5, Device(0.5), 4.0 / 3, -4.0 / 3},
      {"text with popup", 0, true, true, 1, Device(1), 4.0 / 3 * 2, -4.0 / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotGeometry g;
    g.rect = Common::Rect(10, 60, 30, 70);  // 20 x 10 points
    g.bbox = c.text ? Common::Rect(0, 0, 10, 10) : Common::Rect(0, 0, 20, 10);
    g.flags = c.flags;
    g.text = c.text;
    g.text_keeps_size = c.keeps;
    const AnnotPlacement p = PlaceAnnot(g, c.device, Common::Rect(0, 0, 100, 100));
    ASSERT_TRUE(p.draw);
    EXPECT_NEAR(p.matrix.m_a, c.a, 1e-9);
    EXPECT_NEAR(p.matrix.m_d, c.d, 1e-9);
    EXPECT_NEAR(p.matrix.m_b, 0, 1e-9);
    EXPECT_NEAR(p.matrix.m_c, 0, 1e-9);
    // The upper-left corner of the box stays on the page's upper-left
    // corner of the rectangle.
    double x = g.bbox.x1, y = g.bbox.y2, px = 10, py = 70;
    p.matrix.Mult(x, y);
    c.device.Mult(px, py);
    EXPECT_NEAR(x, px, 1e-9);
    EXPECT_NEAR(y, py, 1e-9);
  }
  // A zero-width box draws nothing; a box outside the clip neither.
  AnnotGeometry g;
  g.rect = Common::Rect(10, 60, 30, 70);
  g.bbox = Common::Rect(0, 0, 0, 10);
  EXPECT_FALSE(PlaceAnnot(g, Device(1), Common::Rect(0, 0, 100, 100)).draw);
  g.bbox = Common::Rect(0, 0, 20, 10);
  EXPECT_FALSE(PlaceAnnot(g, Device(1), Common::Rect(50, 0, 100, 50)).draw);
  // A /Matrix turning the box by 90 degrees still fills the rectangle.
  g.matrix = Matrix2D(0, 1, -1, 0, 0, 0);
  g.bbox = Common::Rect(0, 0, 10, 20);
  const AnnotPlacement turned = PlaceAnnot(g, Matrix2D(), Common::Rect(0, 0, 100, 100));
  ASSERT_TRUE(turned.draw);
  const Common::Rect filled = Common::Rect::Transform(g.bbox, turned.matrix);
  EXPECT_NEAR(filled.x1, 10, 1e-9);
  EXPECT_NEAR(filled.x2, 30, 1e-9);
  EXPECT_NEAR(filled.y1, 60, 1e-9);
  EXPECT_NEAR(filled.y2, 70, 1e-9);
}

// A NoZoom square of 6 x 6 points draws 8 x 8 pixels at 72 dpi; the point
// it keeps on the page is the upper-left corner unless its data names
// another one.
TEST(AnnotDraw, FixedSizeAnnotationsKeepTheirAnchor) {
  const struct {
    const char* name;
    const char* data;
    int inked_x, inked_y;  // a pixel only this anchor inks
  } cases[] = {
      {"upper left", "", 11, 3},
      {"lower right", R"( /ZelCustomData ({"no_zoom_rotate_anchor":"{\\"x\\":1,\\"y\\":0}"}))", 3, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d({{10, std::string("<< /Type /Annot /Subtype /Square /Rect [4 4 10 10] /F 8 /AP << /N 11 0 R >>") +
                            c.data + " >>"},
                   {11, kBlueSquare}});
    EXPECT_FALSE(d.White(c.inked_x, c.inked_y));
    EXPECT_FALSE(d.White(c.inked_y, c.inked_x) && d.White(c.inked_x, c.inked_y)) << "neither corner inked";
    EXPECT_TRUE(d.White(c.inked_y, c.inked_x));
  }
}

TEST(AnnotDraw, ComboBoxArrow) {
  const struct {
    const char* name;
    Common::Rect rect;
    double k, scale;
    double size, margin;  // arrow width and its distance from x2
  } cases[] = {
      // 20 high: an 8-unit arrow whose right end lies 13/3 inside.
      {"20 x 200", Common::Rect(0, 0, 200, 20), 1, 1, 8, 13.0 / 3},
      // 28 and more: box 28, inset 12, the size held to 12 device pixels.
      {"40 x 300", Common::Rect(0, 0, 300, 40), 1, 1, 12, 16.0 / 3},
      // Tiny fields: inset 0.375 of the side.
      {"5 x 50", Common::Rect(0, 0, 50, 5), 1, 1, 3.125, 0.9375},
      // A scale of 0 or below counts as 1.
      {"20 x 200, scale 0", Common::Rect(0, 0, 200, 20), 1, 0, 8, 13.0 / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double t[6];
    ASSERT_TRUE(ComboArrow(c.rect, c.k, c.scale, t));
    EXPECT_NEAR(t[2] - t[0], c.size, 1e-9);
    EXPECT_NEAR(c.rect.x2 - t[2], c.margin, 1e-9);
    EXPECT_NEAR(t[4], (t[0] + t[2]) / 2, 1e-9);
    EXPECT_LT(t[5], t[1]);  // pointing down
    EXPECT_GT(t[5], c.rect.y1);
  }
  double t[6];
  EXPECT_FALSE(ComboArrow(Common::Rect(0, 0, 0, 20), 1, 1, t));
}

TEST(AnnotDraw, WidgetHighlightKindsFromTheFieldInfo) {
  const struct {
    const char* name;
    const char* widget;
    UInt64 kind;
  } cases[] = {
      {"text field", "/FT /Tx", 1},
      {"read-only", "/FT /Tx /Ff 1", 0},
      {"required", "/FT /Tx /Ff 2", 1 | kHighlightRequired},
      {"combo box", "/FT /Ch /Ff 131072", 1 | kHighlightCombo},
      {"list box", "/FT /Ch", 1},
      {"unsigned signature", "/FT /Sig", 2},
      {"signed signature", "/FT /Sig /V << /Type /Sig /Contents <00> >>", 0},
      {"inherited from the parent", "/Parent 11 0 R", 1 | kHighlightRequired | kHighlightCombo},
      {"no field", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OnePageDoc d = test::MakePage(
        {""}, "<<>>",
        {{10, std::string("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] ") + c.widget + " >>"},
         {11, "<< /FT /Ch /Ff 131074 /T (p) >>"}});
    EXPECT_EQ(GetWidgetRenderInfo(d.doc->GetObj(10)), c.kind);
  }
  test::OnePageDoc d = test::MakePage({""}, "<<>>", {{10, "<< /Type /Annot /Subtype /Square /FT /Tx >>"}});
  EXPECT_EQ(GetWidgetRenderInfo(d.doc->GetObj(10)), 0u);
}

const std::vector<int> kTint{255, 228, 222};  // the default field highlight over white

TEST(AnnotDraw, FieldHighlights) {
  // A text field and a read-only one; highlighting off draws neither.
  const std::map<int, std::string> annots{
      {10, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [1 1 9 9] >>"},
      {12, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 1 /Rect [11 1 19 9] >>"}};
  const Drawn off(annots);
  EXPECT_EQ(off.Inked(), 0);
  const Drawn on(annots, false, "", true);
  EXPECT_EQ(on.At(5, 5), kTint);
  EXPECT_TRUE(on.White(0, 0));
  EXPECT_TRUE(on.White(15, 5));

  // Required fields get a red border: a square one, and a circle for a
  // square radio button (red at the middle of its sides, its corners only
  // tinted).
  const struct {
    const char* field;
    bool circle;
  } required[] = {{"/FT /Tx /Ff 2", false}, {"/FT /Btn /Ff 32770", true}};
  for (const auto& r : required) {
    SCOPED_TRACE(r.field);
    const Drawn d({{10, std::string("<< /Type /Annot /Subtype /Widget /Rect [2 2 18 18] ") + r.field + " >>"}},
                  false, "", true);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 10}, {17, 10}, {10, 2}, {10, 17}}) {
      const std::vector<int> px = d.At(x, y);
      EXPECT_LT(px[0], 100) << x << " " << y;
      EXPECT_GT(px[2], 200) << x << " " << y;
    }
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {17, 17}, {2, 17}, {17, 2}}) {
      if (r.circle)
        EXPECT_EQ(d.At(x, y), kTint) << x << " " << y;
      else
        EXPECT_NE(d.At(x, y), kTint) << x << " " << y;
    }
    EXPECT_EQ(d.At(10, 10), kTint);
    EXPECT_TRUE(d.White(0, 10));
  }

  // A field with a border colour is tinted inside its border only.
  const Drawn bordered({{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [2 2 18 18] /MK << /BC [0 0 1] >> "
                             "/BS << /W 2 >> >>"}},
                       false, "", true);
  EXPECT_TRUE(bordered.White(2, 10));
  EXPECT_TRUE(bordered.White(3, 10));
  EXPECT_EQ(bordered.At(4, 10), kTint);

  // The tint multiplies: black content below stays black.
  const Drawn over_black({{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 20 20] >>"}}, false,
                         "0 g 0 0 10 20 re f", true);
  EXPECT_EQ(over_black.At(5, 5), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(over_black.At(15, 5), kTint);

  // A combo box 20 high: the arrow (black) only with arrows asked for.
  const std::map<int, std::string> combo{
      {10, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /Rect [0 0 20 20] >>"}};
  const Drawn plain(combo, false, "", true), arrow(combo, false, "", true, true);
  // Arrow from x = 20 - 13/3 - 8 to 20 - 13/3, y between 4.4 and 12.8.
  EXPECT_EQ(plain.At(11, 11), kTint);
  EXPECT_EQ(arrow.At(11, 11), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(arrow.At(3, 11), kTint);
}

TEST(AnnotDraw, HiddenOptionalContentIsSkipped) {
  // Page content in the hidden group stays away as well.
  test::OnePageDoc d = test::MakePage(
      {"/OC /P BDC 0 1 0 rg 0 0 20 5 re f EMC /OC /Q BDC 0 1 0 rg 0 15 20 5 re f EMC"},
      "<< /Properties << /P 20 0 R /Q 21 0 R >> >>",
      {{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 20] /OC 20 0 R /AP << /N 12 0 R >> >>"},
       {11, "<< /Type /Annot /Subtype /Square /Rect [10 0 20 20] /OC 21 0 R /AP << /N 12 0 R >> >>"},
       {12, kBlueSquare},
       {20, "<< /Type /OCG /Name (off) >>"},
       {21, "<< /Type /OCG /Name (on) >>"},
       {22, "<< /OCGs [20 0 R 21 0 R] /D << /OFF [20 0 R] >> >>"}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R 11 0 R]");
  d.doc->GetRoot()->Put("OCProperties", d.doc->GetObj(22));
  PDFDraw draw(72);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Byte* row = draw.GetBuffer() + 10 * draw.GetStride();
  EXPECT_EQ(std::vector<int>(row + 5 * 4, row + 5 * 4 + 3), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(std::vector<int>(row + 15 * 4, row + 15 * 4 + 3), (std::vector<int>{255, 0, 0}));
  const Byte* bottom = draw.GetBuffer() + 18 * draw.GetStride();
  const Byte* top = draw.GetBuffer() + 1 * draw.GetStride();
  EXPECT_EQ(std::vector<int>(bottom + 15 * 4, bottom + 15 * 4 + 3), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(std::vector<int>(bottom + 2 * 4, bottom + 2 * 4 + 3), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(std::vector<int>(top + 2 * 4, top + 2 * 4 + 3), (std::vector<int>{0, 255, 0}));
}

TEST(AnnotDraw, AnnotationsOnCmykOutputAndPlates) {
  test::OnePageDoc d = test::MakePage(
      {"1 0 0 0 k 0 0 5 20 re f"}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /Square /Rect [10 0 20 20] /AP << /N 11 0 R >> >>"},
       {11, StreamBody("/BBox [0 0 1 1]", "0 0 0 1 k 0 0 1 1 re f")}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R]");
  for (const Int32 overprint : {0, 1}) {
    SCOPED_TRACE(overprint);
    PDFDraw draw(72);
    draw.SetOverprint(overprint);
    draw.DrawPage(Page(d.page), PDFDraw::e_cmyk);
    const Byte* row = draw.GetBuffer() + 10 * draw.GetStride();
    EXPECT_EQ(std::vector<int>(row + 2 * 4, row + 3 * 4), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(row + 15 * 4, row + 16 * 4), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(row + 7 * 4, row + 8 * 4), (std::vector<int>{0, 0, 0, 0}));
    // The BGRA output of the overprint road shows it too.
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    row = draw.GetBuffer() + 10 * draw.GetStride();
    EXPECT_LT(row[15 * 4 + 1], 64);
  }
  PDFDraw draw(72);
  const Common::Matrix2D m = draw.CalcDevMtx(Page(d.page));
  std::vector<std::vector<Byte>> buffers;
  const std::vector<PDFDraw::PlateImage> plates = draw.RenderSeparations(Page(d.page), m, buffers);
  ASSERT_GE(plates.size(), 5u);
  const auto at = [&](size_t plate, int x) { return plates[plate].data[10 * plates[plate].stride + x * 5]; };
  EXPECT_EQ(at(0, 2), 255);   // cyan page content
  EXPECT_EQ(at(3, 15), 255);  // the black annotation on the Black plate
  EXPECT_EQ(at(0, 15), 0);
  EXPECT_EQ(at(4, 15), 255);  // and in the alpha
}

TEST(AnnotDraw, XFAWrapperShowsAPlaceholder) {
  test::OnePageDoc d = test::MakePage({"0 0 1 rg 0 0 612 792 re f"}, "<<>>", {}, "/MediaBox [0 0 612 792]");
  ASSERT_FALSE(IsXFAWrapper(*d.doc));
  d.doc->GetRoot()->PutNew<SDF::Bool>("NeedsRendering", true);
  ASSERT_TRUE(IsXFAWrapper(*d.doc));
  PDFDraw draw(36);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Int32 w = draw.GetOutputWidth(), h = draw.GetOutputHeight();
  const Int64 stride = draw.GetStride();
  int blue = 0, dark = 0, dark_in_heading = 0;
  for (Int32 y = 0; y < h; ++y)
    for (Int32 x = 0; x < w; ++x) {
      const Byte* p = draw.GetBuffer() + y * stride + x * 4;
      blue += p[0] > 200 && p[2] < 50;
      const bool is_dark = p[0] < 128 && p[1] < 128 && p[2] < 128;
      dark += is_dark;
      // The heading between 68 and 100 points from the top.
      dark_in_heading += is_dark && y >= 34 && y < 50;
    }
  // The notice is the library's notice stamp, drawn by the painter the
  // rasterizer installs for it.
  EXPECT_TRUE(static_cast<bool>(Annots::GetXfaNoticePainter()));
  EXPECT_EQ(blue, 0);  // the page content is not drawn
  EXPECT_GT(dark_in_heading, 20);
  EXPECT_GT(dark, dark_in_heading + 100);  // the rule and the notice
}

// The lines of the notice stamp's message over a page box of w x h, with
// their baselines, as the rasterizer's painter writes them.
struct NoticeLine {
  std::string text;
  double x, y, size;
};
std::vector<NoticeLine> NoticeLines(double w, double h) {
  SDF::SDFDoc doc;
  SDF::Obj* stamp = Annots::CreateXfaNoticeStamp(doc, Common::Rect(0, 0, w, h));
  SDF::Obj* ap = Annot(stamp).GetAppearance(Annot::e_normal)->Resolve();
  std::vector<NoticeLine> out;
  ElementReader reader;
  SDF::Obj* res = ap->FindObj("Resources");
  reader.Begin(ap, res ? res->Resolve() : nullptr, nullptr);
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_text) continue;
    const Matrix2D tm = e->GetTextMatrix();
    out.push_back({e->GetTextString().ConvertToUtf8(), tm.m_h, tm.m_v, e->GetGState()->GetFontSize()});
  }
  reader.End();
  return out;
}

TEST(AnnotDraw, XFAPlaceholderLaysTheNoticeOut) {
  const std::string notice =
      "While this file has a PDF file extension, it is not an actual PDF file. Instead, this file is a wrapper for "
      "a XML Forms Architecture (XFA) document. XFA is a proprietary file format, used by another vendor, and is "
      "not a real PDF. There is no PDF content to display.";
  size_t previous_lines = 0;
  for (const double width : {612.0, 400.0, 250.0}) {
    SCOPED_TRACE(width);
    const std::vector<NoticeLine> lines = NoticeLines(width, 2000);
    // The notice's lines, in order: every word once, none cut, each line
    // within the margins, 19.2 apart (twice that across a blank line).
    std::string joined;
    for (const NoticeLine& l : lines) {
      std::string text = l.text;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      joined += (joined.empty() ? "" : " ") + text;
      EXPECT_EQ(l.x, 72);
      EXPECT_EQ(l.size, 16);
    }
    EXPECT_EQ(joined, notice);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines[0].y, 2000 - 175 - 12.8, 1e-9);
    for (size_t i = 1; i < lines.size(); ++i) {
      const double step = lines[i - 1].y - lines[i].y;
      EXPECT_TRUE(std::fabs(step - 19.2) < 1e-9 || std::fabs(step - 2 * 19.2) < 1e-9) << step;
    }
    EXPECT_GT(lines.size(), previous_lines);
    previous_lines = lines.size();
  }
  EXPECT_NE(XFAPlaceholderContent(612, 792).find("/F1 32 Tf 72 692 Td (Attention) Tj"), std::string::npos);
  EXPECT_NE(XFAPlaceholderContent(612, 792).find("72 667 m 540 667 l S"), std::string::npos);
  // A short page keeps the notice above the bottom margin; a page with no
  // room between the margins shows no notice.
  const std::vector<NoticeLine> short_page = NoticeLines(612, 300);
  EXPECT_FALSE(short_page.empty());
  for (const NoticeLine& l : short_page) EXPECT_GE(l.y, 72);
  EXPECT_TRUE(NoticeLines(612, 240).empty());
}

// ---- The annotation source and the drawing of one appearance ----

TEST(AnnotationSource, ListsThePagesAnnotsAsStored) {
  // Twenty entries (past the sixteen held inline), a null and a non-dictionary
  // among them: all handed out in array order, unjudged.
  std::string list = "/MediaBox [0 0 20 20] /Annots [";
  std::map<int, std::string> objects;
  for (int i = 0; i < 18; ++i) {
    objects[10 + i] = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /NM (" + std::to_string(i) + ") >>";
    list += std::to_string(10 + i) + " 0 R ";
  }
  list += "null 5 ]";
  test::OnePageDoc d = test::MakePage({""}, "<<>>", objects, list);
  const Page page(d.page);
  PageAnnotationSource source(page);
  AnnotationList out;
  out.PushBack(nullptr);  // emptied first
  source.GetAnnotations(out, &page);
  ASSERT_EQ(out.size(), 20u);
  for (UInt32 i = 0; i < 18; ++i) EXPECT_EQ(out[i]->GetObjNum(), 10 + i) << i;
  EXPECT_TRUE(out[18]->IsNull());
  EXPECT_TRUE(out[19]->IsNumber());
  EXPECT_TRUE(out.GetStorage().UsesHeap());

  // Another page, no page, an empty source: nothing.
  test::OnePageDoc other = test::MakePage({""}, "<<>>", {}, "/Annots [10 0 R]");
  const Page other_page(other.page);
  source.GetAnnotations(out, &other_page);
  EXPECT_TRUE(out.empty());
  source.GetAnnotations(out, nullptr);
  EXPECT_TRUE(out.empty());
  PageAnnotationSource empty;
  empty.GetAnnotations(out, nullptr);
  EXPECT_TRUE(out.empty());
  empty.GetAnnotationsByNumber(out, 0);
  EXPECT_TRUE(out.empty());

  // By number: the source's page is page 1 of its document.
  source.GetAnnotationsByNumber(out, 1);
  EXPECT_EQ(out.size(), 20u);
  source.GetAnnotationsByNumber(out, 2);
  EXPECT_TRUE(out.empty());

  // /Annots that is no array lists nothing.
  test::OnePageDoc bad = test::MakePage({""}, "<<>>", {}, "/Annots << /A 1 >>");
  const Page bad_page(bad.page);
  PageAnnotationSource bad_source(bad_page);
  bad_source.GetAnnotations(out, &bad_page);
  EXPECT_TRUE(out.empty());
}

// A 20 x 20 point bitmap at 72 dpi, cleared, drawn by a rasterizer of its own.
struct Canvas {
  BuiltInRasterizer rasterizer{true};
  std::vector<Byte> px = std::vector<Byte>(20 * 20 * 4, 0);
  AnnotPass Pass() {
    AnnotPass pass;
    pass.out = AnnotBitmap{px.data(), 20, 20, 80, 4, nullptr};
    pass.device = Matrix2D(1, 0, 0, -1, 0, 20);
    pass.clip = Common::Rect(0, 0, 20, 20);
    return pass;
  }
  // B, G, R, A at page point (x + 0.5, y + 0.5).
  std::vector<int> At(int x, int y) const {
    const Byte* p = px.data() + ((19 - y) * 20 + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  int Inked() const {
    int n = 0;
    for (size_t i = 3; i < px.size(); i += 4) n += px[i] != 0;
    return n;
  }
};

// A source of its own choosing decides what the pass draws: here only the
// second annotation of the page.
TEST(AnnotationSource, APassDrawsWhatItsSourceLists) {
  struct SecondOnly : iAnnotationSource {
    void GetAnnotationsByNumber(AnnotationList& out, Int32) override { out.Clear(); }
    void GetAnnotations(AnnotationList& out, const Page* page) override {
      out.Clear();
      out.PushBack(page->GetAnnot(1));
    }
  } second;
  test::OnePageDoc d = test::MakePage(
      {""}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 20] /AP << /N 12 0 R >> >>"},
       {11, "<< /Type /Annot /Subtype /Square /Rect [10 0 20 20] /AP << /N 12 0 R >> >>"},
       {12, kBlueSquare}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R 11 0 R]");
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own);
    Canvas c;
    DrawPageAnnotations(c.rasterizer, Page(d.page), own ? nullptr : &second, c.Pass());
    EXPECT_EQ(c.At(5, 5), own ? (std::vector<int>{255, 0, 0, 255}) : (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(c.At(15, 5), (std::vector<int>{255, 0, 0, 255}));
  }
  // Annotations off: none drawn.
  Canvas off;
  off.rasterizer.SetDrawAnnotations(false);
  DrawPageAnnotations(off.rasterizer, Page(d.page), nullptr, off.Pass());
  EXPECT_EQ(off.Inked(), 0);
}

// The annotation-pass switch is on while the pass runs, its source
// included, and off after it, also when the source throws.
TEST(AnnotationSource, PassSwitchOnlyDuringThePass) {
  struct Watching : iAnnotationSource {
    BuiltInRasterizer* rasterizer = nullptr;
    bool seen = false, fail = false;
    void GetAnnotationsByNumber(AnnotationList& out, Int32) override { out.Clear(); }
    void GetAnnotations(AnnotationList& out, const Page*) override {
      out.Clear();
      seen = rasterizer->InAnnotationPass();
      if (fail) throw Common::Exception("x", 0, "", "GetAnnotations", "source failed");
    }
  };
  test::OnePageDoc d = test::MakePage({""}, "<<>>", {}, "/MediaBox [0 0 20 20]");
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    Canvas c;
    Watching source;
    source.rasterizer = &c.rasterizer;
    source.fail = fail;
    EXPECT_FALSE(c.rasterizer.InAnnotationPass());
    if (fail)
      EXPECT_THROW(DrawPageAnnotations(c.rasterizer, Page(d.page), &source, c.Pass()), Common::Exception);
    else
      DrawPageAnnotations(c.rasterizer, Page(d.page), &source, c.Pass());
    EXPECT_TRUE(source.seen);
    EXPECT_FALSE(c.rasterizer.InAnnotationPass());
  }
}

// The end of a page: annotations, then the rasterizer's post-processing
// over them; nothing after an abort.
TEST(AnnotationSource, FinishPageDrawsAnnotationsThenPostProcesses) {
  test::OnePageDoc d = test::MakePage(
      {""}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /Square /Rect [10 0 20 20] /AP << /N 11 0 R >> >>"}, {11, kBlueSquare}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R]");
  for (const bool aborted : {false, true}) {
    SCOPED_TRACE(aborted);
    Canvas c;
    std::fill(c.px.begin(), c.px.end(), Byte{255});
    c.rasterizer.SetPostProcessMode(1);  // inversion
    const Byte abort = aborted ? 1 : 0;
    const Page page(d.page);
    BuiltInRasterizer::PageFinish f;
    f.page = &page;
    f.target = f.output = c.px.data();
    f.width = f.height = 20;
    f.target_stride = f.output_stride = 80;
    f.device = Matrix2D(1, 0, 0, -1, 0, 20);
    f.visible = Common::Rect(0, 0, 20, 20);
    f.abort = &abort;
    c.rasterizer.FinishPage(f);
    if (aborted) {
      EXPECT_EQ(c.At(15, 5), (std::vector<int>{255, 255, 255, 255}));
    } else {
      EXPECT_EQ(c.At(15, 5), (std::vector<int>{0, 255, 255, 255}));
      EXPECT_EQ(c.At(5, 5), (std::vector<int>{0, 0, 0, 255}));
    }
  }
}

// Overprint simulation is off while an appearance draws and as it was
// after; a layer provider takes the drawing onto its own buffer, a
// content target only reads the appearance.
TEST(AnnotationSource, OneAppearanceIntoTheOutputALayerOrOnlyRead) {
  test::OnePageDoc d = test::MakePage(
      {""}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /AP << /N 11 0 R >> >>"}, {11, kBlueSquare}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R]");
  SDF::Obj* annot = d.doc->GetObj(10);
  SDF::Obj* ap = d.doc->GetObj(11);
  const Common::Rect rect(10, 10, 20, 20);

  // Overprint decided on by the set-up of a page.
  Canvas c;
  c.rasterizer.SetOverprintMode(1);
  RastSetup setup;
  ASSERT_TRUE(c.rasterizer.RastBegin(Page(d.page), c.px.data(), 20, 20, 4, false, nullptr, nullptr, setup));
  ASSERT_TRUE(c.rasterizer.GetOverprintActive());
  ASSERT_TRUE(c.rasterizer.Context().overprint_active);

  struct Layer : iAnnotLayerProvider {
    PageRenderContext* ctx = nullptr;
    std::vector<Byte> px = std::vector<Byte>(10 * 10 * 4, 0);
    bool overprint_seen = true;
    int changed = 0;
    bool GetLayer(SDF::Obj*, const Common::Rect&, const Matrix2D&, AnnotLayer& out) override {
      overprint_seen = ctx->overprint_active;
      out = AnnotLayer{px.data(), 10, 10, 0, 10, 0};  // the page's upper-right quarter
      return true;
    }
    void LayerChanged(SDF::Obj*) override { ++changed; }
  } layer;
  layer.ctx = &c.rasterizer.Context();
  AnnotPass pass = c.Pass();
  ElementReader reader;
  ASSERT_TRUE(c.rasterizer.DrawAnnotationAppearance(reader, nullptr, pass.out, pass.device, pass.clip, annot, rect,
                                                    ap, &layer, nullptr, nullptr, d.doc.get()));
  EXPECT_FALSE(layer.overprint_seen);
  EXPECT_TRUE(c.rasterizer.Context().overprint_active);
  EXPECT_EQ(layer.changed, 1);
  EXPECT_EQ(c.Inked(), 0);  // the output stays untouched
  for (size_t i = 0; i < layer.px.size(); i += 4)
    ASSERT_EQ(std::vector<int>(layer.px.begin() + i, layer.px.begin() + i + 4), (std::vector<int>{255, 0, 0, 255}));

  // Read only: the target walks the appearance, nothing is drawn.
  struct Target : iAnnotContentTarget {
    int elements = 0;
    Matrix2D m;
    void ReadAppearance(IPDFElementReader& r, const Matrix2D& matrix, const Common::Rect&) override {
      m = matrix;
      while (r.Next()) ++elements;
    }
  } target;
  ASSERT_TRUE(c.rasterizer.DrawAnnotationAppearance(reader, &target, pass.out, pass.device, pass.clip, annot, rect,
                                                    ap, nullptr, nullptr, nullptr, d.doc.get()));
  EXPECT_GT(target.elements, 0);
  EXPECT_EQ(target.m, Matrix2D(10, 0, 0, -10, 10, 10));
  EXPECT_EQ(c.Inked(), 0);

  // Into the output; nothing for a clip the appearance misses, which
  // leaves the overprint state alone too.
  ASSERT_TRUE(c.rasterizer.DrawAnnotationAppearance(reader, nullptr, pass.out, pass.device, pass.clip, annot, rect,
                                                    ap, nullptr, nullptr, nullptr, d.doc.get()));
  EXPECT_EQ(c.At(15, 15), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(c.At(5, 5), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(c.rasterizer.DrawAnnotationAppearance(reader, nullptr, pass.out, pass.device,
                                                     Common::Rect(0, 0, 5, 5), annot, rect, ap, &layer, nullptr,
                                                     nullptr, d.doc.get()));
  EXPECT_EQ(layer.changed, 1);
  EXPECT_TRUE(c.rasterizer.Context().overprint_active);
}

// The edge an underline border runs along follows the device rotation.
TEST(AnnotDraw, UnderlineEdgeByDeviceRotation) {
  const Common::Rect r(1, 2, 3, 4);
  const struct {
    double degrees;
    std::vector<double> edge;
  } cases[] = {
      {0, {1, 2, 3, 2}},     // the bottom edge
      {44, {1, 2, 3, 2}},
      {90, {3, 4, 3, 2}},    // x2
      {-90, {1, 2, 1, 4}},   // x1
      {180, {3, 4, 1, 4}},   // the top
      {45, {3, 4, 1, 4}},    // between the ranges: the top as well
      {135, {3, 4, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    // The page's y-down device matrix turned by the angle.
    const double t = c.degrees * 3.14159265358979323846 / 180;
    const Matrix2D device(std::cos(t), std::sin(t), std::sin(t), -std::cos(t), 50, 50);
    std::vector<Byte> ops;
    std::vector<double> pts;
    BorderOutline(r, device, false, BorderStyle::e_underline, ops, pts);
    EXPECT_EQ(ops, (std::vector<Byte>{1, 2}));
    EXPECT_EQ(pts, c.edge);
  }
  // The other kinds outline the whole rectangle, or the inscribed circle.
  std::vector<Byte> ops;
  std::vector<double> pts;
  BorderOutline(r, Matrix2D(), false, BorderStyle::e_dashed, ops, pts);
  EXPECT_EQ(ops, (std::vector<Byte>{1, 2, 2, 2, 6}));
  BorderOutline(Common::Rect(0, 0, 4, 2), Matrix2D(), true, BorderStyle::e_underline, ops, pts);
  EXPECT_EQ(ops, (std::vector<Byte>{1, 3, 3, 3, 3, 6}));
  EXPECT_EQ(pts[0], 3);  // radius 1 about (2, 1)
  EXPECT_EQ(pts[1], 1);
}

// Links without an appearance on the page road: the underline along the
// edge the view puts at the bottom, borders one device pixel wide at any
// zoom, and a generated appearance instead when that is switched on.
TEST(AnnotDraw, LinkUnderlinesWidthsAndGeneratedAppearances) {
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [2 2 18 18] /C [1 0 0] /BS << /W 1 /S /U >> >>";
  for (const Int32 rotate : {0, 90}) {
    SCOPED_TRACE(rotate);
    test::OnePageDoc d = test::MakePage({""}, "<<>>", {{10, link}},
                                        "/MediaBox [0 0 20 20] /Rotate " + std::to_string(rotate) +
                                            " /Annots [10 0 R]");
    PDFDraw draw(72);
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    // Device pixels inked and not white, by row and column.
    std::set<int> rows, columns;
    for (Int32 y = 0; y < 20; ++y)
      for (Int32 x = 0; x < 20; ++x) {
        const Byte* p = draw.GetBuffer() + y * draw.GetStride() + x * 4;
        if (p[0] < 200) rows.insert(y), columns.insert(x);
      }
    // Under the link as it is seen: along the page's y = 3, or along its
    // x = 17 when the view turns that edge to the bottom (the rectangle
    // shrunk by the width), on one pixel row once the hinter has put it
    // on the grid.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(*rows.begin() == 16 || *rows.begin() == 17);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(*columns.begin(), 3);
    EXPECT_EQ(*columns.rbegin(), 16);
  }
  // At four times the size the plain border stays one pixel wide; the
  // generated appearance scales with the page.
  test::OnePageDoc d = test::MakePage(
      {""}, "<<>>", {{10, "<< /Type /Annot /Subtype /Link /Rect [2 2 18 18] /C [1 0 0] /Border [0 0 1] >>"}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R]");
  const auto inked_row = [&](bool generated) {
    PDFDraw draw(288);
    draw.SetLinkAppearance(generated);
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    const Byte* row = draw.GetBuffer() + 40 * draw.GetStride();  // page y = 10
    int n = 0;
    for (Int32 x = 0; x < 40; ++x) n += row[x * 4] < 250;
    return n;
  };
  EXPECT_LE(inked_row(false), 2);
  EXPECT_GE(inked_row(true), 4);
}

// The field colours the rasterizer holds are those the highlights use.
TEST(AnnotDraw, FieldColoursComeFromTheRasterizer) {
  test::OnePageDoc d = test::MakePage(
      {""}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 2 /Rect [2 2 18 18] >>"},
       {11, "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 1 1] >>"}},
      "/MediaBox [0 0 20 20] /Annots [10 0 R 11 0 R]");
  PDFDraw draw(72);
  draw.SetHighlightFields(true);
  draw.SetFieldColors(ColorPt(0, 1, 0, 1), ColorPt(1, 1, 0, 1), ColorPt(0, 0, 1, 1));
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const auto at = [&](int x, int y) {
    const Byte* p = draw.GetBuffer() + (19 - y) * draw.GetStride() + x * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(10, 10), (std::vector<int>{0, 255, 0}));  // the field tint
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 255, 255}));  // the signature tint
  const std::vector<int> border = at(2, 10);             // the required border
  EXPECT_GT(border[0], 100);
  EXPECT_EQ(border[2], 0);
}

}  // namespace
