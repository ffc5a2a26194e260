/*
 * Answers code lookups straight from a table of 32-bit words, without copying it.
 * CreateCompiledCMap finds the name's record by binary search, checks the offsets it holds and
 * keeps spans into the table, so the table must stay in place as long as the CMap does. Lookup
 * searches the keys of one code length; reading a code, mapping to a CID and mapping to Unicode
 * build on it and turn to the used CMap when no length matches.
 */
#include "PDF/Font/CMapCompiled.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/BuiltinData.h"

// The table's bytes, placed in the program image by the build.
extern "C" const unsigned char zel_compiled_cmaps_data[];
extern "C" const zel::UInt32 zel_compiled_cmaps_size;

ZEL_REGISTER_BUILTIN_DATA(zel::PDF::Fnt::kBuiltinCompiledCMaps, zel_compiled_cmaps_data, zel_compiled_cmaps_size);

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr UInt32 kMagic = 0x314D435A;  // "ZCM1"
// Four header words (flags, used name, sequence offset and count), then an offset and a count for
// each of eight key arrays.
constexpr UInt32 kRecordWords = 4 + 16;
static_assert(sizeof(CompiledCMap::Entry) == 8, "an entry is two table words");
// How many compiled CMaps may be under construction inside one another
// through their used CMaps; the table's own chains are one link long.
constexpr int kMaxUsedDepth = 8;
thread_local int t_used_depth = 0;

// The table as 32-bit words; every access is checked against its size.
class TableWords {
 public:
  explicit TableWords(StringRef table)
      : m_words(reinterpret_cast<const UInt32*>(table.Data())), m_count(table.size() / 4) {}
  // The sum is taken in 64 bits, so a large offset and count from the table cannot wrap round and
  // pass.
  bool Has(UInt64 index, UInt64 count = 1) const noexcept { return index + count <= m_count; }
  UInt32 At(UInt64 index) const noexcept { return m_words[index]; }
  const UInt32* Ptr(UInt64 index) const noexcept { return m_words + index; }
  // A NUL-terminated text at a byte offset, or null when it runs off the end.
  const char* Text(UInt32 offset) const noexcept {
    if (offset % 4 != 0 || !Has(offset / 4)) return nullptr;
    const char* start = reinterpret_cast<const char*>(m_words) + offset;
    const void* nul = std::memchr(start, 0, m_count * 4 - offset);
    return nul ? start : nullptr;
  }

 private:
  const UInt32* m_words;
  UInt64 m_count;
};

bool IsEndMarker(std::span<const Int32> values, Int32 last) { return values.size() == 1 && last == -1; }

// The last value moved by `delta`, unless it is the end marker -1; kept
// inside the 32-bit range.
Int32 ShiftLast(Int32 last, Int64 delta) {
  if (last == -1) return last;
  Int64 r = static_cast<Int64>(last) + delta;
  if (r > 0x7FFFFFFF) r = 0x7FFFFFFF;
  if (r < -0x7FFFFFFFLL - 1) r = -0x7FFFFFFFLL - 1;
  return static_cast<Int32>(r);
}

// A code point above the BMP as its UTF-16 pair packed into 32 bits, the
// form in which four-byte codes are stored.
UInt32 PackSupplementary(UInt32 code) {
  // For example, 0x20000 gives v = 0x10000 and the packed pair 0xD840DC00.
  if (code < 0x10000 || code > 0x10FFFF) return code;
  const UInt32 v = code - 0x10000;
  return ((0xD800 | (v >> 10)) << 16) | (0xDC00 | (v & 0x3FF));
}

// Counts down in the destructor, so the depth is restored also when CMap::Create throws.
class UsedDepth {
 public:
  UsedDepth() { ++t_used_depth; }
  ~UsedDepth() { --t_used_depth; }
  UsedDepth(const UsedDepth&) = delete;
  UsedDepth& operator=(const UsedDepth&) = delete;
};

}  // namespace

