#include "Layout/FlowDocument/impl/PositionalPrototypes.h"

namespace zel {
namespace Layout {

UInt32 PositionsOf(UInt32 c, UInt32 r, UInt32 columns, UInt32 rows, UInt32 enabled) noexcept {
  const bool F = r == 0, L = static_cast<UInt64>(r) + 1 == rows;
  const bool FC = c == 0, LC = static_cast<UInt64>(c) + 1 == columns;
  auto on = [enabled](UInt32 i) { return (enabled >> i) & 1u; };
  UInt32 p = 0;
  auto add = [&p](UInt32 i, bool has) {
    if (has) p |= 1u << i;
  };
  add(kTopLeftCell, F && FC);
  add(kTopRightCell, F && LC);
  add(kBottomLeftCell, L && FC);
  add(kBottomRightCell, L && LC);
  add(kFirstRow, F);
  add(kLastRow, L && !F);
  add(kFirstColumn, FC);
  add(kLastColumn, LC && !FC);
  if (!((F && on(kFirstRow)) || (L && on(kLastRow)))) {
    const UInt32 parity = (r & 1u) ^ on(kFirstRow);
    add(kEvenRowBand, on(kEvenRowBand) && parity == 1);
    add(kOddRowBand, on(kOddRowBand) && parity == 0);
  }
  if (!((FC && on(kFirstColumn)) || (LC && on(kLastColumn)))) {
    const UInt32 parity = (c & 1u) ^ on(kFirstColumn);
    add(kEvenColumnBand, on(kEvenColumnBand) && parity == 1);
    add(kOddColumnBand, on(kOddColumnBand) && parity == 0);
  }
  add(kInnerCell, !F && !L && !FC && !LC);
  return p;
}

Int32 ChoosePrototypeSource(UInt32 positions, bool own, UInt32 have) noexcept {
  if (own) return -1;
  Int32 first = -1;
  for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i) {
    if (!((positions >> i) & 1u)) continue;
    if (first < 0) first = static_cast<Int32>(i);
    if ((have >> i) & 1u) return static_cast<Int32>(i);
  }
  return first;
}

}  // namespace Layout
}  // namespace zel
