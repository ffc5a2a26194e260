#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PageIteratorImpl.h"
#include "SDF/DocHooks.h"
#include "SDF/LinearizedDownload.h"
#include "SDF/SDFLinarDoc.h"
#include "SDF/Objects.h"
#include "SDF/PageNumberCache.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/RangeServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

using testing_support::RangeServer;

// Answers fetches on three worker threads in random order, from memory.
RangeServer::Options Shuffled(unsigned seed) {
  RangeServer::Options o;
  o.threads = 3;
  o.shuffle = true;
  o.seed = seed;
  return o;
}

using testing_support::CorpusDir;

// A document's download state whose pages (1-based) are those of a
// linearized download, waited for as they arrive.
class PagesOfDownload : public iDownloadState {
 public:
  explicit PagesOfDownload(LinearizedDownload& download) : m_download(download) {}
  bool IsDownloadComplete() const override { return false; }
  Obj* GetPlaceholderCatalog() const override { return nullptr; }
  bool ReleaseForDocument() override { return false; }
  Obj* GetPageForDownload(unsigned number) const override {
    return number > 0 ? m_download.GetPageForDownload(number - 1) : nullptr;
  }

 private:
  LinearizedDownload& m_download;
};

// Linearized copies of corpus files, read while they download: each page,
// taken in random order, opens once the ranges its hint tables give have
// arrived, with no further request for its page object; it is the page of
// that number in the page tree; the outline waits for its section; never
// more than eight requests run at once.
TEST(LinearizedDownload, PagesOpenOnceTheirRangesArrive) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no qpdf";
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  testing_support::TempDir tmp;
  int checked = 0, large = 0;
  unsigned seed = 7;
  while (std::getline(manifest, line) && checked < 15) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 10 || cols[5] != "no" || cols[3] == "broken" || std::atoi(cols[3].c_str()) > 40 ||
        cols[8].find("broken") != std::string::npos)
      continue;
    const std::string lin = tmp.File("lin.pdf");
    std::filesystem::remove(lin);
    const std::string cmd = "qpdf --linearize '" + dir + "/" + cols[0] + "' '" + lin + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1 || !std::filesystem::exists(lin)) continue;
    const std::string bytes = testing_support::TempDir::Read(lin);
    SCOPED_TRACE(cols[0]);
    // The page objects of the file opened whole, by number.
    std::vector<UInt32> page_numbers;
    {
      SDFDoc whole(bytes.data(), bytes.size());
      PageTreeWalker walker(whole.GetImpl(), whole.GetRoot()->FindObj("Pages"));
      while (Obj* p = walker.Next()) page_numbers.push_back(p->GetObjNum());
    }
    RangeServer server(bytes, Shuffled(seed++));
    auto state = std::make_shared<Download::DownloadState>(
        bytes.size(), Download::Options{2048, std::chrono::milliseconds(20000)},
        [&](UInt64 o, UInt64 n) { server.Fetch(o, n); });
    server.SetState(state);
    Filters::Filter::Ptr input = std::make_unique<Download::Downloader>(state);
    SDFDoc doc(input, false);
    auto hints = LinearizedDownload::Open(doc, *state);
    ASSERT_NE(hints, nullptr);
    ASSERT_EQ(hints->GetPageCount(), page_numbers.size());
    // Opening and the hint tables take a part of the file only.
    if (bytes.size() > 200000) {
      EXPECT_LT(state->GetChunksPresent() * 2, state->GetChunkCount());
      ++large;
    }
    std::vector<UInt32> order(page_numbers.size());
    for (UInt32 i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    for (UInt32 i : order) {
      SCOPED_TRACE(i);
      Obj* page = hints->GetPageForDownload(i);
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(hints->IsPageDownloaded(i));
      const int before = server.Fetches();
      Obj* dict = page->Resolve();
      ASSERT_TRUE(dict && dict->IsDict());
      Obj* type = dict->FindObj("Type");
      EXPECT_TRUE(type && type->IsName() && std::string(type->GetName()) == "Page");
      EXPECT_EQ(server.Fetches(), before) << "the page object needed bytes outside its ranges";
      EXPECT_EQ(page->GetObjNum(), page_numbers[i]);
    }
    EXPECT_EQ(hints->GetPageForDownload(hints->GetPageCount()), nullptr);
    // The outline (when there is one) completes once its bytes arrive.
    for (int tries = 0; tries < 2000 && !hints->AreOutlinesComplete(); ++tries) {
      hints->RequestOutlines();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(hints->AreOutlinesComplete());
    EXPECT_TRUE(hints->AreNamesComplete());
    EXPECT_LE(state->GetPeakActive(), Download::kMaxActiveRequests);
    ++checked;
  }
  EXPECT_GT(checked, 5);
  EXPECT_GT(large, 0);
}

