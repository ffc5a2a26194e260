#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PDF/PageImport.h"
#include "PDF/PageInsertion.h"
#include "PDFTestDocs.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/SoftReports.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::test::FlatPageIndex;
using zel::PDF::test::FlatTree;
using zel::PDF::test::MakeDoc;
using zel::testing_support::ThrownMessage;

namespace {

SDF::Obj* Get(PDFDoc& doc, UInt32 num) { return doc.GetSDFDoc().GetObj(num); }

// The page numbers (FlatTree widths) in tree order.
std::vector<int> Order(PDFDoc& doc) {
  std::vector<int> out;
  for (PageIterator it = doc.PageBegin(); it.GetPageNumber() != 0; ++it) out.push_back(FlatPageIndex(*it));
  return out;
}

SDF::Obj* NewPage(PDFDoc& doc, int width) {
  SDF::Obj* page = PageCreate(doc.GetSDFDoc(), Common::Rect(0, 0, 100 + width - 1, 200));
  return page;
}

// Every node's Count equals the pages below it, and every kid names its node.
int CheckCounts(SDF::Obj* node) {
  SDF::Obj* kids = node->FindObj("Kids");
  if (!kids) return 1;
  int total = 0;
  for (UInt32 i = 0; i < kids->Size(); ++i) {
    EXPECT_EQ(kids->GetAt(i)->FindObj("Parent"), node);
    total += CheckCounts(kids->GetAt(i));
  }
  EXPECT_EQ(node->FindObj("Count")->GetNumber(), total);
  return total;
}

}  // namespace

TEST(PageInsert, PositionsInTheTree) {
  struct Case {
    int pages;
    int before;  // 0: at the end
    std::vector<int> expected;
  } cases[] = {
      {0, 0, {9}},
      {3, 1, {9, 1, 2, 3}},
      {3, 2, {1, 9, 2, 3}},
      {3, 0, {1, 2, 3, 9}},
  };
  for (const Case& c : cases) {
    PDFDoc doc = MakeDoc(FlatTree(c.pages));
    PageIterator where = c.before ? doc.GetPageIterator(c.before) : doc.PageEnd();
    doc.PageInsert(where, Page(NewPage(doc, 9)));
    EXPECT_EQ(Order(doc), c.expected) << c.pages << " " << c.before;
    EXPECT_EQ(doc.GetPageCount(), c.pages + 1);
    CheckCounts(GetPagesRoot(doc.GetSDFDoc()));
  }
}

