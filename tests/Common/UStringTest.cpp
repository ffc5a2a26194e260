/*
 * Checks how UString and UStringRef build, edit, compare and convert UTF-16 text, including what
 * they do with malformed bytes, lone surrogates, zeros and too little room. Tables of cases feed
 * one call per row, and results are mostly compared as units or as bytes with an explicit length,
 * so a zero inside a text still counts. Several buffer conversions share a pattern: a null buffer
 * of size 0 asks for the count needed, and a real buffer returns the count written. The fixture
 * sets up the converters once for the UStringTest cases, while the blank-text test at the end is a
 * plain TEST that runs without it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Common/StringStream.h"
#include "Common/UString.h"
#include "Common/UStringRef.h"
#include "Common/UnicodeUtils.h"

namespace zel {
namespace {

class UStringTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite, so a single test picked by a filter still finds
  // the converters ready.
  static void SetUpTestSuite() { Uni::InitUnicodeConverters(); }
};

// Copies by length rather than up to a zero, so a zero inside the text shows up in the comparison.
std::vector<UInt16> UnitsOf(const UString& s) {
  return std::vector<UInt16>(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

// Takes raw units so that tests can build texts a UTF-8 literal cannot express, such as a lone
// surrogate; the count is passed on, so a 0 unit does not end the text.
UString FromUnits(std::initializer_list<UInt16> u) {
  return UString(std::data(u), static_cast<int>(u.size()));
}

// Decodes bytes under each encoding code and compares the resulting units. In the rows with a zero
// in the middle the length is kept but what follows the zero is lost: "a", 0, "b" gives 'a', 0, 0.
// PDF text picks its form from the leading bytes: FE FF or FF FE means UTF-16, EF BB BF means
// UTF-8, and otherwise 0x80 is read as PDFDoc and gives 0x2022.
TEST_F(UStringTest, EightBitEncodings) {
  struct Case {
    // A std::string with an explicit size is needed for rows that hold a zero byte. Some literals
    // are split, as in "\x80" "A", because a hex escape would otherwise swallow the following hex
    // digit.
    std::string bytes;
    // Kept as a plain int so that rows can pass 9 and -1, which have no decoder and must give an
    // empty string.
    int code;
    std::vector<UInt16> units;
  } cases[] = {
      {"\x80" "A", kEncodingPDFDoc, {0x2022, 0x41}},
      {"\x7F\x9F\xAD\x01", kEncodingPDFDoc, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"\xA0\x18", kEncodingPDFDoc, {0x20AC, 0x02D8}},
      {"\x80\x81\x9F\xE9", kEncodingWinAnsi, {0x20AC, 0xFFFD, 0x0178, 0xE9}},
      {std::string("a\0b", 3), kEncodingLatin1, {'a', 0, 0}},
      {std::string("a\0b", 3), kEncodingPDFDoc, {'a', 0, 0}},
      {"\xE9", kEncodingUnmarked, {0xE9}},
      {std::string("\xFE\xFF\x00\x41", 4), kEncodingPDFText, {0x41}},
      {std::string("\xFF\xFE\x41\x00", 4), kEncodingPDFText, {0x41}},
      {"\xEF\xBB\xBF\x41", kEncodingPDFText, {0x41}},
      {"A", kEncodingPDFText, {0x41}},
      {"\xFE\xFF", kEncodingPDFText, {}},
      {"\x80", kEncodingPDFText, {0x2022}},
      {std::string("\x00\x41\x00\x00\x00\x42", 6), kEncodingUTF16BE, {0x41, 0, 0}},
      {std::string("\xFE\xFF\x00\x41\x00", 5), kEncodingUTF16BE, {0x41}},
      {std::string("\xFE\x00\x41", 3), kEncodingUTF16BE, {0xFE00}},
      {"a\xC3\xA9", kEncodingUTF8, {'a', 0xE9}},
      {"abc", 9, {}},
      {"abc", -1, {}},
      // PDF names: bytes that are not UTF-8 are escaped; a literal "\x" is
      // doubled so that it stays apart from the escapes.
      {"a\xE9" "b", kEncodingPDFName, {'a', '\\', 'x', 'E', '9', 'b'}},
      {"a\\xb", kEncodingPDFName, {'a', '\\', '\\', 'x', 'b'}},
      {"\xC3\xA9\\x", kEncodingPDFName, {0xE9, '\\', '\\', 'x'}},
      {"a\\x\xFF", kEncodingPDFName, {'a', '\\', '\\', 'x', '\\', 'x', 'F', 'F'}},
      // Overlong and surrogate forms are not taken as UTF-8.
      {"\xC0\x80", kEncodingPDFName, {'\\', 'x', 'C', '0', '\\', 'x', '8', '0'}},
      {"\xED\xA0\x80", kEncodingPDFName,
       {'\\', 'x', 'E', 'D', '\\', 'x', 'A', '0', '\\', 'x', '8', '0'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " bytes "
                                      << ::testing::PrintToString(c.bytes));
    UString s;
    IMPL_ZEL_UStringAssignAscii(s, c.bytes.data(), static_cast<int>(c.bytes.size()), c.code);
    EXPECT_EQ(c.units, UnitsOf(s));
    // Reads one unit past the length, so even rows with an empty result need a real buffer that
    // ends in zero.
    EXPECT_EQ(0, s.GetBuffer()[s.GetLength()]) << "not zero-terminated";
  }
}

TEST_F(UStringTest, AssignmentFailures) {
  // Starts with a visible value, so that finding s empty later proves that the failed call cleared
  // it.
  UString s(UInt16('x'));
  try {
    IMPL_ZEL_UStringAssignAscii(s, nullptr, 3, kEncodingLatin1);
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("buf", e.GetCondition());
    EXPECT_STREQ("", e.GetMessage());
    EXPECT_STREQ("IMPL_ZEL_UStringAssignAscii", e.GetFunction());
  }
  // A failed assignment does not keep the old text: the 'x' is gone although nothing replaced it.
  EXPECT_TRUE(s.Empty());
  // Malformed UTF-8 throws the conversion's exception and leaves s empty.
  s = UString(UInt16('x'));
  // 0x80 is a continuation byte with no lead byte before it. The 'a' ahead of it was well formed
  // but is not kept either.
  EXPECT_THROW(s.AssignAscii("a\x80", 2, kEncodingUTF8), Uni::UnicodeException);
  EXPECT_TRUE(s.Empty());
  EXPECT_THROW(s.AssignAscii("a\xE2\x82", 3, kEncodingUTF8), Uni::UnicodeException);
  // Without a length the constructor has to search for the zero, so null is an error here. Null
  // with a count of 2 fails as well, while null with a count of 0 is accepted below as an empty
  // text.
  EXPECT_THROW(UString(static_cast<const UInt16*>(nullptr)), std::logic_error);
  EXPECT_THROW(UString(static_cast<const UInt16*>(nullptr), 2), std::logic_error);
  const UInt16 unit = 'a';
  EXPECT_THROW(UString(&unit, -1), std::length_error);
  EXPECT_TRUE(UString(static_cast<const UInt16*>(nullptr), 0).Empty());
}

TEST_F(UStringTest, ConstructionAndFlags) {
  EXPECT_EQ(0x80, UString().GetFlags());
  // The flags follow the formula in the next check: 0x80, plus 0x01 for a recorded encoding, plus
  // the code shifted left by one. 0x8B is therefore 0x80 | 0x01 | (5 << 1).
  EXPECT_EQ(0x8B, UString(StringRef("abc")).GetFlags());
  EXPECT_EQ(0x80 | 0x01 | (2 << 1), UString("a", 1, kEncodingWinAnsi).GetFlags());
  EXPECT_EQ(0x80, UString("a", 1, kEncodingUnmarked).GetFlags());
  const UString marked("a", 1, kEncodingWinAnsi);
  // The recorded encoding belongs to the object and not to the text: a copy of a marked string
  // goes back to the plain 0x80.
  const UString copy(marked);
  EXPECT_EQ(0x80, copy.GetFlags());
  EXPECT_EQ(0x80, UString(std::string("a"), kEncodingWinAnsi).GetFlags());
  EXPECT_TRUE(UString(StringRef()).Empty());
  EXPECT_EQ(3, UString("abc", -1, kEncodingLatin1).GetLength());

  // A length of -1 reads up to the 0. U+1F600 becomes a pair: 0x1F600 - 0x10000 is 0xF600, whose
  // top ten bits give 0xD800 + 0x3D = 0xD83D and whose low ten bits give 0xDC00 + 0x200 = 0xDE00.
  const UInt32 cps[] = {0x41, 0xFFFF, 0x1F600, 0};
  EXPECT_EQ((std::vector<UInt16>{0x41, 0xFFFF, 0xD83D, 0xDE00}), UnitsOf(UString(cps, -1)));
  EXPECT_EQ((std::vector<UInt16>{0x41}), UnitsOf(UString(cps, 1)));
  EXPECT_EQ((std::vector<UInt16>{0x41, 0xD83D, 0xDE00}), UnitsOf(UString(std::wstring(L"A\U0001F600"))));
  const UInt16 zt[] = {'h', 'i', 0};
  EXPECT_EQ(2, UString(zt).GetLength());
}

TEST_F(UStringTest, CopiesShareUntilChanged) {
  UString a(StringRef("Hello"));
  UString b(a);
  // Comparing the pointers proves that a copy shares the buffer. An edit must therefore move to a
  // buffer of its own first, or lowering b would change a too.
  EXPECT_EQ(a.GetBuffer(), b.GetBuffer());
  b.ToLower();
  EXPECT_EQ("Hello", a.ConvertToUtf8());
  EXPECT_EQ("hello", b.ConvertToUtf8());
  UString c = a;
  c.PushBack('!');
  EXPECT_EQ("Hello", a.ConvertToUtf8());
  EXPECT_EQ("Hello!", c.ConvertToUtf8());
  c.Swap(a);
  EXPECT_EQ("Hello!", a.ConvertToUtf8());
  // Self-referencing edits.
  a.Append(a);
  EXPECT_EQ("Hello!Hello!", a.ConvertToUtf8());
  // The source lies inside the string's own buffer: six units into "Hello!Hello!", five long.
  // Assign has to read it before that memory is overwritten or released.
  a.Assign(a.GetBuffer() + 6, 5);
  EXPECT_EQ("Hello", a.ConvertToUtf8());

  // Copies on many threads, each changing its own.
  const UString shared(StringRef("shared text"));
  // Four threads make a thousand copies each from one shared buffer and then detach from it, so
  // the sharing must be tracked in a way that survives concurrent copies and releases.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&shared] {
      for (int i = 0; i < 1000; ++i) {
        UString mine(shared);
        mine.PushBack('x');
        // The shared text has 11 units and the pushed 'x' makes 12. A failed ASSERT leaves just
        // this thread's lambda, not the test.
        ASSERT_EQ(12, mine.GetLength());
      }
    });
  // The lambdas hold a reference to shared, so the threads must finish before it is read again or
  // goes out of scope; destroying a thread that was not joined would end the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ("shared text", shared.ConvertToUtf8());
}

TEST_F(UStringTest, Editing) {
  UString s(StringRef("abc"));
  s.AppendCodePoint(0x1F600);
  EXPECT_EQ(5, s.GetLength());
  EXPECT_EQ(0xD83D, s.GetAt(3));
  // GetAt answers 0 on both sides of the range instead of throwing, unlike Mid below.
  EXPECT_EQ(0, s.GetAt(99));
  EXPECT_EQ(0, s.GetAt(-1));
  EXPECT_EQ("bc", s.Mid(1, 2).ConvertToUtf8());
  // A start equal to the length (5) is valid and gives an empty text, and a count that is too
  // large is cut: from 1 there are 4 units left. A start of 6 lies past the end and throws.
  EXPECT_TRUE(s.Mid(5, 3).Empty());
  EXPECT_EQ(4, s.Mid(1, 100).GetLength());
  EXPECT_THROW(s.Mid(6, 1), std::out_of_range);
  s.Resize(2);
  EXPECT_EQ("ab", s.ConvertToUtf8());
  s.Resize(4, '.');
  EXPECT_EQ("ab..", s.ConvertToUtf8());
  EXPECT_THROW(s.Resize(-1), std::length_error);
  // Removes the whole run of dots, not just the last one. It also shows that the rejected
  // Resize(-1) did not destroy the "ab" in front of them.
  s.TrimTrailing('.');
  EXPECT_EQ("ab", s.ConvertToUtf8());
  s.Replace('a', 'z');
  EXPECT_EQ("zb", s.ConvertToUtf8());
  EXPECT_EQ("zbab", s.Concat(UString(StringRef("ab"))).ConvertToUtf8());
  UString t(StringRef("ABC \xC3\x84"));
  t.ToLower();
  EXPECT_EQ('a', t.GetAt(0));
  EXPECT_EQ(' ', t.GetAt(3));
}

TEST_F(UStringTest, Compare) {
  const UString abcdef(StringRef("abcdef")), abc(StringRef("abc")), abd(StringRef("abd"));
  EXPECT_EQ(0, abcdef.Compare(abc, 3));
  // When one text is the start of the other, the result is the difference in length, 6 - 3. At a
  // differing unit it is just the sign: 0xFFFF against 0x41 below gives 1, even though the second
  // text is longer.
  EXPECT_EQ(3, abcdef.Compare(abc));
  EXPECT_EQ(-3, abc.Compare(abcdef));
  EXPECT_EQ(-1, abc.Compare(abd));
  EXPECT_EQ(1, FromUnits({0xFFFF}).Compare(FromUnits({0x41, 0x41})));
  EXPECT_EQ(0, UString().Compare(UString()));
  EXPECT_TRUE(UString(StringRef("a\r\nb\rc")).EqualsIgnoringLineEnds(UString(StringRef("a\nb\nc"))));
  EXPECT_FALSE(UString(StringRef("a\n\nb")).EqualsIgnoringLineEnds(UString(StringRef("a\nb"))));
  // CR LF counts as one line end, while a CR on its own and the reversed LF CR count separately:
  // "2\r\r\n" becomes "2\n\n" and "3\n\r" becomes "3\n\n".
  std::string text = "1\r\n2\r\r\n3\n\r";
  NormalizeLineEnds(text);
  EXPECT_EQ("1\n2\n\n3\n\n", text);
}

TEST_F(UStringTest, ConvertToUtf8Forms) {
  const UString s(StringRef("a\xC3\xA9\xE2\x82\xAC"));  // a, e-acute, euro: 6 bytes
  EXPECT_EQ(6, s.ConvertToUtf8(nullptr, 0, false));
  EXPECT_EQ(7, s.ConvertToUtf8(nullptr, 0, true));
  struct Case {
    int size;
    // With terminate set, the zero takes the last place in the buffer and is part of the returned
    // count. Size 3 therefore holds two text bytes and the zero. The cut is made by bytes, so it
    // can fall inside a character, as in "a\xC3".
    bool terminate;
    std::string bytes;
  } cases[] = {
      {0, true, ""},
      {0, false, ""},
      {1, true, std::string(1, '\0')},
      {2, false, "a\xC3"},
      {3, true, std::string("a\xC3\0", 3)},
      {6, false, "a\xC3\xA9\xE2\x82\xAC"},
      {7, true, std::string("a\xC3\xA9\xE2\x82\xAC\0", 7)},
      {20, false, "a\xC3\xA9\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.terminate);
    char buffer[32];
    // A fill of 0x55 makes a stray write visible: with size 20 and 6 bytes of text, buffer[6] must
    // still hold it.
    std::memset(buffer, 0x55, sizeof buffer);
    const int n = s.ConvertToUtf8(buffer, c.size, c.terminate);
    EXPECT_EQ(c.bytes, std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(0x55, buffer[n]) << "wrote past the reported count";
  }
  // Unlike ConvertToName, this form replaces what the stream held before.
  FlexStringStream<8> stream(StringRef("old contents"));
  EXPECT_EQ(StringRef("a\xC3\xA9\xE2\x82\xAC"), s.ConvertToUtf8(stream));
  EXPECT_TRUE(UString().ConvertToUtf8(stream).empty());
}

TEST_F(UStringTest, ConvertToAscii) {
  const UString e = FromUnits({0xE9});
  EXPECT_EQ("\\U00E9", e.ConvertToAscii());
  // With true, 0xE9 is kept as one byte; 0x20AC does not fit in a byte and is escaped in either
  // mode.
  EXPECT_EQ("\xE9", e.ConvertToAscii(true));
  EXPECT_EQ("a\\U20ACb", FromUnits({'a', 0x20AC, 'b'}).ConvertToAscii(true));
  char buffer[8];
  // An escape is not split. Its six characters fill all six places and leave none for the zero, so
  // just the zero is written and the count is 1; with 7 places both fit.
  EXPECT_EQ(1, e.ConvertToAscii(buffer, 6, true, false));
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ(7, e.ConvertToAscii(buffer, 7, true, false));
  EXPECT_STREQ("\\U00E9", buffer);
  EXPECT_EQ(6, e.ConvertToAscii(buffer, 6, false, false));
  EXPECT_EQ(0, e.ConvertToAscii(buffer, 0, true, false));
  EXPECT_EQ(7, e.ConvertToAscii(nullptr, 0, true, false));
  const UString ab(StringRef("ab"));
  EXPECT_EQ(2, ab.ConvertToAscii(buffer, 2, false, false));
  EXPECT_EQ(2, ab.ConvertToAscii(buffer, 2, true, false));  // 'a' and the zero
  std::ostringstream os;
  os << FromUnits({'x', 0x100});
  EXPECT_EQ("x\\U0100", os.str());
}

TEST_F(UStringTest, ConvertToPDFText) {
  auto bytes = [](const StackBackedString<128>& s) { return s.View().ToStdString(); };
  EXPECT_EQ("\x41\xA0", bytes(FromUnits({'A', 0x20AC}).ConvertToPDFText(false)));
  EXPECT_EQ(std::string("\xFE\xFF\x00\x41", 4), bytes(FromUnits({'A'}).ConvertToPDFText(true)));
  // Unit 0 has no PDFDoc code, so the entire text switches to UTF-16 big-endian behind the FE FF
  // mark: 2 + 2 * 2 = 6 bytes.
  EXPECT_EQ(std::string("\xFE\xFF\x00\x41\x00\x00", 6), bytes(FromUnits({'A', 0}).ConvertToPDFText(false)));
  EXPECT_EQ(std::string("\xFE\xFF\x4E\x2D", 4), bytes(FromUnits({0x4E2D}).ConvertToPDFText(false)));
  EXPECT_EQ("", bytes(UString().ConvertToPDFText(false)));
  const UString cjk = FromUnits({0x4E2D, 0x6587});
  EXPECT_EQ(6, cjk.ConvertToPDFText(nullptr, 0, false));
  char buffer[8] = {};
  // One byte cannot hold the two-byte mark, so nothing is written. With 5 bytes, the mark and one
  // unit fit, which makes 4.
  EXPECT_EQ(0, cjk.ConvertToPDFText(buffer, 1, false));
  EXPECT_EQ(4, cjk.ConvertToPDFText(buffer, 5, false));  // odd room: whole units only
  EXPECT_EQ(2, FromUnits({'a', 'b', 'c'}).ConvertToPDFText(buffer, 2, false));
  // A long text moves to the heap.
  const UString long_text(std::string(300, 'x'), kEncodingLatin1);
  EXPECT_EQ(300u, long_text.ConvertToPDFText(false).size());
}

TEST_F(UStringTest, ConvertToName) {
  struct Case {
    std::string bytes;
  } round_trips[] = {{"a\xE9" "b"}, {"a\\xb"}, {"plain"}, {"\xC3\xA9t\xC3\xA9"}, {"x\\x\xFF"},
                     {"\\\\x"}};
  for (const auto& c : round_trips) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const UString s(c.bytes, kEncodingPDFName);
    FlexStringStream<16> stream;
    EXPECT_EQ(c.bytes, std::string(s.ConvertToName(stream)));
  }
  // The stream is not cleared: the result is its whole contents.
  FlexStringStream<16> stream(StringRef("/"));
  EXPECT_STREQ("/ab", UString(StringRef("ab")).ConvertToName(stream));
  // Used again for the escape check below, which works because converting an empty string adds
  // nothing to it.
  FlexStringStream<0> empty;
  EXPECT_STREQ("", UString().ConvertToName(empty));
  // An escape of 0x5C followed by "\x" is a literal "\x".
  EXPECT_STREQ("\\x", FromUnits({'\\', 'x', '5', 'C', '\\', 'x'}).ConvertToName(empty));

  // The bad names hold, in turn, an escape for zero, digits that are not hex, a single digit, and
  // no digits.
  for (const char* bad : {"a\\x00", "a\\xZZ", "a\\x1", "\\x"}) {
    SCOPED_TRACE(bad);
    const UString s{StringRef(bad)};  // the units of the text itself
    FlexStringStream<16> out;
    try {
      s.ConvertToName(out);
      // ADD_FAILURE does not leave the test, so the remaining bad names are still tried.
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ("UString does not represent a name", e.GetMessage());
      EXPECT_STREQ("!bad_name_encoding", e.GetCondition());
      EXPECT_STREQ("ConvertToName", e.GetFunction());
    }
  }
}

TEST_F(UStringTest, ConvertToUtf32) {
  EXPECT_EQ(std::wstring(L"\U0001F600"), FromUnits({0xD83D, 0xDE00}).ConvertToUtf32());
  // A high surrogate without its partner becomes 0x81 and takes the following unit with it: the
  // 0x41 does not appear in the result. A lone low surrogate, two checks below, passes through
  // unchanged.
  EXPECT_EQ(std::wstring(L"\x81"), FromUnits({0xD83D, 0x41}).ConvertToUtf32());
  EXPECT_EQ(std::wstring(L"a\x81"), FromUnits({'a', 0xD83D}).ConvertToUtf32());
  EXPECT_EQ(std::wstring(L"\xDC00" L"b"), FromUnits({0xDC00, 'b'}).ConvertToUtf32());
  UInt32 buffer[4] = {9, 9, 9, 9};
  const UString abc(StringRef("abc"));
  EXPECT_EQ(4, abc.ConvertToUtf32(buffer, 4, true));
  EXPECT_EQ(0u, buffer[3]);
  // The text wins over the zero here, whereas ConvertToUtf8 reserves the last place for it.
  EXPECT_EQ(2, abc.ConvertToUtf32(buffer, 2, true));  // no room for the zero
  EXPECT_EQ('b', static_cast<int>(buffer[1]));
}

TEST_F(UStringTest, CodePointIteration) {
  const UString s = FromUnits({'a', 0xD83D, 0xDE00, 'b'});
  std::vector<UInt32> cps;
  for (auto it = s.CodePointBegin(); it != s.CodePointEnd(); ++it) cps.push_back(*it);
  EXPECT_EQ((std::vector<UInt32>{'a', 0x1F600, 'b'}), cps);
}

TEST_F(UStringTest, UStringRefView) {
  // "ax" has the length and first unit of "ab", so equality has to look at the later units to tell
  // them apart.
  const UString ab(StringRef("ab")), ax(StringRef("ax")), b(StringRef("b"));
  EXPECT_FALSE(UStringRef(ab) == UStringRef(ax));
  EXPECT_TRUE(UStringRef(ab) == UStringRef(UString(StringRef("ab"))));
  EXPECT_TRUE(UStringRef(ab).EndsWith(UStringRef()));
  EXPECT_TRUE(UStringRef(ab).EndsWith(UStringRef(b)));
  EXPECT_FALSE(UStringRef(b).EndsWith(UStringRef(ab)));
  const UInt16 units[] = {'x', 'y', 0};
  // Empty views are normalized: size 0 drops the pointer, and a null pointer drops the size.
  EXPECT_EQ(nullptr, UStringRef(units, 0).Data());
  EXPECT_EQ(0u, UStringRef(nullptr, 5).size());
  EXPECT_EQ(2u, UStringRef(units).size());
  const UStringRef v(units, 2);
  // A negative start counts from the end, so -1 is the last unit.
  EXPECT_EQ('y', v.SubStr(-1).Front());
  EXPECT_TRUE(v.SubStr(2).empty());
  EXPECT_EQ(1u, v.SubStr(0, 1).size());
  EXPECT_EQ(1u, v.FindChar('y'));
  EXPECT_EQ(UStringRef::npos, v.FindChar('z'));
  const UInt16 set[] = {'y', 'q'};
  // The argument is a set of units to strip, not a suffix: "xy" loses its 'y' although "yq" does
  // not end it.
  EXPECT_EQ(1u, v.TrimRight(UStringRef(set, 2)).size());
  EXPECT_EQ(2u, v.TrimRight(UStringRef(b)).size());
  EXPECT_EQ("xy", v.ToUtf8());
  EXPECT_EQ(0, UStringRef().Front());
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(UStringBlank, IsBlank) {
  struct Case {
    std::u16string text;
    bool blank;
  };
  // The rows sit on the edges of the blank ranges. U+2000, U+200F, U+2028, U+202F, U+206A and
  // U+206F count as blank, while their outer neighbours do not. An empty text is blank, but a zero
  // unit and the ideographic space U+3000 are not.
  const Case cases[] = {
      {u"", true},
      {std::u16string(1, u'\0'), false},
      {u"\t \u00A0", true},
      {u"\u0001\u0020\u2000\u200F\u2028\u202F\u206A\u206F", true},
      {u" a ", false},
      {u"\u0021", false},
      {u"\u00A1", false},
      {u"\u1FFF", false},
      {u"\u2010", false},
      {u"\u2027", false},
      {u"\u2030", false},
      {u"\u2069", false},
      {u"\u2070", false},
      {u"\u3000", false},
      {u"\U0001F600", false},
  };
  for (const Case& c : cases) {
    const UString s(reinterpret_cast<const UInt16*>(c.text.data()), static_cast<int>(c.text.size()));
    EXPECT_EQ(s.IsBlank(), c.blank) << c.text.size() << " units, first " << std::hex << (c.text.empty() ? 0 : c.text[0]);
  }
}

}  // namespace
}  // namespace zel
