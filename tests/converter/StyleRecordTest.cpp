#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/ReaderTestUtil.h"
#include "converter/ConverterState.h"
#include "converter/StyleRecord.h"

using namespace zel;
using namespace zel::dravik;

namespace {

struct Record {
  char buffer[ConverterState::kScratchBytes];
  StyleRecord r;
  Record() { InitStyleRecord(r, buffer, sizeof buffer); }
};

std::string ClassAttribute(const StyleRecord& r, bool fill, bool stroke, bool text) {
  Filters::MemoryFilter memory(256, false);
  Filters::FilterWriter w(&memory);
  WriteClassAttribute(r, w, fill, stroke, text);
  w.Flush();
  return std::string(reinterpret_cast<const char*>(memory.GetBufferStart()), memory.Count());
}

// The fill and stroke texts of the last element of kind `kind` on a page
// with `content`.
struct Paint {
  std::string stroke_paint, fill_paint, fill_rule, fill_class, stroke_width, dash_array, dash_offset;
};
Paint PaintOf(const std::string& content, PDF::Element::Type kind, const std::string& resources = "<<>>") {
  PDF::test::OnePageDoc d = PDF::test::MakePage({content}, resources);
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  Record rec;
  StyleClassMap fills, strokes;
  Int32 counter = 0, stroke_pat = 0, fill_pat = 0;
  Paint p;
  while (PDF::Element* e = reader.Next()) {
    if (e->GetType() != kind) continue;
    UpdateFillStyle(rec.r, reader, *e, fills, false, &counter, &stroke_pat, &fill_pat, nullptr);
    UpdateStrokeStyle(rec.r, reader, *e, strokes);
    p = {rec.r.stroke_paint, rec.r.fill_paint, rec.r.fill_rule, rec.r.fill_class,
         rec.r.stroke_width, rec.r.dash_array, rec.r.dash_offset};
  }
  return p;
}

}  // namespace

