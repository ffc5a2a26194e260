#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Filters/MappedFile.h"
#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "qzd/QZBridge.h"
#include "SDF/Objects.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace zel;
using namespace zel::qztest;

namespace {

class Injector : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    qzSetMessageSink([](const char*) {});
  }
  void TearDown() override { qzSetMessageSink(nullptr); }
};

// The page read again from its library page, after a write-back.
struct Reread {
  QZDoc* doc;
  QZPage* page;
  explicit Reread(PDF::PDFDoc* pdf) : doc(qzDocCreate(pdf)), page(qzDocGetPage(doc, 0)) { qzPageAnalyse(page); }
  ~Reread() { qzDocFree(doc); }
};

std::vector<QZVis*> OfKind(QZPage* page, Byte kind) {
  std::vector<QZVis*> out;
  for (QZVis* v : Objects(page))
    if (v->kind == kind) out.push_back(v);
  return out;
}

}  // namespace

TEST_F(Injector, PointsAreSortedAndAskedOnlyForward) {
  ElementInjector inj(nullptr);
  inj.SetPoints({7, 3, 7, 12});
  EXPECT_EQ(inj.Points(), (std::vector<Int32>{3, 7, 12}));
  const struct {
    UInt32 index;
    bool point;
  } asks[] = {{3, true}, {5, false}, {7, true}, {3, false}, {12, true}, {13, false}};
  for (const auto& a : asks) EXPECT_EQ(inj.IsInjectionPoint(a.index), a.point) << a.index;
  inj.Reset();
  EXPECT_TRUE(inj.IsInjectionPoint(3));
}

// Points come from deleted texts and from modified or selected paths.
TEST_F(Injector, PointsFromChangedObjects) {
  auto d = MakeDoc("BT /F1 12 Tf 10 10 Td (a) Tj ET 0 0 5 5 re f 0 0 6 6 re S 0 0 7 7 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  auto texts = OfKind(page, kQZVisText);
  auto paths = OfKind(page, kQZVisPath);
  ASSERT_EQ(paths.size(), 3u);
  qzPageRemoveVis(page, texts.at(0));
  qzVisNoteModified(paths[0]);
  paths[2]->selected = 1;
  ElementInjector* inj = qzPageBuildInjectionPoints(page);
  EXPECT_EQ(inj->Points(),
            (std::vector<Int32>{texts[0]->first_index, paths[0]->first_index, paths[2]->first_index}));
  qzPageRelease(page);
}

// Unchanged, the page reads back the same; with a text removed and a path
// recoloured, only those change.
TEST_F(Injector, WriteBackRemovesAndRecolours) {
  auto d = MakeDoc("BT /F1 12 Tf 10 150 Td (Keep) Tj ET BT /F1 12 Tf 10 100 Td (Drop) Tj ET "
                   "q 0 0 1 rg 2 0 0 2 0 0 cm 10 10 20 20 re f Q 1 0 0 RG 50 50 m 90 90 l S");
  {
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    Reread r(d->pdf.get());
    EXPECT_EQ(Texts(r.page), (std::vector<std::string>{"Keep", "Drop"}));
    EXPECT_EQ(OfKind(r.page, kQZVisPath).size(), 2u);
  }
  qzDocFree(d->doc);
  d->doc = qzDocCreate(d->pdf.get());
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  qzPageRemoveVis(page, OfKind(page, kQZVisText).at(1));
  QZVis* square = OfKind(page, kQZVisPath).at(0);
  square->fill.components[0] = 1, square->fill.components[1] = 0.5f, square->fill.components[2] = 0;
  qzVisNoteModified(square);
  ASSERT_EQ(qzPageWriteBack(page), 0u);
  qzPageRelease(page);

  Reread r(d->pdf.get());
  EXPECT_EQ(Texts(r.page), (std::vector<std::string>{"Keep"}));
  auto paths = OfKind(r.page, kQZVisPath);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->paint, 5);
  EXPECT_NEAR(paths[0]->fill.components[0], 1, 5e-3);
  EXPECT_NEAR(paths[0]->fill.components[1], 0.5, 5e-3);
  EXPECT_NEAR(paths[0]->fill.components[2], 0, 5e-3);
  EXPECT_NEAR(paths[0]->bounds.left, 20, 5e-4);  // still under the doubled matrix
  EXPECT_NEAR(paths[0]->bounds.right, 60, 5e-4);
  EXPECT_EQ(paths[1]->paint, 15);
  EXPECT_NEAR(paths[1]->stroke.components[0], 1, 5e-3);

  // The saved file passes qpdf's check.
  if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not installed";
  testing_support::TempDir dir;
  const std::string out = dir.File("out.pdf");
  d->pdf->GetSDFDoc().SaveToPath(out, 0);
  EXPECT_EQ(std::system(("qpdf --check '" + out + "' > /dev/null 2>&1").c_str()), 0);
}

