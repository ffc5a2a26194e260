#include "Layout/FlowDocument/impl/ColumnMeasurement.h"

#include <algorithm>
#include <cmath>

namespace zel {
namespace Layout {

namespace {

constexpr double kLimit = 0x3FFFFFFF;

Int32 Nearest(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= kLimit) return static_cast<Int32>(kLimit);
  if (v <= -kLimit) return static_cast<Int32>(-kLimit);
  return static_cast<Int32>(std::nearbyint(v));
}

Int32 Clamp(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -static_cast<Int64>(kLimit), static_cast<Int64>(kLimit)));
}

}  // namespace

Int32 SpecWidthUnits(const ColumnWidthRecord& spec, Int32 table_width) {
  switch (spec.kind) {
    case kColumnPercent: return Nearest(table_width * 0.025 * spec.value / 100.0 * 40.0);
    case kColumnFixed: return Nearest(spec.value * 40.0);
    default: return 0;
  }
}

std::vector<Int32> ColumnWidthsFromSpecs(Int32 table_width, const std::vector<ColumnWidthRecord>& specs,
                                       const std::vector<double>& default_widths, std::vector<SpanWidthEntry> spans,
                                       bool keep, bool scale) {
  const size_t n = specs.size();
  std::vector<Int32> widths(n, 0);
  for (size_t c = 0; c < n; ++c) {
    if (specs[c].kind != kColumnAuto) {
      widths[c] = SpecWidthUnits(specs[c], table_width);
    } else {
      widths[c] = Nearest((c < default_widths.size() ? default_widths[c] : 0.0) * 40.0);
    }
  }
  std::stable_sort(spans.begin(), spans.end(), CompareSpanEntries);
  for (const SpanWidthEntry& e : spans) {
    if (e.span == 0 || e.first >= n) continue;
    const size_t end = std::min<size_t>(n, static_cast<size_t>(e.first) + e.span);
    Int64 b = SpecWidthUnits(e.width, table_width);
    bool ignored = false;
    for (size_t c = e.first; c < end; ++c) {
      b -= widths[c];
      if (keep && e.span > 1 && widths[c] == 0 && specs[c].kind == kColumnAuto) ignored = true;
    }
    if (ignored) b = 0;
    if (b > 0) widths[end - 1] = Clamp(Int64{widths[end - 1]} + b);
  }
  if (keep || !scale || n == 0) return widths;
  Int64 sum = 0;
  for (Int32 w : widths) sum += w;
  if (sum != 0) {
    const double factor = static_cast<double>(table_width) / static_cast<double>(sum);
    double carry = 0;
    for (Int32& w : widths) {
      const double running = factor * w + carry;
      w = Nearest(running);
      carry = running - w;
    }
  } else {
    for (size_t j = 0; j < n; ++j) {
      const double before = static_cast<double>(j) * table_width / static_cast<double>(n);
      const double after = static_cast<double>(j + 1) * table_width / static_cast<double>(n);
      widths[j] = Nearest(after) - Nearest(before);
    }
  }
  return widths;
}

void MeasureSingleColumnCells(const std::vector<ColumnWidthRecord>& specs, bool table_has_width,
                              const std::vector<MeasuredCell>& cells, std::vector<Int32>& minimum,
                              std::vector<Int32>& maximum) {
  minimum.resize(specs.size(), 0);
  maximum.resize(specs.size(), 0);
  for (const MeasuredCell& cell : cells) {
    if (cell.span != 1 || cell.column >= specs.size()) continue;
    const ColumnWidthRecord& spec = specs[cell.column];
    Int32& lo = minimum[cell.column];
    Int32& hi = maximum[cell.column];
    if (spec.kind == kColumnAuto || (spec.kind == kColumnPercent && !table_has_width))
      hi = std::max(hi, cell.max_width);
    Int32 u;
    if (spec.kind != kColumnFixed) {
      u = cell.no_wrap ? cell.max_width : cell.min_width;
    } else {
      u = cell.min_width;
      if (cell.no_wrap) u = std::max(u, Nearest(spec.value * 40.0));
    }
    lo = std::max(lo, u);
    hi = std::max(hi, u);
  }
}

Int32 MeasuredCellWidth(Int32 content_width, Int32 widest_float, bool first, bool last, double cell_spacing,
                        double border_left, double border_right, double start, double& allowance) {
  const Int64 e = std::max(content_width, widest_float);
  allowance = start + border_left + border_right;
  const double factor = first && last ? 2.0 : (first || last) ? 1.5 : 1.0;
  const Int64 spacing = Nearest(cell_spacing * factor * 40.0);
  const Int64 borders = Nearest(allowance * 40.0);
  return Clamp(spacing + e + borders);
}

}  // namespace Layout
}  // namespace zel
