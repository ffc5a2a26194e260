// A seekable input filter over shared bytes for the filter tests. Its window
// holds at most `chunk` bytes, so consumers see data cut at any size; its
// iterators share the bytes and a counter of how many were made.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace zel {
namespace testing_support {

// Position, count and limit belong to each object, while the bytes and the counters are shared, so
// iterators move independently over the same data.
class SeekableTestSource : public Filters::Filter {
 public:
  struct Shared {
    std::string bytes;
    int iterators_made = 0;
    int truncations = 0;
  };

  explicit SeekableTestSource(std::string bytes, UInt64 chunk = 1 << 20)
      : m_shared(std::make_shared<Shared>()), m_chunk(chunk) {
    m_shared->bytes = std::move(bytes);
  }
  SeekableTestSource(std::shared_ptr<Shared> shared, UInt64 chunk)
      : m_shared(std::move(shared)), m_chunk(chunk) {}

  const char* GetName() const override { return "SeekableTestSource"; }
  // Points into the shared string, so the pointer is good only while the string is neither resized
  // nor replaced. Look at Size() before reading through it.
  Byte* Begin() override { return reinterpret_cast<Byte*>(m_shared->bytes.data()) + m_pos; }
  UInt64 Size() override {
    const UInt64 len = m_shared->bytes.size();
    // Seek accepts positions past the end, where the unsigned subtraction would wrap to a huge
    // size.
    const UInt64 left = m_pos < len ? len - m_pos : 0;
    // With 10 bytes, position 4, a chunk of 4 and a limit of 3, the window is 3 bytes.
    return std::min({left, m_chunk, m_limit});
  }
  // n must not exceed Size(); it is not checked here.
  void Consume(UInt64 n) override {
    m_pos += n;
    m_count += n;
    // All bits set means no limit and has to stay that way, so it is not counted down.
    if (m_limit != ~0ull) m_limit -= n;
  }
  UInt64 Count() override { return m_count; }
  UInt64 SetCount(UInt64 c) override { return std::exchange(m_count, c); }
  void SetStreamLength(UInt64 n) override { m_limit = n; }
  void Flush() override {}
  bool IsInputFilter() const override { return true; }
  bool CanSeek() const override { return m_seekable; }
  // Moves the position only: the count and the remaining limit stay as they are.
  void Seek(Int64 off, Filters::SeekOrigin origin) override {
    ZEL_VERIFY(m_seekable, "not seekable");
    const Int64 base = origin == Filters::e_cur   ? static_cast<Int64>(m_pos)
                       : origin == Filters::e_end ? static_cast<Int64>(m_shared->bytes.size())
                                                  : 0;
    ZEL_VERIFY(base + off >= 0, "test source: bad seek");
    m_pos = static_cast<UInt64>(base + off);
  }
  Int64 Tell() override { return static_cast<Int64>(m_pos); }
  // The iterator starts at position 0 with no limit, wherever this object stands, but inherits
  // whether seeking is allowed.
  Ptr CreateInputIterator() override {
    ++m_shared->iterators_made;
    auto it = std::make_unique<SeekableTestSource>(m_shared, m_chunk);
    it->m_seekable = m_seekable;
    return it;
  }
  // Only records the call; the bytes keep their length.
  UInt64 Truncate(UInt64 n) override {
    ++m_shared->truncations;
    return n;
  }
  UInt64 Process() override { return Size(); }

  Shared& GetShared() { return *m_shared; }
  bool m_seekable = true;

 private:
  std::shared_ptr<Shared> m_shared;
  UInt64 m_chunk;
  UInt64 m_pos = 0;
  UInt64 m_count = 0;
  UInt64 m_limit = ~0ull;
};

// Reads a filter to its end.
inline std::string ReadAllOf(Filters::Filter& f) {
  std::string out;
  // A size of 0 means the end, be it of the data or of a stream length. The bytes are copied
  // before Consume moves the window.
  for (UInt64 n; (n = f.Size()) != 0;) {
    out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<size_t>(n));
    f.Consume(n);
  }
  return out;
}

}  // namespace testing_support
}  // namespace zel
