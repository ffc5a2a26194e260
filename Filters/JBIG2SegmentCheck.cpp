#include "Filters/JBIG2SegmentCheck.h"

#include <array>
#include <map>
#include <vector>

namespace zel {
namespace Filters {

namespace {

UInt32 Get16(const Byte* p) { return UInt32(p[0]) << 8 | p[1]; }
UInt32 Get32(const Byte* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

// Wrapping 32-bit sums, as the decoder's int32 arithmetic behaves.
Int32 Add32(Int32 a, UInt32 b) { return static_cast<Int32>(static_cast<UInt32>(a) + b); }
Int32 Sub32(Int32 a, UInt32 b) { return static_cast<Int32>(static_cast<UInt32>(a) - b); }

// The bits of one segment's data, most significant first, positioned as
// the decoder positions its Huffman reader: a byte offset of the current
// 32-bit word and 0 to 31 bits into it. Past the end every bit is 0, and
// advancing wraps as the decoder's size_t offset does.
class BitReader {
 public:
  BitReader(const Byte* data, std::size_t size) : m_data(data), m_size(size) {}

  UInt32 Bit() {
    UInt32 bit = 0;
    if (m_offset < m_size) {
      const std::size_t at = m_offset + (m_bits >> 3);
      if (at < m_size) bit = (m_data[at] >> (7 - (m_bits & 7))) & 1u;
    }
    if (++m_bits == 32) {
      m_offset += 4;
      m_bits = 0;
    }
    return bit;
  }
  UInt32 Bits(unsigned n) {
    UInt32 v = 0;
    while (n-- > 0) v = v << 1 | Bit();
    return v;
  }
  // On to the next byte boundary.
  void Align() {
    m_bits = (m_bits + 7) & ~7u;
    Carry();
  }
  // Past `bytes` bytes from a byte boundary.
  void Advance(std::size_t bytes) {
    m_offset += bytes & ~std::size_t(3);
    m_bits += static_cast<unsigned>(bytes & 3) * 8;
    Carry();
  }

 private:
  void Carry() {
    if (m_bits >= 32) {
      m_offset += 4;
      m_bits -= 32;
    }
  }

  const Byte* m_data;
  std::size_t m_size;
  std::size_t m_offset = 0;
  unsigned m_bits = 0;
};

enum class LineKind { kValue, kLower, kOob };

// One line of a Huffman table: values low.. (low + 2^range - 1) behind a
// prefix of `prefix` bits; a lower-range line counts down from low, and a
// prefix length of 0 has no code.
struct HuffmanLine {
  unsigned prefix;
  unsigned range;
  Int32 low;
  LineKind kind;
};

// A Huffman table with its prefix codes assigned as the standard assigns
// them (by length, then in line order).
class HuffmanTable {
 public:
  // The decoder reads prefixes of up to 16 bits.
  static constexpr unsigned kMaxPrefix = 16;

  enum class Read { kValue, kOob, kNoCode };

  // False when the lines cannot be given codes (more of one length than
  // fit, or a prefix longer than the decoder reads).
  bool Build(std::vector<HuffmanLine> lines) {
    m_lines = std::move(lines);
    std::array<UInt32, kMaxPrefix + 1> count{};
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
      const unsigned len = m_lines[i].prefix;
      if (len == 0) continue;
      if (len > kMaxPrefix) return false;
      ++count[len];
      m_by_length[len].push_back(i);
    }
    UInt32 first = 0;
    for (unsigned len = 1; len <= kMaxPrefix; ++len) {
      first = (first + count[len - 1]) << 1;
      m_first[len] = first;
      if (UInt64(first) + count[len] > (UInt64(1) << len)) return false;
    }
    return true;
  }

  Read Decode(BitReader& bits, Int32& value) const {
    UInt32 code = 0;
    for (unsigned len = 1; len <= kMaxPrefix; ++len) {
      code = code << 1 | bits.Bit();
      const auto& lines = m_by_length[len];
      if (code < m_first[len] || code - m_first[len] >= lines.size()) continue;
      const HuffmanLine& line = m_lines[lines[code - m_first[len]]];
      if (line.kind == LineKind::kOob) return Read::kOob;
      const UInt32 offset = bits.Bits(line.range);
      value = line.kind == LineKind::kLower ? Sub32(line.low, offset) : Add32(line.low, offset);
      return Read::kValue;
    }
    return Read::kNoCode;
  }

 private:
  std::vector<HuffmanLine> m_lines;
  std::array<std::vector<std::size_t>, kMaxPrefix + 1> m_by_length;
  std::array<UInt32, kMaxPrefix + 1> m_first{};
};

// The standard tables the symbol dictionaries use (ITU-T T.88 Annex B):
// the lines of each table, then its lower-range, upper-range and
// out-of-band lines where it has them.
using V = LineKind;
const std::vector<HuffmanLine> kTableB1 = {
    {1, 4, 0, V::kValue}, {2, 8, 16, V::kValue}, {3, 16, 272, V::kValue}, {3, 32, 65808, V::kValue}};
const std::vector<HuffmanLine> kTableB2 = {
    {1, 0, 0, V::kValue}, {2, 0, 1, V::kValue},   {3, 0, 2, V::kValue}, {4, 3, 3, V::kValue},
    {5, 6, 11, V::kValue}, {6, 32, 75, V::kValue}, {6, 0, 0, V::kOob}};
const std::vector<HuffmanLine> kTableB3 = {
    {8, 8, -256, V::kValue}, {1, 0, 0, V::kValue},    {2, 0, 1, V::kValue},
    {3, 0, 2, V::kValue},    {4, 3, 3, V::kValue},    {5, 6, 11, V::kValue},
    {8, 32, -257, V::kLower}, {7, 32, 75, V::kValue}, {6, 0, 0, V::kOob}};
const std::vector<HuffmanLine> kTableB4 = {{1, 0, 1, V::kValue}, {2, 0, 2, V::kValue},
                                           {3, 0, 3, V::kValue}, {4, 3, 4, V::kValue},
                                           {5, 6, 12, V::kValue}, {5, 32, 76, V::kValue}};
const std::vector<HuffmanLine> kTableB5 = {
    {7, 8, -255, V::kValue}, {1, 0, 1, V::kValue},  {2, 0, 2, V::kValue},     {3, 0, 3, V::kValue},
    {4, 3, 4, V::kValue},    {5, 6, 12, V::kValue}, {7, 32, -256, V::kLower}, {6, 32, 76, V::kValue}};
const std::vector<HuffmanLine> kTableB15 = {
    {7, 4, -24, V::kValue}, {6, 2, -8, V::kValue},   {5, 1, -4, V::kValue},   {4, 0, -2, V::kValue},
    {3, 0, -1, V::kValue},  {1, 0, 0, V::kValue},    {3, 0, 1, V::kValue},    {4, 0, 2, V::kValue},
    {5, 1, 3, V::kValue},   {6, 2, 5, V::kValue},    {7, 4, 9, V::kValue},    {7, 32, -25, V::kLower},
    {7, 32, 25, V::kValue}};

HuffmanTable Standard(const std::vector<HuffmanLine>& lines) {
  HuffmanTable t;
  t.Build(lines);
  return t;
}

// Reads the bits of a table segment's line fields (the decoder's reader
// of table segments, which wants one bit more than a field needs).
struct FieldReader {
  const Byte* data;
  UInt64 bit_length;
  UInt64 at = 0;
  bool Read(unsigned n, UInt32& v) {
    if (at + n >= bit_length) return false;
    v = 0;
    for (unsigned i = 0; i < n; ++i, ++at) v = v << 1 | ((data[at >> 3] >> (7 - (at & 7))) & 1u);
    return true;
  }
};

// A table segment's lines (7.4.13); false when the segment is not one the
// decoder takes, or its value ranges overrun 32 bits.
bool ParseTableSegment(const Byte* data, std::size_t size, HuffmanTable& table) {
  if (size < 10) return false;
  const bool has_oob = data[0] & 1;
  const unsigned prefix_bits = ((data[0] >> 1) & 7) + 1;
  const unsigned range_bits = ((data[0] >> 4) & 7) + 1;
  const Int32 low = static_cast<Int32>(Get32(data + 1));
  const Int32 high = static_cast<Int32>(Get32(data + 5));
  if (low >= high) return false;
  FieldReader fields{data + 9, UInt64(size - 9) * 8};
  std::vector<HuffmanLine> lines;
  Int32 cur = low;
  UInt32 prefix = 0, range = 0;
  while (cur < high) {
    if (!fields.Read(prefix_bits, prefix) || !fields.Read(range_bits, range) || range > 31) return false;
    lines.push_back({prefix, range, cur, V::kValue});
    cur = Add32(cur, UInt32(1) << range);
  }
  if (!fields.Read(prefix_bits, prefix)) return false;
  lines.push_back({prefix, 32, Sub32(low, 1), V::kLower});
  if (!fields.Read(prefix_bits, prefix)) return false;
  lines.push_back({prefix, 32, high, V::kValue});
  if (has_oob) {
    if (!fields.Read(prefix_bits, prefix)) return false;
    lines.push_back({prefix, 0, 0, V::kOob});
  }
  return table.Build(std::move(lines));
}

// What later segments need of an earlier one.
struct SegmentInfo {
  unsigned type = 0;
  UInt32 exported = 0;     // symbol dictionary: symbols it exports
  bool table_ok = false;   // table segment: its lines are usable
  HuffmanTable table;
};

struct Segment {
  UInt32 number;
  unsigned type;
  std::vector<UInt32> referred;
  const Byte* data;
  std::size_t size;
};

enum class Verdict { kFits, kTooMany };

class Walker {
 public:
  bool Walk(const Byte* p, std::size_t size);

