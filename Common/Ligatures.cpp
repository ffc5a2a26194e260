#include "Common/Ligatures.h"

#include <algorithm>

#include "Common/LigatureTables.h"

namespace zel {

namespace {

using LigatureTables::Entry;

// The entry of `unit` in a table sorted by unit, or null.
template <UInt32 N>
const Entry* FindEntry(const Entry (&table)[N], UInt16 unit) noexcept {
  const Entry* it = std::lower_bound(table, table + N, unit,
                                     [](const Entry& e, UInt16 u) { return e.unit < u; });
  return it != table + N && it->unit == unit ? it : nullptr;
}

UStringRef ViewOf(const Entry& e) noexcept {
  return UStringRef(LigatureTables::kPool + e.offset, e.length);
}

// Orders a composition entry against a sequence: by length, then by units.
int CompareSequence(const Entry& e, const UInt16* units, UInt32 count) noexcept {
  if (e.length != count) return e.length < count ? -1 : 1;
  const UInt16* seq = LigatureTables::kPool + e.offset;
  for (UInt32 i = 0; i < count; ++i)
    if (seq[i] != units[i]) return seq[i] < units[i] ? -1 : 1;
  return 0;
}

constexpr UInt32 kLongestDecomposition = 18;

}  // namespace

UStringRef DecomposeLigatureOrForm(const UInt16* unit, Int32 flags) noexcept {
  if ((flags & kDecomposeLigatures) != 0) {
    if (const Entry* e = FindEntry(LigatureTables::kLigatures, *unit)) return ViewOf(*e);
  }
  if ((flags & kDecomposePresentationForms) != 0) {
    if (const Entry* e = FindEntry(LigatureTables::kForms, *unit)) return ViewOf(*e);
  }
  return UStringRef(unit, 1);
}

UInt16 ComposeLigature(const UInt16* units, UInt32 count) noexcept {
  if (units == nullptr || count < 2 || count > kLongestDecomposition) return 0;
  const Entry* begin = LigatureTables::kCompose;
  const Entry* end = begin + LigatureTables::kComposeCount;
  // The table is sorted by sequence and then by unit, so the first entry
  // not below the sequence is its lowest ligature when it matches.
  const Entry* it = std::lower_bound(begin, end, 0, [&](const Entry& e, int) {
    return CompareSequence(e, units, count) < 0;
  });
  return it != end && CompareSequence(*it, units, count) == 0 ? it->unit : 0;
}

}  // namespace zel
