#include "PDF/Optimizer/StripDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/DeflateCodes.h"
#include "Filters/DeflateWhole.h"
#include "Filters/ZeroRunDeflate.h"

namespace zel {
namespace PDF {

namespace {

using namespace Filters::deflate_codes;

constexpr const char* kSource = "PDF/Optimizer/StripDeflate";
// Blank runs shorter than this stay with zlib: each switch costs two flushes.
constexpr UInt32 kMinBlankRun = 4;
constexpr UInt32 kAdlerBase = 65521;
constexpr unsigned kMaxMatch = 258;
// Bits into bytes, least significant bit first, as deflate packs them.
class BitSink {
 public:
  explicit BitSink(std::vector<Byte>& out) : m_out(out) {}
  void Put(UInt32 bits, unsigned count) {
    m_acc |= static_cast<UInt64>(bits & ((UInt64{1} << count) - 1)) << m_count;
    m_count += count;
    while (m_count >= 8) {
      m_out.push_back(static_cast<Byte>(m_acc));
      m_acc >>= 8;
      m_count -= 8;
    }
  }
  // An empty, non-final stored block: what follows starts on a byte.
  void Align() {
    Put(0, 3);
    if (m_count != 0) Put(0, 8 - m_count);
    const Byte marker[4] = {0, 0, 0xFF, 0xFF};
    m_out.insert(m_out.end(), marker, marker + 4);
  }

