// Byte-by-byte reading of a filter chain through a window into the filter's
// buffer: single bytes move through plain pointers and the filter is called
// only when the window runs out.
#pragma once

#include <cstddef>
#include <vector>

#include "Filters/Filter.h"

namespace zel {
namespace Filters {

// The window shared by FilterReader and FilterWriter. Bytes read (or
// written) in the window are handed back to the filter with Consume by the
// next FillBuffer, by Commit, and by Seek, Tell and Count; the destructor
// hands back nothing.
class FilterRWBase {
 public:
  FilterRWBase() noexcept = default;
  explicit FilterRWBase(Filter* f) noexcept : m_filter(f) {}
  explicit FilterRWBase(Filter& f) noexcept : m_filter(&f) {}

  Filter* GetFilter() const noexcept { return m_filter; }
  // Binds another filter with an empty window; the old window is not committed.
  void AttachFilter(Filter* f) noexcept {
    m_filter = f;
    ResetWindow();
  }
  void AttachFilter(Filter& f) noexcept { AttachFilter(&f); }
  void ResetWindow() noexcept { mp_cur = mp_win_begin = mp_win_end = nullptr; }

  // Hands back the current window and fetches the next one; returns its
  // size (0: end of data for a reader, no space for a writer).
  UInt64 FillBuffer();
  // Hands back the current window and clears it.
  void Commit();
  void Seek(Int64 pos);
  Int64 Tell();
  UInt64 Count();

 protected:
  Filter* m_filter = nullptr;
  Byte* mp_cur = nullptr;
  Byte* mp_win_begin = nullptr;
  Byte* mp_win_end = nullptr;
};

class FilterReader : public FilterRWBase {
 public:
  using FilterRWBase::FilterRWBase;

  // The next byte as 0..255, or -1 at the end of data.
  int Get() {
    if (mp_cur == mp_win_end && FillBuffer() == 0) return -1;
    return *mp_cur++;
  }
  // The next byte without consuming it, or -1 at the end of data.
  int Peek() {
    if (mp_cur == mp_win_end && FillBuffer() == 0) return -1;
    return *mp_cur;
  }
  // The unread bytes of the current window, which is not refilled here;
  // AdvanceTo consumes up to a point between the two.
  const Byte* WindowCursor() const noexcept { return mp_cur; }
  const Byte* WindowEnd() const noexcept { return mp_win_end; }
  void AdvanceTo(const Byte* p) noexcept { mp_cur = const_cast<Byte*>(p); }
  // Copies up to n bytes; short only at the end of data.
  std::size_t Read(void* dest, std::size_t n);
  // Copies exactly n bytes from the current window (refilled once when
  // empty), or nothing and false when the window holds fewer.
  bool ReadBlock(void* dest, std::size_t n);
  // n contiguous unread bytes of the window (refilled once when empty), or
  // null when n <= 0 or the window holds fewer; nothing is consumed.
  const Byte* PeekBlock(Int64 n);
  // Skips bytes whose flag is set; returns the first byte whose flag is
  // clear without consuming it, or -1 at the end of data.
  int SkipWhile(const Byte* flags) {
    while (mp_cur != mp_win_end) {
      if (flags[*mp_cur] == 0) return *mp_cur;
      ++mp_cur;
    }
    return SkipWhileRefilling(flags);
  }
  // Appends to `out` the bytes up to the first whose flag is set, which is
  // not consumed; returns that byte, or -1 at the end of data.
  int CopyUntil(const Byte* flags, std::vector<char>& out);
  // The same into `buf` from `len` on, where the vector's size is its room:
  // it grows (doubling) so that one byte more than `len` always fits;
  // `len` ends past the bytes copied.
  int CopyUntil(const Byte* flags, std::vector<char>& buf, std::size_t& len);
  // Consumes the bytes of the window up to the first whose flag is set
  // (an empty window is refilled once) and appends them to `out` while its
  // size is below `room`; answers whether any was left out for lack of room.
  bool AppendRun(const Byte* flags, std::vector<Byte>& out, std::size_t room);
  // Replaces v's content with the rest of the data, read in chunks of at
  // least 128 bytes; returns the byte count.
  std::size_t ReadAll(std::vector<Byte>& v, std::size_t chunk_hint = 4096);

 private:
  int SkipWhileRefilling(const Byte* flags);
};

// Powers of ten that a double holds exactly.
inline constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Integers up to 2^53 are exact doubles.
inline constexpr UInt64 kExactMantissa = UInt64(1) << 53;

// mantissa / 10^frac_digits rounded once, hence the nearest double, for a
// mantissa of at most 2^53 and at most 22 fraction digits.
inline double ExactDecimal(UInt64 mantissa, int frac_digits) noexcept {
  return static_cast<double>(mantissa) / kExactPow10[frac_digits];
}

// Parses a PDF number from a zero-terminated text. False (with the soft
// check notified where the number is too long or an integer out of range)
// when the text is no number; never throws.
bool LexNumber(const char* text, double& out);

}  // namespace Filters
}  // namespace zel
