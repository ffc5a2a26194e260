// Images through the PDF content writer: placement, reuse of one XObject
// per bytes, repeats with mirrors, crop, opacity, metafile recognition and
// the rules for images named by a path.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/Util/TextRecords.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"
#include "PDF/Page.h"
#include "PDF/PatternColor.h"
#include "PDF/ColorSpace.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/Image/ImportTestSupport.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/MetafileBuilder.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using testing_support::Bytes;

Bytes Png() {
  Bytes rows(4 * 4 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<Byte>(i * 13);
  return testing_support::MakePng(4, 4, 8, 2, rows);
}

Layout::ImageRecord Record(const Bytes& bytes) {
  Layout::ImageRecord r;
  r.buffer = bytes.data();
  r.buffer_size = static_cast<UInt32>(bytes.size());
  r.width = 400;
  r.height = 200;
  return r;
}

struct Placed {
  std::vector<Common::Matrix2D> images;  // the CTM of each image drawn
  std::vector<double> fill_alpha;
  std::vector<Common::Matrix2D> forms;  // the CTM of each form drawn
  std::vector<std::string> form_content;
  // Each rectangle filled with a tiling pattern: its CTM, the pattern's
  // steps and matrix, and the CTMs of the copies in its cell.
  struct Tiling {
    Common::Matrix2D ctm, matrix;
    double x_step = 0, y_step = 0;
    std::vector<Common::Matrix2D> cell;
  };
  std::vector<Tiling> tilings;
  UInt32 objects = 0, skipped = 0;
  int qpdf = -1;
  std::string content;
};

Placed Draw(const std::function<void(FlowToPDFStream&)>& script) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  Placed p;
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.MoveRelative(400, 400);  // (10, 190) in points
    script(out);
    out.EndPage();
    p.objects = out.ImageObjects();
    p.skipped = out.SkippedImages();
  }
  Page page = pdf.GetPage(1);
  ElementReader reader;
  reader.Begin(page);
  while (Element* e = reader.Next()) {
    if (e->GetType() == Element::e_image) {
      p.images.push_back(e->GetCTM());
      p.fill_alpha.push_back(e->GetGState()->GetFillAlpha());
    } else if (e->GetType() == Element::e_path && e->IsFilled() &&
               e->GetGState()->GetFillColorSpace().GetType() == ColorSpace::e_pattern) {
      const PatternColor& pattern = e->GetGState()->GetFillPattern();
      Placed::Tiling t;
      t.ctm = e->GetCTM();
      t.matrix = pattern.GetMatrix();
      t.x_step = pattern.GetXStep();
      t.y_step = pattern.GetYStep();
      p.fill_alpha.push_back(e->GetGState()->GetFillAlpha());
      ElementReader cell;
      SDF::Obj* stream = pattern.GetSDFObj();
      cell.Begin(stream, stream->FindObj("Resources"), nullptr, true);
      while (Element* c = cell.Next())
        if (c->GetType() == Element::e_image) t.cell.push_back(c->GetCTM());
      cell.End();
      p.tilings.push_back(std::move(t));
    } else if (e->GetType() == Element::e_form) {
      p.forms.push_back(e->GetCTM());
      Filters::Filter::Ptr f = e->GetXObject()->Resolve()->GetDecodedStream();
      Filters::FilterReader r(*f);
      std::string text;
      for (int c; (c = r.Get()) >= 0;) text.push_back(static_cast<char>(c));
      p.form_content.push_back(text);
    }
  }
  reader.End();
  testing_support::TempDir dir;
  const std::string file = dir.File("i.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  const int rc = std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str());
  p.qpdf = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return p;
}

TEST(FlowToPDFImageTest, PngAndJpegArePlacedAtTheCurrentPoint) {
  const Bytes png = Png();
  const Bytes jpeg = testing_support::MakeJpeg(8, 8, 1, 72);
  for (const Bytes* bytes : {&png, &jpeg}) {
    const Placed p = Draw([&](FlowToPDFStream& out) { out.OnImage(Record(*bytes)); });
    ASSERT_EQ(p.images.size(), 1u);
    // 10 x 5 points, top-left corner at (10, 190).
    EXPECT_DOUBLE_EQ(p.images[0].m_a, 10);
    EXPECT_DOUBLE_EQ(p.images[0].m_d, 5);
    EXPECT_DOUBLE_EQ(p.images[0].m_h, 10);
    EXPECT_DOUBLE_EQ(p.images[0].m_v, 185);
    EXPECT_EQ(p.qpdf, 0);
  }
}

