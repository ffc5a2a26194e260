/*
 * Checks how a page's content is parsed into a list of byte records, and how readers get that list
 * while another thread may still be writing it. A typical test builds a small PDF in memory, asks
 * a DispCache for the page's view, reads the records and compares them with sizes worked out from
 * the content. The view is requested and released with the same owner address and shared pointer,
 * and that pointer is reset before checks that need the page unheld. Work that could hang runs
 * inside Bounded, on a second thread. Tests that use DispListReader work with the document's own
 * cache instead of a local one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Common/RecursiveSharedMutex.h"
#include "DispCacheTestUtil.h"
#include "PDF/DispCache/DispListFormat.h"
#include "PDF/DispCache/DispListReader.h"
#include "support/TestData.h"
#include <filesystem>
#include "SDF/Name.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace PDF {
namespace {

using test::Bytes;

// Each line becomes an 18-byte record: one byte for the rectangle operator, four 4-byte floats and
// one byte for the fill. The size checks below rest on this, so 3000 rectangles must give 54000
// bytes; changing the text here changes all those numbers.
std::string ManyRects(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "0 0 1 1 re f\n";
  return s;
}

// Runs `f` on a thread and fails the test when it takes longer than 20 s.
template <class F>
void Bounded(F f) {
  // Since f runs on a second thread, a lock taken by the test's own thread counts as held
  // elsewhere inside f. An ASSERT or GTEST_SKIP in f leaves f alone, and the ASSERT below leaves
  // Bounded alone, so the statements after a Bounded call still run.
  auto done = std::async(std::launch::async, f);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Rethrows whatever f threw, so that an unexpected exception fails the test instead of being
  // lost with the future.
  done.get();
}

// The read starts straight after the request, so it can overtake the parse. The list must still
// come out complete, 20000 * 18 = 360000 bytes, with no torn record.
TEST(DispCacheTest, ReadersGetTheWholeListWhileItIsWritten) {
  const int n = 20000;
  auto d = test::MakePage({ManyRects(n)});
  Bounded([&] {
    DispCache cache(64u << 20, false);
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(d.page, &d, hold);
    const Bytes list = test::ReadList(view);
    EXPECT_EQ(list.size(), static_cast<size_t>(n) * 18);
    // Steps record by record: the rectangle operator sits at offset 0, its floats at 1 to 16 and
    // the fill at 17. ASSERT stops at the first bad record, which avoids thousands of follow-up
    // failures.
    for (size_t i = 0; i < list.size(); i += 18) {
      ASSERT_EQ(list[i], DispList::k_re) << i;
      ASSERT_EQ(list[i + 17], DispList::k_f) << i;
    }
    cache.ReleaseDispView(&d, hold);
    // The thread counts itself out right after it ended the view.
    for (int i = 0; i < 5000 && cache.GetParseThreads() != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(cache.GetParseThreads(), 0);
  });
}

TEST(DispCacheTest, WriteLockHeldElsewhereMakesCachingFail) {
  auto d = test::MakePage({"0 0 1 1 re f"});
  Common::RecursiveSharedMutex& lock = SDF::GetDocImplOf(d.page)->GetDocLock();
  // Taken on the test's thread before Bounded starts its own, so both the requesting thread and
  // any parse thread find the document locked by someone else.
  lock.lock();
  Bounded([&] {
    DispCache cache(64u << 20, false);
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(d.page, &d, hold);
    DispView::Position pos;
    const Byte *b = nullptr, *e = nullptr;
    try {
      // The request itself goes through; the failure reaches the reader at its first Next. The
      // message and condition are compared as text, so rewording either one breaks this test.
      view->Next(pos, b, e);
      ADD_FAILURE() << "no failure";
    } catch (const CacheException& ex) {
      EXPECT_STREQ(ex.what(), "Caching Failed for this DispView, revert to ElementReader");
      EXPECT_EQ(ex.GetCondition(), "m_caching_failed");
    }
    cache.ReleaseDispView(&d, hold);
  });
  // Must stay on the thread that called lock(), and outside Bounded, so that it runs whichever way
  // the checks inside went.
  lock.unlock();
}

// A page showing every glyph of a Type 3 font of 40 glyphs; glyph i draws
// a rectangle i + 1 wide.
test::OnePageDoc Type3Page() {
  std::string procs, widths, names;
  std::map<int, std::string> extra;
  // Glyph i is stream object 20 + i, has character code 65 + i and draws a rectangle i + 1 wide.
  // Glyph 4, for example, is object 24, code 69 and width 5. The differing widths let a test tell
  // which glyph's list it was given.
  for (int i = 0; i < 40; ++i) {
    procs += "/g" + std::to_string(i) + " " + std::to_string(20 + i) + " 0 R ";
    names += "/g" + std::to_string(i) + " ";
    widths += "10 ";
    extra[20 + i] = test::StreamBody("", "10 0 d0 0 0 " + std::to_string(i + 1) + " 1 re f");
  }
  // LastChar 104 is 65 + 39, so a change to the number of glyphs has to be carried over here and
  // into the loops.
  extra[10] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 65 "
              "/LastChar 104 /Widths [" + widths + "] /Encoding << /Differences [65 " + names + "] >> /CharProcs << " +
              procs + ">> >>";
  std::string text;
  // Room for two hex digits and the terminating zero. The codes run from 65, written 41, to 104,
  // written 68, so two digits are enough.
  char hex[3];
  for (int i = 0; i < 40; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", 65 + i);
    text += hex;
  }
  return test::MakePage({"BT /T3 10 Tf <" + text + "> Tj ET"}, "<< /Font << /T3 10 0 R >> >>", extra);
}

// Every glyph of the page's text entered, with the width each one drew
// (0 when it drew nothing); a CacheException gives an empty result.
std::vector<double> EnterGlyphs(SDF::Obj* page) {
  std::vector<double> widths;
  DispListReader r;
  try {
    // The page's list is the outer level. Each Type3FontBegin below opens a glyph's list on top of
    // it, and the matching End returns to the page, so one reader serves both loops.
    r.Begin(page, nullptr);
    while (Element* e = r.Next()) {
      if (e->GetType() != Element::e_text) continue;
      for (Int32 i = 0; i < e->GetTextDataSize(); ++i) {
        r.Type3FontBegin(e->GetTextData()[i], 0, 0, nullptr);
        double w = 0;
        // Runs the glyph's list to its end before End is called. The point count is checked first
        // so that index 2 exists; for a glyph drawing `0 0 5 1 re` the value there is 5.
        while (Element* g = r.Next())
          if (g->GetType() == Element::e_path && g->GetPathPointCount() >= 4) w = g->GetPathPoints()[2];
        widths.push_back(w);
        r.End();
      }
    }
    r.End();
  } catch (const CacheException&) {
    // The exception can come while a glyph is open on top of the page, so the whole stack is
    // cleared instead of ending a single level. Clearing the widths as well keeps a half-read page
    // from passing for a short one.
    r.ClearStack();
    widths.clear();
  }
  return widths;
}

TEST(DispCacheTest, ReadersOnTwoThreadsEnteringTheSameGlyphsBuildEachListOnce) {
  // Each round builds a new document, because the lists stay in the document's cache and a second
  // pass over the same one would have nothing left to build.
  for (int round = 0; round < 3; ++round) {
    auto d = Type3Page();
    std::promise<void> go;
    // Both readers wait on this future and are let go together, which makes them likely to enter
    // the same glyph at the same time.
    std::shared_future<void> start = go.get_future().share();
    auto reader = [&] {
      start.wait();
      return EnterGlyphs(d.page);
    };
    auto a = std::async(std::launch::async, reader);
    auto b = std::async(std::launch::async, reader);
    go.set_value();
    ASSERT_EQ(a.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(b.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::vector<double> wa = a.get(), wb = b.get();
    // A reader that met a CacheException returns an empty vector. This check catches that for the
    // first reader and keeps the indexing below in range; the comparison of wb with wa catches it
    // for the second.
    ASSERT_EQ(wa.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(wa[static_cast<size_t>(i)], i + 1) << i;
    EXPECT_EQ(wb, wa);
    // One view per glyph, each one list: the page's Disp has them all.
    DispCache* cache = DispCache::FindDispListCache(*d.doc);
    // The readers went through DispListReader, so their lists are in the document's cache.
    // FindDispView throws for an object that was not parsed, which makes the absence of a throw
    // the proof that the glyph's list is there.
    ASSERT_TRUE(cache);
    for (int i = 0; i < 40; ++i) EXPECT_NO_THROW(cache->FindDispView(d.page, d.doc->GetObj(20 + i))) << i;
  }
}

// The page's list is read, then another thread takes the document's write
// lock while this one enters the glyphs: no glyph list can be built, and
// the reader is sent to the other reader instead of waiting.
TEST(DispCacheTest, AGlyphEnteredWhileTheWriteLockIsHeldElsewhereFallsBack) {
  auto d = Type3Page();
  Common::RecursiveSharedMutex& lock = SDF::GetDocImplOf(d.page)->GetDocLock();
  DispListReader r;
  r.Begin(d.page, nullptr);
  Element* text = nullptr;
  // Stops with text on the first text element, or null when the page has none. The ASSERT after it
  // runs before the writer starts, so an early return leaves no thread waiting for release.
  while ((text = r.Next()) && text->GetType() != Element::e_text) {
  }
  ASSERT_TRUE(text);
  std::promise<void> locked, release;
  // The lock is taken and given back on this one thread. The two promises fix the order: locked
  // tells the test that the lock is held, and release lets the writer go once the glyph has been
  // tried.
  auto writer = std::async(std::launch::async, [&] {
    lock.lock();
    locked.set_value();
    release.get_future().wait();
    lock.unlock();
  });
  locked.get_future().wait();
  Bounded([&] {
    // 'A' is code 65, the font's first glyph. Nothing has entered it yet, so its list would have
    // to be built now, under the foreign lock.
    r.Type3FontBegin('A', 0, 0, nullptr);
    EXPECT_THROW(
        while (r.Next()) {}, CacheException);
    r.ClearStack();
  });
  // Comes after Bounded, so the lock is held for the whole attempt. Without it writer.get() would
  // wait forever.
  release.set_value();
  writer.get();
}

TEST(DispCacheTest, StopDuringAParseEndsItAndDropsThePage) {
  // 200000 rectangles make 3.6 MB of records, well within the 256 MB budget, so what ends the
  // parse is the stop and not a lack of room.
  auto d = test::MakePage({ManyRects(200000)});
  Bounded([&] {
    DispCache cache(256u << 20, false);
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(d.page, &d, hold);
    cache.ReleaseDispView(&d, hold);
    // Gives up the test's own reference before the stop, since a page still held is not expected
    // to go away. From here on view must not be used.
    hold.reset();
    static_cast<void>(view);
    cache.StopParses();
    // An unfinished page is dropped by the stop. A finished one stays, as the test of a reader
    // parsing on its own thread shows with a count of 1.
    EXPECT_EQ(cache.DispCount(), 0u);
    EXPECT_EQ(cache.GetParseThreads(), 0);
  });
}

TEST(DispCacheTest, TinyBudgetFailsThePageAndKeepsTheBudget) {
  auto d = test::MakePage({ManyRects(100000)});  // about 1.8 MB of records
  Bounded([&] {
    // The budget is 1048576 bytes against 1800000 bytes of records, so the list cannot fit however
    // the cache divides its memory.
    DispCache cache(1u << 20, false);
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(d.page, &d, hold);
    bool failed = false;
    test::ReadList(view, &failed);
    EXPECT_TRUE(failed);
    cache.ReleaseDispView(&d, hold);
    EXPECT_LE(cache.GetCurrentSize(), static_cast<Int64>(1u << 20));
  });
}

TEST(DispCacheTest, FindDispViewFailures) {
  auto d = test::MakePage({"0 0 1 1 re f"});
  DispCache cache(64u << 20, false);
  // Two failures are told apart by their messages: here the page itself is unknown to the cache,
  // while further down the page is cached but the object asked for was not parsed with it. FAIL()
  // covers the case where nothing is thrown.
  try {
    cache.FindDispView(d.page, d.page);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "FindDispView failed - parent not in cache");
  }
  std::shared_ptr<Disp> hold;
  DispView* view = cache.GetDispView(d.page, &d, hold);
  test::ReadList(view);
  try {
    cache.FindDispView(d.page, d.doc->GetObj(1));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Requested SDF::Obj was never parsed by DispCache!");
  }
  // A page still held by a reader is not removed behind its back.
  EXPECT_THROW(cache.RemoveDisp(d.page), Common::Exception);
  // Both steps are needed before RemoveDisp can succeed: the release gives back the view, and the
  // reset drops the test's shared reference.
  cache.ReleaseDispView(&d, hold);
  hold.reset();
  cache.RemoveDisp(d.page);
  EXPECT_EQ(cache.DispCount(), 0u);
}

TEST(DispCacheTest, ChangesOfAnnotsAndRotationKeepTheListContentsDropIt) {
  auto d = test::MakePage({"1 w"});
  DispCache cache(64u << 20, false);
  auto read = [&](UInt64& generation) {
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(d.page, &d, hold);
    const Bytes bytes = test::ReadList(view);
    // Read while hold still refers to the Disp; after the reset below there is nothing to ask.
    generation = hold->GetGeneration();
    cache.ReleaseDispView(&d, hold);
    hold.reset();
    // Let the parse thread give its reference back.
    for (int i = 0; i < 2000 && cache.IdleCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bytes;
  };
  // A start value that no check expects, so the 0 below must have been written by read.
  UInt64 g = 99;
  read(g);
  EXPECT_EQ(g, 0u);
  SDF::Obj* page = d.page->Resolve();
  page->PutNew<SDF::Array>(SDF::Name("Annots"));
  page->PutNew<SDF::Number>(SDF::Name("Rotate"), 90);
  // The new Annots and Rotate entries do not affect the content records, so the cached list is
  // kept and the generation stays at 0.
  read(g);
  EXPECT_EQ(g, 0u);
  SDF::Obj* contents = d.doc->CreateIndirectStream(reinterpret_cast<const Byte*>("2 w"), 3);
  // Replacing the stream makes the cached list stale. The next read must report generation 1 and
  // give the record for a width of 2, not the old 1.
  page->Put(SDF::Name("Contents"), contents);
  const Bytes after = read(g);
  EXPECT_EQ(g, 1u);
  EXPECT_EQ(after, test::Rec(DispList::k_w, {2.0f}));
}

TEST(DispCacheTest, TwoPagesParseWhileTheMainThreadReadsTheDocument) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R >>");
  // The two pages differ in size, 90000 and 108000 bytes of records, so lists swapped between the
  // parses would show.
  b.Stream(5, "", ManyRects(5000));
  b.Stream(6, "", ManyRects(6000));
  for (int i = 7; i < 200; ++i) b.Object(i, "<< /N " + std::to_string(i) + " >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  Bounded([&] {
    DispCache cache(64u << 20, false);
    std::shared_ptr<Disp> h1, h2;
    DispView* v1 = cache.GetDispView(doc.GetObj(3), &h1, h1);
    DispView* v2 = cache.GetDispView(doc.GetObj(4), &h2, h2);
    // The main thread loads other objects meanwhile.
    double sum = 0;
    // Every lookup touches an object that neither page uses, so the document is being read from
    // here while the parse threads may be reading it too.
    for (int i = 7; i < 200; ++i) sum += doc.GetObj(i)->Resolve()->FindObj(SDF::Name("N"))->GetNumber();
    EXPECT_GT(sum, 0);
    EXPECT_EQ(test::ReadList(v1).size(), 5000u * 18);
    EXPECT_EQ(test::ReadList(v2).size(), 6000u * 18);
    cache.ReleaseDispView(&h1, h1);
    cache.ReleaseDispView(&h2, h2);
  });
}

// A document of `pages` pages, each with `rects` rectangles of content.
std::string PagesOfRects(int pages, int rects) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 3 + 2i and its content is object 4 + 2i, so two pages are objects 3 and 5
  // with contents 4 and 6. Callers fetch the pages by these numbers.
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    b.Object(3 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " + std::to_string(4 + 2 * i) +
                            " 0 R >>");
    b.Stream(4 + 2 * i, "", ManyRects(rects));
  }
  return b.FinishClassic("/Root 1 0 R");
}

// Waits (bounded) until `n` parse threads run and every held page's parse
// is taken up by one, so that no reader parses a page on its own thread.
bool ParsesRunning(DispCache& cache, Int32 n, const std::vector<std::shared_ptr<Disp>>& held) {
  for (int i = 0; i < 5000; ++i) {
    bool claimed = true;
    for (const auto& h : held) claimed = claimed && h->ParseClaimed();
    // The count must match exactly. If a parse has already finished, the count stays too low, the
    // loop runs out after at least 5 seconds and the caller skips its test; that is still within
    // the 20 seconds of Bounded.
    if (claimed && cache.GetParseThreads() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A reader that leaves a page whose parse still runs beside another parse
// stops that parse and drops the page; the other page's list is whole. With
// one parse running, leaving the page keeps it.
TEST(DispCacheTest, AReaderLeavingAPageWhoseParseRunsBesideAnotherDropsIt) {
  // 7.2 MB of records per page makes it likely that both parses are still running when they are
  // checked.
  const int rects = 400000;
  const std::string bytes = PagesOfRects(2, rects);
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  SDF::Obj* p1 = doc.GetObj(3);
  SDF::Obj* p2 = doc.GetObj(5);
  Bounded([&] {
    // The reader below is given just the page and uses the cache of its document, so a local
    // DispCache would not see what it does.
    DispCache* cache = DispCache::GetDispListCache(doc);
    ASSERT_NE(cache, nullptr);
    std::shared_ptr<Disp> h1, h2;
    DispView* v2 = cache->GetDispView(p2, &h2, h2);
    cache->GetDispView(p1, &h1, h1);
    if (!ParsesRunning(*cache, 2, {h1, h2})) GTEST_SKIP() << "the two parses did not run together";
    // The reader takes the page over from the first holder, reads one
    // element and leaves it.
    cache->ReleaseDispView(&h1, h1);
    h1.reset();
    {
      DispListReader r;
      r.Begin(p1, nullptr);
      ASSERT_NE(r.Next(), nullptr);
      r.End();
    }
    // The throw shows that the page is gone from the cache; the second page must be untouched and
    // is read in full next.
    EXPECT_THROW(cache->FindDispView(p1, p1), Common::Exception);
    EXPECT_EQ(test::ReadList(v2).size(), static_cast<size_t>(rects) * 18);
    cache->ReleaseDispView(&h2, h2);
    h2.reset();
    EXPECT_EQ(cache->DispCount(), 1u);
  });
}

TEST(DispCacheTest, CancelWithOneParseRunningKeepsThePage) {
  const std::string bytes = PagesOfRects(1, 400000);
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  SDF::Obj* p1 = doc.GetObj(3);
  Bounded([&] {
    DispCache cache(256u << 20, false);
    std::shared_ptr<Disp> h1;
    DispView* v1 = cache.GetDispView(p1, &h1, h1);
    if (!ParsesRunning(cache, 1, {h1})) GTEST_SKIP() << "the parse did not start";
    cache.ReleaseDispView(&h1, h1);
    cache.CancelDisp(p1);
    // Getting the same view back shows that the page was kept, not dropped and parsed again. Its
    // list must then still be completed.
    EXPECT_EQ(cache.FindDispView(p1, p1), v1);
    EXPECT_EQ(test::ReadList(v1).size(), 400000u * 18);
  });
}

TEST(DispCacheTest, APageIsParsedOnceByTheThreadOrByItsFirstReader) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
  b.Stream(4, "", ManyRects(3000));
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  Bounded([&] {
    DispCache cache(64u << 20, false);
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(doc.GetObj(3), &hold, hold);
    // Whoever takes the parse up first does it; the other finds it taken.
    const bool here = hold->ParseHere();
    EXPECT_TRUE(hold->ParseClaimed());
    // Checked only when this thread did the parse, since ParseHere then returns with the work
    // finished. Otherwise a parse thread has it and may still be writing, and ReadList has to wait
    // for the rest.
    if (here) EXPECT_TRUE(view->IsDone());
    // The parse can be taken up once, so a second call gets false whoever won the first time.
    EXPECT_FALSE(hold->ParseHere());
    EXPECT_EQ(test::ReadList(view).size(), 3000u * 18);
    cache.ReleaseDispView(&hold, hold);
  });
}

TEST(DispCacheTest, AReaderThatAsksForItsPageNowParsesItOnItsOwnThread) {
  // No parse is handed to a worker: the page waits for its first reader's
  // first Next, which returns with the whole parse done.
  auto d = test::MakePage({ManyRects(3000)});
  Bounded([&] {
    DispCache cache(64u << 20, false);
    std::shared_ptr<Disp> hold;
    // The last argument asks for the parse to be left to the reader. The short sleep after it
    // gives a worker the time to claim the page, if one had been handed it.
    DispView* view = cache.GetDispView(d.page, &d, hold, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(hold->ParseClaimed());
    EXPECT_FALSE(view->IsDone());
    DispView::Position pos;
    const Byte *b = nullptr, *e = nullptr;
    view->Next(pos, b, e);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(view->IsDone());
    EXPECT_EQ(cache.GetParseThreads(), 0);
    EXPECT_EQ(test::ReadList(view).size(), 3000u * 18);
    // Nothing is left for a stop or a join to wait for.
    cache.ReleaseDispView(&d, hold);
    hold.reset();
    // The parse is complete, so the stop has nothing to end and the page stays in the cache.
    cache.StopParses();
    EXPECT_EQ(cache.DispCount(), 1u);
  });
}

// Address space the process has mapped, from /proc/self/status.
UInt64 MappedBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  // A system without this file gives 0 for every call, so differences between two calls are 0 as
  // well.
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) break;
  std::fclose(f);
  return static_cast<UInt64>(kb) * 1024;
}

TEST(DispCacheTest, APageWhoseThreadCannotStartIsParsedByItsReader) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R >>");
  b.Stream(5, "", ManyRects(300));
  b.Stream(6, "", ManyRects(400));
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  Bounded([&] {
    DispCache cache(64u << 20, false);
    testing_hooks::FailParseThreadStarts(1);
    std::shared_ptr<Disp> h1, h2;
    DispView* v1 = cache.GetDispView(doc.GetObj(3), &h1, h1);
    DispView* v2 = cache.GetDispView(doc.GetObj(4), &h2, h2);
    // The hook takes no cache argument, so it is set back here, once both pages have been
    // requested, and does not carry over into later tests.
    testing_hooks::FailParseThreadStarts(0);
    EXPECT_EQ(test::ReadList(v1).size(), 300u * 18);
    EXPECT_EQ(test::ReadList(v2).size(), 400u * 18);
    cache.ReleaseDispView(&h1, h1);
    cache.ReleaseDispView(&h2, h2);
  });  // and the cache's end does not wait for a thread that never ran
}

TEST(DispCacheTest, FinishedParseThreadsGiveTheirStacksBack) {
  constexpr int kPages = 400;
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  // All 400 pages share this one stream, which keeps each list at 18 bytes, so growth in mapped
  // memory comes from threads and not from records.
  b.Stream(3, "", "0 0 1 1 re f");
  for (int i = 0; i < kPages; ++i)
    b.Object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 3 0 R >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  Bounded([&] {
    DispCache cache(256u << 20, false);
    const UInt64 before = MappedBytes();
    // Starting at before keeps peak from falling below it, so the unsigned subtraction at the end
    // cannot wrap.
    UInt64 peak = before;
    for (int i = 0; i < kPages; ++i) {
      std::shared_ptr<Disp> hold;
      DispView* view = cache.GetDispView(doc.GetObj(10 + i), &hold, hold);
      EXPECT_EQ(test::ReadList(view).size(), 18u);
      // Each thread is let finish before the next page, so that only the
      // joining decides how many stacks stay mapped, not the machine's load.
      for (int wait = 0; !hold->ThreadFinished() && wait < 5000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      cache.ReleaseDispView(&hold, hold);
      peak = std::max(peak, MappedBytes());
    }
    // One unjoined thread keeps megabytes of stack mapped; hundreds of them
    // ran a 32-bit process out of address space.
    EXPECT_LT(peak - before, UInt64{256} << 20);
  });
}

TEST(DispCacheTest, CachingOffSendsReadersToTheOtherReader) {
  auto d = test::MakePage({"0 0 1 1 re f"});
  // Set before the cache is first asked for. A limit of 0 has to show in three places: no cache
  // for the document, IsCacheEnabled false, and Begin throwing the CacheException that sends
  // callers elsewhere.
  d.doc->GetImpl().SetDispCacheLimit(0);
  EXPECT_EQ(DispCache::GetDispListCache(*d.doc), nullptr);
  EXPECT_FALSE(DispListReader::IsCacheEnabled(d.page));
  DispListReader r;
  EXPECT_THROW(r.Begin(d.page, nullptr), CacheException);
}

TEST(DispCacheTest, DecryptedContentStaysInMemory) {
  const std::string path = testing_support::CorpusDir() + "/encryption/opf__encryption_noprinting.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const std::string bytes = testing_support::ReadFile(path);
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  ASSERT_TRUE(doc.InitSecurityHandler());
  DispCache* cache = DispCache::GetDispListCache(doc);
  ASSERT_NE(cache, nullptr);
  EXPECT_FALSE(cache->IsOnDisk());
  EXPECT_TRUE(cache->GetCacheDir().empty());
  auto plain = test::MakePage({"0 0 1 1 re f"});
  // The second way to stay in memory: disk use is switched off by a setting, which has to come
  // before the document's cache is requested.
  plain.doc->GetImpl().SetDispCacheOnDisk(false);
  EXPECT_FALSE(DispCache::GetDispListCache(*plain.doc)->IsOnDisk());
}

TEST(DispCacheTest, NestedListSplitsItsParentIntoTwoRanges) {
  auto d = test::MakePage({"1 w /Fm0 Do 2 w"}, "<< /XObject << /Fm0 10 0 R >> >>",
                          {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "3 w")}});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  DispView* view = cache.GetDispView(d.page, &d, hold);
  // The parent's bytes come in two pieces, around the form's.
  std::vector<Bytes> pieces;
  DispView::Position pos;
  for (;;) {
    const Byte *b = nullptr, *e = nullptr;
    view->Next(pos, b, e);
    if (!b) break;
    pieces.emplace_back(b, e);
  }
  ASSERT_EQ(pieces.size(), 2u);
  // The first piece is 14 bytes: 5 for the width record, 1 for the form operator and 8 for the
  // form's object address. The address differs from run to run, so only the first 6 bytes are
  // compared.
  Bytes first = test::Rec(DispList::k_w, {1.0f});
  first.push_back(DispList::k_DoForm);
  EXPECT_EQ(pieces[0].size(), first.size() + 8);
  EXPECT_EQ(Bytes(pieces[0].begin(), pieces[0].begin() + 6), first);
  EXPECT_EQ(pieces[1], test::Rec(DispList::k_w, {2.0f}));
  UInt64 raw = 0;
  // Copied instead of read through a pointer, because offset 6 is not aligned for an 8-byte value.
  // The cast through uintptr_t then narrows it to the size of a pointer.
  std::memcpy(&raw, &pieces[0][6], 8);
  DispView* form = cache.FindDispView(d.page, reinterpret_cast<SDF::Obj*>(static_cast<uintptr_t>(raw)));
  // The form's record is found in its own view and not in the parent's pieces, so a reader has to
  // follow the address to see it.
  EXPECT_EQ(test::ReadList(form), test::Rec(DispList::k_w, {3.0f}));
  cache.ReleaseDispView(&d, hold);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
