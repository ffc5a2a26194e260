#include "SDF/SaslPrep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UString.h"
#include "SDF/StdSecurityHandler.h"

using zel::SDF::SaslPrep;

// The examples of RFC 4013 and the cases a password meets: mapped to
// nothing, mapped to a space, normalised, prohibited, bidi rules.
TEST(SaslPrep, MapsNormalisesAndRefuses) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {"", true, ""},
      {"SaSLprep", true, "SaSLprep"},
      {"S\xc2\xaaSL\xc2\xadprep", true, "SaSLprep"},  // ordinal a, soft hyphen
      {"I\xc2\xadX", true, "IX"},                     // soft hyphen: nothing
      {"user", true, "user"},
      {"USER", true, "USER"},                         // case is kept
      {"\xc2\xaa", true, "a"},
      {"\xe2\x85\xa8", true, "IX"},                   // roman numeral nine
      {"two\xc2\xa0words", true, "two words"},        // no-break space: space
      {"\x07", false, ""},                            // a control character
      {"\xd8\xa7\x31", false, ""},                    // right-to-left then a digit
      {"\xff\xfe", false, ""},                        // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out = "untouched";
    EXPECT_EQ(SaslPrep(c.in, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.out : "untouched");
  }
}

// Revisions 5 and 6 hash the prepared password; the older ones keep their
// PDFDocEncoding bytes, where SASLprep has no say.
TEST(SaslPrep, AppliesToTheNewestRevisionsOnly) {
  using zel::SDF::StdSecurityHandler;
  const zel::UString typed = zel::UString::FromUtf8StdString("S\xc2\xaaSL\xc2\xadprep");
  std::vector<zel::Byte> bytes;
  for (zel::Int32 revision : {5, 6}) {
    SCOPED_TRACE(revision);
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(revision, typed, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "SaSLprep");
  }
  ASSERT_TRUE(StdSecurityHandler::ProcessPassword(4, zel::UString::FromUtf8StdString("S\xc2\xaaSLprep"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "S\xaaSLprep");
  // A password the profile refuses is hashed as typed.
  ASSERT_TRUE(StdSecurityHandler::ProcessPassword(6, zel::UString::FromUtf8StdString("a\x07"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a\x07");
}
