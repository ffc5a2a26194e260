/*
 * Turns measured line sizes into layout results: grid heights, slant offsets, free intervals
 * beside floats, break hints, gap counts and decoration strokes. The free functions keep nothing
 * between calls; only SpaceStatistics carries counters from one span to the next, so its spans
 * must arrive in line order. FreeLineRanges yields the lists that RangesStillMatch compares once a
 * line's final height is known. Sums that could leave 32 bits are mostly formed in Int64 and
 * clamped by Sat on the way out, so extreme input sticks at a limit instead of wrapping.
 */
#include "Layout/FlowDocument/impl/LineGeometry.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"

namespace zel {
namespace Layout {

namespace {
constexpr double kPi = 3.14159265358979323846;
Int32 Sat(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -2147483647 - 1, 2147483647)); }
}  // namespace

GridLineHeight SnapLineToGrid(Int32 natural, double value_points, Int32 multiple) noexcept {
  GridLineHeight out;
  out.height = natural;
  const Int32 pitch = PointsToUnits(value_points);
  if (pitch <= 0) return out;
  const Int64 r = std::max<Int32>(natural, 0);
  // Rounds up to whole pitches. With a pitch of 480, a height of 501 gives 980 / 480 = 2 pitches,
  // or 960; of the 459 extra, 229 goes above and 230 below, so the odd unit lands below and the
  // parts still add up.
  Int64 count = (r + pitch - 1) / pitch;
  count = std::max<Int64>(count, multiple);
  const Int64 h = count * pitch;
  const Int64 extra = std::max<Int64>(0, h - r);
  out.height = Sat(h);
  out.add_above = Sat(extra / 2);
  out.add_below = Sat(extra - extra / 2);
  return out;
}

Int32 GridAdjustedEndIndent(Int32 extent, Int32 start_indent, Int32 end_indent, double spacing,
                            double font_size) noexcept {
  const Int32 pitch = PointsToUnits(spacing + font_size);
  if (pitch <= 0) return end_indent;
  const Int64 usable = static_cast<Int64>(extent) - end_indent - start_indent;
  Int64 rest = usable % pitch;
  // The remainder takes the sign of a negative usable width; adding the pitch brings it into
  // 0..pitch-1, so the end indent never shrinks. A usable width of 10000 at pitch 480 leaves 400,
  // which the indent absorbs.
  if (rest < 0) rest += pitch;
  return Sat(static_cast<Int64>(end_indent) + rest);
}

RotatedLine LineRotation(double angle, Int32 width, Int32 ascent, Int32 descent) noexcept {
  RotatedLine out;
  if (!std::isfinite(angle)) return out;
  // Adding half a turn before fmod and removing it afterwards centres the angle on zero: 270
  // degrees gives 1.25, then 0.25, then -0.25 turns, which is -90 degrees and is clamped to -89.9.
  double turns = std::fmod(angle / 360.0 + 0.5, 1.0);
  if (turns < 0) turns += 1.0;
  double a = (turns - 0.5) * 2 * kPi;
  const double limit = kMaxLineAngleDegrees * kPi / 180.0;
  a = std::clamp(a, -limit, limit);
  out.radians = a;
  const double w = width;
  out.growth = RoundToInt32(w / std::cos(a) - w);
  // Both branches yield the cotangent of the angle's size, so dividing by it multiplies by the
  // tangent and the offsets ignore the sign of the slant. At 45 degrees an ascent of 400 gives an
  // offset of 400.
  const double divisor = a < 0 ? std::tan(a + kPi / 2) : std::tan(kPi / 2 - a);
  if (divisor != 0 && std::isfinite(divisor)) {
    out.offset1 = RoundToInt32(ascent / divisor);
    out.offset2 = RoundToInt32(descent / divisor);
  }
  return out;
}