TEST(FlowToPDFImageTest, TheSameBytesGiveOneObject) {
  const Bytes png = Png();
  Bytes copy = png;  // other memory, same bytes
  const Placed p = Draw([&](FlowToPDFStream& out) {
    out.OnImage(Record(png));
    out.MoveRelative(0, 400);
    out.OnImage(Record(copy));
  });
  EXPECT_EQ(p.images.size(), 2u);
  EXPECT_EQ(p.objects, 1u);
}

TEST(FlowToPDFImageTest, RepeatsAndMirrors) {
  const Bytes png = Png();
  struct Case {
    Int32 tiles_x, tiles_y;
    std::vector<std::pair<double, double>> scale;  // (a, d) per copy
  } cases[] = {
      {3, 1, {{10, 5}, {10, 5}, {10, 5}}},
      {-2, 1, {{10, 5}, {-10, 5}}},
      {1, -2, {{10, 5}, {10, -5}}},
      {-2, -2, {{10, 5}, {-10, 5}, {10, -5}, {-10, -5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tiles_x << " x " << c.tiles_y);
    const Placed p = Draw([&](FlowToPDFStream& out) {
      Layout::ImageRecord r = Record(png);
      r.tiles_x = c.tiles_x;
      r.tiles_y = c.tiles_y;
      out.OnImage(r);
    });
    ASSERT_EQ(p.images.size(), c.scale.size());
    for (size_t i = 0; i < c.scale.size(); ++i) {
      EXPECT_DOUBLE_EQ(p.images[i].m_a, c.scale[i].first);
      EXPECT_DOUBLE_EQ(p.images[i].m_d, c.scale[i].second);
    }
    // Every copy covers its own cell: mirrored copies start at the far edge.
    if (c.tiles_x == -2) EXPECT_DOUBLE_EQ(p.images[1].m_h, 30);
    EXPECT_EQ(p.objects, 1u);
    EXPECT_EQ(p.qpdf, 0);
  }
}

// The 10 pt wide copy at x 10 shows part of the whole image, which is
// larger by the crops across and starts before the copy by the left crop;
// crops that leave nothing across keep the copy's width.
TEST(FlowToPDFImageTest, CropDrawsTheWholeImageLargerInsideAClip) {
  const Bytes png = Png();
  const struct {
    float left, right;
    double width, x;
  } kCases[] = {
      {0.25f, 0.25f, 20, 5},
      {0.5f, 0.0f, 20, 0},
      {0.5f, 0.5f, 10, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.left);
    SCOPED_TRACE(c.right);
    const Placed p = Draw([&](FlowToPDFStream& out) {
      Layout::ImageRecord r = Record(png);
      r.content_flags |= 0x1;
      r.left_crop = c.left;
      r.right_crop = c.right;
      out.OnImage(r);
    });
    ASSERT_EQ(p.images.size(), 1u);
    EXPECT_DOUBLE_EQ(p.images[0].m_a, c.width);
    EXPECT_DOUBLE_EQ(p.images[0].m_h, c.x);
    EXPECT_EQ(p.qpdf, 0);
  }
}

TEST(FlowToPDFImageTest, OpacitySetsBothAlphas) {
  const Bytes png = Png();
  const Placed p = Draw([&](FlowToPDFStream& out) {
    Layout::ImageRecord r = Record(png);
    r.content_flags |= 0x10;
    r.opacity = 0.5;
    out.OnImage(r);
  });
  ASSERT_EQ(p.fill_alpha.size(), 1u);
  EXPECT_DOUBLE_EQ(p.fill_alpha[0], 0.5);
}

TEST(FlowToPDFImageTest, TurnsAndFlipsAboutTheCentreOfTheBox) {
  const Bytes png = Png();
  // The 10 x 5 pt image with its top-left corner at (10, 190): centre
  // (15, 187.5). A turn is clockwise on the page, reduced to one turn.
  struct Case {
    double rotation;
    UInt32 flags;
    double m[6];
  } cases[] = {
      {0, 0, {10, 0, 0, 5, 10, 185}},
      {90, 0x2, {0, -10, 5, 0, 12.5, 192.5}},
      {450, 0x2, {0, -10, 5, 0, 12.5, 192.5}},
      {-90, 0x2, {0, 10, -5, 0, 17.5, 182.5}},
      {270, 0x2, {0, 10, -5, 0, 17.5, 182.5}},
      {0, 0x8, {-10, 0, 0, 5, 20, 185}},
      {0, 0x4, {10, 0, 0, -5, 10, 190}},
      // Both flips undo a half turn.
      {180, 0x2 | 0x4 | 0x8, {10, 0, 0, 5, 10, 185}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " flags " << c.flags);
    const Placed p = Draw([&](FlowToPDFStream& out) {
      Layout::ImageRecord r = Record(png);
      r.content_flags |= c.flags;
      r.rotation = c.rotation;
      out.OnImage(r);
    });
    ASSERT_EQ(p.images.size(), 1u);
    const Common::Matrix2D& m = p.images[0];
    const double got[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.m[i], 1e-9) << i;
    EXPECT_EQ(p.qpdf, 0);
  }
}

// The three-axis turn written out by hand: Rz(rev) * Ry(lon) * Rx(lat),
// each turn counterclockwise seen from the positive end of its axis.
Common::Matrix2D HandMadeThreeAxisTurn(double lat, double lon, double rev) {
  const double k = M_PI / 180;
  const double ca = std::cos(lat * k), sa = std::sin(lat * k);
  const double cb = std::cos(lon * k), sb = std::sin(lon * k);
  const double cg = std::cos(rev * k), sg = std::sin(rev * k);
  return Common::Matrix2D(cg * cb, sg * cb, cg * sb * sa - sg * ca, sg * sb * sa + cg * ca, 0, 0);
}

TEST(FlowToPDFImageTest, ThreeAxisTurnTurnsAboutXThenYThenZ) {
  struct Case {
    double lat, lon, rev;
  } cases[] = {
      {0, 0, 0},     {30, 0, 0},     {0, 30, 0},      {0, 0, 30},       {90, 0, 0},     {0, 90, 0},
      {0, 0, 90},    {45, 30, 0},    {0, 45, 60},     {60, 0, 45},      {10, 20, 30},   {-35, 70, -120},
      {179, -179, 1}, {270, 450, -600}, {1e-7, 33.3, 359.9}, {123.456, -7.5, 89.99}, {180, 180, 180}, {-0.5, 0.25, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " " << c.rev);
    Layout::ImageRecord r;
    r.rotation_lat = c.lat;
    r.rotation_lon = c.lon;
    r.rotation_rev = c.rev;
    const Common::Matrix2D got = ImageTurnMatrix(r), want = HandMadeThreeAxisTurn(c.lat, c.lon, c.rev);
    // The angles are reduced to a turn in another way, so the two agree to
    // the last bits of a double (a few more for angles beyond a turn).
    EXPECT_NEAR(got.m_a, want.m_a, 1e-14);
    EXPECT_NEAR(got.m_b, want.m_b, 1e-14);
    EXPECT_NEAR(got.m_c, want.m_c, 1e-14);
    EXPECT_NEAR(got.m_d, want.m_d, 1e-14);
    EXPECT_EQ(got.m_h, 0);
    EXPECT_EQ(got.m_v, 0);
  }
  // A turn by lat alone shortens y (x stays), by lon alone shortens x.
  Layout::ImageRecord r;
  r.rotation_lat = 60;
  EXPECT_NEAR(ImageTurnMatrix(r).m_a, 1, 1e-15);
  EXPECT_NEAR(ImageTurnMatrix(r).m_d, 0.5, 1e-15);
  r.rotation_lat = 0;
  r.rotation_lon = 60;
  EXPECT_NEAR(ImageTurnMatrix(r).m_a, 0.5, 1e-15);
  EXPECT_NEAR(ImageTurnMatrix(r).m_d, 1, 1e-15);
  // An angle that is not a number leaves no usable turn.
  r.rotation_lon = std::nan("");
  EXPECT_FALSE(std::isfinite(ImageTurnMatrix(r).m_a));
}

TEST(FlowToPDFImageTest, ARepeatedTurnedImageTurnsAsOneBox) {
  const Bytes png = Png();
  // Two copies across, 20 x 5 pt in all: a half turn about (20, 187.5)
  // puts the second copy where the first was.
  const Placed p = Draw([&](FlowToPDFStream& out) {
    Layout::ImageRecord r = Record(png);
    r.content_flags |= 0x2;
    r.rotation = 180;
    r.tiles_x = 2;
    out.OnImage(r);
  });
  ASSERT_EQ(p.images.size(), 2u);
  EXPECT_NEAR(p.images[0].m_a, -10, 1e-9);
  EXPECT_NEAR(p.images[0].m_h, 30, 1e-9);
  EXPECT_NEAR(p.images[1].m_h, 20, 1e-9);
  EXPECT_NEAR(p.images[1].m_v, 190, 1e-9);
}

TEST(FlowToPDFImageTest, LargeRepeatsFillOneRectangleWithATilingPattern) {
  const Bytes png = Png();
  // Past 1000 copies a side the repeat is one rectangle of |x| by |y|
  // copies filled with a tiling pattern whose cell holds one copy, or two
  // where the count is negative (the second mirrored); rows count from the
  // bottom copy, which is a mirrored one when an even number of rows mirrors.
  struct Case {
    Int32 tiles_x, tiles_y;
    double x_step, y_step;
    std::vector<std::pair<double, double>> cell;  // (a, d) per copy in the cell
  } cases[] = {
      {1000000, 1, 1, 1, {{1, 1}}},
      {-2000, 1, 2, 1, {{1, 1}, {-1, 1}}},
      {1, -2000, 1, 2, {{1, -1}, {1, 1}}},
      {1, -2001, 1, 2, {{1, 1}, {1, -1}}},
      {-2, -1002, 2, 2, {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tiles_x << " x " << c.tiles_y);
    const Placed p = Draw([&](FlowToPDFStream& out) {
      Layout::ImageRecord r = Record(png);
      r.tiles_x = c.tiles_x;
      r.tiles_y = c.tiles_y;
      out.OnImage(r);
    });
    EXPECT_TRUE(p.images.empty());
    ASSERT_EQ(p.tilings.size(), 1u);
    const Placed::Tiling& t = p.tilings[0];
    EXPECT_DOUBLE_EQ(t.x_step, c.x_step);
    EXPECT_DOUBLE_EQ(t.y_step, c.y_step);
    // One copy is 10 x 5 pt; the whole repeat hangs from (10, 190).
    const double rows = std::abs(c.tiles_y);
    for (const Common::Matrix2D* m : {&t.ctm, &t.matrix}) {
      EXPECT_DOUBLE_EQ(m->m_a, 10);
      EXPECT_DOUBLE_EQ(m->m_d, 5);
      EXPECT_DOUBLE_EQ(m->m_h, 10);
      EXPECT_DOUBLE_EQ(m->m_v, 190 - 5 * rows);
    }
    ASSERT_EQ(t.cell.size(), c.cell.size());
    for (size_t i = 0; i < c.cell.size(); ++i) {
      EXPECT_DOUBLE_EQ(t.cell[i].m_a, c.cell[i].first) << i;
      EXPECT_DOUBLE_EQ(t.cell[i].m_d, c.cell[i].second) << i;
    }
    EXPECT_EQ(p.objects, 1u);
    EXPECT_EQ(p.qpdf, 0);
  }
}

// Cropped copies past 1000 a side go into the pattern too: each copy in
// the cell is the full image (twice as wide for a quarter cut on either
// side, shifted left by a quarter of it) clipped to the copy's square.
TEST(FlowToPDFImageTest, LargeCroppedRepeatsClipEachCopyInThePatternCell) {
  const Bytes png = Png();
  struct Case {
    Int32 tiles_x;
    std::vector<std::pair<double, double>> cell;  // (a, h) per copy in the cell
  } cases[] = {{5000, {{2, -0.5}}}, {-5000, {{2, -0.5}, {-2, 2.5}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tiles_x);
    const Placed p = Draw([&](FlowToPDFStream& out) {
      Layout::ImageRecord r = Record(png);
      r.content_flags |= 0x1;
      r.left_crop = 0.25f;
      r.right_crop = 0.25f;
      r.tiles_x = c.tiles_x;
      out.OnImage(r);
    });
    EXPECT_TRUE(p.images.empty()) << "no copies drawn one by one";
    ASSERT_EQ(p.tilings.size(), 1u);
    ASSERT_EQ(p.tilings[0].cell.size(), c.cell.size());
    for (size_t i = 0; i < c.cell.size(); ++i) {
      EXPECT_DOUBLE_EQ(p.tilings[0].cell[i].m_a, c.cell[i].first) << i;
      EXPECT_DOUBLE_EQ(p.tilings[0].cell[i].m_h, c.cell[i].second) << i;
    }
    EXPECT_EQ(p.qpdf, 0);
  }
}

TEST(FlowToPDFImageTest, APatternTakesTheTransformsAroundIt) {
  const Bytes png = Png();
  // Inside a transform that moves by (4, 2) pt the pattern's matrix (page
  // space) moves with it; a half turn of the repeat about its centre
  // (10,010, 187.5) maps its lower-left corner (10, 185) to (20,010, 190).
  struct Case {
    bool moved, turned;
    double m[6];
  } cases[] = {
      {true, false, {10, 0, 0, 5, 14, 187}},
      {false, true, {-10, 0, 0, -5, 20010, 190}},
  };
  for (const Case& c : cases) {
    const Placed p = Draw([&](FlowToPDFStream& out) {
      const double move[6] = {1, 0, 0, 1, 160, -80};
      if (c.moved) out.BeginTransform(Layout::TextView("t", 1), move);
      Layout::ImageRecord r = Record(png);
      r.tiles_x = 2000;
      if (c.turned) r.content_flags |= 0x2, r.rotation = 180;
      out.OnImage(r);
      if (c.moved) out.EndTransform(Layout::TextView("t", 1));
    });
    ASSERT_EQ(p.tilings.size(), 1u);
    for (const Common::Matrix2D* m : {&p.tilings[0].ctm, &p.tilings[0].matrix}) {
      const double got[6] = {m->m_a, m->m_b, m->m_c, m->m_d, m->m_h, m->m_v};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.m[i], 1e-6) << i;
    }
  }
}

TEST(FlowToPDFImageTest, NothingForEmptyOrAreaLessRecords) {
  const Bytes png = Png();
  const Placed p = Draw([&](FlowToPDFStream& out) {
    out.OnImage(Layout::ImageRecord{});
    Layout::ImageRecord flat = Record(png);
    flat.height = 0;
    out.OnImage(flat);
    Layout::ImageRecord negative = Record(png);
    negative.width = -5;
    negative.tiles_x = 4;
    out.OnImage(negative);
  });
  EXPECT_TRUE(p.images.empty());
  EXPECT_EQ(p.objects, 0u);
}

// An image inside a structure element is marked content of that element;
// one that cannot be decoded leaves its sequence too, empty, so the element
// keeps its place (and its alternate text) in the structure tree.
TEST(FlowToPDFImageTest, MarkedContentAlsoForAnImageThatFails) {
  const Bytes png = Png();
  const Bytes broken = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  UInt32 skipped = 0;
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    const std::string good = "<<Figure::good>>", bad = "<<Figure::bad>>";
    out.BeginStructure(Layout::TextView(good.data(), static_cast<UInt32>(good.size())));
    out.OnImage(Record(png));
    out.EndStructure(Layout::TextView(good.data(), static_cast<UInt32>(good.size())));
    out.BeginStructure(Layout::TextView(bad.data(), static_cast<UInt32>(bad.size())));
    out.OnImage(Record(broken));
    out.EndStructure(Layout::TextView(bad.data(), static_cast<UInt32>(bad.size())));
    out.EndPage();
    skipped = out.SkippedImages();
  }
  EXPECT_EQ(skipped, 1u);
  SDF::Obj* c = pdf.GetPage(1).GetSDFObj()->FindObj("Contents")->Resolve();
  if (c->IsArray()) c = c->GetAt(c->Size() - 1)->Resolve();
  Filters::Filter::Ptr f = c->GetDecodedStream();
  Filters::FilterReader r(*f);
  std::string content;
  for (int ch; (ch = r.Get()) >= 0;) content.push_back(static_cast<char>(ch));
  SCOPED_TRACE(content);
  EXPECT_TRUE(std::regex_search(content, std::regex("/Div\\s*<<\\s*/MCID 0\\s*>>\\s*BDC[^E]*Do[^E]*EMC")));
  EXPECT_TRUE(std::regex_search(content, std::regex("/Div\\s*<<\\s*/MCID 1\\s*>>\\s*BDC\\s*EMC")));
  // Both figures are in the structure tree.
  UInt32 figures = 0;
  std::vector<SDF::Obj*> todo{doc->GetTrailer()->Resolve()->FindObj("Root")->Resolve()->FindObj("StructTreeRoot")};
  while (!todo.empty()) {
    SDF::Obj* o = todo.back()->Resolve();
    todo.pop_back();
    if (o->IsArray()) {
      for (UInt32 i = 0; i < o->Size(); ++i) todo.push_back(o->GetAt(i));
    } else if (o->IsDict()) {
      SDF::Obj* s = o->FindObj("S");
      if (s != nullptr && s->IsName() && std::string(s->GetName()) == "Figure") ++figures;
      if (SDF::Obj* k = o->FindObj("K")) todo.push_back(k);
    }
  }
  EXPECT_EQ(figures, 2u);
}

TEST(FlowToPDFImageTest, MetafilesAreRecognisedByTheirHeadersOnly) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool converter_called;
  } cases[] = {
      {"EMF of 8 bytes", {1, 0, 0, 0, 88, 0, 0, 0}, true},
      {"EMF of 5 bytes", {1, 0, 0, 0, 88}, false},
      {"placeable WMF", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0},
       true},
      {"placeable key without a metafile header", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}, false},
      {"WMF key cut short", {0xD7, 0xCD, 0xC6}, false},
      {"SVG without a size", {}, false},
  };
  const std::string svg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  cases[5].bytes.assign(svg.begin(), svg.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    const Placed p = Draw([&](FlowToPDFStream& out) {
      out.SetMetafileConverter([&](SDF::SDFDoc&, const Byte*, UInt32, bool) -> SDF::Obj* {
        ++calls;
        return nullptr;
      });
      out.OnImage(Record(c.bytes));
    });
    EXPECT_EQ(calls > 0, c.converter_called);
    EXPECT_TRUE(p.images.empty());
    EXPECT_EQ(p.skipped, 1u);
    EXPECT_EQ(p.qpdf, 0);
  }
}

