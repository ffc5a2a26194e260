// The flattener's element numbering and its hybrid reader: which elements
// are numbered, forms counted whether or not a caller enters them, kept
// elements hidden, and the fall-back after a display-list failure.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/FlattenPageReader.h"
#include "PDF/HybridReader.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "SDF/Objects.h"
#include "support/SoftReports.h"
#include "FlattenTestDocs.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::test::MakeFlattenDoc;
using zel::PDF::test::StreamBody;

namespace {

// Resources with a plain form (Fm0 = object 200), a transparency-group
// form (Gp = 201), a form that draws itself (Me = 202) and a tiling
// pattern (P0 = 203).
const char* kResources =
    "/XObject << /Fm0 200 0 R /Gp 201 0 R /Me 202 0 R >> /Pattern << /P0 203 0 R >>";
std::vector<std::string> Extra() {
  return {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources 3 0 R",
                     "0 0 10 10 re f 0 0 5 5 re f"),
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>",
                     "0 0 10 10 re f 0 0 5 5 re f 1 1 2 2 re f"),
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 202 0 R >> >>",
                     "0 0 1 1 re f /Me Do"),
          StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                     "/Resources << >>",
                     "0 0 5 5 re f 5 5 5 5 re f")};
}

// Reads a level, entering forms when `enter` says so; records each element's
// number and type.
void ReadLevel(FlattenPageReader& r, bool enter, std::vector<std::pair<Int32, Int32>>& out) {
  while (Element* e = r.Next()) {
    out.emplace_back(r.LastIndex(), e->GetType());
    if (e->GetType() == Element::e_form && enter && r.NumbersForm(e->GetXObject(), e->IsOCVisible())) {
      r.FormBegin();
      ReadLevel(r, enter, out);
      r.End();
    }
  }
}

}  // namespace

TEST(FlattenPageReader, NumbersPageAndFormElementsOnlyWhetherOrNotFormsAreEntered) {
  PDFDoc doc = MakeFlattenDoc({{"/Fm0 Do 0 0 1 1 re f /Gp Do /Me Do q Q"}}, kResources, Extra());
  SDF::Obj* page = doc.GetPage(1).GetSDFObj();
  std::vector<std::pair<Int32, Int32>> entered, skipped;
  FlattenPageReader r;
  r.Begin(page, nullptr);
  ReadLevel(r, true, entered);
  const UInt32 total_entered = r.Position();
  r.End();
  r.Begin(page, nullptr);
  ReadLevel(r, false, skipped);
  const UInt32 total_skipped = r.Position();
  r.End();
  // Page: Fm0, re, Gp, Me, q, Q = 6; Fm0's two paths; Me's path (the
  // content reader does not hand out a Do of a form being read); the
  // transparency group's three paths are not numbered.
  EXPECT_EQ(total_entered, 9u);
  EXPECT_EQ(total_skipped, total_entered);
  // The element after the first form has the same number both ways.
  ASSERT_GE(skipped.size(), 2u);
  EXPECT_EQ(skipped[1].first, 3);
  EXPECT_EQ(entered[3].first, 3);
}

TEST(FlattenPageReader, PatternAndGroupLevelsAreNotNumbered) {
  PDFDoc doc = MakeFlattenDoc({{"/Pattern cs /P0 scn 0 0 100 100 re f /Gp Do"}}, kResources, Extra());
  FlattenPageReader r;
  r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
  std::vector<Int32> unnumbered;
  while (Element* e = r.Next()) {
    if (e->GetType() == Element::e_path && r.Counting()) {
      r.PatternBegin(e->GetGState(), true, true);
      while (r.Next()) unnumbered.push_back(r.LastIndex());
      r.End();
    } else if (e->GetType() == Element::e_form) {
      r.FormBeginAsGroup();
      while (r.Next()) unnumbered.push_back(r.LastIndex());
      r.End();
    }
  }
  EXPECT_EQ(r.Position(), 2u);
  EXPECT_EQ(unnumbered, (std::vector<Int32>{-1, -1, -1, -1, -1}));
  r.End();
}

TEST(FlattenPageReader, HidesKeptAndInvisibleElementsAndBoundsTheTable) {
  PDFDoc doc = MakeFlattenDoc({{"0 0 1 1 re f 1 1 1 1 re f 2 2 1 1 re f 3 3 1 1 re f 4 4 1 1 re f"}});
  const Byte table[3] = {FlattenVerdict::kKeep, 0, FlattenVerdict::kInvisible};
  FlattenPageReader r;
  r.SetVerdicts(table, 3, true);
  r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
  std::vector<Int32> seen;
  while (r.Next()) seen.push_back(r.LastIndex());
  r.End();
  // Entries past the table count as drawn.
  EXPECT_EQ(seen, (std::vector<Int32>{1, 3, 4}));
}

