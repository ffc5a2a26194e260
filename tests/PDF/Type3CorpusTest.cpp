// The Type 3 fonts shown on the corpus pages: the codes that a page shows
// have glyph procedures, and the procedures declare their metrics with d0
// or d1. One line per font is printed for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "CorpusWalk.h"
#include "PDF/Font/Type3Font.h"

#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

// Walks the PDF corpus, gathers for each document the Type 3 fonts and the character codes its
// text shows, and checks every such font against those codes. The test collects the codes first,
// keyed by font dictionary, and then hands each dictionary with its set to CheckFont, which adds
// to one shared Totals. The closing expectations read those totals as ratios, so they judge the
// corpus as a whole, while the checks inside CheckFont judge single glyphs.
struct Totals {
  UInt64 fonts = 0, codes = 0, procs = 0, metrics = 0, failures = 0;
};

// The font is counted once its constructor returns, and codes are counted as the loop goes, but
// procs and metrics reach the totals only after the loop. An exception halfway therefore leaves
// codes counted without their procedures.
void CheckFont(const std::string& file, SDF::Obj* dict, const std::set<UInt32>& codes, Totals& t) {
  Fnt::Type3Font font(dict);
  ++t.fonts;
  const Common::Matrix2D m = font.GetType3FontMatrix();
  UInt64 procs = 0, metrics = 0;
  for (UInt32 code : codes) {
    ++t.codes;
    SDF::Obj* proc = font.GetType3GlyphStream(code);
    if (!proc) continue;
    ++procs;
    EXPECT_TRUE(proc->IsStream() || proc->IsDict()) << file << " code " << code;
    double adv[2] = {0, 0};
    Common::Rect box;
    bool is_d0 = false;
    if (font.GetType3GlyphMetrics(code, adv, box, is_d0)) {
      ++metrics;
      // A value differs from itself only when it is NaN, so this rejects a NaN advance and accepts
      // any other number.
      EXPECT_TRUE(adv[0] == adv[0] && adv[1] == adv[1]);
    }
    const double w = font.GetWidth(code);
    EXPECT_TRUE(w == w);
  }
  t.procs += procs;
  t.metrics += metrics;
  std::printf("%s: %s matrix [%g %g %g %g] codes %zu procs %llu metrics %llu blank %d\n",
              std::filesystem::path(file).filename().c_str(), font.GetName().c_str(), m.m_a, m.m_b, m.m_c, m.m_d,
              codes.size(), static_cast<unsigned long long>(procs), static_cast<unsigned long long>(metrics),
              font.HasOnlyBlankGlyphs() ? 1 : 0);
}

TEST(Type3Corpus, ShownCodesHaveProceduresAndMetrics) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "corpus not present";
  const auto start = std::chrono::steady_clock::now();
  Totals t;
  // A cheap test on the raw bytes before parsing. Object streams are usually compressed and can
  // hide a font dictionary, so a file that has one is let through as well.
  const auto has_type3 = [](const std::string& bytes) {
    return bytes.find("Type3") != std::string::npos || bytes.find("/ObjStm") != std::string::npos;
  };
  test::ForEachCorpusDoc(root, has_type3, [&](const std::filesystem::path& path, PDFDoc& doc) {
    // Local to one document, since its keys are pointers to that document's objects. A font used
    // on several pages gets one entry with the union of its codes.
    std::map<SDF::Obj*, std::set<UInt32>> shown;
    test::ForEachShownText(doc, [&](Element& e, Font& f) {
      if (f.GetType() != Font::e_Type3) return;
      auto& codes = shown[f.GetSDFObj()];
      const CharCodeIterator stop = e.GetCharIteratorEnd();
      for (CharCodeIterator c = e.GetCharIterator(); c != stop; ++c)
        codes.insert(static_cast<UInt32>(c.char_code) & 0xFF);
    });
    for (auto& [dict, codes] : shown)
      test::CountFailure(path, t.failures, [&] { CheckFont(path.string(), dict, codes, t); });
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("Type 3 fonts %llu, shown codes %llu, procedures %llu, metrics %llu, failures %llu, %.1f s\n",
              static_cast<unsigned long long>(t.fonts), static_cast<unsigned long long>(t.codes),
              static_cast<unsigned long long>(t.procs), static_cast<unsigned long long>(t.metrics),
              static_cast<unsigned long long>(t.failures), seconds);
  // Keeps the test from passing when the walk finds no Type 3 font at all.
  EXPECT_GT(t.fonts, 0u);
  EXPECT_EQ(t.failures, 0u);
  // Shown codes nearly always have a procedure, and procedures their metrics.
  EXPECT_GT(t.procs * 10, t.codes * 9);
  // Whole-number form of "more than 90 percent": with 100 procedures, 90 metrics give 900 > 900
  // and fail, 91 pass.
  EXPECT_GT(t.metrics * 10, t.procs * 9);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
