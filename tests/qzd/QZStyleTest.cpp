#include <gtest/gtest.h>

#include <string>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZColour.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZStyle.h"
#include "qzd/QZTestDoc.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

class Styles : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
    d = qztest::MakeDoc("BT /F1 12 Tf (Hi) Tj ET", qztest::kHelvetica, {}, 2);
    sdf = &d->pdf->GetSDFDoc();
  }
  SDF::Obj* NewStyle(const char* type) {
    SDF::Obj* s = sdf->CreateIndirectDict();
    qzObjPutName(s, "Type", type);
    return s;
  }
  std::unique_ptr<qztest::EngineDoc> d;
  SDF::SDFDoc* sdf = nullptr;
};

TEST_F(Styles, InheritedLookups) {
  SDF::Obj* a = NewStyle("Para");
  SDF::Obj* b = NewStyle("Para");
  b->Put(SDF::Name("Parent"), a);
  qzObjPutReal(a, "Leading", 1.5f);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(b, "Leading"), 1.5f);
  SDF::Obj* owner = nullptr;
  EXPECT_NE(qzStyleLookup(b, "Leading", &owner), nullptr);
  EXPECT_EQ(owner, a->Resolve());
  qzObjPutReal(b, "Leading", 2.0f);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(b, "Leading"), 2.0f);

  // List keys look into the style's ListStyle before its parent.
  qzObjPutInt(a, "ListIndent", 7);
  SDF::Obj* list = qzObjPutNewDict(b, "ListStyle");
  qzObjPutInt(list, "ListIndent", 3);
  EXPECT_EQ(qzStyleGetInt(b, "ListIndent"), 3);
  qzObjPutBool(a, "Keep", true);
  EXPECT_EQ(qzStyleGetInt(b, "Keep"), 1);
  EXPECT_EQ(qzStyleGetInt(b, "Missing"), 0);
  EXPECT_EQ(qzStyleGetValue(b, "Missing"), nullptr);
  EXPECT_TRUE(qzStyleHasParent(b));
  EXPECT_FALSE(qzStyleHasParent(a));

  // A parent chain that loops ends.
  a->Put(SDF::Name("Parent"), b);
  EXPECT_EQ(qzStyleGetValue(b, "Nowhere"), nullptr);
}

TEST_F(Styles, ColoursFromArrays) {
  SDF::Obj* s = NewStyle("Field");
  struct Case {
    std::vector<double> values;
    bool made;
    Byte kind;
  };
  const Case cases[] = {{{0.5}, true, kQZColourGray}, {{0.1, 0.2, 0.3}, true, kQZColourRGB},
                        {{0, 0, 0, 1}, true, kQZColourCMYK}, {{0.5, 0.5}, false, 0}, {{}, false, 0}};
  for (const Case& c : cases) {
    SDF::Obj* a = qzObjPutNewArray(s, "Fill");
    for (double v : c.values) a->PushBack(new SDF::Number(v));
    QZColour* col = qzStyleGetColour(d->doc, s, "Fill");
    EXPECT_EQ(col != nullptr, c.made) << c.values.size();
    if (col) {
      EXPECT_EQ(col->kind, c.kind);
      EXPECT_EQ(col->count, c.values.size());
      EXPECT_FLOAT_EQ(col->components[0], static_cast<float>(c.values[0]));
    }
  }
  EXPECT_EQ(qzStyleGetColour(d->doc, s, "Stroke"), nullptr);
}

