// The read-only accessors of form XObjects, soft masks and colour spaces
// that renderers use, and the graphics-state colour helpers: colour-space
// operators, colour snapshots and copying a space into another document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CMS/CMSBase.h"
#include "ColorTestSupport.h"
#include "PDF/ColorHelpers.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/FormXObj.h"
#include "PDF/GStateImpl.h"
#include "PDF/SoftMask.h"
#include "SDF/Name.h"
#include "support/CatalogDoc.h"

namespace zel {
namespace PDF {
namespace {

using test::ColorManagementOff;
using test::ColorManagementOn;
using test::kNoException;
using test::ThrownMessage;
using testing_support::CatalogDoc;

// A form XObject (object 10) with the given dictionary entries.
struct Form {
  // The document is declared before the form built from its object, so it is constructed first and
  // destroyed last.
  CatalogDoc doc;
  FormXObj form;
  // Objects are added first, then the document is opened, and only then is object 10 fetched. That
  // is why the form starts out default-constructed and is assigned at the end.
  explicit Form(const std::string& entries) {
    doc.Stream(10, "/Type /XObject /Subtype /Form " + entries, "");
    doc.Open();
    form = FormXObj(doc.Get(10));
  }
};

// The box is prefilled with 9s, so a corner of 0 proves that the call wrote to it. This holds on
// failure too: five numbers return false yet still deliver x2 = 20, and a missing entry returns
// false with zeros. Callers therefore can't count on their old box surviving a false result.
TEST(FormXObjTest, BoundingBoxAndMatrix) {
  struct Case {
    const char* entries;
    bool ok;
    double x2;
  } cases[] = {
      {"/BBox [0 0 20 30]", true, 20},
      {"/BBox [0 0 20 30 40]", false, 20},  // read like any rectangle, but not exactly four
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Form f(c.entries);
    Rect box(9, 9, 9, 9);
    EXPECT_EQ(f.form.GetBBox(box), c.ok);
    EXPECT_EQ(box.x2, c.x2);
    EXPECT_EQ(box.x1, 0);
  }
  EXPECT_TRUE(Form("").form.GetMatrix().IsIdentity());
  // The matrix is held by value because the temporary form and its document are gone at the end of
  // this statement.
  const Common::Matrix2D m = Form("/Matrix [2 0 0 3 4 5]").form.GetMatrix();
  EXPECT_EQ(m.m_a, 2);
  EXPECT_EQ(m.m_d, 3);
  EXPECT_EQ(m.m_v, 5);
  // A damaged matrix is read as every reader reads one: an array too short
  // gives none, an entry that is no number counts as 0.
  EXPECT_TRUE(Form("/Matrix [2 0 0]").form.GetMatrix().IsIdentity());
  // The name sits in the fifth place, so only that entry becomes 0; the 7 after it is still read
  // into the sixth.
  EXPECT_EQ(Form("/Matrix [2 0 0 2 /x 7]").form.GetMatrix(), Common::Matrix2D(2, 0, 0, 2, 0, 7));
}

// The converter's read of a bounding box: whatever four numbers begin the
// array, and no exception where GetBBox would throw.
TEST(FormXObjTest, ReadBBoxTakesWhatIsUsable) {
  struct Case {
    const char* entries;
    bool ok;
    double x1, x2;
  } cases[] = {
      {"/BBox [5 0 20 30]", true, 5, 20},
      {"/BBox [5 0 20 30 40]", true, 5, 20},
      {"/BBox [5 0 11 0 R 30]", true, 5, 7},  // an element by reference
      {"/BBox [5 0 20]", false, 0, 0},
      {"/BBox [5 0 /x 30]", false, 0, 0},
      {"/BBox [5 0 null 30]", false, 0, 0},
      {"/BBox (5 0 20 30)", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    CatalogDoc doc;
    doc.Stream(10, std::string("/Type /XObject /Subtype /Form ") + c.entries, "");
    // Object 11 is the target of the one row that uses a reference: its third element resolves to
    // 7, which is the expected x2. The other rows ignore it.
    doc.Object(11, "7");
    doc.Open();
    const FormXObj form(doc.Get(10));
    Rect box(9, 9, 9, 9);
    // Starting from the opposite of the expected result means that a call which throws before
    // assigning also fails the check on ok.
    bool ok = !c.ok;
    EXPECT_EQ(kNoException, ThrownMessage([&] { ok = form.ReadBBox(box); }));
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(box.x1, c.x1);
    EXPECT_EQ(box.x2, c.x2);
  }
  // A form with no object behind it behaves like one without a /BBox: the result is false and the
  // box is zeroed rather than left at 9.
  Rect box(9, 9, 9, 9);
  EXPECT_FALSE(FormXObj().ReadBBox(box));
  EXPECT_EQ(box.x1, 0);
}

// The two flags are in-out parameters: the caller's values act as defaults and are replaced only
// by boolean entries of a transparency group. With /S /Luminosity both entries say false, yet both
// flags stay true and the call returns false.
TEST(FormXObjTest, GroupAttributes) {
  struct Case {
    const char* entries;
    bool result;
    bool isolated, knockout;  // both start out true
  } cases[] = {
      {"/Group << /S /Transparency /I false /K false >>", true, false, false},
      {"/Group << /S /Transparency /I false >>", true, false, true},
      {"/Group << /S /Transparency /I 0 /K (x) >>", true, true, true},  // not booleans: untouched
      {"/Group << /S /Luminosity /I false /K false >>", false, true, true},
      {"/Group [/Transparency]", false, true, true},
      {"", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Form f(c.entries);
    bool isolated = true, knockout = true;
    EXPECT_EQ(f.form.GetGroupAttributes(isolated, knockout), c.result);
    EXPECT_EQ(isolated, c.isolated);
    EXPECT_EQ(knockout, c.knockout);
  }
}

class FormGroupSpaceOff : public ColorManagementOff {};
class FormGroupSpaceOn : public ColorManagementOn {};

// Without an engine, a missing group or a missing /CS yields DeviceCMYK as the group space, while
// the kind is simply the caller's argument handed back. Even a DeviceRGB group returns the 7 that
// was passed in.
TEST_F(FormGroupSpaceOff, SpaceAndKindWithoutEngine) {
  EXPECT_EQ(Form("").form.GetGroupColorSpace().GetType(), ColorSpace::e_device_cmyk);
  EXPECT_EQ(Form("/Group << /S /Transparency >>").form.GetGroupColorSpace().GetType(), ColorSpace::e_device_cmyk);
  EXPECT_EQ(Form("/Group << /S /Transparency /CS /DeviceGray >>").form.GetGroupColorSpace().GetType(),
            ColorSpace::e_device_gray);
  EXPECT_EQ(Form("").form.GetGroupColorKind(7), 7);
  EXPECT_EQ(Form("/Group << /S /Transparency /CS /DeviceRGB >>").form.GetGroupColorKind(7), 7);
  // This group has no /S entry, and its /CS is still looked up: an unknown name throws instead of
  // falling back to DeviceCMYK.
  EXPECT_EQ(ThrownMessage([] { Form("/Group << /CS /NoSuchSpace >>").form.GetGroupColorSpace(); }),
            "Unknown color space.");
}

TEST_F(FormGroupSpaceOn, KindWithEngine) {
  // Without an engine every row would return the fallback 7, so its presence is established before
  // the kinds are compared.
  ASSERT_NE(CMS::GetColorManagement(), nullptr);
  struct Case {
    const char* entries;
    Int32 kind;
  } cases[] = {
      {"/Group << /S /Transparency /CS /DeviceRGB >>", 4},
      {"/Group << /S /Transparency /CS /DeviceCMYK >>", 5},
      {"/Group << /S /Transparency /CS /DeviceGray >>", 7},
      {"/Group << /S /Transparency >>", 7},
      {"", 7},
  };
  // The argument 7 differs from both kinds the engine yields, 4 for RGB and 5 for CMYK, so a 7
  // shows that the fallback was returned. Gray takes that path, and so does a group without /CS.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    EXPECT_EQ(Form(c.entries).form.GetGroupColorKind(7), c.kind);
  }
}

// Blend kinds of a device space, a four-component and a three-component ICC
// space, with and without an engine and with either preference.
void ExpectBlendKinds(bool engine) {
  CatalogDoc doc;
  // The stream data is no ICC profile, so the expected kinds have to come from the dictionaries,
  // which differ in /N and /Alternate.
  doc.Object(10, "[/ICCBased 11 0 R]").Stream(11, "/N 4 /Alternate /DeviceCMYK", "not a profile");
  doc.Object(12, "[/ICCBased 13 0 R]").Stream(13, "/N 3 /Alternate /DeviceRGB", "not a profile");
  doc.Object(14, "/DeviceRGB");
  doc.Open();
  const ColorSpace icc4(doc.Get(10)), icc3(doc.Get(12)), rgb(doc.Get(14));
  // The space must stay an ICC space despite its unusable data; otherwise the rows below would be
  // testing a device space instead.
  ASSERT_EQ(icc4.GetType(), ColorSpace::e_icc);
  struct Case {
    const ColorSpace* cs;
    Int32 with_engine;  // either preference
  } cases[] = {{&icc4, 5}, {&icc3, 4}, {&rgb, 4}};
  // With an engine the space decides and the preference is ignored: the four-component space gives
  // 5 for both arguments. Without one the preference alone decides, false giving 4 and true giving
  // 5, whatever the space.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cs->GetComponentNum());
    EXPECT_EQ(c.cs->GetBlendKind(false), engine ? c.with_engine : 4);
    EXPECT_EQ(c.cs->GetBlendKind(true), engine ? c.with_engine : 5);
  }
  // Gray and an empty space follow the preference in both modes, so these checks don't depend on
  // the engine argument.
  const ColorSpace gray = ColorSpace::CreateDeviceGray();
  EXPECT_EQ(gray.GetBlendKind(true), 5);
  EXPECT_EQ(gray.GetBlendKind(false), 4);
  EXPECT_EQ(ColorSpace().GetBlendKind(true), 5);
}

TEST_F(FormGroupSpaceOff, BlendKindWithoutEngine) { ExpectBlendKinds(false); }
TEST_F(FormGroupSpaceOn, BlendKindWithEngine) { ExpectBlendKinds(true); }

// A soft mask (object 10) whose group form is object 11.
struct Mask {
  // Members are destroyed in reverse order, so the mask goes before the document it was built
  // from. The pointer lets the mask be created after the document is opened.
  CatalogDoc doc;
  std::unique_ptr<SoftMask> mask;
  Mask(const std::string& mask_entries, const std::string& group_entries, const std::string& dict12 = "",
       const std::string& data12 = "") {
    doc.Object(10, "<< /Type /Mask /S /Luminosity /G 11 0 R " + mask_entries + " >>");
    // Object 12 is added only for tests that need one more stream, such as the function of a
    // DeviceN space.
    if (!dict12.empty()) doc.Stream(12, dict12, data12);
    doc.Stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + group_entries, "");
    doc.Open();
    mask = std::make_unique<SoftMask>(doc.Get(10));
  }
};

// The 9s show which components the call touches. A three-component space overwrites three and
// leaves the fourth at 9, while a false result leaves all four alone. A /BC that isn't an array
// counts as absent, but one of the wrong length still returns true.
TEST(SoftMaskAccessorsTest, BackdropColor) {
  struct Case {
    const char* mask_entries;
    const char* group_space;
    bool result;
    std::vector<double> want;  // leading components after the call
  } cases[] = {
      {"/BC [0.2 0.4 0.6]", "/DeviceRGB", true, {0.2, 0.4, 0.6, 9}},
      {"/BC [0.5]", "/DeviceRGB", true, {0, 0, 0, 9}},         // counts differ: the space's count of zeros
      {"/BC [0.1 0.2 0.3 0.4 0.5]", "/DeviceGray", true, {0}},  // grown to five, the rest unset
      {"/BC 0.5", "/DeviceRGB", false, {9, 9, 9, 9}},
      {"", "/DeviceRGB", false, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask_entries);
    Mask m(c.mask_entries, std::string("/Group << /S /Transparency /CS ") + c.group_space + " >>");
    ASSERT_TRUE(m.mask->IsValid());
    ColorPt color(9, 9, 9, 9);
    EXPECT_EQ(m.mask->GetBackdropColor(color), c.result);
    test::ExpectColor(color, c.want);
  }
  // Five components in a five-colorant space: all taken, on the heap.
  Mask wide("/BC [0.1 0.2 0.3 0.4 0.5]",
            "/Group << /S /Transparency /CS [/DeviceN [/A /B /C /D /E] /DeviceGray 12 0 R] >>",
            "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] /Range [0 1]", "{ pop pop pop pop }");
  // The tint program of object 12 pops four of its five inputs and leaves one value, matching the
  // single output that /Range declares for DeviceGray.
  ASSERT_TRUE(wide.mask->IsValid());
  ColorPt color;
  EXPECT_TRUE(wide.mask->GetBackdropColor(color));
  ASSERT_TRUE(color.UsesHeap());
  EXPECT_EQ(color.GetHeapCount(), 5);
  test::ExpectColor(color, {0.1, 0.2, 0.3, 0.4, 0.5});

  // The default that a form gives for a missing /CS doesn't apply here: a backdrop colour without
  // an explicit group space throws.
  Mask no_space("/BC [0.5]", "/Group << /S /Transparency >>");
  EXPECT_EQ(ThrownMessage([&] {
              ColorPt c;
              no_space.mask->GetBackdropColor(c);
            }),
            "NULL ColorSpace");
}

// The matrix comes from the group form, not from the mask dictionary, and its fifth and sixth
// entries land in m_h and m_v. Without a /TR the transfer function is null, so callers must test
// it before use.
TEST(SoftMaskAccessorsTest, MatrixAndTransferFunction) {
  Mask plain("", "/Group << /S /Transparency >>");
  EXPECT_TRUE(plain.mask->GetMatrix().IsIdentity());
  EXPECT_EQ(plain.mask->GetTransferFunction(), nullptr);
  Mask full("/TR /Identity", "/Group << /S /Transparency >> /Matrix [1 0 0 1 7 8]");
  EXPECT_EQ(full.mask->GetMatrix().m_h, 7);
  EXPECT_EQ(full.mask->GetMatrix().m_v, 8);
  ASSERT_NE(full.mask->GetTransferFunction(), nullptr);
  EXPECT_STREQ(full.mask->GetTransferFunction()->GetName(), "Identity");
}

// --- colour-space operators on the reader's graphics state ---

std::shared_ptr<SDF::Obj> NameObj(const char* name) {
  // The shared pointer is given ObjDeleter so that the object is released through it and not by a
  // plain delete.
  return std::shared_ptr<SDF::Obj>(new SDF::Name(name), SDF::ObjDeleter());
}

class ColorSpaceOperatorTest : public ColorManagementOff {};

TEST_F(ColorSpaceOperatorTest, SetsSpaceOperandAndInitialColour) {
  ElementBuilderImpl elem;
  elem.Reset(nullptr);
  GStateImpl& gs = *elem.CurrentGState();
  // A stroke colour of 0.5 makes the operator's reset to black visible. The change list is cleared
  // afterwards, so the flags checked below come from the operator and not from this setup.
  gs.SetStrokeColor(ColorPt(0.5));
  gs.ClearChangeList();
  const auto rgb = NameObj("DeviceRGB");
  SetStrokeColorSpace(elem, rgb);
  EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_device_rgb);
  EXPECT_EQ(gs.GetStrokeColor(), ColorPt(0, 0, 0));
  EXPECT_TRUE(gs.IsChanged(kStrokeColorSpace));
  EXPECT_TRUE(gs.IsChanged(kStrokeColor));
  EXPECT_FALSE(gs.IsChanged(kFillColorSpace));