TEST(PageInsert, TheEleventhKidSplitsAndMakesANewRoot) {
  PDFDoc doc = MakeDoc(FlatTree(10));
  SDF::Obj* old_root = GetPagesRoot(doc.GetSDFDoc());
  doc.PagePushBack(Page(NewPage(doc, 11)));
  SDF::Obj* root = GetPagesRoot(doc.GetSDFDoc());
  ASSERT_NE(root, old_root);
  EXPECT_EQ(root->FindObj("Count")->GetNumber(), 11);
  SDF::Obj* kids = root->FindObj("Kids");
  ASSERT_EQ(kids->Size(), 2u);
  EXPECT_EQ(kids->GetAt(0), old_root);
  EXPECT_EQ(old_root->FindObj("Kids")->Size(), 5u);
  EXPECT_EQ(kids->GetAt(1)->FindObj("Kids")->Size(), 6u);
  EXPECT_EQ(CheckCounts(root), 11);
  EXPECT_EQ(Order(doc), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // The page-index cache notices the change.
  EXPECT_EQ(FlatPageIndex(doc.GetPage(11)), 11);
  EXPECT_EQ(doc.GetPageNumber(doc.GetPage(11).GetSDFObj()), 11);

  // Filling a leaf again splits it below the root, next to itself.
  for (int i = 0; i < 6; ++i) {
    PageIterator at = doc.GetPageIterator(2 + i);
    doc.PageInsert(at, Page(NewPage(doc, 20 + i)));
  }
  EXPECT_EQ(GetPagesRoot(doc.GetSDFDoc())->FindObj("Kids")->Size(), 3u);
  EXPECT_EQ(CheckCounts(GetPagesRoot(doc.GetSDFDoc())), 17);
  EXPECT_EQ(Order(doc), (std::vector<int>{1, 20, 21, 22, 23, 24, 25, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// Many single insertions at the front, in the middle and at the end of a
// two-level tree whose nodes hold inherited attributes: the order is the
// one a list would give, every Count adds up, the pages keep what they
// inherited, and no node is left holding an inheritable attribute.
TEST(PageInsert, ManyInsertionsKeepOrderCountsAndInheritance) {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  o[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /Rotate 90 >>";
  o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 /CropBox [0 0 50 50] >>";
  o[4] = "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 2 >>";
  for (int i = 0; i < 4; ++i)
    o[10 + i] = "<< /Type /Page /Parent " + std::string(i < 2 ? "3" : "4") + " 0 R /MediaBox [0 0 " +
                std::to_string(100 + i) + " 200] >>";
  PDFDoc doc = MakeDoc(o);
  std::vector<int> expected{1, 2, 3, 4};
  for (int n = 0; n < 60; ++n) {
    const int width = 5 + n;  // page numbers from 5 on
    const int count = static_cast<int>(expected.size());
    switch (n % 3) {
      case 0: doc.PagePushBack(Page(NewPage(doc, width))); expected.push_back(width); break;
      case 1: {
        PageIterator at = doc.GetPageIterator(1);
        doc.PageInsert(at, Page(NewPage(doc, width)));
        expected.insert(expected.begin(), width);
        break;
      }
      default: {
        PageIterator at = doc.GetPageIterator(count / 2 + 1);
        doc.PageInsert(at, Page(NewPage(doc, width)));
        expected.insert(expected.begin() + count / 2, width);
      }
    }
  }
  EXPECT_EQ(Order(doc), expected);
  SDF::Obj* root = GetPagesRoot(doc.GetSDFDoc());
  EXPECT_EQ(CheckCounts(root), 64);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Page page(Get(doc, 10 + i));
    SDF::Obj* rotate = page.FindInheritedEntry("Rotate");
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate->GetNumber(), 90);
    SDF::Obj* crop = page.FindInheritedEntry("CropBox");
    if (i < 2) {
      ASSERT_NE(crop, nullptr);
      EXPECT_EQ(crop->GetAt(2)->GetNumber(), 50);
    } else {
      EXPECT_EQ(crop, nullptr);
    }
  }
  // Inserted pages inherit nothing from the old nodes.
  for (int n = 1; n <= 64; ++n) {
    const Page page = doc.GetPage(n);
    if (FlatPageIndex(page) > 4) EXPECT_EQ(page.FindInheritedEntry("CropBox"), nullptr) << n;
  }
  std::vector<SDF::Obj*> nodes{root};
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (const char* key : {"MediaBox", "CropBox", "Resources", "Rotate"}) EXPECT_EQ(nodes[i]->FindObj(key), nullptr) << key;
    SDF::Obj* kids = nodes[i]->FindObj("Kids");
    EXPECT_LE(kids->Size(), 10u);
    for (UInt32 k = 0; k < kids->Size(); ++k)
      if (kids->GetAt(k)->FindObj("Kids")) nodes.push_back(kids->GetAt(k));
  }
  EXPECT_GT(nodes.size(), 7u);  // the tree grew by splits
}

// Pushing a page at the end finds the last page's parent by the last kids;
// on every tree it must land where inserting before the end iterator puts
// it, including trees whose last-kid walk has to give up.
TEST(PageInsert, PushBackLandsWhereInsertingAtTheEndDoes) {
  auto nested = [] {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>";
    o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 >>";
    o[4] = "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 2 >>";
    for (int i = 0; i < 4; ++i)
      o[10 + i] = "<< /Type /Page /Parent " + std::string(i < 2 ? "3" : "4") + " 0 R /MediaBox [0 0 " +
                  std::to_string(100 + i) + " 200] >>";
    return o;
  };
  struct Case {
    const char* name;
    std::map<int, std::string> objects;
  };
  std::vector<Case> cases;
  cases.push_back({"flat", FlatTree(3)});
  cases.push_back({"nested", nested()});
  auto wrong_parent = nested();  // the last page names the other node
  wrong_parent[13] = "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 103 200] >>";
  cases.push_back({"last page names another parent", wrong_parent});
  auto empty_last = nested();  // the last node holds no page
  empty_last[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 4 >>";
  empty_last[5] = "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>";
  cases.push_back({"empty last node", empty_last});
  auto untyped = FlatTree(3);  // a page known by its content only
  untyped[12] = "<< /Parent 2 0 R /MediaBox [0 0 102 200] /Contents 20 0 R >>";
  untyped[20] = "<< /Length 0 >>stream\n\nendstream";
  cases.push_back({"untyped last page", untyped});
  cases.push_back({"no pages", FlatTree(0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc pushed = MakeDoc(c.objects);
    PDFDoc inserted = MakeDoc(c.objects);
    pushed.PagePushBack(Page(NewPage(pushed, 9)));
    PageIterator end = inserted.PageEnd();
    inserted.PageInsert(end, Page(NewPage(inserted, 9)));
    EXPECT_EQ(Order(pushed), Order(inserted));
    EXPECT_EQ(Order(pushed).back(), 9);
    EXPECT_EQ(pushed.GetPageCount(), inserted.GetPageCount());
  }
  // A long run of pushes keeps every Count and Parent right while the tree
  // grows levels.
  PDFDoc doc = MakeDoc(FlatTree(1));
  std::vector<int> expected{1};
  for (int i = 2; i <= 300; ++i) {
    doc.PagePushBack(Page(NewPage(doc, i)));
    expected.push_back(i);
  }
  EXPECT_EQ(Order(doc), expected);
  EXPECT_EQ(CheckCounts(GetPagesRoot(doc.GetSDFDoc())), 300);
}

// A run of insertions at one place reuses the path it checked; any change
// of the tree between two insertions must make the next one walk it again.
TEST(PageInsert, ChangesBetweenInsertionsAreSeenByTheNextOne) {
  struct Case {
    const char* name;
    void (*edit)(PDFDoc& doc, std::vector<int>& expected);
  } cases[] = {
      {"nothing", [](PDFDoc&, std::vector<int>&) {}},
      {"attribute put on the last page's node",
       [](PDFDoc& doc, std::vector<int>&) {
         doc.GetPage(doc.GetPageCount()).GetSDFObj()->FindObj("Parent")->PutNew<SDF::Number>("Rotate", 180);
       }},
      {"last page removed",
       [](PDFDoc& doc, std::vector<int>& expected) {
         doc.PageRemove(doc.GetPageIterator(doc.GetPageCount()));
         expected.pop_back();
       }},
      {"a node appended by hand",
       [](PDFDoc& doc, std::vector<int>& expected) {
         SDF::Obj* root = GetPagesRoot(doc.GetSDFDoc());
         SDF::Obj* node = doc.GetSDFDoc().CreateIndirectDict();
         node->PutNew<SDF::Name>("Type", "Pages");
         node->Put("Parent", root);
         SDF::Obj* page = NewPage(doc, 77);
         page->Put("Parent", node);
         node->PutNew<SDF::Array>("Kids")->PushBack(page);
         node->PutNew<SDF::Number>("Count", 1);
         root->FindObj("Kids")->PushBack(node);
         root->FindObj("Count")->SetNumber(root->FindObj("Count")->GetNumber() + 1);
         expected.push_back(77);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakeDoc(FlatTree(1));
    std::vector<int> expected{1};
    for (int i = 2; i <= 40; ++i) {
      doc.PagePushBack(Page(NewPage(doc, i)));
      expected.push_back(i);
    }
    const bool rotated = std::string(c.name).find("attribute") != std::string::npos;
    const Int32 before = doc.GetPageCount();
    c.edit(doc, expected);
    for (int i = 41; i <= 43; ++i) {
      doc.PagePushBack(Page(NewPage(doc, i)));
      expected.push_back(i);
    }
    EXPECT_EQ(Order(doc), expected);
    EXPECT_EQ(CheckCounts(GetPagesRoot(doc.GetSDFDoc())), static_cast<int>(expected.size()));
    if (rotated) {
      // The node's Rotate went into its pages, not into the new ones.
      SDF::Obj* own = doc.GetPage(before).GetSDFObj()->FindObj("Rotate");
      EXPECT_TRUE(own && own->GetNumber() == 180);
      EXPECT_EQ(doc.GetPage(before + 1).FindInheritedEntry("Rotate"), nullptr);
    }
  }
}

TEST(PageInsert, RootOnlyAttributesArePushedIntoEveryPage) {
  auto o = FlatTree(2);
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /MediaBox [0 0 7 7] /Rotate 90 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R >>";
  o[11] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 8] >>";
  PDFDoc doc = MakeDoc(o);
  doc.PagePushBack(Page(PageCreate(doc.GetSDFDoc(), Common::Rect(0, 0, 9, 9))));
  SDF::Obj* root = GetPagesRoot(doc.GetSDFDoc());
  EXPECT_EQ(root->FindObj("MediaBox"), nullptr);
  EXPECT_EQ(root->FindObj("Rotate"), nullptr);
  EXPECT_EQ(Get(doc, 10)->FindObj("MediaBox")->GetAt(2)->GetNumber(), 7);
  EXPECT_EQ(Get(doc, 10)->FindObj("Rotate")->GetNumber(), 90);
  EXPECT_EQ(Get(doc, 11)->FindObj("MediaBox")->GetAt(2)->GetNumber(), 8);
  EXPECT_EQ(doc.GetPage(3).GetMediaBox().x2, 9);
  EXPECT_EQ(doc.GetPage(3).GetRotation(), 0);
}

TEST(PageInsert, SamePagePutInTwiceBecomesTwoPagesWithTheirOwnAnnotations) {
  auto o = FlatTree(1);
  o[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Annots [20 0 R] >>";
  o[20] = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /P 10 0 R >>";
  PDFDoc doc = MakeDoc(o);
  SDF::Obj* page = Get(doc, 10);
  doc.PagePushBack(Page(page));
  doc.PagePushBack(Page(page));
  ASSERT_EQ(doc.GetPageCount(), 3);
  SDF::Obj* second = doc.GetPage(2).GetSDFObj();
  SDF::Obj* third = doc.GetPage(3).GetSDFObj();
  EXPECT_NE(second, page);
  EXPECT_NE(third, second);
  SDF::Obj* a1 = page->FindObj("Annots")->GetAt(0);
  SDF::Obj* a2 = second->FindObj("Annots")->GetAt(0);
  SDF::Obj* a3 = third->FindObj("Annots")->GetAt(0);
  EXPECT_NE(a1, a2);
  EXPECT_NE(a2, a3);
  // The annotation copy keeps referring to the page (pages are not copied).
  EXPECT_EQ(a2->FindObj("P"), page);
  EXPECT_EQ(CheckCounts(GetPagesRoot(doc.GetSDFDoc())), 3);
  for (SDF::Obj* p : {page, second, third}) EXPECT_EQ(p->FindObj(kPageImportMark), nullptr);
}

// A page of the document put in again: what its annotations reach is
// copied except pages and page-tree nodes (typed, or untyped under a node
// with Kids), which the copies keep referring to; a popup (an annotation
// whose Parent is its markup annotation) is copied with it.
TEST(PageInsert, SameDocumentCopiesKeepReferringToPages) {
  auto o = FlatTree(3);
  o[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Annots [20 0 R 21 0 R 22 0 R] >>";
  o[12] = "<< /Parent 2 0 R /MediaBox [0 0 102 200] >>";  // untyped page
  o[20] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /P 10 0 R /Dest [11 0 R /Fit] >>";
  o[21] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [12 0 R /Fit] >> >>";
  o[22] = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Popup 23 0 R >>";
  o[23] = "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 22 0 R >>";
  PDFDoc doc = MakeDoc(o);
  const UInt32 size_before = doc.GetSDFDoc().XRefSize();
  doc.PagePushBack(Page(Get(doc, 10)));
  ASSERT_EQ(doc.GetPageCount(), 4);
  SDF::Obj* kids = GetPagesRoot(doc.GetSDFDoc())->FindObj("Kids");
  SDF::Obj* annots = kids->GetAt(kids->Size() - 1)->FindObj("Annots");
  ASSERT_TRUE(annots && annots->Size() == 3);
  struct Case {
    UInt32 index;
    const char* key;
    const char* inner;  // a key inside the first value, or null
    UInt32 page;        // the page object the copy refers to
  };
  const Case cases[] = {{0, "P", nullptr, 10}, {0, "Dest", nullptr, 11}, {1, "A", "D", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.inner ? c.inner : ""));
    SDF::Obj* a = annots->GetAt(c.index);
    EXPECT_NE(a->GetObjNum(), 20 + c.index) << "the annotation is a copy";
    SDF::Obj* v = a->FindObj(c.key);
    if (c.inner) v = v->FindObj(c.inner);
    if (v->IsArray()) v = v->GetAt(0);
    EXPECT_EQ(v->GetObjNum(), c.page);
  }
  SDF::Obj* text = annots->GetAt(2);
  SDF::Obj* popup = text->FindObj("Popup");
  EXPECT_NE(popup->GetObjNum(), 23u);
  EXPECT_EQ(popup->FindObj("Parent")->GetObjNum(), text->GetObjNum());
  // The new page is the only new object of the page tree: no page nor node
  // was copied along.
  int tree_objects = 0;
  for (UInt32 n = size_before; n < doc.GetSDFDoc().XRefSize(); ++n) {
    SDF::Obj* x = Get(doc, n);
    if (x && x->IsDict() && (x->FindObj("MediaBox") || x->FindObj("Kids"))) ++tree_objects;
  }
  EXPECT_EQ(tree_objects, 1);
  EXPECT_EQ(CheckCounts(GetPagesRoot(doc.GetSDFDoc())), 4);
}

TEST(PageInsert, PagesOfAnotherDocumentAreImportedWithoutTheMark) {
  PDFDoc src = MakeDoc(FlatTree(3));
  PDFDoc dest = MakeDoc(FlatTree(2));
  PageIterator at = dest.GetPageIterator(2);
  dest.PageInsert(at, src.GetPage(3));
  dest.PagePushBack(src.GetPage(1));
  EXPECT_EQ(Order(dest), (std::vector<int>{1, 3, 2, 1}));
  SDF::Obj* copy = dest.GetPage(2).GetSDFObj();
  EXPECT_EQ(copy->GetDoc(), &dest.GetSDFDoc());
  EXPECT_EQ(copy->FindObj(kPageImportMark), nullptr);
  EXPECT_EQ(dest.GetPage(4).GetSDFObj()->FindObj(kPageImportMark), nullptr);
  EXPECT_EQ(src.GetPageCount(), 3);
}

TEST(PageInsert, BadArgumentsAndBrokenTreesLeaveTheTreeAsItWas) {
  PDFDoc doc = MakeDoc(FlatTree(2));
  PageIterator end = doc.PageEnd();
  SDF::ImportObjClonerMap cloner(doc.GetSDFDoc().GetImpl());
  EXPECT_EQ(ThrownMessage([&] { IMPL_ZEL_PDFDocPageInsert(doc.GetSDFDoc(), end, nullptr, cloner, false); }),
            "NULL page can't be added to the document");

  struct Case {
    const char* what;
    std::string root;
    std::string message;
  } cases[] = {
      {"no Count", "<< /Type /Pages /Kids [10 0 R 11 0 R] >>",
       "The dictionary does not contain required key: Count"},
      {"Parent loop", "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /Parent 3 0 R >>",
       "The page tree's Parent links loop"},
  };
  for (const Case& c : cases) {
    auto o = FlatTree(2);
    o[2] = c.root;
    o[3] = "<< /Type /Pages /Kids [2 0 R] /Count 2 /Parent 2 0 R >>";
    PDFDoc broken = MakeDoc(o);
    SDF::Obj* page = NewPage(broken, 9);
    PageIterator at = broken.GetPageIterator(1);
    EXPECT_EQ(ThrownMessage([&] { broken.PageInsert(at, Page(page)); }), c.message) << c.what;
    EXPECT_EQ(Get(broken, 2)->FindObj("Kids")->Size(), 2u) << c.what;
    EXPECT_EQ(page->FindObj("Parent"), nullptr) << c.what;
  }
}

TEST(PageRemove, PagesStayCompleteAndLabelsShift) {
  auto o = FlatTree(6);
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] /Count 6 /Resources << >> /Rotate 180 >>";
  o[1] = "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 3 << /S /D >> 4 << /S /A >>] >> >>";
  PDFDoc doc = MakeDoc(o);
  SDF::Obj* page4 = doc.GetPage(4).GetSDFObj();
  doc.PageRemove(doc.GetPageIterator(4));
  EXPECT_EQ(Order(doc), (std::vector<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(CheckCounts(GetPagesRoot(doc.GetSDFDoc())), 5);
  EXPECT_EQ(page4->FindObj("Parent"), nullptr);
  EXPECT_EQ(page4->FindObj("Rotate")->GetNumber(), 180);
  EXPECT_NE(page4->FindObj("Resources"), nullptr);
  // The range at 3 held only the removed page: the next range takes key 3.
  SDF::Obj* nums = doc.GetRoot()->FindObj("PageLabels")->FindObj("Nums");
  ASSERT_EQ(nums->Size(), 4u);
  EXPECT_EQ(nums->GetAt(2)->GetNumber(), 3);
  EXPECT_STREQ(nums->GetAt(3)->FindObj("S")->GetName(), "A");
  // A page of the last range leaves the labels alone.
  doc.PageRemove(doc.GetPageIterator(5));
  EXPECT_EQ(nums->Size(), 4u);
  EXPECT_EQ(nums->GetAt(2)->GetNumber(), 3);
  EXPECT_EQ(ThrownMessage([&] { doc.PageRemove(doc.PageEnd()); }),
            "Page can't be removed. PageIterator does not point to an existing page");
}

TEST(PageRemove, LabelsInIntermediateNodesKeepTheirLimits) {
  SDF::SDFDoc doc;
  SDF::Obj* labels = doc.CreateIndirectDict();
  SDF::Obj* kids = labels->PutNew<SDF::Array>("Kids");
  for (const auto& keys : {std::vector<int>{0, 2}, std::vector<int>{5, 8}}) {
    SDF::Obj* leaf = kids->PushBack(doc.CreateIndirectDict());
    SDF::Obj* nums = leaf->PutNew<SDF::Array>("Nums");
    for (int k : keys) {
      nums->PushBackNew<SDF::Number>(k);
      nums->PushBackNew<SDF::Dict>();
    }
    SDF::Obj* limits = leaf->PutNew<SDF::Array>("Limits");
    limits->PushBackNew<SDF::Number>(keys.front());
    limits->PushBackNew<SDF::Number>(keys.back());
  }
  FixPageLabelsAfterRemoval(labels, 3);
  SDF::Obj* second = kids->GetAt(1);
  EXPECT_EQ(second->FindObj("Nums")->GetAt(0)->GetNumber(), 4);
  EXPECT_EQ(second->FindObj("Limits")->GetAt(0)->GetNumber(), 4);
  EXPECT_EQ(second->FindObj("Limits")->GetAt(1)->GetNumber(), 7);
  EXPECT_EQ(kids->GetAt(0)->FindObj("Limits")->GetAt(1)->GetNumber(), 2);
}

TEST(PageInsert, NoSavedFileHoldsThePageMark) {
  PDFDoc src = MakeDoc(FlatTree(3));
  // Pages imported alone, one pushed back, one inserted in front.
  PDFDoc dest = MakeDoc(FlatTree(1));
  std::vector<Page> copies = dest.ImportPages({src.GetPage(1), src.GetPage(2)});
  ASSERT_EQ(copies.size(), 2u);
  for (const Page& p : copies) EXPECT_EQ(p.GetSDFObj()->FindObj(kPageImportMark), nullptr);
  dest.PagePushBack(copies[0]);
  PageIterator front = dest.GetPageIterator(1);
  dest.PageInsert(front, src.GetPage(3));
  const Byte* bytes = nullptr;
  UInt64 size = 0;
  // Without object streams, so the text of every object is plain.
  dest.GetSDFDoc().SaveToBuffer(bytes, size, SDF::SDFDoc::e_classic_xref);
  const std::string saved(reinterpret_cast<const char*>(bytes), size);
  EXPECT_EQ(saved.find(kPageImportMark), std::string::npos);
  EXPECT_EQ(Order(dest), (std::vector<int>{3, 1, 1}));
}
