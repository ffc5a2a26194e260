// The glyph box stores of a document: first box wins, fallback boxes apart,
// the font box grown from the origin, and stores from several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "PDF/GlyphBboxCache.h"

namespace zel {
namespace PDF {
namespace {

GlyphBox Box(double x1, double y1, double x2, double y2, double extra = 0) {
  return GlyphBox{Common::Rect(x1, y1, x2, y2), extra};
}

TEST(GlyphBboxCache, FirstBoxStays) {
  GlyphBboxCache cache;
  // Fonts are told apart by address alone, so two plain ints can stand for two fonts; their values
  // don't matter.
  int font_a = 0, font_b = 0;
  cache.Store(Box(0, 0, 5, 5, 1), &font_a, 65);
  cache.Store(Box(1, 1, 9, 9, 2), &font_a, 65);
  cache.Store(Box(2, 2, 3, 3), &font_b, 65);
  // Must be fatal, because the next lines dereference the result.
  ASSERT_TRUE(cache.Find(&font_a, 65));
  EXPECT_EQ(cache.Find(&font_a, 65)->box.x2, 5);
  EXPECT_EQ(cache.Find(&font_a, 65)->extra, 1);
  EXPECT_EQ(cache.Find(&font_b, 65)->box.x1, 2);
  EXPECT_FALSE(cache.Find(&font_a, 66));
  // Fallback boxes live apart from tight ones, with the same first-wins rule.
  EXPECT_FALSE(cache.FindFallback(&font_a, 65));
  cache.StoreFallbackBox(Box(0, 0, 7, 7), &font_a, 65);
  cache.StoreFallbackBox(Box(0, 0, 8, 8), &font_a, 65);
  EXPECT_EQ(cache.FindFallback(&font_a, 65)->box.x2, 7);
  EXPECT_EQ(cache.Find(&font_a, 65)->box.x2, 5);
}

TEST(GlyphBboxCache, FontBoxGrowsFromTheOrigin) {
  GlyphBboxCache cache;
  int font = 0;
  EXPECT_FALSE(cache.FontBox(&font));
  const struct {
    GlyphBox box;
    Common::Rect expected;
  } steps[] = {
      {Box(10, 20, 30, 40), Common::Rect(0, 0, 30, 40)},
      {Box(5, 5, 6, 6), Common::Rect(0, 0, 30, 40)},
      {Box(-3, 1, 2, 50), Common::Rect(-3, 0, 30, 50)},
      {Box(NAN, NAN, NAN, NAN), Common::Rect(-3, 0, 30, 50)},
  };
  // The steps share one cache, so their order matters. The first box gives (0, 0, 30, 40), not its
  // own corner, because growth starts at the origin. The third moves x1 to -3 and y2 to 50 but
  // leaves y1 at 0, since 1 is above it. The NaN box must change nothing.
  for (const auto& s : steps) {
    cache.GrowFontBox(&font, s.box);
    const Common::Rect r = *cache.FontBox(&font);
    EXPECT_EQ(r.x1, s.expected.x1);
    EXPECT_EQ(r.y1, s.expected.y1);
    EXPECT_EQ(r.x2, s.expected.x2);
    EXPECT_EQ(r.y2, s.expected.y2);
  }
}

TEST(GlyphBboxCache, StoresFromSeveralThreads) {
  GlyphBboxCache cache;
  int font = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int code = 0; code < 500; ++code) {
        // All threads store under the same keys with different x1 values, so which box wins
        // depends on timing; later only its presence is checked.
        cache.Store(Box(t, 0, 1, 1), &font, code);
        cache.GrowFontBox(&font, Box(0, 0, code, t));
      }
    });
  for (auto& th : threads) th.join();
  for (int code = 0; code < 500; ++code) ASSERT_TRUE(cache.Find(&font, code)) << code;
  // Growth gives the same union in any order: the largest code is 499 and the largest t is 3.
  EXPECT_EQ(cache.FontBox(&font)->x2, 499);
  EXPECT_EQ(cache.FontBox(&font)->y2, 3);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