  SetFillColorSpace(elem, NameObj("DeviceCMYK"));
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_cmyk);
  // The initial colour depends on the space: for CMYK it is black through the last component, not
  // all zeros as for RGB.
  EXPECT_EQ(gs.GetFillColor(), ColorPt(0, 0, 0, 1));
  EXPECT_TRUE(gs.IsChanged(kFillColorSpace));
  EXPECT_TRUE(gs.IsChanged(kFillColor));

  EXPECT_EQ(ThrownMessage([&] { SetFillColorSpace(elem, NameObj("Nonsense")); }), "Unknown color space.");
  // The failed lookup leaves the state as it was, so the fill space set before the exception is
  // still in force.
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_cmyk);
}

TEST_F(ColorSpaceOperatorTest, LockedColoursKeepTheSpace) {
  ElementBuilderImpl elem;
  elem.Reset(nullptr);
  GStateImpl& gs = *elem.CurrentGState();
  gs.ClearChangeList();
  // The lock makes the operator a silent no-op: no exception, no change flag, and the gray space
  // from the reset stays.
  gs.SetColorLock(true);
  SetFillColorSpace(elem, NameObj("DeviceRGB"));
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
  EXPECT_FALSE(gs.IsChanged(kFillColorSpace));
  EXPECT_FALSE(gs.IsChanged(kFillColor));
}