// Removing one word of a shown string keeps the other words where they
// were: the rest of the string is written again.
TEST_F(Injector, RemovingOneWordKeepsTheRestOfItsString) {
  struct Case {
    const char* content;
    size_t remove;  // which word goes
    std::vector<std::string> left;
  };
  const char* plain = "BT /F1 12 Tf 10 100 Td [(Hello) -3000 (world) -3000 (again)] TJ ET";
  const char* turned = "q 0 1 -1 0 150 20 cm 1 0 0 rg BT /F1 10 Tf 2 Tz 5 5 Td [(Hello) -3000 (world) -3000 (again)] TJ ET Q";
  const char* spaced = "BT /F1 12 Tf 1.5 Tc 4 Tw 80 Tz 3 Ts 10 100 Td [(Hello) -3000 (world) -3000 (again)] TJ ET";
  const Case cases[] = {{plain, 0, {"world", "again"}}, {plain, 1, {"Hello", "again"}},
                        {plain, 2, {"Hello", "world"}}, {turned, 1, {"Hello", "again"}},
                        {spaced, 0, {"world", "again"}}, {spaced, 2, {"Hello", "world"}}};
  for (const Case& c : cases) {
    auto d = MakeDoc(c.content);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    std::vector<QZVis*> words;
    for (QZVis* t : OfKind(page, kQZVisText))
      if (TextOf(t).find_first_not_of(" ^|") != std::string::npos) words.push_back(t);
    ASSERT_EQ(words.size(), 3u);
    std::vector<QZRect> boxes;
    for (QZVis* w : words) boxes.push_back(w->bounds);
    qzPageRemoveVis(page, words[c.remove]);
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    Reread r(d->pdf.get());
    std::vector<std::string> left;
    std::vector<QZVis*> kept;
    for (QZVis* t : OfKind(r.page, kQZVisText)) {
      const std::string s = TextOf(t);
      const size_t a = s.find_first_not_of(" ^|");
      if (a == std::string::npos) continue;
      left.push_back(s.substr(a, s.find_last_not_of(" ^|") + 1 - a));
      kept.push_back(t);
    }
    EXPECT_EQ(left, c.left) << c.content << " " << c.remove;
    // The kept words lie where they did, in their colour.
    std::vector<QZRect> expected;
    for (size_t k = 0; k < boxes.size(); ++k)
      if (k != c.remove) expected.push_back(boxes[k]);
    ASSERT_EQ(kept.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(kept[k]->bounds.left, expected[k].left, 0.1) << c.remove << " " << k;
      EXPECT_NEAR(kept[k]->bounds.bottom, expected[k].bottom, 0.1) << c.remove << " " << k;
      EXPECT_NEAR(kept[k]->bounds.right, expected[k].right, 0.1) << c.remove << " " << k;
    }
    EXPECT_NEAR(kept[0]->fill.components[0], c.content == turned ? 1.0 : 0.0, 5e-3);
  }
}

