// Separation and DeviceN colour spaces: tint transforms, All and None,
// process-colour channel maps, colorant mixing and conformance findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "CMS/CMSBase.h"
#include "ColorTestSupport.h"
#include "PDF/Color/DeviceN.h"

namespace zel {
namespace PDF {
namespace {

using test::ExpectColor;
using test::ThrownMessage;
using test::OneSpace;

class ColorSpotTest : public test::ColorManagementOff {};

// Tint t to CMYK (0, t, 0, 0).
constexpr char kMagentaTint[] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";

// Object 11 is the tint transform; the tests supply it as the first extra object of OneSpace.
std::string Sep(const std::string& name, const std::string& alt = "/DeviceCMYK") {
  return "[/Separation /" + name + " " + alt + " 11 0 R]";
}

TEST_F(ColorSpotTest, SeparationThroughTheTintTransform) {
  OneSpace s(Sep("Spot"), {kMagentaTint});
  EXPECT_EQ(s.cs.GetType(), ColorSpace::e_separation);
  EXPECT_FALSE(s.cs.IsAll());
  EXPECT_FALSE(s.cs.IsNone());
  EXPECT_EQ(s.cs.GetAlternateColorSpace().GetType(), ColorSpace::e_device_cmyk);
  EXPECT_EQ(s.cs.GetTintFunction().GetOutputCardinality(), 4);
  ColorPt cmyk, rgb, want;
  // Tint 0.5 lies halfway between C0 and C1, which gives magenta 0.5.
  s.cs.Convert2CMYK(ColorPt(0.5), cmyk);
  ExpectColor(cmyk, {0, 0.5, 0, 0});
  s.cs.Convert2RGB(ColorPt(1), rgb);
  // The expected RGB comes from the device CMYK space itself, so the test checks the route through
  // the alternate space and not the CMYK formula.
  ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 1, 0, 0), want);
  ExpectColor(rgb, {want.Get(0), want.Get(1), want.Get(2)});
  ColorPt init(9, 9, 9, 9);
  // A Separation starts at full tint, 1.0.
  s.cs.InitColor(init);
  EXPECT_EQ(init.Get(0), 1.0);

  const Byte in[] = {0, 255};
  Byte out[6];
  // Byte 0 means no ink and gives white, byte 255 gives full magenta. The byte result is truncated
  // from the value of the single-colour conversion, and the green of pure magenta is 0.
  s.cs.Convert2RGB(in, 2, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 3), (std::vector<Byte>{255, 255, 255}));
  EXPECT_EQ(out[3], static_cast<Byte>(static_cast<int>(255 * want.Get(0))));
  EXPECT_EQ(out[4], 0);
}