TEST(StyleRecord, DeclarationTexts) {
  const Common::Matrix2D identity;
  const Common::Matrix2D scale2(2, 0, 0, 2, 0, 0);  // scale measure 2
  struct Case {
    const char* name;
    void (*set)(StyleRecord&, const Common::Matrix2D&, const Common::Matrix2D&);
    std::string StyleRecord::*field;
    const char* expected;
  } cases[] = {
      {"stroke colour", [](StyleRecord& r, auto&, auto&) { SetStrokeColor(r, 1, 0.5, 0); },
       &StyleRecord::stroke_paint, "stroke:#FF7F00;"},
      {"colour out of range", [](StyleRecord& r, auto&, auto&) { SetFillColor(r, -0.2, 1.7, 0.25); },
       &StyleRecord::fill_paint, "fill:#00FF3F;"},
      {"opaque", [](StyleRecord& r, auto&, auto&) { SetStrokeColor(r, 0, 0, 0), AddFillOpacity(r, 1); },
       &StyleRecord::stroke_paint, "stroke:#000000;"},
      {"opacities",
       [](StyleRecord& r, auto&, auto&) { SetStrokeColor(r, 0, 0, 0), AddFillOpacity(r, 0.5), AddStrokeOpacity(r, 0.25); },
       &StyleRecord::stroke_paint, "stroke:#000000;fill-opacity:0.5;stroke-opacity:0.25;"},
      {"width", [](StyleRecord& r, auto& i, auto&) { SetStrokeWidth(r, 1234.567, i); }, &StyleRecord::stroke_width,
       "stroke-width:1234.6;"},
      {"hairline", [](StyleRecord& r, auto&, auto& s) { SetStrokeWidth(r, 0, s); }, &StyleRecord::stroke_width,
       "stroke-width:0.05;vector-effect:non-scaling-stroke;"},
      {"hairline, singular", [](StyleRecord& r, auto&, auto&) { SetStrokeWidth(r, 0, Common::Matrix2D(0, 0, 0, 0, 0, 0)); },
       &StyleRecord::stroke_width, "stroke-width:0.1;vector-effect:non-scaling-stroke;"},
      {"cap", [](StyleRecord& r, auto&, auto&) { SetLineCap(r, 2); }, &StyleRecord::line_cap, "stroke-linecap:square;"},
      {"bad cap", [](StyleRecord& r, auto&, auto&) { SetLineCap(r, 7); }, &StyleRecord::line_cap, "stroke-linecap:"},
      {"join", [](StyleRecord& r, auto&, auto&) { SetLineJoin(r, 1); }, &StyleRecord::line_join, "stroke-linejoin:round;"},
      {"bad join", [](StyleRecord& r, auto&, auto&) { SetLineJoin(r, -1); }, &StyleRecord::line_join, "stroke-linejoin:"},
      {"miter", [](StyleRecord& r, auto&, auto&) { SetMiterLimit(r, 10); }, &StyleRecord::miter_limit,
       "stroke-miterlimit:10;"},
      {"dashes", [](StyleRecord& r, auto& i, auto&) { SetDashArray(r, {0, 3}, i); }, &StyleRecord::dash_array,
       "stroke-dasharray:0.1,3;"},
      {"dashes, scaled", [](StyleRecord& r, auto&, auto& s) { SetDashArray(r, {0, 3, 4.5}, s); },
       &StyleRecord::dash_array, "stroke-dasharray:0.05,3,4.5;"},
      {"no dashes", [](StyleRecord& r, auto& i, auto&) { SetDashArray(r, {}, i); }, &StyleRecord::dash_array,
       "stroke-dasharray:none;"},
      {"dash offset", [](StyleRecord& r, auto&, auto&) { SetDashOffset(r, 2.5); }, &StyleRecord::dash_offset,
       "stroke-dashoffset:2.5;"},
      {"tiny dash offset", [](StyleRecord& r, auto&, auto&) { SetDashOffset(r, 2.5), SetDashOffset(r, 1e-12); },
       &StyleRecord::dash_offset, ""},
      {"letters", [](StyleRecord& r, auto&, auto&) { SetLetterSpacing(r, 0.25); }, &StyleRecord::letter_spacing,
       "letter-spacing:0.25px;"},
      {"words", [](StyleRecord& r, auto&, auto&) { SetWordSpacing(r, 3); }, &StyleRecord::word_spacing,
       "word-spacing:3;"},
      {"face", [](StyleRecord& r, auto&, auto&) { SetFontFace(r, "fnt1", "italic", ""); }, &StyleRecord::font_face,
       "font-family:fnt1;font-style:italic;"},
      {"face, weight", [](StyleRecord& r, auto&, auto&) { SetFontFace(r, "fnt2", nullptr, "bold"); },
       &StyleRecord::font_face, "font-family:fnt2;font-weight:bold;"},
      {"size", [](StyleRecord& r, auto&, auto&) { SetFontSize(r, 11.5); }, &StyleRecord::font_size,
       "font-size:11.5px;"},
      {"no fill", [](StyleRecord& r, auto&, auto&) { SetFillRule(r, true), SetNoFill(r); }, &StyleRecord::fill_rule, ""},
      {"even-odd", [](StyleRecord& r, auto&, auto&) { SetFillRule(r, false); }, &StyleRecord::fill_rule,
       "fill-rule:evenodd;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    c.set(rec.r, identity, scale2);
    EXPECT_EQ(rec.r.*c.field, c.expected);
  }
}

TEST(StyleRecord, ClassNamesCountPerMapAndAttributeSelectsNonEmpty) {
  StyleClassMap map;
  EXPECT_EQ(StyleClassFor(map, "fill:#000000;", "ps0"), "ps00");
  EXPECT_EQ(StyleClassFor(map, "fill:#FF0000;", "ps0"), "ps01");
  EXPECT_EQ(StyleClassFor(map, "fill:#000000;", "ps0"), "ps00");
  EXPECT_EQ(map.size(), 2u);

  Record rec;
  EXPECT_EQ(ClassAttribute(rec.r, true, true, true), " class=\"\"");
  rec.r.fill_class = "ps03";
  rec.r.text_class = "ps21";
  EXPECT_EQ(ClassAttribute(rec.r, true, true, true), " class=\"ps03 ps21\"");
  EXPECT_EQ(ClassAttribute(rec.r, false, true, true), " class=\"ps21\"");
  rec.r.stroke_class = "ps10";
  EXPECT_EQ(ClassAttribute(rec.r, true, true, false), " class=\"ps03 ps10\"");
}

TEST(StyleRecord, TextStyleKeyMapsToTextClass) {
  Record rec;
  StyleClassMap texts;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"q Q"});
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  PDF::Element* e = reader.Next();
  ASSERT_NE(e, nullptr);
  UpdateTextStyle(rec.r, reader, *e, texts);
  EXPECT_EQ(rec.r.text_class, "");
  SetFontSize(rec.r, 12);
  UpdateTextStyle(rec.r, reader, *e, texts);
  EXPECT_EQ(rec.r.text_class, "ps20");
  ASSERT_EQ(texts.count("font-size:12px;"), 1u);
}

