/*
 * Reads a filter through pointers into the filter's own buffer, and separately turns number text
 * into doubles. The reading loops rest on FillBuffer, which hands back the bytes the cursor has
 * passed and then fetches the next window; a size of 0 ends them. Seek, Tell and Count commit
 * first, so that the filter's position takes in what was read from the window. LexNumber uses no
 * filter, just zero-terminated text.
 */
#include "Filters/FilterReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

UInt64 FilterRWBase::FillBuffer() {
  // Consume comes before Size and Begin so that they describe what follows the bytes already used.
  // A null cursor means no window was fetched and nothing is owed.
  if (mp_cur != nullptr) m_filter->Consume(static_cast<UInt64>(mp_cur - mp_win_begin));
  const UInt64 n = m_filter->Size();
  mp_win_begin = m_filter->Begin();
  mp_cur = mp_win_begin;
  mp_win_end = mp_win_begin + n;
  return n;
}

void FilterRWBase::Commit() {
  if (mp_cur != nullptr && m_filter != nullptr)
    m_filter->Consume(static_cast<UInt64>(mp_cur - mp_win_begin));
  // With the cursor null again, a second Commit hands back nothing and the next read fetches a
  // fresh window.
  ResetWindow();
}

void FilterRWBase::Seek(Int64 pos) {
  Commit();
  m_filter->Seek(pos, e_begin);
}

Int64 FilterRWBase::Tell() {
  Commit();
  return m_filter->Tell();
}

UInt64 FilterRWBase::Count() {
  Commit();
  return m_filter->Count();
}

std::size_t FilterReader::Read(void* dest, std::size_t n) {
  Byte* out = static_cast<Byte*>(dest);
  std::size_t done = 0;
  while (done < n) {
    if (mp_cur == mp_win_end && FillBuffer() == 0) break;
    const std::size_t k = std::min(n - done, static_cast<std::size_t>(mp_win_end - mp_cur));
    std::memcpy(out + done, mp_cur, k);
    mp_cur += k;
    done += k;
  }
  return done;
}

bool FilterReader::ReadBlock(void* dest, std::size_t n) {
  if (mp_cur == mp_win_end) FillBuffer();
  // A block is not joined across windows: with 3 bytes left and n = 4 this fails, even if more
  // data follows, and the cursor stays put.
  if (static_cast<std::size_t>(mp_win_end - mp_cur) < n) return false;
  // An empty window may have null pointers, which memcpy must not be given even for zero bytes.
  if (n != 0) std::memcpy(dest, mp_cur, n);
  mp_cur += n;
  return true;
}

const Byte* FilterReader::PeekBlock(Int64 n) {
  if (mp_cur == mp_win_end) FillBuffer();
  if (n <= 0 || mp_win_end - mp_cur < n) return nullptr;
  return mp_cur;
}

int FilterReader::CopyUntil(const Byte* flags, std::vector<char>& out) {
  for (;;) {
    if (mp_cur == mp_win_end && FillBuffer() == 0) return -1;
    Byte* p = mp_cur;
    for (; p != mp_win_end && flags[*p] == 0; ++p) out.push_back(static_cast<char>(*p));
    mp_cur = p;
    if (p != mp_win_end) return *p;
  }
}

int FilterReader::CopyUntil(const Byte* flags, std::vector<char>& buf, std::size_t& len) {
  for (;;) {
    if (mp_cur == mp_win_end && FillBuffer() == 0) {
      if (buf.size() < len + 1) buf.resize(len + 1);
      return -1;
    }
    // Copied while scanned, as far as the room goes; then the room grows.
    if (buf.size() < len + 2) buf.resize(std::max<std::size_t>(2 * buf.size(), len + 16));
    // One byte is held back for the caller. An empty buf grows to 16, giving room for 15; once
    // those are used it grows to 32. The room is at least 1, so the loop advances.
    const std::size_t room = buf.size() - 1 - len;
    const Byte* p = mp_cur;
    const Byte* const stop = static_cast<std::size_t>(mp_win_end - p) > room ? p + room : mp_win_end;
    char* d = buf.data() + len;
    while (p != stop && flags[*p] == 0) *d++ = static_cast<char>(*p++);
    len += static_cast<std::size_t>(p - mp_cur);
    mp_cur = const_cast<Byte*>(p);
    // The scan also stops when the room or the window runs out; the loop then grows or refills.
    if (p != mp_win_end && flags[*p] != 0) return *p;
  }
}

bool FilterReader::AppendRun(const Byte* flags, std::vector<Byte>& out, std::size_t room) {
  if (mp_cur == mp_win_end && FillBuffer() == 0) return false;
  const Byte* p = mp_cur;
  while (p != mp_win_end && flags[*p] == 0) ++p;
  const std::size_t n = static_cast<std::size_t>(p - mp_cur);
  const std::size_t have = out.size();
  // With 10 bytes in out, room 12 and a run of 5, 2 are appended, all 5 are consumed and the
  // answer is true.
  const std::size_t fit = have < room ? std::min(n, room - have) : 0;
  if (fit) out.insert(out.end(), mp_cur, mp_cur + fit);
  mp_cur += n;
  return fit < n;
}