 private:
  std::vector<Byte>& m_out;
  UInt64 m_acc = 0;
  unsigned m_count = 0;
};

struct Op {
  UInt16 symbol;  // literal byte, or length symbol 257 to 285
  Byte extra_bits;
  UInt16 extra;
};

Op MatchOp(unsigned length) {
  size_t i = kLengthBase.size() - 1;
  while (kLengthBase[i] > length) --i;
  return {static_cast<UInt16>(257 + i), kLengthExtra[i], static_cast<UInt16>(length - kLengthBase[i])};
}

// One block of `n` rows, each the filter byte `filter` and `zeros` zeros,
// as literals and distance-1 copies.
void WriteBlankBlock(BitSink& sink, Byte filter, size_t zeros, UInt32 n) {
  std::vector<Op> row;
  row.push_back({filter, 0, 0});
  if (zeros > 0) {
    row.push_back({0, 0, 0});
    const size_t rest = zeros - 1;
    size_t full = rest / kMaxMatch;
    const unsigned tail = static_cast<unsigned>(rest % kMaxMatch);
    if (tail >= 3 || full == 0) {
      for (size_t i = 0; i < full; ++i) row.push_back(MatchOp(kMaxMatch));
      if (tail >= 3)
        row.push_back(MatchOp(tail));
      else
        for (unsigned i = 0; i < tail; ++i) row.push_back({0, 0, 0});
    } else {
      // A tail of one or two: the last full copy and it as two copies.
      for (size_t i = 0; i + 1 < full; ++i) row.push_back(MatchOp(kMaxMatch));
      if (tail > 0) {
        row.push_back(MatchOp(128));
        row.push_back(MatchOp(kMaxMatch - 128 + tail));
      } else {
        row.push_back(MatchOp(kMaxMatch));
      }
    }
  }
  // Symbol counts, saturated: a code from saturated counts is still a
  // complete one.
  std::vector<UInt64> lit64(kLitLenSymbols, 0), dist64(kDistSymbols, 0);
  for (const Op& op : row) {
    lit64[op.symbol] += n;
    if (op.symbol > 256) dist64[0] += n;
  }
  lit64[256] = 1;
  auto narrow = [](const std::vector<UInt64>& wide) {
    std::vector<UInt32> out(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) out[i] = static_cast<UInt32>(std::min<UInt64>(wide[i], 0xFFFFFFFFu));
    return out;
  };
  const std::vector<UInt32> lit = narrow(lit64), dist = narrow(dist64);
  std::vector<Byte> lit_len(kLitLenSymbols), dist_len(kDistSymbols), cl_len(kCodeLengthSymbols);
  HuffmanLengths(lit.data(), lit.size(), 15, lit_len.data());
  HuffmanLengths(dist.data(), dist.size(), 15, dist_len.data());
  size_t hlit = kLitLenSymbols, hdist = kDistSymbols;
  while (hlit > 257 && lit_len[hlit - 1] == 0) --hlit;
  while (hdist > 1 && dist_len[hdist - 1] == 0) --hdist;
  std::vector<Byte> all(lit_len.begin(), lit_len.begin() + static_cast<std::ptrdiff_t>(hlit));
  all.insert(all.end(), dist_len.begin(), dist_len.begin() + static_cast<std::ptrdiff_t>(hdist));
  // The lengths with zero runs as symbols 17 (3 to 10) and 18 (11 to 138).
  std::vector<Op> cl_ops;
  std::vector<UInt32> cl(kCodeLengthSymbols, 0);
  for (size_t i = 0; i < all.size();) {
    size_t run = 1;
    while (all[i] == 0 && i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
    if (all[i] == 0 && run >= 11) {
      cl_ops.push_back({18, 7, static_cast<UInt16>(run - 11)});
    } else if (all[i] == 0 && run >= 3) {
      cl_ops.push_back({17, 3, static_cast<UInt16>(run - 3)});
    } else {
      run = 1;
      cl_ops.push_back({all[i], 0, 0});
    }
    ++cl[cl_ops.back().symbol];
    i += run;
  }
  HuffmanLengths(cl.data(), cl.size(), 7, cl_len.data());
  size_t hclen = kCodeLengthSymbols;
  while (hclen > 4 && cl_len[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  std::vector<UInt16> lit_code(kLitLenSymbols), dist_code(kDistSymbols), cl_code(kCodeLengthSymbols);
  CanonicalCodes(lit_len.data(), lit_len.size(), lit_code.data());
  CanonicalCodes(dist_len.data(), dist_len.size(), dist_code.data());
  CanonicalCodes(cl_len.data(), cl_len.size(), cl_code.data());
  sink.Put(0, 1);  // not the last block
  sink.Put(2, 2);  // dynamic Huffman codes
  sink.Put(static_cast<UInt32>(hlit - 257), 5);
  sink.Put(static_cast<UInt32>(hdist - 1), 5);
  sink.Put(static_cast<UInt32>(hclen - 4), 4);
  for (size_t i = 0; i < hclen; ++i) sink.Put(cl_len[kCodeLengthOrder[i]], 3);
  for (const Op& op : cl_ops) {
    sink.Put(cl_code[op.symbol], cl_len[op.symbol]);
    if (op.extra_bits != 0) sink.Put(op.extra, op.extra_bits);
  }
  // Every row is the same bits: made once, then appended 32 at a time.
  std::vector<UInt32> words;
  UInt64 acc = 0;
  unsigned bits = 0;
  auto put = [&](UInt32 value, unsigned count) {
    acc |= static_cast<UInt64>(value & ((UInt64{1} << count) - 1)) << bits;
    bits += count;
    if (bits >= 32) {
      words.push_back(static_cast<UInt32>(acc));
      acc >>= 32;
      bits -= 32;
    }
  };
  for (const Op& op : row) {
    put(lit_code[op.symbol], lit_len[op.symbol]);
    if (op.symbol > 256) {
      if (op.extra_bits != 0) put(op.extra, op.extra_bits);
      put(dist_code[0], dist_len[0]);
    }
  }
  const UInt32 tail = static_cast<UInt32>(acc);
  for (UInt32 r = 0; r < n; ++r) {
    for (const UInt32 w : words) sink.Put(w, 32);
    if (bits != 0) sink.Put(tail, bits);
  }
  sink.Put(lit_code[256], lit_len[256]);
  sink.Align();
}

// zlib's raw deflate over the rows it is handed, fully flushed after each
// hand-over: its output ends on a byte and never copies from before.
class ZlibRows {
 public:
  explicit ZlibRows(int level) {
    m_ok = deflateInit2(&m_z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ZEL_VERIFY_AT(m_ok, __LINE__, kSource, "DeflateFilteredRows", "Flate encoding failed");
  }
  ~ZlibRows() {
    if (m_ok) deflateEnd(&m_z);
  }
  ZlibRows(const ZlibRows&) = delete;
  ZlibRows& operator=(const ZlibRows&) = delete;

  void Add(const Byte* data, size_t size, std::vector<Byte>& out) {
    constexpr size_t kChunk = size_t{1} << 30;
    do {
      const size_t part = std::min(size, kChunk);
      m_z.next_in = const_cast<Byte*>(data);
      m_z.avail_in = static_cast<uInt>(part);
      data += part;
      size -= part;
      const int flush = size == 0 ? Z_FULL_FLUSH : Z_NO_FLUSH;
      do {
        const size_t room = std::max<size_t>(65536, part / 16);
        const size_t at = out.size();
        out.resize(at + room);
        m_z.next_out = out.data() + at;
        m_z.avail_out = static_cast<uInt>(room);
        const int ret = deflate(&m_z, flush);
        ZEL_VERIFY_AT(ret != Z_STREAM_ERROR, __LINE__, kSource, "DeflateFilteredRows", "Flate encoding failed");
        out.resize(at + room - m_z.avail_out);
      } while (m_z.avail_out == 0 || m_z.avail_in != 0);
    } while (size != 0);
  }

 private:
  z_stream m_z{};
  bool m_ok = false;
};

}  // namespace

bool IsBlankFilteredRow(const Byte* row, size_t row_bytes) noexcept {
  if (row_bytes <= 1) return true;
  return row[1] == 0 && (row_bytes == 2 || std::memcmp(row + 1, row + 2, row_bytes - 2) == 0);
}

namespace {

// The encoder over rows of which `blank(y)` tells the blank ones (a filter
// byte and zeros); `fill(from, to)` makes the bytes of rows [from, to)
// readable before they are handed to a general encoder.
template <class Blank, class Fill>
std::vector<Byte> DeflateRows(const Byte* data, size_t row_bytes, UInt32 rows, int level, const Blank& blank,
                              const Fill& fill) {
  level = level < 0 ? 6 : level > 9 ? 9 : level;
  // The runs of blank rows long enough to be written apart.
  std::vector<std::pair<UInt32, UInt32>> runs;  // first row, count
  UInt64 blank_rows = 0;
  for (UInt32 y = 0; y < rows;) {
    UInt32 n = 0;
    const Byte filter = data[size_t{y} * row_bytes];
    while (y + n < rows && data[(size_t{y} + n) * row_bytes] == filter && blank(y + n)) ++n;
    if (n >= kMinBlankRun) {
      runs.emplace_back(y, n);
      blank_rows += n;
    }
    y += std::max<UInt32>(n, 1);
  }
  // The whole-buffer encoder spends about as much on a blank row as on any
  // other, and zlib takes longer than it on the other rows (a sixth more
  // work at level 1 on text, twice at level 6): below two thirds of blank
  // rows the whole-buffer encoder is faster. (At level 1 a third of blank
  // rows would already make text strips about 8% smaller at a few percent
  // more work.)
  if (row_bytes == 0 || blank_rows * 3 < UInt64{rows} * 2) {
    fill(0, rows);
    return Filters::DeflateWhole(data, UInt64{row_bytes} * rows, level);
  }

  std::vector<Byte> out = {0x78, 0x9C};
  BitSink sink(out);
  ZlibRows others(level);
  UInt32 adler = 1;
  const auto rest = [&](UInt32 from, UInt32 to) {
    if (to <= from) return;
    fill(from, to);
    const Byte* p = data + size_t{from} * row_bytes;
    const size_t size = size_t{to - from} * row_bytes;
    others.Add(p, size, out);
    adler = static_cast<UInt32>(libdeflate_adler32(adler, p, size));
  };
  UInt32 done = 0;
  for (const auto& [first, n] : runs) {
    rest(done, first);
    const Byte filter = data[size_t{first} * row_bytes];
    WriteBlankBlock(sink, filter, row_bytes - 1, n);
    UInt64 a = adler & 0xFFFF, b = adler >> 16;
    const UInt64 zeros = (row_bytes - 1) % kAdlerBase;
    for (UInt32 r = 0; r < n; ++r) {
      a = (a + filter) % kAdlerBase;
      b = (b + a + zeros * a) % kAdlerBase;
    }
    adler = static_cast<UInt32>(a | (b << 16));
    done = first + n;
  }
  rest(done, rows);
  // The last block: fixed codes holding only the end-of-block code.
  sink.Put(1, 1);
  sink.Put(1, 2);
  sink.Put(0, 7);
  sink.Put(0, 6);  // to the byte
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(adler >> shift));
  return out;
}

}  // namespace

namespace {

// Whether the fastest level takes the zero-run encoder: for strips of
// paper, rules and text, mostly zeros after their row filter, it is
// several times faster than the whole-buffer encoder and no larger; the
// others (pictures, shading) stay with the latter, which is faster on them.
bool TakesZeroRuns(const Byte* data, size_t row_bytes, UInt32 rows, int level, const Byte* blank) noexcept {
  return level == 1 && UInt64{row_bytes} * rows < (UInt64{1} << 31) &&
         Filters::MostlyZeroRuns(data, row_bytes, rows, blank);
}

}  // namespace

std::vector<Byte> DeflateFilteredRows(const Byte* data, size_t row_bytes, UInt32 rows, int level) {
  if (level == 1) {
    // The blank rows found as the caller's flags would tell them, for the
    // same stream.
    std::vector<Byte> blank(rows);
    for (UInt32 y = 0; y < rows; ++y) blank[y] = IsBlankFilteredRow(data + size_t{y} * row_bytes, row_bytes);
    if (TakesZeroRuns(data, row_bytes, rows, level, blank.data()))
      return Filters::DeflateZeroRuns(data, row_bytes, rows, blank.data());
  }
  return DeflateRows(
      data, row_bytes, rows, level,
      [&](UInt32 y) { return IsBlankFilteredRow(data + size_t{y} * row_bytes, row_bytes); }, [](UInt32, UInt32) {});
}

std::vector<Byte> DeflateFilteredRows(Byte* data, size_t row_bytes, UInt32 rows, int level, const Byte* blank) {
  // The zero-run encoder fills in the zeros of blank rows only where it
  // reads them.
  if (TakesZeroRuns(data, row_bytes, rows, level, blank))
    return Filters::DeflateZeroRuns(data, row_bytes, rows, blank);
  return DeflateRows(
      data, row_bytes, rows, level, [&](UInt32 y) { return blank[y] != 0; },
      [&](UInt32 from, UInt32 to) {
        if (row_bytes < 2) return;
        for (UInt32 y = from; y < to; ++y)
          if (blank[y]) std::memset(data + size_t{y} * row_bytes + 1, 0, row_bytes - 1);
      });
}

}  // namespace PDF
}  // namespace zel