// A text part left as it was keeps its class without a look-up; every
// setter that changes a declaration, and a new page's map, give the class
// of the part as it now stands.
TEST(StyleRecord, TextClassFollowsEveryChangeOfTheTextPart) {
  Record rec;
  StyleClassMap texts;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"q Q"});
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  PDF::Element* e = reader.Next();
  ASSERT_NE(e, nullptr);
  const auto class_now = [&] {
    UpdateTextStyle(rec.r, reader, *e, texts);
    return rec.r.text_class;
  };
  const auto expected = [&] {
    // The class a fresh look-up of the whole key gives.
    return StyleClassFor(texts, rec.r.letter_spacing + rec.r.word_spacing + rec.r.font_face + rec.r.font_size, "ps2");
  };
  SetFontSize(rec.r, 12);
  EXPECT_EQ(class_now(), "ps20");
  EXPECT_EQ(class_now(), "ps20");
  const std::function<void()> changes[] = {
      [&] { SetLetterSpacing(rec.r, 0.5); },  [&] { SetWordSpacing(rec.r, 2); },
      [&] { SetFontFace(rec.r, "fnt0", "", ""); }, [&] { SetFontFaceDeclaration(rec.r, "font-family:fnt1;"); },
      [&] { SetFontSize(rec.r, 9); },        [&] { SetFontSize(rec.r, 12); },
      [&] { texts.clear(); },                 [&] { SetWordSpacing(rec.r, 2); },  // the same number again
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    changes[i]();
    const std::string got = class_now();
    EXPECT_EQ(got, expected());
    EXPECT_EQ(class_now(), got);
  }
  // A copied record (a new graphics-state level) goes on from the copy.
  Record copy;
  copy.r = rec.r;
  SetFontSize(copy.r, 30);
  UpdateTextStyle(copy.r, reader, *e, texts);
  EXPECT_EQ(copy.r.text_class, StyleClassFor(texts, copy.r.letter_spacing + copy.r.word_spacing +
                                                        copy.r.font_face + copy.r.font_size, "ps2"));
}

// The same for the fill part, whose declarations the setters write: the
// class is that of the part as it stands after every change.
TEST(StyleRecord, FillClassFollowsEveryChangeOfTheFillPart) {
  Record rec;
  StyleClassMap fills;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"q Q"});
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  PDF::Element* e = reader.Next();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetType(), PDF::Element::e_group_begin);  // paints are left to the setters
  const auto class_now = [&] {
    UpdateFillStyle(rec.r, reader, *e, fills, false, nullptr, nullptr, nullptr, nullptr);
    return rec.r.fill_class;
  };
  const auto expected = [&] {
    return StyleClassFor(fills, rec.r.stroke_paint + rec.r.fill_paint + rec.r.fill_rule, "ps0");
  };
  const std::function<void()> changes[] = {
      [&] { SetFillColor(rec.r, 1, 0, 0); },  [&] { SetFillColor(rec.r, 1, 0, 0); },  // the same colour again
      [&] { SetStrokeColor(rec.r, 0, 0, 1); }, [&] { SetFillRule(rec.r, true); },
      [&] { SetFillRule(rec.r, false); },     [&] { AddFillOpacity(rec.r, 0.5); },
      [&] { AddStrokeOpacity(rec.r, 1); },     [&] { SetNoFill(rec.r); },
      [&] { SetFillColor(rec.r, 0, 1, 0); },  [&] { fills.clear(); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    changes[i]();
    const std::string got = class_now();
    EXPECT_EQ(got, expected());
    EXPECT_EQ(class_now(), got);
  }
}

