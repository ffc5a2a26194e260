// ICCBased colour spaces: component counts and alternates, conversion
// through the embedded profile, fallbacks and conformance findings.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>

#include "CMS/CMSBase.h"
#include "ColorTestSupport.h"
#include "PDF/Color/ICC.h"

namespace zel {
namespace PDF {
namespace {

using test::ExpectColor;
using test::ThrownMessage;

// Takes over the handle and closes it, so callers must not use it again. The version is set first
// because it is stored in the saved header.
std::string ProfileBytes(cmsHPROFILE h, double version) {
  cmsSetProfileVersion(h, version);
  cmsUInt32Number size = 0;
  // With a null buffer Little CMS only reports the size needed; the second call then fills a
  // string of that length.
  cmsSaveProfileToMem(h, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  return bytes;
}

std::string SRGBBytes(double version = 2.1) { return ProfileBytes(cmsCreate_sRGBProfile(), version); }
// A Lab identity profile marked as a colour-space profile (Little CMS makes
// it abstract, which an ICCBased space does not use).
std::string LabBytes() {
  cmsHPROFILE h = cmsCreateLab4Profile(nullptr);
  cmsSetDeviceClass(h, cmsSigColorSpaceClass);
  return ProfileBytes(h, 4.3);
}

// An ICCBased space on a profile stream (object 11) with the given entries.
struct IccSpace {
  // doc is declared before cs because cs is built from an object inside it. The destructor lets go
  // of cs while doc is still alive.
  test::ColorDoc doc;
  ColorSpace cs;
  IccSpace(const std::string& entries, const std::string& profile, Int32 level = 0) : doc(level) {
    // Both objects must be added before Open, and Get is called only after it.
    doc.Object(10, "[/ICCBased 11 0 R]").Stream(11, entries, profile);
    doc.Open();
    cs = ColorSpace(doc.Get(10));
  }
  ~IccSpace() { cs = ColorSpace(); }
  // The cast is to a reference, so it throws if the space is not an ICC one instead of giving
  // null.
  Color::ICC& Impl() { return dynamic_cast<Color::ICC&>(*cs.GetImpl()); }
};

class ColorICCTest : public test::ColorManagementOn {};
class ColorICCNoEngineTest : public test::ColorManagementOff {};

TEST_F(ColorICCTest, ComponentCountsAndAlternates) {
  // N wins when it is present and is truncated, so 4.7 counts as 4. With no Alternate the count
  // picks the device space, and an Alternate whose component count is too small gives way to that
  // same choice.
  struct Case {
    const char* entries;
    bool real_profile;
    Int32 comps;
    ColorSpace::Type alt;
  } cases[] = {
      {"/N 3", false, 3, ColorSpace::e_device_rgb},
      {"/N 1", false, 1, ColorSpace::e_device_gray},
      {"/N 4.7", false, 4, ColorSpace::e_device_cmyk},
      {"", true, 3, ColorSpace::e_device_rgb},  // N from the profile header
      {"/N 4 /Alternate /DeviceCMYK", true, 4, ColorSpace::e_device_cmyk},
      {"/N 3 /Alternate /DeviceGray", false, 3, ColorSpace::e_device_rgb},  // too narrow: replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    IccSpace s(c.entries, c.real_profile ? SRGBBytes() : std::string("not a profile"));
    EXPECT_EQ(s.cs.GetType(), ColorSpace::e_icc);
    EXPECT_EQ(s.cs.GetComponentNum(), c.comps);
    EXPECT_EQ(s.cs.GetAlternateColorSpace().GetType(), c.alt);
  }
  // The message for a bad N depends on Alternate: alone, 2 cannot pick a device space and gets its
  // own message, while beside an Alternate it is reported as a malformed profile.
  struct Failure {
    const char* entries;
    const char* message;
  } failures[] = {
      {"/N 2", "N in ICC must be 1, 3, or 4"},
      {"", "ICCBased color profile is malformed"},  // no N and no profile header
      {"/N 40 /Alternate /DeviceRGB", "ICCBased color profile is malformed"},
      {"/N 2 /Alternate /DeviceRGB", "ICCBased color profile is malformed"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.entries);
    // The text is 50 bytes long, more than the 40 the header check needs, so its content and not
    // its length makes it fail.
    EXPECT_EQ(ThrownMessage([&] { IccSpace s(f.entries, "garbage that is long enough to hold a header......"); }),
              f.message);
  }
}

TEST_F(ColorICCTest, ConvertsThroughTheProfile) {
  IccSpace s("/N 3", SRGBBytes());
  ASSERT_NE(s.Impl().GetProfile(), nullptr);
  ASSERT_NE(s.Impl().GetRGBTransform(), nullptr);
  ColorPt rgb;
  s.cs.Convert2RGB(ColorPt(1, 0, 0), rgb);
  // The profile is sRGB, so red should come back almost unchanged; the tolerance leaves room for
  // the trip through the transform.
  ExpectColor(rgb, {1, 0, 0}, 0.02);
  const Byte in[] = {10, 200, 30, 99};
  Byte out[4] = {0, 0, 0, 0xEE};
  s.cs.Convert2RGB(in, 4, out);  // the fourth byte is no pixel
  // Green passes within two steps of its input for the same reason, and only the first three bytes
  // form a pixel.
  EXPECT_NEAR(out[1], 200, 2);
  EXPECT_EQ(out[3], 0xEE);
  ColorPt cmyk;
  s.cs.Convert2CMYK(ColorPt(0, 0, 0), cmyk);
  EXPECT_GT(cmyk.Get(3), 0.5);  // black needs black ink
  ColorPt gray;
  s.cs.Convert2Gray(ColorPt(1, 1, 1), gray);
  EXPECT_GT(gray.Get(0), 0.95);
}

// Two spaces whose streams hold the same profile share one transform per
// destination; a space of another profile has its own.
TEST_F(ColorICCTest, SpacesOfOneProfileShareTransforms) {
  // Objects 11 and 13 are separate streams with equal content, so sharing has to go by the profile
  // and not by the object number.
  test::ColorDoc doc;
  const std::string lab = LabBytes();
  doc.Object(10, "[/ICCBased 11 0 R]")
      .Stream(11, "/N 3", SRGBBytes())
      .Object(12, "[/ICCBased 13 0 R]")
      .Stream(13, "/N 3", SRGBBytes())
      .Object(14, "[/ICCBased 15 0 R]")
      .Stream(15, "/N 3", lab);
  doc.Open();
  ColorSpace first(doc.Get(10)), second(doc.Get(12)), third(doc.Get(14));
  auto& a = dynamic_cast<Color::ICC&>(*first.GetImpl());
  auto& b = dynamic_cast<Color::ICC&>(*second.GetImpl());
  auto& c = dynamic_cast<Color::ICC&>(*third.GetImpl());
  // Without this check the equalities below would also hold for two null pointers.
  ASSERT_NE(a.GetRGBTransform(), nullptr);
  EXPECT_EQ(a.GetRGBTransform(), b.GetRGBTransform());
  EXPECT_EQ(a.GetGrayTransform(), b.GetGrayTransform());
  // The destination is part of what tells transforms apart: one profile has one for RGB and
  // another for gray.
  EXPECT_NE(a.GetRGBTransform(), a.GetGrayTransform());
  EXPECT_NE(a.GetRGBTransform(), c.GetRGBTransform());
  // Each space still scales its own data: Lab colours are scaled, RGB not.
  ColorPt x, y;
  first.Convert2RGB(ColorPt(0.2, 0.6, 0.9), x);
  second.Convert2RGB(ColorPt(0.2, 0.6, 0.9), y);
  // The tolerance is zero because one shared transform and the same input must give identical
  // numbers.
  ExpectColor(y, {x.Get(0), x.Get(1), x.Get(2)}, 0);
  // L* = 100 lies far outside the 0..1 a transform takes, so white comes out only if this space
  // scales its own data.
  third.Convert2RGB(ColorPt(100, 0, 0), x);
  ExpectColor(x, {1, 1, 1}, 0.02);
}

TEST_F(ColorICCTest, FallsBackToTheAlternate) {
  // A garbage profile: DeviceRGB's results.
  IccSpace garbage("/N 3", "this is not an ICC profile");
  EXPECT_EQ(garbage.Impl().GetProfile(), nullptr);
  ColorPt got, want;
  garbage.cs.Convert2CMYK(ColorPt(1, 0.5, 0), got);
  // The expected values are taken from DeviceRGB itself, because under this fixture it may use an
  // engine transform and not the formula.
  ColorSpace::CreateDeviceRGB().Convert2CMYK(ColorPt(1, 0.5, 0), want);
  ExpectColor(got, {want.Get(0), want.Get(1), want.Get(2), want.Get(3)});
  garbage.cs.Convert2RGB(ColorPt(0.1, 0.2, 0.3), got);
  ExpectColor(got, {0.1, 0.2, 0.3});

  // An RGB profile under N 4: no transform, DeviceCMYK converts.
  IccSpace mismatch("/N 4 /Alternate /DeviceCMYK", SRGBBytes());
  // The profile has three channels but N says four, so no transform is made, although the profile
  // itself can be read.
  EXPECT_EQ(mismatch.Impl().GetRGBTransform(), nullptr);
  EXPECT_EQ(mismatch.Impl().GetCMYKTransform(), nullptr);
  mismatch.cs.Convert2RGB(ColorPt(0, 0, 0, 1), got);
  ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 0, 0, 1), want);
  ExpectColor(got, {want.Get(0), want.Get(1), want.Get(2)});
  mismatch.cs.Convert2CMYK(ColorPt(0.1, 0.2, 0.3, 0.4), got);
  // DeviceCMYK to CMYK is a plain copy, so the four inks come back as they were.
  ExpectColor(got, {0.1, 0.2, 0.3, 0.4});
}

TEST_F(ColorICCTest, DictionaryInPlaceOfTheStreamUsesItsAlternate) {
  test::ColorDoc doc;
  doc.Object(10, "[/ICCBased << /N 3 >>]")
      .Object(11, "[/ICCBased << /N 4 /Range [0 1 0 1 0 1 0.5 1] >>]")
      .Object(12, "[/ICCBased << /Alternate /DeviceGray >>]");
  doc.Open();
  ColorSpace rgb(doc.Get(10));
  EXPECT_EQ(rgb.GetComponentNum(), 3);
  // A dictionary has no stream data, hence no profile, and the space works through the alternate
  // that N selects.
  EXPECT_EQ(dynamic_cast<Color::ICC&>(*rgb.GetImpl()).GetProfile(), nullptr);
  ColorPt got;
  rgb.Convert2RGB(ColorPt(0.1, 0.2, 0.3), got);
  ExpectColor(got, {0.1, 0.2, 0.3});
  ColorSpace cmyk(doc.Get(11));
  EXPECT_EQ(cmyk.GetAlternateColorSpace().GetType(), ColorSpace::e_device_cmyk);
  std::vector<double> lows, ranges;
  cmyk.InitComponentRanges(lows, ranges);
  // Each pair in Range gives a low and a high end; the last pair is 0.5 1, so the fourth low is
  // 0.5.
  EXPECT_EQ(lows, (std::vector<double>{0, 0, 0, 0.5}));
  // Without N there is no profile header to read it from.
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(12)); }), "ICCBased color profile is malformed");
}

