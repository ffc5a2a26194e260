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
