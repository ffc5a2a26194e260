#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/ChunkedFileContainer.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "global/VokHyphen.h"
#include "support/ChunkedArchiveWriter.h"

namespace zel {
namespace Layout {
namespace {

// The word with '-' after every character whose mark is odd.
std::string Broken(const std::string& word, const std::vector<UInt32>& marks) {
  std::string out;
  const std::vector<UInt32> starts = CharacterStarts(StringRef(word.data(), static_cast<UInt32>(word.size())));
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : word.size();
    out.append(word, starts[k], end - starts[k]);
    if (k + 1 < starts.size() && k < marks.size() && (marks[k] & 1) != 0) out += '-';
  }
  return out;
}

std::vector<UInt32> Marks(const std::string& word, bool automatic, const VOKHyphenDict* dict) {
  return WordHyphenMarks(StringRef(word.data(), static_cast<UInt32>(word.size())), automatic, dict);
}

TEST(HyphenationKeyTest, TheFirstTwoBytesAsTheyAre) {
  struct Case {
    const char* tag;
    const char* key;
  };
  const Case cases[] = {
      {"en", "en"},   {"en-GB", "en"}, {"EN-GB", "EN"}, {"De", "De"},         {"d", "d"},   {"", ""},
      {"1e", "1e"},   {"../x", ".."},  {"x/", "x/"},    {"\xC3\xA9n", "\xC3\xA9"},
  };
  for (const Case& k : cases) EXPECT_EQ(HyphenationLanguageKey(StringRef(k.tag)), k.key) << k.tag;
}

class HyphenationDictionariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ChunkedArchiveWriter writer;
    writer.Add("xq", "\\patterns{\na1b\n}\n");
    writer.Add("xe", "");
    m_archive = writer.Build();
    m_container = std::make_unique<Filters::ChunkedFileContainer>(Filters::ChunkedFileContainer::View{
        reinterpret_cast<const Byte*>(m_archive.data()), static_cast<UInt32>(m_archive.size())});
  }
  std::string m_archive;
  std::unique_ptr<Filters::ChunkedFileContainer> m_container;
};

TEST_F(HyphenationDictionariesTest, BuiltInEnglishAndChunksByKey) {
  HyphenationDictionaries dictionaries(m_container.get());
  const VOKHyphenDict* en = dictionaries.ForLanguage(StringRef("en-GB"));
  ASSERT_NE(en, nullptr);
  // Upper case is another key: it never reaches the built-in dictionary,
  // and with no chunk of that name it has none.
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("EN")), nullptr);
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("En-GB")), nullptr);
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("en")), en);
  EXPECT_EQ(Broken("university", Marks("university", true, en)), "uni-ver-sity");
  EXPECT_EQ(Broken("however", Marks("however", true, en)), "how-ever");
  const VOKHyphenDict* xq = dictionaries.ForLanguage(StringRef("xq"));
  ASSERT_NE(xq, nullptr);
  EXPECT_EQ(Broken("abab", Marks("abab", true, xq)), "a-ba-b");
  const UInt32 loaded = dictionaries.Lookups();
  // A language with no chunk, or an empty one, gives no dictionary, no
  // error, and is looked up again next time.
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("de")), nullptr);
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("de")), nullptr);
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("xe")), nullptr);
  EXPECT_EQ(dictionaries.Lookups(), loaded + 3);
  EXPECT_TRUE(Marks("abab", true, dictionaries.ForLanguage(StringRef("de"))).empty());
  EXPECT_EQ(dictionaries.Lookups(), loaded + 4);
  // Any two bytes are a chunk name; those not in the container give none.
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("./")), nullptr);
  EXPECT_EQ(dictionaries.Lookups(), loaded + 5);
  // "XQ" is not the chunk "xq".
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("XQ")), nullptr);
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("xq-YY")), xq);
  // An empty tag names no language.
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("")), nullptr);
  EXPECT_EQ(dictionaries.Lookups(), loaded + 6);
}

