// Glyph and content boxes for page flattening: glyph boxes from outlines
// and glyph procedures, kept in the cache, the box of a text run on the
// page and the box of what a content stream paints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "PDF/CorpusWalk.h"
#include "PDF/ElementReader.h"
#include "PDF/Font.h"
#include "PDF/GlyphBboxCache.h"
#include "PDF/GlyphBoxes.h"
#include "PDF/ReaderTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "support/TestData.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 30 0 R /R3 32 0 R >> "
    "/XObject << /Fm 34 0 R >> >>";

std::map<int, std::string> Extras() {
  return {
      // A Type 3 font whose glyph "a" is a square of 800 units.
      {30,
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 31 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
       "/LastChar 97 /Widths [1000] /Resources << >> >>"},
      {31, StreamBody("", "1000 0 0 0 1000 1000 d1 100 0 700 800 re f")},
      // One whose glyph draws itself.
      {32,
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 33 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
       "/LastChar 97 /Widths [1000] /Resources << /Font << /R3 32 0 R >> >> >>"},
      {33, StreamBody("", "1000 0 0 0 1000 1000 d1 BT /R3 1 Tf (a) Tj ET")},
      // A form whose matrix has a string where its first number belongs,
      // painting past its box.
      {34, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [(x) 1 1 2 0 0]", "0 0 100 100 re f")},
  };
}

// The text runs of a page, read one after the other.
struct Runs {
  test::OnePageDoc doc;
  ElementReader reader;
  explicit Runs(const std::string& content) : doc(test::MakePage({content}, kResources, Extras())) {
    reader.Begin(doc.page, nullptr);
  }
  ~Runs() { reader.End(); }
  Element* NextRun() {
    while (Element* e = reader.Next())
      if (e->GetType() == Element::e_text) return e;
    return nullptr;
  }
};

TEST(GlyphBoxes, GlyphBoxesFromOutlines) {
  Runs runs("BT /F1 10 Tf (H ) Tj ET");
  Element* run = runs.NextRun();
  ASSERT_NE(run, nullptr);
  const Font font = run->GetGState()->GetFont();
  GlyphBboxCache cache;
  GlyphBoxes boxes(cache);
  GlyphBoxes::InProgress in_progress;

  Common::Rect h;
  ASSERT_TRUE(boxes.CalcTightBbox(font, 'H', h, in_progress, false));
  EXPECT_GT(h.x1, 0);
  EXPECT_LT(h.x2, 0.8);
  EXPECT_NEAR(h.y1, 0, 0.01);
  EXPECT_NEAR(h.y2, 0.72, 0.03);

  // A space has no tight box; unless blanks are kept the box is zero.
  Common::Rect space(1, 2, 3, 4);
  EXPECT_FALSE(boxes.CalcTightBbox(font, ' ', space, in_progress, false));

  // The loose form reaches the advance and starts at 0.
  Common::Rect loose;
  EXPECT_TRUE(boxes.CreateGlyphBBox(font, 'H', loose, in_progress, false));
  EXPECT_EQ(loose.x1, 0);
  EXPECT_NEAR(loose.x2, font.GetWidth('H') / 1000.0, 1e-9);

  // Asked twice, the stored box comes back; a space is stored loose.
  Common::Rect first, second;
  EXPECT_TRUE(boxes.GetGlyphBox(font, 'H', first, in_progress, false));
  ASSERT_TRUE(cache.Find(font.GetSDFObj(), 'H').has_value());
  EXPECT_TRUE(boxes.GetGlyphBox(font, 'H', second, in_progress, false));
  EXPECT_EQ(first.x2, second.x2);
  EXPECT_FALSE(boxes.GetGlyphBox(font, ' ', first, in_progress, false));
  EXPECT_TRUE(cache.FindFallback(font.GetSDFObj(), ' ').has_value());
}

TEST(GlyphBoxes, Type3GlyphBoxes) {
  Runs runs("BT /T3 10 Tf (a) Tj ET BT /R3 10 Tf (a) Tj ET");
  GlyphBboxCache cache;
  GlyphBoxes boxes(cache);
  GlyphBoxes::InProgress in_progress;
  Element* run = runs.NextRun();
  ASSERT_NE(run, nullptr);
  Common::Rect a;
  ASSERT_TRUE(boxes.CalcTightBbox(run->GetGState()->GetFont(), 'a', a, in_progress, false));
  EXPECT_NEAR(a.x1, 0.1, 1e-9);
  EXPECT_NEAR(a.x2, 0.8, 1e-9);
  EXPECT_NEAR(a.y2, 0.8, 1e-9);
  EXPECT_TRUE(in_progress.empty());
  // The glyph that draws itself ends with no box.
  Element* self = runs.NextRun();
  ASSERT_NE(self, nullptr);
  EXPECT_FALSE(boxes.CalcTightBbox(self->GetGState()->GetFont(), 'a', a, in_progress, false));
  EXPECT_TRUE(in_progress.empty());
}

TEST(GlyphBoxes, TextElementBoxes) {
  Runs runs(
      "BT /F1 20 Tf 20 100 Td (HH) Tj ET "
      "q BT 1 Tr 4 w /F1 20 Tf 20 100 Td (HH) Tj ET Q "
      "BT /T3 10 Tf 2 0 0 2 50 50 Tm (aa) Tj ET "
      "BT /F1 20 Tf ( ) Tj ET");
  GlyphBboxCache cache;
  GlyphBoxes boxes(cache);
  Common::Rect plain, stroked, type3, blank;
  Element* run = runs.NextRun();
  ASSERT_TRUE(run && boxes.TextElementBox(*run, plain));
  const double advance = run->GetGState()->GetFont().GetWidth('H') / 1000.0 * 20;
  EXPECT_GT(plain.x1, 20);
  EXPECT_LT(plain.x2, 20 + 2 * advance);
  EXPECT_GT(plain.x2, 20 + advance);
  EXPECT_NEAR(plain.y1, 100, 0.2);
  EXPECT_NEAR(plain.y2, 100 + 0.72 * 20, 0.6);
  run = runs.NextRun();
  ASSERT_TRUE(run && boxes.TextElementBox(*run, stroked));
  EXPECT_NEAR(stroked.x1, plain.x1 - 2, 1e-9);
  EXPECT_NEAR(stroked.y2, plain.y2 + 2, 1e-9);
  run = runs.NextRun();
  ASSERT_TRUE(run && boxes.TextElementBox(*run, type3));
  // Two glyphs of 10 units at twice the size from (50, 50).
  EXPECT_NEAR(type3.x1, 50 + 2, 1e-6);
  EXPECT_NEAR(type3.x2, 50 + 20 + 16, 1e-6);
  EXPECT_NEAR(type3.y1, 50, 1e-6);
  EXPECT_NEAR(type3.y2, 50 + 16, 1e-6);
  run = runs.NextRun();
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(boxes.TextElementBox(*run, blank));
}

TEST(GlyphBoxes, TextLineBoxes) {
  Runs runs("BT /F1 20 Tf 20 100 Td (HH) Tj ET BT /F1 20 Tf 20 100 Td ( ) Tj ET q 0 0 10 10 re f Q");
  GlyphBboxCache cache;
  GlyphBoxes boxes(cache);
  Common::Rect line, upper;
  Element* run = runs.NextRun();
  ASSERT_TRUE(run && boxes.TextLineBox(*run, line, upper));
  const double advance = run->GetGState()->GetFont().GetWidth('H') / 1000.0 * 20;
  // Across both glyphs, from the baseline to the top of the H.
  EXPECT_NEAR(line.x1, 20, 0.1);
  EXPECT_NEAR(line.x2, 20 + 2 * advance, 1e-6);
  EXPECT_NEAR(line.y1, 100, 1e-9);
  EXPECT_NEAR(line.y2, 100 + 0.72 * 20, 0.6);
  EXPECT_NEAR(upper.x1, line.x1, 1e-9);
  EXPECT_NEAR(upper.x2, line.x2, 1e-9);
  EXPECT_NEAR(upper.y1, 100, 1e-9);
  EXPECT_NEAR(upper.y2, 100 + 16, 1e-9);
  // A blank glyph spans its advance.
  run = runs.NextRun();
  ASSERT_TRUE(run && boxes.TextLineBox(*run, line, upper));
  EXPECT_NEAR(line.x2 - line.x1, run->GetGState()->GetFont().GetWidth(' ') / 1000.0 * 20, 1e-6);
  Element* path = nullptr;
  while (Element* e = runs.reader.Next())
    if (e->GetType() == Element::e_path) path = e;
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(boxes.TextLineBox(*path, line, upper));
}

TEST(GlyphBoxes, ContentStreamBoxes) {
  struct Case {
    const char* content;
    bool found;
    Common::Rect want;
  };
  const Case cases[] = {
      {"0 0 10 10 re f", true, {0, 0, 10, 10}},
      {"q 0 0 5 5 re W n 0 0 10 10 re f Q 20 20 5 5 re f", true, {0, 0, 25, 25}},
      {"0 0 10 10 re W n", false, {}},
      {"0 0 10 10 re n 0 w 3 3 2 2 re S", true, {3, 3, 5, 5}},
      // Glyph boxes of content reach from 0 to the advance.
      {"BT 7 Tr /T3 10 Tf (a) Tj ET 0 0 100 100 re f", true, {0, 0, 10, 8}},
      // The form's box is cut by its box, placed by the matrix as the
      // element reader reads it (the damaged entry as 0): (x, y) -> (y, x + 2y).
      {"/Fm Do", true, {0, 0, 10, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    GlyphBboxCache cache;
    GlyphBoxes boxes(cache);
    GlyphBoxes::InProgress in_progress;
    // The content as a stream of its own, with the page's resources.
    test::OnePageDoc s = test::MakePage({c.content}, kResources, Extras());
    SDF::Obj* page = s.page;
    Common::Rect box;
    EXPECT_EQ(boxes.ContentStreamBox(s.doc->GetObj(4), page->FindObj(SDF::Name("Resources")), box, in_progress),
              c.found);
    if (c.found) {
      EXPECT_NEAR(box.x1, c.want.x1, 0.01);
      EXPECT_NEAR(box.y1, c.want.y1, 0.01);
      EXPECT_NEAR(box.x2, c.want.x2, 0.01);
      EXPECT_NEAR(box.y2, c.want.y2, 0.01);
    }
    EXPECT_TRUE(in_progress.empty());
  }
}

}  // namespace


namespace {

TEST(GlyphBoxes, TextOfTheCorpusHasSoundBoxes) {
  const std::string root = testing_support::CorpusDir();
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus";
  UInt64 runs = 0, boxed = 0, bad = 0;
  for (const char* folder : {"documents", "fonts"}) {
    const std::string dir = root + "/" + folder;
    if (!std::filesystem::is_directory(dir)) continue;
    test::ForEachCorpusDoc(dir, nullptr, [&](const std::filesystem::path& path, PDFDoc& doc) {
      GlyphBboxCache cache;
      GlyphBoxes boxes(cache);
      test::ForEachShownText(doc, [&](Element& e, Font&) {
        ++runs;
        Common::Rect r;
        if (!boxes.TextElementBox(e, r)) return;
        ++boxed;
        if (!(std::isfinite(r.x1 + r.y1 + r.x2 + r.y2) && r.x1 <= r.x2 && r.y1 <= r.y2)) {
          ++bad;
          std::printf("%s: box %g %g %g %g\n", path.c_str(), r.x1, r.y1, r.x2, r.y2);
        }
      });
    });
  }
  std::printf("glyph boxes: %llu text runs, %llu with a box\n", static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(boxed));
  EXPECT_EQ(bad, 0u);
  EXPECT_GT(boxed, 0u);
}

}  // namespace