// Removing a whole shown string leaves the strings after it in the same
// text object where they were, although their position followed from it.
TEST_F(Injector, RemovingAShownStringKeepsTheNextOnesInPlace) {
  struct Case {
    const char* content;
    size_t remove;  // kLast: the page's last text object
  };
  constexpr size_t kLast = ~size_t{0};
  const Case cases[] = {
      {"BT /F1 12 Tf 10 100 Td (One) Tj (Two) Tj [(Three) -500 (Four)] TJ ET", 0},
      {"BT /F1 12 Tf 10 100 Td (One) Tj (Two) Tj [(Three) -500 (Four)] TJ ET", 1},
      {"BT /F1 12 Tf 50 Tz 2 Tc 3 Tw 10 100 Td (One two) Tj (Three) Tj ET", 0},
      {"BT /F1 12 Tf 10 100 Td (One) Tj (Two) Tj 0 -20 Td (Next) Tj ET", 0},
      {"BT /F1 12 Tf 10 100 Td (One) Tj (Two) Tj (Three) Tj ET", 1},
      {"q 0 1 -1 0 150 20 cm BT /F1 10 Tf 5 5 Td (One) Tj (Two) Tj ET Q", 0},
      // Words of one shown string, whose rest is written again: with
      // spacing, scaling and rise in force, and after a text object that
      // left other values behind, which the rest must not inherit.
      {"BT /F1 12 Tf 1.5 Tc 4 Tw 80 Tz 3 Ts 10 100 Td [(Hello) -3000 (big world) -3000 (again)] TJ ET", 0},
      {"BT /F1 12 Tf 10 150 Td -2 Tc 9 Tw 50 Tz 5 Ts (x y) Tj ET BT /F1 12 Tf 0.7 Tc 0 Tw 100 Tz 0 Ts 10 100 Td "
       "[(Hello) -3000 (big world) -3000 (again)] TJ ET",
       kLast},
  };
  for (const Case& c : cases) {
    auto d = MakeDoc(c.content);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    std::vector<QZVis*> texts = OfKind(page, kQZVisText);
    const size_t remove = c.remove == kLast ? texts.size() - 1 : c.remove;
    ASSERT_GT(texts.size(), remove);
    // Every kept character's code and start point, in order: how the
    // re-read groups them into objects may differ.
    auto glyphs = [](const std::vector<QZVis*>& objects, const QZVis* skip) {
      std::vector<std::array<float, 3>> out;
      for (const QZVis* t : objects)
        for (UInt64 i = 0; t != skip && t->chars && i < t->chars->count; ++i)
          out.push_back({static_cast<float>(t->chars->chars[i].raw), t->chars->chars[i].x0, t->chars->chars[i].y0});
      return out;
    };
    const auto before = glyphs(texts, texts[remove]);
    qzPageRemoveVis(page, texts[remove]);
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    Reread r(d->pdf.get());
    const auto after = glyphs(OfKind(r.page, kQZVisText), nullptr);
    ASSERT_EQ(after.size(), before.size()) << c.content;
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_EQ(after[k][0], before[k][0]) << c.content << " " << k;
      EXPECT_NEAR(after[k][1], before[k][1], 0.01) << c.content << " " << k;
      EXPECT_NEAR(after[k][2], before[k][2], 0.01) << c.content << " " << k;
    }
  }
}

