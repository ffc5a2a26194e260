/*
 * Builds small PDF documents in memory, reads them with ElementReader and compares the elements,
 * graphics states and errors with literal expectations. The usual path is MakePage or PdfBuilder,
 * then Begin on the page, Next until it returns null, and End. A form, pattern, soft mask or Type
 * 3 glyph is entered with its own Begin call; Next then yields the nested content, and End goes
 * back to the content around it. End returns false while such an outer level remains and true once
 * the outermost one is ended. The last test looks up parent tree entries and needs no reader.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/NestedContentReader.h"
#include "ReaderTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

using test::Kinds;
using test::MakePage;
using test::StreamBody;

// The names here lead to objects 10 to 15, which StdObjects supplies, so the two are passed to
// MakePage together. Object 16, the shading's function, is reached only through object 13.
const char* const kFontRes = "<< /Font << /F1 10 0 R >> /XObject << /Im0 11 0 R /Fm0 12 0 R >> /Shading << /Sh0 13 0 R >> "
                             "/ExtGState << /GS0 14 0 R >> /Properties << /P0 15 0 R >> >>";

// The map is returned by value, so a test can replace an entry, such as form 12, for itself alone.
// Other tests calculate with these numbers: A is 500 wide and B 600, and the form's matrix takes
// its box from 0..10 to 10..30.
std::map<int, std::string> StdObjects() {
  return {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 600] >>"},
          {11, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "A")},
          {12, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10]", "0 0 m 1 1 l S")},
          {13, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 16 0 R >>"},
          {14, "<< /LW 4 /CA 0.5 >>"},
          {15, "<< /MCID 3 >>"},
          {16, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}};
}

TEST(ElementReaderTest, OperatorSequencesYieldElements) {
  struct Case {
    const char* content;
    std::vector<Int32> kinds;
  } cases[] = {
      {"BT /F1 12 Tf 10 10 Td (AB) Tj ET", {2, 4, 3, 5}},
      {"BT /F1 12 Tf (A) ' ET", {2, 4, 3, 5}},
      {"BT /F1 12 Tf 1 2 (A) \" ET", {2, 4, 3, 5}},
      {"BT /F1 12 Tf [(A) 10 (B) -5 (AB)] TJ ET", {2, 3, 3, 3, 5}},
      {"BT /F1 12 Tf [10 20] TJ ET", {2, 5}},
      {"BT (A) Tj ET", {2, 5}},
      {"q 1 0 0 1 5 5 cm 0 0 m 1 1 l S Q", {10, 1, 11}},
      {"0 0 m 1 1 l W n", {1}},
      {"/Im0 Do /Fm0 Do", {6, 9}},
      {"/Nope Do 0 0 m 1 1 l S", {1}},
      {"/Sh0 sh", {8}},
      {"/Tag BMC EMC /T /P0 BDC EMC /P MP /P <<>> DP", {12, 13, 12, 13, 14, 14}},
      {"/GS0 gs 2 w 1 0 0 rg BX foo EX 1 0 d0", {}},
      {"Q Q", {}},
      {"0 0 1 1 re f endstream 0 0 1 1 re f", {1, 1}},
      {"0 0 m foo 1 1 l S", {1}},
      {"1 m 0 0 m 1 1 l S", {1}},
      {"0 0 m 1 1 l 2 2 3 3 4 4 c h B*", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakePage({c.content}, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    // Kinds reads until Next returns null, so End is called here with the page used up.
    EXPECT_EQ(Kinds(r), c.kinds);
    EXPECT_TRUE(r.End());
  }
}

// W* comes before the painting operator in every case, so the clip flags must come out the same
// whatever the operator does. The fill rule is kept apart from the clip rule: f fills by nonzero
// winding while the clip stays even-odd. For S and n, which fill nothing, the winding flag is
// false.
TEST(ElementReaderTest, PathFlagsAndClip) {
  struct Case {
    const char* op;
    bool stroke, fill, nonzero;
    Int32 codes;  // the closing forms add a close
  } cases[] = {{"S", true, false, false, 3}, {"f", false, true, true, 3},  {"f*", false, true, false, 3},
               {"B", true, true, true, 3},   {"b*", true, true, false, 4}, {"n", false, false, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    auto d = MakePage({std::string("0 0 m 10 0 l 10 10 l W* ") + c.op});
    ElementReader r;
    r.Begin(d.page);
    Element* e = r.Next();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetType(), Element::e_path);
    EXPECT_EQ(e->IsStroked(), c.stroke);
    EXPECT_EQ(e->IsFilled(), c.fill);
    EXPECT_EQ(e->IsWindingFill(), c.nonzero);
    EXPECT_TRUE(e->IsClippingPath());
    EXPECT_FALSE(e->IsClipWindingFill());
    // One move and two lines make three codes; b* adds the close as a fourth.
    EXPECT_EQ(e->GetPathTypesCount(), c.codes);
  }
}

// The operands are deliberately too many, out of range or too few. What is checked is which of
// them are used and how they are brought into 0..1.
TEST(ElementReaderTest, ColourOperators) {
  auto d = MakePage({"5 1 0 0 RG 2 0 0 rg 0 0 m 1 1 l S -1 0.5 0 0 k /DeviceRGB CS 0.5 0.5 SC 0 0 m 1 1 l S"});
  ElementReader r;
  r.Begin(d.page);
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  GState& gs = *e->GetGState();
  EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_device_rgb);
  // RG was given 5 1 0 0 and takes the last three, so the colour is 1 0 0. Had it taken the first
  // three, the second component would be 1.
  EXPECT_EQ(gs.GetStrokeColor().Get(0), 1.0);
  EXPECT_EQ(gs.GetStrokeColor().Get(1), 0.0);
  // The 2 given to rg is clamped to 1, as the -1 given to k below is clamped to 0.
  EXPECT_EQ(gs.GetFillColor().Get(0), 1.0);
  e = r.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_cmyk);
  EXPECT_EQ(e->GetGState()->GetFillColor().Get(0), 0.0);
  EXPECT_EQ(e->GetGState()->GetFillColor().Get(1), 0.5);
  // Two operands to SC are handled as SCN.
  EXPECT_EQ(e->GetGState()->GetStrokeColor().Get(0), 0.5);
  EXPECT_EQ(e->GetGState()->GetStrokeColor().Get(1), 0.5);
}

TEST(ElementReaderTest, DefaultSpacesThatCannotBeMadeAreIgnored) {
  // A CalRGB without its required white point cannot be made: RGB stays
  // DeviceRGB and the page reads on; the usable DefaultGray is taken.
  auto d = MakePage({"0 1 0 rg 0 0 m 1 1 l f 0.5 g 0 0 m 1 1 l f"},
                    "<< /ColorSpace << /DefaultRGB [/CalRGB << /Gamma [1 1 1] >>] "
                    "/DefaultGray [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >> >>");
  // The two paths are filled from different spaces, so one read shows both the default that fails
  // and the one that works.
  ElementReader r;
  r.Begin(d.page);
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
  e = r.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_cal_gray);
  EXPECT_EQ(r.Next(), nullptr);
}

// Default spaces stand in for the device spaces of a level: the state's
// current spaces at its start (stroke and fill), device colour operators,
// and the base or alternate of a space selected with cs/CS, one level deep.
TEST(ElementReaderTest, DefaultSpacesReplaceDeviceSpacesOneLevelDeep) {
  const std::string cal_rgb = "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";
  const std::string cal_gray = "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]";
  struct Case {
    const char* name;
    std::string defaults;
    const char* content;
    ColorSpace::Type stroke, fill;
    // Checked only for the two fill types that have an inner space; for the others it just fills
    // the row.
    ColorSpace::Type inner;  // base of an Indexed fill space, alternate of a Separation, else e_null
  } cases[] = {
      {"start of page", "/DefaultGray " + cal_gray, "0 0 m 1 1 l B", ColorSpace::e_cal_gray, ColorSpace::e_cal_gray,
       ColorSpace::e_null},
      {"colour operators", "/DefaultRGB " + cal_rgb, "1 0 0 RG 0 1 0 rg 0 0 m 1 1 l B", ColorSpace::e_cal_rgb,
       ColorSpace::e_cal_rgb, ColorSpace::e_null},
      {"other family untouched", "/DefaultRGB " + cal_rgb, "0.5 G 0 0 0 1 k 0 0 m 1 1 l B", ColorSpace::e_device_gray,
       ColorSpace::e_device_cmyk, ColorSpace::e_null},
      {"indexed base", "/DefaultRGB " + cal_rgb + " /P [/Indexed /DeviceRGB 1 <000000FFFFFF>]",
       "/P cs 1 sc 0 0 m 1 1 l B", ColorSpace::e_device_gray, ColorSpace::e_indexed, ColorSpace::e_cal_rgb},
      {"separation alternate", "/DefaultRGB " + cal_rgb +
           " /P [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]",
       "/P cs 1 scn 0 0 m 1 1 l B", ColorSpace::e_device_gray, ColorSpace::e_separation, ColorSpace::e_cal_rgb},
      {"separation over another family", "/DefaultGray " + cal_gray +
           " /P [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]",
       "/P cs 1 scn 0 0 m 1 1 l B", ColorSpace::e_cal_gray, ColorSpace::e_separation, ColorSpace::e_device_rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The string goes inside the /ColorSpace dictionary, so a case can define the space /P next to
    // its default spaces, and cs finds it there by name.
    auto d = MakePage({c.content}, "<< /ColorSpace << " + c.defaults + " >> >>");
    ElementReader r;
    r.Begin(d.page);
    Element* e = r.Next();
    while (e && e->GetType() != Element::e_path) e = r.Next();
    ASSERT_NE(e, nullptr);
    GState* gs = e->GetGState();
    // No case sets a stroke space except through RG or G. Elsewhere the stroke shows what became
    // of the initial gray: CalGray where DefaultGray is given, DeviceGray where only DefaultRGB
    // is.
    EXPECT_EQ(gs->GetStrokeColorSpace().GetType(), c.stroke);
    const ColorSpace fill = gs->GetFillColorSpace();
    EXPECT_EQ(fill.GetType(), c.fill);
    // The getter for the inner space is called only on a space of the matching type, since only
    // that type has a base or an alternate.
    if (c.fill == ColorSpace::e_indexed) EXPECT_EQ(fill.GetBaseColorSpace().GetType(), c.inner);
    if (c.fill == ColorSpace::e_separation) EXPECT_EQ(fill.GetAlternateColorSpace().GetType(), c.inner);
  }
}

// cm takes six operands and the first is a name, so asking it for its number throws. Unless told
// to skip failed operators, the reader lets the exception out of Next.
TEST(ElementReaderTest, NonNumberOperandLeavesNext) {
  auto d = MakePage({"/X 1 0 0 1 0 cm"});
  ElementReader r;
  r.Begin(d.page);
  try {
    r.Next();
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "GetNumber() can't be invoked on Obj of this type.");
  }
}

TEST(ElementReaderTest, SkippingFailedOperatorsKeepsTheRestOfTheContent) {
  // Damaged content as found in real files: names where numbers belong.
  struct Case {
    const char* content;
    // An operator that fails must leave nothing half done. In the third case the c and the re both
    // fail on a name, and the path still holds just its move and its line.
    std::vector<double> points;  // of the one path element
    double h;                    // the transformation's translation x
  } cases[] = {
      {"/Du m 1 2 m 3 4 l S", {1, 2, 3, 4}, 0},
      {"/X 1 0 0 1 0 cm 1 2 m 3 4 l S", {1, 2, 3, 4}, 0},
      {"1 0 0 1 7 0 cm 1 2 m 0 /Y 5 5 6 6 c 3 4 l /Z 0 1 1 re S", {1, 2, 3, 4}, 7},
      {"BT 1 /X TD ET 1 0 0 1 7 0 cm 1 2 m 3 4 l S", {1, 2, 3, 4}, 7},
      // A string that runs to the end of the data ends the content.
      {"1 2 m 3 4 l S 5 6 m (never closed", {1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakePage({c.content});
    ElementReader r;
    // Set before Begin, so that it covers the content from its first operator.
    r.SetSkipFailedOperators(true);
    r.Begin(d.page);
    Element* e = nullptr;
    ASSERT_NO_THROW({
      while ((e = r.Next()) && e->GetType() != Element::e_path) {
      }
    });
    ASSERT_NE(e, nullptr);
    const double* p = e->GetPathPoints();
    // Two numbers for each code holds because these paths have only moves and lines; a curve or a
    // close would break the sum.
    EXPECT_EQ(std::vector<double>(p, p + 2 * e->GetPathTypesCount()), c.points);
    EXPECT_EQ(e->GetGState()->GetTransform().m_h, c.h);
    // In the case of the unclosed string, 5 6 m starts a path that no operator paints, so it
    // yields no second element.
    EXPECT_EQ(r.Next(), nullptr);
  }
}

TEST(ElementReaderTest, TextRunMetricsAndAdjustments) {
  // Everything runs on one text line, so each run starts where the one before it ended: 5 for the
  // first, 16 after AB, 21 after the single A.
  auto d = MakePage({"BT /F1 10 Tf 5 7 Td (AB) Tj [(A) -200] TJ /F1 20 Tf (B) Tj ET"}, kFontRes, StdObjects());
  ElementReader r;
  r.Begin(d.page);
  Element* e = nullptr;
  while ((e = r.Next()) && e->GetType() != Element::e_text) {
  }
  ASSERT_NE(e, nullptr);
  CharCodeIterator it = e->GetCharIterator();
  EXPECT_EQ(it.char_code, 'A');
  // The iterator's place includes the offset set by Td, not only the distance from the start of
  // the run.
  EXPECT_DOUBLE_EQ(it.x, 5);
  EXPECT_DOUBLE_EQ(it.y, 7);
  ++it;
  EXPECT_EQ(it.char_code, 'B');
  EXPECT_DOUBLE_EQ(it.x, 10);  // 500 * 10 / 1000
  ++it;
  EXPECT_TRUE(it == e->GetCharIteratorEnd());
  // A is 5 wide and B 600 * 10 / 1000 = 6, so the run is 11 long and the next one starts at 5 + 11
  // = 16.
  EXPECT_DOUBLE_EQ(e->GetTextLength(), 11);
  EXPECT_EQ(e->GetTextString().ConvertToUtf8(), "AB");
  Common::Rect box;
  EXPECT_TRUE(e->GetBBox(box));
  e = r.Next();  // (A) of the TJ
  ASSERT_EQ(e->GetType(), Element::e_text);
  EXPECT_DOUBLE_EQ(e->GetCharIterator().x, 16);
  e = r.Next();  // (B) after Tf: -200 rescaled by 10 / 20
  ASSERT_EQ(e->GetType(), Element::e_text);
  // The -200 has no string after it in its array, so it is carried over to the next run, past the
  // Tf. Its shift of 200 * 10 / 1000 = 2 must stay the same distance: at size 20 that is an
  // adjustment of -100, and B starts at 21 + 2 = 23.
  EXPECT_DOUBLE_EQ(e->GetPosAdjustment(), -100);
  EXPECT_DOUBLE_EQ(e->GetCharIterator().x, 21 + 100 * 0.001 * 20);
}

// A reader told not to measure text gives the same elements with the same
// text and state, on the page and inside a form, only without positions;
// measuring again is a setting of the reader, not of one page.
TEST(ElementReaderTest, UnmeasuredTextKeepsEverythingButPositions) {
  std::map<int, std::string> objects = StdObjects();
  // The form has no /Resources of its own, so its F1 is found among those of the page. The 3 Tr
  // gives it a render mode unlike the page's, which the comparison would show if state were lost.
  objects[12] = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT /F1 5 Tf 3 Tr (BA) Tj ET");
  auto d = MakePage({"BT /F1 10 Tf 5 7 Td (AB) Tj 1 0 0 rg [(A) -200 (B)] TJ ET /Fm0 Do"}, kFontRes, objects);
  // Copies of what is compared, so that the results of whole reads can be held side by side after
  // the readers have moved on.
  struct Seen {
    Int32 type;
    std::string text;
    double font_size;
    Int32 render_mode;
    bool has_positions;
  };
  const auto read = [&](ElementReader& r) {
    std::vector<Seen> seen;
    r.Begin(d.page);
    for (Int32 depth = 0;;) {
      Element* e = r.Next();
      // Null ends one level only. At depth 0 that is the page; deeper down it is a form, which
      // must be left with End before Next can go on behind it.
      if (!e) {
        if (depth == 0) break;
        r.End();
        --depth;
        continue;
      }
      Seen one{e->GetType(), "", 0, 0, false};
      if (e->GetType() == Element::e_text) {
        one.text.assign(reinterpret_cast<const char*>(e->GetTextData()), static_cast<size_t>(e->GetTextDataSize()));
        one.font_size = e->GetGState()->GetFontSize();
        one.render_mode = e->GetGState()->GetTextRenderMode();
        // An unmeasured run has an empty character range: its begin and end iterators are equal
        // although its bytes are there.
        one.has_positions = !(e->GetCharIterator() == e->GetCharIteratorEnd());
      }
      seen.push_back(one);
      // The form element is recorded first and entered afterwards, so both readers list it ahead
      // of its content.
      if (e->GetType() == Element::e_form) {
        r.FormBegin();
        ++depth;
      }
    }
    r.End();
    return seen;
  };
  ElementReader measured, unmeasured;
  unmeasured.SetTextMeasures(false);
  const std::vector<Seen> a = read(measured), b = read(unmeasured);
  // The loop indexes b by the size of a, so a difference in length has to stop the test here.
  ASSERT_EQ(a.size(), b.size());
  Int32 texts = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].font_size, b[i].font_size);
    EXPECT_EQ(a[i].render_mode, b[i].render_mode);
    if (a[i].type != Element::e_text) continue;
    ++texts;
    EXPECT_TRUE(a[i].has_positions);
    EXPECT_FALSE(b[i].has_positions);
  }
  EXPECT_EQ(texts, 4);  // (AB), (A), (B) on the page, (BA) in the form
  // The same reader is used again with a new Begin, which shows that the setting can be changed
  // between reads and then holds for the next one.
  unmeasured.SetTextMeasures(true);
  const std::vector<Seen> c = read(unmeasured);
  ASSERT_EQ(c.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(c[i].has_positions, a[i].has_positions) << i;
}

// Numbers glued by a sign, as careless generators write them, are read as
// the numbers they are: the operator gets its operands and takes effect.
TEST(ElementReaderTest, GluedNumbersAreSeparateOperands) {
  struct Case {
    const char* content;
    double x, y;  // of the first glyph
  } cases[] = {
      {"BT /F1 10 Tf 1 0 0 1 13241-1.4 Tm (A) Tj ET", 13241, -1.4},
      {"BT /F1 10 Tf 1 0 0 1 20+30.5 Tm (A) Tj ET", 20, 30.5},
      {"BT /F1 10 Tf 5-7 Td (A) Tj ET", 5, -7},
      {"BT /F1 10 Tf 1 0 0 1 0 0 Tm 10.25-2 TD (A) Tj ET", 10.25, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakePage({c.content}, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    Element* e = nullptr;
    while ((e = r.Next()) && e->GetType() != Element::e_text) {
    }
    ASSERT_NE(e, nullptr);
    // The glyph's place: its offset in the run through the text matrix.
    CharCodeIterator it = e->GetCharIterator();
    const Matrix2D m = e->GetTextMatrix();
    // Tm puts the place into the text matrix while Td puts it into the offset of the run. Sending
    // the offset through the matrix gives one value to compare for both.
    EXPECT_DOUBLE_EQ(m.m_a * it.x + m.m_c * it.y + m.m_h, c.x);
    EXPECT_DOUBLE_EQ(m.m_b * it.x + m.m_d * it.y + m.m_v, c.y);
  }
}

// A string or TJ array longer than an operator may hold is cut, reported,
// and the page goes on after it. The fixtures are made here: a string of
// 1 MiB and a bit, a TJ array of 2^17 items and a bit.
TEST(ElementReaderTest, OverlongStringsAndArraysAreCutAndThePageGoesOn) {
  const UInt32 max_bytes = ElementReaderImpl::kMaxOperandStringBytes;
  const UInt32 max_items = ElementReaderImpl::kMaxOperandArrayItems;
  std::string hex;
  // Two hex digits make one byte, so the string is ten bytes over the limit, not ten digits.
  for (UInt32 i = 0; i < max_bytes + 10; ++i) hex += "41";
  std::string tj = "[";
  // Each round adds two items, a string and a number, which makes max_items + 200 in all. The cut
  // after max_items leaves max_items / 2 strings, hence that many runs of one byte.
  for (UInt32 i = 0; i < max_items / 2 + 100; ++i) tj += "(B) -5 ";
  tj += "] TJ";
  struct Case {
    const char* name;
    std::string shown;         // operands and operator between BT /F1 10 Tf and ET
    // In the shared case the first string uses half the budget and 7 bytes, so the second is cut
    // to half less 7; with 1 MiB that is 524295 and 524281. Two Tj operators, by contrast, each
    // keep a full string.
    std::vector<UInt32> runs;  // the byte counts of the text runs
  } cases[] = {
      {"literal string", "(" + std::string(max_bytes + 1000, 'A') + ") Tj", {max_bytes}},
      {"hex string", "<" + hex + "> Tj", {max_bytes}},
      {"strings of one TJ share the budget",
       "[(" + std::string(max_bytes / 2 + 7, 'A') + ") (" + std::string(max_bytes / 2 + 7, 'B') + ")] TJ",
       {max_bytes / 2 + 7, max_bytes / 2 - 7}},
      {"each operator has its own budget",
       "(" + std::string(max_bytes, 'A') + ") Tj (" + std::string(max_bytes, 'B') + ") Tj", {max_bytes, max_bytes}},
      {"TJ array", tj, std::vector<UInt32>(max_items / 2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path after ET is the mark that reading went on: it has to be the last element whatever
    // was cut before it.
    auto d = MakePage({"BT /F1 10 Tf " + c.shown + " ET 1 1 m 2 2 l S"}, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    std::vector<UInt32> runs;
    Int32 last = Element::e_null;
    while (Element* e = r.Next()) {
      if (e->GetType() == Element::e_text) runs.push_back(static_cast<UInt32>(e->GetTextDataSize()));
      last = e->GetType();
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(last, Element::e_path);
  }
}

// Saves nested past what the builder keeps yield no group, nor do the Qs
// that close them; the groups stay balanced and the outer saves restore as
// before: the path after them has the page's line width, not the deepest one.
TEST(ElementReaderTest, SavesPastTheDeepestKeptStillBalance) {
  // Fifty more than the limit, so that some saves are certain not to be kept. The width 5 is set
  // inside the deepest of them.
  const size_t depth = ElementBuilderImpl::kMaxSavedStates + 50;
  std::string content;
  for (size_t i = 0; i < depth; ++i) content += "q ";
  content += "5 w 0 0 m 1 1 l S ";
  for (size_t i = 0; i < depth; ++i) content += "Q ";
  content += "2 2 m 3 3 l S";
  auto d = MakePage({content}, kFontRes, StdObjects());
  ElementReader r;
  r.Begin(d.page);
  size_t begins = 0, ends = 0;
  std::vector<double> widths;
  while (Element* e = r.Next()) {
    if (e->GetType() == Element::e_group_begin) ++begins;
    if (e->GetType() == Element::e_group_end) ++ends;
    if (e->GetType() == Element::e_path) widths.push_back(e->GetGState()->GetLineWidth());
  }
  // Of the kMaxSavedStates + 50 saves, 51 yield no group. Each group that was opened must also be
  // closed, or a caller that pairs them would lose its place.
  EXPECT_EQ(begins, ElementBuilderImpl::kMaxSavedStates - 1);
  EXPECT_EQ(ends, begins);
  // The first path has the 5 set at the bottom, the second the initial width 1, which is back once
  // the Qs have run.
  EXPECT_EQ(widths, (std::vector<double>{5, 1}));
  EXPECT_TRUE(r.End());
}

// The parts of a /Contents array are read as one sequence of operators, although each is a stream
// of its own. The three blocks put the break between operands, inside an array that is closed
// later, and inside one that never is.
TEST(ElementReaderTest, ContentsArrayParts) {
  {
    // Operands at the end of one part, the operator in the next; a
    // non-stream entry is skipped.
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The order of the array counts, not the object numbers: the number object 6 stands between
    // the streams 4 and 5 and must not part the 10 from the 20.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R 5 0 R] >>");
    b.Stream(4, "", "0 0 m 10");
    b.Stream(5, "", "20 l S");
    b.Object(6, "42");
    std::string bytes = b.FinishClassic("/Root 1 0 R");
    SDF::SDFDoc doc(bytes.data(), bytes.size());
    ElementReader r;
    r.Begin(doc.GetObj(3));
    Element* e = r.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetPathPointCount(), 4);
    // The fourth number is the y of the line. It is 20 only if the operand 10 was kept across the
    // break and not joined with the 20 into one number.
    EXPECT_EQ(e->GetPathPoints()[3], 20);
  }
  {
    // An array left open at the end of a part goes on in the next part.
    auto d = MakePage({"BT /F1 10 Tf [(A) 5", " (B)] TJ ET"}, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    EXPECT_EQ(Kinds(r), (std::vector<Int32>{2, 3, 3, 5}));
  }
  {
    auto d = MakePage({"BT /F1 10 Tf [(A) 5", " (B) "}, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    try {
      // Called only to make the reader run to the end. An array still open when the parts are used
      // up is an error, unlike a string cut off there, which merely ends the content.
      Kinds(r);
      FAIL();
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "Illegal content stream end");
    }
  }
}

// Damaged content loses only what is damaged: a stray ')' is dropped and
// the operators around it are read; a string cut off by the end of the data
// ends the content there, keeping what came before (and the parts after).
TEST(ElementReaderTest, LexicalDamageIsSteppedOver) {
  struct Case {
    const char* name;
    // Each entry becomes a content stream of its own. A string left open does not run on into the
    // next part, as an array would: in the last case the second part is read from its start and
    // gives its rectangle.
    std::vector<std::string> parts;
    std::vector<Int32> kinds;
  } cases[] = {
      {"stray ) between operators", {"0 0 m 1 1 l S ) 0 0 1 1 re f"}, {1, 1}},
      {"string closed twice", {"BT /F1 12 Tf (A)) Tj ET"}, {2, 3, 5}},
      {"stray ) inside a TJ array", {"BT /F1 12 Tf [(A)) 5 (B)] TJ ET"}, {2, 3, 3, 5}},
      {"string cut off at the end", {"0 0 m 1 1 l S BT /F1 12 Tf (AB"}, {1, 2}},
      {"escape cut off at the end", {"0 0 m 1 1 l S (A\\"}, {1}},
      {"string cut off at the end of a part", {"0 0 m 1 1 l S (cut", "0 0 1 1 re f"}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakePage(c.parts, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    // The exception is caught in the loop, so a case that throws is reported with its message and
    // the remaining cases still run.
    try {
      EXPECT_EQ(Kinds(r), c.kinds);
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << e.GetMessage();
    }
  }
}

// Page content whose filter cannot be set up (parameters out of range) is
// reported and passed over: the page's other parts are still read, and a
// page whose only content fails is empty, not an error.
TEST(ElementReaderTest, UndecodableContentIsPassedOver) {
  // The failure lies in the parameters and not in the data, so it comes up when the filter is set
  // up, before a byte is decoded.
  const std::string bad_dict = "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 536870913 /Columns 1 >>";
  struct Case {
    const char* name;
    std::vector<std::string> parts;  // "!" marks the undecodable part
    std::vector<Int32> kinds;
  } cases[] = {
      {"the only stream", {"!"}, {}},
      {"the first of two parts", {"!", "0 0 1 1 re f"}, {1}},
      {"between two parts", {"0 0 1 1 re f", "!", "0 0 2 2 re f"}, {1, 1}},
      {"the last part", {"0 0 1 1 re f", "!"}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string refs;
    for (size_t i = 0; i < c.parts.size(); ++i) refs += std::to_string(4 + i) + " 0 R ";
    // A single part is referred to directly and several go into an array, so both forms of
    // /Contents are covered.
    const std::string contents = c.parts.size() == 1 ? refs : "[" + refs + "]";
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents " + contents + " >>");
    for (size_t i = 0; i < c.parts.size(); ++i) {
      const bool bad = c.parts[i] == "!";
      b.Stream(static_cast<int>(4 + i), bad ? bad_dict : "", bad ? "x" : c.parts[i]);
    }
    const std::string bytes = b.FinishClassic("/Root 1 0 R");
    SDF::SDFDoc doc(bytes.data(), bytes.size());
    ElementReader r;
    try {
      r.Begin(doc.GetObj(3));
      EXPECT_EQ(Kinds(r), c.kinds);
      r.End();
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << e.GetMessage();
    }
  }
}

// Nested content whose filters cannot be set up, or that is no stream,
// draws nothing: entering it opens an empty level, and reading goes on after
// the operator that led to it, so one damaged form, pattern, glyph or mask
// group costs no more.
TEST(ElementReaderTest, UndecodableNestedContentGivesEmptyLevel) {
  const std::string bad = " /Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 536870913 /Columns 1 >>";
  // The resources serve all the cases. Fm1 and P1 are plain dictionaries where a stream is
  // expected, P2 is a shading pattern, and the others have streams with the bad filter parameters.
  const std::string res =
      "<< /XObject << /Fm0 20 0 R /Fm1 25 0 R >> /Pattern << /P0 21 0 R /P1 26 0 R /P2 27 0 R >> "
      "/Font << /T3 22 0 R >> "
      "/ExtGState << /GS0 << /SMask << /S /Luminosity /G 24 0 R >> >> >> >>";
  const std::map<int, std::string> objs = {
      {20, StreamBody("/Subtype /Form /BBox [0 0 1 1]" + bad, "0 0 m 1 1 l S")},
      {21, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1" + bad,
                      "0 0 1 1 re f")},
      {22, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/CharProcs << /a 23 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 "
           "/Widths [1000] >>"},
      {23, StreamBody(bad.substr(1), "1000 0 d0 0 0 1 1 re f")},
      {24, StreamBody("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>" + bad, "1 g 0 0 1 1 re f")},
      {25, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>"},
      {26, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 >>"},
      {27, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] "
           "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>"}};
  struct Case {
    const char* name;
    const char* content;  // the first element leads into the bad content
    // Enters the nested content as a caller would on meeting that element. The calls differ by
    // kind, but what follows them is the same and is checked once in the loop.
    std::function<void(ElementReader&, Element&)> enter;
  } cases[] = {
      {"form", "/Fm0 Do", [](ElementReader& r, Element&) { r.FormBegin(); }},
      {"form as group", "/Fm0 Do", [](ElementReader& r, Element&) { r.FormBeginAsGroup(); }},
      {"form that is no stream", "/Fm1 Do", [](ElementReader& r, Element&) { r.FormBegin(); }},
      {"pattern that is no stream", "/Pattern cs /P1 scn 0 0 1 1 re f",
       [](ElementReader& r, Element& e) { r.PatternBegin(e.GetGState(), true, false); }},
      {"pattern", "/Pattern cs /P0 scn 0 0 1 1 re f",
       [](ElementReader& r, Element& e) { r.PatternBegin(e.GetGState(), true, false); }},
      {"soft mask", "/GS0 gs 0 0 1 1 re f", [](ElementReader& r, Element&) { r.SoftMaskBegin(false); }},
      {"Type 3 glyph", "BT /T3 10 Tf (A) Tj ET", [](ElementReader& r, Element&) { r.Type3FontBegin('A', 0, 0, nullptr); }},
      {"Type 3 glyph in glyph space", "BT /T3 10 Tf (A) Tj ET",
       [](ElementReader& r, Element& e) {
         SDF::Obj* font = e.GetGState()->GetFont().GetSDFObj();
         // This call takes the glyph stream and the font dictionary directly, not a character
         // code. It must return something even though the glyph's stream cannot be decoded.
         EXPECT_NE(r.Type3FontBegin_4SVG(font->FindObj("CharProcs")->FindObj("a"), font, nullptr), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path at 5 5 is added to every case and shows that the page is picked up again after the
    // nested level.
    auto d = MakePage({std::string(c.content) + " 5 5 m 6 6 l S"}, res, objs);
    ElementReader r;
    r.Begin(d.page);
    Element* e = r.Next();
    while (e && (e->GetType() == Element::e_text_begin || e->GetType() == Element::e_text_new_line)) e = r.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_NO_THROW(c.enter(r, *e));
    // Entering has opened a level even though there is nothing in it. So Next gives null for that
    // level, and one End, returning false, is needed to get back to the page.
    EXPECT_EQ(r.Next(), nullptr);
    EXPECT_FALSE(r.End());
    // Skips what may be left of the operator's surroundings, such as the text end of the Type 3
    // cases.
    while ((e = r.Next()) && e->GetType() != Element::e_path) {
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetPathPoints()[0], 5);
    EXPECT_EQ(r.Next(), nullptr);
  }
  // A shading pattern has no content to enter: asking to is an error.
  auto d = MakePage({"/Pattern cs /P2 scn 0 0 1 1 re f"}, res, objs);
  ElementReader r;
  r.Begin(d.page);
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  // Here the kind of pattern is wrong, not its data, so no empty level is opened and the exception
  // reaches the caller.
  EXPECT_THROW(r.PatternBegin(e->GetGState(), true, false), Common::Exception);
}

TEST(ElementReaderTest, UndecodableStreamGivenToBeginReadsEmpty) {
  // An appearance stream, say, whose filters cannot be set up.
  auto d = MakePage({"0 0 m 1 1 l S"}, "<<>>",
                    {{20, StreamBody("/Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode "
                                     "/DecodeParms << /Predictor 2 /Colors 536870913 /Columns 1 >>",
                                     "0 0 m 1 1 l S")}});
  ElementReader r;
  // Begin takes a stream as well as a page. One that cannot be decoded becomes an empty outermost
  // level, so End returns true here and not false as for nested content.
  ASSERT_NO_THROW(r.Begin(d.doc->GetObj(20), nullptr, nullptr, true));
  EXPECT_EQ(r.Next(), nullptr);
  EXPECT_TRUE(r.End());
  // The same reader then reads a page, so the failed stream leaves nothing behind that gets in the
  // way.
  r.Begin(d.page);
  EXPECT_EQ(Kinds(r), std::vector<Int32>{1});
  // Object 3 is the page dictionary. Begin throws when it is handed a non-stream in this way,
  // whereas FormBegin opens an empty level for a form that is no stream.
  EXPECT_THROW(r.Begin(d.doc->GetObj(3), nullptr, nullptr, true), Common::Exception);  // no stream
}

// The one ] closes the inner array and TJ arrives with the outer one still open. The strings are
// shown all the same, and ET is read after them.
TEST(ElementReaderTest, UnclosedOuterArrayAroundTJ) {
  auto d = MakePage({"BT /F1 10 Tf [[(A) (B) 5] TJ ET"}, kFontRes, StdObjects());
  ElementReader r;
  r.Begin(d.page);
  EXPECT_EQ(Kinds(r), (std::vector<Int32>{2, 3, 3, 5}));
}

// What the text-showing operators make of operands of every kind: runs
// with their bytes and position adjustments.
TEST(ElementReaderTest, TextOperandsOfEveryKind) {
  struct Case {
    const char* shown;
    // Tj with an operand that is no string still gives a run, an empty one, while TJ without an
    // array gives none. Numbers in a row add up: 100 50 before (A) is 150. An array inside the
    // array is not shown and drops the adjustment waiting before it, but a number after it counts,
    // as the -7 does.
    std::vector<std::string> runs;  // bytes, then "@" and the adjustment
  } cases[] = {
      {"(AB) Tj", {"AB@0"}},
      {"<4142> Tj", {"AB@0"}},
      {"() Tj", {"@0"}},
      {"5 Tj", {"@0"}},
      {"[(A)] Tj", {"@0"}},
      {"(A) '", {"A@0"}},
      {"1 2 (A) \"", {"A@0"}},
      {"(AB) TJ", {}},
      {"[] TJ", {}},
      {"[(A) -200 (B) 100 50 (A)] TJ", {"A@0", "B@-200", "A@150"}},
      {"[(A) -200 [5 6] (B)] TJ", {"A@0", "B@0"}},
      {"[(A) [5 6 (x)] -7 (B) [1 2 3 4] /N true null (A)] TJ", {"A@0", "B@-7", "A@0"}},
      {"[[(A) (B) 5] TJ", {"A@0", "B@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    auto d = MakePage({std::string("BT /F1 10 Tf ") + c.shown + " ET"}, kFontRes, StdObjects());
    ElementReader r;
    r.Begin(d.page);
    std::vector<std::string> runs;
    while (Element* e = r.Next()) {
      if (e->GetType() != Element::e_text) continue;
      const Byte* data = e->GetTextData();
      // An empty run may have no data pointer, and a std::string must not be built from null.
      const std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), e->GetTextDataSize()) : "";
      EXPECT_EQ(e->GetRunOffset(), nullptr);
      EXPECT_EQ(e->GetRunString(), nullptr);
      char adj[32];
      // %g prints whole values without decimals, so an adjustment of 0 reads as @0 and one of -200
      // as @-200.
      std::snprintf(adj, sizeof adj, "@%g", e->GetPosAdjustment());
      runs.push_back(bytes + adj);
    }
    EXPECT_EQ(runs, c.runs);
  }
}

// Three cases are kept apart: no /Contents is an empty page, a /Contents of the wrong type is an
// error, and so is a null page.
TEST(ElementReaderTest, PageWithoutContents) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 >>");
  std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  ElementReader r;
  r.Begin(doc.GetObj(3));
  EXPECT_EQ(r.Next(), nullptr);
  EXPECT_TRUE(r.End());
  try {
    // The reader is used again after a finished page, and below after a Begin that threw.
    r.Begin(doc.GetObj(4));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Bad page");
  }
  try {
    r.Begin(nullptr);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "The page is not valid");
  }
}

// All operators are counted, also those that yield no element, starting at 1: q is 1, m 2, l 3, S
// 4 and Q 5. A path has the index of the operator that paints it, not of the one that starts it.
TEST(ElementReaderTest, OperatorIndexCountsTopLevel) {
  auto d = MakePage({"q 0 0 m 1 1 l S Q"});
  ElementReader r;
  r.Begin(d.page);
  std::vector<UInt32> idx;
  while (Element* e = r.Next()) idx.push_back(e->GetOperatorIndex());
  EXPECT_EQ(idx, (std::vector<UInt32>{1, 4, 5}));
}

TEST(ElementReaderTest, FormsNestAndResume) {
  auto d = MakePage({"1 0 0 1 100 0 cm /Fm0 Do 0 0 m 1 1 l S"}, kFontRes, StdObjects());
  ElementReader r;
  r.Begin(d.page);
  Element* form = r.Next();
  ASSERT_EQ(form->GetType(), Element::e_form);
  // Asked while the form is the current element, before it is entered.
  EXPECT_FALSE(r.IsFormEmpty());
  Common::Rect box;
  ASSERT_TRUE(form->GetBBox(box));
  // The form's box 0..10 goes through its matrix to 10..30 and through the page's translation by
  // 100 to 110..130.
  EXPECT_DOUBLE_EQ(box.x1, 110);
  EXPECT_DOUBLE_EQ(box.x2, 130);
  r.FormBegin();
  Element* inner = r.Next();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetType(), Element::e_path);
  // The form matrix acts first, then the page's translation.
  EXPECT_EQ(inner->GetCTM(), Matrix2D(2, 0, 0, 2, 110, 10));
  EXPECT_EQ(r.Next(), nullptr);
  EXPECT_FALSE(r.End());
  Element* after = r.Next();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetType(), Element::e_path);
  // Only the page's own translation is left: leaving the form has undone the form's matrix.
  EXPECT_EQ(after->GetCTM(), Matrix2D(1, 0, 0, 1, 100, 0));
  EXPECT_EQ(r.Next(), nullptr);
}

// End may be called before a level is used up. The form's second path is dropped, and the next
// element is the page's path at 5 5.
TEST(ElementReaderTest, EndWhileFormIsBeingRead) {
  auto objs = StdObjects();
  objs[12] = StreamBody("/Subtype /Form /BBox [0 0 1 1]", "0 0 m 1 1 l S 0 0 m 2 2 l S");
  auto d = MakePage({"/Fm0 Do 5 5 m 6 6 l S"}, kFontRes, objs);
  ElementReader r;
  r.Begin(d.page);
  r.Next();
  r.FormBegin();
  ASSERT_NE(r.Next(), nullptr);
  r.End();
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetPathPoints()[0], 5);
}

TEST(ElementReaderTest, SelfDrawingFormIsRefused) {
  auto objs = StdObjects();
  // The form's own resources lead /Fm0 back to object 12, so its content draws the form that is
  // being read.
  objs[12] = StreamBody("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm0 12 0 R >> >>",
                        "/Fm0 Do 0 0 m 1 1 l S");
  auto d = MakePage({"/Fm0 Do"}, kFontRes, objs);
  ElementReader r;
  r.Begin(d.page);
  ASSERT_EQ(r.Next()->GetType(), Element::e_form);
  r.FormBegin();
  std::vector<Int32> inner = Kinds(r);
  EXPECT_EQ(inner, std::vector<Int32>{1});  // the inner Do yields nothing
  r.End();
}

TEST(ElementReaderTest, NestingIsBoundedInDepthAndCount) {
  // A chain of 150 forms, each drawing the next; and a fan-out of 40 levels
  // that draw the next level twice (2^40 entries without a budget).
  for (int fan : {1, 2}) {
    SCOPED_TRACE(fan);
    const int levels = fan == 1 ? 150 : 40;
    std::map<int, std::string> objs = StdObjects();
    for (int i = 0; i < levels; ++i) {
      // Every form calls the next one /N and finds it in its own resources, so the same content
      // serves all levels.
      std::string body = fan == 1 ? "/N Do" : "/N Do /N Do";
      std::string res = i + 1 < levels ? "/Resources << /XObject << /N " + std::to_string(100 + i + 1) + " 0 R >> >>" : "";
      objs[100 + i] = StreamBody("/Subtype /Form /BBox [0 0 1 1] " + res, i + 1 < levels ? body : "0 0 m 1 1 l S");
    }
    auto d = MakePage({"/N Do"}, "<< /XObject << /N 100 0 R >> >>", objs);
    ElementReader r;
    r.Begin(d.page);
    Int32 max_depth = 0;
    UInt64 elements = 0;
    r.Walk([&](Element&, Int32 depth) { max_depth = std::max(max_depth, depth), ++elements; },
           [](Element&, Int32) { return true; });
    EXPECT_LE(max_depth, ElementReaderImpl::kMaxDepth);
    // An entered form yields two elements at most, two draws or one path, and the page itself
    // yields one. The number of entries therefore bounds the number of elements.
    EXPECT_LE(elements, 2 * ElementReaderImpl::kMaxNestedEntries + 2);
    EXPECT_TRUE(r.End());
  }
}

TEST(ElementReaderTest, RefusedNestingStillGivesALevelToAskAbout) {
  // Past the limits a form reads as empty, but like any entered form: its
  // state and change list may be asked for at once, as a converter does.
  struct Case {
    const char* name;
    int chain;  // forms in a chain, each drawing the next
    // Three draws more than the budget, so the last ones are refused although each form is only
    // one level deep.
    int draws;  // draws of the chain's head from the page
  } cases[] = {{"too deep", 150, 1},
               {"too many", 1, static_cast<int>(ElementReaderImpl::kMaxNestedEntries) + 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> objs;
    for (int i = 0; i < c.chain; ++i) {
      std::string res = i + 1 < c.chain ? "/Resources << /XObject << /N " + std::to_string(100 + i + 1) + " 0 R >> >>" : "";
      objs[100 + i] = StreamBody("/Subtype /Form /BBox [0 0 1 1] " + res, i + 1 < c.chain ? "/N Do" : "0 0 m 1 1 l S");
    }
    std::string page;
    for (int i = 0; i < c.draws; ++i) page += "/N Do ";
    auto d = MakePage({page + "5 5 m 6 6 l S"}, "<< /XObject << /N 100 0 R >> >>", objs);
    ElementReader r;
    r.Begin(d.page);
    Int32 last_kind = -1;
    double last_x = -1;
    // The lambda calls itself for each form, which is why it is held in a std::function and
    // captured by reference.
    std::function<void()> walk = [&]() {
      while (Element* e = r.Next()) {
        last_kind = e->GetType();
        last_x = last_kind == Element::e_path ? e->GetPathPoints()[0] : -1;
        if (e->GetType() != Element::e_form) continue;
        // Each FormBegin is paired with an End, also where entry was refused. Without a level of
        // its own for the refused form, that End would close the level around it and the count
        // would go wrong.
        r.FormBegin();
        r.ClearChangeList();
        EXPECT_NE(r.CurrentGState(), nullptr);
        walk();
        r.End();
      }
    };
    ASSERT_NO_THROW(walk());
    EXPECT_EQ(last_kind, Element::e_path);
    // The variables hold the last element of the whole walk, which must be the page's path after
    // all the draws.
    EXPECT_EQ(last_x, 5);
    EXPECT_TRUE(r.End());
  }
}

// Emptiness is a matter of bytes, not of operators: a stream with a single space draws nothing but
// is not empty.
TEST(ElementReaderTest, IsFormEmpty) {
  for (const char* data : {"", " "}) {
    SCOPED_TRACE(data);
    auto objs = StdObjects();
    // The stream is written out by hand so that /Length is exactly 0 or 1.
    objs[12] = "<< /Subtype /Form /Length " + std::to_string(std::strlen(data)) + " >>\nstream\n" + data + "\nendstream";
    auto d = MakePage({"/Fm0 Do"}, kFontRes, objs);
    ElementReader r;
    r.Begin(d.page);
    r.Next();
    EXPECT_EQ(r.IsFormEmpty(), data[0] == '\0');
  }
}

TEST(ElementReaderTest, SelfUsingPatternPaintsWhite) {
  std::map<int, std::string> objs = {
      {20, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                      "/Resources << /Pattern << /P0 20 0 R >> >>",
                      "/Pattern cs /P0 scn 0 0 1 1 re f")}};
  auto d = MakePage({"/Pattern cs /P0 scn 0 0 1 1 re f"}, "<< /Pattern << /P0 20 0 R >> >>", objs);
  ElementReader r;
  r.Begin(d.page);
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  // On the page the pattern is an ordinary one. Its use of itself is noticed only inside, after
  // PatternBegin.
  EXPECT_EQ(e->GetGState()->GetFillPattern().GetType(), PatternColor::e_colored_tiling_pattern);
  EXPECT_EQ(e->GetGState()->GetFillPattern().GetResourceId(), 0);
  r.PatternBegin(e->GetGState(), true, false);
  Element* inner = r.Next();
  ASSERT_NE(inner, nullptr);
  // The inner rectangle is still yielded, but with an RGB colour in place of the pattern, so a
  // caller that enters patterns finds nothing further to enter.
  EXPECT_EQ(inner->GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
  EXPECT_EQ(inner->GetGState()->GetFillColor().Get(0), 1.0);
  EXPECT_EQ(r.Next(), nullptr);
  EXPECT_FALSE(r.End());
}

// Both levels are closed one by one, and each time the text end that comes next belongs to the
// level just returned to: first the glyph's ET, then the page's.
TEST(ElementReaderTest, RecursiveType3GlyphGivesEmptyLevel) {
  std::map<int, std::string> objs = {
      {20, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/CharProcs << /a 21 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 "
           "/Widths [1000] /Resources << /Font << /T3 20 0 R >> >> >>"},
      {21, StreamBody("", "1000 0 d0 BT /T3 1 Tf (A) Tj ET")}};
  auto d = MakePage({"BT /T3 10 Tf (A) Tj ET"}, "<< /Font << /T3 20 0 R >> >>", objs);
  ElementReader r;
  r.Begin(d.page);
  Element* e = nullptr;
  while ((e = r.Next()) && e->GetType() != Element::e_text) {
  }
  ASSERT_NE(e, nullptr);
  r.Type3FontBegin('A', 0, 0, nullptr);
  Element* g = nullptr;
  while ((g = r.Next()) && g->GetType() != Element::e_text) {
  }
  ASSERT_NE(g, nullptr);
  r.Type3FontBegin('A', 0, 0, nullptr);  // the glyph draws itself
  // The second entry is refused by way of an empty level, so the caller's End still has something
  // to close.
  EXPECT_EQ(r.Next(), nullptr);
  EXPECT_FALSE(r.End());
  EXPECT_EQ(r.Next()->GetType(), Element::e_text_end);
  EXPECT_EQ(r.Next(), nullptr);
  EXPECT_FALSE(r.End());
  EXPECT_EQ(r.Next()->GetType(), Element::e_text_end);
}

// The converter writes Type 3 glyphs after it ended the page, perhaps
// early. The glyph is nested content: at its end nothing more comes, not
// the rest of the page's Contents.
TEST(ElementReaderTest, GlyphReadAfterThePageEndedYieldsOnlyTheGlyph) {
  std::map<int, std::string> objs = {
      {20, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/CharProcs << /a 21 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 "
           "/Widths [1000] >>"},
      {21, StreamBody("", "1000 0 d0 0 0 7 7 re f")}};
  // Two content streams, so that ending the page early leaves a whole part unread. If that part
  // came up after the glyph, its path would add a 3 to the list below.
  auto d = MakePage({"1 1 m 2 2 l S", "3 3 m 4 4 l S"}, "<< /Font << /T3 20 0 R >> >>", objs);
  SDF::Obj* font = d.doc->GetObj(20);
  SDF::Obj* glyph = d.doc->GetObj(21);
  for (const bool whole_page : {true, false}) {
    SCOPED_TRACE(whole_page ? "page read to its end" : "page ended after its first element");
    ElementReader r;
    r.Begin(d.page);
    ASSERT_NE(r.Next(), nullptr);
    if (whole_page) {
      ASSERT_NE(r.Next(), nullptr);
      ASSERT_EQ(r.Next(), nullptr);
    }
    EXPECT_TRUE(r.End());
    ASSERT_NE(r.Type3FontBegin_4SVG(glyph, font, nullptr), nullptr);
    std::vector<double> first_x;
    while (Element* e = r.Next()) first_x.push_back(e->GetPathPoints()[0]);
    EXPECT_EQ(first_x, std::vector<double>{0});
    EXPECT_EQ(r.Current(), nullptr);
    // True, since the page was ended before and no level lies around the glyph.
    EXPECT_TRUE(r.End());
    EXPECT_EQ(r.Next(), nullptr);
  }
}

// Takes visibility straight from a membership's /On entry, so a test sets it in the document.
// Returning false means that there is no verdict, and visible is then left untouched. A dictionary
// with no boolean /On counts as hidden.
class FixedOC : public IOCContext {
 public:
  bool Evaluate(SDF::Obj* m, bool& visible) override {
    if (!m || !m->IsDict()) return false;
    SDF::Obj* on = m->FindObj("On");
    visible = on && on->IsBool() && on->GetBool();
    return true;
  }
  bool GetBaseVisibility() override { return true; }
};

TEST(ElementReaderTest, OptionalContentVisibility) {
  auto objs = StdObjects();
  objs[12] = StreamBody("/Subtype /Form /BBox [0 0 1 1] /OC << /On false >>", "0 0 m 1 1 l S");
  objs[15] = "<< /On false >>";
  auto d = MakePage({"/OC /P0 BDC 0 0 m 1 1 l S EMC 0 0 m 1 1 l S /Fm0 Do 0 0 m 1 1 l S /Nope Do BMC EMC "
                     "0 0 m 1 1 l S"},
                    kFontRes, objs);
  // Declared before the reader that is given its address, so it is destroyed after it.
  FixedOC oc;
  ElementReader r;
  r.Begin(d.page, &oc);
  std::vector<bool> vis;
  while (Element* e = r.Next()) vis.push_back(e->IsOCVisible());
  // BDC (hidden by its own membership), hidden path, EMC, path, hidden
  // form, path, EMC (the BMC without operand only pushed an entry), path.
  EXPECT_EQ(vis, (std::vector<bool>{false, false, false, true, false, true, true, true}));
}

// Changes pile up from element to element until ClearChangeList is called; reading on does not
// clear them.
TEST(ElementReaderTest, ChangeListThroughReader) {
  auto d = MakePage({"2 w 0 0 m 1 1 l S 3 J 0 0 m 1 1 l S"});
  ElementReader r;
  r.Begin(d.page);
  r.Next();
  EXPECT_TRUE(r.IsChanged(kLineWidth));
  r.ClearChangeList();
  r.Next();
  EXPECT_FALSE(r.IsChanged(kLineWidth));
  // Begin and next walk over the changed attributes alone. After the line cap comes the end, so it
  // is the only one since the clearing.
  EXPECT_EQ(r.ChangesBegin(), kLineCap);
  EXPECT_EQ(r.ChangesNext(kLineCap), r.ChangesEnd());
  ElementReader fresh;
  // Before the first Begin there is no state to ask about, and the question throws.
  EXPECT_THROW(fresh.IsChanged(kLineWidth), Common::Exception);
}

TEST(ElementReaderTest, ShadowModeOverridesPerElement) {
  auto d = MakePage({"0 0 m 10 10 l S 0 0 m 20 20 l S"});
  // With true, the elements handed out can be changed without touching what the reader itself has
  // read.
  ElementReader r(true);
  r.Begin(d.page);
  Element* e = r.Next();
  ASSERT_TRUE(e->IsStroked());
  e->SetPathStroke(false);
  e->GetGState()->SetLineWidth(9);
  EXPECT_FALSE(e->IsStroked());
  EXPECT_EQ(e->GetGState()->GetLineWidth(), 9);
  // The reader's own element and state still have the values from the content, so later operators
  // build on those and not on the overrides.
  EXPECT_TRUE(r.GetImpl()->Current()->IsStroked());
  EXPECT_EQ(r.GetImpl()->CurrentGState()->GetLineWidth(), 1);
  const double pts[] = {0, 0, 50, 50};
  // The count is of single numbers, four for two points. The box that follows is computed from
  // these points and the stroke flag set above.
  e->SetPathPoints(pts, 4);
  Common::Rect box;
  ASSERT_TRUE(e->GetBBox(box));
  EXPECT_DOUBLE_EQ(box.x2, 50);  // not stroked through the shadow: no growth
  // The overrides were for one element only: the next one has its own stroke flag, width and
  // points again.
  e = r.Next();
  EXPECT_TRUE(e->IsStroked());
  EXPECT_EQ(e->GetGState()->GetLineWidth(), 1);
  EXPECT_EQ(e->GetPathPoints()[2], 20);
}

// A page whose resources cannot be read keeps its content: the entry counts
// as absent, so resources inherited from the page tree still serve. Here
// /Resources is stored in an object stream whose data is no object at all.
TEST(ElementReaderTest, UnreadableResourcesCountAsAbsent) {
  struct Case {
    const char* parent_resources;
    // F1 is found nowhere, yet the text run is there, as a Tf with a missing font is not the same
    // as no Tf. The form appears only if the parent's resources are used.
    std::vector<Int32> kinds;
  } cases[] = {
      {"", {1, 2, 3, 5}},
      {"/Resources << /XObject << /Fm0 8 0 R >> >>", {1, 2, 3, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent_resources);
    testing_support::PdfBuilder b;
    using Row = testing_support::PdfBuilder::Row;
    // The index in this vector is the object number, so the rows must be added in that order,
    // starting with the free entry 0.
    std::vector<Row> rows = {{0, 0, 255}};
    auto at = [&](size_t off) { rows.push_back({1, off, 0}); };
    at(b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>"));
    at(b.Object(2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.parent_resources + " >>"));
    at(b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R >>"));
    at(b.Stream(4, "", "0 0 m 1 1 l S BT /F1 12 Tf (A) Tj ET /Fm0 Do"));
    // Type 2 places object 5 in object stream 6 at index 0. The other rows of type 1 hold the
    // offset at which an object starts.
    rows.push_back({2, 6, 0});
    at(b.Stream(6, "/Type /ObjStm /N 1 /First 4", "zz) ]>> endobj"));
    // Number 7 is not used, but needs a row so that the form keeps number 8.
    rows.push_back({0, 0, 0});
    at(b.Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 1 1 l S"));
    // Object 9 is the cross-reference stream itself. Its offset is the size so far, taken before
    // FinishXRefStream appends it.
    rows.push_back({1, b.Size(), 0});
    const std::string bytes = b.FinishXRefStream(9, rows, "/Root 1 0 R");
    SDF::SDFDoc doc(bytes.data(), bytes.size());
    ElementReader r;
    r.Begin(doc.GetObj(3));
    EXPECT_EQ(Kinds(r), c.kinds);
    EXPECT_TRUE(r.End());
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

// The parent tree of marked content is a number tree: the key of the
// content's StructParents entry is found through Kids and Limits, and
// keys outside every leaf, non-integral keys or a null value find nothing.
TEST(ElementReaderTest, StructParentsKeyFindsItsParentTreeEntry) {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  SDF::Obj* root = doc->CreateIndirectDict();
  doc->GetTrailer()->Put("Root", root);
  SDF::Obj* str = root->PutNew<SDF::Dict>("StructTreeRoot");
  SDF::Obj* tree = str->PutNew<SDF::Dict>("ParentTree");
  SDF::Obj* kids = tree->PutNew<SDF::Array>("Kids");
  // The gap from 5 to 9 lies between the two leaves, so the key 6 is inside no leaf's Limits.
  const int ranges[2][2] = {{0, 4}, {10, 14}};
  for (const auto& r : ranges) {
    SDF::Obj* leaf = doc->CreateIndirectDict();
    kids->PushBack(leaf);
    SDF::Obj* limits = leaf->PutNew<SDF::Array>("Limits");
    limits->PushBackNew<SDF::Number>(r[0]);
    limits->PushBackNew<SDF::Number>(r[1]);
    SDF::Obj* nums = leaf->PutNew<SDF::Array>("Nums");
    // Only even keys are stored: 0, 2, 4 and 10, 12, 14. Each value is an array that starts with a
    // hundred times its key, except 12, which has a null.
    for (int k = r[0]; k <= r[1]; k += 2) {
      nums->PushBackNew<SDF::Number>(k);
      if (k == 12) {
        nums->PushBackNew<SDF::Null>();
      } else {
        nums->PushBackNew<SDF::Array>()->PushBackNew<SDF::Number>(k * 100);
      }
    }
  }
  struct Case {
    double key;
    // Key 0 leads to the value 0, so the mark for nothing found has to be a negative number.
    double first;  // -1: nothing found
  };
  // 2.5 lies within the first leaf but is not integral, 6 falls into the gap, 12 has the null, and
  // -2 and 1e12 are below and above all leaves. 1e12 is also beyond a 32-bit integer, so it must
  // not be cut down to a key that exists.
  const Case cases[] = {{0, 0}, {4, 400}, {10, 1000}, {14, 1400}, {2.5, -1}, {6, -1}, {12, -1}, {-2, -1}, {1e12, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SDF::Obj* content = doc->CreateIndirectDict();
    content->PutNew<SDF::Number>("StructParents", c.key);
    // The lookup starts from the document's StructTreeRoot and takes the key from the content's
    // own StructParents entry.
    SDF::Obj* found = FindStructParentTreeOf(doc.Get(), content);
    if (c.first < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->GetAt(0)->GetNumber(), c.first);
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