std::vector<LineRange> FreeLineRanges(Int32 line_start, Int32 line_extent, Int32 first_offset,
                                      std::vector<std::pair<Int32, Int32>> blocked) {
  std::vector<LineRange> out;
  if (blocked.empty()) return out;
  // The sweep below only moves right, so the blocked intervals must come in order of their start.
  std::sort(blocked.begin(), blocked.end());
  Int64 edge_left = line_start;
  if (first_offset < 0) edge_left += first_offset;
  const Int64 edge_right = static_cast<Int64>(line_start) + std::max(0, line_extent);
  Int64 cursor = edge_left;
  auto add = [&](Int64 a, Int64 b) {
    a = std::max(a, edge_left);
    b = std::min(b, edge_right);
    if (b - a >= kMinLineRange) out.push_back(LineRange{Sat(a), Sat(b - a)});
  };
  for (const auto& b : blocked) {
    if (b.second <= cursor) continue;
    add(cursor, b.first);
    // Taking the larger end lets overlapping or nested intervals act as one; the cursor never
    // moves back into blocked space.
    cursor = std::max<Int64>(cursor, b.second);
  }
  add(cursor, edge_right);
  // A positive first-line offset is taken from the first intervals.
  Int64 g = std::max(0, first_offset);
  // An offset wider than the first interval uses it up and carries on. Free ranges 0..800 and
  // 3000..10000 with an offset of 1000 lose the first range, and the second then starts at 3200.
  for (auto it = out.begin(); it != out.end() && g > 0;) {
    const Int64 take = std::min<Int64>(g, it->extent);
    it->start = Sat(it->start + take);
    it->extent = Sat(it->extent - take);
    g -= take;
    if (it->extent == 0) it = out.erase(it);
    else ++it;
  }
  return out;
}

bool RangesStillMatch(const std::vector<LineRange>& in_use, const std::vector<LineRange>& again, bool touched,
                      const LineRange& full) noexcept {
  if (!touched) return true;
  if (again == in_use) return true;
  // A full line is held as an empty list, while FreeLineRanges reports one whole range when the
  // blocked intervals miss the line; the two forms have to count as equal.
  return in_use.empty() && again.size() == 1 && again.front() == full;
}

bool ShowsLineNumber(Int32 n, Int32 start, Int32 count_by) noexcept {
  const Int64 step = count_by <= 0 ? 1 : count_by;
  Int64 v = (static_cast<Int64>(n) + start) % step;
  return v == 0;
}

std::string LineNumberText(const std::string& format, Int64 n) {
  const std::string::size_type at = format.find("{{#}}");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(n) + format.substr(at + 5);
}

std::vector<std::string> ParagraphBreakHints(bool keep_together, bool keep_with_next, Int32 orphans, Int32 widows,
                                             Int32 n, bool last) {
  std::vector<std::string> out;
  if (keep_together) {
    if (last && !keep_with_next) out.emplace_back("{{PotentialParaBreak}}");
    return out;
  }
  if (!last) {
    if (n >= orphans) out.emplace_back("{{PotentialParaBreak}}");
    return out;
  }
  const Int64 k = n > orphans ? static_cast<Int64>(n) - orphans : 0;
  const Int64 pops = std::min<Int64>(k, static_cast<Int64>(widows) - 1);
  for (Int64 i = 0; i < pops && i < 1000000; ++i) out.emplace_back("{{PopPotentialParaBreak}}");
  if (!keep_with_next) out.emplace_back("{{PotentialParaBreak}}");
  return out;
}

std::vector<Int32> JustificationExtras(Int32 extra, Int32 gaps) {
  std::vector<Int32> out;
  // Must come before the cast below, which would turn a negative gap count into a huge one.
  if (gaps <= 0 || extra <= 0) return out;
  SplitEvenly(out, extra, static_cast<UInt32>(gaps));
  return out;
}

std::vector<DecorationRange> MergeDecorationRanges(const std::vector<DecorationRange>& ranges) {
  std::vector<DecorationRange> out;
  bool pending = false;
  DecorationRange p;
  auto flush = [&] {
    if (pending && static_cast<Int64>(p.length) > 2 * static_cast<Int64>(p.border_width)) out.push_back(p);
  };
  for (const DecorationRange& r : ranges) {
    // Tested before joining, so short neighbours never add up to a drawable stretch: with a border
    // width of 20, two touching pieces of 40 both vanish.
    if (static_cast<Int64>(r.length) <= 2 * static_cast<Int64>(r.border_width)) continue;
    if (!pending) {
      p = r;
      pending = true;
      continue;
    }
    if (p.End() == r.start && p.style == r.style) {
      p.length = Sat(static_cast<Int64>(p.length) + r.length);
      continue;
    }
    if (r.start < p.start)
      throw LayoutAssertException("(range.m_start_offset <= temp.End())", __LINE__,
                                  "Layout/FlowDocument/impl/LineBuilder", "DrawBox",
                                  "range.m_start_offset <= temp.End()");
    flush();
    p = r;
  }
  // The last stretch is still pending when the loop ends and would be lost without this.
  flush();
  return out;
}

