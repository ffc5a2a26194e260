#include "Filters/DeflateCodes.h"

#include <algorithm>

namespace zel {
namespace Filters {
namespace deflate_codes {

// Code lengths of a Huffman code over `freq` (0 = unused), none longer
// than `limit`. Fewer than two used symbols are joined by unused ones, so
// that every code is complete (decoders refuse incomplete codes).
void HuffmanLengths(const UInt32* freq, size_t n, unsigned limit, Byte* lengths) {
  std::fill(lengths, lengths + n, Byte{0});
  struct Leaf {
    UInt32 freq;
    UInt16 symbol;
  };
  std::array<Leaf, kLitLenSymbols> leaves;
  size_t used = 0;
  for (size_t s = 0; s < n; ++s)
    if (freq[s] != 0) leaves[used++] = {freq[s], static_cast<UInt16>(s)};
  for (size_t s = 0; used < 2 && s < n; ++s)
    if (freq[s] == 0) leaves[used++] = {1, static_cast<UInt16>(s)};
  // Ascending by frequency; ties by symbol, for output that never depends
  // on the sort.
  std::sort(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(used), [](const Leaf& a, const Leaf& b) {
    return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
  });
  // The tree by two queues: the sorted leaves and the joined nodes, which
  // are made in ascending order of weight. Nodes 0 .. used-1 are leaves.
  std::array<UInt64, 2 * kLitLenSymbols> weight;
  std::array<UInt16, 2 * kLitLenSymbols> parent;
  for (size_t i = 0; i < used; ++i) weight[i] = leaves[i].freq;
  size_t next_leaf = 0, next_node = used, nodes = used;
  auto take = [&]() {
    if (next_leaf < used && (next_node >= nodes || weight[next_leaf] <= weight[next_node])) return next_leaf++;
    return next_node++;
  };
  while (nodes < 2 * used - 1) {
    const size_t a = take(), b = take();
    weight[nodes] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<UInt16>(nodes);
    ++nodes;
  }
  // Depths from the root down (parents are made after their children).
  std::array<Byte, 2 * kLitLenSymbols> depth;
  depth[nodes - 1] = 0;
  std::array<UInt32, 64> count{};
  for (size_t i = nodes - 1; i-- > 0;) {
    depth[i] = static_cast<Byte>(std::min<unsigned>(depth[parent[i]] + 1u, 63u));
    if (i < used) ++count[std::min<unsigned>(depth[i], limit)];
  }
  // Leaves deeper than the limit are lifted to it, which over-fills the
  // code; each step then moves a leaf from the limit beside a shallower
  // one until the code is exactly full.
  UInt64 total = 0;
  for (unsigned l = 1; l <= limit; ++l) total += UInt64{count[l]} << (limit - l);
  while (total > (UInt64{1} << limit)) {
    --count[limit];
    for (unsigned l = limit - 1; l > 0; --l)
      if (count[l] != 0) {
        --count[l];
        count[l + 1] += 2;
        break;
      }
    --total;
  }
  // The shortest codes to the most frequent symbols.
  size_t at = used;
  for (unsigned l = 1; l <= limit; ++l)
    for (UInt32 k = 0; k < count[l]; ++k) lengths[leaves[--at].symbol] = static_cast<Byte>(l);
}

// Canonical codes of `lengths`, bit-reversed for the least-significant-
// first writer.
void CanonicalCodes(const Byte* lengths, size_t n, UInt16* codes) {
  std::array<UInt16, 16> count{}, next{};
  for (size_t s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  UInt16 code = 0;
  for (size_t bits = 1; bits < 16; ++bits) {
    code = static_cast<UInt16>((code + count[bits - 1]) << 1);
    next[bits] = code;
  }
  for (size_t s = 0; s < n; ++s) {
    const unsigned l = lengths[s];
    codes[s] = 0;
    if (l == 0) continue;
    UInt16 c = next[l]++, reversed = 0;
    for (unsigned b = 0; b < l; ++b, c >>= 1) reversed = static_cast<UInt16>((reversed << 1) | (c & 1));
    codes[s] = reversed;
  }
}

}  // namespace deflate_codes
}  // namespace Filters
}  // namespace zel