// The same for the line-style part: an element whose reader reports no
// line change keeps the class of the part as the setters left it.
TEST(StyleRecord, StrokeClassFollowsEveryChangeOfTheLineStylePart) {
  Record rec;
  StyleClassMap strokes;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"q Q"});
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  PDF::Element* e = reader.Next();
  ASSERT_NE(e, nullptr);
  const auto class_now = [&](StyleRecord& r) {
    UpdateStrokeStyle(r, reader, *e, strokes);
    return r.stroke_class;
  };
  const auto expected = [&](const StyleRecord& r) {
    return StyleClassFor(strokes,
                         r.stroke_width + r.line_cap + r.line_join + r.miter_limit + r.dash_array + r.dash_offset,
                         "ps1");
  };
  // No line style yet: no class, however often asked.
  EXPECT_EQ(class_now(rec.r), "");
  EXPECT_EQ(class_now(rec.r), "");
  const Common::Matrix2D identity;
  const std::function<void()> changes[] = {
      [&] { SetStrokeWidth(rec.r, 2, identity); }, [&] { SetStrokeWidth(rec.r, 2, identity); },  // the same again
      [&] { SetStrokeWidth(rec.r, 0, identity); }, [&] { SetLineCap(rec.r, 1); },
      [&] { SetLineJoin(rec.r, 2); },              [&] { SetMiterLimit(rec.r, 4); },
      [&] { SetDashArray(rec.r, {3, 1}, identity); }, [&] { SetDashOffset(rec.r, 2); },
      [&] { SetDashOffset(rec.r, 0); },            [&] { SetDashArray(rec.r, {}, identity); },
      [&] { strokes.clear(); },                    [&] { SetLineCap(rec.r, 0); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    changes[i]();
    const std::string got = class_now(rec.r);
    EXPECT_EQ(got, expected(rec.r));
    EXPECT_EQ(class_now(rec.r), got);
  }
  // A copied record (a new graphics-state level) goes on from the copy, and
  // the record it came from keeps its own class.
  const std::string before = rec.r.stroke_class;
  Record copy;
  copy.r = rec.r;
  SetStrokeWidth(copy.r, 7, identity);
  EXPECT_EQ(class_now(copy.r), expected(copy.r));
  EXPECT_NE(copy.r.stroke_class, before);
  EXPECT_EQ(class_now(rec.r), before);
}