std::span<const CompiledCMap::Entry> CompiledCMap::Keys(Int32 length, bool ranges) const noexcept {
  if (length < 1 || length > 4) return {};
  return m_keys[2 * (length - 1) + (ranges ? 1 : 0)];
}

std::span<const Int32> CompiledCMap::Values(const Entry& entry) const noexcept {
  // A value stored in place is returned as a span over the entry itself, so the entry must lie in
  // the table and not be a temporary copy. Lower values are references: -2 is sequence 0, -5 is
  // sequence 3.
  if (entry.value >= -1) return std::span<const Int32>(&entry.value, 1);
  const UInt64 index = static_cast<UInt64>(-2 - static_cast<Int64>(entry.value));
  if (index >= m_sequences.size() / 2) return {};
  const UInt32 offset = m_sequences[2 * index];
  const UInt32 count = m_sequences[2 * index + 1];
  TableWords words(m_table);
  if (offset % 4 != 0 || count == 0 || !words.Has(offset / 4, count)) return {};
  return std::span<const Int32>(reinterpret_cast<const Int32*>(words.Ptr(offset / 4)), count);
}

// A single code wins over a range. A range is two keys, its low code with the values and its high
// code with -1, so the first key not below the code is either the code itself or the end of the
// range around it. With 0x20 -> 1 and 0x7E -> -1, code 0x41 lands on 0x7E, steps back to 0x20 and
// gives 1 + 0x21 = 34.
bool CompiledCMap::Lookup(UInt32 code, Int32 length, Found& found) const {
  const auto by_code = [](const Entry& e, UInt32 c) { return e.code < c; };
  const std::span<const Entry> single = Keys(length, false);
  auto s = std::lower_bound(single.begin(), single.end(), code, by_code);
  if (s != single.end() && s->code == code) {
    found.values = Values(*s);
    if (found.values.empty()) return false;
    found.last = found.values.back();
    return true;
  }
  const std::span<const Entry> ranges = Keys(length, true);
  auto k = std::lower_bound(ranges.begin(), ranges.end(), code, by_code);
  if (k == ranges.end()) return false;
  const std::span<const Int32> kv = Values(*k);
  if (kv.empty()) return false;
  if (IsEndMarker(kv, kv.back())) {
    if (k == ranges.begin()) return false;
    const Entry& start = *(k - 1);
    found.values = Values(start);
    if (found.values.empty() || IsEndMarker(found.values, found.values.back())) return false;
    found.last = ShiftLast(found.values.back(), static_cast<Int64>(code) - static_cast<Int64>(start.code));
    return true;
  }
  // The key found opens a range, so a smaller code lies in the gap before it.
  if (k->code != code) return false;
  found.values = kv;
  found.last = kv.back();
  return true;
}

bool CompiledCMap::LookupAnyLength(UInt32 code, Found& found) const {
  // ReadCharCode reports a surrogate pair as its code point, while the keys hold the packed pair.
  const UInt32 key = PackSupplementary(code);
  for (Int32 n = 1; n <= 4; ++n)
    if (Lookup(key, n, found)) return true;
  return false;
}

Int32 CompiledCMap::ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const {
  Found found;
  return ReadMatchedCode(bytes, length, code, cid, m_used.get(), [&](UInt32 c, Int32 n, Int32& out) {
    if (!Lookup(c, n, found)) return false;
    // A range moves just the last value, so the first of a longer sequence is the stored one.
    out = found.values.size() == 1 ? found.last : found.values.front();
    return true;
  });
}

Int32 CompiledCMap::MapToCID(UInt32 code) const {
  Found found;
  if (LookupAnyLength(code, found)) return found.values.size() == 1 ? found.last : found.values.front();
  return m_used ? m_used->MapToCID(code) : 0;
}

bool CompiledCMap::MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const {
  if (capacity <= 0) return false;
  Found found;
  if (LookupAnyLength(code, found)) {
    count = static_cast<Int32>(found.values.size());
    const Int32 n = count < capacity ? count : capacity;
    // When capacity cuts the sequence short, i + 1 does not reach count and the units are copied
    // as stored.
    for (Int32 i = 0; i < n; ++i)
      units[i] = static_cast<Unicode>(i + 1 == count ? found.last : found.values[static_cast<size_t>(i)]);
    return true;
  }
  if (m_used) return m_used->MapToUnicode(code, units, capacity, count);
  units[0] = 0xFFFD;
  count = 1;
  return false;
}

