// StringRef operations that produce new bytes into a caller's stream.
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/UnicodeTables.h"
#include "Common/UnicodeUtils.h"

namespace zel {

namespace {

// Sixteen code points need at most 64 bytes of UTF-8, so this bounds both the stack array and each
// reservation in do_transform.
constexpr UInt32 kBatch = 16;

// The part of the stream's contents from `start` on.
StringRef Appended(iStringStream& out, UInt32 start) {
  const StringRef all = out.GetContents();
  if (start >= all.size()) return StringRef();
  return StringRef(all.Data() + start, all.size() - start);
}

// Maps every code point of the UTF-8 text `src`, sixteen at a time, so that
// the working storage stays on the stack and each batch reserves 4 bytes per
// code point in the stream before giving back what its encoding left over.
StringRef do_transform(StringRef src, StringRef::CodePointMap map, iStringStream& out) {
  // Kept as an offset, not a pointer, because Grow may move the stream's bytes. Appended turns it
  // back into a view once all batches are written.
  const UInt32 start = out.GetContents().size();
  UInt32 batch[kBatch];
  while (!src.empty()) {
    const UInt32 last_size = src.size();
    UInt32 n = 0;
    while (n < kBatch && !src.empty()) {
      const auto* bytes = reinterpret_cast<const UInt8*>(src.Data());
      UInt32 cp = bytes[0];
      size_t used = 1;
      // A byte below 0x80 is its own code point, so ASCII text skips the multi-byte decoder.
      if (cp >= 0x80) {
        cp = Uni::CodePoint_from_UTF8_Multi(bytes, src.size(), used);
        if (used == 0) break;  // a sequence cut off at the end
      }
      batch[n++] = map(cp);
      src.RemovePrefix(static_cast<UInt32>(used));
    }
    // Each round must consume something, or the outer loop would never end. If "ab" is followed by
    // a truncated sequence, the first round still converts and writes "ab"; the second consumes
    // nothing and fails here, so the stream already holds the converted start by then.
    ZEL_VERIFY_AT(last_size != src.size(), __LINE__, __FILE__, "do_transform",
                  "string not valid utf8");

    const BufferSpan span = out.Grow(4 * n);
    auto* dst = reinterpret_cast<UInt8*>(span.data);
    size_t used = 0;
    for (UInt32 i = 0; i < n; ++i) {
      size_t written = 0;
      Uni::CodePoint_to_UTF8_Multi(batch[i], dst + used, span.length - used, written);
      used += written;
    }
    // Sixteen ASCII characters reserve 64 bytes, write 16 and give back 48. Without this the next
    // batch would land after a run of zero bytes.
    out.Unwrite(static_cast<UInt32>(span.length - used));
  }
  return Appended(out, start);
}

UInt32 LowerCase(UInt32 cp) { return Uni::SimpleLowerCase(cp); }
UInt32 UpperCase(UInt32 cp) { return Uni::SimpleUpperCase(cp); }

int Base64TableLookup(Byte b) {
  int ret = -1;
  if (b >= 'A' && b <= 'Z') ret = b - 'A';
  else if (b >= 'a' && b <= 'z') ret = b - 'a' + 26;
  else if (b >= '0' && b <= '9') ret = b - '0' + 52;
  else if (b == '+') ret = 62;
  else if (b == '/') ret = 63;
  // A character outside the alphabet fails the whole decode, and that includes white space and a
  // '=' that is followed by other data.
  ZEL_VERIFY_AT(ret >= 0, __LINE__, __FILE__, "Base64TableLookup",
                "Invalid Base64 character: '\\%o'\n", static_cast<unsigned>(b));
  return ret;
}

}  // namespace

StringRef StringRef::ToLower(iStringStream& out) const { return do_transform(*this, LowerCase, out); }

StringRef StringRef::ToUpper(iStringStream& out) const { return do_transform(*this, UpperCase, out); }

// The map sees one code point at a time and returns exactly one, so it can change the byte length
// of the text but not its number of code points.
StringRef StringRef::Transform(CodePointMap map, iStringStream& out) const {
  return do_transform(*this, map, out);
}

StringRef StringRef::Base64Decoded(iStringStream& out) const {
  const UInt32 start = out.GetContents().size();
  // All trailing '=' are dropped before anything is counted, so "TQ", "TQ=" and "TQ==" decode
  // alike.
  UInt32 in_size = m_size;
  while (in_size != 0 && m_data[in_size - 1] == '=') --in_size;

  // Reserve 4/3 of the input; past the buffer limit reserve the exact bound,
  // which is smaller.
  UInt64 estimate = static_cast<UInt64>(std::ceil(m_size * 1.3333333333333333));
  if (estimate > kMaxBufferBytes) estimate = UInt64{in_size} / 4 * 3 + 2;
  const BufferSpan span = out.Grow(static_cast<UInt32>(estimate));
  if (in_size == 0) {
    out.Unwrite(span.length);
    return StringRef();
  }
  // Four characters carry three bytes, and a remainder of two or three carries one or two. A
  // single leftover character has only six bits, too few for a byte.
  ZEL_VERIFY_AT(in_size % 4 != 1, __LINE__, __FILE__, "Base64Decoded",
                "Invalid base64 data!");

  const auto* in = reinterpret_cast<const Byte*>(m_data);
  auto* dst = reinterpret_cast<Byte*>(span.data);
  UInt32 written = 0;
  UInt32 i = 0;
  for (; i + 4 <= in_size; i += 4) {
    // Four six-bit values make 24 bits, first character highest: "TWFu" gives 19, 22, 5, 46, which
    // is 0x4D616E, the bytes of "Man".
    const UInt32 group = (UInt32(Base64TableLookup(in[i])) << 18) |
                         (UInt32(Base64TableLookup(in[i + 1])) << 12) |
                         (UInt32(Base64TableLookup(in[i + 2])) << 6) |
                         UInt32(Base64TableLookup(in[i + 3]));
    dst[written++] = static_cast<Byte>(group >> 16);
    dst[written++] = static_cast<Byte>(group >> 8);
    dst[written++] = static_cast<Byte>(group);
  }
  const UInt32 left = in_size - i;
  // The short group keeps the bit positions of a full one, so the same shifts apply: "TQ" yields
  // the one byte 'M' and "TWE" yields "Ma". Bits below the last whole byte are ignored.
  if (left >= 2) {
    UInt32 group = (UInt32(Base64TableLookup(in[i])) << 18) |
                   (UInt32(Base64TableLookup(in[i + 1])) << 12);
    if (left == 3) group |= UInt32(Base64TableLookup(in[i + 2])) << 6;
    dst[written++] = static_cast<Byte>(group >> 16);
    if (left == 3) dst[written++] = static_cast<Byte>(group >> 8);
  }
  out.Unwrite(span.length - written);
  // The view is built from the stream's current contents and covers only the bytes decoded by this
  // call, not what the stream held before.
  return StringRef(out.GetContents().Data() + start, written);
}

StringRef StringRef::PercentDecode(iStringStream& out) const {
  // Decoding never lengthens the text, since an escape turns three characters into one byte, so
  // m_size bytes are enough.
  const BufferSpan span = out.Extend(m_size);
  UInt32 written = 0;
  for (UInt32 i = 0; i < m_size; ++i) {
    const char c = m_data[i];
    if (c != '%') {
      span.data[written++] = c;
      continue;
    }
    // An escape needs '%' and two digits. The subtraction cannot wrap because i is below m_size
    // here.
    if (m_size - i < 3) return StringRef();
    const int hi = Common::HexDigitValue(m_data[i + 1]);
    const int lo = Common::HexDigitValue(m_data[i + 2]);
    if (hi < 0 || lo < 0) return StringRef();
    // "%41" gives 4 * 16 + 1 = 65, the letter 'A'.
    span.data[written++] = static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own increment skips the '%'.
    i += 2;
  }
  out.Unwrite(span.length - written);
  return out.GetContents();
}

UInt32 StringRef::EditDistance(const StringRef& other, bool allow_substitution) const {
  return EditDistance(other, allow_substitution, 0);
}

// Works on bytes, not code points. From "cat" to "cut" is 1 with substitution and 2 without, as a
// delete plus an insert. A threshold of 0 means no limit.
UInt32 StringRef::EditDistance(const StringRef& other, bool allow_substitution,
                               UInt32 threshold) const {
  const UInt32 cols = other.m_size;
  if (m_size == 0) return cols;

  // Two rows of cols + 1 cells, inline when they fit in 64 cells.
  UInt32 inline_cells[64];
  std::vector<UInt32> heap_cells;
  UInt32* cells = inline_cells;
  // Computed in 64 bits so that a huge other string cannot wrap the count. With 31 columns the
  // rows need exactly 64 cells and stay inline; 32 columns need 66 and go to the heap.
  const UInt64 needed = 2 * (UInt64{cols} + 1);
  if (needed > 64) {
    heap_cells.resize(static_cast<size_t>(needed));
    cells = heap_cells.data();
  }
  UInt32* prev = cells;
  UInt32* cur = cells + cols + 1;
  // Turning an empty prefix into the first k bytes of other takes k insertions.
  for (UInt32 k = 0; k <= cols; ++k) prev[k] = k;

  for (UInt32 i = 0; i < m_size; ++i) {
    cur[0] = i + 1;
    UInt32 row_min = cur[0];
    for (UInt32 k = 1; k <= cols; ++k) {
      const bool same = m_data[i] == other.m_data[k - 1];
      const UInt32 step = std::min(prev[k], cur[k - 1]) + 1;
      UInt32 v;
      if (allow_substitution)
        v = std::min(prev[k - 1] + (same ? 0u : 1u), step);
      else
        v = same ? prev[k - 1] : step;
      cur[k] = v;
      row_min = std::min(row_min, v);
    }
    // Cell values never drop below the minimum of the row before, so once a whole row is over the
    // threshold the final distance must be too. A result that gets past this cut is the true
    // distance and may itself exceed the threshold.
    if (threshold != 0 && row_min > threshold) return threshold + 1;
    std::swap(prev, cur);
  }
  // The swap after the last row has left the finished row in prev.
  return prev[cols];
}

}  // namespace zel
