// Answers the byte-range fetches of a download from a file held in memory,
// on worker threads: in request order, or shuffled (by a seed) with small
// delays, so that tests see ranges arrive out of order.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SDF/Downloader.h"

namespace zel {
namespace testing_support {

class RangeServer {
 public:
  struct Options {
    int threads = 1;
    bool shuffle = false;  // answer pending ranges in random order
    bool jitter = false;   // wait up to 300 microseconds before each answer
    unsigned seed = 0;
  };

  RangeServer(std::string file, Options options) : m_file(std::move(file)), m_options(options), m_rng(options.seed) {
    for (int i = 0; i < std::max(1, options.threads); ++i) m_threads.emplace_back([this] { Work(); });
  }
  ~RangeServer() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
  }
  RangeServer(const RangeServer&) = delete;
  RangeServer& operator=(const RangeServer&) = delete;

  void SetState(std::shared_ptr<SDF::Download::DownloadState> state) { m_state = std::move(state); }
  void Fetch(UInt64 offset, UInt64 size) {
    ++m_fetches;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back({offset, size});
      if (m_options.shuffle) std::shuffle(m_jobs.begin(), m_jobs.end(), m_rng);
    }
    m_cv.notify_one();
  }
  int Fetches() const { return m_fetches.load(); }

 private:
  void Work() {
    for (;;) {
      std::pair<UInt64, UInt64> job;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_done || !m_jobs.empty(); });
        if (m_jobs.empty()) return;
        if (m_options.shuffle) {
          job = m_jobs.back();
          m_jobs.pop_back();
        } else {
          job = m_jobs.front();
          m_jobs.erase(m_jobs.begin());
        }
      }
      if (m_options.jitter) std::this_thread::sleep_for(std::chrono::microseconds(job.first % 7 * 50));
      const UInt64 n = std::min<UInt64>(job.second, m_file.size() - job.first);
      m_state->Deliver(job.first, reinterpret_cast<const Byte*>(m_file.data() + job.first), n);
    }
  }

  std::string m_file;
  Options m_options;
  std::mt19937 m_rng;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::pair<UInt64, UInt64>> m_jobs;
  bool m_done = false;
  std::atomic<int> m_fetches{0};
  std::shared_ptr<SDF::Download::DownloadState> m_state;
  std::vector<std::thread> m_threads;
};

}  // namespace testing_support
}  // namespace zel