Int32 SpaceStatistics::AddPieceStatistics(UInt32 kind, Int32 spaces, Int32 trailing_width) noexcept {
  if (kind == 0) {
    pending_gaps = Sat(static_cast<Int64>(pending_gaps) + std::max(0, spaces));
    pending_trailing = Sat(static_cast<Int64>(pending_trailing) + trailing_width);
    total_trailing += trailing_width;
    return 0;
  }
  // Spaces count only once a piece follows them. A word with its space (kind 1) leaves 1 pending,
  // a span of two spaces makes it 3, and the next word completes and returns 3.
  const Int32 completed = pending_gaps;
  pieces = pieces == 0x7FFFFFFF ? pieces : pieces + 1;
  gaps = Sat(static_cast<Int64>(gaps) + completed);
  // Gaps ahead of the first piece enter `gaps` but not this counter, so the flag is set only
  // afterwards.
  if (piece_seen) gaps_after_first = Sat(static_cast<Int64>(gaps_after_first) + completed);
  piece_seen = true;
  if (kind == 1) {
    pending_gaps = 1;
    pending_trailing = trailing_width;
    total_trailing += trailing_width;
  } else if (kind >= 5 && kind <= 7) {
    pending_gaps = 1;
    pending_trailing = 0;
  } else {
    pending_gaps = 0;
    pending_trailing = 0;
  }
  return completed;
}

void DrawDecorationLine(iPathContentHandler& h, const DecorationStroke& d,
                        void (*set_stroke)(iPathContentHandler&, Int32, Int32)) {
  const Int64 s = d.start, L = d.length, p = d.position, a = d.width, b = d.gap;
  auto move = [&](Int64 x, Int64 y) { h.MoveRelative(Sat(x), Sat(y)); };
  auto line = [&](Int64 x, Int64 y) { h.LineRelative(Sat(x), Sat(y)); };
  auto stroke = [&] {
    if (set_stroke != nullptr) set_stroke(h, d.width, d.kind);
  };
  if (d.split) {
    const Int64 ox = s * d.fx + (p - a) * d.sx, oy = s * d.fy + (p - a) * d.sy;
    move(ox, oy);
    stroke();
    line(L * d.fx, L * d.fy);
    move(3 * static_cast<Int64>(d.split_unit) - L * d.fx, a);
    line(L * d.fx - 3 * static_cast<Int64>(d.split_unit), L * d.fy);
    move(-L * d.fx - ox, -a - oy);
    return;
  }
  if (d.double_line) {
    const Int64 ox = s * d.fx + (p - a) * d.sx, oy = s * d.fy + (p - a) * d.sy;
    move(ox, oy);
    stroke();
    line(L * d.fx, L * d.fy);
    // The strokes lie at p - a and p + b: with p -50, a 10 and b 20, at -60 and -30. The second
    // runs backwards from the end of the first, so the last move only has to undo the starting
    // offset and the step between them.
    move((a + b) * d.sx, (a + b) * d.sy);
    line(-L * d.fx, -L * d.fy);
    move(-ox - (a + b) * d.sx, -oy - (a + b) * d.sy);
    return;
  }
  const Int64 ox = s * d.fx + p * d.sx, oy = s * d.fy + p * d.sy;
  move(ox, oy);
  stroke();
  line(L * d.fx, L * d.fy);
  // Moves are relative, so the pen goes back to where it began; otherwise the next stroke's start
  // would be measured from the end of this one.
  move(-ox - L * d.fx, -oy - L * d.fy);
}

}  // namespace Layout
}  // namespace zel
