#include "Common/CSSColorNames.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/CSSColorNamesData.h"
#include "RecordingSerializer.h"

namespace zel {
namespace {

using Common::LookupCSSColorName;

constexpr UInt32 Rgba(UInt32 r, UInt32 g, UInt32 b, UInt32 a) { return a << 24 | r << 16 | g << 8 | b; }

TEST(CSSColorNames, NamedColours) {
  struct Case {
    const char* name;
    UInt32 expected;
  };
  const Case cases[] = {
      {"aliceblue", Rgba(240, 248, 255, 255)},
      {"AliceBlue", Rgba(240, 248, 255, 255)},
      {"ALICEBLUE", Rgba(240, 248, 255, 255)},
      {"rebeccapurple", Rgba(102, 51, 153, 255)},
      {"mediumvioletred", Rgba(199, 21, 133, 255)},
      {"MediumVioletRed", Rgba(199, 21, 133, 255)},
      {"gray", Rgba(128, 128, 128, 255)},
      {"grey", Rgba(128, 128, 128, 255)},
      {"yellowgreen", Rgba(154, 205, 50, 255)},
      // 20 bytes: the lower-cased copy leaves the inline storage.
      {"lightgoldenrodyellow", Rgba(250, 250, 210, 255)},
      {"LightGoldenrodYellow", Rgba(250, 250, 210, 255)},
      {"white", Rgba(255, 255, 255, 255)},
      // The first and last names of the table.
      {"aliceblue", 0xFFF0F8FFu},
      {"yellowgreen", 0xFF9ACD32u},
      // Not in the table: opaque black, like black itself.
      {"black", 0xFF000000u},
      {"", 0xFF000000u},
      {" red", 0xFF000000u},
      {"red ", 0xFF000000u},
      {"transparent", 0xFF000000u},
      {"currentcolor", 0xFF000000u},
      {"notacolour", 0xFF000000u},
      {"zzzz", 0xFF000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupCSSColorName(c.name), c.expected) << c.name;
  // A zero byte inside the text is part of the name.
  EXPECT_EQ(LookupCSSColorName(StringRef("red\0x", 5)), 0xFF000000u);
  EXPECT_EQ(LookupCSSColorName(StringRef("red", 3)), Rgba(255, 0, 0, 255));
}

TEST(CSSColorNames, TableIsSortedAndComplete) {
  ASSERT_EQ(Common::kCSSColorNameCount, 148u);
  for (UInt32 i = 0; i < Common::kCSSColorNameCount; ++i) {
    const Common::CSSColorNameEntry& e = Common::kCSSColorNames[i];
    SCOPED_TRACE(e.name);
    if (i > 0) EXPECT_LT(std::string(Common::kCSSColorNames[i - 1].name), std::string(e.name));
    EXPECT_EQ(e.packed >> 24, 0xFFu);
    // Every entry is found through the upper-cased spelling too.
    std::string upper = e.name;
    for (char& ch : upper) ch = static_cast<char>(ch - 32);
    EXPECT_EQ(LookupCSSColorName(upper), e.packed);
  }
}

// Logs the 32-bit integer puts apart from the rest.
class IntRecorder : public testing_support::RecordingSerializer {
 public:
  using RecordingSerializer::PutInt32;
  Self& PutInt32(const StringRef& key, Int32 value) override {
    m_ints += key.ToStdString() + "=" + std::to_string(value) + ";";
    return *this;
  }
  std::string m_ints;
};

TEST(CSSColorNames, WriteColorChannelsOrder) {
  IntRecorder s;
  Common::WriteColorChannels(Rgba(255, 128, 0, 128), s);
  EXPECT_EQ(s.m_ints, "Red=255;Green=128;Blue=0;Alpha=128;");
  EXPECT_EQ(s.Calls(), "");
}

}  // namespace
}  // namespace zel