TEST(FlattenPageReader, SelfContainingAndDeeplyNestedFormsEnd) {
  // A chain of 10,000 forms, each drawing the next, and one that draws itself.
  std::vector<std::string> extra;
  const int n = 10000;
  for (int i = 0; i < n; ++i) {
    const std::string next = std::to_string(200 + (i + 1 < n ? i + 1 : i));
    extra.push_back(StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /N " +
                                   next + " 0 R >> >>",
                               "0 0 1 1 re f /N Do"));
  }
  PDFDoc doc = MakeFlattenDoc({{"/N Do"}}, "/XObject << /N 200 0 R >>", extra);
  FlattenPageReader r;
  r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
  std::vector<std::pair<Int32, Int32>> out;
  ReadLevel(r, true, out);
  r.End();
  // The page's Do, then two elements in each of the forms up to the depth cap.
  EXPECT_EQ(r.Position(), 1u + 2u * FlattenPageReader::kMaxFormDepth);
}

namespace {
// A "display-list" reader for the tests: the plain reader, failing with
// CacheException at its `fail_at`th Next.
class FailingReader : public ElementReader {
 public:
  // With `fail_form`, the failure comes from the `fail_at`th FormBegin.
  explicit FailingReader(int fail_at, bool fail_form = false) : m_fail_at(fail_at), m_fail_form(fail_form) {}
  Element* Next() override {
    if (!m_fail_form && ++m_calls == m_fail_at) throw CacheException("false", __FILE__, "Next", "test failure", __LINE__);
    return ElementReader::Next();
  }
  void FormBegin() override {
    if (m_fail_form && ++m_calls == m_fail_at)
      throw CacheException("false", __FILE__, "FormBegin", "test failure", __LINE__);
    ElementReader::FormBegin();
  }

 private:
  int m_fail_at;
  bool m_fail_form;
  int m_calls = 0;
};

std::vector<std::string> Trace(HybridReader& r, SDF::Obj* page) {
  std::vector<std::string> out;
  int depth = 0;
  r.Begin(page, nullptr);
  std::function<void()> level = [&] {
    while (Element* e = r.Next()) {
      Common::Rect box;
      e->GetBBox(box);
      out.push_back(std::to_string(e->GetType()) + "@" + std::to_string(static_cast<int>(box.x1)));
      if (e->GetType() == Element::e_form && depth < 4) {
        ++depth;
        r.FormBegin();
        level();
        --depth;
        r.End();
      }
    }
  };
  level();
  r.End();
  return out;
}
}  // namespace

TEST(HybridReader, WithoutCacheReadsThePageThroughTheContentReader) {
  PDFDoc doc = MakeFlattenDoc({{"0 0 1 1 re f /Fm0 Do 7 7 1 1 re f"}}, kResources, Extra());
  std::vector<std::string> expected;
  {
    HybridReader fallback([](UInt32) { return std::make_shared<DispListReader>(); });
    expected = Trace(fallback, doc.GetPage(1).GetSDFObj());
    EXPECT_FALSE(fallback.UsesFallback());  // ended: the next page tries the cache again
  }
  EXPECT_EQ(expected.size(), 5u);
  // A failure at any Next, also inside the form, resumes at the same element.
  for (int fail_at = 1; fail_at <= 6; ++fail_at) {
    SCOPED_TRACE(fail_at);
    HybridReader r([fail_at](UInt32) { return std::make_shared<FailingReader>(fail_at); });
    EXPECT_EQ(Trace(r, doc.GetPage(1).GetSDFObj()), expected);
  }
}

TEST(HybridReader, ABeginTheCacheCannotServeGoesOnThroughTheContentReader) {
  // The page's form holds the self-drawing form: three nested begins.
  PDFDoc doc = MakeFlattenDoc({{"0 0 1 1 re f /Fm0 Do /Me Do 7 7 1 1 re f"}}, kResources, Extra());
  std::vector<std::string> expected;
  {
    HybridReader plain([](UInt32) { return std::make_shared<FailingReader>(1000); });
    expected = Trace(plain, doc.GetPage(1).GetSDFObj());
  }
  ASSERT_GT(expected.size(), 6u);
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    SCOPED_TRACE(fail_at);
    HybridReader r([fail_at](UInt32) { return std::make_shared<FailingReader>(fail_at, true); });
    EXPECT_EQ(Trace(r, doc.GetPage(1).GetSDFObj()), expected);
  }
}