// Rows of one-component samples (every value twice in a scattered order,
// runs of one value) and the same samples handed over one at a time convert
// as each sample does alone, to RGB and to CMYK, through a tint transform
// whose result differs for every sample; conversions kept for the space
// follow a change of colour engine and of alternate space.
TEST_F(ColorSpotTest, SeparationRowsConvertAsEachSampleAlone) {
  test::ColorDoc doc(0);
  // For tint t the program leaves t, t * t, 1 - 0.5 * t and 0.1; t = 0.4 gives (0.4, 0.16, 0.8,
  // 0.1). The first output alone already differs for every sample.
  doc.Object(10, Sep("Spot"))
      .Stream(11, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup dup mul 1 2 index 0.5 mul sub 0.1 }");
  doc.Open();
  struct Space {
    ColorSpace cs;
    // The space is dropped before the engine is switched off. Doing this in a destructor also
    // covers the early return of a failed ASSERT, so later tests do not inherit the managed
    // engine.
    ~Space() {
      cs = ColorSpace();
      CMS::SetColorManagement(CMS::e_disabled);
    }
  } s{ColorSpace(doc.Get(10))};
  std::vector<Byte> row;
  // Since 167 is odd, k * 167 modulo 256 visits every byte value once per round, in the order 0,
  // 167, 78 and so on. The second round starts at 31, so equal values lie far apart.
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 256; ++k) row.push_back(static_cast<Byte>((k * 167 + round * 31) % 256));
  // Nine equal samples in a row exercise runs; the row then has 2 * 256 + 9 = 521 samples.
  row.insert(row.end(), 9, 200);
  // Every step converts the row whole and sample by sample after a change.
  enum class Step { kPlain, kManaged, kUnmanagedAgain, kRgbAlternate };
  std::set<std::vector<Byte>> rgb_rows;
  // The order matters, since each step starts from the state the previous one left. One space is
  // used throughout, so results kept from an earlier step would show up as wrong bytes. The
  // alternate space is changed last because it is not set back.
  for (const Step step : {Step::kPlain, Step::kManaged, Step::kUnmanagedAgain, Step::kRgbAlternate}) {
    if (step == Step::kManaged) CMS::SetColorManagement(CMS::e_little_cms);
    if (step == Step::kUnmanagedAgain) CMS::SetColorManagement(CMS::e_disabled);
    if (step == Step::kRgbAlternate) s.cs.SetAlternateColorSpace(ColorSpace::CreateDeviceRGB());
    for (const bool one_at_a_time : {false, true})
    for (const bool rgb : {true, false}) {
      SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << (rgb ? ", RGB" : ", CMYK")
                                      << (one_at_a_time ? ", one at a time" : ""));
      const size_t comps = rgb ? 3 : 4;
      // One extra byte with a known value follows the output, and it must still be there after the
      // conversion.
      std::vector<Byte> out(row.size() * comps + 1, 0xA5);
      const auto convert = [&](const Byte* in, UInt32 n, Byte* to) {
        if (rgb)
          s.cs.Convert2RGB(in, n, to);
        else
          s.cs.Convert2CMYK(in, n, to);
      };
      // Calls with a single sample must give the same bytes as one call for the whole row.
      if (one_at_a_time)
        for (size_t i = 0; i < row.size(); ++i) convert(&row[i], 1, &out[i * comps]);
      else
        convert(row.data(), static_cast<UInt32>(row.size()), out.data());
      EXPECT_EQ(out.back(), 0xA5);
      std::set<std::vector<Byte>> distinct;
      for (size_t i = 0; i < row.size(); ++i) {
        // The reference is the conversion of a single colour point, worked out anew in each step
        // under the engine and alternate space then in force.
        ColorPt want;
        if (rgb)
          s.cs.Convert2RGB(ColorPt(row[i] / 255.0), want);
        else
          s.cs.Convert2CMYK(ColorPt(row[i] / 255.0), want);
        const std::vector<Byte> got(out.begin() + static_cast<std::ptrdiff_t>(i * comps),
                                    out.begin() + static_cast<std::ptrdiff_t>((i + 1) * comps));
        // A component is clamped to 0..1, scaled by 255 and truncated: 0.5 becomes 127, not 128.
        for (size_t k = 0; k < comps; ++k)
          ASSERT_EQ(got[k],
                    static_cast<Byte>(static_cast<int>(255.0 * std::clamp(want.Get(static_cast<Int32>(k)), 0.0, 1.0))))
              << "sample " << i << " value " << int(row[i]) << " component " << k;
        distinct.insert(got);
      }
      // This rules out agreement by a constant result. The bound is well below 256 because
      // truncation can make neighbouring samples equal.
      EXPECT_GT(distinct.size(), 100u);
      // The guard byte is removed so that only converted bytes are compared between the steps.
      out.pop_back();
      if (rgb && !one_at_a_time) rgb_rows.insert(out);
    }
  }
  // The engine and the alternate space changed the bytes.
  EXPECT_EQ(rgb_rows.size(), 3u);
}

