/*
 * Opens small fonts and checks what a face reports about itself: names, format code, foundry, and
 * whether bold or italic must be synthesized for a request. The fixture loads a file into a shared
 * buffer and builds each face on one FreeType library that it owns. Foundry detection feeds back
 * into the names, since weight markers are cut only for one foundry.
 */
#include <gtest/gtest.h>

#include "FontSupport/FontFoundry.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontTestSupport.h"

namespace zel::FT {
namespace {

using FontSupport::FontRequest;

// Faces keep a pointer to the library member. They are locals of the test body and so are
// destroyed before the fixture, which keeps the library alive for as long as they need it.
class FaceNamesTest : public testing::Test {
 protected:
  std::unique_ptr<FreeTypeFace> Open(const std::string& path) {
    // The size is in 26.6 fixed point, so 12 * 64 is 12 points. At 72 dots per inch a point is one
    // pixel, giving 12 pixels per em.
    return std::make_unique<FreeTypeFace>(&library, test::LoadBuffer(path),
                                          FontSupport::FontData(StringRef(path.c_str())),
                                          FreeTypeFace::SizeAndResolution{12 * 64, 72});
  }
  std::unique_ptr<FreeTypeFace> OpenTest(const char* name) { return Open(test::TestFontPath(name)); }
  FreeTypeLibrary library;
};

TEST_F(FaceNamesTest, PostScriptNames) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {
      {"names-mac-and-win.ttf", "Foo-Bold"},  // the Macintosh record first, raw bytes
      {"names-win-only.ttf", "W\xC3\xAFn-Name"},  // UTF-16 converted to UTF-8
      {"names-none.ttf", "Foo-Regular"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(OpenTest(c.file)->GetPostScriptName(), c.name);
  }
}

TEST_F(FaceNamesTest, NamesAndNameTable) {
  const auto face = OpenTest("names-mac-and-win.ttf");
  EXPECT_EQ(face->GetFamilyName(), "Foo");
  EXPECT_EQ(face->GetStyleName(), "Bold");
  EXPECT_EQ(face->GetFullName(), "Foo Bold");
  std::vector<FreeTypeFace::SfntName> names;
  const UInt32 count = face->GetSfntNames(names);
  // The returned count may exceed the number of collected names, so loops must run over the vector
  // and not up to the count.
  EXPECT_GE(count, names.size());
  for (const auto& n : names) EXPECT_LE(n.name_id, 7);
  // The family comes from both the Macintosh and the Windows record.
  EXPECT_EQ(face->GetSfntNamesById(1), (std::vector<std::string>{"Foo", "Foo"}));
  EXPECT_EQ(face->GetSfntName(2), "Bold");
  // An absent name id gives an empty string, not an error.
  EXPECT_EQ(face->GetSfntName(99), "");
  EXPECT_EQ(face->GetVendorId(), "NONE");
}

// The code tells the outline formats apart: 1 for this TrueType font and 7 for the one with CFF
// outlines.
TEST_F(FaceNamesTest, FormatCodes) {
  EXPECT_EQ(OpenTest("names-none.ttf")->GetFormat(), 1);
  EXPECT_EQ(OpenTest("cff-outlines.otf")->GetFormat(), 7);
}

// Passing a buffer asks for the name without its weight marker, and without one the raw name comes
// back.
TEST_F(FaceNamesTest, MonotypeWeightMarkersAreCutWithABuffer) {
  const auto mono = OpenTest("monotype-w12.ttf");
  EXPECT_EQ(GetFontFoundry(*mono), kFoundryMonotype);  // the vendor tag wins over the notice
  std::string buffer;
  EXPECT_EQ(mono->GetFamilyName(&buffer), "Ming ");
  EXPECT_EQ(mono->GetFamilyName(), "Ming W12");
  std::string full;
  // Cutting "W12" leaves the space before it, and the full name adds another before the style,
  // hence two spaces.
  EXPECT_EQ(mono->GetFullName(&full), "Ming  Regular");

  const auto founder = OpenTest("founder-w12.ttf");
  EXPECT_EQ(GetFontFoundry(*founder), kFoundryFounder);  // the first name in the notice
  std::string untouched;
  EXPECT_EQ(founder->GetFamilyName(&untouched), "Ming W12");
  // Another foundry's name is returned uncut and the buffer is not written, so callers must use
  // the return value and not the buffer.
  EXPECT_TRUE(untouched.empty());
}

// A known vendor tag decides before the notice is read. With an unknown tag such as "ABCD", or
// none, the notice is searched without regard to case and the name that appears first wins.
TEST(FontFoundry, Classification) {
  struct Case {
    const char* vendor;
    const char* notice;
    Int32 foundry;
  } cases[] = {
      {"MONO", "Founder", kFoundryMonotype}, {"MS  ", "", kFoundryMicrosoft},
      {"GOOG", "", kFoundryGoogle},          {"LINO", "", kFoundryLinotype},
      {"SINO", "", kFoundrySinoType},        {"ABCD", "made by founder", kFoundryFounder},
      {"", "ZhongYi and Founder", kFoundryZhongYi},
      {"", "Founder and ZhongYi", kFoundryFounder},
      {"", "(c) GREATWALL", kFoundryGreatWall}, {"", "SinoType", kFoundrySinoType},
      {"", "", kFoundryUnknown},             {"XX", "Monotype", kFoundryUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + "/" + c.notice);
    EXPECT_EQ(ClassifyFontFoundry(c.vendor, c.notice), c.foundry);
  }
}

// Bold is synthesized when the face is clearly lighter than the request: a face of 800 needs it
// for black but not for bold. The regular face needs it for semibold but not for medium, and class
// 12 counts as the default weight, so it needs nothing.
TEST_F(FaceNamesTest, SyntheticBoldAndItalic) {
  struct Case {
    const char* file;
    UInt16 weight_class;
    bool needs;
  } cases[] = {
      {"weight-400-bold.ttf", FontRequest::kWeightBold, false},  // the style name says 700
      {"weight-800.ttf", FontRequest::kWeightBlack, true},
      {"weight-900.ttf", FontRequest::kWeightBlack, false},
      {"weight-800.ttf", FontRequest::kWeightBold, false},
      {"names-none.ttf", FontRequest::kWeightSemiBold, true},
      {"names-none.ttf", FontRequest::kWeightMedium, false},
      {"names-none.ttf", 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.weight_class));
    FontRequest r;
    r.SetWeightClass(c.weight_class);
    EXPECT_EQ(OpenTest(c.file)->NeedsSyntheticBold(r), c.needs);
  }
  FontRequest bold;
  bold.SetWeightClass(FontRequest::kWeightBold);
  // This switch overrides the comparison. The same face needs emboldening even for semibold in the
  // table above.
  bold.SetNoSyntheticBold(true);
  EXPECT_FALSE(OpenTest("names-none.ttf")->NeedsSyntheticBold(bold));
  EXPECT_EQ(OpenTest("weight-400-bold.ttf")->GetStyleNameWeight(), 700u);

