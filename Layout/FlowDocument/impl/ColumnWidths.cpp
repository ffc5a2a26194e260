/*
 * Fits table columns to a width in 1/40 pt units and works out how much room a table has. Growing
 * and shrinking both end in DistributeWidth, which scales a run of columns and carries each
 * rounding error into the next column so the run still adds up. Shrinking first uses up what
 * columns can spare above their minimums, kind by kind, and only then cuts below them. The rest
 * caches computed widths between measuring passes and adjusts a table's room for cell padding,
 * outer borders, indent and spacing.
 */
#include "Layout/FlowDocument/impl/ColumnWidths.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableBorders.h"

namespace zel {
namespace Layout {

namespace {

bool Locked(const ColumnLocks& locks, std::size_t i) { return i < locks.size() && locks[i] != 0; }

double Carry(double v) {
  const double sign = v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
  return v - sign * std::floor(std::fabs(v) + 0.5);
}

// One proportional pass over the columns of a kind.
void ShrinkKindProportionally(Int32 kind, const std::vector<Int32>& kinds, const std::vector<Int64>& amounts,
                              Int64 target, Int64& sum, std::vector<Int32>& widths) {
  Int64 positive = 0;
  for (std::size_t i = 0; i < widths.size(); ++i)
    if (kinds[i] == kind && amounts[i] > 0) positive += amounts[i];
  // Nothing of this kind can shrink, and the division below needs a positive divisor.
  if (positive == 0) return;
  // The share of its spare width each column gives up. With sum 500, target 400 and amounts 150
  // and 50, k is 0.5 and the columns lose 75 and 25. The cap at 1 stops a kind from giving more
  // than it can spare, so sum may still exceed the target afterwards.
  const double k = std::clamp(static_cast<double>(sum - target) / static_cast<double>(positive), 0.0, 1.0);
  double carry = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (kinds[i] != kind) continue;
    const double v = static_cast<double>(amounts[i]) * k + carry;
    const Int32 d = RoundToInt32(v);
    widths[i] -= d;
    sum -= d;
    carry = v - d;
  }
}

}  // namespace

// Scales the unlocked columns of the run by target / current, so `current` must be the sum of
// their widths for them to end at `target`. When it is 0 there is no proportion to keep and equal
// shares are used: 100 over three empty columns gives 33, 34, 33, the carry moving the odd unit to
// the second.
void DistributeWidth(UInt32 first, UInt32 count, Int32 target, Int64 current, const ColumnLocks& locks,
                     std::vector<Int32>& widths) {
  if (count == 0) return;
  const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(first) + count, widths.size());
  double carry = 0;
  const double q = current != 0 ? static_cast<double>(target) / static_cast<double>(current) : 0.0;
  const double share = static_cast<double>(target) / count;
  for (std::size_t i = first; i < end; ++i) {
    if (Locked(locks, i)) continue;
    const double v = (current != 0 ? widths[i] * q : share) + carry;
    widths[i] = RoundToInt32(v);
    carry = Carry(v);
  }
}

// Only ever widens. Locked columns keep their width and the others take what is left: widths 100
// (locked), 50, 50 with target 300 become 100, 100, 100. Passing column kinds as locks leaves only
// kind 0 free to grow.
void GrowColumnsToWidth(UInt32 first, UInt32 count, Int32 target, const ColumnLocks& locks,
                        std::vector<Int32>& widths) {
  const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(first) + count, widths.size());
  Int64 s = 0, u = 0;
  bool any_unlocked = false;
  for (std::size_t i = first; i < end; ++i) {
    s += widths[i];
    if (!Locked(locks, i)) {
      u += widths[i];
      any_unlocked = true;
    }
  }
  if (target <= s) return;
  if (any_unlocked) {
    DistributeWidth(first, count, static_cast<Int32>(std::clamp<Int64>(target - (s - u), INT32_MIN, INT32_MAX)), u,
                    locks, widths);
  } else {
    // With every column locked the locks are dropped, as the target could not be reached
    // otherwise.
    DistributeWidth(first, count, target, s, ColumnLocks(), widths);
  }
}

