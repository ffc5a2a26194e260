/*
 * Four worker threads take requests from a shared job list and deliver the matching bytes to one
 * DownloadState, while three reader threads, each with its own Downloader on that state, seek at
 * random and compare what they get with the source string. The request callback just appends to
 * the list, so bytes arrive later and from another thread. Readers count mismatches in an atomic,
 * and the expectations run once all threads have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SDF/Downloader.h"

namespace zel::SDF::Download {
namespace {

// Readers on three threads seek about a file whose chunks four workers
// deliver in random order: every read sees the file's bytes, and never
// more than eight requests run at once. (Also built under ThreadSanitizer
// by scripts/tsan-check.sh.)
TEST(DownloaderStress, ReadersAndDeliveriesOnManyThreads) {
  std::string file(1 << 20, 0);
  // i * 13 alone repeats every 256 bytes, which would make all 4096-byte chunks equal and hide a
  // chunk delivered to the wrong place. Adding i / 4096 sets them apart: byte 0 is 0, byte 4096 is
  // 1.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 13 + i / 4096);
  for (int round = 0; round < 8; ++round) {
    std::mutex jobs_mutex;
    std::vector<std::pair<UInt64, UInt64>> jobs;
    auto state = std::make_shared<DownloadState>(file.size(), Options{4096, std::chrono::milliseconds(20000)},
                                                 [&](UInt64 o, UInt64 n) {
                                                   std::lock_guard<std::mutex> l(jobs_mutex);
                                                   jobs.push_back({o, n});
                                                 });
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t + 10 * round));
        while (!done) {
          // An offset of ~0 means no job was found; real offsets lie below the 1 MB file size.
          std::pair<UInt64, UInt64> job{~0ull, 0};
          {
            std::lock_guard<std::mutex> l(jobs_mutex);
            if (!jobs.empty()) {
              const std::size_t k = rng() % jobs.size();
              job = jobs[k];
              jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(k));
            }
          }
          if (job.first == ~0ull) {
            std::this_thread::yield();
            continue;
          }
          const UInt64 n = std::min<UInt64>(job.second, file.size() - job.first);
          state->Deliver(job.first, reinterpret_cast<const Byte*>(file.data() + job.first), n);
        }
      });
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
      readers.emplace_back([&, r] {
        Downloader d(state);
        std::mt19937 rng(static_cast<unsigned>(100 + r + round));
        for (int k = 0; k < 150; ++k) {
          const UInt64 at = rng() % file.size();
          d.Seek(static_cast<Int64>(at), Filters::e_begin);
          const UInt64 n = d.Size();
          // Close to the end of the file fewer than 64 bytes may be left, so the compare is cut to
          // n.
          if (n == 0 || std::memcmp(d.Begin(), file.data() + at, static_cast<std::size_t>(std::min<UInt64>(n, 64))) != 0)
            ++bad;
          d.Consume(std::min<UInt64>(n, 10));
        }
      });
    // Workers must outlive the readers: stopped earlier, they could leave a reader waiting for a
    // chunk that nobody delivers until the 20 second limit.
    for (auto& t : readers) t.join();
    done = true;
    for (auto& t : workers) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(state->GetPeakActive(), kMaxActiveRequests);
  }
}

}  // namespace
}  // namespace zel::SDF::Download
