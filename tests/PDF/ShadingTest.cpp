// The shading factory, the base operations, the handle and the shadings
// defined by a dictionary alone (function-based, axial, radial).
#include <gtest/gtest.h>

#include "PDF/Shading.h"
#include "ShadingTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using shdtest::ThrownMessage;
using shdtest::RampFunction;
using shdtest::ShadingDoc;

// One shading dictionary as object 10; objects 11 and up are extra.
struct OneShading {
  // Declared before sh and so destroyed after it: sh is built from object 10 of this document.
  ShadingDoc doc;
  Shading sh;
  // Wraps dict in << >> as object 10 and numbers the extras upwards, so extra[0] is 11 0 R and
  // extra[2] is 13 0 R. All objects must be added before Open(), and Get() comes after it.
  explicit OneShading(const std::string& dict, const std::vector<std::string>& extra = {}) {
    doc.Object(10, "<<" + dict + ">>");
    for (std::size_t i = 0; i < extra.size(); ++i) doc.Object(static_cast<int>(11 + i), extra[i]);
    doc.Open();
    sh = Shading(doc.Get(10));
  }
  // Lets the handle go while the document still stands.
  ~OneShading() { sh = Shading(); }
};

// Kinds 1 to 3 need a Function to be created. Kinds 4 to 7 get a plain dictionary with no mesh
// data, so creating them and asking their type must not read any.
TEST(ShadingTest, FactoryPicksTheKindByShadingType) {
  const std::string fn = " /ColorSpace /DeviceRGB /Function " + RampFunction(3);
  struct Case {
    std::string dict;
    Shading::Type type;
  } cases[] = {
      {"/ShadingType 1" + fn, Shd::ShadingImpl::e_function_shading},
      {"/ShadingType 2 /Coords [0 0 1 0]" + fn, Shd::ShadingImpl::e_axial_shading},
      {"/ShadingType 3 /Coords [0 0 0 1 0 1]" + fn, Shd::ShadingImpl::e_radial_shading},
      {"/ShadingType 4 /ColorSpace /DeviceRGB", Shd::ShadingImpl::e_free_gouraud_shading},
      {"/ShadingType 5 /ColorSpace /DeviceRGB", Shd::ShadingImpl::e_lattice_gouraud_shading},
      {"/ShadingType 6 /ColorSpace /DeviceRGB", Shd::ShadingImpl::e_coons_shading},
      {"/ShadingType 7 /ColorSpace /DeviceRGB", Shd::ShadingImpl::e_tensor_shading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    OneShading s(c.dict);
    EXPECT_EQ(s.sh.GetType(), c.type);
  }
  // 0 and 8 lie just outside the range, and 2.5 would pass as axial if it were cut to 2. None of
  // these dictionaries has a Function, so the expected message also shows that the type is checked
  // before other keys are required.
  for (const char* bad : {"/ShadingType 8", "/ShadingType 0", "/ShadingType 2.5"}) {
    SCOPED_TRACE(bad);
    ShadingDoc doc;
    doc.Object(10, std::string("<<") + bad + ">>");
    doc.Open();
    EXPECT_EQ(ThrownMessage([&] { Shading s(doc.Get(10)); }), "Unknown shading type.");
  }
  // A missing type is reported as a missing key, not as an unknown type.
  ShadingDoc doc;
  doc.Object(10, "<< /ColorSpace /DeviceRGB >>");
  doc.Open();
  EXPECT_EQ(ThrownMessage([&] { Shading s(doc.Get(10)); }), "The dictionary does not contain required key: ShadingType");
}

// One handle class offers the operations of all kinds, so a call that does not fit the kind must
// throw with its own name instead of returning made-up values.
TEST(ShadingTest, OperationsOfOtherKindsThrowTheirNames) {
  OneShading radial("/ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 0 1] /Function " + RampFunction(3));
  // Only there to fill the output arguments: the calls are expected to throw, so the values are
  // never read.
  double a, b, c, d;
  // The form with four numbers belongs to axial shadings; a radial one answers the form with six.
  EXPECT_EQ(ThrownMessage([&] { radial.sh.GetCoords(a, b, c, d); }), "GetCoords() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { radial.sh.GetDomain(a, b, c, d); }), "GetDomain() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { radial.sh.GetMatrix(); }), "GetMatrix() can't be applied to this shading type");
  // GetColor has a form for a point (x, y) and one for a parameter t. Each kind refuses the
  // other's form, and both refusals carry the same name.
  EXPECT_EQ(ThrownMessage([&] { radial.sh.GetColor(0.5, 0.5); }), "GetColor() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { radial.sh.GetGouraudMesh(); }), "GetGouraudMesh() can't be applied to this shading type");
  std::vector<Shd::GouraudMesh> meshes;
  EXPECT_EQ(ThrownMessage([&] { radial.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Shd::MeshClip(), false, 1); }),
            "GetGouraudMeshes() can't be applied to this shading type");

  // Without C0 and C1 a type 2 function has one output, which fits DeviceGray. It is never
  // evaluated here, so it only has to get the shading created.
  OneShading fn("/ShadingType 1 /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /N 1 >>");
  EXPECT_EQ(ThrownMessage([&] { fn.sh.GetParamStart(); }), "GetParamStart() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { fn.sh.GetParamEnd(); }), "GetParamEnd() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { fn.sh.IsExtendStart(); }), "IsExtendStart() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { fn.sh.IsExtendEnd(); }), "IsExtendEnd() can't be applied to this shading type");
  EXPECT_EQ(ThrownMessage([&] { fn.sh.GetColor(0.5); }), "GetColor() can't be applied to this shading type");
  // A default handle has no implementation behind it; the call must throw rather than follow a
  // null pointer.
  EXPECT_EQ(ThrownMessage([&] { Shading().GetType(); }), "Operation on invalid object");
}