TEST(HyphenationMarksTest, SoftHyphensAndLimits) {
  HyphenationDictionaries dictionaries;
  const VOKHyphenDict* en = dictionaries.ForLanguage(StringRef("en"));
  ASSERT_NE(en, nullptr);
  // Soft hyphens replace the patterns, with automatic hyphenation on or off.
  const std::string soft = "univer\xC2\xADsity";
  for (bool automatic : {true, false}) {
    const std::vector<UInt32> m = Marks(soft, automatic, en);
    ASSERT_FALSE(m.empty());
    for (std::size_t k = 0; k < m.size(); ++k) EXPECT_EQ(m[k], k == 5 ? 1u : 0u) << k;
  }
  EXPECT_TRUE(Marks("\xC2\xAD" "abc", true, en).size() > 0);
  EXPECT_EQ(Marks("\xC2\xAD" "abc", true, en)[0], 0u) << "a leading soft hyphen marks nothing";
  // Off: no patterns.
  EXPECT_TRUE(Marks("university", false, en).empty());
  // More than 255 UTF-16 units: no patterns.
  std::string longest(255, 'a');
  std::string too_long(256, 'a');
  EXPECT_TRUE(Marks(too_long, true, en).empty());
  EXPECT_NO_FATAL_FAILURE(Marks(longest, true, en));
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += "\xF0\x9D\x90\x80";  // 128 characters, 256 units
  EXPECT_TRUE(Marks(wide, true, en).empty());
}

TEST(HyphenationMarksTest, CharactersBeyondTheBmpCountOnce) {
  testing_support::ChunkedArchiveWriter writer;
  writer.Add("xq", "\\patterns{\na1b\n}\n");
  const std::string archive = writer.Build();
  Filters::ChunkedFileContainer container(
      Filters::ChunkedFileContainer::View{reinterpret_cast<const Byte*>(archive.data()),
                                          static_cast<UInt32>(archive.size())});
  HyphenationDictionaries dictionaries(&container);
  const VOKHyphenDict* xq = dictionaries.ForLanguage(StringRef("xq"));
  ASSERT_NE(xq, nullptr);
  const std::string word = "\xF0\x9D\x90\x80" "ab";  // U+1D400, a, b
  const std::vector<UInt32> m = Marks(word, true, xq);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1] & 1, 1u) << "the break after 'a' is at character 1";
}

TEST(HyphenationChoiceTest, LargestCountLeavingRoomForTheHyphen) {
  // "uni-ver-sity": odd marks after characters 2 and 5.
  std::vector<UInt32> m(10, 0);
  m[2] = 1, m[5] = 3;
  struct Case {
    UInt32 fitting, count;
  };
  const Case cases[] = {{2, 0}, {3, 0}, {4, 3}, {6, 3}, {7, 6}, {10, 6}, {40, 6}};
  for (const Case& k : cases) EXPECT_EQ(ChooseHyphenCount(m, k.fitting), k.count) << k.fitting;
  EXPECT_EQ(ChooseHyphenCount({}, 10), 0u);
}

TEST(HyphenationChoiceTest, GlyphsMapToCharactersByCluster) {
  // "ab" "cd" with a break after 'b' (character 1).
  const std::string word = "abcd";
  const std::vector<UInt32> starts = CharacterStarts(StringRef(word.c_str()));
  std::vector<UInt32> marks = {0, 1, 0, 0};
  const UInt32 clusters[] = {0, 1, 2, 3};
  const Int32 advances[] = {100, 100, 100, 100};
  EXPECT_EQ(PendingHyphenIndex(marks, starts, clusters, advances, 4, 350), 1);
  EXPECT_EQ(PendingHyphenIndex(marks, starts, clusters, advances, 4, 150), -1);
  // More glyphs than characters (a ligature decomposed, clusters past the
  // text): the walk stays inside the marks.
  const UInt32 many_clusters[] = {0, 0, 1, 1, 2, 3, 9, 40, 400};
  const Int32 many_advances[] = {50, 50, 50, 50, 50, 50, 50, 50, 50};
  EXPECT_EQ(PendingHyphenIndex(marks, starts, many_clusters, many_advances, 9, 100000), 1);
  EXPECT_EQ(CharacterOfCluster(starts, 400), 3);
  EXPECT_EQ(CharacterOfCluster({}, 0), -1);
}

TEST(HyphenationResourcesTest, TheBuiltInBlockIsEmpty) {
  EXPECT_EQ(LayoutResourceContainer(), nullptr);
  EXPECT_EQ(LayoutResourceContainer(), nullptr);
  // Without a container only English has a dictionary.
  HyphenationDictionaries dictionaries;
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("de")), nullptr);
  EXPECT_EQ(dictionaries.ForLanguage(StringRef("EN-US")), nullptr);
  EXPECT_NE(dictionaries.ForLanguage(StringRef("en-US")), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