TEST_F(ColorICCTest, LabDataIsScaledForTheTransform) {
  IccSpace s("/N 3", LabBytes());
  CMS::ColorProfile* profile = s.Impl().GetProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetColorModel(), CMS::ColorProfile::e_lab);
  CMS::CMSBase* engine = CMS::GetColorManagement();
  std::unique_ptr<CMS::ColorTransform> direct = engine->CreateTransform(*profile, *engine->GetDefaultRGBProfile());
  ColorPt want, got;
  // These are the scaled forms of (50, 0, 0): L* is 50/100, and a* and b* are (0 + 128)/255, since
  // they run from -128 to 127.
  direct->TransformColor(ColorPt(0.5, 128 / 255.0, 128 / 255.0), want);
  s.cs.Convert2RGB(ColorPt(50, 0, 0), got);
  ExpectColor(got, {want.Get(0), want.Get(1), want.Get(2)});
  EXPECT_NEAR(got.Get(0), got.Get(2), 0.02);  // neutral stays neutral
}

TEST_F(ColorICCTest, RangesAndInitialColour) {
  // The profile is a single meaningless byte, so the ranges and the initial colour must come from
  // the dictionary alone.
  IccSpace s("/N 3 /Range [0 100 -128 127 -128 127]", "x");
  std::vector<double> lows, ranges;
  s.cs.InitComponentRanges(lows, ranges);
  EXPECT_EQ(lows, (std::vector<double>{0, -128, -128}));
  // These are widths, so -128..127 gives 127 + 128 = 255.
  EXPECT_EQ(ranges, (std::vector<double>{100, 255, 255}));
  ColorPt p(9, 9, 9, 9);
  s.cs.InitColor(p);
  // Only the three components of the space are set, and the fourth keeps its 9.
  ExpectColor(p, {0, 0, 0, 9});
}