// Our own linearized outputs of corpus files, read while they download on
// worker threads in random order: the page iterator gives every page in
// order once its bytes are there, each page's number is found back from
// its object, a page counts as available only once its bytes arrived, the
// outline and names wait for their sections, and the finished document
// has the objects of the file opened whole.
TEST(LinearizedDownload, OurLinearizedFilesDownloadPageByPage) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  int checked = 0, with_outlines = 0;
  unsigned seed = 11;
  while (std::getline(manifest, line) && checked < 20) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 10 || cols[5] != "no" || cols[3] == "broken" || std::atoi(cols[3].c_str()) < 2 ||
        std::atoi(cols[3].c_str()) > 40 || cols[8].find("broken") != std::string::npos)
      continue;
    SCOPED_TRACE(cols[0]);
    std::string bytes;
    try {
      auto src = SDFLinarDoc::OpenPath(dir + "/" + cols[0]);
      if (src->IsRepaired()) continue;
      const Byte* buf = nullptr;
      UInt64 size = 0;
      src->SaveToBuffer(buf, size, SDFDoc::e_linear_layout);
      bytes.assign(reinterpret_cast<const char*>(buf), size);
    } catch (const Common::Exception&) {
      continue;
    }
    SDFDoc whole(bytes.data(), bytes.size());
    std::vector<UInt32> page_numbers;
    {
      PageTreeWalker walker(whole.GetImpl(), whole.GetRoot()->FindObj("Pages"));
      while (Obj* p = walker.Next()) page_numbers.push_back(p->GetObjNum());
    }
    RangeServer server(bytes, Shuffled(seed++));
    auto state = std::make_shared<Download::DownloadState>(
        bytes.size(), Download::Options{1024, std::chrono::milliseconds(20000)},
        [&](UInt64 o, UInt64 n) { server.Fetch(o, n); });
    server.SetState(state);
    Filters::Filter::Ptr input = std::make_unique<Download::Downloader>(state);
    SDFDoc doc(input, false);
    auto hints = LinearizedDownload::Open(doc, *state);
    ASSERT_NE(hints, nullptr);
    ASSERT_EQ(hints->GetPageCount(), page_numbers.size());
    for (UInt32 i = 0; i < page_numbers.size(); ++i) {
      EXPECT_EQ(hints->GetPageObjNum(i), page_numbers[i]) << i;
      EXPECT_EQ(hints->GetPageNumber(page_numbers[i]), i + 1) << i;
    }
    EXPECT_EQ(hints->GetPageNumber(0), 0u);
    EXPECT_EQ(hints->GetPageObjNum(hints->GetPageCount()), 0u);
    // The document's page walker, answered by this download, steps over
    // every page once its bytes are there and ends after the last.
    doc.GetImpl().SetDownloadState(std::make_unique<PagesOfDownload>(*hints));
    UInt32 index = 0;
    for (PDF::DownloadPageIteratorImpl it(doc, 1); it.GetPageNumber() != 0; it.increment(), ++index) {
      SCOPED_TRACE(index);
      ASSERT_EQ(it.GetPageNumber(), static_cast<Int32>(index + 1));
      Obj* page = it.GetPage().GetSDFObj();
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(hints->IsPageDownloaded(index));
      EXPECT_TRUE(hints->IsPageAvailable(page));
      EXPECT_EQ(page->GetObjNum(), page_numbers[index]);
    }
    EXPECT_EQ(index, page_numbers.size());
    Obj* outlines = nullptr;
    // The outline and names sections arrive apart: wait for both.
    for (int tries = 0; tries < 5000 && !(hints->AreOutlinesComplete() && hints->AreNamesComplete()); ++tries) {
      outlines = hints->GetOutlinesWhileDownloading();
      hints->GetNamesWhileDownloading();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(hints->AreOutlinesComplete());
    ASSERT_TRUE(hints->AreNamesComplete());
    outlines = hints->GetOutlinesWhileDownloading();
    EXPECT_EQ(outlines != nullptr, whole.GetRoot()->FindObj("Outlines") != nullptr);
    if (outlines) ++with_outlines;
    EXPECT_EQ(hints->GetNamesWhileDownloading() != nullptr, whole.GetRoot()->FindObj("Names") != nullptr);
    EXPECT_EQ(hints->GetDestsWhileDownloading() != nullptr, whole.GetRoot()->FindObj("Dests") != nullptr);
    EXPECT_LE(state->GetPeakActive(), Download::kMaxActiveRequests);
    // The rest arrives; the document then equals the file opened whole.
    ASSERT_TRUE(state->WaitForRange(0, bytes.size()));
    EXPECT_TRUE(state->IsComplete());
    EXPECT_EQ(CompareDocs(whole, doc), "");
    ++checked;
  }
  EXPECT_GT(checked, 5);
  std::cout << "[download] " << checked << " of our linearized files, " << with_outlines << " with outlines\n";
}