// Objects read from a form carry the form's element indices: changing
// them never rewrites the page's own elements at those indices.
TEST_F(Injector, FormObjectsLeaveThePageContentAlone) {
  const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length 60 >>\nstream\n"
                           "1 0 0 -1 0 200 cm 0 0 1 rg 10 10 20 20 re f\n"
                           "BT /F1 12 Tf 10 50 Td (Hi) Tj ET\nendstream";
  auto d = MakeDoc("q 1 0 0 1 5 5 cm /Fm0 Do Q 0 1 0 rg 100 100 10 10 re f",
                   "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                   "/XObject << /Fm0 10 0 R >> >>",
                   {form});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  auto paths = OfKind(page, kQZVisPath);
  ASSERT_EQ(paths.size(), 2u);
  const QZRect in_form = paths[0]->bounds, on_page = paths[1]->bounds;
  const std::vector<std::string> texts = Texts(page);
  EXPECT_TRUE(paths[0]->from_form);
  EXPECT_FALSE(paths[1]->from_form);
  paths[0]->fill.components[0] = 1;  // a form's path: not written
  qzVisNoteModified(paths[0]);
  paths[1]->fill.components[0] = 1, paths[1]->fill.components[1] = 0;  // the page's own: written
  qzVisNoteModified(paths[1]);
  ASSERT_EQ(qzPageWriteBack(page), 0u);
  qzPageRelease(page);
  Reread r(d->pdf.get());
  auto again = OfKind(r.page, kQZVisPath);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_NEAR(again[0]->bounds.left, in_form.left, 5e-3);
  EXPECT_NEAR(again[0]->bounds.bottom, in_form.bottom, 5e-3);
  EXPECT_NEAR(again[0]->fill.components[2], 1, 5e-3);
  EXPECT_NEAR(again[1]->bounds.left, on_page.left, 5e-3);
  EXPECT_NEAR(again[1]->fill.components[0], 1, 5e-3);
  EXPECT_NEAR(again[1]->fill.components[1], 0, 5e-3);
  EXPECT_EQ(Texts(r.page), texts);
}

// Text in a font the resources lack is written back with the library's
// stand-in font; the document then closes cleanly.
TEST_F(Injector, WriteBackWithMissingFont) {
  auto d = MakeDoc("BT /Missing 12 Tf 10 10 Td (Hi) Tj ET 0 0 5 5 re f", "<< >>");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  qzVisNoteModified(Objects(page).back());
  ASSERT_EQ(qzPageWriteBack(page), 0u);
  qzPageRelease(page);
  {
    Reread r(d->pdf.get());
    EXPECT_EQ(Texts(r.page).size(), 1u);
  }
  d.reset();  // closes the document under the sanitizer
}

// A path under a flipped matrix is written back where it was, with no edit
// as well as recoloured, and what follows it keeps the matrix: whether the
// flip is attached to the path itself or was set before a saved state.
TEST_F(Injector, PathUnderAFlippedMatrixStaysWhereItWas) {
  const char* contents[] = {
      "1 0 0 -1 0 200 cm 0 0 1 rg 10 10 20 20 re f 0 1 0 rg 50 50 20 20 re f",
      "1 0 0 -1 0 200 cm q 0 0 1 rg 10 10 20 20 re f Q 0 1 0 rg 50 50 20 20 re f",
      "q 1 0 0 -1 0 200 cm 0 0 1 rg 10 10 20 20 re f 0 1 0 rg 50 50 20 20 re f Q",
      "1 0 0 -1 0 200 cm 0.5 0 0 0.5 10 0 cm 0 0 1 rg 20 20 40 40 re f 0 1 0 rg 80 100 40 40 re f",
      "1 0 0 -1 0 200 cm 0 0 1 rg 10 10 m 30 10 l 30 30 l h f 2 w 0 1 0 RG 50 50 m 70 80 l S",
  };
  for (const bool recolour : {false, true}) {
    for (const char* content : contents) {
      SCOPED_TRACE(std::string(content) + (recolour ? " recoloured" : " unchanged"));
      auto d = MakeDoc(content);
      QZPage* page = qzDocGetPage(d->doc, 0);
      ASSERT_EQ(qzPageAnalyse(page), 0u);
      auto paths = OfKind(page, kQZVisPath);
      ASSERT_EQ(paths.size(), 2u);
      const QZRect first = paths[0]->bounds, second = paths[1]->bounds;
      const float blue = paths[0]->fill.components[2];
      const UInt16 second_paint = paths[1]->paint;
      if (recolour) {
        paths[0]->fill.components[0] = 1, paths[0]->fill.components[1] = 0, paths[0]->fill.components[2] = 0;
        qzVisNoteModified(paths[0]);
      }
      ASSERT_EQ(qzPageWriteBack(page), 0u);
      qzPageRelease(page);
      Reread r(d->pdf.get());
      auto again = OfKind(r.page, kQZVisPath);
      ASSERT_EQ(again.size(), 2u);
      const QZRect was[] = {first, second};
      for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(again[k]->bounds.left, was[k].left, 5e-3) << "path " << k;
        EXPECT_NEAR(again[k]->bounds.right, was[k].right, 5e-3) << "path " << k;
        EXPECT_NEAR(again[k]->bounds.bottom, was[k].bottom, 5e-3) << "path " << k;
        EXPECT_NEAR(again[k]->bounds.top, was[k].top, 5e-3) << "path " << k;
      }
      EXPECT_NEAR(again[0]->fill.components[0], recolour ? 1 : 0, 5e-3);
      EXPECT_NEAR(again[0]->fill.components[2], recolour ? 0 : blue, 5e-3);
      EXPECT_EQ(again[1]->paint, second_paint);
    }
  }
}

