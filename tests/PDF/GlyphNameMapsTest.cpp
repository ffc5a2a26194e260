/*
 * Checks the two shared glyph name lookups, Mac Roman name to code and Unicode value to name,
 * against known entries. It also checks that threads racing to use them first all get the same two
 * maps.
 */
#include "PDF/Font/GlyphNameMaps.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zel {
namespace PDF {
namespace {

TEST(GlyphNameMaps, MacRomanNamesToCodes) {
  const Fnt::MacRomanCodeMap& mac = Fnt::GetMacRomanNameToCodeMap();
  const std::pair<const char*, int> cases[] = {
      {"quotesingle", 39}, {"Adieresis", 128}, {"notequal", 173}, {"A", 65}, {"space", 32}, {"ydieresis", 216}};
  for (const auto& [name, code] : cases) {
    const auto it = mac.find(name);
    ASSERT_NE(it, mac.end()) << name;
    EXPECT_EQ(it->second, code) << name;
  }
  for (const char* absent : {"uni0041", "Euro", "", "adieresis_x"}) EXPECT_EQ(mac.find(absent), mac.end()) << absent;
}

TEST(GlyphNameMaps, UnicodeToGlyphListNames) {
  const Fnt::GlyphNameMap& names = Fnt::GetGlyphListCodeToNameMap();
  const std::pair<UInt16, const char*> cases[] = {{65, "A"}, {198, "AE"}, {0x20, "space"}, {0x03A9, "Omegagreek"}};
  for (const auto& [uv, name] : cases) {
    const auto it = names.find(uv);
    ASSERT_NE(it, names.end()) << uv;
    EXPECT_STREQ(it->second, name) << uv;
  }
}

TEST(GlyphNameMaps, FirstUseFromManyThreads) {
  // Drops what earlier tests in this process may have built, so the threads below really meet a
  // first use.
  Fnt::ClearGlyphNameMaps();
  // Sized up front so that each thread writes only its own slot and needs no lock.
  std::vector<const void*> seen(8);
  std::vector<std::size_t> sizes(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const auto& m = i % 2 ? static_cast<const void*>(&Fnt::GetMacRomanNameToCodeMap())
                            : static_cast<const void*>(&Fnt::GetGlyphListCodeToNameMap());
      seen[i] = m;
      sizes[i] = i % 2 ? Fnt::GetMacRomanNameToCodeMap().size() : Fnt::GetGlyphListCodeToNameMap().size();
    });
  for (std::thread& t : threads) t.join();
  // Even slots hold the glyph list and odd ones Mac Roman, so slot 5 is compared with slot 1 and
  // slot 6 with slot 0.
  for (int i = 2; i < 8; ++i) {
    EXPECT_EQ(seen[i], seen[i % 2]);
    EXPECT_EQ(sizes[i], sizes[i % 2]);
  }
  EXPECT_GT(sizes[0], 3000u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