// A linearized file of four pages whose outline and named destinations
// have sections of their own, its bytes delivered by hand once it is
// opened: until they arrive a page answers its stand-in and the names and
// outline answer null (their chunks requested); when they arrive, a thread
// waiting for the outline is woken. A remapping table sends a page to
// another hint-table page, and a page it lacks to page 0.
TEST(LinearizedDownload, LookupsWhileTheBytesArrive) {
  testing_support::PdfBuilder b;
  // Object 40, a large stream no page uses, lies between the names and
  // the end of the file, which opening reads.
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Names 20 0 R /ZLarge 40 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 400] >>");
  b.Stream(40, "", std::string(20000, '%'));
  // Each page's content is large, so that opening the file reads little of it.
  for (int i = 3; i <= 6; ++i) {
    b.Object(i, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents " + std::to_string(30 + i) + " 0 R >>");
    b.Stream(30 + i, "", std::string(4000, '%'));
  }
  b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
  b.Object(11, "<< /Title (Two) /Parent 10 0 R /Dest [4 0 R /Fit] >>");
  b.Object(20, "<< /Dests 21 0 R >>");
  b.Object(21, "<< /Names [(three) 22 0 R] >>");
  b.Object(22, "<< /D [5 0 R /Fit] >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  auto lin = SDFLinarDoc::OpenMemory(src.data(), src.size());
  const Byte* buf = nullptr;
  UInt64 size = 0;
  lin->SaveToBuffer(buf, size, SDFDoc::e_linear_layout | SDFDoc::e_classic_xref);
  const std::string bytes(reinterpret_cast<const char*>(buf), size);

  std::atomic<bool> serve{true};
  std::shared_ptr<Download::DownloadState> state;
  std::set<UInt64> asked;
  std::mutex asked_mutex;
  auto deliver = [&](UInt64 o, UInt64 n) {
    state->Deliver(o, reinterpret_cast<const Byte*>(bytes.data() + o), std::min<UInt64>(n, bytes.size() - o));
  };
  state = std::make_shared<Download::DownloadState>(bytes.size(), Download::Options{64, std::chrono::milliseconds(5000)},
                                                    [&](UInt64 o, UInt64 n) {
                                                      if (serve) return deliver(o, n);
                                                      std::lock_guard<std::mutex> lock(asked_mutex);
                                                      asked.insert(o);
                                                    });
  Filters::Filter::Ptr input = std::make_unique<Download::Downloader>(state);
  SDFDoc doc(input, false);
  auto hints = LinearizedDownload::Open(doc, *state);
  ASSERT_NE(hints, nullptr);
  serve = false;
  ASSERT_GT(hints->GetHints().GetNamesRange().length, 0u);
  ASSERT_GT(hints->GetHints().GetOutlineRange().length, 0u);

  const UInt32 last = hints->GetPageCount() - 1;
  Indirect* waiting = hints->GetDownloadPageEntry(last);
  ASSERT_NE(waiting, nullptr);
  EXPECT_NE(waiting->GetObjNum(), hints->GetPageObjNum(last)) << "a stand-in before the bytes arrive";
  EXPECT_EQ(hints->GetDownloadPageEntry(last + 1), nullptr);
  EXPECT_EQ(hints->GetNamesWhileDownloading(), nullptr);
  EXPECT_EQ(hints->GetOutlinesWhileDownloading(), nullptr);
  EXPECT_EQ(hints->GetDestsWhileDownloading(), nullptr);
  {
    std::lock_guard<std::mutex> lock(asked_mutex);
    EXPECT_FALSE(asked.empty()) << "the sections' chunks are requested";
  }
  EXPECT_FALSE(hints->WaitForOutlineNotice(std::chrono::milliseconds(1)));

  bool woken = false;
  std::thread waiter([&] { woken = hints->WaitForOutlineNotice(std::chrono::milliseconds(5000)); });
  std::set<UInt64> todo;
  {
    std::lock_guard<std::mutex> lock(asked_mutex);
    todo.swap(asked);
  }
  for (UInt64 o = 0; o < bytes.size(); o += 64)
    if (!state->HasRange(o, std::min<UInt64>(64, bytes.size() - o))) deliver(o, 64);
  EXPECT_NE(hints->GetOutlinesWhileDownloading(), nullptr);
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_TRUE(hints->IsNamesNoticeRaised());
  EXPECT_NE(hints->GetNamesWhileDownloading(), nullptr);
  EXPECT_EQ(hints->GetDownloadPageEntry(last)->GetObjNum(), hints->GetPageObjNum(last));

  const UInt32 first = hints->GetPageObjNum(0), second = hints->GetPageObjNum(1);
  hints->SetPageRemap({{1, 0}, {0, 1}});
  EXPECT_EQ(hints->GetPageObjNum(0), second);
  EXPECT_EQ(hints->GetPageObjNum(1), first);
  EXPECT_EQ(hints->GetPageObjNum(2), first) << "a page the table lacks looks up hint page 0";
  EXPECT_EQ(hints->RemapPage(2), 0u);
}

// A file that is not linearized answers no hints.
TEST(LinearizedDownload, PlainFileHasNoHints) {
  const std::string pdf =
      "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\n"
      "endobj\ntrailer\n<< /Root 1 0 R /Size 3 >>\n";
  auto state = std::make_shared<Download::DownloadState>(pdf.size(), Download::Options{16, std::chrono::milliseconds(1000)},
                                                         [](UInt64, UInt64) {});
  for (UInt64 at = 0; at < pdf.size(); at += 16)
    state->Deliver(at, reinterpret_cast<const Byte*>(pdf.data() + at), std::min<UInt64>(16, pdf.size() - at));
  Filters::Filter::Ptr input = std::make_unique<Download::Downloader>(state);
  SDFDoc doc(input, false);
  EXPECT_EQ(LinearizedDownload::Open(doc, *state), nullptr);
}

}  // namespace
}  // namespace zel::SDF
