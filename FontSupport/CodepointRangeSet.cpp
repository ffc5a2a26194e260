#include "FontSupport/CodepointRangeSet.h"

#include <algorithm>
#include <cstring>

#include "Common/HashTableProbing.h"
#include "Common/StackBackedStorage.h"
#include "Common/StringPrintf.h"
#include "Common/StringStream.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace zel::FontSupport {

namespace {

// One past the last code point that sets built from code lists expand to.
constexpr UInt64 kCodeSpaceEnd = UInt64{CodepointRangeSet::kMaxCodePoint} + 1;

// Expanding untrusted ranges never goes past the Unicode code space.
UInt32 ClampedEnd(const CodepointRange& r) noexcept {
  return static_cast<UInt32>(std::min(r.End(), kCodeSpaceEnd));
}

// Reads the hexadecimal number left after dropping the leading characters of `drop`.
bool ReadHex(StringRef text, StringRef drop, UInt32& out) {
  const StringRef digits = text.TrimLeft(drop);
  if (digits.empty()) return false;
  return digits.ToUIntFromHex(out);
}

using CodeSet = HashTableProbing<UInt32, Byte>;

// The distinct keys of a scratch set, ascending.
std::vector<UInt32> SortedKeys(const CodeSet& set) {
  std::vector<UInt32> codes;
  codes.reserve(set.GetKeyCount());
  set.ForEach([&](UInt32 key, Byte) { codes.push_back(key); });
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace

CodepointRangeSet::CodepointRangeSet(const CodepointRangeSet& other) {
  AppendRanges(other.Ranges());
}

CodepointRangeSet::CodepointRangeSet(CodepointRangeSet&& other) noexcept
    : m_ranges(std::move(other.m_ranges)) {}

CodepointRangeSet& CodepointRangeSet::operator=(const CodepointRangeSet& other) {
  if (this != &other) {
    Clear();
    AppendRanges(other.Ranges());
  }
  return *this;
}

CodepointRangeSet& CodepointRangeSet::operator=(CodepointRangeSet&& other) noexcept {
  if (this != &other) m_ranges = std::move(other.m_ranges);
  return *this;
}

CodepointRangeSet::CodepointRangeSet(std::initializer_list<CodepointRange> ranges) {
  AppendRanges(std::span<const CodepointRange>(ranges.begin(), ranges.size()));
}

void CodepointRangeSet::Reserve(UInt32 count) {
  m_ranges.EnsureCapacity(count);
}

void CodepointRangeSet::AssignBytes(const void* bytes, UInt32 byte_count) {
  const UInt32 n = byte_count / sizeof(CodepointRange);
  Clear();
  if (n == 0) return;
  Reserve(n);
  std::memcpy(m_ranges.Data(), bytes, size_t{n} * sizeof(CodepointRange));
  m_ranges.SetCount(n);
}

void CodepointRangeSet::Swap(CodepointRangeSet& other) noexcept {
  std::swap(m_ranges, other.m_ranges);
}

void CodepointRangeSet::Append(CodepointRange r) {
  m_ranges.PushBack(r);
}

bool CodepointRangeSet::IsIgnorable(UInt32 code) noexcept {
  return code < 0x20 || code == 0xFEFF || code == 0x200B || code == 0xF8FF;
}

bool CodepointRangeSet::Contains(UInt32 code) const noexcept {
  if (Size() == 0) return false;
  if (IsIgnorable(code)) return true;
  return RangeOf(code) != nullptr;
}

const CodepointRange* CodepointRangeSet::RangeOf(UInt32 code) const noexcept {
  const UInt32 n = Size();
  if (n == 0) return nullptr;
  const CodepointRange* r = Data();
  // First range whose start is at least `code`, passing over empty ones at it.
  const CodepointRange* it = std::lower_bound(
      r, r + n, code, [](const CodepointRange& a, UInt32 c) { return a.start < c; });
  while (it != r + n && it->start == code && it->length == 0) ++it;
  if (it != r + n && it->start == code) return it;
  if (it == r) return nullptr;
  const CodepointRange* prev = it - 1;
  return code >= prev->start && UInt64{code} < prev->End() ? prev : nullptr;
}

bool CodepointRangeSet::Covers(const CodepointRangeSet& other) const noexcept {
  if (other.Empty()) return true;
  if (Empty()) return false;
  const CodepointRange* mine = begin();
  const CodepointRange* mine_end = end();
  for (const CodepointRange& r : other) {
    while (mine != mine_end && mine->End() <= r.start) ++mine;
    if (mine == mine_end) return false;
    if (mine->start > r.start || mine->End() < r.End()) return false;
  }
  return true;
}

UInt32 CodepointRangeSet::Count() const noexcept {
  UInt32 sum = 0;
  for (const CodepointRange& r : *this) sum += r.length;
  return sum;
}

UInt64 CodepointRangeSet::Span() const noexcept {
  if (Empty()) return 0;
  const CodepointRange& first = (*this)[0];
  const CodepointRange& last = (*this)[Size() - 1];
  const UInt32 last_code = last.start + last.length - 1;
  return UInt64{first.start} | (UInt64{last_code} << 32);
}

void CodepointRangeSet::PushBackMerged(CodepointRange r) {
  if (r.length == 0) {
    Append(r);
    return;
  }
  if (Empty()) {
    Append(r);
    return;
  }
  CodepointRange& last = Last();
  if (last.length == 0) {
    last = r;
  } else if (UInt64{r.start} == last.End()) {
    last.length += r.length;
  } else if (r.start >= last.start && UInt64{r.start} < last.End()) {
    const UInt64 end = std::max(last.End(), r.End());
    last.length = static_cast<UInt32>(end - last.start);
  } else {
    Append(r);
  }
}

void CodepointRangeSet::AppendCodes(std::span<const UInt32> sorted_codes) {
  Append(CodepointRange{0, 0});
  UInt32 previous = 0;
  for (UInt32 c : sorted_codes) {
    if (c == previous) continue;
    previous = c;
    CodepointRange& last = Last();
    if (last.length == 0) {
      last = CodepointRange{c, 1};
    } else if (UInt64{c} == last.End()) {
      ++last.length;
    } else {
      Append(CodepointRange{c, 1});
    }
  }
}

void CodepointRangeSet::AssignCodes(std::span<const UInt32> sorted_codes) {
  Clear();
  if (sorted_codes.empty()) return;
  AppendCodes(sorted_codes);
}

void CodepointRangeSet::AppendRanges(std::span<const CodepointRange> ranges) {
  if (ranges.empty()) return;
  const UInt32 old = Size();
  const UInt64 needed = UInt64{old} + ranges.size();
  Reserve(needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(needed));
  std::memcpy(m_ranges.Data() + old, ranges.data(), ranges.size() * sizeof(CodepointRange));
  m_ranges.SetCount(static_cast<UInt32>(needed));
}

CodepointRange CodepointRangeSet::ParseRange(StringRef text) {
  const StringPair parts = text.SplitAtChar('-');
  const StringRef start_part = parts.first;
  const StringRef end_part = text.Contains('-') ? parts.second : StringRef();

  UInt32 start = 0;
  bool ok = true;
  if (!start_part.empty()) {
    ok = ReadHex(start_part, " +U0", start) || ReadHex(start_part, " +U", start);
  }
  UInt64 end = UInt64{start} + 1;
  if (ok && !end_part.empty()) {
    UInt32 value = 0;
    ok = ReadHex(end_part, " +U0", value);
    end = value;
  }
  // Inverted and out-of-range ranges come only from broken data: they read
  // as nothing, and the rest is cut at the end of the code space.
  if (!ok || end < start || start > kMaxCodePoint) return CodepointRange{};
  end = std::min(end, kCodeSpaceEnd);
  return CodepointRange{start, static_cast<UInt32>(end - start)};
}

void CodepointRangeSet::WriteRange(const CodepointRange& r, StringRef prefix, iStringStream& out) {
  if (r.length == 0) return;
  char buf[40];
  int n = 0;
  if (r.length == 1) {
    n = std::snprintf(buf, sizeof buf, "U+%X", r.start);
  } else {
    n = std::snprintf(buf, sizeof buf, "U+%X-%llX", r.start,
                      static_cast<unsigned long long>(r.End()));
  }
  const UInt32 total = prefix.size() + static_cast<UInt32>(n);
  BufferSpan span = out.Grow(total);
  if (!prefix.empty()) std::memcpy(span.data, prefix.Data(), prefix.size());
  std::memcpy(span.data + prefix.size(), buf, static_cast<size_t>(n));
}

CodepointRangeSet CodepointRangeSet::Parse(StringRef text) {
  CodepointRangeSet set;
  if (text.empty()) return set;
  set.Reserve(text.CountChar(',') + 1);
  StringRef rest = text;
  for (;;) {
    const UInt32 comma = rest.FindChar(',');
    const StringRef item = comma == StringRef::npos ? rest : rest.SubStr(0, comma);
    set.Append(ParseRange(item));
    if (comma == StringRef::npos) break;
    rest.RemovePrefix(comma + 1);
  }
  std::sort(set.m_ranges.Data(), set.m_ranges.Data() + set.Size(),
            [](const CodepointRange& a, const CodepointRange& b) {
              return a.start != b.start ? a.start < b.start : a.length < b.length;
            });
  return set;
}

std::string CodepointRangeSet::ToString() const {
  FlexStringStream<128> out;
  bool first = true;
  for (const CodepointRange& r : *this) {
    if (r.length == 0) continue;
    WriteRange(r, first ? StringRef() : StringRef(","), out);
    first = false;
  }
  return out.View().ToStdString();
}

void CodepointRangeSet::Union(const CodepointRangeSet& other) {
  if (other.Empty()) return;
  if (Empty()) {
    AppendRanges(other.Ranges());
    return;
  }
  CodepointRangeSet merged;
  merged.Reserve(Size() + other.Size());
  const CodepointRange* a = begin();
  const CodepointRange* a_end = end();
  const CodepointRange* b = other.begin();
  const CodepointRange* b_end = other.end();
  while (a != a_end && b != b_end) {
    if (b->start <= a->start) {
      merged.PushBackMerged(*b++);
    } else {
      merged.PushBackMerged(*a++);
    }
  }
  while (a != a_end) merged.PushBackMerged(*a++);
  while (b != b_end) merged.PushBackMerged(*b++);
  Swap(merged);
}

void CodepointRangeSet::AddText(StringRef utf8) {
  if (utf8.empty()) return;
  CodeSet seen;
  seen.Rehash(Size() + utf8.size());
  for (const CodepointRange& r : *this) {
    for (UInt32 c = r.start, e = ClampedEnd(r); c < e; ++c) seen.FindOrInsert(c);
  }
  StringRef rest = utf8;
  while (!rest.empty()) {
    UInt32 c = 0;
    if (rest.PopCodePoint(c) == 0) break;  // a cut-off final character
    if (!IsIgnorable(c)) seen.FindOrInsert(c);
  }
  AssignCodes(SortedKeys(seen));
}

void CodepointRangeSet::AddText(const char* utf8) {
  AddText(StringRef(utf8 ? utf8 : ""));
}

void CodepointRangeSet::AddText(const UString& text) {
  AddText(StringRef(text.ConvertToUtf8()));
}

void CodepointRangeSet::AddCodes(std::span<const UInt32> codes) {
  bool all_present = true;
  for (UInt32 c : codes) {
    if (c > 31 && !Contains(c)) {
      all_present = false;
      break;
    }
  }
  if (all_present) return;
  CodeSet seen;
  seen.Rehash(Size() + static_cast<UInt32>(codes.size()));
  for (UInt32 c : codes) {
    if (!IsIgnorable(c) && c <= kMaxCodePoint) seen.FindOrInsert(c);
  }
  CodepointRangeSet added;
  added.AssignCodes(SortedKeys(seen));
  Union(added);
}

bool CodepointRangeSet::CoversText(StringRef utf8) const {
  if (utf8.empty()) return true;
  if (utf8.size() > 512) {
    CodepointRangeSet needed;
    try {
      needed.AddText(utf8);
    } catch (const Uni::UnicodeException&) {
      return false;
    }
    return Covers(needed);
  }
  StringRef rest = utf8;
  while (!rest.empty()) {
    UInt32 c = 0;
    try {
      if (rest.PopCodePoint(c) == 0) return false;
    } catch (const Uni::UnicodeException&) {
      return false;
    }
    if (!Contains(c)) return false;
  }
  return true;
}

std::vector<UInt32> CodepointRangeSet::ToCodeList() const {
  UInt64 total = 0;
  for (const CodepointRange& r : *this) {
    if (r.start < ClampedEnd(r)) total += ClampedEnd(r) - r.start;
  }
  std::vector<UInt32> codes;
  codes.reserve(static_cast<size_t>(total));
  for (const CodepointRange& r : *this) {
    for (UInt32 c = r.start, e = ClampedEnd(r); c < e; ++c) codes.push_back(c);
  }
  return codes;
}

CodepointRangeSet CodepointRangeSet::Difference(const CodepointRangeSet& a,
                                                const CodepointRangeSet& b) {
  std::vector<UInt32> codes = a.ToCodeList();
  codes.erase(std::remove_if(codes.begin(), codes.end(), [&](UInt32 c) { return b.Contains(c); }),
              codes.end());
  CodepointRangeSet out;
  out.AssignCodes(codes);
  return out;
}

UString CodepointRangeSet::ToUString() const {
  const std::vector<UInt32> codes = ToCodeList();
  return UString(codes.data(), static_cast<int>(codes.size()));
}

bool CodepointRangeSet::operator==(const CodepointRangeSet& other) const noexcept {
  return Size() == other.Size() &&
         (Size() == 0 || std::memcmp(Data(), other.Data(), Size() * sizeof(CodepointRange)) == 0);
}

int CodepointRangeSet::Compare(const CodepointRangeSet& other) const noexcept {
  const UInt32 n = std::min(Size(), other.Size());
  for (UInt32 i = 0; i < n; ++i) {
    const CodepointRange& x = (*this)[i];
    const CodepointRange& y = other[i];
    if (x.start != y.start) return x.start < y.start ? -1 : 1;
    if (x.length != y.length) return x.length < y.length ? -1 : 1;
  }
  if (Size() == other.Size()) return 0;
  return Size() < other.Size() ? -1 : 1;
}

}  // namespace zel::FontSupport
