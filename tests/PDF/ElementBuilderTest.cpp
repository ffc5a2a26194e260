/*
 * Exercises the element builder and the shadow element without any page: content operators and
 * Create calls are issued directly, and the resulting element, path arrays and graphics state are
 * read back. The builder hands out elements that reflect its current state, so the order of calls
 * matters within a test. The text tests build font dictionaries by hand to make every advance
 * computable. The later group tests check that nested states neither leak values into each other
 * nor hold on to a font after a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/Font.h"
#include "PDF/GStateImpl.h"
#include "PDF/ShadowElement.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"

namespace zel {
namespace PDF {
namespace {

TEST(ElementBuilderTest, NewElementHoldsUnsetValues) {
  ElementBuilder b;
  ElementBuilderImpl& e = *b.GetImpl();
  ElementBuilderImpl fresh;
  // Text values that were never computed read -999, not 0, so they differ from the length of an
  // empty run.
  EXPECT_EQ(fresh.GetTextLength(), -999);
  EXPECT_EQ(fresh.GetPosAdjustment(), -999);
  double x = 0, y = 0;
  fresh.GetNewTextLineOffset(x, y);
  EXPECT_EQ(x, -999);
  EXPECT_EQ(y, -999);
  EXPECT_EQ(e.GetType(), Element::e_null);
  EXPECT_EQ(e.GetOperatorIndex(), 0u);
}

TEST(ElementBuilderTest, StateStackAndTextObject) {
  ElementBuilder b;
  ElementBuilderImpl& e = *b.GetImpl();
  EXPECT_TRUE(e.Q());  // only the base state: nothing to pop
  EXPECT_FALSE(e.ElementReady());
  b.CreateGroupBegin();
  e.CurrentGState()->SetLineWidth(5);
  // The base state and the group's make 2. Ending the group drops the width of 5 with its state,
  // and the base still has 1.
  EXPECT_EQ(e.StateDepth(), 2u);
  b.CreateGroupEnd();
  EXPECT_EQ(e.GetType(), Element::e_group_end);
  EXPECT_EQ(e.CurrentGState()->GetLineWidth(), 1);

  b.CreateTextBegin();
  // Gives the matrix a value that the second text begin has to clear; no text end comes between
  // the two.
  e.Tm(2, 0, 0, 2, 5, 5);
  b.CreateTextBegin();  // re-enters after the soft check
  EXPECT_TRUE(e.GetTextMatrix().IsIdentity());
}

TEST(ElementBuilderTest, PathConstruction) {
  ElementBuilder b;
  ElementBuilderImpl& e = *b.GetImpl();
  // A line with no current point starts its own subpath at its end point, so one call stores a
  // move (1) and a line (2), both at (10, 20).
  e.l(10, 20);  // no move first
  ASSERT_EQ(e.GetPathTypesCount(), 2);
  EXPECT_EQ(e.GetPathTypes()[0], 1);
  EXPECT_EQ(e.GetPathTypes()[1], 2);
  EXPECT_EQ(std::vector<double>(e.GetPathPoints(), e.GetPathPoints() + 4), (std::vector<double>{10, 20, 10, 20}));
  e.h();
  // Closing a closed subpath adds nothing: move, line and one close make 3 entries.
  e.h();
  EXPECT_EQ(e.GetPathTypesCount(), 3);
  e.v(1, 1, 2, 2);  // first control point is the current point (the subpath start)
  EXPECT_EQ(e.GetPathTypes()[3], 3);
  // The close stores no points, so the curve's numbers start at index 4, right after the two pairs
  // of the move and the line.
  EXPECT_EQ(e.GetPathPoints()[4], 10);
  EXPECT_EQ(e.GetPathPoints()[5], 20);
}

TEST(ElementBuilderTest, XObjectClassification) {
  ElementBuilder b;
  ElementBuilderImpl& e = *b.GetImpl();
  SDF::Dict image;
  // The dictionary has no Subtype; it is taken for an image by its BitsPerComponent, and the
  // missing Subtype is written back into it.
  image.PutNew<SDF::Number>("BitsPerComponent", 8);
  EXPECT_FALSE(e.CreateFromXObject(&image));
  EXPECT_EQ(e.GetType(), Element::e_image);
  EXPECT_STREQ(image.FindObj("Subtype")->GetName(), "Image");

  SDF::Dict ps;
  ps.PutNew<SDF::Name>("Subtype", "Form");
  // Subtype2 overrides the Form subtype: the call returns true and the element has the null type,
  // where the image above returned false.
  ps.PutNew<SDF::Name>("Subtype2", "PS");
  b.ResetState();
  EXPECT_TRUE(e.CreateFromXObject(&ps));
  EXPECT_EQ(e.GetType(), Element::e_null);

  try {
    e.SetXObject(&image);
    // FAIL returns from the test and throws nothing, so the catch below cannot swallow a missing
    // exception.
    FAIL();
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Bad xobj");
  }
  try {
    e.GetFormXObj();
    FAIL();
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Not an e_form");
  }
  ShadowElement shadow;
  try {
    ElementBuilder wrap(&shadow);
    FAIL();
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Cannot use existing Element");
  }
}

TEST(ElementBuilderTest, ArcConversion) {
  // The sweep is given in degrees and comes to 1e-11 radians, too small to give a curve, so the
  // result is empty.
  EXPECT_TRUE(ElementBuilder::ArcToBezier(0, 0, 10, 10, 0, 1e-11 * 180 / 3.14159265358979).empty());
  std::vector<double> full = ElementBuilder::ArcToBezier(0, 0, 10, 10, 0, 720);
  // The start point and three points for each of four quarter curves: 2 + 4 * 6 = 26 numbers.
  ASSERT_EQ(full.size(), 26u);  // 13 points: one turn, not two
  EXPECT_NEAR(full[0], full[24], 1e-9);
  EXPECT_NEAR(full[1], full[25], 1e-9);
  EXPECT_NEAR(full[0], 10, 1e-9);  // starts at angle 0 on the right
  EXPECT_NEAR(full[1], 5, 1e-9);
  // Every point of a quarter curve of a unit circle lies near the circle.
  std::vector<double> q = ElementBuilder::ArcToBezier(-1, -1, 2, 2, 0, 90);
  // The box from (-1, -1), 2 by 2, holds the unit circle around the origin. A quarter is one
  // curve, 2 + 6 = 8 numbers, and its last pair is the point at 90 degrees, (0, 1).
  ASSERT_EQ(q.size(), 8u);
  EXPECT_NEAR(q[6], 0, 1e-9);
  EXPECT_NEAR(q[7], 1, 1e-9);

  ElementBuilder b;
  b.CreateEllipse(5, 5, 0, 0);
  // Zero radii still give the whole outline. GetPathPointCount counts numbers, not points.
  EXPECT_EQ(b.GetImpl()->GetPathTypesCount(), 6);  // move, four curves, close
  EXPECT_EQ(b.GetImpl()->GetPathPointCount(), 26);
}

// Both forms of the conversion give the same numbers, and every piece
// starts and ends on the ellipse at its angle, for sweeps of either sense
// that are and are not whole quarters.
TEST(ElementBuilderTest, ArcPiecesEndOnTheEllipse) {
  const double kDeg = 3.14159265358979323846 / 180;
  const struct {
    double start, sweep;
  } arcs[] = {{0, 90}, {-90, 90}, {180, 90}, {30, 30}, {10, 135}, {200, -200}, {45, 359}, {0, -360}, {-30, 1e-3}};
  const double x = -3, y = 2, w = 8, h = 5;
  // The box gives centre (1, 4.5) and radii 4 and 2.5, so the arc from 0 by 90 runs from (5, 4.5)
  // to (1, 7).
  const double cx = x + w / 2, cy = y + h / 2;
  for (const auto& a : arcs) {
    SCOPED_TRACE(std::to_string(a.start) + " by " + std::to_string(a.sweep));
    double p[ElementBuilder::kMaxArcNumbers];
    const int n = ElementBuilder::ArcToBezier(x, y, w, h, a.start, a.sweep, p);
    const std::vector<double> v = ElementBuilder::ArcToBezier(x, y, w, h, a.start, a.sweep);
    ASSERT_EQ(static_cast<size_t>(n), v.size());
    ASSERT_GE(n, 8);
    // A start pair and then six numbers a curve, so a valid count is 8, 14, 20 or 26; even the
    // sweep of 1e-3 degrees needs its one curve.
    ASSERT_EQ((n - 2) % 6, 0);
    // Compared exactly, not within a tolerance: the two forms must not round differently.
    for (int i = 0; i < n; ++i) EXPECT_EQ(p[i], v[static_cast<size_t>(i)]);
    // Scales the point to the unit circle, where its squared distance from the centre must be 1.
    auto on_ellipse = [&](int i) {
      const double dx = (p[i] - cx) / (w / 2), dy = (p[i + 1] - cy) / (h / 2);
      return std::fabs(dx * dx + dy * dy - 1) < 1e-9;
    };
    EXPECT_TRUE(on_ellipse(0));
    // Each curve stores two control points and then its end, so the ends lie at 6, 12 and so on.
    // The control points between them are off the ellipse and are skipped.
    for (int i = 6; i < n; i += 6) EXPECT_TRUE(on_ellipse(i)) << "piece ending at " << i;
    const double start = a.start * kDeg, end = (a.start + a.sweep) * kDeg;
    EXPECT_NEAR(p[0], cx + w / 2 * std::cos(start), 1e-9);
    EXPECT_NEAR(p[1], cy + h / 2 * std::sin(start), 1e-9);
    EXPECT_NEAR(p[n - 2], cx + w / 2 * std::cos(end), 1e-9);
    EXPECT_NEAR(p[n - 1], cy + h / 2 * std::sin(end), 1e-9);
  }
}

TEST(ElementBuilderTest, SvgArcEndsAtItsEndPoint) {
  ElementBuilder b;
  b.MoveTo(0, 0);
  // The chord from (0, 0) to (10, 0) is as long as the diameter, which makes the arc exactly a
  // half circle.
  b.CreateArcPath(false, true, 5, 5, 0, 10, 0);
  ElementBuilderImpl& e = *b.GetImpl();
  ASSERT_GE(e.GetPathTypesCount(), 2);
  const double* p = e.GetPathPoints();
  const Int32 n = e.GetPathPointCount();
  EXPECT_NEAR(p[n - 2], 10, 1e-9);
  EXPECT_NEAR(p[n - 1], 0, 1e-9);
  // A half circle of radius 5 in two quarter curves: the curve between
  // them passes through the apex 5 units off the chord.
  ASSERT_EQ(e.GetPathTypesCount(), 3);
  // A move and two curves hold 2 + 12 numbers, and the first curve ends at index 6. The absolute
  // value accepts an apex on either side of the chord.
  EXPECT_NEAR(p[6], 5, 1e-9);
  EXPECT_NEAR(std::fabs(p[7]), 5, 1e-9);
}

TEST(ElementBBoxTest, PathBoxes) {
  struct Case {
    const char* name;
    std::vector<Byte> types;
    std::vector<double> points;
    bool stroked;
    double width, miter;
    bool has_box;
    double x1, x2;
  } cases[] = {
      {"move only", {1}, {5, 5}, false, 1, 10, false, 0, 0},
      {"stroked rect, miter join", {5}, {0, 0, 10, 10}, true, 2, 10, true, -1, 11},
      {"stroked triangle, miter join", {1, 2, 2, 6}, {0, 0, 10, 0, 5, 10}, true, 2, 10, true, -10, 20},
      {"points run short", {1, 2}, {0, 0, 1}, false, 1, 10, false, 0, 0},
  };
  // Half the line width is 1. The rectangle grows by just that, from 0..10 to -1..11, while the
  // triangle is allowed the full miter, 1 * 10, and reaches -10..20. A lone move has no extent,
  // and in the last case a move and a line need 4 numbers but get 3, so neither has a box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementBuilder b;
    ElementBuilderImpl& e = *b.GetImpl();
    b.CreatePath(c.points.data(), static_cast<Int32>(c.points.size()), c.types.data(),
                 static_cast<Int32>(c.types.size()));
    e.SetPathStroke(c.stroked);
    e.CurrentGState()->SetLineWidth(c.width);
    e.CurrentGState()->SetMiterLimit(c.miter);
    // Filled with 7s so that a path without a box has to write the zeros itself.
    Common::Rect box(7, 7, 7, 7);
    EXPECT_EQ(e.GetBBox(box), c.has_box);
    EXPECT_DOUBLE_EQ(box.x1, c.x1);
    EXPECT_DOUBLE_EQ(box.x2, c.x2);
  }
  ElementBuilder b;
  const Byte t[] = {1, 2};
  const double p[] = {0, 0, 10, 0};
  b.CreatePath(p, 4, t, 2);
  b.GetImpl()->SetPathStroke(true);
  // Width 0 is still a stroke: the box is widened by 0.001 instead of by nothing.
  b.GetImpl()->CurrentGState()->SetLineWidth(0);
  Common::Rect box;
  ASSERT_TRUE(b.GetImpl()->GetBBox(box));
  EXPECT_DOUBLE_EQ(box.x2, 10.001);  // a hairline grows after the transform
}

TEST(CharCodeTest, Decoding) {
  const Byte b4[] = {0xD8, 0x3D, 0xDE, 0x00};
  // Four bytes are read as a surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  EXPECT_EQ(DecodeCharCode(b4, 4), 0x1F600);
  const Byte b2[] = {0x12, 0x34, 0x56};
  // The count picks how many bytes form the code, high byte first; the bytes after it are ignored.
  EXPECT_EQ(DecodeCharCode(b2, 1), 0x12);
  EXPECT_EQ(DecodeCharCode(b2, 2), 0x1234);
  EXPECT_EQ(DecodeCharCode(b2, 3), 0x123456);
}

TEST(ElementTextTest, CompositeRunPositions) {
  // CID 1: 640 wide, and in vertical writing 900 down with its position
  // vector (320, 870).
  struct Case {
    const char* name;
    const char* cmap;
    double rise;
    std::vector<double> positions;
    double length;
  } cases[] = {
      {"horizontal", "Identity-H", 0, {0, 0, 7.4, 0}, 14.8},
      {"horizontal, raised", "Identity-H", 5, {0, 5, 7.4, 5}, 14.8},
      {"vertical", "Identity-V", 0, {-3.2, -8.7, -3.2, -16.7}, -16},
      // The rise moves a column up like a line.
      {"vertical, raised", "Identity-V", 5, {-3.2, -3.7, -3.2, -11.7}, -16},
  };
  // At size 10 the width 640 is 6.4, plus spacing 1 makes a step of 7.4 and a length of 14.8.
  // Vertically -900 is -9, and the spacing brings the step to -8 and the length to -16. Each glyph
  // is placed at the pen minus its position vector, (3.2, 8.7), so the second one sits at -8 - 8.7
  // = -16.7. The rise shifts the y values and leaves the length alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDF::Dict font;
    font.PutNew<SDF::Name>("Subtype", "Type0");
    font.PutNew<SDF::Name>("BaseFont", "Comp");
    font.PutNew<SDF::Name>("Encoding", c.cmap);
    auto* cid = new SDF::Dict();
    cid->PutNew<SDF::Name>("Subtype", "CIDFontType0");
    cid->PutNew<SDF::Name>("BaseFont", "Comp");
    auto* info = new SDF::Dict();
    info->PutNew<SDF::Str>("Registry", "Adobe");
    info->PutNew<SDF::Str>("Ordering", "Identity");
    info->PutNew<SDF::Number>("Supplement", 0);
    cid->Put("CIDSystemInfo", info);
    auto* fd = new SDF::Dict();
    fd->PutNew<SDF::Name>("Type", "FontDescriptor");
    fd->PutNew<SDF::Name>("FontName", "Comp");
    fd->PutNew<SDF::Number>("Flags", 4);
    cid->Put("FontDescriptor", fd);
    // W reads [1 [640]]: a first CID followed by the widths from there on. W2 below has the same
    // shape, with three numbers a CID: the vertical step and then the position vector's x and y.
    auto* w = new SDF::Array();
    w->PushBackNew<SDF::Number>(1);
    auto* w1 = new SDF::Array();
    w1->PushBackNew<SDF::Number>(640);
    w->PushBack(w1);
    cid->Put("W", w);
    auto* w2 = new SDF::Array();
    w2->PushBackNew<SDF::Number>(1);
    auto* v = new SDF::Array();
    for (double n : {-900.0, 320.0, 870.0}) v->PushBackNew<SDF::Number>(n);
    w2->PushBack(v);
    cid->Put("W2", w2);
    auto* desc = new SDF::Array();
    desc->PushBack(cid);
    font.Put("DescendantFonts", desc);

    ElementBuilder b;
    b.CreateTextBegin(Font(&font), 10);
    b.GetImpl()->CurrentGState()->SetCharSpacing(1);
    b.GetImpl()->CurrentGState()->SetTextRise(c.rise);
    // Two codes of two bytes, each CID 1 under either identity CMap. The run holds an x and a y
    // for each code, hence 4 numbers.
    const Byte codes[] = {0, 1, 0, 1};
    Element* run = b.CreateTextRun(codes, 4);
    ASSERT_EQ(run->GetType(), Element::e_text);
    ASSERT_EQ(run->GetPathPointCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(run->GetPathPoints()[i], c.positions[static_cast<size_t>(i)], 1e-9) << i;
    EXPECT_NEAR(run->GetTextLength(), c.length, 1e-9);
  }
}

// One byte a code: each character's place and the run's length from the
// font's widths, the character and word spacing (word spacing on code 32
// only), horizontal scaling and the rise; codes the widths do not list
// take the missing width.
TEST(ElementTextTest, SimpleRunPositions) {
  struct Case {
    const char* name;
    double char_spacing, word_spacing, scaling, rise;
    std::vector<double> positions;
    double length;
  } cases[] = {
      // A 500, space 250, B 700, C (not listed) 100; size 10.
      {"plain", 0, 0, 100, 0, {0, 0, 5, 0, 7.5, 0, 14.5, 0}, 15.5},
      {"spaced", 1, 3, 100, 0, {0, 0, 6, 0, 12.5, 0, 20.5, 0}, 22.5},
      {"scaled and raised", 0, 3, 50, 2, {0, 2, 2.5, 2, 5.25, 2, 8.75, 2}, 9.25},
  };
  // Each step is (width * 10 / 1000 + character spacing + word spacing on a space) * scaling. In
  // the spaced case A steps 5 + 1, the space 2.5 + 1 + 3, B 7 + 1 and C 1 + 1, in all 22.5. In the
  // scaled case the space steps (2.5 + 3) * 0.5 = 2.75, from 2.5 to 5.25.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDF::Dict font;
    font.PutNew<SDF::Name>("Subtype", "Type1");
    font.PutNew<SDF::Number>("FirstChar", 32);
    font.PutNew<SDF::Number>("LastChar", 66);
    auto* widths = new SDF::Array();
    // The array covers codes 32 to 66. C is 67, just past its end, and so takes the missing width;
    // codes inside the range have their listed value, even 0.
    for (int code = 32; code <= 66; ++code)
      widths->PushBackNew<SDF::Number>(code == 32 ? 250 : code == 65 ? 500 : code == 66 ? 700 : 0);
    font.Put("Widths", widths);
    auto* descriptor = new SDF::Dict();
    descriptor->PutNew<SDF::Name>("Type", "FontDescriptor");
    descriptor->PutNew<SDF::Number>("MissingWidth", 100);
    font.Put("FontDescriptor", descriptor);
    ElementBuilder b;
    b.CreateTextBegin(Font(&font), 10);
    GStateImpl* gs = b.GetImpl()->CurrentGState();
    gs->SetCharSpacing(c.char_spacing);
    gs->SetWordSpacing(c.word_spacing);
    gs->SetHorizontalScale(c.scaling);
    gs->SetTextRise(c.rise);
    Element* run = b.CreateTextRun("A BC");
    ASSERT_EQ(run->GetType(), Element::e_text);
    ASSERT_EQ(run->GetPathPointCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(run->GetPathPoints()[i], c.positions[static_cast<size_t>(i)], 1e-9) << i;
    EXPECT_NEAR(run->GetTextLength(), c.length, 1e-9);
  }
}

TEST(ShadowElementTest, TextDataDropsOldMetrics) {
  SDF::Dict font;
  font.PutNew<SDF::Name>("Subtype", "Type1");
  font.PutNew<SDF::Number>("FirstChar", 65);
  auto* widths = new SDF::Array();
  widths->PushBackNew<SDF::Number>(500);
  widths->PushBackNew<SDF::Number>(700);
  font.Put("Widths", widths);
  ElementBuilder b;
  b.CreateTextBegin(Font(&font), 10);
  Element* run = b.CreateTextRun("AA");
  ASSERT_EQ(run->GetType(), Element::e_text);
  EXPECT_DOUBLE_EQ(run->GetTextLength(), 10);
  ShadowElement sh;
  sh.Retarget(run);
  sh.SetTextData(reinterpret_cast<const Byte*>("BBB"), 3);
  CharCodeIterator wrapped = sh.GetCharIterator();  // no new metrics yet
  // The new bytes alone do not change the metrics: the iterator is still that of the wrapped "AA",
  // with 2 codes left rather than 3.
  EXPECT_EQ(wrapped.remaining, 2);
  sh.UpdateTextMetrics();
  // Now measured from the shadow's own bytes: three B of 700 at size 10 make 21.
  EXPECT_DOUBLE_EQ(sh.GetTextLength(), 21);
  EXPECT_EQ(sh.GetCharIterator().remaining, 3);
  sh.SetTextData(reinterpret_cast<const Byte*>("A"), 1);
  // The metrics of "BBB" no longer apply: the wrapped element answers again.
  EXPECT_DOUBLE_EQ(sh.GetTextLength(), 10);
  // The wrapped run is never written to, whatever the shadow is given.
  EXPECT_EQ(run->GetTextLength(), 10);
  // The suppression lasts until a text matrix is set, and an identity matrix is enough to end it.
  sh.SuppressTextMatrixOnce();
  EXPECT_FALSE(sh.HasTextMatrix());
  sh.SetTextMatrix(1, 0, 0, 1, 0, 0);
  EXPECT_TRUE(sh.HasTextMatrix());
}

// The shadow keeps its own copy of the text bytes, sized to the last set;
// Unicode text is stored as UTF-16 high byte first, with no byte-order mark.
TEST(ShadowElementTest, TextBytesAreAnOwnCopy) {
  SDF::Dict font;
  font.PutNew<SDF::Name>("Subtype", "Type1");
  ElementBuilder b;
  b.CreateTextBegin(Font(&font), 10);
  Element* run = b.CreateTextRun("AA");
  ShadowElement sh;
  sh.Retarget(run);
  // A null pointer and a zero size both come out as an empty vector.
  auto bytes = [&sh] {
    const Byte* p = sh.GetTextData();
    return p ? std::vector<Byte>(p, p + sh.GetTextDataSize()) : std::vector<Byte>();
  };
  struct Case {
    std::vector<Byte> set;  // bytes given, or empty to give `text`
    std::vector<UInt16> text;
    std::vector<Byte> stored;
  } cases[] = {
      {{'B', 'B', 'B', 'B'}, {}, {'B', 'B', 'B', 'B'}},
      {{'C'}, {}, {'C'}},  // shorter than before: shrinks
      {{}, {0x41, 0xE9, 0xD83D, 0xDE00}, {0x00, 0x41, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}},
      {{}, {}, {}},  // empty text: no bytes, and no fall-back to the wrapped run
  };
  for (const Case& c : cases) {
    // Bytes win if the case has some; otherwise the text goes in, and with both empty that is an
    // empty UString.
    if (!c.set.empty()) {
      std::vector<Byte> given = c.set;
      sh.SetTextData(given.data(), static_cast<Int32>(given.size()));
      given.assign(given.size(), 'x');  // the caller's buffer is not kept
    } else {
      sh.SetTextData(c.text.empty() ? UString() : UString(c.text.data(), static_cast<int>(c.text.size())));
    }
    EXPECT_EQ(bytes(), c.stored);
    EXPECT_EQ(run->GetTextDataSize(), 2);
  }
  sh.Retarget(run);  // the next step forgets the override
  EXPECT_EQ(bytes(), std::vector<Byte>({'A', 'A'}));
}

// A direct Type 1 font dictionary: its Font is owned by its handles alone.
void FillType1(SDF::Dict& font, const char* base) {
  // Just enough for a valid Font; there are no widths, so runs in it are not measured here.
  font.PutNew<SDF::Name>("Type", "Font");
  font.PutNew<SDF::Name>("Subtype", "Type1");
  font.PutNew<SDF::Name>("BaseFont", base);
}

TEST(ElementBuilderTest, AGroupAfterAnEndedOneHoldsItsParentsValues) {
  SDF::Dict helvetica, courier;
  FillType1(helvetica, "Helvetica");
  FillType1(courier, "Courier");
  const Font courier_font(&courier);
  ElementBuilder b;
  ElementBuilderImpl& e = *b.GetImpl();
  // A group that sets a little of everything a reused state could keep.
  auto busy_group = [&] {
    b.CreateGroupBegin();
    GStateImpl& g = *e.CurrentGState();
    e.SetTextFont(Font(&helvetica), 12);
    g.SetDashPattern({3, 1}, 2);
    g.SetType3GlyphMetrics({1, 0, 0, 0, 1, 1});
    g.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    g.SetFillColor(ColorPt(1, 0.5, 0.25));
    g.SetLineWidth(4);
    g.SetCharSpacing(3);
    b.CreateGroupEnd();
  };
  struct Case {
    const char* name;
    bool parent_font;
  } cases[] = {{"parent without a font", false}, {"parent with another font", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from a clean base state; otherwise the font of one case could reach the
    // next.
    b.Reset();
    // Set on the base state, outside any group, so it is what the groups opened below inherit.
    if (c.parent_font) e.SetTextFont(courier_font, 9);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      // Runs right before the group under test, so that group may get a state that was just used.
      // Later rounds repeat this after states have been through both kinds of group.
      busy_group();
      b.CreateGroupBegin();
      GStateImpl& s = *e.CurrentGState();
      EXPECT_EQ(s.HasFont(), c.parent_font);
      if (c.parent_font) EXPECT_TRUE(s.FontRef().IsSame(courier_font));
      EXPECT_EQ(s.GetFontSize(), c.parent_font ? 9 : 0);
      // Starts non-empty, so a GetDashArray that leaves its argument untouched is caught.
      std::vector<double> dash{7};
      s.GetDashArray(dash);
      EXPECT_TRUE(dash.empty());
      EXPECT_EQ(s.GetDashPhase(), 0);
      EXPECT_TRUE(s.GetType3GlyphMetrics().empty());
      // The parent never set a colour, so the defaults must be back: device gray with its
      // components at 0, not the RGB values of the ended group.
      EXPECT_EQ(s.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
      EXPECT_EQ(s.GetFillColor().Get(0), 0);
      EXPECT_EQ(s.GetFillColor().Get(1), 0);
      EXPECT_EQ(s.GetLineWidth(), 1);
      EXPECT_EQ(s.GetCharSpacing(), 0);
      b.CreateGroupEnd();
    }
  }
}

TEST(ElementBuilderTest, ResetGivesBackTheResourcesOfEndedGroups) {
  SDF::Dict dict;
  FillType1(dict, "Helvetica");
  const Font font(&dict);
  ASSERT_TRUE(font.IsValid());
  // The test rests on this: font is the only handle now, so a later false means that the builder
  // still holds another one.
  ASSERT_TRUE(font.IsLastOwner());
  ElementBuilder b;
  ElementBuilderImpl& e = *b.GetImpl();
  // Depth patterns that leave states of different ages behind: the ones
  // popped before the last Reset and the ones popped after it.
  const std::vector<std::vector<int>> patterns = {{1}, {2}, {1, 1}, {3, 1}, {1, 3}, {2, 2, 1}};
  // Each number is one nest of groups, opened and fully closed before the next: {3, 1} goes three
  // deep, back to the base state, and then one deep. The builder is kept across patterns, so later
  // ones also meet states left by earlier ones.
  for (const std::vector<int>& depths : patterns) {
    SCOPED_TRACE(::testing::PrintToString(depths));
    for (int depth : depths) {
      for (int i = 0; i < depth; ++i) {
        b.CreateGroupBegin();
        // Only the innermost group gets the font, so the outer ones end without a handle of their
        // own.
        if (i == depth - 1) e.SetTextFont(font, 10);
      }
      for (int i = 0; i < depth; ++i) b.CreateGroupEnd();
      EXPECT_FALSE(e.CurrentGState()->HasFont());
    }
    b.Reset();
    // Asked after Reset and not after the groups end: giving up the handles is promised for Reset.
    EXPECT_TRUE(font.IsLastOwner());
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(ElementBuilderTagged, TaggedElementHasAnEmptyPropertyList) {
  ElementBuilder b;
  Element* e = b.CreateTaggedElement("Span");
  ASSERT_EQ(e->GetType(), Element::e_marked_content_point);
  ASSERT_NE(e->GetMCTag(), nullptr);
  EXPECT_STREQ(e->GetMCTag()->GetName(), "Span");
  SDF::Obj* props = e->GetMCPropertyDict();
  ASSERT_NE(props, nullptr);
  ASSERT_TRUE(props->IsDict());
  EXPECT_EQ(props->Size(), 0u);
  // The returned dictionary is the element's own, not a copy: the entry put here is what
  // GetStructMCID reads on the next line.
  props->Put("MCID", new SDF::Number(4));  // the caller fills it
  EXPECT_EQ(e->GetStructMCID(), 4);
  // A second tagged element replaces the first one's tag and list.
  Element* f = b.CreateTaggedElement("Artifact");
  EXPECT_STREQ(f->GetMCTag()->GetName(), "Artifact");
  // Empty again, so the MCID of the first element has not carried over.
  EXPECT_EQ(f->GetMCPropertyDict()->Size(), 0u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