// Without a converter of the caller's, metafile pictures go through the
// library's own one: one form per picture, drawn into the image box.
TEST(FlowToPDFImageTest, MetafilesBecomeFormsThroughTheLibraryConverter) {
  // A red brush filling a rectangle.
  const Bytes emf = zel::test::EmfBuilder()
                        .Rec(39, {1, 0, 0x0000FF, 0}).Rec(37, {1}).Rec(43, {100, 100, 900, 900}).Finish();
  zel::test::WmfBuilder w(true, 0, 0, 1000, 1000, 1440);
  w.Rec(0x020B, {0, 0}).Rec(0x020C, {1000, 1000}).Rec(0x02FC, {0, 0xFF, 0, 0}).Rec(0x012D, {0});
  w.Rec(0x041B, {900, 900, 100, 100});
  const Bytes wmf = w.Finish();
  for (const Bytes* bytes : {&emf, &wmf}) {
    SCOPED_TRACE(bytes == &emf ? "EMF" : "WMF");
    const Placed p = Draw([&](FlowToPDFStream& out) {
      out.OnImage(Record(*bytes));
      out.OnImage(Record(*bytes));
    });
    EXPECT_EQ(p.skipped, 0u);
    EXPECT_EQ(p.objects, 1u);
    ASSERT_EQ(p.forms.size(), 2u);
    // The unit square onto the 10 x 5 point box at (10, 185).
    EXPECT_DOUBLE_EQ(p.forms[0].m_a, 10);
    EXPECT_DOUBLE_EQ(p.forms[0].m_d, 5);
    EXPECT_DOUBLE_EQ(p.forms[0].m_h, 10);
    EXPECT_DOUBLE_EQ(p.forms[0].m_v, 185);
    EXPECT_NE(p.form_content[0].find("1 0 0 rg"), std::string::npos) << p.form_content[0];
    EXPECT_EQ(p.qpdf, 0);
  }
  // An empty converter drops them again.
  const Placed none = Draw([&](FlowToPDFStream& out) {
    out.SetMetafileConverter(nullptr);
    out.OnImage(Record(emf));
  });
  EXPECT_TRUE(none.forms.empty());
  EXPECT_EQ(none.skipped, 1u);
}