// A corpus page drawn under a flipped matrix: with its first filled path
// recoloured, every path reads back where it was.
TEST_F(Injector, CorpusPageUnderAFlippedMatrixKeepsItsPaths) {
  const std::string root = testing_support::CorpusDir();
  const std::string path = root + "/documents/pymupdf__test_3186.pdf";
  if (root.empty() || !std::ifstream(path).good()) GTEST_SKIP() << "no corpus";
  Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(path.c_str());
  auto pdf = std::make_unique<PDF::PDFDoc>(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(file)));
  std::vector<QZRect> before;
  {
    QZDoc* doc = qzDocCreate(pdf.get());
    QZPage* page = qzDocGetPage(doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    QZVis* recolour = nullptr;
    for (QZVis* v : OfKind(page, kQZVisPath)) {
      if (v->from_form) continue;
      before.push_back(v->bounds);
      if (!recolour && (v->paint == 5 || v->paint == 6)) recolour = v;
    }
    ASSERT_NE(recolour, nullptr);
    recolour->fill.components[0] = 1, recolour->fill.components[1] = 0, recolour->fill.components[2] = 0;
    qzVisNoteModified(recolour);
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    qzDocFree(doc);
  }
  Reread r(pdf.get());
  std::vector<QZRect> after;
  for (QZVis* v : OfKind(r.page, kQZVisPath))
    if (!v->from_form) after.push_back(v->bounds);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].left, before[i].left, 0.01) << i;
    EXPECT_NEAR(after[i].bottom, before[i].bottom, 0.01) << i;
    EXPECT_NEAR(after[i].right, before[i].right, 0.01) << i;
    EXPECT_NEAR(after[i].top, before[i].top, 0.01) << i;
  }
}

// A form or a Type 3 font without resources of its own draws with the
// page's: the rewritten page keeps them all, though its own content names
// only the form or the font. Pages without such borrowers get resources
// rebuilt from what their content uses.
TEST_F(Injector, WriteBackKeepsResourcesThatFormsBorrow) {
  const char* kType3 =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
      "/LastChar 97 /Widths [1000] /Encoding << /Differences [97 /a] >> /CharProcs << /a 12 0 R >> >>";
  const struct {
    const char* name;
    std::string content;
    std::string resources;
    const char* category;  // a name the rewritten resources must (or must not) hold
    const char* key;
    bool kept;
  } cases[] = {
      {"form without resources", "/Fm0 Do",
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Fm0 10 0 R >> >>",
       "Font", "F1", true},
      {"type 3 glyph drawing an image", "BT /T3 10 Tf 10 10 Td (a) Tj ET",
       "<< /Font << /T3 11 0 R >> /XObject << /Im0 13 0 R >> >>", "XObject", "Im0", true},
      {"font the page does not use", "BT /F1 12 Tf 10 10 Td (x) Tj ET",
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
       "/F9 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
       "Font", "F9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + c.resources +
                    " /Contents 4 0 R >>");
    b.Stream(4, "", c.content);
    b.Stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "BT /F1 12 Tf 10 10 Td (Inner) Tj ET");
    b.Object(11, kType3);
    b.Stream(12, "", "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /Im0 Do Q");
    b.Stream(13, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string(1, '\x40'));
    const std::string bytes = b.FinishClassic("/Root 1 0 R");
    PDF::PDFDoc pdf(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
    {
      QZDoc* doc = qzDocCreate(&pdf);
      QZPage* page = qzDocGetPage(doc, 0);
      ASSERT_EQ(qzPageAnalyse(page), 0u);
      ASSERT_EQ(qzPageWriteBack(page), 0u);
      qzPageRelease(page);
      qzDocFree(doc);
    }
    SDF::Obj* res = pdf.GetPage(1).GetSDFObj()->FindObj("Resources");
    ASSERT_TRUE(res && res->Resolve() && res->Resolve()->IsDict());
    SDF::Obj* cat = res->Resolve()->FindObj(c.category);
    const bool has = cat && cat->Resolve() && cat->Resolve()->IsDict() && cat->Resolve()->FindObj(c.key);
    EXPECT_EQ(has, c.kept);
  }
}

