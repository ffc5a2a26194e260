/*
 * Checks the hyphenation dictionary from loading to freeing: the built-in patterns, the syntax of
 * pattern text, includes, and failed allocations. Text goes through loadHyphenationDict into
 * sorted pattern and exception arrays, and vokHyphenateWord then fills one value per letter, where
 * an odd value allows a break after that letter. Small dictionaries are built from strings in
 * memory, while include tests write real files to a TempDir. A loaded dictionary belongs to the
 * test and goes back through vokHyphenFreeDict.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "global/Istr.h"
#include "global/VokError.h"
#include "global/VokHyphen.h"
#include "support/TempDir.h"

namespace zel {
namespace {

using testing_support::TempDir;

std::vector<UInt16> U(const std::string& utf8) {
  // The converted string is a heap block, so its units are copied to the vector before it is
  // freed. The closing zero is added by hand because istrlen does not count it.
  istr s = utf8toistrAlloc(utf8.c_str());
  std::vector<UInt16> v(s, s + istrlen(s));
  v.push_back(0);
  std::free(s);
  return v;
}

// The word with '-' at every allowed break.
std::string Hyphenated(const VOKHyphenDict* d, const std::string& word) {
  std::vector<UInt16> w = U(word);
  UInt32 values[256] = {};
  const int r = vokHyphenateWord(d, w.data(), values);
  std::string out;
  for (std::size_t k = 0; k < word.size(); ++k) {
    out += word[k];
    // A break after the last letter is ignored, and a zero result means that the values are not
    // used. The byte index k serves as the unit index too, which holds for ASCII words.
    if (r && k + 1 < word.size() && (values[k] & 1)) out += '-';
  }
  return out;
}

// The suite shares one built-in dictionary, loaded before its first test and freed after its last.
// The tests must leave it unchanged.
class BuiltIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_dict = loadHyphenationDict(nullptr, nullptr); }
  static void TearDownTestSuite() {
    vokHyphenFreeDict(s_dict);
    s_dict = nullptr;
  }
  static VOKHyphenDict* s_dict;
};
VOKHyphenDict* BuiltIn::s_dict = nullptr;

TEST_F(BuiltIn, HasThePatternsAndExceptions) {
  ASSERT_NE(s_dict, nullptr);
  EXPECT_EQ(s_dict->pattern_count, 8527u);
  EXPECT_EQ(s_dict->exception_count, 8u);
  // The length index: ascending starts, -2 after the longest length.
  Int32 last = -1;
  int ends = 0;
  for (int k = 0; k < 256; ++k) {
    // Index k stands for patterns of k + 1 letters, and an entry of 0 or more is the position of
    // the first such pattern. Other negative entries are lengths without patterns and are passed
    // over.
    const Int32 e = s_dict->length_index[k];
    if (e == -2) {
      ++ends;
      break;
    }
    if (e >= 0) {
      EXPECT_GT(e, last);
      EXPECT_EQ(s_dict->patterns[e].count, static_cast<UInt64>(k + 1));
      last = e;
    }
  }
  EXPECT_EQ(ends, 1);
}

TEST_F(BuiltIn, ExceptionWordsAndPatternWords) {
  std::vector<UInt16> w = U("university");
  UInt32 values[256] = {};
  EXPECT_EQ(vokHyphenateWord(s_dict, w.data(), values), 1);
  // Values 2 and 5 are set in "university": a break after "uni" (letters 0 to 2) and one after
  // "ver" (letters 3 to 5).
  for (int k = 0; k < 9; ++k) EXPECT_EQ(values[k], k == 2 || k == 5 ? 1u : 0u) << k;
  EXPECT_EQ(Hyphenated(s_dict, "however"), "how-ever");
  EXPECT_EQ(Hyphenated(s_dict, "University"), "Uni-ver-sity") << "lower-cased before lookup";
  EXPECT_EQ(Hyphenated(s_dict, "something"), "some-thing");
}

TEST_F(BuiltIn, ShortAndLongInputs) {
  UInt32 values[256];
  std::fill(values, values + 256, 7u);
  std::vector<UInt16> one = U("a");
  EXPECT_EQ(vokHyphenateWord(s_dict, one.data(), values), 0);
  EXPECT_EQ(values[0], 7u);
  // With 256 units the text is too long and is refused before any value is written, so the 7 from
  // the fill survives, just as it does for one letter.
  std::vector<UInt16> long_text(256, 'a');
  long_text.push_back(0);
  EXPECT_EQ(vokHyphenateWord(s_dict, long_text.data(), values), 0);
  EXPECT_EQ(values[0], 7u);
  // The word stops at a hyphen-minus: only its first two units count.
  std::fill(values, values + 256, 0u);
  std::vector<UInt16> cut = U("ho-wever");
  EXPECT_EQ(vokHyphenateWord(s_dict, cut.data(), values), 0);
  std::vector<UInt16> however = U("however");
  std::vector<UInt16> spaced = U("however, then");
  UInt32 a[256] = {}, b[256] = {};
  EXPECT_EQ(vokHyphenateWord(s_dict, however.data(), a), 1);
  EXPECT_EQ(vokHyphenateWord(s_dict, spaced.data(), b), 1);
  // The comma ends the word, so both calls see "however" and must agree over the whole array,
  // including the zeros behind the word.
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST_F(BuiltIn, EveryWordOfABritishWordList) {
  std::ifstream in("/usr/share/dict/british-english");
  if (!in) GTEST_SKIP() << "package wbritish is not installed";
  std::string word;
  int words = 0, broken = 0;
  while (std::getline(in, word)) {
    std::vector<UInt16> w = U(word);
    UInt32 values[256] = {};
    // The result is summed as a count, which relies on 1 for a word with a break and 0 for one
    // without.
    broken += vokHyphenateWord(s_dict, w.data(), values);
    ++words;
  }
  EXPECT_GT(words, 50000);
  EXPECT_GT(broken, words / 2);
}

// A dictionary from text in memory.
VOKHyphenDict* FromText(const std::string& text, const char* name = nullptr) {
  // The filter is local, so the load must have taken what it needs from it by the time it returns.
  Filters::ExtBufInputFilter mem(text.data(), text.size());
  return loadHyphenationDict(name, &mem);
}

std::vector<UInt16> Letters(const VOKHyphenEntry& e) { return std::vector<UInt16>(e.letters, e.letters + e.count); }
// There is one value more than there are letters: value i stands before letter i, and the last one
// stands behind the final letter. So "1a23b" gives the letters a, b and the values 1, 3, 0.
std::vector<UInt32> Values(const VOKHyphenEntry& e) { return std::vector<UInt32>(e.values, e.values + e.count + 1); }

TEST(HyphenPatterns, TokenSyntax) {
  struct Case {
    std::string token;
    std::vector<UInt16> letters;
    std::vector<UInt32> values;
  } cases[] = {
      {"^^e9x3", {0xE9, 'x'}, {0, 0, 3}},
      {"\\'ecole1", {0xE9, 'c', 'o', 'l', 'e'}, {0, 0, 0, 0, 0, 1}},
      {".ab2c.", {'.', 'a', 'b', 'c', '.'}, {0, 0, 0, 2, 0, 0}},
      {"1a23b", {'a', 'b'}, {1, 3, 0}},  // a later digit replaces an earlier
      {"\"ak", {0xE4, 'k'}, {0, 0, 0}},
      {"\\`a1", {0xE0}, {0, 1}},
      {"\\oeuf", {0x153, 'u', 'f'}, {0, 0, 0, 0}},
      {"\\\"y3", {0xFF}, {0, 3}},
      // "}" goes before the cedilla row is tried, so that row never matches.
      {"\\c{c}2", {'\\', 'c', '{', 'c'}, {0, 0, 0, 0, 2}},
      {"x^^", {'x', '^', '^'}, {0, 0, 0, 0}},  // carets at the end are letters
      {"x^^e", {'x', '^', '^', 'e'}, {0, 0, 0, 0, 0}},
      {"\xC3\xA9t1", {0xE9, 't'}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    VOKHyphenDict* d = FromText("\\patterns{\n" + c.token + "\n}\n");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->pattern_count, 1u);
    EXPECT_EQ(Letters(d->patterns[0]), c.letters);
    EXPECT_EQ(Values(d->patterns[0]), c.values);
    vokHyphenFreeDict(d);
  }
}

TEST(HyphenPatterns, SectionsCommentsAndTooLongTokens) {
  const std::string long_token(300, 'q');
  VOKHyphenDict* d = FromText(
      "% a comment line\n"
      "\\patterns{\n"
      "a1b b1c % c1d is a comment\r\n"
      "d1e " + long_token + "\n"
      "}\n"
      "e1f\n"  // outside any section
      "\\hyphenation{ab-cd EF-gh}\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pattern_count, 3u);
  EXPECT_EQ(d->exception_count, 2u);
  // The patterns left are a1b, b1c and d1e, with two letters each. The token of 300 letters is
  // skipped without spoiling the one before it, and c1d and e1f do not count.
  for (UInt32 i = 0; i < d->pattern_count; ++i) EXPECT_EQ(d->patterns[i].count, 2u);
  // Exceptions keep their letters as written, with the edges marked.
  EXPECT_EQ(Letters(d->exceptions[0]), (std::vector<UInt16>{'.', 'E', 'F', 'g', 'h', '.'}));
  // The letters are ". E F g h .", so value 3 stands before the g, which is where the text has its
  // hyphen.
  EXPECT_EQ(Values(d->exceptions[0]), (std::vector<UInt32>{0, 0, 0, 1, 0, 0, 0}));
  // Patterns a1b and b1c would allow "a-b-cd", but the exception for the whole word takes
  // precedence. "abc" has no exception and gets both pattern breaks.
  EXPECT_EQ(Hyphenated(d, "abcd"), "ab-cd");
  EXPECT_EQ(Hyphenated(d, "abc"), "a-b-c");
  vokHyphenFreeDict(d);
}

TEST(HyphenPatterns, EmptyDictionaryHyphenatesNothing) {
  VOKHyphenDict* d = FromText("nothing here\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pattern_count, 0u);
  // The end mark sits in the first slot, so a lookup has no length to try.
  EXPECT_EQ(d->length_index[0], -2);
  EXPECT_EQ(Hyphenated(d, "abc"), "abc");
  vokHyphenFreeDict(d);
}

TEST(HyphenInput, IncludesAndTheirFailures) {
  TempDir dir;
  dir.Write("inc.tex", "\\patterns{\nb1c\n}\n");
  dir.Write("self.tex", "\\input self\n");
  dir.Write("loopa.tex", "\\input loopb\n");
  dir.Write("loopb.tex", "\\input loopa\n");
  dir.Write("inner-missing.tex", "\\input nowhere\n\\patterns{\nc1d\n}\n");
  // The include and the section share one line, so reading must go on behind the included name.
  // One pattern from inc.tex and one from here make the expected 2.
  dir.Write("main.tex", "\\input inc \\patterns{ a1b\n}\n");
  // An empty text means that the file was already written above.
  struct Case {
    const char* file;
    std::string text;
    UInt32 patterns;  // expected count, or the error code when error is set
    bool error;
  } cases[] = {
      {"main.tex", "", 2, false},
      {"bare.tex", "\\input   \n", 14, true},
      {"missing.tex", "\\input nowhere\n", 5, true},
      {"nested.tex", "\\input inner-missing\n\\patterns{\na1b\n}\n", 1, false},
      {"self.tex", "", 14, true},
      {"loopa.tex", "", 14, true},
      {"escape.tex", "\\input ../inc\n", 14, true},
      {"slash.tex", "\\input /etc/passwd\n", 14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.text.empty()) dir.Write(c.file, c.text);
    vokClearError();
    VOKHyphenDict* d = loadHyphenationDict(dir.File(c.file).c_str(), nullptr);
    if (c.error) {
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(vokGetError(), c.patterns);
      if (c.patterns == 5) {
        // The message names the include that was not found, not the file that asked for it.
        EXPECT_EQ(std::string(vokGetErrorText()).rfind("Hyphenation dictionary 'nowhere'", 0), 0u);
      }
      if (std::string(c.file) == "bare.tex") {
        EXPECT_STREQ(vokGetErrorText(), "/input - parse error");
      }
    } else {
      ASSERT_NE(d, nullptr);
      // In nested.tex the failing include sits one level down. The outer load still succeeds, with
      // one pattern.
      EXPECT_EQ(d->pattern_count, c.patterns);
    }
    // Reached with null in the error cases, which the free function accepts.
    vokHyphenFreeDict(d);
  }
}

TEST(HyphenInput, AMissingNamedDictionaryIsError5) {
  // Clears the opener so that one set earlier in the process cannot supply the dictionary.
  vokSetResourceOpener(nullptr);
  vokClearError();
  EXPECT_EQ(loadHyphenationDict("/nonexistent-folder/hyph-xx.tex", nullptr), nullptr);
  EXPECT_EQ(vokGetError(), 5u);
}

TEST(HyphenInput, DataSourceWithANameReadsIncludesBesideTheName) {
  TempDir dir;
  dir.Write("inc.tex", "\\patterns{\nb1c\n}\n");
  const std::string name = dir.File("virtual.tex");
  // No file virtual.tex is written. The data comes from memory, and the name serves to find the
  // folder for inc.tex.
  VOKHyphenDict* d = FromText("\\input inc\n", name.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pattern_count, 1u);
  vokHyphenFreeDict(d);
}

TEST(HyphenFree, NullsAndTheGlobalSlot) {
  vokHyphenFreeDict(nullptr);
  VOKGlobal& g = vokGlobal();
  g.default_dict = loadHyphenationDict(nullptr, nullptr);
  // The global slot owns both the dictionary and its name, so the name must be a heap copy and not
  // a literal.
  g.default_dict_name = strdup("en-gb");
  vokHyphenFreeGlobal();
  EXPECT_EQ(g.default_dict, nullptr);
  EXPECT_EQ(g.default_dict_name, nullptr);
}

TEST(HyphenFree, AllocationFailuresGiveNoDictionary) {
  // Every allocation of a small load fails in turn; none gives a partial
  // dictionary and none leaks.
  const std::string text = "\\patterns{\na1b b1c\n}\n\\hyphenation{ab-c}\n";
  for (UInt32 n = 1; n < 40; ++n) {
    SCOPED_TRACE(n);
    vokSetAllocFailCountdown(n);
    VOKHyphenDict* d = FromText(text);
    // Once n is larger than the number of allocations in the load, the countdown is not used up.
    // Resetting it keeps the rest from failing a later allocation.
    vokSetAllocFailCountdown(0);
    // Two outcomes are allowed: null, or a dictionary with both patterns and the exception.
    if (d) {
      EXPECT_EQ(d->pattern_count, 2u);
      EXPECT_EQ(d->exception_count, 1u);
    }
    vokHyphenFreeDict(d);
  }
}

}  // namespace
}  // namespace zel