std::unique_ptr<CMap> CreateCompiledCMap(StringRef table, const char* name) {
  // Eight bytes hold the magic and the count; the alignment is needed because the words are read
  // through UInt32 pointers.
  if (!name || table.size() < 8 || reinterpret_cast<std::uintptr_t>(table.Data()) % 4 != 0) return nullptr;
  const TableWords words(table);
  if (words.At(0) != kMagic) return nullptr;
  const UInt32 count = words.At(1);
  if (!words.Has(2, UInt64{count} * 2)) return nullptr;
  // The directory is sorted by name bytes.
  UInt32 lo = 0, hi = count;
  const char* found_name = nullptr;
  UInt32 record = 0;
  while (lo < hi) {
    const UInt32 mid = lo + (hi - lo) / 2;
    const char* entry_name = words.Text(words.At(2 + UInt64{mid} * 2));
    if (!entry_name) return nullptr;
    const int cmp = std::strcmp(entry_name, name);
    if (cmp == 0) {
      found_name = entry_name;
      record = words.At(3 + UInt64{mid} * 2);
      break;
    }
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (!found_name || record % 4 != 0 || !words.Has(record / 4, kRecordWords)) return nullptr;

  std::unique_ptr<CompiledCMap> cmap(new CompiledCMap());
  cmap->m_table = table;
  // The name kept is the table's own text, since the caller's string may not outlive the CMap.
  cmap->m_name = found_name;
  const UInt64 r = record / 4;
  const UInt32 flags = words.At(r);
  const UInt32 used_name = words.At(r + 1);
  const UInt32 seq_offset = words.At(r + 2);
  const UInt32 seq_count = words.At(r + 3);
  if (seq_offset % 4 != 0 || !words.Has(seq_offset / 4, UInt64{seq_count} * 2)) return nullptr;
  cmap->m_sequences = std::span<const UInt32>(words.Ptr(seq_offset / 4), size_t{seq_count} * 2);
  // The pairs come in the order Keys expects; n counts entries of two words, hence the doubling.
  for (UInt64 k = 0; k < 8; ++k) {
    const UInt32 offset = words.At(r + 4 + 2 * k);
    const UInt32 n = words.At(r + 5 + 2 * k);
    if (offset % 4 != 0 || !words.Has(offset / 4, UInt64{n} * 2)) return nullptr;
    cmap->m_keys[k] = std::span<const CompiledCMap::Entry>(
        reinterpret_cast<const CompiledCMap::Entry*>(words.Ptr(offset / 4)), n);
  }
  cmap->m_single_byte = (flags & 1) != 0;
  cmap->m_horizontal = (flags & 2) != 0;
  // Offset 0 holds the magic number, so it is free to mean that no CMap is used.
  if (used_name != 0) {
    const char* used = words.Text(used_name);
    if (!used) return nullptr;
    // Past the limit the CMap is built without its used one, which ends a chain that would loop.
    if (t_used_depth < kMaxUsedDepth) {
      UsedDepth depth;
      try {
        cmap->m_used = CMap::Create(used);
      } catch (const Common::Exception&) {
        // A used CMap that cannot be found leaves this one as it is.
      }
    }
    // The used CMap may read the codes this one lacks, so both must be single-byte for the flag to
    // stay.
    if (cmap->m_used && !cmap->m_used->IsSingleByte()) cmap->m_single_byte = false;
  }
  return cmap;
}

std::unique_ptr<CMap> CreateCompiledCMap(const char* name) {
  const StringRef table = Common::BuiltinData::Find(StringRef(kBuiltinCompiledCMaps));
  // Null sends CreateFromName on to the resource document.
  if (table.empty()) return nullptr;
  return CreateCompiledCMap(table, name);
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