TEST(FlowToPDFImageTest, PathsAreReadOnlyBelowTheGivenFolder) {
  namespace fs = std::filesystem;
  testing_support::TempDir dir;
  const std::string base = dir.File("images");
  fs::create_directories(base + "/sub");
  const Bytes png = Png();
  for (const std::string& f : {base + "/sub/a.png", dir.File("outside.png")}) {
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  fs::create_symlink(dir.File("outside.png"), base + "/link.png");
  struct Case {
    const char* path;
    bool with_base;
    bool drawn;
  } cases[] = {
      {"sub/a.png", true, true},   {"sub/a.png", false, false},     {"../outside.png", true, false},
      {"link.png", true, false},   {"sub/../sub/a.png", true, false}, {"missing.png", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string absolute = dir.File("outside.png");
    const Placed p = Draw([&](FlowToPDFStream& out) {
      if (c.with_base) out.SetImageBaseFolder(base);
      Layout::ImageRecord r;
      r.width = 400;
      r.height = 400;
      r.path = c.path;
      out.OnImage(r);
    });
    EXPECT_EQ(p.images.size(), c.drawn ? 1u : 0u);
  }
  const Placed abs = Draw([&](FlowToPDFStream& out) {
    out.SetImageBaseFolder(base);
    Layout::ImageRecord r;
    r.width = 400;
    r.height = 400;
    r.path = base + "/sub/a.png";
    out.OnImage(r);
  });
  EXPECT_TRUE(abs.images.empty());
}

TEST(FlowToPDFImageTest, ImageLinksInPageModeForWebAddressesOnly) {
  const Bytes png = Png();
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  UInt32 dropped = 0;
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.MoveRelative(400, 400);
    const std::string web = "{{ImageURI}}https://example.org/picture", file = "{{ImageURI}}file:///etc/passwd";
    out.OnTextSignal(Layout::TextView(web.data(), static_cast<UInt32>(web.size())));
    out.OnImage(Record(png));
    out.OnImage(Record(png));  // the link text was used up
    out.OnTextSignal(Layout::TextView(file.data(), static_cast<UInt32>(file.size())));
    out.OnImage(Record(png));
    out.EndPage();
    dropped = out.DroppedLinks();
  }
  EXPECT_EQ(dropped, 1u);
  SDF::Obj* annots = pdf.GetPage(1).GetSDFObj()->FindObj("Annots");
  ASSERT_NE(annots, nullptr);
  ASSERT_EQ(annots->Resolve()->Size(), 1u);
  SDF::Obj* link = annots->Resolve()->GetAt(0)->Resolve();
  SDF::Obj* uri = link->FindObj("A")->Resolve()->FindObj("URI");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(uri->GetBuffer()), uri->Size()), "https://example.org/picture");
  // The rectangle is the image's box: 10 x 5 points below (10, 190).
  SDF::Obj* rect = link->FindObj("Rect")->Resolve();
  const double expected[4] = {10, 185, 20, 190};
  for (UInt32 i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(rect->GetAt(i)->GetNumber(), expected[i]);

  // Outside page mode no link is made.
  RefCountedPtr<SDF::SDFDoc> other = testing_support::NewEmptyPdf();
  PDFDoc stream_doc(other);
  ElementWriter writer;
  FlowToPDFStream out(stream_doc, writer, 0, false);
  out.BeginPage(8000, 8000);
  const std::string web = "{{ImageURI}}https://example.org/picture";
  out.OnTextSignal(Layout::TextView(web.data(), static_cast<UInt32>(web.size())));
  out.OnImage(Record(png));
  out.EndPage();
  EXPECT_EQ(out.DroppedLinks(), 0u);
  EXPECT_EQ(stream_doc.GetPageCount(), 0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
