/*
 * Checks the search for a free key: candidates are generated in order, the wanted key first and
 * then _1, _2 and so on, and the first one the caller's taken-test refuses to claim is returned.
 * The same search runs over strings, byte strings and string pairs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Common/KeyDeduplicator.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::Common;

TEST(KeyDeduplicator, FirstFreeOfKeyAndSuffixedForms) {
  struct Case {
    std::set<std::string> taken;
    std::string key;
    std::string expected;
  } cases[] = {
      {{}, "Emph", "Emph"},
      {{"Emph"}, "Emph", "Emph_1"},
      {{"Emph", "Emph_1", "Emph_2"}, "Emph", "Emph_3"},
      // The suffix always goes on the wanted key.
      {{"a_1", "a_1_1"}, "a_1", "a_1_2"},
      // A gap is used.
      {{"H", "H_2"}, "H", "H_1"},
  };
  for (const Case& c : cases) {
    SimpleStringDeduplicator d([&](const std::string& k) { return c.taken.count(k) != 0; });
    EXPECT_EQ(d.GetUniqueKey(c.key), c.expected) << c.key;
  }
}

TEST(KeyDeduplicator, ByteStringsAndPairs) {
  // The explicit lengths keep the zero byte inside the keys; a plain literal would stop at id.
  std::set<std::string> taken{std::string("id\0x", 4), std::string("id\0x_1", 6)};
  SimpleByteStrDeduplicator bytes([&](const ByteString& k) {
    return taken.count(std::string(reinterpret_cast<const char*>(k.Data()), k.Size())) != 0;
  });
  ByteString key;
  for (char c : std::string("id\0x", 4)) key.PushBack(static_cast<Byte>(c));
  const ByteString got = bytes.GetUniqueKey(key);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.Data()), got.Size()), std::string("id\0x_2", 6));

  // Only the first member of a pair is renamed.
  StrMapKeyDeduplicator pairs([](const std::pair<std::string, std::string>& k) { return k.first == "Heading"; });
  EXPECT_EQ(pairs.GetUniqueKey({"Heading", "H1"}), (std::pair<std::string, std::string>("Heading_1", "H1")));
}

TEST(KeyDeduplicator, NoTakenTestThrowsAndExhaustedGeneratorGivesEmpty) {
  SimpleStringDeduplicator none(nullptr);
  EXPECT_EQ(testing_support::ThrownMessage([&] { none.GetUniqueKey("a"); }), "The key deduplicator has no taken-test");

  // A generator that runs out answers the empty key.
  struct Once : SimpleStringDeduplicator {
    using SimpleStringDeduplicator::SimpleStringDeduplicator;
    // The returned closure keeps its own used flag and a copy of base, since it is called after
    // this method has returned. Its first call offers a! and its second reports the end.
    Generator MakeKeyGenerator(const std::string& base) const override {
      return [used = false, base](std::string& c) mutable {
        if (used) return false;
        used = true;
        c = base + "!";
        return true;
      };
    }
  } once([](const std::string&) { return true; });
  // The taken-test claims every candidate, so the search ends when the generator does.
  EXPECT_EQ(once.GetUniqueKey("a"), "");
}
