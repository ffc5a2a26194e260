/*
 * Checks page iteration over documents built in memory from maps of object number to PDF source
 * text. Walk turns a full forward pass into a list of page indexes, so one assertion compares both
 * which pages were visited and in what order. The tests cover sound, damaged, very deep, repaired
 * and edited page trees, and then a document whose pages are still arriving. Each test builds its
 * own documents, so an edit to a tree cannot reach another test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/Exception.h"
#include "PDF/PageIteratorImpl.h"
#include "PDFTestDocs.h"
#include "SDF/DocHooks.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFDoc.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace {

using test::FlatPageIndex;
using test::FlatTree;
using test::MakeDoc;
using testing_support::ThrownMessage;

// The FlatTree indexes of the pages a full forward walk visits.
std::vector<int> Walk(const PDFDoc& doc) {
  std::vector<int> seen;
  const PageIterator end = doc.PageEnd();
  // The cap of 10000 stops a walk that never meets the end, such as one caught in a Kids cycle, so
  // the test fails on the comparison instead of hanging. Placeholder pages are recorded as -1. For
  // real pages, a media box 100 wide goes with index 1, 101 with 2 and 102 with 3, whatever the
  // object number.
  for (PageIterator it = doc.PageBegin(); it != end && seen.size() < 10000; ++it)
    seen.push_back(it->GetSDFObj()->IsDummyPage() ? -1 : FlatPageIndex(*it));
  return seen;
}

TEST(PageIterator, ForwardBackwardAndEnd) {
  PDFDoc doc = MakeDoc(FlatTree(3));
  EXPECT_EQ(Walk(doc), (std::vector<int>{1, 2, 3}));

  PageIterator it = doc.PageEnd();
  EXPECT_TRUE(it == doc.PageEnd());
  // The end counts as the position after page 3, so two steps back land on page 2.
  it.Advance(-2);
  EXPECT_EQ(it.GetPageNumber(), 2);
  EXPECT_EQ(FlatPageIndex(*it), 2);
  --it;
  EXPECT_EQ(it.GetPageNumber(), 1);
  // Page 1 is the lower limit: stepping back from it throws instead of wrapping round to the end.
  EXPECT_EQ(ThrownMessage([&] { --it; }), "Invalid decrement operation");

  PageIterator last = doc.GetPageIterator(3);
  PageIterator copy = last;
  ++copy;
  EXPECT_TRUE(copy == doc.PageEnd());
  EXPECT_EQ(last.GetPageNumber(), 3);  // copies are independent
  EXPECT_EQ(ThrownMessage([&] { ++copy; }), "Invalid increment operation");
  // The index stack holds one entry per tree level. In a flat tree that is only the root's Kids,
  // so level 1 is out of range, while level 0 holds the zero-based position of page 3, which is 2.
  EXPECT_EQ(ThrownMessage([&] { last.GetImpl().GetKidsIndex(1); }), "Invalid index in Kids index stack.");
  EXPECT_EQ(last.GetImpl().GetKidsIndex(0), 2);
}

// Each case pairs a malformed tree with the pages a walk must still produce. In the cycle case
// node 3 lists both its ancestor 2 and itself; both entries are passed over, so the walk gives
// pages 1 and 2 and ends, although the root claims a Count of 5.
TEST(PageIterator, DamagedTrees) {
  struct Case {
    const char* name;
    std::map<int, std::string> objects;
    std::vector<int> expected;
  } cases[] = {
      {"count below the leaves stops early", FlatTree(3, "2"), {1, 2}},
      {"kid that is a number is a placeholder page",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [10 0 R 5 11 0 R] /Count 3 >>"},
        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"},
        {11, "<< /Type /Page /MediaBox [0 0 101 1] >>"}},
       {1, -1, 2}},
      {"empty intermediate node is skipped",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 1 >>"},
        {3, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"}},
       {1}},
      {"kids cycle through an intermediate node",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [10 0 R 3 0 R] /Count 5 >>"},
        {3, "<< /Type /Pages /Kids [11 0 R 2 0 R 3 0 R] /Count 4 >>"},
        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"},
        {11, "<< /Type /Page /MediaBox [0 0 101 1] >>"}},
       {1, 2}},
      {"missing page object is a placeholder",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [10 0 R 40 0 R] /Count 2 >>"},
        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"}},
       {1, -1}},
      {"root that is itself the page",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Page /MediaBox [0 0 100 1] >>"}},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary document lives until the whole expression ends, and Walk returns plain
    // integers, so nothing refers to the document afterwards.
    EXPECT_EQ(Walk(MakeDoc(c.objects)), c.expected);
  }
}

TEST(PageIterator, PlaceholderIsABlankLetterPage) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [10 0 R 40 0 R] /Count 2 >>"},
                        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"}});
  SDF::Obj* page = doc.GetPage(2).GetSDFObj();
  ASSERT_TRUE(page->IsDummyPage());
  SDF::Obj* box = page->FindObj("MediaBox");
  ASSERT_TRUE(box && box->IsArray() && box->Size() == 4);
  // Elements 2 and 3 are the upper right corner, here 612 by 792 points, which is US Letter.
  EXPECT_EQ(box->GetAt(2)->GetNumber(), 612);
  EXPECT_EQ(box->GetAt(3)->GetNumber(), 792);
  SDF::Obj* resources = page->FindObj("Resources");
  ASSERT_TRUE(resources && resources->IsDict());
  SDF::Obj* procset = resources->FindObj("ProcSet");
  ASSERT_TRUE(procset && procset->IsArray());
  EXPECT_EQ(procset->Size(), 5u);
}

TEST(PageIterator, DeepTreeIsCutAtTheNestingCap) {
  // A chain of 200 nested nodes holding one page at the bottom: the walk
  // ends without finding it instead of following every level.
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  const int depth = 200;
  // Node i is object 2 + i and its only kid is object 3 + i. Objects 2 to 201 are therefore the
  // nodes, and the page is object 202.
  for (int i = 0; i < depth; ++i)
    objects[2 + i] = "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>";
  objects[2 + depth] = "<< /Type /Page /MediaBox [0 0 100 1] >>";
  PDFDoc doc = MakeDoc(objects);
  // Begin equals end although every node claims a Count of 1, so callers cannot rely on Count to
  // tell whether a first page exists.
  EXPECT_TRUE(doc.PageBegin() == doc.PageEnd());
  EXPECT_EQ(ThrownMessage([&] { doc.GetPage(1); }), "The page does not exist");
}

TEST(PageIterator, FindUsesCountsAndFlatIndex) {
  // A subtree whose /Count is too small is skipped; one whose /Count is too
  // large is entered and the page is not found.
  auto tree = [](const std::string& count) {
    return std::map<int, std::string>{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 12 0 R] /Count 3 >>"},
        {3, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count " + count + " >>"},
        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"},
        {11, "<< /Type /Page /MediaBox [0 0 101 1] >>"},
        {12, "<< /Type /Page /MediaBox [0 0 102 1] >>"}};
  };
  PDFDoc small = MakeDoc(tree("1"));
  // Node 3 claims one page, so the search for page 2 steps over it and takes the next kid, object
  // 12. Its width of 102 gives index 3.
  EXPECT_EQ(FlatPageIndex(small.GetPageIterator(2).Current()), 3);
  PDFDoc large = MakeDoc(tree("5"));
  // Node 3 claims five pages, so page 3 is looked for inside it, where there are only two. The
  // result is an iterator with page number 0, not an exception.
  EXPECT_EQ(large.GetPageIterator(3).GetPageNumber(), 0);

  PDFDoc flat = MakeDoc(FlatTree(2000));
  // Builds the implementation directly from the root to reach a page deep inside one long Kids
  // array. Page 1500 sits at zero-based index 1499.
  PageIteratorImpl impl(GetPagesRoot(flat.GetSDFDoc()), 1500);
  EXPECT_EQ(FlatPageIndex(impl.GetPage()), 1500);
  EXPECT_EQ(impl.GetKidsIndex(0), 1499);
}

TEST(PageIterator, RepairReplacesBrokenKids) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [10 0 R 7 (x)] /Count 3 >>"},
                        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"}});
  int pages = 0;
  // The repairing iterator changes the document as it goes: the number 7 and the string (x) in
  // Kids become real pages, so all three entries are counted.
  for (PageIterator it = CreateRepairPageBeginIterator(doc.GetSDFDoc()); it != doc.PageEnd(); ++it) ++pages;
  EXPECT_EQ(pages, 3);
  SDF::Obj* kids = GetPagesRoot(doc.GetSDFDoc())->FindObj("Kids");
  // Entry 0 was a proper page from the start, so the check begins at 1. A repaired entry must be
  // an indirect object with a Parent link to node 2, unlike the placeholders an ordinary walk
  // hands out.
  for (UInt32 i = 1; i < 3; ++i) {
    SDF::Obj* repaired = kids->GetAt(i);
    ASSERT_TRUE(repaired->IsIndirect());
    EXPECT_FALSE(repaired->IsDummyPage());
    EXPECT_EQ(repaired->FindObj("Parent")->GetObjNum(), 2u);
    EXPECT_EQ(Page(repaired).GetMediaBox().x2, 612);
  }
}

TEST(PageIterator, RemoveEntryAndParentLinks) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 3 >>"},
                        {3, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"},
                        {10, "<< /Type /Page /MediaBox [0 0 100 1] >>"},
                        {11, "<< /Type /Page /MediaBox [0 0 101 1] >>"},
                        {12, "<< /Type /Page /MediaBox [0 0 102 1] >>"}});
  PageIterator it = doc.GetPageIterator(2);
  // None of these objects has a Parent entry at first. The call writes one at each level on the
  // path from the page to the root: 11 points to 3, and 3 points to 2.
  it.GetImpl().FixParentLinks();
  EXPECT_EQ(it->GetSDFObj()->FindObj("Parent")->GetObjNum(), 3u);
  EXPECT_EQ(doc.GetSDFDoc().GetObj(3)->FindObj("Parent")->GetObjNum(), 2u);

  // Removal goes through a copy, so it is the copy's position that RemoveEntry works on.
  PageIterator remover = it;
  SDF::Obj* removed = remover.GetImpl().RemoveEntry();
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->GetObjNum(), 11u);
  // Removing one page lowers the count at both levels, from 3 to 2, in the document total and in
  // intermediate node 3. If either stayed stale, lookups that skip subtrees by Count would land on
  // the wrong page.
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetSDFDoc().GetObj(3)->FindObj("Count")->GetNumber(), 2);
  EXPECT_EQ(Walk(doc), (std::vector<int>{1, 3}));
}

TEST(PageIterator, InvalidRootAndEmptyIterator) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Count 1 >>"}});
  // The root has a Count but no Kids and is not a page itself, so there is nothing to descend into
  // and the lookup throws.
  EXPECT_EQ(ThrownMessage([&] { doc.GetPageIterator(1); }), "Page root is not valid.");
  PageIterator empty = CreateEmptyPageIterator();
  EXPECT_EQ(empty.GetPageNumber(), 0);
  EXPECT_EQ(empty->GetSDFObj(), nullptr);
  EXPECT_EQ(ThrownMessage([&] { ++empty; }), "Invalid increment operation");
}

// While the file arrives, iterators walk by page number over the pages the
// download already has, and refuse the tree operations.
TEST(PageIterator, WhileTheDocumentDownloads) {
  // Stands in for a running download of a FlatTree document. It borrows the document pointer, so
  // the document must outlive it. Page n is object 9 + n, and a page beyond the arrived count is
  // reported as null.
  struct Download : SDF::iDownloadState {
    SDF::SDFDoc* doc;
    int arrived;  // pages 1..arrived are there
    bool complete = false;
    Download(SDF::SDFDoc* d, int n) : doc(d), arrived(n) {}
    bool IsDownloadComplete() const override { return complete; }
    SDF::Obj* GetPlaceholderCatalog() const override { return nullptr; }
    bool ReleaseForDocument() override { return false; }
    SDF::Obj* GetPageForDownload(unsigned n) const override {
      return n >= 1 && static_cast<int>(n) <= arrived ? doc->GetObj(9 + n) : nullptr;
    }
  };
  PDFDoc doc = MakeDoc(FlatTree(5));
  auto owned = std::make_unique<Download>(&doc.GetSDFDoc(), 3);
  // The raw pointer is taken before ownership moves into the document, because the test later
  // needs it to mark the download complete.
  Download* download = owned.get();
  doc.GetSDFDoc().GetImpl().SetDownloadState(std::move(owned));

  PageIterator it = doc.PageBegin();
  ASSERT_NE(dynamic_cast<DownloadPageIteratorImpl*>(&it.GetImpl()), nullptr);
  // Forward over what arrived; the first missing page is the end.
  EXPECT_EQ(Walk(doc), (std::vector<int>{1, 2, 3}));
  PageIterator end = doc.PageEnd();
  EXPECT_EQ(end.GetPageNumber(), 0);
  EXPECT_EQ(ThrownMessage([&] { ++end; }), "Invalid Increment Operation");
  // Back from the end to the last page of the tree, then down to page 1.
  --end;
  // The end reports page number 0, yet stepping back gives 5: the position comes from the size of
  // the tree, not from the three pages that have arrived.
  EXPECT_EQ(end.GetPageNumber(), 5);
  EXPECT_FALSE(end->IsValid());  // its bytes are not there yet
  end.Advance(-4);
  EXPECT_EQ(end.GetPageNumber(), 1);
  EXPECT_EQ(FlatPageIndex(*end), 1);
  EXPECT_EQ(ThrownMessage([&] { --end; }), "Invalid Decrement Operation");
  EXPECT_TRUE(end == doc.PageBegin());
  // A page number below 1 gives the end iterator rather than an exception.
  EXPECT_TRUE(doc.GetPageIterator(-3) == doc.PageEnd());

  const char* refused = "This operation is not permitted when downloader is running";
  EXPECT_EQ(ThrownMessage([&] { it.GetImpl().GetKidsIndexStackSize(); }), refused);
  EXPECT_EQ(ThrownMessage([&] { it.GetImpl().GetKidsIndex(0); }), refused);
  EXPECT_EQ(ThrownMessage([&] { it.GetImpl().RemoveEntry(); }), refused);
  it.GetImpl().FixParentLinks();  // nothing to repair without the tree

  // Once complete, new iterators walk the tree again; old ones stay as made.
  download->complete = true;
  // The kind of iterator is chosen when it is created, so Walk now gets tree iterators and sees
  // all five pages.
  EXPECT_EQ(Walk(doc), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_NE(dynamic_cast<DownloadPageIteratorImpl*>(&it.GetImpl()), nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
