#include "Filters/RunLengthEncode.h"

#include <cstring>

namespace zel {
namespace Filters {

namespace {
inline UInt64 Load64(const Byte* p) noexcept {
  UInt64 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Byte* PutLiterals(const Byte* p, size_t n, Byte* out) noexcept {
  while (n > 0) {
    const size_t k = n < 128 ? n : 128;
    *out++ = static_cast<Byte>(k - 1);
    std::memcpy(out, p, k);
    out += k;
    p += k;
    n -= k;
  }
  return out;
}

// Repeats of `b` over `n` bytes (n >= 2), each of 2 to 128 bytes.
Byte* PutRepeats(Byte b, size_t n, Byte* out) noexcept {
  while (n > 0) {
    // A last piece of one byte would need a repeat of one: the piece
    // before it leaves two.
    size_t k = n < 128 ? n : 128;
    if (n - k == 1) --k;
    *out++ = static_cast<Byte>(257 - k);
    *out++ = b;
    n -= k;
  }
  return out;
}
}  // namespace

size_t EncodeRunLength(const Byte* data, size_t size, Byte* out) noexcept {
  constexpr UInt64 kEvery = 0x0101010101010101ull;
  Byte* o = out;
  size_t literal = 0;  // where the bytes not yet written start
  size_t i = 0;
  while (i + 16 <= size) {
    const UInt64 w = Load64(data + i);
    if (w != kEvery * data[i]) {
      i += 8;
      continue;
    }
    const Byte b = data[i];
    size_t j = i + 8;
    while (j + 8 <= size && Load64(data + j) == w) j += 8;
    while (j < size && data[j] == b) ++j;
    if (j - i >= 16) {
      o = PutLiterals(data + literal, i - literal, o);
      o = PutRepeats(b, j - i, o);
      literal = j;
    }
    i = j;
  }
  o = PutLiterals(data + literal, size - literal, o);
  return static_cast<size_t>(o - out);
}

void AppendRunLength(const Byte* data, size_t size, std::vector<Byte>& out) {
  const size_t at = out.size();
  out.resize(at + RunLengthBound(size));
  out.resize(at + EncodeRunLength(data, size, out.data() + at));
}

}  // namespace Filters
}  // namespace zel
