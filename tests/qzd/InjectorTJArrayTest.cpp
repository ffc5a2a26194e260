#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace zel