TEST_F(ColorSpaceOperatorTest, DefaultSpacesAreSubstituted) {
  CatalogDoc doc;
  doc.Object(10, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
  doc.Object(11, "[/Indexed /DeviceRGB 0 <FF0000>]");
  doc.Open();
  ElementBuilderImpl elem;
  elem.Reset(nullptr);
  const ColorSpace cal(doc.Get(10));
  // The default is registered for one device family only; it replaces DeviceRGB wherever an
  // operator selects it, directly or as a base space.
  elem.SetDefaultColorSpace(ColorSpace::e_device_rgb, cal, doc.Get(10));
  GStateImpl& gs = *elem.CurrentGState();

  SetFillColorSpace(elem, NameObj("DeviceRGB"));
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_cal_rgb);
  // One level down: the base of an Indexed space over DeviceRGB.
  // The document keeps the array; the state only shares it.
  std::shared_ptr<SDF::Obj> indexed(doc.Get(11), [](SDF::Obj*) {});
  SetStrokeColorSpace(elem, indexed);
  EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_indexed);
  EXPECT_EQ(gs.GetStrokeColorSpace().GetBaseColorSpace().GetType(), ColorSpace::e_cal_rgb);
  // Gray has no default here.
  SetFillColorSpace(elem, NameObj("DeviceGray"));
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
}