void ShrinkColumnsToWidth(Int32 t1, Int32 t2, const std::vector<Int32>& minimums, const std::vector<Int32>& kinds,
                          const std::vector<SpanMinimum>& spans, std::vector<Int32>& widths) {
  const std::size_t n = widths.size();
  const Int64 target = t1 != 0 ? t1 : t2;
  std::vector<Int64> amounts(n);
  Int64 sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // What a column can lose before it reaches its own minimum.
    amounts[i] = static_cast<Int64>(widths[i]) - (i < minimums.size() ? minimums[i] : 0);
    sum += widths[i];
  }
  if (target >= sum) return;
  std::vector<Int32> kind_of(n, 0);
  for (std::size_t i = 0; i < n && i < kinds.size(); ++i) kind_of[i] = kinds[i];
  for (const SpanMinimum& m : spans) {
    const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(m.first) + m.span, n);
    Int64 a = 0, b = 0;
    for (std::size_t i = m.first; i < end; ++i) {
      a += amounts[i];
      b += widths[i];
    }
    // A spanning cell can need more than its columns' minimums add up to, so their allowances are
    // scaled down together. Two columns of 100 with minimums of 20 offer 160, but a span minimum
    // of 150 leaves only 50 to give, so each allowance drops from 80 to 25.
    if (b - m.minimum < a) {
      std::vector<Int32> scratch(n);
      for (std::size_t i = 0; i < n; ++i) scratch[i] = static_cast<Int32>(std::clamp<Int64>(amounts[i], INT32_MIN, INT32_MAX));
      DistributeWidth(m.first, m.span, static_cast<Int32>(std::clamp<Int64>(b - m.minimum, INT32_MIN, INT32_MAX)), a,
                      ColumnLocks(), scratch);
      for (std::size_t i = m.first; i < end; ++i) amounts[i] = scratch[i];
    }
  }
  // Automatic columns give way first, then fixed ones, and percentage columns last.
  ShrinkKindProportionally(0, kind_of, amounts, target, sum, widths);
  if (sum > target) ShrinkKindProportionally(2, kind_of, amounts, target, sum, widths);
  if (sum > target) {
    // Percent columns give up equal shares, down to their minimums.
    for (;;) {
      Int64 eligible = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (kind_of[i] == 1 && amounts[i] > 0) ++eligible;
      const Int64 excess = sum - target;
      if (eligible == 0 || excess <= 0) break;
      const Int64 q = excess / eligible, r = excess % eligible;
      Int64 running = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (kind_of[i] != 1 || amounts[i] <= 0) continue;
        // `running` passes on what a column could not give. With an excess of 100 and allowances
        // 30 and 200, the first column gives 30 and the second its own 50 plus the 20 left over.
        running += q + (static_cast<Int64>(i) < r ? 1 : 0);
        const Int64 d = std::min(running, amounts[i]);
        amounts[i] -= d;
        running -= d;
        widths[i] = static_cast<Int32>(widths[i] - d);
        sum -= d;
      }
      // Anything still running means the last eligible column is used up, so the next pass has
      // fewer columns and the loop ends.
      if (running <= 0) break;
    }
  }
  // The limit t2 wins over the minimums: all columns are scaled down in proportion. A t2 of 0
  // means no limit.
  if (t2 != 0 && t2 < sum) DistributeWidth(0, static_cast<UInt32>(n), t2, sum, ColumnLocks(), widths);
}

// Ordering by the column past the span lets a cell that ends earlier widen its last column before
// a cell reaching further subtracts that width from its own need.
bool CompareSpanEntries(const SpanWidthEntry& a, const SpanWidthEntry& b) noexcept {
  const UInt32 ea = a.first + a.span, eb = b.first + b.span;
  if (ea != eb) return ea < eb;
  return a.row < b.row;
}

// A result of 0 stands for no preferred width. Half of 4000 available units gives 2000.
Int32 PreferredTableWidth(Int32 available, const ColumnWidthRecord& preferred, UInt32 state_bits) noexcept {
  switch (preferred.kind) {
    case 1:
      if (state_bits & 0x800000) return available;
      return RoundToInt32(available * 0.025 * preferred.value / 100 * 40);
    case 2: return PointsToUnits(preferred.value);
    default: return 0;
  }
}

// Leaves `widths` untouched on a miss.
bool ColumnWidthCache::Load(UInt32 table_number, Int32 region_width, Int32 h_state, Int32 v_state,
                            std::vector<Int32>& widths) const {
  const auto it = m_entries.find(Key{table_number, region_width, h_state, v_state});
  if (it == m_entries.end()) return false;
  widths = it->second;
  return true;
}