// A changed image is written where it stood; objects gathered at a point
// are written by kind: marked content, "Para" points named in the page's
// resources, and state saves and restores.
TEST_F(Injector, ImagesAndMarkersAreWrittenAtTheirPoint) {
  auto d = MakeDoc("q 2 0 0 2 0 0 cm q 20 0 0 10 5 5 cm /Im1 Do Q Q 1 1 2 2 re f",
                   "<< /XObject << /Im1 10 0 R >> /Para << /Para1-2 << >> >> >>",
                   {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream",
                    "/Span", "/Para", "<< /Style /Body >>", "<< /MCID 3 >>"});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* image = OfKind(page, kQZVisImage).at(0);
  const QZRect was = image->bounds;
  EXPECT_NEAR(was.left, 10, 5e-3);
  EXPECT_NEAR(was.top, 30, 5e-3);
  qzVisNoteModified(image);
  QZVis* path = OfKind(page, kQZVisPath).at(0);
  SDF::SDFDoc& sdf = d->pdf->GetSDFDoc();
  auto marker = [&](Byte kind, int tag, int props) {
    QZVis* m = qzVisCreate(page->object_pool, kind, nullptr);
    m->marked_content = tag ? static_cast<SDF::Obj*>(sdf.GetObj(tag)) : nullptr;
    m->props = props ? static_cast<SDF::Obj*>(sdf.GetObj(props)) : nullptr;
    return m;
  };
  ElementInjector* injector = qzPageBuildInjectionPoints(page);
  injector->AddGroup(path->first_index, {marker(kQZVisBMC, 11, 14), path, marker(kQZVisEMC, 0, 0),
                                         marker(kQZVisDP, 12, 13), marker(kQZVisMP, 11, 0),
                                         marker(kQZVisGSave, 0, 0), marker(kQZVisGRestore, 0, 0)});
  PDF::CopyContentWithInjector(page->pdf_page, *injector);
  qzPageRelease(page);

  Reread r(d->pdf.get());
  auto images = OfKind(r.page, kQZVisImage);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NEAR(images[0]->bounds.left, was.left, 5e-3);
  EXPECT_NEAR(images[0]->bounds.right, was.right, 5e-3);
  EXPECT_NEAR(images[0]->bounds.top, was.top, 5e-3);
  EXPECT_EQ(OfKind(r.page, kQZVisPath).size(), 1u);
  // The page's content, element by element, after the image.
  std::vector<std::string> seen;
  PDF::ElementReader reader;
  reader.Begin(r.page->pdf_page, nullptr);
  while (PDF::Element* e = reader.Next()) {
    SDF::Obj* tag = nullptr;
    switch (e->GetType()) {
      case PDF::Element::e_marked_content_begin:
        tag = e->GetMCTag();
        seen.push_back(std::string("BDC ") + (tag ? tag->GetName() : ""));
        if (SDF::Obj* p = e->GetMCPropertyDict()) seen.back() += " " + std::to_string(qzObjGetInt(qzObjFind(p, "MCID")));
        break;
      case PDF::Element::e_marked_content_end: seen.push_back("EMC"); break;
      case PDF::Element::e_marked_content_point: {
        tag = e->GetMCTag();
        std::string s = std::string("DP ") + (tag ? tag->GetName() : "");
        if (SDF::Obj* p = e->GetMCPropertyDict()) {
          SDF::Obj* name = qzObjFind(p, "Name");
          SDF::Obj* type = qzObjFind(p, "Type");
          if (type) s += std::string(" ") + type->GetName();
          if (name) s += std::string(" ") + name->GetName();
        }
        seen.push_back(s);
        break;
      }
      case PDF::Element::e_path: seen.push_back("path"); break;
      case PDF::Element::e_group_begin: if (!seen.empty()) seen.push_back("q"); break;
      case PDF::Element::e_group_end: if (!seen.empty()) seen.push_back("Q"); break;
      default: break;
    }
  }
  reader.End();
  ASSERT_FALSE(seen.empty());
  while (!seen.empty() && seen.front() != "BDC Span 3") seen.erase(seen.begin());
  EXPECT_EQ(seen, (std::vector<std::string>{"BDC Span 3", "path", "EMC", "DP SelvoObject Para Para1-3", "DP Span", "q",
                                            "Q"}));
  // The paragraph's dictionary under the fresh name.
  SDF::Obj* stored = qzObjFind(qzObjFind(qzObjFind(r.page->pdf_page, "Resources"), "Para"), "Para1-3");
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(qzObjNameIs(qzObjFind(stored, "Style"), "Body"));
}