int FilterReader::SkipWhileRefilling(const Byte* flags) {
  // The shortcut for zero runs is valid only when the table marks byte 0 as skippable.
  const bool skip_zero = flags[0] != 0;
  for (;;) {
    if (mp_cur == mp_win_end && FillBuffer() == 0) return -1;
    if (skip_zero && *mp_cur == 0) {
      // Long runs of zero bytes go eight at a time once the cursor is aligned.
      while (mp_cur != mp_win_end && *mp_cur == 0 &&
             (reinterpret_cast<std::uintptr_t>(mp_cur) & 7u) != 0)
        ++mp_cur;
      while (mp_win_end - mp_cur >= 8) {
        std::uint64_t word;
        std::memcpy(&word, mp_cur, 8);
        if (word != 0) break;
        mp_cur += 8;
      }
    }
    while (mp_cur != mp_win_end) {
      if (flags[*mp_cur] == 0) return *mp_cur;
      ++mp_cur;
    }
  }
}

std::size_t FilterReader::ReadAll(std::vector<Byte>& v, std::size_t chunk_hint) {
  const std::size_t chunk = std::max<std::size_t>(chunk_hint, 128);
  std::size_t total = 0;
  v.clear();
  for (;;) {
    v.resize(total + chunk);
    const std::size_t got = Read(v.data() + total, chunk);
    total += got;
    if (got < chunk) break;
    // A full last chunk does not show whether data remains. Looking here avoids growing v for
    // nothing, and a window fetched now serves the next Read.
    if (mp_cur == mp_win_end && FillBuffer() == 0) break;
  }
  v.resize(total);
  return total;
}

bool LexNumber(const char* text, double& out) {
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  while (*p == '+' || *p == '-') ++p;

  // The digits are gathered into an integer mantissa; while it stays exact
  // and the fraction is short, one division by an exact power of ten gives
  // the correctly rounded value. Longer texts go through from_chars over a
  // cleaned copy of the digits.
  UInt64 mantissa = 0;
  bool exact = true;
  char digits[128];
  std::size_t n = 0;
  auto take = [&](int d) {
    if (exact) {
      // Tests mantissa * 10 + d against 2^53 without computing it. After 900719925474099 the digit
      // 2 still fits, giving exactly 2^53, while 3 clears exact.
      if (mantissa > (kExactMantissa - static_cast<UInt64>(d)) / 10)
        exact = false;
      else
        mantissa = mantissa * 10 + static_cast<UInt64>(d);
    }
    if (n < sizeof(digits) - 1) digits[n++] = static_cast<char>('0' + d);
  };

  int int_digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Leading zeros count too. The limit also keeps the integer part well inside digits, so the
    // point stored below has room; only fraction digits can be dropped.
    if (++int_digits > 38) {
      Common::OnSoftAssertion("digits <= 38", __LINE__, __FILE__, __func__, "Bad number");
      out = 0;
      return false;
    }
    take(*p - '0');
  }

  const bool real = *p == '.';
  int frac_digits = 0;
  if (real) {
    ++p;
    digits[n++] = '.';
    for (;; ++p) {
      int d;
      if (*p >= '0' && *p <= '9')
        d = *p - '0';
      else if (*p == '+' || *p == '-')
        d = 0;  // a stray sign inside the fraction reads as a zero digit
      else
        break;
      ++frac_digits;
      take(d);
    }
  }

  double value = 0.0;
  // "12.50" gives mantissa 1250 with 2 fraction digits, so 1250 / 100 = 12.5. "1.-5" reads as
  // 1.05.
  if (exact && frac_digits <= 22) {
    value = ExactDecimal(mantissa, frac_digits);
  } else {
    const auto r = std::from_chars(digits, digits + n, value);
    if (r.ec != std::errc()) value = 0.0;  // underflow: far below any PDF unit
  }
  if (negative) value = -value;

  // Only text without a point is held to the 32-bit range: 2147483648 fails, with out still set to
  // the value, while 2147483648.0 passes.
  if (!real) {
    const bool out_of_range = negative ? value < -2147483648.0 : value > 2147483647.0;
    if (out_of_range) {
      Common::OnSoftAssertion("integer in range", __LINE__, __FILE__, __func__, "Bad integer");
      out = value;
      return false;
    }
  }

  // Leftover text, as in "1e5" or "1.2.3", rejects the whole number and sets out to 0.
  if (*p != '\0') {
    out = 0;
    return false;
  }
  out = value;
  return true;
}

}  // namespace Filters
}  // namespace zel