TEST_F(Styles, NewParagraphStylesSkipNamesInUse) {
  for (const char* name : {"PStyle1", "PStyle2"}) {
    SDF::Obj* s = NewStyle("Para");
    s->Put(SDF::Name("Name"), new SDF::Str(StringRef(name)));
    qzObjPutReal(s, "FontSize", 20);
    qzStyleRegisterPara(nullptr, d->doc, s);
  }
  SDF::Obj* made = qzStyleFindOrCreatePara(d->doc, nullptr, nullptr, 12.0f);
  ASSERT_NE(made, nullptr);
  SDF::Obj* name = qzObjFind(made, "Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->GetBuffer()), name->Size()), "PStyle3");
  EXPECT_TRUE(qzObjNameIs(qzObjFind(made, "LeadingMode"), "Auto"));
  EXPECT_FLOAT_EQ(qzStyleGetFloat(made, "Leading"), 1.2f);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(made, "FontSizeRatio"), 12.0f);
  // The size sits under FontSizeRatio, so the search does not find it...
  SDF::Obj* again = qzStyleFindOrCreatePara(d->doc, nullptr, nullptr, 12.0f);
  EXPECT_NE(again, made);
  // ...until it gains a FontSize.
  qzObjPutReal(made, "FontSize", 30);
  EXPECT_EQ(qzStyleFindOrCreatePara(d->doc, nullptr, nullptr, 30.0f), made->Resolve());
  // Styles are found by an own entry of the same type.
  SDF::Str wanted(StringRef("PStyle2"));
  SDF::Obj* p2 = qzStyleFind(d->doc, "Para", "Name", &wanted);
  ASSERT_NE(p2, nullptr);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(p2, "FontSize"), 20.0f);
  SDF::Name as_name("PStyle2");
  EXPECT_EQ(qzStyleFind(d->doc, "Para", "Name", &as_name), nullptr);
}

TEST_F(Styles, GalleysWithTheSameNumberOnTwoPages) {
  QZPage* p0 = qzDocGetPage(d->doc, 0);
  QZPage* p1 = qzDocGetPage(d->doc, 1);
  SDF::Obj* g1 = NewStyle("Galley");
  qzObjPutInt(g1, "ID", 4);
  SDF::Obj* g2 = NewStyle("Galley");
  qzObjPutInt(g2, "ID", 4);
  qzObjPutInt(g2, "NextID", 5);
  qzObjPutInt(g2, "PrevID", 3);
  EXPECT_EQ(qzStyleRegister(p0, g1), 0u);
  EXPECT_EQ(p0->current_galley, 4);
  EXPECT_EQ(qzStyleRegister(p1, g2), 0u);
  EXPECT_EQ(qzObjGetInt(qzObjFind(g2, "ID")), 5);  // the next number after 4
  EXPECT_EQ(qzObjFind(g2, "NextID"), nullptr);
  EXPECT_EQ(qzObjFind(g2, "PrevID"), nullptr);
  EXPECT_EQ(qzObjGetInt(qzObjFind(g2, "Pg")), 1);
  EXPECT_EQ(p1->current_galley, 5);
  EXPECT_EQ(qzObjSize(qzStyleCategory(d->doc, "Galley")), 2u);
  EXPECT_EQ(d->doc->highest_galley, 5);

  // A paragraph style without a name is refused.
  SDF::Obj* para = NewStyle("Para");
  d->doc->valid_structure = 1;
  EXPECT_EQ(qzStyleRegister(p0, para), 3u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("Name for para", 0), 0u);
  EXPECT_EQ(d->doc->valid_structure, 0);
  qzPageRelease(p0);
  qzPageRelease(p1);
}

// A page that repeats galley marks many times registers each in constant
// time: the last galley of each number is found through the index, and a
// number already used on another page is still renumbered.
TEST_F(Styles, ManyGalleyMarksRegisterLinearly) {
  QZPage* p0 = qzDocGetPage(d->doc, 0);
  QZPage* p1 = qzDocGetPage(d->doc, 1);
  const int kMarks = 20000;
  for (int i = 0; i < kMarks; ++i) {
    SDF::Obj* g = NewStyle("Galley");
    qzObjPutInt(g, "ID", (i % 2 ? -1 : 1) * (1 + i % 100));
    ASSERT_EQ(qzStyleRegister(p0, g), 0u);
  }
  EXPECT_EQ(qzObjSize(qzStyleCategory(d->doc, "Galley")), static_cast<UInt32>(kMarks));
  EXPECT_EQ(d->doc->highest_galley, 100);

  // -7 matches 7 by magnitude, registered on page 0: a new number on page 1.
  SDF::Obj* other = NewStyle("Galley");
  qzObjPutInt(other, "ID", -7);
  EXPECT_EQ(qzStyleRegister(p1, other), 0u);
  EXPECT_EQ(qzObjGetInt(qzObjFind(other, "ID")), 101);
  EXPECT_EQ(p1->current_galley, 101);

  // The most negative number and the largest one neither overflow nor clash.
  SDF::Obj* low = NewStyle("Galley");
  qzObjPutInt(low, "ID", -2147483647 - 1);
  EXPECT_EQ(qzStyleRegister(p1, low), 0u);
  EXPECT_EQ(d->doc->highest_galley, 2147483647);
  SDF::Obj* high = NewStyle("Galley");
  qzObjPutInt(high, "ID", 2147483647);
  EXPECT_EQ(qzStyleRegister(p0, high), 0u);  // one less in magnitude: no clash
  EXPECT_EQ(qzObjGetInt(qzObjFind(high, "ID")), 2147483647);
  qzPageRelease(p0);
  qzPageRelease(p1);
}

