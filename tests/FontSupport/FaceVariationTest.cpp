// Variable-font settings of a face: named instances and axis values, and
// how the library's face caches keep faces of different settings apart.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <span>
#include <string>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "tests/FontSupport/FontTestSupport.h"

using namespace zel;
using FontSupport::FontData;
using FontSupport::FontRequest;
using FT::FaceVariation;
using FT::FreeTypeFace;
using FT::FreeTypeLibrary;

namespace {

const UInt32 kWght = FaceVariation::Tag('w', 'g', 'h', 't');

// The fixture's box glyphs end at x = 450 by default; the weight axis moves
// the right side out by 100 units at its maximum, 900 (60 at Bold, 700).
long RightEdgeOfA(FreeTypeFace& face) {
  FT_Face f = face.GetFTFace();
  EXPECT_EQ(FT_Load_Glyph(f, FT_Get_Char_Index(f, 'A'), FT_LOAD_NO_SCALE), 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&f->glyph->outline, &box);
  return box.xMax;
}

FaceVariation Instance(UInt32 n) {
  FaceVariation v;
  v.named_instance = n;
  return v;
}

FaceVariation Axis(UInt32 tag, double value) {
  FaceVariation v;
  v.axes.push_back({tag, value});
  return v;
}

FontRequest Named(const char* family) {
  FontRequest r;
  r.SetFamilyName(family);
  return r;
}

}  // namespace

TEST(FaceVariation, NamedInstancesAndAxesSetTheOutlines) {
  FreeTypeLibrary lib;
  auto bytes = test::LoadBuffer(test::TestFontPath("variable-wght.ttf"));
  ASSERT_GT(bytes->Size(), 0u);
  struct Case {
    const char* label;
    FaceVariation variation;
    long right;
  };
  FaceVariation both = Instance(2);
  both.axes.push_back({kWght, 400});
  const Case cases[] = {
      {"no variation: the default outline", FaceVariation(), 450},
      {"instance 1 (Light) lies below the default", Instance(1), 450},
      {"instance 2 (Bold)", Instance(2), 510},
      {"axis at its maximum", Axis(kWght, 900), 550},
      {"axis value clamped to the maximum", Axis(kWght, 5000), 550},
      {"axis value clamped to the minimum", Axis(kWght, -50), 450},
      {"a tag the font lacks changes nothing", Axis(FaceVariation::Tag('w', 'd', 't', 'h'), 150), 450},
      {"axes apply after the named instance", both, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreeTypeFace face(&lib, bytes, FreeTypeFace::SizeAndResolution{64000, 72});
    ASSERT_TRUE(face.IsVariable());
    face.ApplyVariation(c.variation);
    EXPECT_EQ(RightEdgeOfA(face), c.right);
    EXPECT_EQ(face.GetVariation(), c.variation);
  }
  // The instance chosen by name through the face text agrees with the number.
  FontData bold_by_name("variable-wght.ttf");
  bold_by_name.SetSpec("0 Bold");
  FreeTypeFace named(&lib, bytes, bold_by_name, FreeTypeFace::SizeAndResolution{64000, 72});
  EXPECT_EQ(RightEdgeOfA(named), 510);

  // An instance the font does not have is refused and the face stays as it was.
  FreeTypeFace face(&lib, bytes, FreeTypeFace::SizeAndResolution{64000, 72});
  face.ApplyVariation(Instance(2));
  EXPECT_THROW(face.ApplyVariation(Instance(40)), FT::FreeTypeException);
  EXPECT_EQ(face.GetVariation(), Instance(2));
  EXPECT_EQ(RightEdgeOfA(face), 510);

  // A static font only remembers the setting.
  FreeTypeFace plain(&lib, test::LoadBuffer(test::TestFontPath("latin-only.ttf")),
                     FreeTypeFace::SizeAndResolution{64000, 72});
  EXPECT_FALSE(plain.IsVariable());
  plain.ApplyVariation(Axis(kWght, 900));
  EXPECT_EQ(RightEdgeOfA(plain), 450);
}

TEST(FaceVariation, TheFaceCacheKeepsSettingsApart) {
  FreeTypeLibrary lib;
  FontSupport::CachedFontProvider& cached = lib.GetCachedFontProvider();
  const FontData data{StringRef(test::TestFontPath("variable-wght.ttf"))};
  const FaceVariation bold = Instance(2);
  const FontRequest request = Named("LatinOnly");

  auto varied = cached.GetFaceForData(data, request, 64000, 72, nullptr, nullptr, &bold);
  ASSERT_TRUE(varied);
  EXPECT_EQ(RightEdgeOfA(*varied), 510);
  // The same setting is served by the live face; another setting, or none,
  // gets a face of its own on the same font data.
  EXPECT_EQ(cached.GetFaceForData(data, request, 64000, 72, nullptr, nullptr, &bold), varied);
  const FaceVariation heavy = Axis(kWght, 900);
  auto other = cached.GetFaceForData(data, Named("LatinOnly Heavy"), 64000, 72, nullptr, nullptr, &heavy);
  ASSERT_TRUE(other);
  EXPECT_NE(other, varied);
  EXPECT_EQ(RightEdgeOfA(*other), 550);
  auto plain = cached.GetFaceForData(data, Named("LatinOnly Plain"), 64000, 72, nullptr, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_NE(plain, varied);
  EXPECT_EQ(RightEdgeOfA(*plain), 450);
  // Asked without a source, the request's recorded answer includes its setting.
  EXPECT_EQ(cached.GetFace(request, 64000, 72), varied);
  EXPECT_EQ(cached.GetFace(Named("LatinOnly Plain"), 64000, 72), plain);
  // A copy at another resolution keeps the setting.
  auto copy = varied->CreateSharedCopy(lib, 96);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetVariation(), bold);
  EXPECT_EQ(RightEdgeOfA(*copy), 510);
  // A request that may reuse an equivalent request's face takes only a face
  // of the setting it asks for.
  const UInt32 a = 'A', b = 'B';
  FontRequest first = Named("LatinOnly Wide");
  first.SetCacheable(true);
  first.AddCoverage(std::span<const UInt32>(&a, 1));
  auto wide = cached.GetFaceForData(data, first, 64000, 72, nullptr, nullptr, &heavy);
  ASSERT_TRUE(wide);
  FontRequest reuse = Named("LatinOnly Wide");
  reuse.SetReuseCachedFamily(true);
  reuse.AddCoverage(std::span<const UInt32>(&b, 1));
  EXPECT_EQ(cached.GetFaceForData(data, reuse, 64000, 72, nullptr, nullptr, &heavy), wide);
  auto reused_bold = cached.GetFaceForData(data, reuse, 64000, 72, nullptr, nullptr, &bold);
  ASSERT_TRUE(reused_bold);
  EXPECT_EQ(reused_bold->GetVariation(), bold);
  // An instance the font lacks gives no face rather than the default one.
  const FaceVariation missing = Instance(40);
  EXPECT_FALSE(cached.GetFaceForData(data, Named("LatinOnly Missing"), 20 * 64, 72, nullptr, nullptr, &missing));
}