// A reset drops the default spaces of the content before it; resets
// without any leave the device spaces in place.
TEST_F(ColorSpaceOperatorTest, ResetDropsDefaultSpaces) {
  CatalogDoc doc;
  doc.Object(10, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
  doc.Open();
  ElementBuilderImpl elem;
  elem.Reset(nullptr);
  elem.SetDefaultColorSpace(ColorSpace::e_device_rgb, ColorSpace(doc.Get(10)), doc.Get(10));
  // Confirms that there is a default to drop; otherwise the first reset below would prove nothing.
  ASSERT_TRUE(elem.UsesDefaultColorSpaces());
  // Round 0 drops the CalRGB default, and rounds 1 and 2 reset a builder that has none. Each round
  // also selects DeviceRGB, to show that the operator no longer substitutes anything.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    elem.Reset(nullptr);
    EXPECT_FALSE(elem.UsesDefaultColorSpaces());
    for (const ColorSpace::Type family :
         {ColorSpace::e_device_gray, ColorSpace::e_device_rgb, ColorSpace::e_device_cmyk})
      EXPECT_EQ(elem.GetDefaultColorSpace(family).GetType(), family);
    SetFillColorSpace(elem, NameObj("DeviceRGB"));
    EXPECT_EQ(elem.CurrentGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
  }
}

TEST_F(ColorSpaceOperatorTest, SnapshotTakesBothColours) {
  GStateImpl gs;
  gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
  gs.SetFillColor(ColorPt(1, 0.5, 0));
  gs.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK());
  gs.SetStrokeColor(ColorPt(0, 0, 0.25, 1));
  ColorSnapshot snap;
  // Nonzero flags beforehand prove that taking the snapshot clears them.
  snap.m_flags[0] = snap.m_flags[1] = 7;
  TakeColorSnapshot(gs, snap);
  EXPECT_EQ(snap.m_flags[0], 0);
  EXPECT_EQ(snap.m_flags[1], 0);
  EXPECT_EQ(snap.m_fill_cs.GetType(), ColorSpace::e_device_rgb);
  EXPECT_EQ(snap.m_stroke_cs.GetType(), ColorSpace::e_device_cmyk);
  EXPECT_EQ(snap.m_fill, ColorPt(1, 0.5, 0));
  EXPECT_EQ(snap.m_stroke, ColorPt(0, 0, 0.25, 1));
  // A snapshot, not a view.
  gs.SetFillColor(ColorPt(0, 0, 0));
  EXPECT_EQ(snap.m_fill, ColorPt(1, 0.5, 0));
}

