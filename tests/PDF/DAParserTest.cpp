// Default-appearance strings read into a graphics state, the DA colour of
// an annotation, the parsed DA of form fields and the DA comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/DAParser.h"
#include "PDF/ElementBuilder.h"
#include "PDF/GState.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

// The field loop compares with this value exactly, so it must be a number that no case expects. -1
// cannot serve, because the cases expect -1 in a parser field whose operator is absent from the
// string.
constexpr double kNo = -1000;  // "not checked"

// Object 5 is the resource dictionary the cases parse with; objects from 10
// on are the annotations and fields of the comparison tests.
struct Doc {
  // Declared before doc, so it is destroyed after it: the document is opened on this buffer's data
  // pointer.
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  // The form text is spliced into the catalog as it stands, so it must be a whole key with its
  // value, such as /AcroForm << ... >>. Numbers in extra start at 10 to keep clear of the fixed
  // objects.
  explicit Doc(const std::vector<std::pair<int, std::string>>& extra = {}, const std::string& form = "") {
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + form + " >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Object(5,
             "<< /Font << /F1 6 0 R >> /ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>"
             " /ExtGState << /GS0 << /ca 0.25 /CA 0.5 >> >>"
             " /Pattern << /P0 7 0 R >> >>");
    // The resource name F1 and the base font Times-Roman differ on purpose: a test can then tell
    // the name written in a DA from the name of the font it leads to.
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    b.Object(7,
             "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]"
             " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >>");
    for (const auto& [num, body] : extra) b.Object(num, body);
    bytes = b.FinishClassic("/Root 1 0 R");
    doc = std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size());
  }
  SDF::Obj* Get(int num) { return doc->GetObj(static_cast<UInt32>(num))->Resolve(); }
};

// One parse and what it leaves behind. gs is borrowed from the builder, so it must not be used
// after the Parsed that holds it is gone.
struct Parsed {
  std::unique_ptr<DAParser> parser;
  ElementBuilder builder;
  GState* gs = nullptr;
};

// Parses text with object 5 as resources and no starting state. When Parse throws, the exception
// passes through and gs stays null, since it is only fetched afterwards.
void ParseInto(Doc& d, const std::string& text, Parsed& out) {
  out.parser = std::make_unique<DAParser>(d.doc.get());
  SDF::Str da(reinterpret_cast<const Byte*>(text.data()), static_cast<UInt32>(text.size()));
  out.parser->Parse(out.builder, nullptr, &da, nullptr, d.Get(5));
  out.gs = out.builder.GetImpl()->GetGState();
}

// Compares only as many components as want holds: an empty list checks nothing, and further
// components of the colour go unnoticed.
void ExpectColor(const ColorPt& c, std::vector<double> want) {
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(c.Get(static_cast<Int32>(i)), want[i], 1e-9) << "component " << i;
}