  FontRequest italic;
  italic.SetWeight(FontRequest::kItalic);
  EXPECT_TRUE(OpenTest("names-none.ttf")->NeedsSyntheticItalic(italic));
  EXPECT_FALSE(OpenTest("names-none.ttf")->NeedsSyntheticItalic(FontRequest()));
}

TEST_F(FaceNamesTest, RequestsDescribeTheFace) {
  const auto face = OpenTest("names-mac-and-win.ttf");
  const FontRequest r = face->CreateRequest();
  EXPECT_EQ(r.GetFamilyName(), StringRef("Foo"));
  EXPECT_EQ(r.GetWeightClass(), FontRequest::kWeightBold);
  EXPECT_TRUE(r.GetCoverage().Contains('A'));
  EXPECT_FALSE(r.HasStyle(FontRequest::kMonospace));

  const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  // The package may not be installed, and the monospace check is then skipped without failing the
  // test.
  if (std::ifstream(mono).good()) {
    const auto dejavu = Open(mono);
    EXPECT_TRUE(dejavu->CreateRequest().HasStyle(FontRequest::kMonospace));
  }

  // The copy is a face of its own that keeps the names and the 72 dots per inch set in Open.
  const auto copy = face->CreateSharedCopy(library, 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetFamilyName(), "Foo");
  EXPECT_EQ(copy->GetResolution(), 72u);
}

}  // namespace
}  // namespace zel::FT
