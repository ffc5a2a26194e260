// Test filters with scripted behaviour: a source that delivers fixed chunks
// one window at a time, and a sink that collects what is pushed into it and
// can be made to run out of space.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Filters/BufFilter.h"

namespace zel {
namespace testing_support {

// An input filter whose Process delivers the given chunks in order, one per
// call, then 0. It counts the calls.
class ChunkSource : public Filters::BufFilter {
 public:
  explicit ChunkSource(std::vector<std::string> chunks, Ptr attached = nullptr)
      : BufFilter(std::move(attached), LargestChunk(chunks), true), m_chunks(std::move(chunks)) {}

  const char* GetName() const override { return "ChunkSource"; }
  void Flush() override { ++m_flushes; }
  UInt64 Process() override {
    ++m_process_calls;
    if (m_next >= m_chunks.size()) return 0;
    const std::string& c = m_chunks[m_next++];
    if (!c.empty()) std::memcpy(mp_buf_begin, c.data(), c.size());
    return c.size();
  }

  int m_process_calls = 0;
  int m_flushes = 0;

 private:
  static UInt64 LargestChunk(const std::vector<std::string>& chunks) {
    size_t n = 1;
    for (const auto& c : chunks) n = std::max(n, c.size());
    return n;
  }

  std::vector<std::string> m_chunks;
  size_t m_next = 0;
};

// An output filter with a window of buf_size bytes that appends drained
// bytes to m_data. After `drains_allowed` drains it offers no more space.
class CollectSink : public Filters::BufFilter {
 public:
  explicit CollectSink(UInt64 buf_size, int drains_allowed = 1 << 30)
      : BufFilter(nullptr, buf_size, false), m_drains_left(drains_allowed) {}

  const char* GetName() const override { return "CollectSink"; }
  void Flush() override {
    Drain();
    ResetBuffer();
    ++m_flushes;
  }
  UInt64 Process() override {
    Drain();
    if (m_drains_left <= 0) return 0;
    --m_drains_left;
    return m_buf_size;
  }

  std::string m_data;
  int m_flushes = 0;

 private:
  void Drain() {
    m_data.append(reinterpret_cast<const char*>(mp_buf_begin),
                  static_cast<size_t>(mp_cur - mp_buf_begin));
    mp_cur = mp_buf_begin;
  }

  int m_drains_left;
};

}  // namespace testing_support
}  // namespace zel