TEST(DAParserTest, StringsSetStateAndFields) {
  struct Case {
    const char* da;
    // This also switches the colour check: at -1 the fill list is not looked at, so such rows
    // leave it empty. stroke_space works the same way.
    Int32 fill_space;  // -1: not checked
    std::vector<double> fill;
    Int32 stroke_space;
    std::vector<double> stroke;
    const char* font_name;  // null: not checked
    double font_size;
    // The order is character spacing, leading, horizontal scale, rise, word spacing. The row "2 Tc
    // 14 TL 3 Ts 4 Tw 90 Tz" therefore ends in 2, 14, 90, 3, 4, not in the order of its operators.
    double tc, tl, tz, ts, tw;
  };
  // Helv is not in the resources either, yet it is reported as Helvetica, while Missing keeps its
  // own name. The SCN row selects no space first: the space stays DeviceGray, but all four
  // operands are stored as components. In "0 0 rg" an operand is missing, so the fill stays at
  // gray 0 and the following Tf still counts.
  const Case kCases[] = {
      {" 1 0 0 RG 0 0 1 rg /Helv 12 Tf ", ColorSpace::e_device_rgb, {0, 0, 1}, ColorSpace::e_device_rgb, {1, 0, 0},
       "Helvetica", 12, -1, -1, -1, -1, -1},
      {"/Helv 0 Tf 0 g ", ColorSpace::e_device_gray, {0}, -1, {}, "Helvetica", 0, -1, -1, -1, -1, -1},
      // A two-operand sc is dropped; what follows still applies.
      {"/DeviceGray cs 0.3 sc 0.5 0.2 sc /F1 9 Tf", ColorSpace::e_device_gray, {0.3}, -1, {}, "F1", 9, kNo, kNo,
       kNo, kNo, kNo},
      {"0.1 0.2 0.3 0.4 SCN", -1, {}, ColorSpace::e_device_gray, {0.1, 0.2, 0.3, 0.4}, "", 0, kNo, kNo, kNo, kNo, kNo},
      // A font missing from the resources still gives its name and size.
      {"/Missing 7 Tf", -1, {}, -1, {}, "Missing", 7, kNo, kNo, kNo, kNo, kNo},
      {"0 0 rg /F1 10 Tf", ColorSpace::e_device_gray, {0}, -1, {}, "F1", 10, kNo, kNo, kNo, kNo, kNo},
      {"", ColorSpace::e_device_gray, {0}, ColorSpace::e_device_gray, {0}, "", 0, -1, -1, -1, -1, -1},
      {"2 Tc 14 TL 3 Ts 4 Tw 90 Tz", -1, {}, -1, {}, "", 0, 2, 14, 90, 3, 4},
      // Prefix matching: "RGX" is RG, "gx" is no g, "Tfoo" is Tf.
      {"1 0 0 RGX 0.5 gx /F1 8 Tfoo", ColorSpace::e_device_gray, {0}, ColorSpace::e_device_rgb, {1, 0, 0}, "F1", 8,
       kNo, kNo, kNo, kNo, kNo},
      // Operands of the wrong kind drop the operator.
      {"(abc) 5 Tf 0 1 (x) rg 0.25 0.5 0.75 0 k", ColorSpace::e_device_cmyk, {0.25, 0.5, 0.75, 0}, -1, {}, "", 0, kNo,
       kNo, kNo, kNo, kNo},
      // Operands of skipped operators never reach the next one.
      {"1 2 3 4 re f BT 1 Tc ET", -1, {}, -1, {}, "", 0, 1, kNo, kNo, kNo, kNo},
  };
  Doc d;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.da);
    // A fresh parser and builder for each case, so that no colour or font carries over from the
    // row before. Only the document is shared.
    Parsed p;
    ParseInto(d, c.da, p);
    if (c.fill_space >= 0) {
      EXPECT_EQ(p.gs->GetFillColorSpace().GetType(), c.fill_space);
      ExpectColor(p.gs->GetFillColor(), c.fill);
    }
    if (c.stroke_space >= 0) {
      EXPECT_EQ(p.gs->GetStrokeColorSpace().GetType(), c.stroke_space);
      ExpectColor(p.gs->GetStrokeColor(), c.stroke);
    }
    if (c.font_name) {
      EXPECT_EQ(p.parser->m_font_name, c.font_name);
      // Tf records its size twice, in the parser and in the graphics state, and the two must
      // agree.
      EXPECT_EQ(p.parser->m_font_size, c.font_size);
      EXPECT_EQ(p.gs->GetFontSize(), c.font_size);
    }
    const std::pair<double, double> fields[] = {{c.tc, p.parser->m_char_spacing},
                                                {c.tl, p.parser->m_leading},
                                                {c.tz, p.parser->m_horizontal_scale},
                                                {c.ts, p.parser->m_text_rise},
                                                {c.tw, p.parser->m_word_spacing}};
    for (const auto& [want, got] : fields) {
      if (want != kNo) {
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST(DAParserTest, GraphicsStateOperatorsAndResources) {
  Doc d;
  Parsed p;
  // One string runs through the general state, the resources and the text matrix. GS0 and CS0 are
  // looked up in object 5.
  ParseInto(d, "3 w 1 J 2 j [2 1] 0.5 d 4 Tr /GS0 gs /CS0 CS 0.2 0.4 0.6 SC /F1 11 Tf 1 0 0 1 5 6 Tm", p);
  EXPECT_EQ(p.gs->GetLineWidth(), 3);
  EXPECT_EQ(p.gs->GetLineCap(), 1);
  EXPECT_EQ(p.gs->GetLineJoin(), 2);
  std::vector<double> dash;
  p.gs->GetDashArray(dash);
  EXPECT_EQ(dash, (std::vector<double>{2, 1}));
  EXPECT_EQ(p.gs->GetDashPhase(), 0.5);
  EXPECT_EQ(p.gs->GetTextRenderMode(), 4);
  // From GS0 in object 5: lower-case ca is the fill alpha, 0.25, and upper-case CA the stroke
  // alpha, 0.5.
  EXPECT_EQ(p.gs->GetFillAlpha(), 0.25);
  EXPECT_EQ(p.gs->GetStrokeAlpha(), 0.5);
  EXPECT_EQ(p.gs->GetStrokeColorSpace().GetType(), ColorSpace::e_cal_rgb);
  ExpectColor(p.gs->GetStrokeColor(), {0.2, 0.4, 0.6});
  ASSERT_TRUE(p.gs->GetFont().IsValid());
  // F1 leads through object 5 to object 6, and the name given is that font's BaseFont, not the
  // resource name.
  EXPECT_EQ(p.gs->GetFont().GetName(), "Times-Roman");
  EXPECT_TRUE(p.parser->m_font_found);
  EXPECT_TRUE(p.builder.GetImpl()->HasTextMatrix());
  // The fifth operand of Tm, the horizontal translation.
  EXPECT_EQ(p.builder.GetImpl()->GetTextMatrix().m_h, 5);

  // A pattern name as the last scn operand, the numbers before it as components.
  Parsed q;
  ParseInto(d, "/Pattern cs 0.5 /P0 scn", q);
  EXPECT_EQ(q.gs->GetFillColorSpace().GetType(), ColorSpace::e_pattern);
  EXPECT_TRUE(q.gs->GetFillPattern().GetSDFObj() != nullptr);
  EXPECT_EQ(q.gs->GetFillColor().Get(0), 0.5);

  // Missing colour-space, pattern and graphics-state names are dropped.
  Parsed r;
  // The fill is blue before the three unknown names and must still be blue after them, with alpha
  // at its default of 1. The closing Tf shows that parsing went on.
  ParseInto(d, "0 0 1 rg /Nope cs /Nope scn /Nope gs /F1 4 Tf", r);
  EXPECT_EQ(r.gs->GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
  ExpectColor(r.gs->GetFillColor(), {0, 0, 1});
  EXPECT_EQ(r.gs->GetFillAlpha(), 1);
  EXPECT_EQ(r.parser->m_font_size, 4);
}

TEST(DAParserTest, KeepsResourceNameAndFillOperator) {
  Doc d;
  Parsed p;
  // The red operand 2 is out of range: it is kept as written in m_fill_operands, while the
  // graphics state holds it limited to 1. The later G sets the stroke, so it must not replace rg
  // as the recorded fill operator.
  ParseInto(d, "/Helv 9 Tf 2 0 0 rg 0.5 G", p);
  EXPECT_EQ(p.parser->m_font_name, "Helvetica");
  EXPECT_EQ(p.parser->m_font_resource_name, "Helv");
  EXPECT_EQ(p.parser->m_fill_op, "rg");
  EXPECT_EQ(p.parser->m_fill_operands, (std::vector<double>{2, 0, 0}));
  ExpectColor(p.gs->GetFillColor(), {1, 0, 0});

  Parsed none;
  // RG is a stroke operator and this rg lacks an operand, so neither is recorded as the fill
  // operator.
  ParseInto(d, "1 0 0 RG 0 1 rg", none);
  EXPECT_TRUE(none.parser->m_fill_op.empty());
  EXPECT_TRUE(none.parser->m_font_resource_name.empty());
}

TEST(DAParserTest, LexerErrorsLeaveParse) {
  Doc d;
  // A misplaced operand only drops its operator, but text that cannot be split into tokens, such
  // as a stray closing parenthesis, ends the whole parse with an exception.
  for (const char* bad : {"0 g ) /Helv 12 Tf", "<< /A 1 >> Tf <zz> 1 g"}) {
    SCOPED_TRACE(bad);
    Parsed p;
    EXPECT_THROW(ParseInto(d, bad, p), Common::Exception);
  }
  DAParser parser(d.doc.get());
  ElementBuilder builder;
  // A DA that is not a string, or that is null, is refused with an exception instead of being read
  // as an empty one.
  SDF::Number not_a_string(3);
  EXPECT_THROW(parser.Parse(builder, nullptr, &not_a_string), Common::Exception);
  EXPECT_THROW(parser.Parse(builder, nullptr, nullptr), Common::Exception);
}

TEST(DAParserTest, StartsFromTheGivenState) {
  Doc d;
  ElementBuilder start;
  start.Reset();
  // The DA below has no w operator and the default width is 1, so a 7 in the result can only come
  // from the state passed in.
  start.GetImpl()->CurrentGState()->SetLineWidth(7);
  DAParser parser(d.doc.get());
  ElementBuilder builder;
  SDF::Str da(StringRef("0 g"));
  parser.Parse(builder, start.GetImpl()->GetGState(), &da);
  EXPECT_EQ(builder.GetImpl()->GetGState()->GetLineWidth(), 7);
}

TEST(DAParserTest, AnnotationColor) {
  struct Case {
    const char* annot;
    // The number of components: 1 for gray, 3 for RGB, 4 for CMYK. 0 means that GetDAColor wrote
    // nothing.
    Int32 count;
    std::vector<double> color;
  };
  // Without a DA the colour is black in gray, one component. In the row with the escaped
  // parenthesis the PDF string itself is well formed. Its value, 1 g ) ], fails only when it is
  // parsed as a DA, and the 1 g already read must not reach the caller.
  const Case kCases[] = {
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] >>", 1, {0}},
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA (0 0 1 rg) >>", 3, {0, 0, 1}},
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA (0.1 0.2 0.3 0.4 k) >>", 4, {0.1, 0.2, 0.3, 0.4}},
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA (0.5 g /Helv 9 Tf) >>", 1, {0.5}},
      // A space of another kind is converted to RGB.
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA (/CS0 cs 0 0 0 sc) /DR 5 0 R >>", 3, {0, 0, 0}},
      // Unreadable: the caller's values stay.
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA (1 g \\) ]) >>", 0, {0.7}},
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA 12 >>", 0, {0.7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.annot);
    Doc d({{10, c.annot}});
    // Starting values that the unreadable rows expect back unchanged: 0.7 and a count of 0.
    ColorPt color(0.7);
    Int32 count = 0;
    GetDAColor(Annot(d.Get(10)), color, count);
    EXPECT_EQ(count, c.count);
    for (size_t i = 0; i < c.color.size(); ++i) EXPECT_NEAR(color.Get(static_cast<Int32>(i)), c.color[i], 0.01);
  }
}

