#include <gtest/gtest.h>

#include <string>

#include "Common/UString.h"
#include "converter/XmlText.h"

using namespace zel;

TEST(XmlText, EscapesMarkupAndDropsWhatXmlForbids) {
  struct Case {
    std::u16string in;
    const char* out;
  } cases[] = {
      {u"a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;"},
      {u"caf\u00E9", "caf&#xE9;"},
      {u"\u4E2D", "&#x4E2D;"},
      {u"x\x01y\x1Fz", "xyz"},             // control characters are dropped
      {u"tab\there", "tab&#x09;here"},     // allowed ones become references
      {u"a\uFFFEb\uFFFF", "ab"},
      {u"lone\xD800 high", "lone high"},
      {u"lone\xDC00 low", "lone low"},
      {u"\xD83D\xDE00", "&#x01F600;"},     // a pair becomes one reference
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const UString text(reinterpret_cast<const UInt16*>(c.in.data()), static_cast<int>(c.in.size()));
    EXPECT_EQ(dravik::XmlText(text), c.out);
  }
}

TEST(XmlText, FileNamesInUtf8) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"rep&co_1.svg", "rep&amp;co_1.svg"},
      {"caf\xC3\xA9.svg", "caf&#xE9;.svg"},
      {"bad\xFF\xC3.svg", "bad.svg"},        // bytes that are not UTF-8 go
      {"over\xE0\x80\xAF.svg", "over.svg"},  // an overlong form is not UTF-8
      {"ctl\x07.svg", "ctl.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(dravik::XmlTextFromUtf8(c.in), c.out);
  }
}

TEST(XmlText, FileNamesOfAnyBytesShowTheirBytes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"rep&co", "rep&amp;co"},
      {"caf\xC3\xA9", "caf&#xE9;"},        // UTF-8 as it is
      {"caf\xE9", "caf&#xE9;"},            // a Latin-1 byte stands for itself
      {"a\xFF\xC3", "a&#x00FF;&#xC3;"},  // a cut sequence too
      {"over\xE0\x80\xAF", "over&#xE0;&#x80;&#xAF;"},
      {"ctl\x07", "ctl"},                  // still nothing XML forbids
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(dravik::XmlTextFromBytes(c.in), c.out);
  }
}

TEST(XmlText, FileNamesAsUrls) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"doc_1.svg", "doc_1.svg"},  // ordinary names stay as they are
      {"A-Z.a~z_09.png", "A-Z.a~z_09.png"},
      {"report #3.css", "report%20%233.css"},
      {"what?.svg", "what%3F.svg"},
      {"100%.xml", "100%25.xml"},
      {"r&d<'\">.svg", "r%26d%3C%27%22%3E.svg"},
      {"caf\xC3\xA9.svg", "caf%C3%A9.svg"},
      {"caf\xE9.svg", "caf%E9.svg"},  // bytes that are not UTF-8 as well
      {"a+b,c;d=e:f@g", "a%2Bb%2Cc%3Bd%3De%3Af%40g"},
      {"back\\slash(1)", "back%5Cslash%281%29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(dravik::FileNameUrl(c.in), c.out);
  }
}