// Widths are kept only while either state carries the measuring bit; a computation without it
// drops every entry of that table, whatever its region width or states.
void ColumnWidthCache::AfterComputation(UInt32 table_number, Int32 region_width, Int32 h_state, Int32 v_state,
                                        const std::vector<Int32>& widths) {
  if ((static_cast<UInt32>(h_state) | static_cast<UInt32>(v_state)) & kMeasuringPass) {
    m_entries[Key{table_number, region_width, h_state, v_state}] = widths;
    return;
  }
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (std::get<0>(it->first) == table_number) {
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

Int32 SafePadUnits(double points) {
  return std::isfinite(points) ? std::clamp<Int32>(PointsToUnits(points), 0, 0x3FFFFFFF) : 0;
}

// The padding comes from the cell in row 0 alone, and applies only at table nesting 1.
Int32 LegacyCellPad(const SimpleTable& table, PaginationContext& context, UInt32 column, UInt8 side) {
  if (!UsesLegacyTableGeometry(context) || context.TableNesting() != 1) return 0;
  if (table.NumRows() == 0 || column >= table.NumColumns()) return 0;
  const SimpleTableCell* cell = table.FindCell(column, 0);
  return cell != nullptr ? SafePadUnits(cell->GetInnerPadding(side)) : 0;
}

}  // namespace

bool UsesLegacyTableGeometry(const PaginationContext& context) {
  return context.DocumentMode() == 1 && context.Options().GetCompatibilityLevel() < kModernTableGeometryLevel;
}

Int32 LegacyLeftCellPad(const SimpleTable& table, PaginationContext& context) {
  return LegacyCellPad(table, context, 0, kLeft);
}

Int32 LegacyRightCellPad(const SimpleTable& table, PaginationContext& context) {
  // Without columns, NumColumns() - 1 would not name one.
  return table.NumColumns() == 0 ? 0 : LegacyCellPad(table, context, table.NumColumns() - 1, kRight);
}

// Legacy padding widens the room, while half of the first row's two outer borders narrows it:
// borders of 20 units each take 20. The borders are ignored when they would use up the whole
// width.
Int32 AvailableTableWidth(const SimpleTable& table, PaginationContext& context, Int32 region_width,
                          bool in_table_cell) {
  Int64 w = std::abs(Int64{region_width}) + LegacyRightCellPad(table, context) + LegacyLeftCellPad(table, context);
  if (context.DocumentMode() == 1 &&
      (in_table_cell || context.Options().GetCompatibilityLevel() >= kModernTableGeometryLevel) &&
      table.NumColumns() > 0 && table.NumRows() > 0) {
    const TableBorders borders = table.Borders();
    const Int64 h = (Int64{DrawnWidth(borders.ResolvedEdgeBorder(table.NumColumns() - 1, 0, kRight, false, true))} +
                     DrawnWidth(borders.ResolvedEdgeBorder(0, 0, kLeft, false, true))) /
                    2;
    if (h < w) w -= h;
  }
  return static_cast<Int32>(std::clamp<Int64>(w, 0, 0x3FFFFFFF));
}

// Negative when the padding exceeds the indent, which moves the table's start outwards.
Int32 TableSideInset(const SimpleTable& table, PaginationContext& context) {
  const double indent = table.GetTableStyle().GetIndent();
  const Int32 units = std::isfinite(indent) ? std::clamp<Int32>(PointsToUnits(indent), -0x3FFFFFFF, 0x3FFFFFFF) : 0;
  return units - LegacyLeftCellPad(table, context);
}

TableFrameCheck CheckTableFrame(Int32 spacing_units, Int32 side_inset, Int32 room_across, Int32 room_down,
                                bool forced_across, bool forced_down, bool test_across, bool test_down) {
  // The table's spacing on both sides is its extent on either axis; the
  // side inset counts across only, and by its size in the tolerance.
  const Int64 extent = 2 * Int64{std::max<Int32>(0, spacing_units)};
  FrameFitAxis across;
  across.extent_sum = extent;
  across.inset_sum = std::abs(Int64{side_inset});
  // The inset keeps its sign here, so a negative one adds room: 1000 across with spacing 10 and
  // inset -30 leaves 1010.
  across.room = Int64{room_across} - extent - side_inset;
  across.state_word = forced_across ? 0x1 : 0;
  FrameFitAxis down;
  down.extent_sum = extent;
  down.room = Int64{room_down} - extent;
  down.state_word = forced_down ? 0x1 : 0;
  const FrameFitResult fit = CheckFrameFit(across, down, (test_across ? 0x01u : 0u) | (test_down ? 0x0100u : 0u));
  TableFrameCheck check;
  check.fits = fit.fits;
  check.placed_oversize = (fit.flags & kResultPlacedOversize) != 0;
  // Positive when room is lacking, negative when some is left over.
  check.shortfall[0] = static_cast<Int32>(std::clamp<Int64>(-across.room, INT32_MIN, INT32_MAX));
  check.shortfall[1] = static_cast<Int32>(std::clamp<Int64>(-down.room, INT32_MIN, INT32_MAX));
  return check;
}

}  // namespace Layout
}  // namespace zel