TEST(DAParserTest, FieldDefaultAppearance) {
  // Three fields take their DA from three places: 10 has its own, 11 inherits from its parent 12,
  // and 13 falls back to the form. The sizes 9, 14 and 6 differ, so the size alone tells which DA
  // was used.
  Doc d({{10, "<< /FT /Tx /T (a) /DA (/F1 9 Tf 0 0 1 rg) >>"},
         {11, "<< /FT /Tx /T (b) /Parent 12 0 R >>"},
         {12, "<< /T (p) /Kids [11 0 R] /DA (/Helv 14 Tf) /DR << /Font << /Helv 6 0 R >> >> >>"},
         {13, "<< /FT /Tx /T (c) >>"}},
        "/AcroForm << /Fields [10 0 R 12 0 R 13 0 R] /DA (/Zz 6 Tf 1 g) /DR 5 0 R >>");

  ParsedFieldDA own(d.Get(10));
  EXPECT_EQ(own.GetGState()->GetFontSize(), 9);
  EXPECT_EQ(own.GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
  // Starts as true, so the false expected below must have been written by the call.
  bool unresolved = true;
  EXPECT_EQ(own.GetResolvedFontName(unresolved), "Times-Roman");  // found in the form's DR
  EXPECT_FALSE(unresolved);
  EXPECT_EQ(own.GetDAFontName(), "F1");
  EXPECT_EQ(own.GetGState(), own.GetGState());  // parsed once

  // Inherited DA; its font found in the inherited DR.
  ParsedFieldDA inherited(d.Get(11));
  EXPECT_EQ(inherited.GetGState()->GetFontSize(), 14);
  // The two names come from different places. This one is the name in the DA, with Helv given as
  // Helvetica; the resolved one is the BaseFont of the font that the parent's DR holds under Helv.
  EXPECT_EQ(inherited.GetDAFontName(), "Helvetica");
  EXPECT_EQ(inherited.GetResolvedFontName(unresolved), "Times-Roman");
  EXPECT_FALSE(unresolved);

  // The form's DA, its font found nowhere.
  ParsedFieldDA form(d.Get(13));
  EXPECT_EQ(form.GetGState()->GetFontSize(), 6);
  EXPECT_EQ(form.GetResolvedFontName(unresolved), "Zz");
  EXPECT_TRUE(unresolved);

  // With no DA on the field and no form at all, the defaults apply: Helvetica, size 0 and a gray
  // fill.
  Doc bare({{10, "<< /FT /Tx /T (a) >>"}});
  ParsedFieldDA none(bare.Get(10));
  EXPECT_EQ(none.GetDAFontName(), "Helvetica");
  EXPECT_EQ(none.GetGState()->GetFontSize(), 0);
  EXPECT_EQ(none.GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
}

TEST(DAParserTest, CompareDA) {
  struct Case {
    const char* widget;
    const char* other;
    bool same;
  };
  // Sizes match within a small tolerance: 12.004 equals 12, but 13 does not. What is compared is
  // the resulting state, not the text, so adding 0 G changes nothing because the stroke is black
  // already, while 2 Tr makes a difference. A DA on one side only counts as different.
  const Case kCases[] = {
      {"<< /Subtype /Widget >>", "<< /T (x) >>", true},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /T (x) >>", false},
      {"<< /Subtype /Widget >>", "<< /DA (/Helv 12 Tf 0 g) >>", false},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Helv 12.004 Tf 0 g) >>", true},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Helv 13 Tf 0 g) >>", false},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Helvetica 12 Tf 0 g) >>", true},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Helv 12 Tf 1 0 0 rg) >>", false},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Helv 12 Tf 0 g 2 Tr) >>", false},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Helv 12 Tf 0 g 0 G) >>", true},
      {"<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>", "<< /DA (/Cour 12 Tf 0 g) >>", false},
      // A name found in the resources must be matched by name.
      {"<< /Subtype /Widget /DA (/F1 12 Tf 0 g) /DR 5 0 R >>", "<< /DA (/F1 12 Tf 0 g) >>", true},
      {"<< /Subtype /Widget /DA (/F1 12 Tf 0 g) /DR 5 0 R >>", "<< /DA (/Helvetica 12 Tf 0 g) >>", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.widget) + " vs " + c.other);
    Doc d({{10, c.widget}, {11, c.other}});
    EXPECT_EQ(CompareDA(d.Get(10), d.Get(11)), c.same);
  }
}

TEST(DAParserTest, CompareDAWithoutDocument) {
  Doc d({{10, "<< /Subtype /Widget /DA (/Helv 12 Tf 0 g) >>"}});
  // Dictionaries built in memory that belong to no document. near differs from the widget in
  // spacing and by 0.003 in size, which is within tolerance; far differs only in its fill, 1 g
  // against 0 g.
  SDF::Dict near, far;
  near.PutNew<SDF::Str>("DA", StringRef("/Helv  12.003 Tf 0 g"));
  far.PutNew<SDF::Str>("DA", StringRef("/Helv 12 Tf 1 g"));
  EXPECT_TRUE(CompareDA(d.Get(10), &near));
  EXPECT_FALSE(CompareDA(d.Get(10), &far));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
