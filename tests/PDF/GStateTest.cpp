/*
 * Checks the graphics state behind page content: the state that holds values, the shadow layered
 * over it, blend mode and intent names, ExtGState dictionaries and soft masks. Setters on the
 * value state can mark their attribute on a change list, which the Changes helper walks so that
 * tests can compare marks and order. A shadow keeps its own overrides and forwards other reads to
 * the state it points at; Snapshot verifies this by turning the getters' answers into numbers. The
 * ExtGState tests fill a dictionary, let the element builder apply it and then read the builder's
 * current state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/Font.h"
#include "PDF/GStateImpl.h"
#include "PDF/GStateShadow.h"
#include "PDF/PatternColor.h"
#include "PDF/SoftMask.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/Stream.h"

namespace zel {
namespace PDF {
namespace {

// Follows the chain of attribute keys from its head until the end marker kGStateAttrEnd, so the
// result keeps the order of the list.
std::vector<Int32> Changes(const GStateImpl& gs) {
  std::vector<Int32> out;
  for (Int32 k = gs.ChangesHead(); k != kGStateAttrEnd; k = gs.ChangesNext(k)) out.push_back(k);
  return out;
}

TEST(GStateImplTest, DefaultStateValues) {
  GStateImpl gs;
  EXPECT_EQ(gs.GetLineWidth(), 1.0);
  EXPECT_EQ(gs.GetMiterLimit(), 10.0);
  EXPECT_EQ(gs.GetFlatness(), 1.0);
  EXPECT_EQ(gs.GetHorizontalScale(), 100.0);
  EXPECT_EQ(gs.GetSmoothness(), 0.1);
  EXPECT_EQ(gs.GetFillAlpha(), 1.0);
  EXPECT_EQ(gs.GetStrokeAlpha(), 1.0);
  EXPECT_TRUE(gs.GetTextKnockout());
  EXPECT_EQ(gs.GetBlendMode(), e_bl_normal);
  EXPECT_EQ(gs.GetRenderingIntent(), e_relative_colorimetric);
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
  EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_device_gray);
  // A soft mask transform that was never set is the zero matrix, not identity;
  // BlendArrayAndSoftMaskNone relies on the difference.
  EXPECT_TRUE(gs.GetSoftMaskTransform().IsZero());
  EXPECT_EQ(gs.GetSoftMask(), nullptr);
  EXPECT_EQ(gs.GetFillPattern().GetType(), PatternColor::e_null);
  EXPECT_EQ(gs.GetFillPattern().GetResourceId(), -1);
  EXPECT_TRUE(Changes(gs).empty());
}

TEST(GStateImplTest, SetterMarkingRules) {
  GStateImpl gs;
  // A negative dash entry leaves the attribute unmarked, while an empty array is accepted together
  // with its phase.
  gs.SetDashPattern({3, -1}, 0);
  EXPECT_FALSE(gs.IsChanged(kDashPattern));
  gs.SetDashPattern({}, 2);
  EXPECT_TRUE(gs.IsChanged(kDashPattern));
  EXPECT_EQ(gs.GetDashPhase(), 2);

  // Four metrics are dropped but still marked, so a mark does not prove that there are metrics to
  // read. Two values are kept.
  gs.SetType3GlyphMetrics({1, 2, 3, 4});
  EXPECT_TRUE(gs.IsChanged(kType3GlyphMetrics));
  EXPECT_TRUE(gs.GetType3GlyphMetrics().empty());
  gs.SetType3GlyphMetrics({1, 2});
  EXPECT_EQ(gs.GetType3GlyphMetrics().size(), 2u);

  // SetFont takes a font and a size but marks only kFont, so code that follows size changes has to
  // watch that mark as well.
  gs.SetFont(Font(), 12);
  EXPECT_TRUE(gs.IsChanged(kFont));
  EXPECT_FALSE(gs.IsChanged(kFontSize));

  gs.SetCTM(Matrix2D(2, 0, 0, 2, 0, 0));
  EXPECT_FALSE(gs.IsChanged(kTransform));
}

TEST(GStateImplTest, ChangeListOrderAndMerge) {
  GStateImpl gs;
  gs.SetLineWidth(2);
  gs.SetLineWidth(3);
  EXPECT_EQ(Changes(gs), std::vector<Int32>{kLineWidth});
  gs.ClearChangeList();
  EXPECT_FALSE(gs.IsChanged(kLineWidth));

  // Flatness is set first, yet line width heads the list, so the list does not follow the order of
  // calls. Setting flatness again neither moves it nor adds a second entry.
  gs.SetFlatness(1);   // 9
  gs.SetLineWidth(1);  // 6
  gs.SetFlatness(2);   // 9 again: no change of order
  EXPECT_EQ(Changes(gs), (std::vector<Int32>{kLineWidth, kFlatness}));

  GStateImpl src, dst;
  src.SetStrokeColor(ColorPt(1, 0, 0));  // 3
  src.SetLineWidth(4);                   // 6
  dst.SetLineWidth(5);                   // 6
  // The merge takes over the values src has marked and joins the lists without duplicates: line
  // width 5 gives way to 4, and the stroke colour that dst lacked goes in front of its line width
  // mark.
  dst.MergeFrom(src);
  EXPECT_EQ(Changes(dst), (std::vector<Int32>{kStrokeColor, kLineWidth}));
  EXPECT_EQ(dst.GetLineWidth(), 4);
}

// The value state lends its own handles; a layered view keeps none and
// is read through copies.
TEST(GStateImplTest, HandlesAreLentWithoutCopies) {
  GStateImpl gs;
  gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
  gs.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK());
  ASSERT_NE(gs.FillColorSpaceHandle(), nullptr);
  ASSERT_NE(gs.StrokeColorSpaceHandle(), nullptr);
  EXPECT_EQ(gs.FillColorSpaceHandle()->GetType(), ColorSpace::e_device_rgb);
  EXPECT_EQ(gs.StrokeColorSpaceHandle()->GetType(), ColorSpace::e_device_cmyk);
  EXPECT_EQ(gs.FontHandle(), &gs.FontRef());
  // The state underneath does lend all three handles, so these nulls come from the shadow itself,
  // even with nothing overridden. Callers have to test for null and fall back to the getters.
  GStateShadow shadow(&gs);
  EXPECT_EQ(shadow.FontHandle(), nullptr);
  EXPECT_EQ(shadow.FillColorSpaceHandle(), nullptr);
  EXPECT_EQ(shadow.StrokeColorSpaceHandle(), nullptr);
}

// Space and colour in one step leave the state as the two setters one
// after the other do: values, change list and its order, and the lock.
TEST(GStateImplTest, SpaceAndColorInOneStepAsInTwo) {
  struct Case {
    ColorSpace space;
    ColorPt colour;
    bool locked;
    const char* name;
  };
  const Case cases[] = {
      {ColorSpace::CreateDeviceGray(), ColorPt(0.25), false, "gray"},
      {ColorSpace::CreateDeviceCMYK(), ColorPt(0.1, 0.2, 0.3, 0.4), false, "cmyk"},
      {ColorSpace::CreatePattern(), ColorPt(0.5, 0.5, 0.5), false, "not a device space"},
      {ColorSpace::CreateDeviceRGB(), ColorPt(1, 0, 0), true, "locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool stroke : {false, true}) {
      GStateImpl one, two;
      // Both states start with marks already set, so the comparison also covers where new marks
      // land among old ones. The lock comes last, because a locked state would ignore the first
      // SetStrokeColor.
      for (GStateImpl* gs : {&one, &two}) {
        gs->SetStrokeColor(ColorPt(0.9, 0.9, 0.9));
        gs->SetLineWidth(3);
        gs->SetColorLock(c.locked);
      }
      if (stroke) {
        one.SetStrokeSpaceAndColor(c.space, c.colour);
        // The space has to go first, since setting it resets the colour and would wipe one set
        // before.
        two.SetStrokeColorSpace(c.space);
        two.SetStrokeColor(c.colour);
        EXPECT_TRUE(one.GetStrokeColorSpace().IsSame(two.GetStrokeColorSpace()));
        EXPECT_TRUE(one.GetStrokeColor() == two.GetStrokeColor());
      } else {
        one.SetFillSpaceAndColor(c.space, c.colour);
        two.SetFillColorSpace(c.space);
        two.SetFillColor(c.colour);
        EXPECT_TRUE(one.GetFillColorSpace().IsSame(two.GetFillColorSpace()));
        EXPECT_TRUE(one.GetFillColor() == two.GetFillColor());
      }
      EXPECT_EQ(Changes(one), Changes(two));
    }
  }
}

TEST(GStateImplTest, TransformAccumulation) {
  GStateImpl gs;
  gs.Concat(2, 0, 0, 2, 5, 5);
  // Clearing the change list also restarts the accumulated transform at identity, while the CTM
  // keeps the full product. GetTransform therefore tells what was concatenated since the last
  // clearing.
  gs.ClearChangeList();
  EXPECT_TRUE(gs.GetTransform().IsIdentity());
  EXPECT_EQ(gs.GetCTM(), Matrix2D(2, 0, 0, 2, 5, 5));

  // SetTransform replaces the accumulated part only.
  GStateImpl t;
  // The base moves x by 100 and SetTransform puts a scale of 3 in place of the 2, so (1, 1) maps
  // to 3 + 100 = 103 and 3. Had the two scales been multiplied, x would be 106. Mult writes its
  // results back into x and y.
  t.SetCTM(Matrix2D(1, 0, 0, 1, 100, 0));
  t.Concat(2, 0, 0, 2, 0, 0);
  t.SetTransform(3, 0, 0, 3, 0, 0);
  double x = 1, y = 1;
  t.GetCTM().Mult(x, y);
  EXPECT_DOUBLE_EQ(x, 103);
  EXPECT_DOUBLE_EQ(y, 3);
}

// The lock covers the rendering intent as well as colour and space, and an ignored call leaves no
// mark. A copied state is locked too.
TEST(GStateImplTest, ColorLockIgnoresColourSetters) {
  GStateImpl gs;
  gs.SetColorLock(true);
  gs.SetFillColor(ColorPt(0.5));
  gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
  gs.SetRenderingIntent(e_perceptual);
  EXPECT_EQ(gs.GetFillColor().Get(0), 0);
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
  EXPECT_EQ(gs.GetRenderingIntent(), e_relative_colorimetric);
  EXPECT_TRUE(Changes(gs).empty());
  GStateImpl copy(gs);
  EXPECT_TRUE(copy.IsColorLocked());
}

TEST(GStateImplTest, ColourSpaceSetterResetsColour) {
  GStateImpl gs;
  // A colour set before the space is lost: 0.3 gives way to the initial colour of DeviceCMYK,
  // whose fourth component is 1.
  gs.SetFillColor(ColorPt(0.3));
  gs.SetFillColorSpace(ColorSpace::CreateDeviceCMYK());
  EXPECT_EQ(gs.GetFillColor().Get(3), 1.0);  // CMYK starts black
  EXPECT_TRUE(gs.IsChanged(kFillColorSpace));
  EXPECT_TRUE(gs.IsChanged(kFillColor));
  // A null space is stored and marked, then refused by the colour layer.
  GStateImpl n;
  n.SetStrokeColor(ColorPt(0.7));
  // The exception comes after the space is stored and marked but before the colour is reset, so
  // 0.7 is still there. A caller that catches it holds the new null space next to the old colour.
  try {
    n.SetStrokeColorSpace(ColorSpace());
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "NULL ColorSpace");
  }
  EXPECT_EQ(n.GetStrokeColor().Get(0), 0.7);
  EXPECT_TRUE(n.IsChanged(kStrokeColorSpace));
}

// Besides what its name says, ResetFont drops the dash array and the fill colour space, while a
// plain number such as line width stays. The space has to be set again before it is used.
TEST(GStateImplTest, ResetFontDropsObjectsOnly) {
  GStateImpl gs;
  gs.SetDashPattern({2, 2}, 0);
  gs.SetLineWidth(7);
  gs.ResetFont();
  std::vector<double> dash{1};
  gs.GetDashArray(dash);
  EXPECT_TRUE(dash.empty());
  EXPECT_FALSE(gs.GetFillColorSpace().IsValid());
  EXPECT_EQ(gs.GetLineWidth(), 7);
}

TEST(BlendModeTest, NamesRoundTripAndNearMisses) {
  for (Int32 m = 0; m <= 16; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(BlendModeFromName(BlendModeName(m).c_str()), m);
  }
  // Only the exact full name counts. Color and ColorBurn share a start, so Col and Colors check
  // that neither a prefix nor a longer word is taken for Color.
  struct Case {
    const char* name;
    Int32 mode;
  } cases[] = {{"Color", 16}, {"ColorBurn", 8}, {"Col", -1}, {"N", -1},       {"Colors", -1},
               {"normal", -1}, {"Difference", 4}, {"Exclusion", 9}, {"", -1}, {"Zap", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlendModeFromName(c.name), c.mode);
  }
  EXPECT_EQ(BlendModeFromName(nullptr), -1);
  EXPECT_EQ(BlendModeName(17), "");
  EXPECT_EQ(BlendModeName(-1), "");
  EXPECT_EQ(RenderingIntentFromName("Perceptual"), 3);
  // Colorimetric is not one of PDF's four standard intent names, and it yields 4, where an unknown
  // blend mode yields -1.
  EXPECT_EQ(RenderingIntentFromName("Colorimetric"), 4);
}

TEST(GStateShadowTest, OverridesStayLocal) {
  GStateImpl base;
  GStateShadow sh(&base);
  sh.SetLineWidth(5);
  base.SetLineWidth(9);
  EXPECT_EQ(sh.GetLineWidth(), 5);
  EXPECT_EQ(sh.GetMiterLimit(), 10);  // forwarded
  EXPECT_TRUE(sh.IsChanged(kLineWidth));  // the base's list: set by base.SetLineWidth
  base.ClearChangeList();
  sh.SetFillAlpha(0.5);
  EXPECT_FALSE(base.IsChanged(kFillAlpha));

  base.Concat(1, 0, 0, 1, 10, 0);
  // A point's x is scaled by 2 and then moved by the base's 10, giving 2x + 10. In the other order
  // the offset would be 20.
  sh.Concat(Matrix2D(2, 0, 0, 2, 0, 0));
  // The new matrix acts first, then the shadowed translation.
  EXPECT_EQ(sh.GetTransform(), Matrix2D(2, 0, 0, 2, 10, 0));
  sh.ResetTransform();
  EXPECT_EQ(sh.GetTransform(), base.GetTransform());

  sh.SetDashPattern({-1, 2}, 0);  // no negative test on a shadow
  std::vector<double> d;
  sh.GetDashArray(d);
  EXPECT_EQ(d.size(), 2u);
  sh.ClearOverrides();
  EXPECT_EQ(sh.GetLineWidth(), 9);
}

// What a state answers, read through its getters, as numbers.
std::vector<double> Snapshot(GState& g) {
  std::vector<double> v;
  const Matrix2D& t = g.GetTransform();
  const Matrix2D& ctm = g.GetCTM();
  for (double x : {t.m_a, t.m_b, t.m_h, ctm.m_a, ctm.m_v}) v.push_back(x);
  v.push_back(g.GetStrokeColorSpace().GetType());
  v.push_back(g.GetFillColorSpace().GetType());
  for (int i = 0; i < 3; ++i) v.push_back(g.GetStrokeColor().Get(i)), v.push_back(g.GetFillColor().Get(i));
  v.push_back(g.GetStrokePattern().GetSDFObj() != nullptr);
  v.push_back(g.GetFillPattern().GetSDFObj() != nullptr);
  for (double x : {g.GetFlatness(), double(g.GetLineCap()), double(g.GetLineJoin()), g.GetLineWidth(),
                   g.GetMiterLimit(), g.GetDashPhase(), g.GetCharSpacing(), g.GetWordSpacing(),
                   g.GetHorizontalScale(), g.GetLeading(), g.GetFontSize(), double(g.GetTextRenderMode()),
                   g.GetTextRise(), double(g.GetTextKnockout()), double(g.GetRenderingIntent()),
                   double(g.GetBlendMode()), g.GetFillAlpha(), g.GetStrokeAlpha(), double(g.GetAlphaIsShape()),
                   double(g.GetSoftMask() != nullptr), double(g.GetStrokeOverprint()),
                   double(g.GetFillOverprint()), double(g.GetOverprintMode()), double(g.GetStrokeAdjust()),
                   g.GetSmoothness()})
    v.push_back(x);
  v.push_back(g.GetFont().IsValid());
  std::vector<double> dash;
  g.GetDashArray(dash);
  v.push_back(static_cast<double>(dash.size()));
  v.push_back(static_cast<double>(g.GetType3GlyphMetrics().size()));
  for (SDF::Obj* o : {g.GetTransfer(), g.GetBlackGeneration(), g.GetUndercolorRemoval(), g.GetHalftone()})
    v.push_back(o != nullptr);
  return v;
}

TEST(GStateShadowTest, ClearingAnyOneOverrideReadsThroughAgain) {
  SDF::SDFDoc doc;
  SDF::Obj* group = doc.CreateIndirectStream(StringRef("0 0 1 1 re f"));
  group->PutNew<SDF::Name>("Subtype", "Form");
  group->PutNew<SDF::Dict>("Group")->PutNew<SDF::Name>("S", "Transparency");
  SDF::Obj* mask = doc.CreateIndirectDict();
  mask->PutNew<SDF::Name>("S", "Luminosity");
  mask->Put("G", group);
  SDF::Obj* pattern = doc.CreateIndirectDict();
  pattern->PutNew<SDF::Number>("PatternType", 1);
  pattern->PutNew<SDF::Number>("PaintType", 1);
  SDF::Obj* font = doc.CreateIndirectDict();
  font->PutNew<SDF::Name>("Type", "Font");
  font->PutNew<SDF::Name>("Subtype", "Type1");
  font->PutNew<SDF::Name>("BaseFont", "Helvetica");
  // The setters in the table are lambdas without captures, as they must convert to plain function
  // pointers, so the objects they need come in through this struct. One empty dictionary serves
  // the transfer, black generation, undercolour and halftone rows, since only its presence is
  // read.
  struct Fixtures {
    PatternColor pattern;
    SoftMask mask;
    SDF::Obj* function;
    SDF::Obj* font;
  } fixtures{PatternColor(pattern, -1), SoftMask(mask), doc.CreateIndirectDict(), font};
  // SetSoftMask keeps null for an invalid mask, and then the soft mask row could not differ from
  // the plain state.
  ASSERT_TRUE(fixtures.mask.IsValid());
  // Each row picks a value that differs from the default, such as knockout false, so that the
  // override shows in the snapshot. A new setter on the shadow needs a row here and its getter in
  // Snapshot.
  struct Case {
    const char* name;
    void (*set)(GStateShadow&, Fixtures&);
  } cases[] = {
      {"transform", [](GStateShadow& s, Fixtures& x) { s.SetTransform(2, 0, 0, 2, 1, 1); }},
      {"ctm", [](GStateShadow& s, Fixtures& x) { s.SetCTM(Matrix2D(3, 0, 0, 3, 0, 0)); }},
      {"concat", [](GStateShadow& s, Fixtures& x) { s.Concat(1, 0, 0, 1, 5, 5); }},
      {"stroke space", [](GStateShadow& s, Fixtures& x) { s.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB()); }},
      {"fill space", [](GStateShadow& s, Fixtures& x) { s.SetFillColorSpace(ColorSpace::CreateDeviceCMYK()); }},
      {"stroke colour", [](GStateShadow& s, Fixtures& x) { s.SetStrokeColor(ColorPt(0.5)); }},
      {"fill colour", [](GStateShadow& s, Fixtures& x) { s.SetFillColor(ColorPt(0.25)); }},
      {"stroke pattern", [](GStateShadow& s, Fixtures& x) { s.SetStrokeColor(x.pattern); }},
      {"fill pattern", [](GStateShadow& s, Fixtures& x) { s.SetFillColor(x.pattern); }},
      {"flatness", [](GStateShadow& s, Fixtures& x) { s.SetFlatness(5); }},
      {"cap", [](GStateShadow& s, Fixtures& x) { s.SetLineCap(2); }},
      {"join", [](GStateShadow& s, Fixtures& x) { s.SetLineJoin(1); }},
      {"width", [](GStateShadow& s, Fixtures& x) { s.SetLineWidth(7); }},
      {"miter", [](GStateShadow& s, Fixtures& x) { s.SetMiterLimit(3); }},
      {"dash", [](GStateShadow& s, Fixtures& x) { s.SetDashPattern({1, 2}, 1); }},
      {"char spacing", [](GStateShadow& s, Fixtures& x) { s.SetCharSpacing(1); }},
      {"word spacing", [](GStateShadow& s, Fixtures& x) { s.SetWordSpacing(1); }},
      {"scale", [](GStateShadow& s, Fixtures& x) { s.SetHorizontalScale(50); }},
      {"leading", [](GStateShadow& s, Fixtures& x) { s.SetLeading(12); }},
      {"render mode", [](GStateShadow& s, Fixtures& x) { s.SetTextRenderMode(3); }},
      {"rise", [](GStateShadow& s, Fixtures& x) { s.SetTextRise(2); }},
      {"knockout", [](GStateShadow& s, Fixtures& x) { s.SetTextKnockout(false); }},
      {"intent", [](GStateShadow& s, Fixtures& x) { s.SetRenderingIntent(e_saturation); }},
      {"metrics", [](GStateShadow& s, Fixtures& x) { s.SetType3GlyphMetrics({1, 0}); }},
      {"blend", [](GStateShadow& s, Fixtures& x) { s.SetBlendMode(3); }},
      {"fill alpha", [](GStateShadow& s, Fixtures& x) { s.SetFillAlpha(0.5); }},
      {"stroke alpha", [](GStateShadow& s, Fixtures& x) { s.SetStrokeAlpha(0.5); }},
      {"alpha is shape", [](GStateShadow& s, Fixtures& x) { s.SetAlphaIsShape(true); }},
      {"soft mask", [](GStateShadow& s, Fixtures& x) { s.SetSoftMask(&x.mask); }},
      {"stroke overprint", [](GStateShadow& s, Fixtures& x) { s.SetStrokeOverprint(true); }},
      {"fill overprint", [](GStateShadow& s, Fixtures& x) { s.SetFillOverprint(true); }},
      {"overprint mode", [](GStateShadow& s, Fixtures& x) { s.SetOverprintMode(1); }},
      {"stroke adjust", [](GStateShadow& s, Fixtures& x) { s.SetStrokeAdjust(true); }},
      {"smoothness", [](GStateShadow& s, Fixtures& x) { s.SetSmoothness(0.5); }},
      {"transfer", [](GStateShadow& s, Fixtures& x) { s.SetTransfer(x.function); }},
      {"black generation", [](GStateShadow& s, Fixtures& x) { s.SetBlackGeneration(x.function); }},
      {"undercolour", [](GStateShadow& s, Fixtures& x) { s.SetUndercolorRemoval(x.function); }},
      {"halftone", [](GStateShadow& s, Fixtures& x) { s.SetHalftone(x.function); }},
      {"font", [](GStateShadow& s, Fixtures& x) { s.SetFont(Font(x.font), 11); }},
  };
  GStateImpl base;
  const std::vector<double> plain = Snapshot(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GStateShadow sh(&base);
    c.set(sh, fixtures);
    // Without this check the comparison after the clearing would also pass for a setter that did
    // nothing.
    EXPECT_NE(Snapshot(sh), plain);
    sh.ClearOverrides();
    EXPECT_EQ(Snapshot(sh), plain);
    EXPECT_EQ(sh.OverriddenKinds(), 0u);
    // A second clearing, with nothing left to clear, still reads through
    // to the state the shadow is pointed at now.
    GStateImpl other;
    // A width of 6 sets this state apart from base, so a shadow still reading the old one would be
    // noticed.
    other.SetLineWidth(6);
    sh.SetShadowed(&other);
    sh.ClearOverrides();
    EXPECT_EQ(Snapshot(sh), Snapshot(other));
  }
}

class ExtGStateTest : public ::testing::Test {
 protected:
  void SetUp() override { elem.Reset(nullptr); }
  ElementBuilderImpl elem;
  SDF::Dict dict;
};

TEST_F(ExtGStateTest, OverprintAlphaAndBlend) {
  // OP alone sets both overprint flags. Alpha is clamped to the range 0 to 1, so 1.5 becomes 1 and
  // -0.2 becomes 0. The unknown blend mode falls back to 0 and does not keep LW from being
  // applied.
  dict.PutNew<SDF::Bool>("OP", true);
  dict.PutNew<SDF::Number>("CA", 1.5);
  dict.PutNew<SDF::Number>("ca", -0.2);
  dict.PutNew<SDF::Name>("BM", "Foo");
  dict.PutNew<SDF::Number>("LW", 3);
  elem.ApplyExtGState(&dict, nullptr, nullptr);
  GStateImpl& gs = *elem.CurrentGState();
  EXPECT_TRUE(gs.GetStrokeOverprint());
  EXPECT_TRUE(gs.GetFillOverprint());
  EXPECT_EQ(gs.GetStrokeAlpha(), 1.0);
  EXPECT_EQ(gs.GetFillAlpha(), 0.0);
  EXPECT_EQ(gs.GetBlendMode(), 0);
  EXPECT_STREQ(dict.FindObj("BM")->GetName(), "Foo");  // no conformance check: left alone
  EXPECT_EQ(gs.GetLineWidth(), 3);

  // The first dictionary left the fill flag true, so the false below comes from op, which takes
  // precedence over OP for fills.
  SDF::Dict d2;
  d2.PutNew<SDF::Bool>("OP", true);
  d2.PutNew<SDF::Bool>("op", false);
  elem.ApplyExtGState(&d2, nullptr, nullptr);
  EXPECT_TRUE(gs.GetStrokeOverprint());
  EXPECT_FALSE(gs.GetFillOverprint());
}

TEST_F(ExtGStateTest, BlendArrayAndSoftMaskNone) {
  // An unknown name in the array is passed over in favour of a later one that is known, unlike a
  // single unknown name, which gives mode 0.
  auto* arr = new SDF::Array();
  arr->PushBackNew<SDF::Name>("Foo");
  arr->PushBackNew<SDF::Name>("Multiply");
  dict.Put("BM", arr);
  dict.PutNew<SDF::Name>("SMask", "None");
  elem.ApplyExtGState(&dict, nullptr, nullptr);
  GStateImpl& gs = *elem.CurrentGState();
  EXPECT_EQ(gs.GetBlendMode(), e_bl_multiply);
  EXPECT_EQ(gs.GetSoftMask(), nullptr);
  // A default state has the zero matrix here, so identity shows that the None entry was applied
  // and not just skipped; the null mask alone would not tell.
  EXPECT_TRUE(gs.GetSoftMaskTransform().IsIdentity());
}

TEST_F(ExtGStateTest, WrongTypeEndsApplicationAtThatEntry) {
  dict.PutNew<SDF::Number>("CA", 0.5);      // "CA" sorts before "LW"
  dict.PutNew<SDF::Name>("LW", "thick");
  // Lowercase sorts after uppercase, so ca comes after LW and is never reached, and fill alpha
  // keeps its default of 1. Nothing is rolled back: the 0.5 applied before the exception stays.
  dict.PutNew<SDF::Number>("ca", 0.25);
  EXPECT_THROW(elem.ApplyExtGState(&dict, nullptr, nullptr), Common::Exception);
  EXPECT_EQ(elem.CurrentGState()->GetStrokeAlpha(), 0.5);
  EXPECT_EQ(elem.CurrentGState()->GetFillAlpha(), 1.0);
}

TEST(SoftMaskTest, ValidityAndQueries) {
  // "G" a dictionary, not a stream: invalid.
  SDF::Dict bad;
  bad.PutNew<SDF::Name>("S", "Luminosity");
  auto* g = new SDF::Dict();
  g->PutNew<SDF::Dict>("Group");
  bad.Put("G", g);
  SoftMask m(&bad);
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ(m.GetSDFObj(), nullptr);
  GStateImpl gs;
  // An invalid mask is stored as null but still marks the attribute.
  gs.SetSoftMask(&m);
  EXPECT_EQ(gs.GetSoftMask(), nullptr);
  EXPECT_TRUE(gs.IsChanged(kSoftMask));
  EXPECT_FALSE(m.IsAlpha());
  // The box starts with ones so that a zero proves GetGroupBBox writes to it even when it returns
  // false.
  Common::Rect box(1, 1, 1, 1);
  EXPECT_FALSE(m.GetGroupBBox(box));
  EXPECT_EQ(box.x2, 0);
  EXPECT_TRUE(m.GetGroupMatrix().IsIdentity());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