 private:
  Verdict Check(const Segment& s);
  Verdict CheckTextRegion(const Segment& s);
  Verdict CheckSymbolDictionary(const Segment& s, SegmentInfo& info);
  Verdict WalkAggregateSymbols(const Segment& s, UInt32 flags, UInt32 new_symbols, const Byte* data,
                               std::size_t size);
  const SegmentInfo* Find(UInt32 number) const {
    const auto it = m_seen.find(number);
    return it == m_seen.end() ? nullptr : &it->second;
  }
  // The index-th table segment among those `s` refers to, found as the
  // decoder finds it (the latest segment of each number); null when none.
  const SegmentInfo* ReferredTable(const Segment& s, unsigned index) const;

  std::map<UInt32, SegmentInfo> m_seen;
  HuffmanTable m_b1 = Standard(kTableB1), m_b2 = Standard(kTableB2), m_b3 = Standard(kTableB3),
               m_b4 = Standard(kTableB4), m_b5 = Standard(kTableB5), m_b15 = Standard(kTableB15);
};

bool Walker::Walk(const Byte* p, std::size_t size) {
  std::size_t at = 0;
  // Segment headers and data follow one another (7.2).
  while (size - at >= 11) {
    const Byte* h = p + at;
    const std::size_t left = size - at;
    Segment s;
    s.number = Get32(h);
    const Byte flags = h[4];
    s.type = flags & 0x3F;
    UInt32 count = 0;
    std::size_t offset = 0;
    if ((h[5] & 0xE0) == 0xE0) {
      count = Get32(h + 5) & 0x1FFFFFFF;
      offset = 9 + (std::size_t(count) + 1) / 8;
    } else {
      count = h[5] >> 5;
      offset = 6;
    }
    const std::size_t ref_size = s.number <= 256 ? 1 : s.number <= 65536 ? 2 : 4;
    const std::size_t page_size = (flags & 0x40) ? 4 : 1;
    if (UInt64(offset) + UInt64(count) * ref_size + page_size + 4 > left)
      return true;  // the decoder waits for more data: nothing further is decoded
    for (UInt32 i = 0; i < count; ++i, offset += ref_size)
      s.referred.push_back(ref_size == 1 ? h[offset] : ref_size == 2 ? Get16(h + offset) : Get32(h + offset));
    offset += page_size;
    UInt64 length = Get32(h + offset);
    offset += 4;
    at += offset;
    const Byte* data = p + at;
    const std::size_t have = size - at;
    if (length == 0xFFFFFFFF && s.type == 38) {
      // An immediate generic region of unknown length ends after its end
      // marker and the row count behind it.
      if (have < 20) return true;
      const Byte m0 = (data[17] & 1) ? 0x00 : 0xFF, m1 = (data[17] & 1) ? 0x00 : 0xAC;
      std::size_t q = 18;
      while (q + 1 < have && (data[q] != m0 || data[q + 1] != m1)) ++q;
      if (q + 1 >= have || have - q - 2 < 4) return true;
      length = q + 2 + 4;
    } else if (length > have) {
      return true;
    }
    s.data = data;
    s.size = static_cast<std::size_t>(length);
    if (Check(s) == Verdict::kTooMany) return false;
    at += s.size;
  }
  return true;
}

Verdict Walker::Check(const Segment& s) {
  SegmentInfo info;
  info.type = s.type;
  Verdict verdict = Verdict::kFits;
  switch (s.type) {
    case 0:
      verdict = CheckSymbolDictionary(s, info);
      break;
    case 4:
    case 6:
    case 7:
      verdict = CheckTextRegion(s);
      break;
    case 53:
      info.table_ok = ParseTableSegment(s.data, s.size, info.table);
      break;
    default:
      break;
  }
  m_seen[s.number] = std::move(info);
  return verdict;
}

// A Huffman-coded text region (7.4.4) spends at least one bit on every
// instance it claims.
Verdict Walker::CheckTextRegion(const Segment& s) {
  std::size_t offset = 17;
  if (s.size < offset + 2) return Verdict::kFits;
  const UInt32 flags = Get16(s.data + offset);
  offset += 2;
  const bool huffman = flags & 1;
  if (huffman) offset += 2;
  if ((flags & 2) && !(flags & 0x8000)) offset += 4;
  if (s.size < offset + 4) return Verdict::kFits;
  const UInt32 instances = Get32(s.data + offset);
  offset += 4;
  if (huffman && instances > UInt64(s.size - offset) * 8) return Verdict::kTooMany;
  return Verdict::kFits;
}

// A symbol dictionary's fixed part (7.4.3.1): its flags, the symbols it
// exports and defines, and where its coded data begins.
struct DictionaryHeader {
  UInt32 flags = 0;
  UInt32 exported = 0;
  UInt32 new_symbols = 0;
  std::size_t data_at = 0;
};

bool ReadDictionaryHeader(const Segment& s, DictionaryHeader& d) {
  if (s.size < 10) return false;
  d.flags = Get16(s.data);
  std::size_t offset = 2;
  if (!(d.flags & 1)) offset += ((d.flags >> 10) & 3) == 0 ? 8 : 2;  // generic-region AT pixels
  if ((d.flags & 2) && !(d.flags & 0x1000)) offset += 4;             // refinement AT pixels
  if (offset + 8 > s.size) return false;
  d.exported = Get32(s.data + offset);
  d.new_symbols = Get32(s.data + offset + 4);
  d.data_at = offset + 8;
  return true;
}

// In Huffman coding every new symbol spends at least one bit (its width
// difference); with aggregate coding the walk goes on to the symbols'
// instance counts and height classes.
Verdict Walker::CheckSymbolDictionary(const Segment& s, SegmentInfo& info) {
  DictionaryHeader d;
  if (!ReadDictionaryHeader(s, d)) return Verdict::kFits;
  info.exported = d.exported;
  // Arithmetic coding bounds nothing by bits; a dictionary that says it
  // reuses coding contexts is refused by the decoder.
  if (!(d.flags & 1) || (d.flags & 0x0100)) return Verdict::kFits;
  const std::size_t size = s.size - d.data_at;
  if (d.new_symbols > UInt64(size) * 8) return Verdict::kTooMany;
  if (!(d.flags & 2)) return Verdict::kFits;
  return WalkAggregateSymbols(s, d.flags, d.new_symbols, s.data + d.data_at, size);
}

const SegmentInfo* Walker::ReferredTable(const Segment& s, unsigned index) const {
  unsigned k = 0;
  for (const UInt32 number : s.referred) {
    const SegmentInfo* r = Find(number);
    if (r == nullptr || r->type != 53) continue;
    if (k++ == index) return r;
  }
  return nullptr;
}

// Reads the height classes of a Huffman-coded dictionary of refined and
// aggregate symbols with the decoder's reader, up to each symbol's count
// of instances. The decoder reads an aggregate's instances as a text
// region over the dictionary's data, apart from this reader (which goes
// on behind the count); a refinement's bitmap is skipped by its size.
// Every instance and every height class costs at least a bit, so a count
// above the data's bits is refused. Where the decoder gives up on its own
// (a missing table, an out-of-band count, an impossible width) the walk
// stops and lets it.
Verdict Walker::WalkAggregateSymbols(const Segment& s, UInt32 flags, UInt32 new_symbols, const Byte* data,
                                     std::size_t size) {
  const UInt32 dh_kind = (flags >> 2) & 3, dw_kind = (flags >> 4) & 3;
  if (dh_kind == 2 || dw_kind == 2) return Verdict::kFits;
  unsigned next_user = 0;
  bool missing = false, unusable = false;
  const auto pick = [&](bool user, const HuffmanTable* standard) -> const HuffmanTable* {
    if (!user) return standard;
    const SegmentInfo* t = ReferredTable(s, next_user++);
    if (t == nullptr) missing = true;
    else if (!t->table_ok) unusable = true;
    return t != nullptr && t->table_ok ? &t->table : nullptr;
  };
  const HuffmanTable* dh = pick(dh_kind == 3, dh_kind == 0 ? &m_b4 : &m_b5);
  const HuffmanTable* dw = pick(dw_kind == 3, dw_kind == 0 ? &m_b2 : &m_b3);
  pick(flags & 0x40, &m_b1);  // the collective bitmap's size: unused here, but it takes its table
  const HuffmanTable* agg = pick(flags & 0x80, &m_b1);
  if (missing) return Verdict::kFits;
  if (unusable) return Verdict::kTooMany;

  UInt64 in_symbols = 0;
  for (const UInt32 number : s.referred) {
    const SegmentInfo* r = Find(number);
    if (r != nullptr && r->type == 0) in_symbols += r->exported;
  }
  unsigned id_bits = 0;
  while (id_bits < 32 && (UInt64(1) << id_bits) < in_symbols + new_symbols) ++id_bits;

  const UInt64 bits = UInt64(size) * 8;
  BitReader r(data, size);
  UInt32 decoded = 0, height = 0;
  UInt64 classes = 0;
  while (decoded < new_symbols) {
    Int32 dh_value = 0;
    if (dh->Decode(r, dh_value) != HuffmanTable::Read::kValue) return Verdict::kFits;
    if (++classes > bits) return Verdict::kTooMany;
    height += static_cast<UInt32>(dh_value);
    if (static_cast<Int32>(height) < 0) return Verdict::kFits;
    UInt32 width = 0, total = 0;
    for (;;) {
      Int32 dw_value = 0;
      const HuffmanTable::Read read = dw->Decode(r, dw_value);
      if (read == HuffmanTable::Read::kNoCode) return Verdict::kFits;
      if (read == HuffmanTable::Read::kOob || decoded >= new_symbols) break;
      const UInt32 magnitude = dw_value < 0 ? 0u - static_cast<UInt32>(dw_value) : static_cast<UInt32>(dw_value);
      if (dw_value < 0 && width < magnitude) return Verdict::kFits;
      if (dw_value > 0 && magnitude > 0xFFFFFFFFu - width) return Verdict::kFits;
      width += static_cast<UInt32>(dw_value);
      if (width > 0xFFFFFFFFu - total) return Verdict::kFits;
      total += width;
      Int32 instances = 0;
      if (agg->Decode(r, instances) != HuffmanTable::Read::kValue || instances <= 0) return Verdict::kFits;
      if (instances > 1) {
        if (UInt64(instances) > bits) return Verdict::kTooMany;
      } else {
        // One refinement: the reference symbol, its offset, the size of
        // the refinement data, which is then skipped from the next byte.
        if (id_bits == 0) return Verdict::kFits;
        const UInt32 id = r.Bits(id_bits);
        Int32 dx = 0, dy = 0, bitmap_size = 0;
        if (m_b15.Decode(r, dx) != HuffmanTable::Read::kValue || m_b15.Decode(r, dy) != HuffmanTable::Read::kValue ||
            m_b1.Decode(r, bitmap_size) != HuffmanTable::Read::kValue)
          return Verdict::kFits;
        r.Align();
        if (id >= in_symbols + decoded || width == 0 || height == 0) return Verdict::kFits;
        if (bitmap_size == 0) {
          const UInt64 stride = ((UInt64(width) - 1) >> 3) + 1;
          bitmap_size = static_cast<Int32>(static_cast<UInt32>(stride * height));
        }
        r.Advance(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bitmap_size)));
      }
      ++decoded;
    }
  }
  return Verdict::kFits;
}

}  // namespace

bool JBIG2CountsFitTheirData(const Byte* data, std::size_t size) {
  Walker walker;
  return walker.Walk(data, size);
}

}  // namespace Filters
}  // namespace zel