TEST_F(ColorSpotTest, AllAndNone) {
  // The tint function has one output that reaches 5, far from the expected values, so any use of
  // it would show. All bypasses it: tint 0.3 becomes 0.3 of each ink, or 1 - 0.3 = 0.7 in gray and
  // RGB.
  OneSpace all(Sep("All"), {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [5] /N 1 >>"});
  EXPECT_TRUE(all.cs.IsAll());
  ColorPt p;
  all.cs.Convert2Gray(ColorPt(0.3), p);
  EXPECT_DOUBLE_EQ(p.Get(0), 0.7);
  all.cs.Convert2RGB(ColorPt(0.3), p);
  ExpectColor(p, {0.7, 0.7, 0.7});
  all.cs.Convert2CMYK(ColorPt(0.3), p);
  ExpectColor(p, {0.3, 0.3, 0.3, 0.3});

  OneSpace none(Sep("None"), {kMagentaTint});
  EXPECT_TRUE(none.cs.IsNone());
  none.cs.Convert2CMYK(ColorPt(1), p);  // still through the tint transform
  ExpectColor(p, {0, 1, 0, 0});
}

TEST_F(ColorSpotTest, SeparationChannelMaps) {
  struct Case {
    const char* name;
    int process;  // -1 for none
  } cases[] = {{"Magenta", 1}, {"Cyan", 0}, {"Black", 3}, {"Spot", -1}};
  // The two maps are inverse views. The CMYK map has four entries and holds 1 at the process
  // colour that the single channel feeds, so Magenta gives 0, 1, 0, 0. The channel map has one
  // entry, the zero-based process index, which is 1 for Magenta. A spot name has neither map, and
  // both pointers are null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneSpace s(Sep(c.name), {kMagentaTint});
    const Int32* map = s.cs.GetCmykChannelMap();
    const Int32* channel = s.cs.GetChannelCmykMap();
    if (c.process < 0) {
      EXPECT_EQ(map, nullptr);
      EXPECT_EQ(channel, nullptr);
      continue;
    }
    ASSERT_NE(map, nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(map[k], k == c.process ? 1 : 0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(*channel, c.process);
  }
  test::ColorDoc doc;
  // In a PDF name #20 stands for a space character, so this name differs from Cyan by a trailing
  // blank. Names have to match exactly.
  doc.Object(10, "[/Separation /Cyan#20 /DeviceCMYK 11 0 R]").Object(11, kMagentaTint);
  doc.Open();
  EXPECT_EQ(ColorSpace(doc.Get(10)).GetCmykChannelMap(), nullptr);  // "Cyan " is no process colour
}

TEST_F(ColorSpotTest, TintOutputsBeyondTheColourPoint) {
  // Six outputs into a four-component alternate: the extra ones are kept
  // out of the alternate's way.
  OneSpace s(Sep("Spot"), {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0 0 0] /C1 [1 0 0 0 1 1] /N 1 >>"});
  ColorPt cmyk;
  // At tint 1 the function gives (1, 0, 0, 0, 1, 1); the alternate space must see the first four
  // only.
  s.cs.Convert2CMYK(ColorPt(1), cmyk);
  ExpectColor(cmyk, {1, 0, 0, 0});
  // One output into RGB: the missing inputs read as 0.
  OneSpace narrow(Sep("Spot", "/DeviceRGB"), {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"});
  ColorPt rgb(9, 9, 9, 9);
  // The function supplies only red = 1. The 9s in the output point would reveal a green or blue
  // that was not written.
  narrow.cs.Convert2RGB(ColorPt(1), rgb);
  ExpectColor(rgb, {1, 0, 0});
}

TEST_F(ColorSpotTest, DeviceNConstruction) {
  // Builds an array of n numbered names, such as [ /S0 /S1], so that no name occurs twice.
  auto names = [](int n, const char* name) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += std::string(" /") + name + std::to_string(i);
    return s + "]";
  };
  // The limit is 32 channels: 33 are refused here and exactly 32 are accepted below.
  EXPECT_EQ(ThrownMessage([&] { OneSpace s("[/DeviceN " + names(33, "S") + " /DeviceGray 11 0 R]", {kMagentaTint}); }),
            "Corrupt DeviceN ColorSpace - too many channels");
  OneSpace ok("[/DeviceN " + names(32, "S") + " /DeviceGray 11 0 R]", {kMagentaTint});
  EXPECT_EQ(ok.cs.GetComponentNum(), 32);
  EXPECT_EQ(ThrownMessage([&] { OneSpace s("[/DeviceN [] /DeviceGray 11 0 R]", {kMagentaTint}); }),
            "Corrupt DeviceN ColorSpace - no channels");
  // A DeviceN space is None only if all its colorants are; a single Spot among them is enough to
  // make it an ordinary space.
  OneSpace none("[/DeviceN [/None /None] /DeviceCMYK 11 0 R]", {kMagentaTint});
  EXPECT_TRUE(none.cs.IsNone());
  OneSpace spot("[/DeviceN [/None /Spot] /DeviceCMYK 11 0 R]", {kMagentaTint});
  EXPECT_FALSE(spot.cs.IsNone());
  // DeviceN answers IsNone but refuses GetTintFunction and IsAll, although it is built with a tint
  // transform.
  EXPECT_EQ(ThrownMessage([&] { spot.cs.GetTintFunction(); }),
            "GetTintFunction() can't be applied to this type of color space.");
  EXPECT_EQ(ThrownMessage([&] { spot.cs.IsAll(); }), "IsAll() can't be applied to this type of color space.");
  ColorPt init(9, 9, 9, 9);
  spot.cs.InitColor(init);
  ExpectColor(init, {0, 9, 9, 9});
}

// A document with one DeviceN space as object 10. Object 11 is a tint program that passes its four
// inputs through unchanged, object 12 is the magenta tint for Separations inside the attributes,
// and object 13 is optional.
struct DeviceNDoc {
  test::ColorDoc doc;
  ColorSpace cs;
  DeviceNDoc(const std::string& names, const std::string& alt, const std::string& attributes,
             const std::string& extra = "", Int32 level = 0)
      : doc(level) {
    doc.Object(10, "[/DeviceN " + names + " " + alt + " 11 0 R " + attributes + "]");
    doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ }");
    doc.Object(12, kMagentaTint);
    if (!extra.empty()) doc.Object(13, extra);
    doc.Open();
    // The space can be bound only after the document is open. It is a member, so an exception from
    // this line leaves the constructor and reaches the caller, which the test of a broken colorant
    // relies on.
    cs = ColorSpace(doc.Get(10));
  }
  // The handle is released while the document it was built from still exists.
  ~DeviceNDoc() { cs = ColorSpace(); }
  // The cast to a reference throws if the space is not a DeviceN. The result is valid only while
  // cs holds the space.
  const Color::DeviceN& Impl() const { return dynamic_cast<const Color::DeviceN&>(*cs.GetImpl()); }
};

TEST_F(ColorSpotTest, DeviceNColorantRecords) {
  const std::string process = "[/Cyan /Magenta /Yellow /Black]";
  const std::string nchannel = "<< /Subtype /NChannel >>";
  struct Case {
    const char* name;
    std::string names, alt, attributes;
    size_t records;
  } cases[] = {
      {"NChannel process", process, "/DeviceCMYK", nchannel, 4},
      {"NChannel over RGB", process, "/DeviceRGB", nchannel, 0},
      {"no attributes", process, "/DeviceCMYK", "", 0},
      {"cyan and a described spot", "[/Cyan /Spot]", "/DeviceCMYK",
       "<< /Colorants << /Spot [/Separation /Spot /DeviceCMYK 12 0 R] >> >>", 2},
      {"undescribed spot", "[/Cyan /Spot]", "/DeviceCMYK",
       "<< /Colorants << /Other [/Separation /Other /DeviceCMYK 12 0 R] >> >>", 0},
      {"None is skipped", "[/None /Cyan]", "/DeviceCMYK", "<< /Colorants << >> >>", 1},
  };
  // Records exist only if the alternate is CMYK, attributes are present and every colorant is
  // understood, either as a process colour or through its Separation. One undescribed spot leaves
  // no records at all, not even for the Cyan beside it. None needs no description and gets no
  // record, so [/None /Cyan] has one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceNDoc d(c.names, c.alt, c.attributes);
    EXPECT_EQ(d.Impl().GetColorants().size(), c.records);
  }
  {
    // Full-tint equivalents: the process colour itself, and the spot's
    // separation at tint 1 (magenta), worked out when asked.
    DeviceNDoc d("[/Cyan /Spot]", "/DeviceCMYK",
                 "<< /Colorants << /Spot [/Separation /Spot /DeviceCMYK 12 0 R] >> >>");
    // The records belong to the space inside d, so the reference must not outlive this block.
    const auto& records = d.Impl().GetColorants();
    ASSERT_EQ(records.size(), 2u);
    const double want[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    for (int r = 0; r < 2; ++r) {
      // The spot's Separation runs the magenta tint at 1, which gives (0, 1, 0, 0); Cyan gives (1,
      // 0, 0, 0) without any function.
      const ColorPt got = records[r].FullTintCMYK();
      for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(got.Get(k), want[r][k]) << r << " " << k;
    }
  }
  // A broken Separation among the colorants fails the whole space.
  EXPECT_EQ(ThrownMessage([&] {
              DeviceNDoc d("[/Spot]", "/DeviceCMYK", "<< /Colorants << /Spot [/Separation /Spot /Foo 12 0 R] >> >>");
            }),
            "Unknown color space.");
}

TEST_F(ColorSpotTest, DeviceNMixing) {
  DeviceNDoc process("[/Cyan /Magenta /Yellow /Black]", "/DeviceCMYK", "<< /Subtype /NChannel >>");
  ColorPt cmyk;
  // Each process colorant contributes its own tint to its own component, so the mix returns the
  // input.
  process.cs.Convert2CMYK(ColorPt(0.2, 0.4, 0.6, 0.8), cmyk);
  ExpectColor(cmyk, {0.2, 0.4, 0.6, 0.8});

  // Same space with a solidity of 1 for Cyan. Gray and RGB then come out as 0 in the cases below,
  // even at tint 0, while CMYK keeps the other inks: magenta 0.5 survives and cyan is 0.
  const std::string solid = "<< /Subtype /NChannel /MixingHints << /Solidities << /Cyan 1 >> >> >>";
  DeviceNDoc opaque("[/Cyan /Magenta /Yellow /Black]", "/DeviceCMYK", solid);
  ColorPt gray, rgb;
  opaque.cs.Convert2Gray(ColorPt(0.5, 0, 0, 0), gray);
  EXPECT_EQ(gray.Get(0), 0.0);
  opaque.cs.Convert2RGB(ColorPt(0, 0, 0, 0), rgb);
  ExpectColor(rgb, {0, 0, 0});
  opaque.cs.Convert2CMYK(ColorPt(1, 0.5, 0, 0), cmyk);
  ExpectColor(cmyk, {0, 0.5, 0, 0});  // the solid colorant adds no ink

  // A spot described by its Separation mixes with the process colorant.
  DeviceNDoc spot("[/Cyan /Spot]", "/DeviceCMYK",
                  "<< /Colorants << /Spot [/Separation /Spot /DeviceCMYK 12 0 R] >> >>");
  // Cyan contributes (0.5, 0, 0, 0) and the spot at tint 1 contributes (0, 1, 0, 0); together they
  // give (0.5, 1, 0, 0).
  spot.cs.Convert2CMYK(ColorPt(0.5, 1), cmyk);
  ExpectColor(cmyk, {0.5, 1, 0, 0});
  spot.cs.Convert2CMYK(ColorPt(1, 1), cmyk);
  ExpectColor(cmyk, {1, 1, 0, 0});

  // Buffers: runs of equal pixels convert once.
  const Byte in[] = {255, 255, 255, 255, 0, 0, 7};
  Byte out[9];
  // The count is in bytes, not pixels: seven bytes at two components make three pixels, and the
  // odd last byte is ignored. The output has room for just three RGB pixels.
  spot.cs.Convert2RGB(in, 7, out);
  ColorPt want;
  spot.cs.Convert2RGB(ColorPt(1, 1), want);
  // The first two pixels are equal, so the second must repeat the bytes of the first, while the
  // third has no ink and must come out white.
  EXPECT_EQ(out[0], static_cast<Byte>(static_cast<int>(255 * want.Get(0))));
  EXPECT_EQ(std::vector<Byte>(out, out + 3), std::vector<Byte>(out + 3, out + 6));
  EXPECT_EQ(std::vector<Byte>(out + 6, out + 9), (std::vector<Byte>{255, 255, 255}));
}

TEST_F(ColorSpotTest, DeviceNThroughTheTintTransform) {
  // The program leaves the two inputs as cyan and magenta and adds yellow 0, black 0.
  test::ColorDoc doc;
  doc.Object(10, "[/DeviceN [/A /B] /DeviceCMYK 11 0 R]");
  doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }");
  doc.Open();
  // There are no attributes here, so no colorant records exist and the conversion runs the tint
  // program.
  ColorSpace cs(doc.Get(10));
  ColorPt cmyk;
  cs.Convert2CMYK(ColorPt(0.25, 0.75), cmyk);
  ExpectColor(cmyk, {0.25, 0.75, 0, 0});
  const Byte in[] = {255, 0, 255, 0, 0, 255};
  Byte out[12];
  // Six input bytes are three pixels of two components, and each becomes four CMYK bytes, hence
  // 12.
  cs.Convert2CMYK(in, 6, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 12), (std::vector<Byte>{255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0}));
}

TEST_F(ColorSpotTest, DeviceNComponentsBeyondTheColourPointReadAsZero) {
  // A colour set up by InitColor holds four components; a six-colorant
  // space reads the two it lacks as 0, through the tint transform and when
  // mixing.
  test::ColorDoc doc;
  // The program of object 11 receives A to F with F on top. Rolling six items by two brings E and
  // F below the others, four pops remove A to D, and two zeros complete the CMYK colour. The
  // result thus shows exactly the two components that a four-component point lacks.
  doc.Object(10, "[/DeviceN [/A /B /C /D /E /F] /DeviceCMYK 11 0 R]");
  // Outputs (E, F, 0, 0).
  doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
             "{ 6 2 roll pop pop pop pop 0 0 }");
  // Cyan and Magenta stand at positions five and six, beyond the four components of a point. A to
  // D are all described by the same Separation, whose full tint is pure yellow.
  doc.Object(12, "[/DeviceN [/A /B /C /D /Cyan /Magenta] /DeviceCMYK 11 0 R"
                 " << /Colorants << /A 13 0 R /B 13 0 R /C 13 0 R /D 13 0 R >> >>]");
  doc.Object(13, "[/Separation /A /DeviceCMYK 14 0 R]");
  doc.Object(14, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>");
  doc.Open();
  ColorSpace tint(doc.Get(10));
  ColorPt in(1, 1, 1, 1);
  tint.InitColor(in);
  // The output starts at 9 so that components left unwritten cannot pass as zeros.
  ColorPt cmyk(9, 9, 9, 9);
  tint.Convert2CMYK(in, cmyk);
  ExpectColor(cmyk, {0, 0, 0, 0});
  ColorSpace mixed(doc.Get(12));
  // Six records, four described spots and two process colours, confirm that this space mixes its
  // colorants and does not run the tint program.
  ASSERT_EQ(dynamic_cast<const Color::DeviceN&>(*mixed.GetImpl()).GetColorants().size(), 6u);
  // Only B is set, at 0.5, and it adds yellow 0.5. Cyan and Magenta must add nothing.
  mixed.Convert2CMYK(ColorPt(0, 0.5, 0, 0), cmyk);
  ExpectColor(cmyk, {0, 0, 0.5, 0});
}

TEST_F(ColorSpotTest, DeviceNChannelMaps) {
  DeviceNDoc d("[/Spot /Cyan /Magenta]", "/DeviceCMYK", "");
  std::vector<std::thread> threads;
  const Int32* maps[4] = {};
  // Four threads ask for the map at the same time, before any other call has requested it, and all
  // must receive the same pointer. Each thread writes its own slot, and i is captured by value
  // because the loop changes it.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { maps[i] = d.cs.GetCmykChannelMap(); });
  // All threads are joined before the slots are read.
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(maps[i], maps[0]);
  ASSERT_NE(maps[0], nullptr);
  // Entries are one-based channel positions in CMYK order, with 0 for a process colour the space
  // lacks: Cyan is channel 2, Magenta is channel 3, Yellow and Black are absent.
  EXPECT_EQ(std::vector<Int32>(maps[0], maps[0] + 4), (std::vector<Int32>{2, 3, 0, 0}));
  const Int32* channels = d.cs.GetChannelCmykMap();
  ASSERT_NE(channels, nullptr);
  // The reverse map has one entry per channel with the zero-based process index, and -1 for the
  // spot. The two maps count differently, so their values cannot be mixed.
  EXPECT_EQ(std::vector<Int32>(channels, channels + 3), (std::vector<Int32>{-1, 0, 1}));
  DeviceNDoc none("[/Spot]", "/DeviceCMYK", "");
  // Without any process colorant there is no map at all, as for a Separation.
  EXPECT_EQ(none.cs.GetCmykChannelMap(), nullptr);
  EXPECT_EQ(none.cs.GetChannelCmykMap(), nullptr);
}

TEST_F(ColorSpotTest, DeviceNConformanceFinding) {
  // Returns a name array with n spots and an attributes dictionary that describes each one by a
  // Separation on the tint of object 12, so no spot is left undescribed.
  auto colorants = [](int n) {
    std::string names = "[", dict = "<< /Colorants <<";
    for (int i = 0; i < n; ++i) {
      names += " /S" + std::to_string(i);
      dict += " /S" + std::to_string(i) + " [/Separation /S" + std::to_string(i) + " /DeviceCMYK 12 0 R]";
    }
    return std::make_pair(names + "]", dict + " >> >>");
  };
  struct Case {
    int colorants;
    Int32 level;
    bool finding;
  } cases[] = {{9, 1, true}, {8, 1, false}, {9, 3, false}, {9, 0, false}};
  // The finding needs both more than eight colorants and level 1: eight at level 1 pass, and nine
  // at level 3 or 0 are not reported.
  for (const Case& c : cases) {
    // The trace packs both values into one number, so 901 means nine colorants at level 1.
    SCOPED_TRACE(c.colorants * 100 + c.level);
    auto [names, attributes] = colorants(c.colorants);
    // The level has to be given when the document is made, since building the space is what
    // records the finding.
    DeviceNDoc d(names, "/DeviceCMYK", attributes, "", c.level);
    // A violation must be recorded exactly once, not once per colorant over the limit or per use.
    EXPECT_EQ(d.doc.Doc().GetFindings().count(11213), c.finding ? 1u : 0u);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