// The rest of a string written again after the content keeps the opacity
// it was shown with, though the state that set it has been restored.
TEST_F(Injector, RewrittenTextKeepsItsOpacity) {
  auto d = MakeDoc("q /GS1 gs BT /F1 12 Tf 10 100 Td [(Hello) -3000 (world)] TJ ET Q 0 0 1 1 re f",
                   "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                   "/ExtGState << /GS1 << /ca 0.5 /CA 0.5 >> >> >>");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> words;
  for (QZVis* t : OfKind(page, kQZVisText))
    if (TextOf(t).find_first_not_of(" ^|") != std::string::npos) words.push_back(t);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_NEAR(qzVisResolveTransparency(words[1]), 0.5, 1e-3);
  qzPageRemoveVis(page, words[0]);
  ASSERT_EQ(qzPageWriteBack(page), 0u);
  qzPageRelease(page);
  Reread r(d->pdf.get());
  std::vector<QZVis*> kept;
  for (QZVis* t : OfKind(r.page, kQZVisText))
    if (TextOf(t).find("world") != std::string::npos) kept.push_back(t);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NEAR(qzVisResolveTransparency(kept[0]), 0.5, 1e-3);
}

// Collecting the points stays linear in the page's size when many texts
// are removed and many remain: four times the texts take well under
// sixteen times as long.
TEST_F(Injector, PointsFromManyRemovedTextsScaleLinearly) {
  auto collect = [](int n) {
    std::string content = "BT /F1 1 Tf 0 800 Td";
    for (int i = 0; i < n; ++i) content += " (a) Tj 0 -0.05 Td";
    content += " ET";
    auto d = MakeDoc(content);
    QZPage* page = qzDocGetPage(d->doc, 0);
    EXPECT_EQ(qzPageAnalyse(page), 0u);
    auto texts = OfKind(page, kQZVisText);
    EXPECT_EQ(texts.size(), static_cast<size_t>(n));
    for (size_t i = 0; i < texts.size(); i += 2) qzPageRemoveVis(page, texts[i]);
    const auto start = std::chrono::steady_clock::now();
    ElementInjector* inj = qzPageBuildInjectionPoints(page);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(inj->Points().size(), static_cast<size_t>(n / 2));
    qzPageRelease(page);
    return seconds;
  };
  collect(500);  // warm the caches
  const double small = collect(5000), large = collect(20000);
  EXPECT_LT(large, 8 * small + 0.05) << small << " s, then " << large << " s";
}