TEST_F(ColorICCTest, ConformanceFindings) {
  // Finding 232 appears for a version 4 profile at level 1 but not at level 3, and for an
  // unreadable profile. A count mismatch gives 233 while the profile stays readable. At level 0
  // nothing is recorded, even for garbage.
  struct Case {
    const char* name;
    std::string profile;
    const char* entries;
    Int32 level;
    std::set<Int32> findings;
    bool usable;
  } cases[] = {
      {"v4 profile at PDF/A-1", SRGBBytes(4.3), "/N 3", 1, {232}, true},
      {"v4 profile at PDF/A-2", SRGBBytes(4.3), "/N 3", 3, {}, true},
      {"garbage", "nothing", "/N 3", 3, {232}, false},
      {"count mismatch", SRGBBytes(), "/N 4 /Alternate /DeviceCMYK", 3, {233}, true},
      {"no level", "nothing", "/N 3", 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IccSpace s(c.entries, c.profile, c.level);
    // Documents with a level read the profile at construction.
    EXPECT_EQ(s.doc.Doc().GetFindings(), c.findings);
    // GetProfile is called after the findings are compared, so it cannot be what produced them.
    EXPECT_EQ(s.Impl().GetProfile() != nullptr, c.usable);
  }
}

TEST_F(ColorICCNoEngineTest, WithoutEngineTheAlternateConverts) {
  // The stream holds a real profile, yet with no engine it is not loaded and DeviceGray, chosen by
  // N 1, converts.
  IccSpace s("/N 1", SRGBBytes());
  EXPECT_EQ(s.Impl().GetProfile(), nullptr);
  EXPECT_EQ(s.Impl().GetGrayTransform(), nullptr);
  ColorPt got;
  s.cs.Convert2RGB(ColorPt(0.25), got);
  ExpectColor(got, {0.25, 0.25, 0.25});
  const Byte in[] = {0, 255};
  Byte out[8];
  s.cs.Convert2CMYK(in, 2, out);
  // The bytes follow the plain gray rule: no colour inks, and K = 255 - gray.
  EXPECT_EQ(std::vector<Byte>(out, out + 8), (std::vector<Byte>{0, 0, 0, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

// A 128-byte profile header with the data colour space at 16 and the file
// signature at 36.
std::string ProfileHeader(const char* space, const char* signature = "acsp") {
  std::string h(128, '\0');
  // Exactly four characters are copied, so a short name such as "RGB " needs its trailing space.
  h.replace(16, 4, space, 4);
  h.replace(36, 4, signature, 4);
  return h;
}

TEST(ICCProfileHeader, ComponentCounts) {
  // The signature ends at byte 36 + 4 = 40, so 40 bytes are enough and 39 are not. Names are
  // matched with their case, which is why "rgb " fails, and a two-channel space is refused because
  // ICCBased allows 1, 3 or 4 components.
  struct Case {
    std::string data;
    Int32 comps;  // 0: malformed
  };
  const Case cases[] = {
      {ProfileHeader("GRAY"), 1},
      {ProfileHeader("RGB "), 3},
      {ProfileHeader("Lab "), 3},
      {ProfileHeader("YCbr"), 3},
      {ProfileHeader("3CLR"), 3},
      {ProfileHeader("CMYK"), 4},
      {ProfileHeader("4CLR"), 4},
      {ProfileHeader("2CLR"), 0},
      {ProfileHeader("rgb "), 0},
      {ProfileHeader("RGB ", "ascp"), 0},
      {ProfileHeader("RGB ").substr(0, 40), 3},
      // Shorter than the header fields it needs.
      {ProfileHeader("RGB ").substr(0, 39), 0},
      {ProfileHeader("RGB ").substr(0, 20), 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    test::ColorDoc doc;
    doc.Stream(11, "", c.data).Object(12, "<< /N 3 >>");
    doc.Open();
    // The label reads bytes 16 to 19, so data shorter than 20 bytes is labelled by its length;
    // substr would throw for a start past the end.
    SCOPED_TRACE(c.data.size() >= 20 ? c.data.substr(16, 4) : std::to_string(c.data.size()));
    if (c.comps > 0) {
      EXPECT_EQ(Color::ICC::NumCompsFromProfileHeader(doc.Get(11)), c.comps);
    } else {
      EXPECT_EQ(ThrownMessage([&] { Color::ICC::NumCompsFromProfileHeader(doc.Get(11)); }),
                "ICCBased color profile is malformed");
    }
  }
  // Not a stream at all.
  test::ColorDoc doc;
  // A dictionary with a valid N still fails, because this function reads the count only from
  // stream data.
  doc.Object(12, "<< /N 3 >>");
  doc.Open();
  EXPECT_EQ(ThrownMessage([&] { Color::ICC::NumCompsFromProfileHeader(doc.Get(12)); }),
            "ICCBased color profile is malformed");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
