// Every simple font shown on every corpus page: each shown code resolves
// to a width, a Unicode value (or its placeholder) and, for fonts with a
// program, a glyph outline, without a crash or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "CorpusWalk.h"
#include "PDF/Font/FontImpl.h"

namespace zel {
namespace PDF {
namespace {

struct Totals {
  UInt64 fonts = 0, codes = 0, glyphs = 0, mapped = 0, failures = 0;
};

void CheckFont(Font& font, const std::set<UInt32>& codes, Totals& t) {
  ++t.fonts;
  for (UInt32 code : codes) {
    ++t.codes;
    const double w = font.GetWidth(code);
    EXPECT_TRUE(w == w) << "width NaN";
    Unicode u[8];
    Int32 n = -1;
    if (font.MapToUnicode(code, u, 8, n, true)) ++t.mapped;
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 8);
    std::vector<Byte> ops;
    std::vector<double> pts;
    if (font.GetGlyphPath(code, ops, pts)) {
      ++t.glyphs;
      EXPECT_EQ(pts.size() % 2, 0u);
      if (!ops.empty()) {
        EXPECT_EQ(ops.back(), 6);
      }
    }
    UInt32 g = 0;
    font.GetGlyphIndex(code, g);
  }
}

TEST(FontCorpus, ShownCodesOfSimpleFontsResolve) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "corpus not present";
  const auto start = std::chrono::steady_clock::now();
  Totals t;
  test::ForEachCorpusDoc(root, nullptr, [&](const std::filesystem::path& path, PDFDoc& doc) {
    // The codes each font shows in the document, gathered first.
    std::map<FontImpl*, std::pair<Font, std::set<UInt32>>> shown;
    test::ForEachShownText(doc, [&](Element& e, Font& f) {
      if (!f.IsSimple() || f.GetType() == Font::e_Type3) return;
      auto& slot = shown[f.GetImpl()];
      slot.first = f;
      const CharCodeIterator stop = e.GetCharIteratorEnd();
      for (CharCodeIterator c = e.GetCharIterator(); c != stop; ++c) slot.second.insert(static_cast<UInt32>(c.char_code));
    });
    for (auto& [impl, entry] : shown)
      test::CountFailure(path, t.failures, [&] { CheckFont(entry.first, entry.second, t); });
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("fonts %llu, codes %llu, outlines %llu, mapped %llu, failures %llu, %.1f s\n",
              static_cast<unsigned long long>(t.fonts), static_cast<unsigned long long>(t.codes),
              static_cast<unsigned long long>(t.glyphs), static_cast<unsigned long long>(t.mapped),
              static_cast<unsigned long long>(t.failures), seconds);
  EXPECT_GT(t.fonts, 50u);
  EXPECT_EQ(t.failures, 0u);
  // Most shown codes of simple fonts have a Unicode value and an outline.
  EXPECT_GT(t.mapped * 10, t.codes * 8);
  EXPECT_GT(t.glyphs * 2, t.codes);
  EXPECT_LT(seconds, 600.0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
