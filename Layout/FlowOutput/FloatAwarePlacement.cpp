#include "Layout/FlowOutput/FloatAwarePlacement.h"

#include <algorithm>
#include <cmath>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Util/BoxAlignment.h"

namespace zel {
namespace Layout {
namespace {

Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF));
}

// A sum of insets as the tolerance divides by it: 1 when not positive.
double InsetSum(Int64 v) { return v > 0 ? static_cast<double>(v) : 1.0; }

}  // namespace

Int32 FitCellBesideFloats(CellFitState& state, const CellFitQuery& q, FloatManagerServices& floats) {
  if (!q.placement_ok || state.done) {
    state.done = true;
    return 1;
  }
  const Int64 box_height =
      Int64{q.content_bottom} + static_cast<Int64>(std::nearbyint(q.spacing_points * 40.0)) - q.top_offset;
  // The box spans from -left offset over the cell width, and from the
  // current shift downwards over the box height, around the line origin.
  FloatInsets box;
  box.left = q.left_offset;
  box.right = Clamp32(Int64{q.cell_width} - q.left_offset);
  box.top = 0;
  box.bottom = Clamp32(box_height);
  Int64 top = q.origin_y;
  FreeSpanRange spans = floats.LineFreeSpans(q.origin_x, Clamp32(top), box);
  if (spans.empty()) {
    state.vertical_shift = 0;
    state.done = true;
    state.found_x_offset = state.base_x_offset + state.span_offset;
    return 1;
  }
  // Each round moves the box strictly down, and the available height ends
  // the search.
  for (;;) {
    const Int64 required = Int64{q.content_width} + state.found_x_offset - q.left_offset - q.right_offset;
    for (const FreeSpan& s : spans) {
      if (s.width >= required) {
        state.span_offset = Clamp32(Int64{s.start} - q.origin_x - q.left_offset);
        state.found_x_offset = Clamp32(Int64{state.found_x_offset} + state.span_offset);
        state.done = true;
        return 1;
      }
    }
    // Down to the next float edge at or below the box's top (past it when
    // the box stands on it).
    Int64 edge = top;
    if (q.float_edges == nullptr || !NextBoundary(*q.float_edges, floats.RasterScale(), 0, edge)) {
      state.vertical_shift = q.available_height;
      state.done = true;
      return 0;
    }
    if (edge <= top) edge = top + 1;
    state.vertical_shift = Clamp32(Int64{state.vertical_shift} + (edge - top));
    if (Int64{q.available_height} < Int64{state.vertical_shift} + q.top_offset + box_height) {
      state.done = true;
      return 0;
    }
    top = edge;
    spans = floats.LineFreeSpans(q.origin_x, Clamp32(top), box);
    if (spans.empty()) {
      state.done = true;
      state.found_x_offset = Clamp32(Int64{state.found_x_offset} + state.span_offset);
      return 1;
    }
  }
}

BoxOverflowDecision CheckBoxOverflow(Int32 dx, Int32 dy, UInt32 placement_flags, UInt32 element_flags,
                                     const FloatInsets& near, const FloatInsets& far) {
  BoxOverflowDecision d;
  const bool h_on = (placement_flags & 0xFF) != 0;
  const bool v_on = (placement_flags & 0xFF00) != 0;
  // Only a negative value is an overflow, on either axis.
  const bool h_over = dx != kNotMeasured && dx < 0;
  const bool v_over = dy != kNotMeasured && dy < 0;
  const Int64 h_near = Int64{near.left} + near.right;
  const Int64 v_near = Int64{near.top} + near.bottom;
  const bool h_counts = h_over && h_near > 0 && h_on;
  const bool v_counts = v_over && v_near > 0 && v_on;
  if (!h_counts && !v_counts) return d;
  const bool lenient = (element_flags & 0x201) != 0;
  bool h_tolerated = false, v_tolerated = false;
  if (h_over && h_on) {
    const double sum = InsetSum(h_near + far.left + far.right);
    h_tolerated = lenient || std::fabs(static_cast<double>(dx)) / sum < 0.01;
    if (h_tolerated) d.tolerated = true;
  }
  if (v_over && v_on) {
    const double sum = InsetSum(v_near + far.top + far.bottom);
    v_tolerated = lenient || std::fabs(static_cast<double>(dy)) / sum < 0.01;
    if (v_tolerated) d.tolerated = true;
  }
  const bool h_fine = !h_over || !h_on || h_tolerated;
  const bool v_fine = !v_over || !v_on || v_tolerated;
  if (h_fine && v_fine) return d;
  d.accepted = false;
  d.overflow_x = dx == kNotMeasured ? 0 : Clamp32(-Int64{dx});
  d.overflow_y = dy == kNotMeasured ? 0 : Clamp32(-Int64{dy});
  return d;
}

void WriteHighestTypeBit(Common::KeyValueSerializerBase& out, UInt64 type_bits) {
  out.PutInt32(1, HighestTypeBitNumber(type_bits));
}

Int32 HighestTypeBitNumber(UInt64 type_bits) noexcept {
  const UInt64 low = type_bits & ((UInt64{1} << 55) - 1);
  Int32 n = 0;
  for (Int32 bit = 0; bit < 55; ++bit) {
    if ((low >> bit) & 1) n = bit + 1;
  }
  return n;
}

}  // namespace Layout
}  // namespace zel
