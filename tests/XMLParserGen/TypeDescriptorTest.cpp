/*
 * Tests single values without a document around them: text is parsed into a holder as its
 * TypeDescriptor says, checked for being set, and written again. RoundTrip does this for one value
 * of a given kind, and a table of inputs records the accepted forms and ranges. Further tests
 * cover unions, copying between holders and escaping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "TestSchema.h"
#include "XMLParserGen/TypeDescriptor.h"

namespace zel {
namespace XML {
namespace {

// A holder big enough and suitably aligned for every kind.
struct AnyHolder {
  alignas(16) unsigned char bytes[sizeof(BinaryHolder) + 64];
};

template <typename F>
std::string Written(F write) {
  Filters::MemoryFilter out(64, false);
  Filters::FilterWriter w(out);
  write(w);
  w.Flush();
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
}

// Parses text into a fresh holder of the kind; "unset" or the written text
// in attribute mode and in text mode.
std::string RoundTrip(const TypeDescriptor& type, const char* text, std::string* text_mode = nullptr) {
  AnyHolder h;
  std::memset(h.bytes, 0, sizeof(h.bytes));
  // Zeroed bytes already are an unset value for the number kinds, which take the default branch.
  // Boolean has its own unset mark, and strings, binaries and unions are objects that must be
  // constructed before they are used.
  switch (type.kind) {
    case kKindString: new (h.bytes) StringHolder(); break;
    case kKindBoolean: h.bytes[0] = kUnsetBool; break;
    case kKindHexBinary:
    case kKindBase64Binary: new (h.bytes) BinaryHolder(); break;
    case kKindUnion: new (h.bytes) test_schema::UnionTokenString(); break;
    default: break;
  }
  ParseValue(h.bytes, type, StringRef(text), nullptr);
  std::string result = "unset";
  // For an unset value text_mode is left untouched, and "unset" is distinct from a value that is
  // set but empty.
  if (IsValueSet(h.bytes, type)) {
    result = Written([&](Filters::FilterWriter& w) { WriteValue(h.bytes, type, w, true); });
    if (text_mode) *text_mode = Written([&](Filters::FilterWriter& w) { WriteValue(h.bytes, type, w, false); });
  }
  // A long binary value lives on the heap, and an object made by placement new is not destroyed by
  // itself.
  if (type.kind == kKindHexBinary || type.kind == kKindBase64Binary)
    reinterpret_cast<BinaryHolder*>(h.bytes)->~BinaryHolder();
  return result;
}

TEST(TypeDescriptorTest, ParsesAndWritesEveryKind) {
  struct Case {
    TypeKind kind;
    const char* text;
    const char* written;
  };
  // Byte kinds wrap: 300 becomes 300 - 256 = 44, and 255 as a signed byte becomes -1. The 32-bit
  // kind refuses 4294967296 instead. A leading 0 means octal, so 010 is 8 and 08 is no number.
  // Long cuts -12.9 to -12. Empty text leaves numbers unset, but sets strings and hex binaries to
  // an empty value.
  const Case cases[] = {
      {kKindBoolean, "On", "1"},
      {kKindBoolean, "off", "0"},
      {kKindBoolean, "TRUE", "unset"},
      {kKindBoolean, "yes", "unset"},
      {kKindUnsignedByte, "300", "44"},
      {kKindUnsignedByte, "", "unset"},
      {kKindUnsignedShort, "007", "7"},
      {kKindUnsignedInt, "4294967295", "4294967295"},
      {kKindUnsignedInt, "4294967296", "unset"},
      {kKindUnsignedInt, "-1", "unset"},
      {kKindByte, "-1", "-1"},
      {kKindByte, "255", "-1"},
      {kKindShort, "-0x10", "-16"},
      {kKindInt, "0x1F", "31"},
      {kKindInt, "010", "8"},
      {kKindInt, "08", "unset"},
      {kKindInt, "12a", "unset"},
      {kKindLong, "-12.9", "-12"},
      {kKindLong, "1e300", "unset"},
      {kKindUnsignedLong, "18446744073709551616", "unset"},
      {kKindUnsignedLong, "-1", "unset"},
      {kKindUnsignedLong, "nan", "unset"},
      {kKindDouble, "2.5", "2.5"},
      {kKindDouble, "x", "unset"},
      {kKindHex8, "", "unset"},
      {kKindHex8, "#7f", "7F"},
      {kKindHex16, "#00FF", "00FF"},
      {kKindHex24, "ABCDEF", "ABCDEF"},
      {kKindHex32, "1", "00000001"},
      {kKindHex32, "123456789", "unset"},
      {kKindHexBinary, "0a1B", "0A1B"},
      {kKindHexBinary, "0a1", "unset"},
      {kKindHexBinary, "0g", "unset"},
      {kKindHexBinary, "", ""},
      {kKindBase64Binary, "YWJj", "YWJj"},
      {kKindBase64Binary, "YW*j", "unset"},
      {kKindString, "", ""},
      {kKindString, "a\"b", "a&quot;b"},
      {kKindNone, "x", "unset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " '" + c.text + "'");
    EXPECT_EQ(RoundTrip(PlainType(c.kind), c.text), c.written);
  }
}

TEST(TypeDescriptorTest, BooleanTextModeAndLargeBinaryValues) {
  std::string text;
  EXPECT_EQ(RoundTrip(PlainType(kKindBoolean), "on", &text), "1");
  EXPECT_EQ(text, "true");

  // More than the 128 inline bytes moves to the heap and still writes back.
  std::string hex;
  for (int i = 0; i < 300; ++i) hex += "A5";
  EXPECT_EQ(RoundTrip(PlainType(kKindHexBinary), hex.c_str()), hex);
}

TEST(TypeDescriptorTest, UnionChoosesTheFirstMemberThatAccepts) {
  // "Green" and the empty text are no tokens and fall through to the string member, which returns
  // them unchanged. The output alone does not tell which member was used, so chosen is checked
  // below.
  EXPECT_EQ(RoundTrip(test_schema::ColourOrTextType(), "green"), "green");
  EXPECT_EQ(RoundTrip(test_schema::ColourOrTextType(), "Green"), "Green");
  EXPECT_EQ(RoundTrip(test_schema::ColourOrTextType(), ""), "");

  test_schema::UnionTokenString u;
  ParseValue(&u, test_schema::ColourOrTextType(), StringRef("blue"), nullptr);
  EXPECT_EQ(u.chosen, 0);
  EXPECT_EQ(u.token, 3);
  // Later members are parsed as well.
  EXPECT_EQ(u.text.View(), StringRef("blue"));
  // The same holder is used again, so the token 3 left by "blue" has to be cleared.
  ParseValue(&u, test_schema::ColourOrTextType(), StringRef("plain"), nullptr);
  EXPECT_EQ(u.chosen, 1);
  EXPECT_EQ(u.token, 0);
}

TEST(TypeDescriptorTest, CopyTakesOnlySetValuesAndInterns) {
  test_schema::Root root;
  StringHolder from, to;
  CopyValue(&to, StringType(), &from, &root);
  EXPECT_FALSE(to.IsSet());
  // A local array gives the source an address of its own, which the copy must not share.
  char text[] = "abc";
  from.Set(StringRef(text, 3));
  CopyValue(&to, StringType(), &from, &root);
  EXPECT_EQ(to.View(), StringRef("abc"));
  EXPECT_NE(to.data, text);  // a copy in the root's storage

  BinaryHolder a, b;
  ParseValue(&a, PlainType(kKindHexBinary), StringRef("0102"), nullptr);
  CopyValue(&b, PlainType(kKindHexBinary), &a, nullptr);
  EXPECT_EQ(b.set, 1);
  ASSERT_EQ(b.bytes.Size(), 2u);
  EXPECT_EQ(b.bytes[1], 2);

  // An interned empty text is set: it differs from the shared default.
  StringHolder empty;
  ParseValue(&empty, StringType(), StringRef(""), &root);
  EXPECT_TRUE(empty.IsSet());
  EXPECT_EQ(empty.size, 0u);
}

TEST(TypeDescriptorTest, EscapesByMode) {
  auto esc = [](const char* text, bool attribute) {
    return Written([&](Filters::FilterWriter& w) { WriteEscaped(w, StringRef(text), attribute); });
  };
  // In attributes tab and line feed become character references, since an XML reader would turn
  // the plain characters into spaces. Quotes are escaped there as well, while the greater-than
  // sign is escaped only in text.
  EXPECT_EQ(esc("a<b&\"c\"\t", true), "a&lt;b&amp;&quot;c&quot;&#x9;");
  EXPECT_EQ(esc("l\nr>'", true), "l&#xA;r>'");
  EXPECT_EQ(esc("a<b>c&d", false), "a&lt;b&gt;c&amp;d");
  EXPECT_EQ(esc("\"'\t\n\r", false), "\"'\t\n\r");
  EXPECT_EQ(esc("plain", true), "plain");
}

}  // namespace
}  // namespace XML
}  // namespace zel