TEST(HybridReader, GuardedBeginsEndWhatTheyEnteredAndAFailedBeginEntersNothing) {
  PDFDoc doc = MakeFlattenDoc({{"0 0 1 1 re f /Fm0 Do 7 7 1 1 re f"}}, kResources, Extra());
  HybridReader r([](UInt32) { return std::make_shared<FailingReader>(1000); });
  {
    ReaderEndGuard page = r.GuardedBegin(doc.GetPage(1).GetSDFObj(), nullptr);
    ASSERT_NE(r.Next(), nullptr);
    // No form element is current: the begin fails and nothing is entered.
    EXPECT_THROW(r.GuardedFormBegin(), Common::Exception);
    EXPECT_EQ(r.Depth(), 1u);
    Element* e = r.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetType(), Element::e_form);
    {
      ReaderEndGuard form = r.GuardedFormBegin();
      EXPECT_EQ(r.Depth(), 2u);
      ReaderEndGuard moved = std::move(form);
      EXPECT_TRUE(form.IsEmpty());
    }
    EXPECT_EQ(r.Depth(), 1u);
    e = r.Next();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetType(), Element::e_path);
  }
  EXPECT_EQ(r.Depth(), 0u);
}

TEST(HybridReader, PagesAreReadWithoutTheCacheWhileItIsSwitchedOff) {
  PDFDoc doc = MakeFlattenDoc({{"0 0 1 1 re f /Fm0 Do 7 7 1 1 re f"}}, kResources, Extra());
  SDF::Obj* page = doc.GetPage(1).GetSDFObj();
  // The "cache" reader counts what it is asked to read.
  int nexts = 0;
  class Counting : public ElementReader {
   public:
    explicit Counting(int& n) : m_n(n) {}
    Element* Next() override {
      ++m_n;
      return ElementReader::Next();
    }

   private:
    int& m_n;
  };
  HybridReader r([&nexts](UInt32) { return std::make_shared<Counting>(nexts); });
  const std::vector<std::string> cached = Trace(r, page);
  const int cache_nexts = nexts;
  ASSERT_GT(cache_nexts, 0);
  r.SetPageCache(false);
  r.Begin(page, nullptr);
  EXPECT_TRUE(r.UsesFallback());
  r.End();
  EXPECT_EQ(Trace(r, page), cached);
  EXPECT_EQ(nexts, cache_nexts);  // the cache reader read nothing
  r.SetPageCache(true);
  EXPECT_EQ(Trace(r, page), cached);
  EXPECT_EQ(nexts, 2 * cache_nexts);
}

TEST(HybridReader, StreamsAreReadWithoutTheCache) {
  PDFDoc doc = MakeFlattenDoc({{"0 0 1 1 re f"}}, kResources, Extra());
  int made = 0;
  HybridReader r([&made](UInt32) {
    ++made;
    return std::make_shared<FailingReader>(1000);
  });
  const int before = made;
  SDF::Obj* form = doc.GetSDFDoc().GetObj(200);
  r.Begin(form, doc.GetPage(1).GetResourceDict(), nullptr, false);
  EXPECT_TRUE(r.UsesFallback());
  int n = 0;
  while (r.Next()) ++n;
  EXPECT_EQ(n, 2);
  r.End();
  EXPECT_FALSE(r.UsesFallback());
  EXPECT_EQ(made, before + 1);
}

TEST(FlattenPageReader, ABandFilterPassesPageElementsOverAndStopsTheirWalk) {
  // Page: Fm0 (0, its paths 1 and 2), re (3), re (4), q (5), re (6), Q (7).
  PDFDoc doc = MakeFlattenDoc({{"/Fm0 Do 0 0 1 1 re f 2 2 1 1 re f q 4 4 1 1 re f Q"}}, kResources, Extra());
  SDF::Obj* page = doc.GetPage(1).GetSDFObj();
  struct Case {
    const char* name;
    std::vector<Byte> skip;
    UInt32 stop;
    std::vector<Int32> numbers;  // the page elements and form elements read
  } cases[] = {
      {"off", {}, FlattenPageReader::kNoStop, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"a skipped form is counted", {1}, FlattenPageReader::kNoStop, {3, 4, 5, 6, 7}},
      {"skipped paths", {0, 0, 0, 1, 0, 0, 1}, FlattenPageReader::kNoStop, {0, 1, 2, 4, 5, 7}},
      {"stop after the first path", {}, 4, {0, 1, 2, 3}},
      {"entries inside the form do not skip", {0, 1, 1}, 5, {0, 1, 2, 3, 4}},
      {"stop 0", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlattenPageReader r;
    r.SetBandFilter(c.skip.empty() ? nullptr : c.skip.data(), static_cast<UInt32>(c.skip.size()), c.stop);
    r.Begin(page, nullptr);
    std::vector<std::pair<Int32, Int32>> read;
    ReadLevel(r, true, read);
    r.End();
    std::vector<Int32> numbers;
    for (const auto& [n, type] : read) numbers.push_back(n);
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(r.Returned(), c.numbers.size());
  }
}
