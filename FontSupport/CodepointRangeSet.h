// Sets of Unicode code points as sorted ranges: what a font covers or what a
// font request needs. The text form lists ranges as "U+41-5B" (the number
// after the hyphen is the first code point past the range) joined by ",".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/StringRef.h"

namespace zel {

class iStringStream;
class UString;

namespace FontSupport {

// Covers start .. start + length - 1; a length of 0 covers nothing.
struct CodepointRange {
  UInt32 start = 0;
  UInt32 length = 0;

  UInt64 End() const noexcept { return UInt64{start} + length; }
  bool operator==(const CodepointRange& o) const noexcept {
    return start == o.start && length == o.length;
  }
};

class CodepointRangeSet {
 public:
  // Ranges read from texts never reach past the Unicode code space.
  static constexpr UInt32 kMaxCodePoint = 0x10FFFF;

  CodepointRangeSet() noexcept = default;
  CodepointRangeSet(const CodepointRangeSet& other);
  CodepointRangeSet(CodepointRangeSet&& other) noexcept;
  CodepointRangeSet& operator=(const CodepointRangeSet& other);
  CodepointRangeSet& operator=(CodepointRangeSet&& other) noexcept;
  CodepointRangeSet(std::initializer_list<CodepointRange> ranges);

  UInt32 Size() const noexcept { return m_ranges.Size(); }
  bool Empty() const noexcept { return m_ranges.Size() == 0; }
  UInt32 Capacity() const noexcept { return m_ranges.Capacity(); }
  const CodepointRange* Data() const noexcept { return m_ranges.Data(); }
  const CodepointRange* begin() const noexcept { return m_ranges.Data(); }
  const CodepointRange* end() const noexcept { return m_ranges.Data() + m_ranges.Size(); }
  const CodepointRange& operator[](UInt32 i) const noexcept { return m_ranges.Data()[i]; }
  std::span<const CodepointRange> Ranges() const noexcept { return {begin(), end()}; }

  void Clear() noexcept { m_ranges.SetCount(0); }
  void Reserve(UInt32 count);
  // Ranges as 8-byte records (start, length, machine order); a trailing
  // partial record is ignored.
  void AssignBytes(const void* bytes, UInt32 byte_count);
  void Swap(CodepointRangeSet& other) noexcept;

  // Every non-empty set holds the ignorable code points.
  bool Contains(UInt32 code) const noexcept;
  // The range that holds `code`, or null; ignorable code points are looked
  // up like any other.
  const CodepointRange* RangeOf(UInt32 code) const noexcept;
  // Whether every range of `other` lies inside one range of this set.
  bool Covers(const CodepointRangeSet& other) const noexcept;
  // The number of code points (modulo 2^32).
  UInt32 Count() const noexcept;
  // First code point in the low half, last covered one in the high half.
  UInt64 Span() const noexcept;
  static bool IsIgnorable(UInt32 code) noexcept;

  // Appends a range, merging it into the last one when they touch or overlap.
  void PushBackMerged(CodepointRange r);
  // Appends the runs of an ascending code list; code point 0 is skipped.
  void AppendCodes(std::span<const UInt32> sorted_codes);
  void AssignCodes(std::span<const UInt32> sorted_codes);
  // Appends ranges as they are.
  void AppendRanges(std::span<const CodepointRange> ranges);

  // One range from "U+41", "U+41-5B" or "-5"; (0, 0) when it does not read.
  // Inverted ranges read as (0, 0); ranges are cut at U+10FFFF.
  static CodepointRange ParseRange(StringRef text);
  // The prefix and the range's text; nothing at all for an empty range.
  static void WriteRange(const CodepointRange& r, StringRef prefix, iStringStream& out);

  // A comma-separated list of ranges, sorted but not merged.
  static CodepointRangeSet Parse(StringRef text);
  std::string ToString() const;

  // This becomes the union of both sets, merged.
  void Union(const CodepointRangeSet& other);
  // Adds the code points of a UTF-8 text (ignorable ones excepted).
  void AddText(StringRef utf8);
  void AddText(const char* utf8);
  void AddText(const UString& text);
  void AddCodes(std::span<const UInt32> codes);
  // Whether every code point of a UTF-8 text is contained; bad UTF-8 gives false.
  bool CoversText(StringRef utf8) const;
  std::vector<UInt32> ToCodeList() const;
  // The code points of a that b does not contain.
  static CodepointRangeSet Difference(const CodepointRangeSet& a, const CodepointRangeSet& b);
  UString ToUString() const;

  bool operator<(const CodepointRangeSet& other) const noexcept { return Compare(other) < 0; }
  bool operator==(const CodepointRangeSet& other) const noexcept;
  bool operator!=(const CodepointRangeSet& other) const noexcept { return !(*this == other); }
  int Compare(const CodepointRangeSet& other) const noexcept;

 private:
  void Append(CodepointRange r);
  CodepointRange& Last() noexcept { return m_ranges.Data()[m_ranges.Size() - 1]; }

  AlignedBufferStorage<CodepointRange> m_ranges;
};

}  // namespace FontSupport
}  // namespace zel
