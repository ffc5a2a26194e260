// Shapes, paths, clipping, text, bitmaps and hostile records of the EMF
// player, checked through the content it writes.
#include <map>
#include <memory>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "EMF2PDF/EMF2PDF_Base.h"
#include "support/MetafileBuilder.h"
#include "support/PdfBuilder.h"
#include "support/SoftReports.h"
#include "MetafileTestUtil.h"
#include "EMF2PDF/EMF_ConvertBase.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font/FontByName.h"
#include "PDF/Font/FontNames.h"
#include "SDF/SDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjPut.h"

namespace zel {
namespace EMF {
namespace {

using test::Count;
using test::Player;
using zel::test::ByteWriter;
using zel::test::EmfBuilder;

// Selects a black 1-unit pen (slot 1) and a red solid brush (slot 2).
EmfBuilder PenAndBrush() {
  EmfBuilder b;
  b.Rec(38, {1, 0, 0, 0, 0}).Rec(37, {1}).Rec(39, {2, 0, 0x0000FF, 0}).Rec(37, {2});
  return b;
}

bool HasNonFinite(const std::string& s) {
  return s.find("nan") != std::string::npos || s.find("inf") != std::string::npos;
}

TEST(EMFShapes, RectangleIsFilledAndStroked) {
  Player p;
  p.Play(PenAndBrush().Rec(43, {0, 0, 500, 250}).Finish());
  EXPECT_NE(p.content.find("1 0 0 rg"), std::string::npos) << p.content;
  EXPECT_EQ(Count(p.content, "\rB*\r") + Count(p.content, "\rb*\r"), 1u) << p.content;
  // Corners of the quad: (0,0) top-left is page (0, 1); (500, 250) is (0.5, 0.75).
  EXPECT_NE(p.content.find("0 1 m"), std::string::npos) << p.content;
  EXPECT_NE(p.content.find("0.5 0.75 l"), std::string::npos) << p.content;
}

TEST(EMFShapes, PolylinesAndBeziers) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<int64_t> fields;
    size_t moves, lines, curves, closes;
  } cases[] = {
      {"polyline of one point", 4, {0, 0, 0, 0, 1, 5, 5}, 1, 0, 0, 0},
      {"polygon closed once", 3, {0, 0, 0, 0, 4, 0, 0, 10, 0, 10, 10, 0, 0}, 1, 3, 0, 1},
      {"closed bezier", 2, {0, 0, 0, 0, 4, 0, 0, 10, 0, 10, 10, 0, 0}, 1, 0, 1, 1},
      {"bezier count not 3k+1 skipped", 2, {0, 0, 0, 0, 3, 0, 0, 10, 0, 10, 10}, 0, 0, 0, 0},
      {"count past the record skipped", 4, {0, 0, 0, 0, 1000, 0, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteWriter w;
    for (int64_t v : c.fields) w.u32(static_cast<uint32_t>(v));
    Player p;
    p.Play(PenAndBrush().Raw(c.type, w.b).Finish());
    EXPECT_EQ(Count(p.content, " m\r"), c.moves) << p.content;
    EXPECT_EQ(Count(p.content, " l\r"), c.lines) << p.content;
    EXPECT_EQ(Count(p.content, " c\r"), c.curves) << p.content;
    EXPECT_EQ(Count(p.content, "h\r"), c.closes) << p.content;
  }
}

TEST(EMFShapes, PolyDrawClosesOpenFigures) {
  struct Case {
    const char* name;
    std::vector<uint8_t> types;
    size_t closes, curves;
  } cases[] = {{"move and two lines", {6, 2, 2}, 1, 0}, {"bezier run closing", {6, 4, 4, 5}, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteWriter w;
    w.u32(0).u32(0).u32(0).u32(0).u32(static_cast<uint32_t>(c.types.size()));
    for (size_t i = 0; i < c.types.size(); ++i) w.i32(static_cast<int32_t>(i * 10)).i32(static_cast<int32_t>(i * 5));
    for (uint8_t t : c.types) w.u8(t);
    Player p;
    p.Play(PenAndBrush().Raw(56, w.b).Finish());
    EXPECT_EQ(Count(p.content, "h\r"), c.closes) << p.content;
    EXPECT_EQ(Count(p.content, " c\r"), c.curves) << p.content;
  }
}

// A Bezier run short of points ends the record. Its own path goes with it,
// and the rectangle after it is drawn on its own; inside a bracket, what the
// record added before the run stays in the path the bracket paints.
TEST(EMFShapes, PolyDrawShortOfBezierPoints) {
  ByteWriter w;
  w.u32(0).u32(0).u32(0).u32(0).u32(4);
  for (int i = 0; i < 4; ++i) w.i32(i * 100).i32(i * 50);
  for (uint8_t t : {6, 2, 4, 4}) w.u8(t);
  struct Case {
    const char* name;
    bool bracket;
    size_t moves, lines, strokes;
  } cases[] = {
      // The rectangle: one move, three lines, stroked and filled.
      {"own path", false, 1, 3, 0},
      // The bracket's move to the current position, the record's move and
      // line, then the rectangle's move and three lines; one stroke.
      {"inside a bracket", true, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b = PenAndBrush();
    if (c.bracket) b.Rec(59, {});
    b.Raw(56, w.b).Rec(43, {500, 500, 900, 900});
    if (c.bracket) b.Rec(60, {}).Rec(64, {});
    Player p;
    p.Play(b.Finish());
    EXPECT_TRUE(p.result);
    EXPECT_EQ(Count(p.content, " m\r"), c.moves) << p.content;
    EXPECT_EQ(Count(p.content, " l\r"), c.lines) << p.content;
    EXPECT_EQ(Count(p.content, "\rS\r"), c.strokes) << p.content;
    if (!c.bracket) EXPECT_EQ(Count(p.content, "\rb\r") + Count(p.content, "\rB\r") + Count(p.content, "\rb*\r") +
                                  Count(p.content, "\rB*\r"), 1u) << p.content;
  }
}

TEST(EMFShapes, ArcWithEqualRadialPointsHoldsOnlyTheMove) {
  Player p;
  p.Play(PenAndBrush().Rec(45, {0, 0, 100, 100, 100, 50, 100, 50}).Finish());
  EXPECT_EQ(Count(p.content, " m\r"), 1u) << p.content;
  EXPECT_EQ(Count(p.content, " c\r"), 0u) << p.content;
  // The pie from the right to the top, counter-clockwise: a quarter.
  Player q;
  q.Play(PenAndBrush().Rec(47, {0, 0, 100, 100, 100, 50, 50, 0}).Finish());
  EXPECT_EQ(Count(q.content, " c\r"), 1u) << q.content;
}

TEST(EMFPaths, BracketRecordsAndPainting) {
  // BEGINPATH twice keeps the points; STROKEPATH paints the recorded path.
  Player p;
  p.Play(PenAndBrush()
             .Rec(59, {})
             .Rec(27, {0, 0})
             .Rec(54, {100, 0})
             .Rec(59, {})
             .Rec(54, {100, 100})
             .Rec(60, {})
             .Rec(64, {0, 0, 0, 0})
             .Finish());
  EXPECT_EQ(Count(p.content, "\rS\r"), 1u) << p.content;
  EXPECT_EQ(Count(p.content, " l\r"), 2u) << p.content;
  // STROKEPATH without ENDPATH and nothing recorded draws nothing.
  Player q;
  q.Play(PenAndBrush().Rec(59, {}).Rec(54, {100, 0}).Rec(64, {0, 0, 0, 0}).Finish());
  EXPECT_EQ(Count(q.content, "\rS\r"), 0u) << q.content;
  // ENDPATH without BEGINPATH changes nothing; FILLPATH after it paints nothing.
  Player r;
  r.Play(PenAndBrush().Rec(60, {}).Rec(62, {0, 0, 0, 0}).Finish());
  EXPECT_EQ(Count(r.content, " l\r"), 0u);
}

TEST(EMFPaths, HatchedBrushInOpaqueModeFillsTwice) {
  Player p;
  p.Play(EmfBuilder()
             .Rec(39, {1, 2, 0x0000FF, 4})
             .Rec(37, {1})
             .Rec(18, {2})
             .Rec(25, {0x00FF00})
             .Rec(43, {0, 0, 100, 100})
             .Finish());
  EXPECT_NE(p.content.find("0 1 0 rg"), std::string::npos) << p.content;
  EXPECT_NE(p.content.find("scn"), std::string::npos) << p.content;
  EXPECT_EQ(Count(p.content, " re") + Count(p.content, "f*\r"), 2u) << p.content;
}

TEST(EMFPaths, HatchStylePastTheTableIsASolidBrush) {
  Player p;
  p.Play(EmfBuilder().Rec(39, {1, 2, 0x0000FF, 9}).Rec(37, {1}).Rec(43, {0, 0, 100, 100}).Finish());
  EXPECT_EQ(p.conv->Objects()[1].m_kind, EMF_GdiObject::kSolidBrush);
  EXPECT_NE(p.content.find("1 0 0 rg"), std::string::npos) << p.content;
}

// The pattern object each fill of the content paints with (null for a
// fill in another colour), following "scn", "q" and "Q".
std::vector<SDF::Obj*> FillPatterns(SDF::Obj* stream, const std::string& content) {
  SDF::Obj* res = stream->Resolve()->FindObj("Resources");
  SDF::Obj* pats = res ? res->Resolve()->FindObj("Pattern") : nullptr;
  std::vector<SDF::Obj*> out, saved;
  SDF::Obj* current = nullptr;
  std::istringstream in(content);
  std::string prev, token;
  while (in >> token) {
    if (token == "scn") {
      SDF::Obj* pat = pats && prev.size() > 1 && prev[0] == '/' ? pats->Resolve()->FindObj(prev.c_str() + 1) : nullptr;
      current = pat ? pat->Resolve() : nullptr;
    } else if (token == "rg" || token == "g" || token == "k") {
      current = nullptr;
    } else if (token == "q") {
      saved.push_back(current);
    } else if (token == "Q" && !saved.empty()) {
      current = saved.back();
      saved.pop_back();
    } else if (token == "f" || token == "f*" || token == "B" || token == "B*" || token == "b" || token == "b*") {
      out.push_back(current);
    }
    prev = token;
  }
  return out;
}

// A brush origin set between two fills with one pattern brush moves the
// second fill's tiles only: the first keeps the pattern it was made with,
// and the second paints a copy of the same tile, re-anchored.
TEST(EMFBrushes, BrushOriginMovesOnlyLaterFills) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 8 * 8; ++i) pixels.insert(pixels.end(), {uint8_t(i * 3), uint8_t(i * 5), 0});
  struct Case {
    const char* name;
    EmfBuilder brush;  // makes slot 1
  } cases[] = {
      {"hatch", EmfBuilder().Rec(39, {1, 2, 0x0000FF, 4})},
      {"bitmap", EmfBuilder().Raw(94, zel::test::DibPatternBrushBody(1, zel::test::MakeDib(8, 8, 24, {}, pixels), 0))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(c.brush.Rec(37, {1})
               .Rec(43, {0, 0, 100, 100})
               .Rec(13, {3, -2})
               .Rec(43, {200, 0, 300, 100})
               .Rec(13, {11, 6})
               .Rec(43, {400, 0, 500, 100})
               .Finish());
    ASSERT_TRUE(p.result);
    const std::vector<SDF::Obj*> pats = FillPatterns(p.stream, p.content);
    ASSERT_EQ(pats.size(), 3u) << p.content;  // one fill each
    const double unit = p.settings.pattern_origin_factor * p.conv->ScaleX();
    // Origins 0, (3, -2) and (11, 6), taken modulo the 8-pixel tile.
    const double expected[3][2] = {{0, 0}, {3 * unit, 6 * unit}, {3 * unit, 6 * unit}};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(pats[i]) << p.content;
      SDF::Obj* m = pats[i]->FindObj("Matrix");
      ASSERT_TRUE(m && m->IsArray() && m->Size() == 6);
      EXPECT_NEAR(m->GetAt(4)->GetNumber(), expected[i][0], 1e-9) << i;
      EXPECT_NEAR(m->GetAt(5)->GetNumber(), expected[i][1], 1e-9) << i;
      // The same tile: scale, steps, resources and drawing.
      SDF::Obj* m0 = pats[0]->FindObj("Matrix");
      for (UInt32 k = 0; k < 4; ++k) EXPECT_EQ(m->GetAt(k)->GetNumber(), m0->GetAt(k)->GetNumber());
      EXPECT_EQ(pats[i]->FindObj("XStep")->GetNumber(), 8);
      EXPECT_EQ(pats[i]->FindObj("PaintType")->GetNumber(), pats[0]->FindObj("PaintType")->GetNumber());
      EXPECT_EQ(pats[i]->FindObj("Resources")->Resolve()->FindObj("XObject")->Resolve()->DictBegin()->second,
                pats[0]->FindObj("Resources")->Resolve()->FindObj("XObject")->Resolve()->DictBegin()->second);
      EXPECT_EQ(test::StreamText(pats[i]), test::StreamText(pats[0]));
    }
    EXPECT_NE(pats[0], pats[1]);
    // An origin that leaves the tiles where they are makes no new pattern.
    EXPECT_EQ(pats[1], pats[2]);
    // The brush keeps the last origin for fills still to come.
    EXPECT_EQ(p.conv->Objects()[1].m_brush_org[0], 11);
  }
}

// A brush pixel covers the same page area whatever the tile's size: the
// pattern space is the tile's pixels and its matrix one fixed pixel size
// (0.96 device units by default) along each axis, so tiles of 8, 16 or 4
// pixels repeat at their own size and never stretch with the tile width.
TEST(EMFBrushes, DibPatternTilesKeepTheirPixelSize) {
  struct Case {
    const char* name;
    int w, h;
    uint16_t bits;
    int type;  // 94 colour, 93 monochrome
    int paint_type;
  } cases[] = {
      {"8 x 8 colour", 8, 8, 24, 94, 1},
      {"16 x 4 colour", 16, 4, 24, 94, 1},
      {"8 x 8 monochrome", 8, 8, 1, 93, 2},
      {"32 x 2 monochrome", 32, 2, 1, 93, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int stride = ((c.w * c.bits + 31) / 32) * 4;
    std::vector<uint8_t> px(static_cast<size_t>(stride) * c.h, 0x5A);
    const std::vector<uint32_t> table = c.bits == 1 ? std::vector<uint32_t>{0, 0xFFFFFF} : std::vector<uint32_t>{};
    Player p;
    p.Play(EmfBuilder()
               .Raw(c.type, zel::test::DibPatternBrushBody(1, zel::test::MakeDib(c.w, c.h, c.bits, table, px),
                                                           static_cast<uint32_t>(table.size())))
               .Rec(37, {1})
               .Rec(43, {0, 0, 100, 100})
               .Finish());
    ASSERT_TRUE(p.result);
    const std::vector<SDF::Obj*> pats = FillPatterns(p.stream, p.content);
    ASSERT_EQ(pats.size(), 1u) << p.content;
    ASSERT_TRUE(pats[0]) << p.content;
    SDF::Obj* m = pats[0]->FindObj("Matrix");
    SDF::Obj* bbox = pats[0]->FindObj("BBox");
    ASSERT_TRUE(m && m->Size() == 6 && bbox && bbox->Size() == 4);
    const double unit = 100 * p.settings.pattern_origin_factor * 8;
    EXPECT_NEAR(m->GetAt(0)->GetNumber(), unit * p.conv->ScaleX(), 1e-12);
    EXPECT_NEAR(m->GetAt(3)->GetNumber(), -unit * p.conv->ScaleY(), 1e-12);
    EXPECT_EQ(m->GetAt(1)->GetNumber(), 0);
    EXPECT_EQ(m->GetAt(2)->GetNumber(), 0);
    EXPECT_EQ(bbox->GetAt(2)->GetNumber(), c.w);
    EXPECT_EQ(bbox->GetAt(3)->GetNumber(), c.h);
    EXPECT_EQ(pats[0]->FindObj("XStep")->GetNumber(), c.w);
    EXPECT_EQ(pats[0]->FindObj("YStep")->GetNumber(), c.h);
    EXPECT_EQ(pats[0]->FindObj("PaintType")->GetNumber(), c.paint_type);
    EXPECT_EQ(pats[0]->FindObj("TilingType")->GetNumber(), 1);
  }
}

// A colour pattern brush whose usage says palette colours takes its colour
// table as indices into the metafile's palette.
TEST(EMFBrushes, DibPatternColoursFromThePalette) {
  const struct {
    uint32_t usage;
    std::string samples;  // the tile's one pixel, RGB
  } cases[] = {
      {0, std::string("\x00\x00\x01", 3)},  // the table entry as a colour
      {1, std::string("\x44\x55\x66", 3)},  // palette entry 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usage);
    std::vector<uint8_t> body =
        zel::test::DibPatternBrushBody(1, zel::test::MakeDib(1, 1, 8, {1}, {0, 0, 0, 0}), 1);
    body[4] = static_cast<uint8_t>(c.usage);
    std::vector<uint8_t> bytes = EmfBuilder()
                                     .Raw(94, body)
                                     .Rec(37, {1})
                                     .Rec(43, {0, 0, 100, 100})
                                     .Rec(14, {2, 16, 0x00332211, 0x00665544, 36})
                                     .Finish(false);
    bytes[68] = 2;  // palette entries announced by the header
    Player p;
    p.Play(bytes);
    const std::vector<SDF::Obj*> pats = FillPatterns(p.stream, p.content);
    ASSERT_EQ(pats.size(), 1u) << p.content;
    ASSERT_TRUE(pats[0]);
    SDF::Obj* image = test::OnlyXObject(pats[0]);
    ASSERT_TRUE(image);
    EXPECT_EQ(test::StreamText(image).substr(0, 3), c.samples);
  }
}

// Region painting: the brush a record names is used for that record only,
// stock NULL_BRUSH and no selection paint nothing yet write the path, the
// DC brush is reported and the selected brush paints; a frame is a doubled
// stroke clipped to the region, and an empty region writes nothing at all.
TEST(EMFRegions, FillPaintAndFrame) {
  const std::initializer_list<int64_t> kOneRect = {32, 1, 1, 16, 0, 0, 0, 0, 100, 100, 300, 200};
  auto fill = [&](int64_t brush) {
    std::vector<int64_t> v = {0, 0, 0, 0, 48, brush};
    v.insert(v.end(), kOneRect);
    return v;
  };
  auto frame = [&](int64_t brush, bool empty) {
    std::vector<int64_t> v = {0, 0, 0, 0, 48, brush, 10, 10};
    v.insert(v.end(), kOneRect);
    if (empty) v[8 + 2] = 0;
    return v;
  };
  std::vector<int64_t> paint = {0, 0, 0, 0, 48};
  paint.insert(paint.end(), kOneRect);
  auto rec = [](EmfBuilder& b, int type, const std::vector<int64_t>& v) -> EmfBuilder& {
    ByteWriter w;
    for (int64_t x : v) w.i32(static_cast<int32_t>(x));
    return b.Raw(type, w.b);
  };
  // Slot 1 a red brush, slot 2 a blue brush; the blue one is selected where
  // a case says so; a rectangle after the region record shows what stays
  // selected (a fill in blue, or no fill at all).
  struct Case {
    const char* name;
    bool select_blue;
    int type;
    std::vector<int64_t> body;
    const char* fill;    // the region's fill colour, null: not filled
    const char* stroke;  // the frame's stroke colour, null: not stroked
    size_t dc_reports;
    bool writes;  // a path element at all
  } cases[] = {
      {"fill with slot 1", false, 71, fill(1), "1 0 0 rg", nullptr, 0, true},
      {"fill with stock black", true, 71, fill(0x80000004), "0 g", nullptr, 0, true},
      {"fill with NULL_BRUSH", true, 71, fill(0x80000005), nullptr, nullptr, 0, true},
      {"fill with DC_BRUSH", true, 71, fill(0x80000012), "0 0 1 rg", nullptr, 1, true},
      // GDI fails a region fill with a brush that does not exist.
      {"fill with an empty slot", true, 71, fill(5), nullptr, nullptr, 0, true},
      {"paint with no brush", false, 74, paint, nullptr, nullptr, 0, true},
      {"paint with the selection", true, 74, paint, "0 0 1 rg", nullptr, 0, true},
      {"frame with slot 1", false, 72, frame(1, false), nullptr, "1 0 0 RG", 0, true},
      {"frame of an empty region", false, 72, frame(1, true), nullptr, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::SoftReports reports;
    EmfBuilder b;
    b.Rec(39, {1, 0, 0x0000FF, 0}).Rec(39, {2, 0, 0xFF0000, 0});
    if (c.select_blue) b.Rec(37, {2});
    Player base, p;
    base.Play(EmfBuilder(b).Finish());
    rec(b, c.type, c.body);
    p.Play(b.Finish());
    ASSERT_TRUE(p.result);
    EXPECT_EQ(reports.Count("EMR_SELECTOBJECT EMF_DC_BRUSH is not implemented"), c.dc_reports);
    if (!c.writes) {
      EXPECT_EQ(p.content, base.content);
      continue;
    }
    // Operators of the region record: the content past the base's own.
    auto ops = [](const std::string& text) {
      std::map<std::string, size_t> n;
      std::istringstream in(text);
      for (std::string t; in >> t;) ++n[t];
      return n;
    };
    auto now = ops(p.content), before = ops(base.content);
    auto added = [&](const char* op) { return now[op] - before[op]; };
    // The rectangle's four corners, twice for a frame (clip, then stroke).
    EXPECT_EQ(added("m") + added("l"), c.stroke ? 8u : 4u) << p.content;
    EXPECT_EQ(added("f") + added("f*") > 0, c.fill != nullptr) << p.content;
    if (c.fill) EXPECT_NE(p.content.find(c.fill), std::string::npos) << p.content;
    EXPECT_EQ(added("S"), c.stroke ? 1u : 0u) << p.content;
    if (c.stroke) {
      EXPECT_NE(p.content.find(c.stroke), std::string::npos) << p.content;
      EXPECT_EQ(added("W*") + added("W"), 1u) << p.content;
      // Twice the frame width of 10 logical units, on a 1000-unit box.
      EXPECT_NE(p.content.find("0.02 w"), std::string::npos) << p.content;
      EXPECT_EQ(added("q"), added("Q"));
      EXPECT_EQ(added("q"), 1u) << p.content;
    }
  }
}

TEST(EMFClip, Combinations) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> records;
    size_t groups;      // clip groups opened
    size_t clip_paths;  // W or W* operators
    bool visible;
  } cases[] = {
      {"intersect with no region: base and region", {{30, {0, 0, 500, 500}}}, 1, 2, true},
      {"same exclude twice counts once", {{29, {0, 0, 500, 500}}, {29, {0, 0, 500, 500}}}, 1, 2, true},
      {"disjoint intersections empty the region", {{30, {0, 0, 100, 100}}, {30, {200, 200, 300, 300}}}, 2, 3, false},
      {"copy after a clip closes the group", {{30, {0, 0, 100, 100}}, {75, {0, 5}}}, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b;
    for (const auto& r : c.records) {
      ByteWriter w;
      for (int64_t v : r.second) w.u32(static_cast<uint32_t>(v));
      b.Raw(r.first, w.b);
    }
    Player p;
    p.Play(b.Finish(false));
    EXPECT_EQ(Count(p.content, "W"), c.clip_paths) << p.content;
    EXPECT_EQ(p.conv->DC().m_visible, c.visible);
    EXPECT_EQ(p.conv->Clip().m_group_open, c.name[0] != 'c');
    (void)c.groups;
  }
}

TEST(EMFClip, WindingPathsMergeAndAlternatePathsExclusiveOr) {
  // Two overlapping squares as one path, selected as the clip.
  auto make = [](int32_t fill_mode) {
    EmfBuilder b;
    b.Rec(19, {fill_mode}).Rec(59, {});
    b.Rec(3, {0, 0, 0, 0, 4, 0, 0, 600, 0, 600, 600, 0, 600});
    b.Rec(3, {0, 0, 0, 0, 4, 300, 300, 900, 300, 900, 900, 300, 900});
    b.Rec(60, {}).Rec(67, {5});
    return b.Finish(false);
  };
  Player alt, wind;
  alt.Play(make(1));
  wind.Play(make(2));
  // Exclusive-or leaves two L-shaped contours; the winding union one.
  EXPECT_EQ(alt.conv->Clip().m_region.contours.size(), 2u);
  EXPECT_EQ(wind.conv->Clip().m_region.contours.size(), 1u);
}

TEST(EMFText, ExtTextOutStaysTextInAFontFromTheLogfont) {
  ByteWriter font;
  font.u32(1).i32(-20).i32(0).i32(0).i32(0).i32(400).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  const char* face = "DejaVu Sans";
  for (int i = 0; i < 32; ++i) font.u16(i < 11 ? face[i] : 0);
  ByteWriter text;
  text.i32(0).i32(0).i32(100).i32(100).u32(1).f32(1).f32(1);
  text.i32(100).i32(200).u32(2).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(0);
  text.u16('H').u16('i');
  Player p;
  p.Play(EmfBuilder().Raw(82, font.b).Rec(37, {1}).Raw(84, text.b).Finish());
  EXPECT_NE(p.content.find("Tf"), std::string::npos) << p.content;
  EXPECT_NE(p.content.find("Tj"), std::string::npos) << p.content;
  EXPECT_NE(p.content.find(R"((\0H\0i) Tj)"), std::string::npos) << p.content;
  EXPECT_EQ(p.fonts.fonts.size(), 1u);
  EXPECT_FALSE(HasNonFinite(p.content));
}

// A font object's font made again for glyph indices: a font by description
// for the same request, appended to the list; the record points at it and
// keeps its other attributes. Asking again for Unicode codes gives back the
// registered first font.
TEST(EMFText, FontVariantForAnotherEncoding) {
  SDF::SDFDoc doc;
  FontSupport::FontRequest request;
  request.SetFamilyName(StringRef("DejaVu Sans"));
  request.SetWeight(FontSupport::FontRequest::kWeightBold);
  request.SetFromLogicalFont(true);
  EMF_FontManager fonts;
  fonts.fonts.push_back(PDF::Fnt::CreateFontForRequest(doc, request, UString(), 0));
  EMF_GdiObject record;
  record.m_kind = EMF_GdiObject::kFont;
  record.m_font_index = 0;
  record.m_size = 20;
  record.m_angle = 30;
  record.m_underline = true;
  record.m_charset = 128;

  CreateEMFFontVariant(fonts, doc, record, 1);
  ASSERT_EQ(fonts.fonts.size(), 2u);
  EXPECT_EQ(record.m_font_index, 1);
  EXPECT_EQ(record.m_kind, EMF_GdiObject::kFont);
  EXPECT_EQ(record.m_glyph_index_mode, 1);
  EXPECT_EQ(record.m_size, 20);
  EXPECT_EQ(record.m_angle, 30);
  EXPECT_TRUE(record.m_underline);
  EXPECT_EQ(record.m_charset, 128);
  SDF::Obj* variant = fonts.fonts[1].GetSDFObj();
  EXPECT_EQ(variant->FindObj("ToUnicode"), nullptr);
  SDF::Obj* cid = variant->FindObj("DescendantFonts")->GetAt(0)->Resolve();
  ASSERT_NE(cid->FindObj("CIDToGIDMap"), nullptr);
  EXPECT_EQ(std::string(cid->FindObj("CIDToGIDMap")->GetName()), "Identity");
  EXPECT_EQ(std::string(variant->FindObj("BaseFont")->GetName()), "DejaVuSans-Bold");
  EXPECT_TRUE(PDF::Fnt::BuildFontRequest(fonts.fonts[1]) == request);

  CreateEMFFontVariant(fonts, doc, record, 0);
  ASSERT_EQ(fonts.fonts.size(), 3u);
  EXPECT_EQ(record.m_font_index, 2);
  EXPECT_EQ(record.m_glyph_index_mode, 0);
  EXPECT_EQ(fonts.fonts[2].GetSDFObj(), fonts.fonts[0].GetSDFObj());
}

// Byte text of a translated WMF record in a font of a CJK character set is
// decoded through the set's CMap: two bytes per code, a trailing odd byte
// dropped, an unmapped code as U+FFFD; each code advances by its two bytes'
// spacing values.
TEST(EMFText, TranslatedWmfTextInACjkCharsetIsDecoded) {
  auto play = [](uint8_t charset, const std::vector<uint8_t>& bytes, bool with_dx) {
    ByteWriter font;
    font.u32(1).i32(-20).i32(0).i32(0).i32(0).i32(400).u8(0).u8(0).u8(0).u8(charset).u8(0).u8(0).u8(0).u8(0);
    const char* face = "DejaVu Sans";
    for (int i = 0; i < 32; ++i) font.u16(i < 11 ? face[i] : 0);
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const uint32_t padded = (n + 3) & ~3u;
    ByteWriter text;
    text.i32(0).i32(0).i32(100).i32(100).u32(1).f32(1).f32(1);
    text.i32(100).i32(200).u32(n).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(with_dx ? 76 + padded : 0);
    for (uint32_t i = 0; i < padded; ++i) text.u8(i < n ? bytes[i] : 0);
    if (with_dx)
      for (uint32_t i = 0; i < n; ++i) text.u16(static_cast<uint16_t>(i % 2 ? 3 : 10));
    auto p = std::make_unique<Player>();
    p->settings.source_was_wmf = true;
    p->Play(EmfBuilder().Raw(82, font.b).Rec(37, {1}).Raw(84, text.b).Finish());
    return p;
  };
  // 82 A0 is U+3042 in Shift-JIS; 41 42 as one code is not mapped.
  auto sjis = play(128, {0x82, 0xA0, 0x41, 0x42}, true);
  EXPECT_TRUE(sjis->result);
  EXPECT_NE(sjis->content.find(R"([(0B))"), std::string::npos) << sjis->content;
  EXPECT_NE(sjis->content.find(R"((\377\375)] TJ)"), std::string::npos) << sjis->content;
  EXPECT_FALSE(HasNonFinite(sjis->content));
  // Korean: three bytes give one code (B0 A1 is U+AC00), the third dropped.
  auto uhc = play(129, {0xB0, 0xA1, 0x41}, true);
  EXPECT_NE(uhc->content.find(R"((\254\0) Tj)"), std::string::npos) << uhc->content;
  EXPECT_EQ(uhc->content.find("A"), std::string::npos) << uhc->content;
  // Any other character set keeps the bytes, one character each.
  auto latin = play(0, {'H', 'i'}, true);
  EXPECT_NE(latin->content.find(R"([(\0H))"), std::string::npos) << latin->content;
  EXPECT_NE(latin->content.find(R"((\0i)] TJ)"), std::string::npos) << latin->content;
}

TEST(EMFBitmaps, StretchDIBitsPlacesAnImage) {
  // 2 x 2 pixels, 24 bits, rows padded to 8 bytes.
  const std::vector<uint8_t> px = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  const auto dib = zel::test::MakeDib(2, 2, 24, {}, px);
  Player p;
  p.Play(EmfBuilder().Raw(81, zel::test::StretchDIBitsBody(0, 0, 500, 500, 2, 2, 0x00CC0020, dib, 0)).Finish());
  EXPECT_NE(p.content.find("Do"), std::string::npos) << p.content;
  EXPECT_NE(p.content.find("0.5 0 0 0.5 0 0.5 cm"), std::string::npos) << p.content;
  // cxSrc 0 draws nothing.
  Player q;
  q.Play(EmfBuilder().Raw(81, zel::test::StretchDIBitsBody(0, 0, 500, 500, 0, 2, 0x00CC0020, dib, 0)).Finish());
  EXPECT_EQ(q.content.find("Do"), std::string::npos) << q.content;
}

TEST(EMFBitmaps, InvertMaskInvertBecomesOneMaskedImage) {
  const std::vector<uint8_t> px = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  const auto image = zel::test::MakeDib(2, 2, 24, {}, px);
  const auto mask = zel::test::MakeDib(2, 2, 1, {0, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0});
  constexpr uint32_t kInvert = 0x00660046, kAnd = 0x008800C6;
  auto blit = [](uint32_t rop, const std::vector<uint8_t>& dib, uint32_t colours, int32_t x) {
    return zel::test::StretchDIBitsBody(x, 0, 500, 500, 2, 2, rop, dib, colours);
  };
  Player p;
  p.Play(EmfBuilder().Raw(81, blit(kInvert, image, 0, 0)).Raw(81, blit(kAnd, mask, 2, 0))
             .Raw(81, blit(kInvert, image, 0, 0)).Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
  EXPECT_EQ(test::BlendModes(p.stream).find("Difference"), std::string::npos);
  SDF::Obj* xobjects = p.stream->Resolve()->FindObj("Resources")->Resolve()->FindObj("XObject")->Resolve();
  ASSERT_EQ(xobjects->Size(), 1u);
  SDF::Obj* explicit_mask = xobjects->DictBegin()->second->Resolve()->FindObj("Mask");
  ASSERT_TRUE(explicit_mask);
  EXPECT_TRUE(explicit_mask->Resolve()->FindObj("ImageMask")->GetBool());
  // A different placement of the last blit is no idiom: three images.
  Player q;
  q.Play(EmfBuilder().Raw(81, blit(kInvert, image, 0, 0)).Raw(81, blit(kAnd, mask, 2, 0))
             .Raw(81, blit(kInvert, image, 0, 10)).Finish());
  EXPECT_EQ(Count(q.content, "Do"), 3u) << q.content;
}

// Hostile records end the walk or are skipped; nothing is read outside the
// bytes (AddressSanitizer) and no non-finite number reaches the content.
TEST(EMFHostile, RecordsThatLie) {
  const std::vector<uint8_t> px(16, 0x7F);
  auto dib = zel::test::MakeDib(2, 2, 24, {}, px);
  auto huge = zel::test::MakeDib(0x7FFFFFFF, 0x7FFFFFFF, 32, {}, px);
  auto odd_bits = zel::test::MakeDib(2, 2, 7, {}, px);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool walk_ok;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::vector<uint8_t> b, bool ok) { cases.push_back({name, std::move(b), ok}); };
  add("size below 8", EmfBuilder().Raw(43, {}, 4).Finish(), false);
  add("size not a multiple of 4", EmfBuilder().Raw(43, std::vector<uint8_t>(16, 0), 22).Finish(), false);
  add("size past the end", EmfBuilder().Raw(43, std::vector<uint8_t>(16, 0), 4000).Finish(false), false);
  add("negative size", EmfBuilder().Raw(43, std::vector<uint8_t>(16, 0), -16).Finish(false), false);
  add("rectangle short of its fields", EmfBuilder().Rec(43, {1, 2}).Rec(43, {0, 0, 5, 5}).Finish(), true);
  add("polypolygon count 0", EmfBuilder().Rec(8, {0, 0, 0, 0, 0, 0}).Finish(), true);
  add("polypolygon counts past the points", EmfBuilder().Rec(8, {0, 0, 0, 0, 1, 2, 50, 0, 0, 1, 1}).Finish(), true);
  {
    auto body = zel::test::StretchDIBitsBody(0, 0, 10, 10, 2, 2, 0x00CC0020, dib, 0);
    body[40] = 0xFF, body[41] = 0xFF;  // offBmiSrc far outside
    add("offBmi outside", EmfBuilder().Raw(81, body).Finish(), true);
    auto body2 = zel::test::StretchDIBitsBody(0, 0, 10, 10, 2, 2, 0x00CC0020, dib, 0);
    body2[52] = 0xF0, body2[53] = 0xFF, body2[54] = 0xFF, body2[55] = 0x7F;  // cbBits
    add("cbBits outside", EmfBuilder().Raw(81, body2).Finish(), true);
    add("huge bitmap", EmfBuilder().Raw(81, zel::test::StretchDIBitsBody(0, 0, 10, 10, 2, 2, 0x00CC0020, huge, 0)).Finish(), true);
    add("bit count 7", EmfBuilder().Raw(81, zel::test::StretchDIBitsBody(0, 0, 10, 10, 2, 2, 0x00CC0020, odd_bits, 0)).Finish(), true);
  }
  add("slot indices 0, nHandles + 1, 0xFFFF",
      EmfBuilder().Rec(38, {0, 0, 1, 0, 0}).Rec(38, {9, 0, 1, 0, 0}).Rec(39, {0xFFFF, 0, 0, 0}).Rec(37, {9})
          .Rec(40, {0xFFFF}).Rec(43, {0, 0, 5, 5}).Finish(), true);
  {
    EmfBuilder::Header h;
    h.frame[2] = 0, h.frame[3] = 0, h.mm[0] = 0, h.mm[1] = 0, h.device[0] = 0, h.device[1] = 0;
    h.bounds[2] = 0, h.bounds[3] = 0;
    add("zero extents and sizes",
        EmfBuilder(h).Rec(17, {8}).Rec(9, {0, 0}).Rec(11, {0, 0}).Rec(17, {7}).Rec(9, {0, 0})
            .Rec(38, {1, 0, 5, 0, 0}).Rec(37, {1}).Rec(43, {0, 0, 5, 5}).Rec(42, {0, 0, 5, 5}).Finish(), true);
  }
  add("hatch style 9", EmfBuilder().Rec(39, {1, 2, 0, 9}).Rec(37, {1}).Rec(43, {0, 0, 5, 5}).Finish(), true);
  add("text count past the record", EmfBuilder().Rec(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 100000, 76, 0, 0, 0, 0, 0, 0}).Finish(), true);
  add("region count past the record", EmfBuilder().Rec(71, {0, 0, 0, 0, 48, 0x80000004, 32, 1, 99999, 0, 0, 0, 0, 0}).Finish(), true);
  add("clip region count past the record", EmfBuilder().Rec(75, {48, 1, 32, 3, 99999, 0, 0, 0, 0, 0}).Finish(), true);
  add("pattern brush outside", EmfBuilder().Rec(94, {1, 0, 200, 40, 240, 64}).Rec(37, {1}).Rec(43, {0, 0, 5, 5}).Finish(), true);
  {
    // A LOGFONT escapement of INT_MIN (no negation in 32 bits), then text.
    std::initializer_list<int64_t> font = {1, -20, 0, INT32_MIN, INT32_MIN, 400, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    add("escapement INT_MIN", EmfBuilder().Rec(82, font).Rec(37, {1})
            .Raw(84, zel::test::ExtTextOutWBody(10, 10, "A")).Finish(), true);
  }
  add("polydraw bezier short", EmfBuilder().Rec(56, {0, 0, 0, 0, 2, 0, 0, 1, 1, 0x0406}).Finish(), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    EXPECT_NO_THROW(p.Play(c.bytes));
    EXPECT_EQ(p.result, c.walk_ok);
    EXPECT_FALSE(HasNonFinite(p.content)) << p.content;
  }
}

// A GDI comment holding a one-page PDF: the page is placed as a form scaled
// into the unit square, and the walk ends there. The form already maps the
// visible box (crop box, turned by the page rotation) to the origin, so the
// placement scales by that box's displayed size alone.
TEST(EMFComment, EmbeddedPdfPageIsPlacedAsAForm) {
  const char* const kPlain = "/MediaBox [0 0 200 100]";
  auto pdf = [](int pages, const std::string& boxes) {
    zel::testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Stream(3, "", "0 0 1 rg 0 0 100 100 re f");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
      b.Object(4 + i, "<< /Type /Page /Parent 2 0 R " + boxes + " /Contents 3 0 R >>");
    return b.FinishClassic("/Root 1 0 R");
  };
  struct Case {
    int pages;
    const char* boxes;
    const char* placement;  // null: not placed
  };
  const Case cases[] = {
      {1, kPlain, "0.005 0 0 0.01 0 0 cm"},
      {2, kPlain, nullptr},
      {1, "/MediaBox [50 50 250 150]", "0.005 0 0 0.01 0 0 cm"},
      {1, "/MediaBox [0 0 200 100] /Rotate 90", "0.01 0 0 0.005 0 0 cm"},
      {1, "/MediaBox [0 0 400 400] /CropBox [0 0 200 100]", "0.005 0 0 0.01 0 0 cm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " " + c.boxes);
    const std::string file = pdf(c.pages, c.boxes);
    ByteWriter w;
    w.u32(static_cast<uint32_t>(file.size()));
    for (char ch : file) w.u8(static_cast<uint8_t>(ch));
    Player p(pdf(1, kPlain));
    p.Play(PenAndBrush().Rec(24, {0}).Raw(70, w.b).Rec(43, {0, 0, 500, 500}).Finish());
    const bool placed = p.content.find("Do") != std::string::npos;
    EXPECT_EQ(placed, c.placement != nullptr) << p.content;
    if (placed) {
      EXPECT_NE(p.content.find(c.placement), std::string::npos) << p.content;
      // The rectangle after the comment is not drawn.
      EXPECT_EQ(p.content.find("0.5 0.5 l"), std::string::npos) << p.content;
      EXPECT_EQ(Count(p.content, "q"), Count(p.content, "Q"));
    }
  }
}

TEST(EMFForm, ConvertMetafileToFormMakesAUnitSquareForm) {
  SDF::SDFDoc doc;
  SDF::Obj* page = doc.CreateIndirectDict();
  const auto bytes = PenAndBrush().Rec(43, {0, 0, 500, 500}).Finish();
  PDF::ElementBuilder builder;
  SDF::Obj* cached = nullptr;
  std::vector<Byte> translated;
  ConvertMetafileToForm(builder, doc, page, bytes.data(), static_cast<UInt32>(bytes.size()), cached, false, 1.0,
                        translated);
  ASSERT_NE(cached, nullptr);
  SDF::Obj* form = cached->Resolve();
  EXPECT_STREQ(form->FindObj("Subtype")->GetName(), "Form");
  SDF::Obj* bbox = form->FindObj("BBox");
  ASSERT_TRUE(bbox && bbox->Size() == 4);
  EXPECT_DOUBLE_EQ(bbox->GetAt(2)->GetNumber(), 1);
  EXPECT_DOUBLE_EQ(bbox->GetAt(3)->GetNumber(), 1);
  SDF::Obj* group = page->Resolve()->FindObj("Group");
  ASSERT_TRUE(group);
  EXPECT_STREQ(group->Resolve()->FindObj("S")->GetName(), "Transparency");
  // A second call reuses the form and converts nothing, so the page's group
  // stays; a new conversion replaces any group the page has.
  SDF::Obj* first = cached;
  SDF::Obj* mine = doc.CreateIndirectDict();
  SDF::PutName(mine, "CS", "DeviceCMYK");
  SDF::Put(page->Resolve(), "Group", mine);
  SDF::Obj* again = nullptr;
  ConvertMetafileToForm(builder, doc, page, bytes.data(), static_cast<UInt32>(bytes.size()), cached, false, 1.0,
                        translated);
  EXPECT_EQ(cached, first);
  EXPECT_EQ(page->Resolve()->FindObj("Group")->Resolve(), mine->Resolve());
  ConvertMetafileToForm(builder, doc, page, bytes.data(), static_cast<UInt32>(bytes.size()), again, false, 1.0,
                        translated);
  SDF::Obj* replaced = page->Resolve()->FindObj("Group");
  ASSERT_TRUE(replaced && replaced->IsIndirect());
  EXPECT_NE(replaced->Resolve(), mine->Resolve());
  struct Entry {
    const char* key;
    const char* name;
    int flag;  // -1: a name entry, else the bool
  };
  for (const Entry& e : {Entry{"CS", "DeviceRGB", -1}, Entry{"S", "Transparency", -1}, Entry{"Type", "Group", -1},
                         Entry{"I", nullptr, 0}, Entry{"K", nullptr, 0}}) {
    SCOPED_TRACE(e.key);
    SDF::Obj* v = replaced->Resolve()->FindObj(e.key);
    ASSERT_TRUE(v);
    if (e.flag < 0) EXPECT_STREQ(v->GetName(), e.name);
    else EXPECT_EQ(v->GetBool(), e.flag != 0);
  }
}

}  // namespace
}  // namespace EMF
}  // namespace zel
