// Colour spaces with transfer functions: the sampled tables, their use per
// component, the CMYK rule and the construction checks.
#include <gtest/gtest.h>

#include "ColorTestSupport.h"
#include "PDF/Color/ColorSpaceWithTransfer.h"
#include "SDF/Null.h"

namespace zel {
namespace PDF {
namespace {

using test::ExpectColor;
using test::ThrownMessage;

class ColorTransferTest : public test::ColorManagementOff {};

constexpr char kInvert[] = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
constexpr char kHalf[] = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>";
constexpr char kDouble[] = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [2] /N 1 >>";

// Colour spaces as objects 20.., transfer functions as 30.., wrapped with a
// fresh direct null as the key (never shared).
struct TransferDoc {
  test::ColorDoc doc;
  SDF::Null key;
  TransferDoc() {
    doc.Object(20, "/DeviceGray").Object(21, "/DeviceCMYK").Object(22, "/DeviceRGB");
    doc.Object(30, kInvert).Object(31, kHalf).Object(32, kDouble);
    doc.Object(33, "[30 0 R 30 0 R 30 0 R 31 0 R]").Object(34, "[30 0 R 31 0 R]").Object(35, "/Identity");
    doc.Object(36, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>");
    doc.Object(37, "[36 0 R]").Object(38, "[30 0 R 31 0 R 32 0 R 31 0 R]");
    doc.Open();
  }
  ColorSpace Make(int cs, int transfer) { return ColorSpace(doc.Get(cs), doc.Get(transfer), &key); }
};

TEST_F(ColorTransferTest, SingleFunctionMapsEveryComponent) {
  TransferDoc d;
  ColorSpace gray = d.Make(20, 30);
  EXPECT_EQ(gray.GetType(), ColorSpace::e_device_gray);
  EXPECT_EQ(gray.GetSDFObj(), &d.key);
  EXPECT_EQ(gray.GetDoc(), &d.doc.Doc());
  const Byte in[] = {0, 255};
  Byte out[8];
  gray.Convert2Gray(in, 2, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 2), (std::vector<Byte>{255, 0}));
  ColorPt p;
  gray.Convert2RGB(ColorPt(0.2), p);
  ExpectColor(p, {204 / 255.0, 204 / 255.0, 204 / 255.0}, 1e-12);

  // CMYK through the additive tables: 255 - T(255 - v) = 255 - v here.
  ColorSpace cmyk = d.Make(21, 30);
  const Byte black[] = {0, 0, 0, 255};
  cmyk.Convert2CMYK(black, 4, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 4), (std::vector<Byte>{255, 255, 255, 0}));
  cmyk.Convert2CMYK(ColorPt(0, 0, 0, 1), p);
  ExpectColor(p, {1, 1, 1, 0});

  // Two wrapped spaces of the same objects are never shared under a direct key.
  EXPECT_FALSE(d.Make(20, 30).IsSame(d.Make(20, 30)));
}

TEST_F(ColorTransferTest, FourFunctions) {
  TransferDoc d;
  ColorSpace gray = d.Make(20, 33);
  ColorPt p;
  gray.Convert2Gray(ColorPt(1), p);  // only the fourth (halving) function
  EXPECT_DOUBLE_EQ(p.Get(0), 128 * (1 / 255.0) * 255 / 255);
  gray.Convert2RGB(ColorPt(1), p);  // the first three (inverting)
  ExpectColor(p, {0, 0, 0});
  ColorSpace rgb = d.Make(22, 33);
  const Byte in[] = {255, 255, 255};
  Byte out[4];
  rgb.Convert2CMYK(in, 3, out);  // no ink becomes full ink; K is 255 - T3(255) = 255 - 128
  EXPECT_EQ(std::vector<Byte>(out, out + 4), (std::vector<Byte>{255, 255, 255, 127}));
}

// The buffer appliers: channel k of RGB triples and CMYK quadruples through
// table k, one table for all with one function; the subtractive form acts
// on complemented values, also across its 1024-byte chunks.
TEST_F(ColorTransferTest, BufferAppliers) {
  TransferDoc d;
  ColorSpace four = d.Make(22, 38);  // invert, half, double, half
  const auto* t = dynamic_cast<Color::ColorSpaceWithTransfer*>(four.GetImpl());
  ASSERT_NE(t, nullptr);
  std::vector<Byte> rgb(6, 100);
  t->ApplyTransferRGB(rgb.data(), rgb.size());
  EXPECT_EQ(rgb, (std::vector<Byte>{155, 50, 200, 155, 50, 200}));
  std::vector<Byte> cmyk(8, 100);
  t->ApplyTransferCMYK(cmyk.data(), cmyk.size());
  EXPECT_EQ(cmyk, (std::vector<Byte>{155, 50, 200, 50, 155, 50, 200, 50}));

  std::vector<Byte> sub(2052);
  for (std::size_t i = 0; i < sub.size(); ++i) sub[i] = static_cast<Byte>(i * 7);
  const std::vector<Byte> before = sub;
  t->ApplyTransferSubtractive(sub.data(), sub.size());
  for (std::size_t i = 0; i < sub.size(); ++i) {
    ASSERT_EQ(sub[i], 255 - t->TableAt(static_cast<Int32>(i & 3), static_cast<Byte>(255 - before[i]))) << i;
  }

  ColorSpace one = d.Make(22, 31);  // one halving function for every channel
  const auto* h = dynamic_cast<Color::ColorSpaceWithTransfer*>(one.GetImpl());
  ASSERT_NE(h, nullptr);
  std::vector<Byte> bytes{100, 200, 100, 200, 100};  // not whole triples
  h->ApplyTransferRGB(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, (std::vector<Byte>{50, 100, 50, 100, 50}));
  h->ApplyTransferCMYK(bytes.data(), 0);  // an empty buffer is left alone
  EXPECT_EQ(bytes[0], 50);
}

TEST_F(ColorTransferTest, IdentityKeepsResultsUpToRounding) {
  TransferDoc d;
  ColorSpace rgb = d.Make(22, 35);
  ColorPt p;
  rgb.Convert2RGB(ColorPt(0.5, 0.25, 1), p);
  ExpectColor(p, {128 / 255.0, 64 / 255.0, 1}, 1e-12);
  const Byte in[] = {1, 2, 3};
  Byte out[3];
  rgb.Convert2RGB(in, 3, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 3), (std::vector<Byte>{1, 2, 3}));
}

TEST_F(ColorTransferTest, OutOfRangeFunctionValuesSaturate) {
  TransferDoc d;
  ColorSpace doubled = d.Make(20, 32);
  auto* impl = dynamic_cast<Color::ColorSpaceWithTransfer*>(doubled.GetImpl());
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->TableAt(0, 100), 200);
  EXPECT_EQ(impl->TableAt(0, 200), 255);  // 2 × 200/255 would wrap as a byte
}

TEST_F(ColorTransferTest, ConstructionChecks) {
  TransferDoc d;
  SDF::Null null_transfer;
  struct Case {
    const char* name;
    SDF::Obj* transfer;
    const char* message;
  } cases[] = {
      {"null", &null_transfer, "Invalid transfer function object"},
      {"two functions", d.doc.Get(34), "Transfer function array must have 4 members"},
      {"three outputs", d.doc.Get(36), "Transfer function must have cardinality of 1"},
      {"three outputs in an array", d.doc.Get(37), "Transfer function must have cardinality of 1"},
      {"no function", d.doc.Get(20), "Unknown function type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(d.doc.Get(20), c.transfer, &d.key); }), c.message);
  }
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(d.doc.Get(20), nullptr, &d.key); }), "Invalid transfer function object");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
