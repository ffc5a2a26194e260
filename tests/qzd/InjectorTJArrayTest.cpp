#include <gtest/gtest.h>

#include <string>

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
  ASSERT_EQ(qzPageWriteBack(page), 0u);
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

}  // namespace
}  // namespace zel