TEST(ShadingTest, BaseEntriesAndBackground) {
  OneShading plain("/ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Function " + RampFunction(4));
  EXPECT_FALSE(plain.sh.HasBBox());
  EXPECT_FALSE(plain.sh.HasBackground());
  EXPECT_FALSE(plain.sh.GetAntialias());
  // A missing BBox gives a rectangle of zeros and no exception, so HasBBox() is the way to tell it
  // from a real [0 0 0 0].
  const Rect zero = plain.sh.GetBBox();
  EXPECT_EQ(zero.x1, 0);
  EXPECT_EQ(zero.y2, 0);
  // A missing Background likewise gives 0 for each of the four CMYK components.
  const ColorPt none = plain.sh.GetBackground();
  for (Int32 i = 0; i < 4; ++i) EXPECT_EQ(none.Get(i), 0);

  OneShading full("/ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /BBox [1 2 30 40] /AntiAlias true"
                  " /Background [0.1 0.2 0.3 0.4] /Function " +
                  RampFunction(4));
  EXPECT_TRUE(full.sh.HasBBox());
  EXPECT_TRUE(full.sh.GetAntialias());
  const Rect box = full.sh.GetBBox();
  // First and last number of [1 2 30 40], which pins the order x1 y1 x2 y2.
  EXPECT_EQ(box.x1, 1);
  EXPECT_EQ(box.y2, 40);
  const ColorPt bg = full.sh.GetBackground();
  EXPECT_DOUBLE_EQ(bg.Get(3), 0.4);

  // Three numbers for a space of four components. The shading is still created; the mismatch shows
  // only when the background is read.
  OneShading bad("/ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Background [1 0 0] /Function " +
                 RampFunction(4));
  EXPECT_EQ(ThrownMessage([&] { bad.sh.GetBackground(); }), "Invalid background color in shading dictionary");
  EXPECT_EQ(shdtest::ThrownCondition([&] { bad.sh.GetBackground(); }),
            "num_components == GetBaseColorSpace().GetComponentNum()");

  // The colour space is not required at creation either, only when it is asked for.
  OneShading no_cs("/ShadingType 2 /Coords [0 0 1 0] /Function " + RampFunction(4));
  EXPECT_EQ(ThrownMessage([&] { no_cs.sh.GetBaseColorSpace(); }),
            "The dictionary does not contain required key: ColorSpace");
  // A colour space set on the shading wins over the dictionary's.
  no_cs.sh.SetColorSpace(ColorSpace::CreateDeviceGray());
  EXPECT_EQ(no_cs.sh.GetBaseColorSpace().GetType(), ColorSpace::e_device_gray);
}

TEST(ShadingTest, HandlesShareOneImplementationPerObject) {
  ShadingDoc doc;
  doc.Object(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + RampFunction(3) + " >>");
  doc.Object(11, "[/Indexed /DeviceRGB 0 <FF0000>]");
  doc.Open();
  Shading a(doc.Get(10));
  // Made while a is still alive, so both handles stand for object 10 at the same time.
  Shading b(doc.Get(10));
  EXPECT_TRUE(a.IsSame(b));
  EXPECT_TRUE(Shading(a).IsSame(a));
  EXPECT_FALSE(Shading(nullptr).IsValid());

  // cs stays alive through both checks: object 11 is already in use as a colour space, and asking
  // for a shading on it must fail instead of handing out an implementation of another kind.
  ColorSpace cs(doc.Get(11));
  EXPECT_EQ(ThrownMessage([&] { Shading s(doc.Get(11)); }), "Corrupt SH");
  EXPECT_EQ(shdtest::ThrownCondition([&] { Shading s(doc.Get(11)); }), "v");
}

