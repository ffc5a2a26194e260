#include "Filters/ZeroRunDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/DeflateCodes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {
namespace Filters {

namespace {

using namespace deflate_codes;

constexpr const char* kSource = "Filters/ZeroRunDeflate";
constexpr unsigned kMinMatch = 4;
constexpr unsigned kMaxMatch = 258;
constexpr UInt32 kWindow = 32768;
// The share of bytes in 16-byte pieces of zeros from which this encoder
// is the faster one (measured against the whole-buffer encoder's fastest
// level on the strips of the corpus: mostly text and rules above it,
// pictures and shading below).
constexpr UInt64 kZeroShareNumerator = 18;
constexpr UInt64 kZeroShareDenominator = 25;
// Zero runs from this length on are written as copies of the byte before.
constexpr size_t kZeroRun = 8;
// Symbols (literals and copies) collected before a block is written.
constexpr size_t kBlockItems = size_t{1} << 15;
constexpr size_t kItemSlack = 8;
// The positions of a copy from its start that go into the match table:
// the rest of a long copy serves later copies little.
constexpr unsigned kInsertLimit = 32;
// The match table: two positions for each of 2^15 hashes of four bytes.
constexpr unsigned kHashBits = 15;

// The length and distance codes of every copy, looked up rather than
// searched: distances up to 256 by themselves, longer ones by 128s.
struct CodeTables {
  std::array<Byte, kMaxMatch + 1> length_code{};
  std::array<Byte, 256> near_code{};
  std::array<Byte, 256> far_code{};
  CodeTables() {
    for (unsigned len = 3, i = 0; len <= kMaxMatch; ++len) {
      while (i + 1 < kLengthBase.size() && kLengthBase[i + 1] <= len) ++i;
      length_code[len] = static_cast<Byte>(i);
    }
    for (unsigned d = 1, i = 0; d <= 256; ++d) {
      while (i + 1 < kDistBase.size() && kDistBase[i + 1] <= d) ++i;
      near_code[d - 1] = static_cast<Byte>(i);
    }
    for (unsigned k = 2, i = 0; k < 256; ++k) {
      const unsigned d = k * 128 + 1;
      while (i + 1 < kDistBase.size() && kDistBase[i + 1] <= d) ++i;
      far_code[k] = static_cast<Byte>(i);
    }
  }
  unsigned DistCode(UInt32 d) const noexcept {
    return d <= 256 ? near_code[d - 1] : far_code[(d - 1) >> 7];
  }
};

const CodeTables& Codes() {
  static const CodeTables tables;
  return tables;
}

inline UInt32 Load32(const Byte* p) noexcept {
  UInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

inline UInt64 Load64(const Byte* p) noexcept {
  UInt64 v;
  std::memcpy(&v, p, 8);
  return v;
}

// Bits into bytes, least significant first, into storage whose room the
// caller made before.
class BitWriter {
 public:
  explicit BitWriter(std::vector<Byte>& out) : m_out(out), m_pos(out.size()) {}
  void Reserve(size_t bytes) {
    if (m_out.size() < m_pos + bytes + 8) m_out.resize(std::max(m_pos + bytes + 8, m_out.size() * 3 / 2));
  }
  // At most 32 bits, with nothing set above `count`.
  void Put(UInt32 bits, unsigned count) noexcept {
    m_acc |= static_cast<UInt64>(bits) << m_count;
    m_count += count;
    if (m_count >= 32) {
      const UInt32 low = static_cast<UInt32>(m_acc);
      std::memcpy(m_out.data() + m_pos, &low, 4);
      m_pos += 4;
      m_acc >>= 32;
      m_count -= 32;
    }
  }
  // The writer's state in the caller's hands while it puts many codes:
  // held apart from the storage, it is not reloaded after every store.
  class Run {
   public:
    explicit Run(BitWriter& w) noexcept
        : m_w(w), m_at(w.m_out.data() + w.m_pos), m_acc(w.m_acc), m_count(w.m_count) {}
    ~Run() {
      m_w.m_pos = static_cast<size_t>(m_at - m_w.m_out.data());
      m_w.m_acc = m_acc;
      m_w.m_count = m_count;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // As BitWriter::Put.
    void Put(UInt32 bits, unsigned count) noexcept {
      m_acc |= static_cast<UInt64>(bits) << m_count;
      m_count += count;
      if (m_count >= 32) {
        const UInt32 low = static_cast<UInt32>(m_acc);
        std::memcpy(m_at, &low, 4);
        m_at += 4;
        m_acc >>= 32;
        m_count -= 32;
      }
    }

   private:
    BitWriter& m_w;
    Byte* m_at;
    UInt64 m_acc;
    unsigned m_count;
  };
  // To the next byte, then whole bytes.
  void AlignToByte() noexcept {
    while (m_count > 0) {
      m_out[m_pos++] = static_cast<Byte>(m_acc);
      m_acc >>= 8;
      m_count = m_count >= 8 ? m_count - 8 : 0;
    }
    m_acc = 0;
  }
  void PutBytes(const Byte* p, size_t n) noexcept {
    std::memcpy(m_out.data() + m_pos, p, n);
    m_pos += n;
  }
  // Ends on a byte and trims the storage to what was written.
  void Finish() {
    AlignToByte();
    m_out.resize(m_pos);
  }

 private:
  std::vector<Byte>& m_out;
  size_t m_pos;
  UInt64 m_acc = 0;
  unsigned m_count = 0;
};

// A literal is its byte; a copy is its length times 65536 plus its
// distance; with the top bit set, the number of copies of 258 bytes from
// one byte back that follow each other (at most 2^24 a run).
using Item = UInt32;
constexpr Item kFullCopies = Item{1} << 31;
constexpr Item MatchItem(unsigned length, UInt32 distance) noexcept { return (Item{length} << 16) | distance; }

class Encoder {
 public:
  Encoder(const Byte* data, std::vector<Byte>& out)
      : m_data(data), m_bits(out), m_items(new Item[kBlockItems + kItemSlack]), m_codes(Codes()) {}

  [[gnu::always_inline]] void Literal(Byte b) {
    m_items[m_count++] = b;
    ++m_lit[b];
  }
  [[gnu::always_inline]] void Match(unsigned length, UInt32 distance) {
    m_items[m_count++] = MatchItem(length, distance);
    ++m_lit[257 + m_codes.length_code[length]];
    ++m_dist[m_codes.DistCode(distance)];
  }
  // A run of `n` bytes equal to the byte before them as copies of it.
  void Repeat(size_t n) {
    // Two bytes after a full copy cannot be a copy: the last full one
    // gives three of its bytes to them.
    size_t full = n / kMaxMatch;
    size_t rest = n % kMaxMatch;
    if (full > 0 && rest > 0 && rest < 3) {
      --full;
      rest += kMaxMatch;
    }
    if (full > 1) {
      // Full copies as one item that stands for all of them.
      m_items[m_count++] = kFullCopies | static_cast<Item>(full);
      m_lit[257 + kLengthBase.size() - 1] += static_cast<UInt32>(full);
      m_dist[0] += static_cast<UInt32>(full);
    } else if (full == 1) {
      Match(kMaxMatch, 1);
    }
    if (rest > kMaxMatch) {
      Match(static_cast<unsigned>(rest - 3), 1);
      rest = 3;
    }
    if (rest >= 3) Match(static_cast<unsigned>(rest), 1);
    else
      for (; rest > 0; --rest) Literal(0);
  }
  // The input up to `end` is in items; a block is written once enough are.
  void Advance(size_t end, bool last) {
    m_block_end = end;
    if (last || m_count >= kBlockItems) WriteBlock(last);
  }
  bool Full() const noexcept { return m_count >= kBlockItems; }
  // The current block holds bytes that are not in memory: it is never
  // stored.
  void MarkUnread() noexcept { m_unread = true; }

 private:
  void WriteBlock(bool last);
  void WriteItems(const Byte* lit_len, const UInt16* lit_code, const Byte* dist_len, const UInt16* dist_code);
  void WriteStored(bool last);

  const Byte* m_data;
  BitWriter m_bits;
  // A block's items; a step of the encoder adds at most kItemSlack of
  // them past a full block.
  std::unique_ptr<Item[]> m_items;
  size_t m_count = 0;
  const CodeTables& m_codes;
  std::array<UInt32, kLitLenSymbols> m_lit{};
  std::array<UInt32, kDistSymbols> m_dist{};
  size_t m_block_start = 0;
  size_t m_block_end = 0;
  bool m_unread = false;
};

void Encoder::WriteItems(const Byte* lit_len, const UInt16* lit_code, const Byte* dist_len, const UInt16* dist_code) {
  const CodeTables& t = Codes();
  // A full copy from one byte back, and as many of them as fill 32 bits.
  const unsigned full_lc = static_cast<unsigned>(kLengthBase.size() - 1);
  const unsigned one_bits = lit_len[257 + full_lc] + dist_len[0];
  const UInt32 one = lit_code[257 + full_lc] | (UInt32{dist_code[0]} << lit_len[257 + full_lc]);
  const unsigned per_word = one_bits != 0 ? 32 / one_bits : 0;
  UInt32 word = 0;
  for (unsigned i = 0; i < per_word; ++i) word |= one << (i * one_bits);
  BitWriter::Run bits(m_bits);
  for (size_t i = 0; i < m_count; ++i) {
    const Item item = m_items[i];
    if (item < 256) {
      bits.Put(lit_code[item], lit_len[item]);
      continue;
    }
    if (item & kFullCopies) {
      UInt32 n = item & ~kFullCopies;
      for (; n >= per_word; n -= per_word) bits.Put(word, per_word * one_bits);
      for (; n > 0; --n) bits.Put(one, one_bits);
      continue;
    }
    const unsigned length = item >> 16;
    const UInt32 distance = item & 0xFFFF;
    const unsigned lc = t.length_code[length];
    bits.Put(lit_code[257 + lc], lit_len[257 + lc]);
    if (kLengthExtra[lc] != 0) bits.Put(length - kLengthBase[lc], kLengthExtra[lc]);
    const unsigned dc = t.DistCode(distance);
    bits.Put(dist_code[dc], dist_len[dc]);
    if (kDistExtra[dc] != 0) bits.Put(distance - kDistBase[dc], kDistExtra[dc]);
  }
}

void Encoder::WriteStored(bool last) {
  size_t at = m_block_start;
  do {
    const size_t n = std::min<size_t>(m_block_end - at, 65535);
    const bool final_part = last && at + n == m_block_end;
    m_bits.Reserve(n + 16);
    m_bits.Put(final_part ? 1 : 0, 3);
    m_bits.AlignToByte();
    const Byte header[4] = {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(~n),
                            static_cast<Byte>(~n >> 8)};
    m_bits.PutBytes(header, 4);
    m_bits.PutBytes(m_data + at, n);
    at += n;
  } while (at < m_block_end);
}

void Encoder::WriteBlock(bool last) {
  m_lit[256] = 1;
  std::array<Byte, kLitLenSymbols> lit_len;
  std::array<Byte, kDistSymbols> dist_len;
  HuffmanLengths(m_lit.data(), kLitLenSymbols, 15, lit_len.data());
  HuffmanLengths(m_dist.data(), kDistSymbols, 15, dist_len.data());
  size_t hlit = kLitLenSymbols, hdist = kDistSymbols;
  while (hlit > 257 && lit_len[hlit - 1] == 0) --hlit;
  while (hdist > 1 && dist_len[hdist - 1] == 0) --hdist;
  std::array<Byte, kLitLenSymbols + kDistSymbols> all;
  std::copy(lit_len.begin(), lit_len.begin() + static_cast<std::ptrdiff_t>(hlit), all.begin());
  std::copy(dist_len.begin(), dist_len.begin() + static_cast<std::ptrdiff_t>(hdist),
            all.begin() + static_cast<std::ptrdiff_t>(hlit));
  const size_t all_n = hlit + hdist;
  // The lengths with runs as symbols 16 (repeat the last 3 to 6 times),
  // 17 (3 to 10 zeros) and 18 (11 to 138 zeros).
  struct ClOp {
    Byte symbol, extra_bits, extra;
  };
  std::array<ClOp, kLitLenSymbols + kDistSymbols> ops;
  size_t n_ops = 0;
  std::array<UInt32, kCodeLengthSymbols> cl_freq{};
  auto op = [&](Byte symbol, Byte bits, size_t extra) {
    ops[n_ops++] = {symbol, bits, static_cast<Byte>(extra)};
    ++cl_freq[symbol];
  };
  for (size_t i = 0; i < all_n;) {
    const Byte v = all[i];
    size_t run = 1;
    while (i + run < all_n && all[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      while (run >= 11) {
        const size_t take = std::min<size_t>(run, 138);
        op(18, 7, take - 11);
        run -= take;
      }
      if (run >= 3) {
        op(17, 3, run - 3);
        run = 0;
      }
    } else {
      op(v, 0, 0);
      --run;
      while (run >= 3) {
        const size_t take = std::min<size_t>(run, 6);
        op(16, 2, take - 3);
        run -= take;
      }
    }
    for (; run > 0; --run) op(v, 0, 0);
  }
  std::array<Byte, kCodeLengthSymbols> cl_len;
  HuffmanLengths(cl_freq.data(), kCodeLengthSymbols, 7, cl_len.data());
  size_t hclen = kCodeLengthSymbols;
  while (hclen > 4 && cl_len[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  // Sizes in bits of the three ways to write the block.
  UInt64 extra = 0, dynamic = 3 + 5 + 5 + 4 + 3 * hclen, fixed = 3;
  for (size_t i = 0; i < n_ops; ++i) dynamic += cl_len[ops[i].symbol] + ops[i].extra_bits;
  for (size_t s = 0; s < kLitLenSymbols; ++s) {
    if (m_lit[s] == 0) continue;
    dynamic += UInt64{m_lit[s]} * lit_len[s];
    fixed += UInt64{m_lit[s]} * (s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    if (s > 256) extra += UInt64{m_lit[s]} * kLengthExtra[s - 257];
  }
  for (size_t s = 0; s < kDistSymbols; ++s) {
    dynamic += UInt64{m_dist[s]} * dist_len[s];
    fixed += UInt64{m_dist[s]} * 5;
    extra += UInt64{m_dist[s]} * kDistExtra[s];
  }
  dynamic += extra;
  fixed += extra;
  const size_t bytes = m_block_end - m_block_start;
  const UInt64 stored = (UInt64{bytes} + 5 * (bytes / 65535 + 1)) * 8 + 7;

  if (!m_unread && stored < dynamic && stored < fixed) {
    WriteStored(last);
  } else if (fixed <= dynamic) {
    std::array<Byte, 288> f_lit;
    std::array<Byte, 32> f_dist;
    std::array<UInt16, 288> f_lit_code;
    std::array<UInt16, 32> f_dist_code;
    for (size_t s = 0; s < 288; ++s) f_lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    f_dist.fill(5);
    CanonicalCodes(f_lit.data(), 288, f_lit_code.data());
    CanonicalCodes(f_dist.data(), 32, f_dist_code.data());
    m_bits.Reserve(static_cast<size_t>(fixed / 8) + 16);
    m_bits.Put(last ? 1 : 0, 1);
    m_bits.Put(1, 2);
    WriteItems(f_lit.data(), f_lit_code.data(), f_dist.data(), f_dist_code.data());
    m_bits.Put(f_lit_code[256], f_lit[256]);
  } else {
    std::array<UInt16, kLitLenSymbols> lit_code;
    std::array<UInt16, kDistSymbols> dist_code;
    std::array<UInt16, kCodeLengthSymbols> cl_code;
    CanonicalCodes(lit_len.data(), kLitLenSymbols, lit_code.data());
    CanonicalCodes(dist_len.data(), kDistSymbols, dist_code.data());
    CanonicalCodes(cl_len.data(), kCodeLengthSymbols, cl_code.data());
    m_bits.Reserve(static_cast<size_t>(dynamic / 8) + 16);
    m_bits.Put(last ? 1 : 0, 1);
    m_bits.Put(2, 2);
    m_bits.Put(static_cast<UInt32>(hlit - 257), 5);
    m_bits.Put(static_cast<UInt32>(hdist - 1), 5);
    m_bits.Put(static_cast<UInt32>(hclen - 4), 4);
    for (size_t i = 0; i < hclen; ++i) m_bits.Put(cl_len[kCodeLengthOrder[i]], 3);
    for (size_t i = 0; i < n_ops; ++i) {
      m_bits.Put(cl_code[ops[i].symbol], cl_len[ops[i].symbol]);
      if (ops[i].extra_bits != 0) m_bits.Put(ops[i].extra, ops[i].extra_bits);
    }
    WriteItems(lit_len.data(), lit_code.data(), dist_len.data(), dist_code.data());
    m_bits.Put(lit_code[256], lit_len[256]);
  }
  if (last) m_bits.Finish();
  m_count = 0;
  m_lit.fill(0);
  m_dist.fill(0);
  m_block_start = m_block_end;
  m_unread = false;
}

// The end of the run of zero bytes from `p` (at most `end`).
inline const Byte* ZeroRunEnd(const Byte* p, const Byte* end) noexcept {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Long runs 64 bytes a step; the step that ends the run is looked at
  // again 16 bytes at a time.
  for (; end - p >= 64; p += 64) {
    const __m128i* v = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                     _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF) break;
  }
  for (; end - p >= 16; p += 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero));
    if (mask != 0xFFFF) return p + __builtin_ctz(static_cast<unsigned>(~mask));
  }
#endif
  while (p < end && *p == 0) ++p;
  return p;
}

// How far the bytes at `a` and `b` agree, up to `limit`.
inline unsigned MatchLength(const Byte* a, const Byte* b, unsigned limit) noexcept {
  unsigned n = 0;
  for (; n + 8 <= limit; n += 8) {
    const UInt64 x = Load64(a + n) ^ Load64(b + n);
    if (x != 0) return n + static_cast<unsigned>(__builtin_ctzll(x) >> 3);
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The match table, kept by the thread between calls.
UInt32* HashTable() {
  thread_local std::unique_ptr<UInt32[]> table(new UInt32[size_t{2} << kHashBits]);
  return table.get();
}

inline UInt32 Hash(UInt32 four) noexcept { return (four * 0x9E3779B1u) >> (32 - kHashBits); }

}  // namespace

namespace {

constexpr UInt32 kAdlerBase = 65521;

// The Adler-32 sum `adler` carried over a row of `row_bytes` bytes that are
// `first` and then zeros.
UInt32 AdlerOfBlankRow(UInt32 adler, Byte first, size_t row_bytes) noexcept {
  UInt64 a = adler & 0xFFFF, b = adler >> 16;
  a = (a + first) % kAdlerBase;
  b = (b + a * (1 + (row_bytes - 1) % kAdlerBase)) % kAdlerBase;
  return static_cast<UInt32>(a | (b << 16));
}

// Puts position `q` of `base` into the match table, before the one there.
inline void InsertPosition(UInt32* table, const Byte* base, const Byte* q) noexcept {
  UInt32* b = table + (size_t{Hash(Load32(q))} << 1);
  b[1] = b[0];
  b[0] = static_cast<UInt32>(q - base);
}

// The copy at `p` (before `end`) from the longer of the positions that
// serve, `c0` (the later one) on a tie, put into `enc`, and its first
// positions into the table, so that what follows can copy from them too,
// except those inside zero runs, which are never looked up. Gives the
// position after the copy. Out of line, so that the loop over literals
// keeps its values in registers.
[[gnu::noinline]] const Byte* TakeCopy(Encoder& enc, UInt32* table, const Byte* base, const Byte* p,
                                       const Byte* end, size_t c0, size_t c1, bool first, bool second) {
  const unsigned limit = static_cast<unsigned>(std::min<std::ptrdiff_t>(end - p, kMaxMatch));
  unsigned length = first ? 4 + MatchLength(base + c0 + 4, p + 4, limit - 4) : 0;
  size_t from = c0;
  if (second) {
    const unsigned n = 4 + MatchLength(base + c1 + 4, p + 4, limit - 4);
    if (n > length) length = n, from = c1;
  }
  enc.Match(length, static_cast<UInt32>(static_cast<size_t>(p - base) - from));
  const Byte* stop = std::min(p + std::min<unsigned>(length, kInsertLimit), end - kMinMatch + 1);
  for (const Byte* q = p + 1; q < stop;) {
    if (*q == 0 && stop - q >= 8 && Load64(q) == 0) {
      // Only the last positions of a zero run see other bytes.
      q = ZeroRunEnd(q + 8, stop) - (kMinMatch - 1);
      continue;
    }
    InsertPosition(table, base, q);
    ++q;
  }
  return p + length;
}

// The items of the bytes [begin, end) of `data`: zero runs as copies of
// the byte before, the rest through the match table; copies come only from
// [begin, end), so nothing outside it is read.
[[gnu::noinline]] void EncodeSpan(Encoder& enc, UInt32* table, const Byte* data, size_t begin_at, size_t end_at) {
  const Byte* const base = data;
  const Byte* const begin = data + begin_at;
  const Byte* const end = data + end_at;
  const Byte* p = begin;
  while (p < end) {
    if (end - p >= static_cast<std::ptrdiff_t>(kZeroRun) && Load64(p) == 0) {
      const Byte* run_end = ZeroRunEnd(p + 8, end);
      size_t n = static_cast<size_t>(run_end - p);
      if (p == begin || p[-1] != 0) {
        enc.Literal(0);
        --n;
      }
      enc.Repeat(n);
      p = run_end;
      // Its last positions see the bytes after it.
      for (const Byte* q = run_end - (kMinMatch - 1); q < run_end && q + kMinMatch <= end; ++q)
        InsertPosition(table, base, q);
    } else if (end - p >= static_cast<std::ptrdiff_t>(kMinMatch)) {
      const UInt32 four = Load32(p);
      UInt32* bucket = table + (size_t{Hash(four)} << 1);
      const size_t at = static_cast<size_t>(p - base);
      const size_t c0 = bucket[0], c1 = bucket[1];
      bucket[1] = static_cast<UInt32>(c0);
      bucket[0] = static_cast<UInt32>(at);
      // A position serves when it lies in the span before `at`, within the
      // window, and starts with the same four bytes; the unsigned distance
      // less one tests the three bounds at once (a position at or after
      // `at` wraps around).
      const size_t reach = std::min<size_t>(kWindow, at - begin_at);
      const auto serves = [&](size_t cand) { return at - cand - 1 < reach && Load32(base + cand) == four; };
      const bool first = serves(c0), second = serves(c1);
      if (first || second) p = TakeCopy(enc, table, base, p, end, c0, c1, first, second);
      else enc.Literal(*p++);
    } else {
      enc.Literal(*p++);
    }
    if (enc.Full()) enc.Advance(static_cast<size_t>(p - base), false);
  }
}

}  // namespace

namespace {

// The bytes of the 16-byte pieces from `p` that are all zeros (a tail
// shorter than a piece is not counted): near enough to the bytes in zero
// runs of 16 or more, and found without a branch a byte.
UInt64 ZeroChunkBytes(const Byte* p, size_t n) noexcept {
  UInt64 zeros = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16)
    zeros += _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero)) ==
                     0xFFFF
                 ? 16
                 : 0;
#else
  for (; i + 16 <= n; i += 16) zeros += (Load64(p + i) | Load64(p + i + 8)) == 0 ? 16 : 0;
#endif
  return zeros;
}

}  // namespace

bool MostlyZeroRuns(const Byte* data, size_t row_bytes, UInt32 rows, const Byte* blank) noexcept {
  if (row_bytes == 0 || rows == 0) return false;
  // Every eighth row that is not known blank is looked at, the first one
  // among them; each stands for the rows of its kind that were not.
  constexpr UInt32 kSampleStep = 8;
  UInt64 zeros = 0, blank_rows = 0, other_rows = 0, sampled = 0;
  for (UInt32 y = 0; y < rows; ++y) {
    if (blank && blank[y]) {
      ++blank_rows;
      continue;
    }
    if (other_rows++ % kSampleStep != 0) continue;
    ++sampled;
    zeros += ZeroChunkBytes(data + size_t{y} * row_bytes, row_bytes);
  }
  const double sampled_share = sampled ? static_cast<double>(zeros) * static_cast<double>(other_rows) /
                                             static_cast<double>(sampled)
                                       : 0.0;
  const double share = (static_cast<double>(blank_rows) * (static_cast<double>(row_bytes) - 1) + sampled_share) /
                       (static_cast<double>(rows) * static_cast<double>(row_bytes));
  return share * static_cast<double>(kZeroShareDenominator) >= static_cast<double>(kZeroShareNumerator);
}

namespace {

// The stream of the rows; the zeros of short runs of blank rows are
// written into `writable` (which is `data`) unless it is null, when they
// are there already.
std::vector<Byte> EncodeRows(const Byte* data, Byte* writable, size_t row_bytes, UInt32 rows, const Byte* blank) {
  const UInt64 size64 = UInt64{row_bytes} * rows;
  // Positions are kept in 32 bits.
  ZEL_VERIFY_AT(size64 < (UInt64{1} << 32) - kMaxMatch, __LINE__, kSource, "DeflateZeroRuns",
                "Flate encoding failed");
  const size_t size = static_cast<size_t>(size64);
  std::vector<Byte> out;
  out.reserve(size / 16 + 64);
  out.push_back(0x78);
  out.push_back(0x01);
  Encoder enc(data, out);
  UInt32* table = HashTable();
  std::memset(table, 0, (2 * sizeof(UInt32)) << kHashBits);
  UInt32 adler = 1;
  // The end of the run of blank rows from `y`.
  const auto blank_end = [&](UInt32 y) {
    while (y < rows && blank && blank[y]) ++y;
    return y;
  };
  // Blank runs shorter than the copy window are filled in and go with the
  // rows around them, which can then copy across them; longer ones are
  // written without being read, since no copy can reach across them.
  const auto is_long = [&](UInt32 y, UInt32 end) { return UInt64{end - y} * row_bytes >= kWindow; };
  for (UInt32 y = 0; y < rows;) {
    if (UInt32 e = blank_end(y); e > y && is_long(y, e)) {
      for (; y < e; ++y) {
        // Its first byte, then zeros that are not read.
        const size_t at = size_t{y} * row_bytes;
        const Byte first = data[at];
        enc.MarkUnread();
        enc.Literal(first);
        if (row_bytes > 1) {
          if (first != 0) {
            enc.Literal(0);
            enc.Repeat(row_bytes - 2);
          } else {
            enc.Repeat(row_bytes - 1);
          }
        }
        adler = AdlerOfBlankRow(adler, first, row_bytes);
        enc.Advance(at + row_bytes, false);
      }
      continue;
    }
    UInt32 next = y;
    while (next < rows) {
      const UInt32 e = blank_end(next);
      if (e == next) {
        ++next;
        continue;
      }
      if (is_long(next, e)) break;
      if (writable && row_bytes > 1)
        for (UInt32 r = next; r < e; ++r) std::memset(writable + size_t{r} * row_bytes + 1, 0, row_bytes - 1);
      next = e;
    }
    const size_t begin = size_t{y} * row_bytes, end = size_t{next} * row_bytes;
    EncodeSpan(enc, table, data, begin, end);
    enc.Advance(end, false);
    adler = static_cast<UInt32>(libdeflate_adler32(adler, data + begin, end - begin));
    y = next;
  }
  enc.Advance(size, true);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(adler >> shift));
  return out;
}

}  // namespace

std::vector<Byte> DeflateZeroRuns(Byte* data, size_t row_bytes, UInt32 rows, const Byte* blank) {
  return EncodeRows(data, data, row_bytes, rows, blank);
}

std::vector<Byte> DeflateZeroRuns(const Byte* data, size_t row_bytes, UInt32 rows, const Byte* blank) {
  return EncodeRows(data, nullptr, row_bytes, rows, blank);
}

std::vector<Byte> DeflateZeroRuns(const Byte* data, UInt64 size) {
  ZEL_VERIFY_AT(size < (UInt64{1} << 32) - kMaxMatch, __LINE__, kSource, "DeflateZeroRuns", "Flate encoding failed");
  // One row of all the bytes, none of them blank: nothing is written.
  return EncodeRows(data, nullptr, static_cast<size_t>(size), size ? 1 : 0, nullptr);
}

}  // namespace Filters
}  // namespace zel
