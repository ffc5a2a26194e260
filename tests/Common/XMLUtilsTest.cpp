/*
 * Checks the conversion of UTF-16 text to XML and back: numeric references, escaping for content
 * and for attributes, unescaping, and the test for visible characters. Inputs are given as raw
 * code units or bytes so that control characters and broken surrogate pairs can be covered. The
 * Unicode converters are set up once for the fixture, before its tests run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "Common/XMLUtils.h"

namespace zel {
namespace {

class XMLUtilsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Uni::InitUnicodeConverters(); }
};

// Takes raw 16-bit units, so a text may hold a zero or an unpaired surrogate.
UString Units(std::initializer_list<UInt16> u) {
  return UString(std::data(u), static_cast<int>(u.size()));
}

TEST_F(XMLUtilsTest, AsciiReferences) {
  // The two columns differ only for a complete surrogate pair. The ASCII form writes each half
  // separately, while the UTF-16 form joins them: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. An
  // unpaired half keeps its own reference in both.
  struct Case {
    UString text;
    std::string ascii, utf16;
  } cases[] = {
      {Units({'a', '<', 0xE9}), "a&lt;&#xE9;", "a&lt;&#xE9;"},
      {Units({'"', '&', '>', '\''}), "&quot;&amp;&gt;'", "&quot;&amp;&gt;'"},
      {Units({0xFF, 0xFE, 0x09, 0x7F}), "&#x00FF;&#xFE;&#x09;&#x7F;", "&#x00FF;&#xFE;&#x09;&#x7F;"},
      {Units({0xFFFF}), "&#x00FFFF;", "&#x00FFFF;"},
      {Units({0xD83D, 0xDE00}), "&#xD83D;&#xDE00;", "&#x1F600;"},
      {Units({0xD83D, 'A'}), "&#xD83D;A", "&#xD83D;A"},
      {Units({0xDE00}), "&#xDE00;", "&#xDE00;"},
      {Units({'x', 0xD800}), "x&#xD800;", "x&#xD800;"},
      {UString(), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ascii);
    EXPECT_EQ(c.ascii, ConvertUStringToASCIIXML(c.text));
    EXPECT_EQ(c.utf16, ConvertUStringToUTF16XML(c.text));
  }
}

TEST_F(XMLUtilsTest, EscapeCharIntoSmallBuffers) {
  // The length includes the terminating zero: "&amp;" needs 6, and with 4 only "&am" fits. A
  // result that does not fit is cut, even in the middle of a reference.
  struct Case {
    UInt32 cp;
    Int32 length;
    std::string text;
  } cases[] = {
      {'A', 1, ""},          {'A', 2, "A"},          {'&', 4, "&am"},
      {'&', 6, "&amp;"},     {0x1F600, 32, "&#x01F600;"}, {0x1F600, 5, "&#x0"},
      {0x0A, 32, "&#x0A;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cp << " len " << std::dec << c.length);
    char buffer[40];
    // The fill makes a write at buffer[length] visible. The buffer is larger than the longest
    // length, 32, so that index stays inside it.
    std::memset(buffer, 'Z', sizeof buffer);
    XmlEscapeChar(c.cp, buffer, c.length);
    EXPECT_EQ(c.text, std::string(buffer));
    EXPECT_EQ('Z', buffer[c.length]) << "wrote past the length";
  }
}

TEST_F(XMLUtilsTest, ConvertToUtf8ForXml) {
  // Characters that XML excludes become a tab, while a zero unit at the end yields nothing.
  struct Case {
    UString text;
    std::string utf8;
  } cases[] = {
      {Units({'a', 0x01, 'b'}), "a\tb"},
      {Units({0xFFFE}), "\t"},
      {Units({'x', 0}), "x"},
      {Units({0}), ""},
      {Units({0x85}), "\xC2\x85"},
      {Units({0x7F, '\t', '\n', '\r'}), "\x7F\t\n\r"},
      {Units({0xD83D, 0xDE00, 'z'}), "\xF0\x9F\x98\x80z"},
      // A lone low surrogate and a high surrogate at the very end are excluded.
      {Units({'a', 0xDE00, 'b'}), "a\tb"},
      {Units({'a', 0xD83D}), "a\t"},
      {Units({0xE9, 0x4E2D}), "\xC3\xA9\xE4\xB8\xAD"},
      {UString(), ""},
  };
  for (const auto& c : cases) {
    // Printed in escaped form because the expected texts contain control bytes.
    SCOPED_TRACE(::testing::PrintToString(c.utf8));
    EXPECT_EQ(c.utf8, ConvertUStringToUTF8(c.text));
  }
  // Here the excluded character is a plain tab, whereas XmlEscape below writes it as "&#9;".
  EXPECT_EQ("a&lt;\tb", XmlEscapeUString(Units({'a', '<', 0x02, 'b'})));
}

TEST_F(XMLUtilsTest, Unescape) {
  // Unescaping makes a single pass: "&amp;amp;" becomes "&amp;" and is not decoded again.
  // Malformed or unknown references, including one with a capital X, are copied unchanged.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&lt;b&gt; &amp;amp; &#65;&#x42;&#X43;", "<b> &amp; AB&#X43;"},
      {"&apos;", "&"},
      {"AT&T", "AT&T"},
      {"&quot;x&quot;", "\"x\""},
      {"&#;&#x;&#xZZ;&#12a;", "&#;&#x;&#xZZ;&#12a;"},
      {"&#xE9;&#8364;", "\xC3\xA9\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"a & b &lt;", "a & b <"},
      {"&unknown;", "&unknown;"},
      {"&", "&"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, XmlUnescape(c.in));
  }
  // 0x10FFFF is the last Unicode code point, so this value is one too high.
  EXPECT_THROW(XmlUnescape("&#x110000;"), Uni::UnicodeException);
}

TEST_F(XMLUtilsTest, EscapeContentAndAttributes) {
  // In an attribute the pair \r\n collapses into one reference. In content, below, the \r becomes
  // a reference and the \n stays.
  EXPECT_EQ("a&#13;b&#9;c", XmlEscapeAttribute("a\r\nb\tc"));
  EXPECT_EQ("&#10;", XmlEscapeAttribute("\n"));
  EXPECT_EQ("&#13;&#13;", XmlEscapeAttribute("\r\r"));
  EXPECT_EQ("&quot;&amp;&lt;&gt;'\xC3\xA9&#9;", XmlEscapeAttribute("\"&<>'\xC3\xA9\x01"));
  EXPECT_EQ("a&#13;\nb", XmlEscape(std::string("a\r\nb")));
  EXPECT_EQ("a\rb", XmlEscape(std::string("a\rb")));
  EXPECT_EQ("a\r", XmlEscape(std::string("a\r")));
  EXPECT_EQ("&#9;", XmlEscape(std::string("\x01")));
  // The length is explicit because the text starts with a zero byte.
  EXPECT_EQ("&#9;\t\n&#9;", XmlEscape(StringRef("\0\t\n\x1F", 4)));
  EXPECT_EQ("&quot;&amp;&lt;&gt;\xE2\x82\xAC", XmlEscape(StringRef("\"&<>\xE2\x82\xAC")));
  EXPECT_EQ("", XmlEscape(StringRef()));
}

TEST_F(XMLUtilsTest, VisibleCharacters) {
  for (UInt16 c : {0x20, 0xA0, 0xAD, 0x2028, 0x2029, 0x7F, 0xE33, 0x483, 0x487, 0xD800, 0xDFFF,
                   0xFFFE, 0xFFFF, 0x09})
    EXPECT_FALSE(IsVisibleChar(c)) << std::hex << c;
  // Several values sit right beside the invisible ones above: 0x482 and 0x488 enclose 0x483 to
  // 0x487, and 0xD7FF and 0xE000 enclose the surrogates.
  for (UInt16 c : {0x41, 0x21, 0x7E, 0xA1, 0x482, 0x488, 0xD7FF, 0xE000, 0xFFFD})
    EXPECT_TRUE(IsVisibleChar(c)) << std::hex << c;
}

}  // namespace
}  // namespace zel