TEST(StyleRecord, PathPaintFromGraphicsState) {
  const std::string gs = "<< /ExtGState << /H << /ca 0.5 >> >> >>";
  struct Case {
    const char* content;
    Paint expected;
  } cases[] = {
      {"1 0 0 rg 0 0 10 10 re f", {"stroke:none;", "fill:#FF0000;", "fill-rule:nonzero;", "ps00", "", "", ""}},
      {"0 0 1 RG 0 w [0 3] 2 d 0 0 10 10 re S",
       {"stroke:#0000FF;", "fill:none;", "", "ps00", "stroke-width:0.1;vector-effect:non-scaling-stroke;",
        "stroke-dasharray:0.1,3;", "stroke-dashoffset:2;"}},
      {"2 0 0 2 0 0 cm 0 w 0 0 10 10 re s",
       {"stroke:#000000;", "fill:none;", "", "ps00", "stroke-width:0.05;vector-effect:non-scaling-stroke;", "",
        ""}},
      {"/H gs 0 0 10 10 re f*",
       {"stroke:none;fill-opacity:0.5;", "fill:#000000;", "fill-rule:evenodd;", "ps00", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Paint p = PaintOf(c.content, PDF::Element::e_path, gs);
    EXPECT_EQ(p.stroke_paint, c.expected.stroke_paint);
    EXPECT_EQ(p.fill_paint, c.expected.fill_paint);
    EXPECT_EQ(p.fill_rule, c.expected.fill_rule);
    EXPECT_EQ(p.fill_class, c.expected.fill_class);
    EXPECT_EQ(p.stroke_width, c.expected.stroke_width);
    EXPECT_EQ(p.dash_array, c.expected.dash_array);
    EXPECT_EQ(p.dash_offset, c.expected.dash_offset);
  }
}

TEST(StyleRecord, TextRenderModesChooseThePaints) {
  const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  struct Case {
    int mode;
    const char* stroke;
    const char* fill;
  } cases[] = {
      {0, "stroke:none;", "fill:#FF0000;"},  {1, "stroke:#00FF00;", "fill:none;"},
      {2, "stroke:#00FF00;", "fill:#FF0000;"}, {3, "stroke:none;", "fill:none;"},
      {5, "stroke:#00FF00;", "fill:none;"},  {7, "stroke:none;", "fill:#FF0000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string content =
        "1 0 0 rg 0 1 0 RG BT /F1 12 Tf " + std::to_string(c.mode) + " Tr 10 10 Td (a) Tj ET";
    const Paint p = PaintOf(content, PDF::Element::e_text, font);
    EXPECT_EQ(p.stroke_paint, c.stroke);
    EXPECT_EQ(p.fill_paint, c.fill);
    EXPECT_EQ(p.fill_rule, "");
  }
}

TEST(StyleRecord, PatternPaintTakesNumbersFromTheCounter) {
  const std::string res =
      "<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [1 1 1] >> >> >> >> >>";
  PDF::test::OnePageDoc d = PDF::test::MakePage({"/Pattern cs /P scn /Pattern CS /P SCN 0 0 9 9 re B"}, res);
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  Record rec;
  StyleClassMap fills;
  Int32 counter = 4, stroke_pat = 0, fill_pat = 0;
  PDF::Element* e = reader.Next();
  ASSERT_NE(e, nullptr);
  UpdateFillStyle(rec.r, reader, *e, fills, false, &counter, &stroke_pat, &fill_pat, nullptr);
  EXPECT_EQ(stroke_pat, 5);
  EXPECT_EQ(fill_pat, 6);
  EXPECT_EQ(rec.r.stroke_paint, "stroke:url(#pat5);");
  EXPECT_EQ(rec.r.fill_paint, "fill:url(#pat6);");
  EXPECT_EQ(rec.r.fill_rule, "fill-rule:nonzero;");
}

// A declaration made from a number is made again whenever the number
// changes, even where the change compares equal (the zeros) or a value
// never compares equal to itself (NaN).
TEST(StyleRecord, NumberDeclarationsFollowEveryChange) {
  struct Case {
    const char* name;
    void (*set)(StyleRecord&, double);
    std::string StyleRecord::*field;
    std::vector<std::pair<double, const char*>> steps;
  } cases[] = {
      {"font size",
       SetFontSize,
       &StyleRecord::font_size,
       {{12, "font-size:12px;"},
        {12, "font-size:12px;"},
        {12.5, "font-size:12.5px;"},
        {0.0, "font-size:0px;"},
        {-0.0, "font-size:-0px;"},
        {0.0, "font-size:0px;"}}},
      {"letters",
       SetLetterSpacing,
       &StyleRecord::letter_spacing,
       {{0, "letter-spacing:0px;"},
        {1e-7, "letter-spacing:1e-07px;"},
        {1e-7, "letter-spacing:1e-07px;"},
        {std::nan(""), "letter-spacing:nanpx;"},
        {std::nan(""), "letter-spacing:nanpx;"},
        {3, "letter-spacing:3px;"}}},
      {"words",
       SetWordSpacing,
       &StyleRecord::word_spacing,
       {{2, "word-spacing:2;"},
        {-0.0, "word-spacing:-0;"},
        {123456, "word-spacing:1.2346e+05;"},
        {2, "word-spacing:2;"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    for (const auto& [value, want] : c.steps) {
      c.set(rec.r, value);
      EXPECT_EQ(rec.r.*c.field, want) << value;
    }
  }
}

// A fill colour set again after the paint was something else is written
// again: the record does not take the earlier colour text for current.
TEST(StyleRecord, FillColourComesBackAfterNoFillAndPatterns) {
  Record rec;
  SetFillColor(rec.r, 1, 0, 0);
  SetNoFill(rec.r);
  SetFillColor(rec.r, 1, 0, 0);
  EXPECT_EQ(rec.r.fill_paint, "fill:#FF0000;");

  const std::string res =
      "<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [1 1 1] >> >> >> >> >>";
  const Paint p =
      PaintOf("1 0 0 rg 0 0 9 9 re f /Pattern cs /P scn 0 0 9 9 re f 1 0 0 rg 0 0 9 9 re f", PDF::Element::e_path, res);
  EXPECT_EQ(p.fill_paint, "fill:#FF0000;");
  EXPECT_EQ(p.fill_class, "ps00");
}

// The class a record holds stands only for the map it came from as it was:
// an emptied map, a map given new contents or another map numbers afresh.
TEST(StyleRecord, ClassesAreLookedUpAgainInAnotherOrEmptiedMap) {
  PDF::test::OnePageDoc d = PDF::test::MakePage({"q Q"});
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  PDF::Element* e = reader.Next();
  ASSERT_NE(e, nullptr);
  Record rec;
  SetFontSize(rec.r, 12);
  StyleClassMap texts;
  UpdateTextStyle(rec.r, reader, *e, texts);
  EXPECT_EQ(rec.r.text_class, "ps20");

  const std::function<void(StyleClassMap&)> changes[] = {
      [](StyleClassMap& m) { m.clear(); },
      [](StyleClassMap& m) { m = StyleClassMap{}; },
      [](StyleClassMap& m) {
        StyleClassMap other;
        m = other;
      },
  };
  for (const auto& change : changes) {
    change(texts);
    StyleClassFor(texts, "font-size:9px;", "ps2");  // now ps20
    UpdateTextStyle(rec.r, reader, *e, texts);
    EXPECT_EQ(rec.r.text_class, "ps21");
  }
  StyleClassMap elsewhere;
  UpdateTextStyle(rec.r, reader, *e, elsewhere);
  EXPECT_EQ(rec.r.text_class, "ps20");
  // A map copied keeps its entries but is a map of its own.
  StyleClassMap copy = elsewhere;
  EXPECT_EQ(copy.count("font-size:12px;"), 1u);
  EXPECT_NE(copy.Serial(), elsewhere.Serial());
}

// Every line attribute that changed is applied once, from the state as it
// stands, however often and in whatever order it changed.
TEST(StyleRecord, LineStyleFollowsTheLatestOfEachChange) {
  const Paint p = PaintOf("2 w [1 2] 0 d 1 J 3 w [4] 1 d 0 0 9 9 re S", PDF::Element::e_path);
  EXPECT_EQ(p.stroke_width, "stroke-width:3;");
  EXPECT_EQ(p.dash_array, "stroke-dasharray:4;");
  EXPECT_EQ(p.dash_offset, "stroke-dashoffset:1;");
}

namespace {

constexpr std::string StyleRecord::*kRecordTexts[] = {
    &StyleRecord::fill_class,   &StyleRecord::stroke_paint, &StyleRecord::fill_paint,     &StyleRecord::fill_rule,
    &StyleRecord::stroke_class, &StyleRecord::stroke_width, &StyleRecord::line_cap,       &StyleRecord::line_join,
    &StyleRecord::miter_limit,  &StyleRecord::dash_array,   &StyleRecord::dash_offset,    &StyleRecord::text_class,
    &StyleRecord::letter_spacing, &StyleRecord::word_spacing, &StyleRecord::font_face,    &StyleRecord::font_size};

// Paints two paths through `r` with fresh class maps, setting the text
// declarations after each; answers every text the record holds after
// every step.
std::vector<std::string> Exercise(StyleRecord& r) {
  PDF::test::OnePageDoc d =
      PDF::test::MakePage({"1 0 0 RG 0 0 1 rg 2 w 1 J 1 j 5 M [1 2] 0 d 0 0 9 9 re B 0.5 g 3 w 0 0 9 9 re f"});
  PDF::ElementReader reader;
  reader.Begin(d.page, nullptr);
  StyleClassMap fills, strokes, texts;
  Int32 counter = 0, stroke_pattern = 0, fill_pattern = 0;
  std::vector<std::string> seen;
  auto snapshot = [&] {
    for (const auto field : kRecordTexts) seen.push_back(r.*field);
  };
  while (PDF::Element* e = reader.Next()) {
    if (e->GetType() != PDF::Element::e_path) continue;
    UpdateFillStyle(r, reader, *e, fills, false, &counter, &stroke_pattern, &fill_pattern, nullptr);
    UpdateStrokeStyle(r, reader, *e, strokes);
    snapshot();
    SetLetterSpacing(r, 1);
    SetWordSpacing(r, 2);
    SetFontFace(r, "fnt0", "normal", "bold");
    SetFontSize(r, 12);
    UpdateTextStyle(r, reader, *e, texts);
    snapshot();
  }
  return seen;
}

}  // namespace

// Records are kept and set up again for later levels: one set up after use
// holds no text and makes every declaration and class as a new one does
// (a colour or number it formatted before is not taken for current).
TEST(StyleRecord, ARecordSetUpAgainActsAsANewOne) {
  Record fresh;
  const std::vector<std::string> want = Exercise(fresh.r);
  ASSERT_FALSE(want.empty());
  Record reused;
  Exercise(reused.r);
  char other[64];
  InitStyleRecord(reused.r, other, sizeof other);
  EXPECT_EQ(reused.r.buffer, other);
  EXPECT_EQ(reused.r.buffer_size, sizeof other);
  for (const auto field : kRecordTexts) EXPECT_EQ(reused.r.*field, "");
  InitStyleRecord(reused.r, reused.buffer, sizeof reused.buffer);
  EXPECT_EQ(Exercise(reused.r), want);
}
