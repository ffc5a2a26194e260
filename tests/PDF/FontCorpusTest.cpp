// Every simple font shown on every corpus page: each shown code resolves
// to a width, a Unicode value (or its placeholder) and, for fonts with a
// program, a glyph outline, without a crash or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/SDFDoc.h"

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
  const std::string root = test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  const auto start = std::chrono::steady_clock::now();
  Totals t;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      // The codes each font shows in the document, gathered first.
      std::map<FontImpl*, std::pair<Font, std::set<UInt32>>> shown;
      ElementReader reader;
      const PageIterator end = doc.PageEnd();
      for (PageIterator it = doc.PageBegin(); it != end; ++it) {
        try {
          reader.Begin(*it);
          while (Element* e = reader.Next()) {
            if (e->GetType() != Element::e_text) continue;
            Font f = e->GetGState()->GetFont();
            if (!f.IsValid() || !f.IsSimple() || f.GetType() == Font::e_Type3) continue;
            auto& slot = shown[f.GetImpl()];
            slot.first = f;
            const CharCodeIterator stop = e->GetCharIteratorEnd();
            for (CharCodeIterator c = e->GetCharIterator(); c != stop; ++c)
              slot.second.insert(static_cast<UInt32>(c.char_code));
          }
          while (!reader.End()) {
          }
        } catch (const Common::Exception&) {
          // Damaged page content: what was read still counts.
        }
      }
      for (auto& [impl, entry2] : shown) {
        try {
          CheckFont(entry2.first, entry2.second, t);
        } catch (const Common::Exception& ex) {
          ++t.failures;
          std::printf("%s: %s\n", entry.path().c_str(), ex.GetMessage());
        }
      }
    } catch (const Common::Exception&) {
      // Unreadable file.
    }
  }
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
