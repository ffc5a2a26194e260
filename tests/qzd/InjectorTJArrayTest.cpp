#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <utility>

#include "qzd/ElementInjector.h"
#include "qzd/QZBridge.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"

namespace zel {
namespace {

// What is left of a shown string is written as one TJ array, which the
// document keeps as its last one in the scratch dictionary.
TEST(InjectorTJArray, LastArrayBuiltIsKeptInTheScratchDictionary) {
  qzdInit();
  auto d = qztest::MakeDoc("BT /F1 12 Tf 10 100 Td [(Hello) -3000 (world) -3000 (again)] TJ ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  // Nothing is kept before a text is written.
  EXPECT_EQ(qzObjFind(qzDocGetScratchDict(d->doc), "TJ Array"), nullptr);
  QZVis* world = nullptr;
  for (QZVis* v : qztest::Objects(page))
    if (v->kind == kQZVisText && qztest::TextOf(v).find("world") != std::string::npos) world = v;
  ASSERT_NE(world, nullptr);
  qzPageRemoveVis(page, world);
  // The array is built in a chain of its own, which the parse context holds
  // while it is built: the page's pool does not grow and the parse
  // context's pool is back afterwards.
  auto room = [](const VOKChain* c) {
    std::pair<UInt64, UInt64> blocks_and_room{0, 0};
    for (; c; c = c->next) ++blocks_and_room.first, blocks_and_room.second += c->remaining;
    return blocks_and_room;
  };
  const auto before = room(page->object_pool);
  VOKChain* installed = vokChainCreate(64);
  qzParseSetPool(page->parse, installed);
  ASSERT_EQ(qzPageWriteBack(page), 0u);
  EXPECT_EQ(room(page->object_pool), before);
  EXPECT_EQ(qzParseSetPool(page->parse, nullptr), installed);
  vokChainFree(installed, __FILE__, __LINE__);
  SDF::Obj* tj = qzObjFind(qzDocGetScratchDict(d->doc), "TJ Array");
  ASSERT_NE(tj, nullptr);
  ASSERT_TRUE(tj->IsArray());
  std::string strings;
  bool has_adjustment = false;
  for (UInt32 i = 0; i < qzObjSize(tj); ++i) {
    SDF::Obj* item = qzArrayGet(tj, i);
    if (item->IsString()) strings.append(reinterpret_cast<const char*>(item->GetBuffer()), item->Size());
    if (item->IsNumber() && qzArrayGetReal(tj, i) != 0) has_adjustment = true;
  }
  EXPECT_NE(strings.find("Hello"), std::string::npos) << strings;
  EXPECT_NE(strings.find("again"), std::string::npos) << strings;
  EXPECT_EQ(strings.find("world"), std::string::npos) << strings;
  EXPECT_TRUE(has_adjustment);
  qzPageRelease(page);
}

// What is left of a shown string is written in the mode of what it paints:
// the clipping modes lose their clip, the rest keep their mode; stroked
// text keeps its line width (here 0.25 under a scale of 2), join and cap.
TEST(InjectorTJArray, RewrittenTextTakesTheModeOfItsPainting) {
  qzdInit();
  const Int32 written[8] = {0, 1, 2, 3, 0, 1, 2, 3};
  for (Int32 mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(mode);
    auto d = qztest::MakeDoc("0.25 w 1 j 2 J 2 0 0 2 0 0 cm BT /F1 12 Tf " + std::to_string(mode) +
                             " Tr 10 100 Td [(Hello) -3000 (world) -3000 (again)] TJ ET");
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisText && qztest::TextOf(v).find("world") != std::string::npos) {
        qzPageRemoveVis(page, v);
        break;
      }
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    QZDoc* again = qzDocCreate(d->pdf.get());
    QZPage* p = qzDocGetPage(again, 0);
    ASSERT_EQ(qzPageAnalyse(p), 0u);
    Int32 found = -1;
    for (QZVis* v : qztest::Objects(p))
      if (v->kind == kQZVisText && qztest::TextOf(v).find("again") != std::string::npos) found = v->render_mode & 7;
    EXPECT_EQ(found, written[mode]);
    // A stroked text keeps its line settings, in page space.
    if (mode == 1 || mode == 5)
      for (QZVis* v : qztest::Objects(p))
        if (v->kind == kQZVisText && qztest::TextOf(v).find("again") != std::string::npos) {
          EXPECT_FLOAT_EQ(v->line_width, 0.5f);
          EXPECT_EQ(v->line_join, 1);
          EXPECT_EQ(v->line_cap, 2);
        }
    qzPageRelease(p);
    qzDocFree(again);
  }
}

// A font written downwards: each glyph hangs from the pen by its position
// vector (half its width across, 880 thousandths down) and the pen moves
// one em down the column, character spacing included. The text's box is
// the column its glyphs fill, and what is left of a shown string is
// written back down the same column.
TEST(InjectorTJArray, ColumnsAreReadAndWrittenDownTheirColumn) {
  qzdInit();
  const std::string vertical =
      "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [10 0 R] "
      ">> >> >>";
  const std::vector<std::string> fonts = {
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor /FontName /V /Flags 4 "
      "/FontBBox [0 -120 1000 880] >> >>"};
  // Size 10 and 2 of character spacing from the pen at (100, 150): A's
  // glyph origin is at (95, 141.2), B's 8 lower, C's 30 lower again after
  // the array's adjustment.
  auto d = qztest::MakeDoc("BT /F1 10 Tf 2 Tc 100 150 Td [<00410042> 3000 <0043>] TJ ET", vertical, fonts);
  const std::vector<std::pair<float, float>> ab = {{95, 141.2f}, {95, 133.2f}};
  auto texts = [](QZPage* page) {
    std::vector<QZVis*> out;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisText) out.push_back(v);
    return out;
  };
  auto origins = [](const QZVis* t) {
    std::vector<std::pair<float, float>> out;
    for (UInt64 i = 0; t->chars && i < t->chars->count; ++i) out.emplace_back(t->chars->chars[i].x0, t->chars->chars[i].y0);
    return out;
  };
  auto near = [](const std::vector<std::pair<float, float>>& a, const std::vector<std::pair<float, float>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::fabs(a[i].first - b[i].first) > 0.02f || std::fabs(a[i].second - b[i].second) > 0.02f) return false;
    return true;
  };
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> read = texts(page);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(near(origins(read[0]), ab));
  EXPECT_TRUE(near(origins(read[1]), {{95, 95.2f}}));
  // One em across; from B's origin less the font box's 0.12 em below to
  // an em above A's origin.
  const QZRect& box = read[0]->bounds;
  EXPECT_NEAR(box.left, 95, 0.02);
  EXPECT_NEAR(box.right, 105, 0.02);
  EXPECT_NEAR(box.bottom, 132, 0.02);
  EXPECT_NEAR(box.top, 151.2, 0.02);
  qzPageRemoveVis(page, read[1]);
  ASSERT_EQ(qzPageWriteBack(page), 0u);
  qzPageRelease(page);
  QZDoc* again = qzDocCreate(d->pdf.get());
  QZPage* p = qzDocGetPage(again, 0);
  ASSERT_EQ(qzPageAnalyse(p), 0u);
  std::vector<QZVis*> written = texts(p);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(qztest::TextOf(written[0]), "AB");
  EXPECT_TRUE(near(origins(written[0]), ab));
  qzPageRelease(p);
  qzDocFree(again);
}

}  // namespace
}  // namespace zel