TEST_F(ColorSpaceOperatorTest, CopyColorSpaceToDoc) {
  CatalogDoc source, target;
  source.Object(10, "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]");
  source.Open();
  SDF::SDFDoc& dest = target.Open();

  const ColorSpace indexed(source.Get(10));
  const ColorSpace copied = CopyColorSpaceToDoc(indexed, dest);
  ASSERT_TRUE(copied.IsValid());
  // The copy is a new handle whose object belongs to the target document, even though it describes
  // the same space.
  EXPECT_FALSE(copied.IsSame(indexed));
  ASSERT_NE(copied.GetSDFObj(), nullptr);
  EXPECT_EQ(copied.GetSDFObj()->GetDoc(), &dest);
  EXPECT_EQ(copied.GetType(), ColorSpace::e_indexed);
  ColorPt base;
  // Index 1 selects the second palette entry, 00FF00, which reads as (0, 1, 0). This shows that
  // the lookup data was copied along with the array.
  copied.GetBaseColor(1, base);
  test::ExpectColor(base, {0, 1, 0});

  // Already in the target, from the device cache or empty: the same handle.
  EXPECT_TRUE(CopyColorSpaceToDoc(copied, dest).IsSame(copied));
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  EXPECT_TRUE(CopyColorSpaceToDoc(rgb, dest).IsSame(rgb));
  EXPECT_FALSE(CopyColorSpaceToDoc(ColorSpace(), dest).IsValid());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