TEST_F(Styles, DerivedStylesForEditing) {
  SDF::Obj* base = NewStyle("Para");
  qzObjPutReal(base, "Leading", 1.5f);
  SDF::Obj* derived = qzStyleDerive(d->doc, base);
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(qzStyleGetParent(derived), base->Resolve());
  EXPECT_FLOAT_EQ(qzStyleGetFloat(derived, "Leading"), 1.5f);
  ASSERT_EQ(d->doc->derived_para_styles.size(), 1u);

  SDF::Obj* field = NewStyle("Field");
  SDF::Obj* df = qzStyleDerive(d->doc, field);
  EXPECT_EQ(qzStyleGetParent(df), field->Resolve());
  EXPECT_EQ(qzStyleDerive(d->doc, df), df);  // already derived

  // A clone of a derived style derives its parent and keeps its own entries.
  qzObjPutReal(derived, "Indent", 9);
  SDF::Obj* clone = qzStyleCloneForEdit(d->doc, derived);
  ASSERT_NE(clone, nullptr);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(clone, "Indent"), 9.0f);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(clone, "Leading"), 1.5f);
}

// The merge step of a clone: missing keys only, never Parent; indirect
// dictionaries shared, everything else copied.
TEST_F(Styles, MergeMissingEntries) {
  SDF::Obj* target = NewStyle("Para");
  qzObjPutReal(target, "Leading", 2);
  SDF::Obj* shared = NewStyle("Para");
  SDF::Obj* source = NewStyle("Para");
  qzObjPutReal(source, "Leading", 7);
  qzObjPutReal(source, "Indent", 3);
  qzObjPut(source, "Shared", shared);
  qzObjPutNewDict(source, "Own");
  qzObjPut(source, "Parent", shared);
  for (auto it = source->Resolve()->DictBegin(); it != source->Resolve()->DictEnd(); ++it)
    qzStyleMergeMissing(it->first->GetName(), it->second, target);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(target, "Leading"), 2);  // kept
  EXPECT_FLOAT_EQ(qzStyleGetFloat(target, "Indent"), 3);
  EXPECT_EQ(qzObjFind(target, "Parent"), nullptr);
  EXPECT_EQ(qzObjFind(target, "Shared")->Resolve(), shared->Resolve());
  ASSERT_NE(qzObjFind(target, "Own"), nullptr);
  EXPECT_NE(qzObjFind(target, "Own"), qzObjFind(source, "Own"));
  qzStyleMergeMissing(nullptr, shared, target);
  qzStyleMergeMissing("X", nullptr, target);
  EXPECT_EQ(qzObjFind(target, "X"), nullptr);
}

TEST_F(Styles, FontsByName) {
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  SDF::Obj* s = NewStyle("Para");
  qzObjPutName(s, "FontName", "Helvetica");
  EXPECT_EQ(qzStyleGetFont(d->doc, s, false), nullptr);
  PDF::VokFont* f = qzStyleGetFont(d->doc, s, true);
  ASSERT_NE(f, nullptr);
  // The reference stored under Font now answers without resolving.
  EXPECT_EQ(qzStyleGetFont(d->doc, s, false), f);
  qzPageRelease(page);
}

}  // namespace
}  // namespace zel
