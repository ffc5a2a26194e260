/*
 * Checks the 16-bit string functions, the conversions between them and bytes, UTF-8 or a named
 * encoding, the character classes, and the QZChars arrays. Most cases go through a table of input
 * and expected units, and convert back where the round trip must be exact. Escapes, the output
 * encoding and the last error are state shared between calls, so tests that change the output
 * settings hold an OutputGuard. Strings returned by the allocating functions belong to the test
 * and are released with std::free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "global/Istr.h"
#include "global/VokChars.h"
#include "global/VokError.h"

namespace zel {
namespace {

// A null string has length 0 and yields an empty vector just as an empty string does, so tests
// that care about the difference check the pointer first.
std::vector<UInt16> Units(cistr s) { return std::vector<UInt16>(s, s + istrlen(s)); }

// Restores the thread's output settings after a test.
struct OutputGuard {
  // As a destructor this also runs when a failed ASSERT leaves the test early, so the settings do
  // not leak into the next test.
  ~OutputGuard() {
    vokCloseOutputEncoding();
    vokSetOutputEscapes(0, "", "");
  }
};

TEST(Istr, BasicOperations) {
  const UInt16 abc[] = {'a', 'b', 'c', 0}, abd[] = {'a', 'b', 'd', 0}, ab[] = {'a', 'b', 0};
  // As a signed 16-bit value 0xE000 would be negative and sort before the letters.
  const UInt16 high[] = {0xE000, 0};
  EXPECT_EQ(istrlen(abc), 3u);
  EXPECT_EQ(istrlen(nullptr), 0u);
  EXPECT_LT(istrcmp(abc, abd), 0);
  EXPECT_GT(istrcmp(high, abc), 0);  // units compare unsigned
  EXPECT_EQ(istrcmp(abc, abc), 0);
  // A null string does not crash the comparison but reports 1.
  EXPECT_EQ(istrcmp(nullptr, abc), 1);
  EXPECT_EQ(istrcmpN(abc, abd, 2), 0);
  EXPECT_EQ(istrcmpN(abc, abd, 0), 0);
  EXPECT_LT(istrcmpN(ab, abc, 3), 0);
  EXPECT_EQ(istrchr(abc, 'b'), abc + 1);
  EXPECT_EQ(istrchr(abc, 'z'), nullptr);
  EXPECT_EQ(istrstr(abc, ab), abc);
  const UInt16 bc[] = {'b', 'c', 0}, empty[] = {0};
  EXPECT_EQ(istrstr(abc, bc), abc + 1);
  // This differs from strstr, which finds an empty needle at the start of the text.
  EXPECT_EQ(istrstr(abc, empty), nullptr);
  EXPECT_EQ(istrstr(abc, nullptr), nullptr);

  UInt16 buf[8];
  EXPECT_EQ(istrcpy(buf, abc), 3u);
  EXPECT_EQ(istrcmp(buf, abc), 0);
  // The filler makes it visible which units a copy has written.
  std::fill(buf, buf + 8, 0x7777);
  EXPECT_EQ(istrcpyN(buf, abc, 2), 2u);
  EXPECT_EQ(buf[2], 0x7777);  // n units copied: no terminator
  // The source ends before the limit, so here the terminator is written, and the count returned
  // leaves it out.
  EXPECT_EQ(istrcpyN(buf, abc, 5), 3u);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(istrReplaceChar(buf, 'b', 'x'), 1u);
  EXPECT_EQ(buf[1], 'x');
  istr d = istrdup(abc);
  EXPECT_EQ(istrcmp(d, abc), 0);
  std::free(d);
  EXPECT_EQ(istrdup(nullptr), nullptr);
  EXPECT_EQ(vokStrlen(nullptr), 0u);
  const char* hay = "Hello WORLD";
  EXPECT_EQ(vokStristr(hay, "world"), hay + 6);
  EXPECT_EQ(vokStristr(hay, ""), nullptr);
}

TEST(Istr, DebugText) {
  const UInt16 s[] = {'a', 0xE500, 0x4E2D, 0x0A, 'z', 0};
  // The unit 0xE500 vanishes from the text, while the line feed is shown as an escape.
  EXPECT_STREQ(istrDebugText(s), "a<4e2d><000a>z");
  std::vector<UInt16> many(1500, 0x100);
  many.push_back(0);
  const std::string out = istrDebugText(many.data());
  // Each unit becomes a six character escape, 9000 in all, but the text stops below 2000. At most
  // 333 whole escapes fit, which is 1998 characters.
  EXPECT_LE(out.size(), 1999u);
  EXPECT_EQ(out.size() % 6, 0u);  // no escape is cut
}

// A leading FE FF means big-endian units and FF FE little-endian ones; without a mark each byte
// becomes one unit. Marked text ends at a zero unit and not at the first zero byte, since 'A'
// itself contains one. In the last case the FF is not at the start and stays an ordinary byte.
TEST(IstrFromC, ByteOrderMarksAndBytes) {
  struct Case {
    std::string bytes;
    std::vector<UInt16> units;
  } cases[] = {
      {std::string("\xFE\xFF\x00\x41\x00\xE9\x00\x00", 8), {0x41, 0xE9}},
      {std::string("\xFF\xFE\x41\x00\xE9\x00\x00\x00", 8), {0x41, 0xE9}},
      {"\xE9", {0xE9}},
      {"", {}},
      {"A\xFF", {0x41, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    istr s = istrFromC(c.bytes.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Units(s), c.units);
    std::free(s);
    UInt16 buf[16];
    EXPECT_EQ(istrcpyFromC(buf, c.bytes.c_str()), c.units.size());
    EXPECT_EQ(Units(buf), c.units);
  }
  EXPECT_EQ(istrFromC(nullptr), nullptr);
  // A countdown of 1 makes the next allocation fail, which must give null and an error text naming
  // the function.
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(istrFromC("x"), nullptr);
  EXPECT_STREQ(vokGetErrorText(), "istrFromC");
}

// "A<4e2d>" has 7 characters and needs 8 bytes with its terminator. With 7 the whole escape is
// left out, and both the result and the last error become 1.
TEST(Istrtoc, EscapesAndCutOffs) {
  OutputGuard guard;
  const UInt16 a_zhong[] = {0x41, 0x4E2D, 0};
  const UInt16 ffff[] = {0xFFFF, 0};
  struct Case {
    UInt32 flags;
    cistr text;
    std::size_t size;
    const char* out;
    UInt32 result;
  } cases[] = {
      {0, a_zhong, 64, "A<4e2d>", 0},
      {kVokDecimalEscapes, a_zhong, 64, "A<20013>", 0},
      {kVokDecimalEscapes, ffff, 64, "<65535>", 0},
      {0, a_zhong, 7, "A", 1},  // the escape needs 6 bytes and the terminator
      {0, a_zhong, 8, "A<4e2d>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    vokSetOutputEscapes(c.flags, "<", ">");
    char buf[64];
    // Without this, the error from a case that was cut off could still be seen by the next one,
    // which expects 0.
    vokClearError();
    EXPECT_EQ(istrtoc(buf, c.size, c.text), c.result);
    EXPECT_STREQ(buf, c.out);
    EXPECT_EQ(vokGetError(), c.result);
  }
  const UInt16 letters[] = {'A', 'B', 'C', 'D', 'E', 0};
  char four[4];
  // Plain letters that do not fit are dropped with result 0, so unlike a lost escape this cut is
  // not reported.
  EXPECT_EQ(istrtoc(four, 4, letters), 0u);
  EXPECT_STREQ(four, "ABC");
}

// U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
// give 0xDE00.
TEST(Utf8, RoundTrips) {
  struct Case {
    const char* utf8;
    std::vector<UInt16> units;
  } cases[] = {
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"a\xF0\x9F\x98\x80z", {'a', 0xD83D, 0xDE00, 'z'}},  // U+1F600 as a pair
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    istr s = utf8toistrAlloc(c.utf8);
    EXPECT_EQ(Units(s), c.units);
    char* back = istrtoUTF8Alloc(s);
    EXPECT_STREQ(back, c.utf8);
    std::free(back);
    std::free(s);
  }
  UInt32* w = utf8towcharAlloc("a\xF0\x9F\x98\x80");
  // The 32-bit form keeps the character in one unit, so the length is 2 and not 3.
  ASSERT_EQ(wcharlen(w), 2u);
  EXPECT_EQ(w[1], 0x1F600u);
  char* back = wchartoUTF8Alloc(w);
  EXPECT_STREQ(back, "a\xF0\x9F\x98\x80");
  std::free(back);
  std::free(w);
}

TEST(Utf8, DamagedInput) {
  // A sequence cut by the end contributes zero bits and ends the text.
  istr s = utf8toistrAlloc("x\xE2\x82");
  // E2 supplies 0x2000 and 82 supplies 0x80, while the absent third byte adds nothing: 0x2080.
  EXPECT_EQ(Units(s), (std::vector<UInt16>{'x', 0x2080}));
  std::free(s);
  // Lone surrogates are written as U+FFFD.
  const UInt16 lone[] = {0xD800, 'a', 0xDC00, 0};
  char* u = istrtoUTF8Alloc(lone);
  // The literal is split because a hex escape takes in all the hex digits that follow, and the
  // letter a is one.
  EXPECT_STREQ(u, "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
  std::free(u);
  EXPECT_EQ(utf8toistrAlloc(nullptr), nullptr);
  EXPECT_EQ(istrtoUTF8Alloc(nullptr), nullptr);
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(istrtoUTF8Alloc(lone), nullptr);
  EXPECT_STREQ(vokGetErrorText(), "istrtoUTF8Alloc");
}

TEST(Utf8, BoundedWideOutput) {
  const UInt32 w[] = {'a', 0xE9, 'b', 0};
  // Exactly enough for 'a', the two bytes of U+00E9 and the terminator, so 'b' is left out.
  char buf[4];
  EXPECT_EQ(wchartoUTF8(buf, sizeof buf, w), buf);
  EXPECT_STREQ(buf, "a\xC3\xA9");
  char two[2];
  // Only one byte remains before the terminator, and a two-byte character is dropped whole instead
  // of being cut in half.
  wchartoUTF8(two, sizeof two, w);
  EXPECT_STREQ(two, "a");
  EXPECT_EQ(wchartoUTF8(nullptr, 4, w), nullptr);
  EXPECT_EQ(wchartoUTF8(buf, 4, nullptr), nullptr);
}

// Latin, Greek and Cyrillic letters are class 0. Ideographs, the fullwidth comma, the middle dot
// and Hebrew are class 1. Digits, the space, a combining accent, surrogates and values past
// 0x10FFFF fall into class 2.
TEST(CharClass, ScriptClasses) {
  struct Case {
    UInt32 c;
    int cls;
  } cases[] = {{0x41, 0}, {0x3B1, 0}, {0x4E2D, 1}, {0xFF0C, 1}, {0x31, 2},    {0x20, 2},
               {0xD800, 2}, {0x110000, 2}, {0x0416, 0}, {0x00B7, 1}, {0x05D0, 1}, {0x0301, 2}};
  for (const Case& c : cases) EXPECT_EQ(vokCharScriptClass(c.c), c.cls) << std::hex << c.c;
  EXPECT_TRUE(vokUTF8IsSimpleScript("Latin letters"));
  // One class 1 character is enough to make the text not simple, whereas the space in the line
  // above does no harm.
  EXPECT_FALSE(vokUTF8IsSimpleScript("ab\xE4\xB8\xAD"));
  EXPECT_TRUE(vokUTF8IsSimpleScript(""));
  EXPECT_TRUE(vokUTF8IsSimpleScript(nullptr));
}

TEST(CharClass, SpacesAndDirections) {
  // The private values 0xE500 and 0xE501 count as spaces, and so does U+200B, which Unicode itself
  // does not class as white space. U+FEFF is no space but counts as right-to-left below.
  for (UInt32 c : {0x20u, 0xA0u, 0xE501u, 0xE500u, 0x09u, 0x85u, 0x2028u, 0x200Bu, 0x0Bu, 0x3000u})
    EXPECT_TRUE(vokIsSpace(c)) << std::hex << c;
  for (UInt32 c : {0x61u, 0x30u, 0xE502u, 0xFEFFu}) EXPECT_FALSE(vokIsSpace(c)) << std::hex << c;
  EXPECT_TRUE(vokIsRTLChar(0x05D0));
  EXPECT_TRUE(vokIsRTLChar(0xFEFF));
  EXPECT_FALSE(vokIsRTLChar(0x0041));
  EXPECT_EQ(vokToLower(0xC9), 0xE9u);
  EXPECT_TRUE(vokIsAlpha(0x4E2D));
  EXPECT_TRUE(vokIsDigit(0x0663));
  EXPECT_FALSE(vokIsAlnum('-'));
}

TEST(CharClass, Ligatures) {
  EXPECT_STREQ(vokLigatureText(0xFB01), "fi");
  // The degree sign is the single byte B0, as in Latin-1 and not UTF-8. The literal is split
  // because C is a hex digit.
  EXPECT_STREQ(vokLigatureText(0x2103), "\xB0" "C");
  EXPECT_STREQ(vokLigatureText(0x216B), "XII");
  EXPECT_STREQ(vokLigatureText(0x2171), "ii");
  EXPECT_EQ(vokLigatureText(0x2170), nullptr);  // small roman one is not listed
  EXPECT_EQ(vokLigatureText(0x41), nullptr);
}

TEST(OutputEncoding, UnknownNamesAndUtf8) {
  OutputGuard guard;
  EXPECT_EQ(vokSetOutputEncoding("no-such-encoding-xyz"), 3u);
  EXPECT_EQ(vokGetError(), 3u);
  // rfind with position 0 tests for a prefix, so the code that follows in the message may vary.
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("Encoding converter 'no-such-encoding-xyz' ICU_ERRCODE ", 0), 0u);
  EXPECT_FALSE(vokHasOutputEncoding());
  // An empty name is not an error; it simply leaves no encoding set.
  EXPECT_EQ(vokSetOutputEncoding(""), 0u);
  EXPECT_FALSE(vokHasOutputEncoding());
}

TEST(OutputEncoding, EscapesWhatTheEncodingCannotHold) {
  OutputGuard guard;
  vokSetOutputEscapes(kVokDecimalEscapes, "&#", ";");
  ASSERT_EQ(vokSetOutputEncoding("US-ASCII"), 0u);
  ASSERT_TRUE(vokHasOutputEncoding());
  const UInt16 text[] = {'a', 0xE9, 'b', 0};
  char out[64];
  const Int64 n = vokIstrToEncoding(text, out, sizeof out);
  ASSERT_GT(n, 0);
  // 0xE9 is 233 in decimal. The string is built from the returned length, so the check does not
  // depend on a terminator.
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "a&#233;b");
  // New escapes take effect while the encoding stays open, and without the decimal flag the number
  // has four hex digits.
  vokSetOutputEscapes(0, "\\", "");
  const Int64 m = vokIstrToEncoding(text, out, sizeof out);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(m)), "a\\00e9b");

  ASSERT_EQ(vokSetOutputEncoding("windows-1252"), 0u);
  cistr units = vokEncodingToIstr("\x80x", 2);
  ASSERT_NE(units, nullptr);
  // Byte 80 is the euro sign in windows-1252, which shows that the bytes are really converted and
  // not just widened.
  EXPECT_EQ(units[0], 0x20AC);
  EXPECT_EQ(units[1], 'x');
  EXPECT_EQ(vokEncodingToIstr("", 0), nullptr);
  vokCloseOutputEncoding();
  EXPECT_FALSE(vokHasOutputEncoding());
  EXPECT_EQ(vokEncodingToIstr("x", 1), nullptr);
}

// Builds a heap array in which x0 holds the original index, so a test can tell where an element
// came from after copying. The caller releases it with qzCharsFree.
QZChars* Chars(std::initializer_list<UInt16> codes) {
  QZChars* s = qzCharsCreate(nullptr, codes.size());
  UInt64 i = 0;
  for (UInt16 c : codes) {
    s->chars[i].value = c;
    s->chars[i].x0 = static_cast<float>(i);
    ++i;
  }
  return s;
}

TEST(QZChars, CreateConcatCloneAndCodes) {
  QZChars* a = Chars({'a', 'b'});
  QZChars* b = Chars({'c', 0, 'e'});
  QZChars* ab = qzCharsConcat(a, b);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->count, 5u);
  EXPECT_EQ(ab->pool, 0);
  EXPECT_EQ(ab->chars[2].value, 'c');
  // The last element was third in b, so its x0 is still 2 although its index is now 4.
  EXPECT_EQ(ab->chars[4].x0, 2.0f);
  istr codes = istrdupcs(ab, nullptr, "codes");
  // A zero value is written as a space, since a zero unit would end the text early. The clone
  // below keeps the zero.
  EXPECT_EQ(Units(codes), (std::vector<UInt16>{'a', 'b', 'c', ' ', 'e'}));
  std::free(codes);
  EXPECT_EQ(qzCharsConcat(a, nullptr), nullptr);

  VOKChain* pool = vokChainCreate(4096);
  QZChars* pooled = qzCharsClone(ab, pool);
  EXPECT_EQ(pooled->pool, 1);
  EXPECT_EQ(pooled->count, 5u);
  EXPECT_EQ(pooled->chars[3].value, 0);
  qzCharsFree(pooled);  // left to its pool
  // Reading pooled is still valid here, because qzCharsFree leaves an array with the pool flag set
  // to its chain.
  QZChars* heap = qzCharsClone(pooled, nullptr);
  EXPECT_EQ(heap->pool, 0);
  qzCharsCopyOver(heap, a);
  EXPECT_EQ(heap->count, 2u);
  EXPECT_EQ(heap->pool, 0);
  qzCharsFree(heap);
  QZChars* from = qzCharsCreateFrom(pool, b->chars, 2);
  EXPECT_EQ(from->chars[1].value, 0);
  EXPECT_EQ(from->pool, 1);
  // Releases pooled and from together, so neither may be used afterwards.
  vokChainFree(pool, __FILE__, __LINE__);
  qzCharsFree(ab);
  qzCharsFree(a);
  qzCharsFree(b);
}

}  // namespace
}  // namespace zel
