#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Downloader.h"
#include "SaveTestUtil.h"
#include "support/RangeServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel::SDF::Download {
namespace {

TEST(Downloader, ChunksOfARange) {
  struct Case {
    UInt64 start, length, chunk;
    std::set<UInt64> offsets;
  } cases[] = {
      {1000, 1, 1024, {0}},
      {1023, 2, 1024, {0, 1024}},
      {5, 0, 1024, {}},
      {0, 4096, 1024, {0, 1024, 2048, 3072}},
      {~UInt64(0) - 10, 100, UInt64(1) << 62, {UInt64(3) << 62}},  // no wrap-around
  };
  for (const Case& c : cases) {
    std::set<UInt64> got;
    AddChunksFromRange(got, c.start, c.length, nullptr, c.chunk);
    EXPECT_EQ(got, c.offsets) << c.start << "+" << c.length;
  }
  std::set<UInt64> got;
  EXPECT_THROW(AddChunksFromRange(got, 0, 1, nullptr, 0), Common::Exception);
  // With flags: present chunks are left out, a range past the end is cut.
  const std::vector<Byte> flags = {1, 0, 0};
  AddChunksFromRange(got, 0, 100000, &flags, 1024);
  EXPECT_EQ(got, (std::set<UInt64>{1024, 2048}));
  // Without flags a huge range is refused rather than listed.
  got.clear();
  EXPECT_THROW(AddChunksFromRange(got, 0, ~UInt64(0), nullptr, 1), Common::Exception);
}

// Ten chunk requests: eight fetches at once, two queued in request order;
// each delivery lets the oldest queued request go.
TEST(Downloader, AtMostEightRequestsInFlight) {
  std::vector<UInt64> fetched;
  auto state = std::make_shared<DownloadState>(10 * 100, Options{100, std::chrono::milliseconds(100)},
                                               [&](UInt64 offset, UInt64) { fetched.push_back(offset); });
  for (UInt64 i = 0; i < 10; ++i) state->RequestRange(i * 100, 1);
  EXPECT_EQ(fetched, (std::vector<UInt64>{0, 100, 200, 300, 400, 500, 600, 700}));
  EXPECT_EQ(state->GetQueued(), 2u);
  state->RequestRange(900, 1);  // already queued
  EXPECT_EQ(state->GetQueued(), 2u);
  const std::string chunk(100, 'x');
  state->Deliver(300, reinterpret_cast<const Byte*>(chunk.data()), 100);
  EXPECT_EQ(fetched.back(), 800u);
  state->RequestRange(300, 50);  // present: no call
  EXPECT_EQ(fetched.size(), 9u);
  EXPECT_EQ(state->GetActive(), 8u);
  EXPECT_EQ(state->GetPeakActive(), 8u);
  // Deliveries that do not fit a chunk are refused.
  EXPECT_THROW(state->Deliver(50, reinterpret_cast<const Byte*>(chunk.data()), 100), Common::Exception);
  EXPECT_THROW(state->Deliver(0, reinterpret_cast<const Byte*>(chunk.data()), 99), Common::Exception);
  // A reader of a chunk that never comes gives up after the wait limit.
  EXPECT_FALSE(state->WaitForRange(0, 1));
  EXPECT_FALSE(state->WaitForRange(990, 20));  // past the end
}

// Four worker threads answer fetches in random order after small delays.
testing_support::RangeServer::Options RandomOrder(unsigned seed) {
  testing_support::RangeServer::Options o;
  o.threads = 4;
  o.shuffle = true;
  o.jitter = true;
  o.seed = seed;
  return o;
}

using testing_support::CorpusDir;

// Linearized copies of corpus files open through the downloader while
// their chunks arrive in random order on worker threads; the document read
// equals the file opened whole, and no more than eight requests ran at once.
TEST(Downloader, OpensLinearizedFilesAsTheyArrive) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no qpdf";
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  testing_support::TempDir tmp;
  int opened = 0;
  unsigned seed = 1;
  while (std::getline(manifest, line) && opened < 12) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6 || cols[5] != "no" || cols[3] == "broken") continue;
    const std::string lin = tmp.File("lin.pdf");
    std::filesystem::remove(lin);
    const std::string cmd = "qpdf --linearize '" + dir + "/" + cols[0] + "' '" + lin + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1 || !std::filesystem::exists(lin)) continue;
    const std::string bytes = testing_support::TempDir::Read(lin);
    SCOPED_TRACE(cols[0]);
    std::unique_ptr<SDFDoc> whole;
    try {
      whole = std::make_unique<SDFDoc>(bytes.data(), bytes.size());
    } catch (const Common::Exception&) {
      continue;
    }
    testing_support::RangeServer server(bytes, RandomOrder(seed++));
    auto state = std::make_shared<DownloadState>(bytes.size(), Options{4096, std::chrono::milliseconds(20000)},
                                                 [&](UInt64 o, UInt64 n) { server.Fetch(o, n); });
    server.SetState(state);
    Filters::Filter::Ptr input = std::make_unique<Downloader>(state);
    SDFDoc doc(input);
    EXPECT_EQ(CompareDocs(*whole, doc), "");
    EXPECT_LE(state->GetPeakActive(), kMaxActiveRequests);
    ++opened;
  }
  EXPECT_GT(opened, 3);
}

}  // namespace
}  // namespace zel::SDF::Download