TEST(ShadingTest, AxialAndRadialGeometryAndColours) {
  OneShading axial("/ShadingType 2 /ColorSpace /DeviceRGB /Coords [1 2 3 4] /Function " + RampFunction(3));
  // With no Domain and no Extend, t runs from 0 to 1 and neither end is extended.
  EXPECT_EQ(axial.sh.GetParamStart(), 0);
  EXPECT_EQ(axial.sh.GetParamEnd(), 1);
  EXPECT_FALSE(axial.sh.IsExtendStart());
  EXPECT_FALSE(axial.sh.IsExtendEnd());
  double x0, y0, x1, y1;
  axial.sh.GetCoords(x0, y0, x1, y1);
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(y1, 4);
  // t is handed on as given; the function clips to its own domain.
  const ColorPt beyond = axial.sh.GetColor(2.0);
  // The ramp's domain ends at 1, so t = 2 is evaluated at 1 and gives 1; unclipped, the straight
  // line would give 2.
  EXPECT_DOUBLE_EQ(beyond.Get(0), 1.0);
  EXPECT_DOUBLE_EQ(axial.sh.GetColor(0.25).Get(2), 0.25);

  // One function per colour component; the three references resolve to the extra objects. The
  // second ramp falls from 1 to 0, so a mix-up of the components would show.
  OneShading radial("/ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 5 5 9] /Domain [0.2 0.8]"
                    " /Extend [true false] /Function [11 0 R 12 0 R 13 0 R]",
                    {RampFunction(1), "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>", RampFunction(1)});
  EXPECT_DOUBLE_EQ(radial.sh.GetParamStart(), 0.2);
  EXPECT_DOUBLE_EQ(radial.sh.GetParamEnd(), 0.8);
  EXPECT_TRUE(radial.sh.IsExtendStart());
  EXPECT_FALSE(radial.sh.IsExtendEnd());
  double c[6];
  radial.sh.GetCoords(c[0], c[1], c[2], c[3], c[4], c[5]);
  // The order is x0 y0 r0 x1 y1 r1, so places 2 and 5 are the radii.
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(c[5], 9);
  // All three functions get the same t: 0.25, 1 - 0.25 = 0.75 and 0.25. t is not rescaled over the
  // Domain, which would turn 0.25 into (0.25 - 0.2) / 0.6, about 0.083.
  const ColorPt col = radial.sh.GetColor(0.25);
  EXPECT_DOUBLE_EQ(col.Get(0), 0.25);
  EXPECT_DOUBLE_EQ(col.Get(1), 0.75);
  EXPECT_DOUBLE_EQ(col.Get(2), 0.25);

  ShadingDoc doc;
  doc.Object(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>");
  doc.Object(11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Function " + RampFunction(1) + " >>");
  doc.Open();
  // Function is needed at creation, while Coords is looked up only when the coordinates are asked
  // for, so object 11 still gives a shading.
  EXPECT_EQ(ThrownMessage([&] { Shading s(doc.Get(10)); }), "The dictionary does not contain required key: Function");
  Shading no_coords(doc.Get(11));
  EXPECT_EQ(ThrownMessage([&] { no_coords.GetCoords(x0, y0, x1, y1); }),
            "The dictionary does not contain required key: Coords");
}

// An array entry with more than one output would write past its component.
TEST(ShadingTest, FunctionArraysNeedOneOutputEach) {
  // The array has the right number of functions for DeviceRGB, but the first has three outputs,
  // making five values for three components.
  ShadingDoc doc;
  doc.Object(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [" + RampFunction(3) + " " +
                     RampFunction(1) + " " + RampFunction(1) + "] >>");
  doc.Open();
  // Must be caught at creation, before a colour can be computed.
  EXPECT_EQ(ThrownMessage([&] { Shading s(doc.Get(10)); }),
            "Each function of a shading's Function array must have one output");
}

TEST(ShadingTest, FunctionBasedDomainMatrixAndColour) {
  ShadingDoc doc;
  // For inputs 0.2 and 0.6 the program copies both, adds the copies to 0.8 and halves that to 0.4,
  // leaving 0.2 0.6 0.4: x, y and their mean. Three distinct values show that both inputs arrive,
  // and in order.
  doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }");
  doc.Object(10, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 11 0 R >>");
  doc.Object(12, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [1 2 3 4] /Matrix [2 0 0 2 5 6]"
                 " /Function 11 0 R >>");
  doc.Open();
  Shading plain(doc.Get(10));
  double d[4];
  // The default is the unit square. The order is that of the dictionary: both limits of x, then
  // both limits of y.
  plain.GetDomain(d[0], d[1], d[2], d[3]);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[2], 0);
  EXPECT_EQ(d[3], 1);
  EXPECT_TRUE(plain.GetMatrix().IsIdentity());
  const ColorPt c = plain.GetColor(0.2, 0.6);
  EXPECT_DOUBLE_EQ(c.Get(0), 0.2);
  EXPECT_DOUBLE_EQ(c.Get(1), 0.6);
  // The mean went through an addition and a division, so it is compared with a tolerance.
  EXPECT_NEAR(c.Get(2), 0.4, 1e-12);

  Shading placed(doc.Get(12));
  placed.GetDomain(d[0], d[1], d[2], d[3]);
  EXPECT_EQ(d[3], 4);
  // The six numbers are kept in the dictionary's order: doubled, then moved by (5, 6), so the
  // point (1, 1) goes to (7, 8).
  EXPECT_EQ(placed.GetMatrix(), Common::Matrix2D(2, 0, 0, 2, 5, 6));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
