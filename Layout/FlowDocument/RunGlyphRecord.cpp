/*
 * Accumulates glyph batches and extra advances into one run record. The pen (tx, ty) moves in
 * unscaled units along the record's direction, while the extents hold scaled widths. A second
 * point (sx, sy) marks where the text ends without its trailing space, and the gap between the two
 * gives the trailing width. Reset the record with its direction before appending.
 */
#include "Layout/FlowDocument/RunGlyphRecord.h"

#include <algorithm>
#include <cmath>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/StartupTables.h"

namespace zel {
namespace Layout {
namespace {

// The limit is 2^30 - 1, so even the sum of two clamped values fits an Int32.
Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -1073741823, 1073741823));
}

Int32 Round32(double v) noexcept {
  // NaN fails comparison with itself and becomes 0; infinities end at the limits.
  if (!(v == v)) return 0;
  return static_cast<Int32>(std::clamp(std::nearbyint(v), -1073741823.0, 1073741823.0));
}

[[noreturn]] void TooLarge() {
  throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71,
                                 "Common/AlignedBufferStorage", "GrowHeapArray",
                                 "required buffer exceeds maximum size", Common::Exception::Code(0));
}

bool IsSpaceGlyph(const GlyphEntry& g) noexcept { return g.code == 0x20 || g.code == 0xF020; }

}  // namespace

// Span class and horizontal scale are left as they were.
void ResetRunRecord(RunGlyphRecord& record, UInt8 d) noexcept {
  record.glyphs.clear();
  record.text.clear();
  record.direction = d & 3;
  record.tx = record.ty = record.sx = record.sy = 0;
  for (Int32& e : record.extents) e = 0;
}

void AppendGlyphs(RunGlyphRecord& record, const GlyphEntry* entries, std::size_t n, StringRef text, bool align_first) {
  const UInt8 d = record.direction & 3;
  const DirectionStep step = DirectionVector(d);
  const Int32 dx = step.dx, dy = step.dy;
  // Both limits are tested before anything changes, so an oversized batch leaves the record
  // untouched. The inner minimum keeps the subtraction from wrapping below zero.
  if (n > RunGlyphRecord::kMaxGlyphs - std::min(record.glyphs.size(), RunGlyphRecord::kMaxGlyphs)) TooLarge();
  if (text.size() > RunGlyphRecord::kMaxTextBytes - std::min(record.text.size(), RunGlyphRecord::kMaxTextBytes))
    TooLarge();
  const std::size_t first = record.glyphs.size();
  // `entries` must not point into the record's own glyphs, since insertion may move them and
  // entries[0] is read again below.
  if (n > 0) record.glyphs.insert(record.glyphs.end(), entries, entries + n);
  Int64 bx = record.tx, by = record.ty;
  if (n > 0 && align_first) {
    // The first new glyph's own offset along the line's axis is cancelled,
    // whichever way the line runs on it.
    if ((d & 1) == 0) bx -= entries[0].x;
    else by -= entries[0].y;
  }
  Int64 tx = record.tx, ty = record.ty;
  for (std::size_t i = first; i < record.glyphs.size(); ++i) {
    GlyphEntry& g = record.glyphs[i];
    tx += Int64{dx} * g.advance;
    ty += Int64{dy} * g.advance;
    // One shift serves the whole batch, so entries must already be spaced among themselves. With
    // dx 1, pen 100 and an aligned first x of 5, the shift is 95: that glyph lands at 100, and one
    // at x 15 lands at 110.
    g.x = Clamp32(g.x + bx);
    g.y = Clamp32(g.y + by);
  }
  record.tx = Clamp32(tx);
  record.ty = Clamp32(ty);
  // Computed anew from the whole pen position, replacing what AddAdvance had summed up.
  record.extents[d] = Round32((Int64{dx} * record.tx + Int64{dy} * record.ty) * record.horizontal_scale);
  if (!text.empty()) record.text.append(text.Data(), text.size());
  if (n == 0) return;
  const GlyphEntry* added = record.glyphs.data() + first;
  Int64 sx = record.sx, sy = record.sy;
  switch (record.span_class) {
    case 0: {
      // Spaces before the batch's first non-space stay trailing; after it
      // only the spaces that follow its last non-space are.
      bool seen = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (!IsSpaceGlyph(added[i])) {
          seen = true;
          sx = record.tx, sy = record.ty;
        }
      }
      // For "A" and a space with advances 10 and 4, from 0 with dx 1, the pen is 14 and sx becomes
      // 10. A batch of spaces alone leaves the point where it was.
      if (seen) {
        for (std::size_t i = n; i > 0 && IsSpaceGlyph(added[i - 1]); --i) {
          sx -= Int64{dx} * added[i - 1].advance;
          sy -= Int64{dy} * added[i - 1].advance;
        }
      }
      break;
    }
    case 1: {
      sx = record.tx, sy = record.ty;
      // At most one space is taken off, the leading one before the trailing one, however many
      // there are.
      const GlyphEntry* space = IsSpaceGlyph(added[0]) ? &added[0] : IsSpaceGlyph(added[n - 1]) ? &added[n - 1] : nullptr;
      if (space != nullptr) {
        sx -= Int64{dx} * space->advance;
        sy -= Int64{dy} * space->advance;
      }
      break;
    }
    default:
      sx = record.tx, sy = record.ty;
      break;
  }
  record.sx = Clamp32(sx);
  record.sy = Clamp32(sy);
}

// `a` is a scaled width and the result its unscaled part: 30 at scale 1.5 moves the pen by 20.
// With a zero or NaN scale the pen stays, yet the extent still grows by `a`. The point (sx, sy)
// does not move, so the advance counts as trailing.
Int32 AddAdvance(RunGlyphRecord& record, UInt8 d, Int32 a) noexcept {
  d &= 3;
  const double scale = record.horizontal_scale;
  const Int32 r = scale != 0 && scale == scale ? Round32(a / scale) : 0;
  const DirectionStep step = DirectionVector(d);
  record.tx = Clamp32(Int64{record.tx} + Int64{step.dx} * r);
  record.ty = Clamp32(Int64{record.ty} + Int64{step.dy} * r);
  record.extents[d] = Clamp32(Int64{record.extents[d]} + a);
  return r;
}

std::pair<Int32, Int32> AddPoppedAdvance(RunGlyphRecord& record, UInt8 d, AdvanceAdjustmentStack& stack) noexcept {
  Int32 a = 0;
  // An empty stack or an empty top level yields 0; an emptied level stays on the stack.
  if (!stack.empty() && !stack.back().empty()) {
    a = stack.back().back();
    stack.back().pop_back();
  }
  return {a, AddAdvance(record, d, a)};
}

Int32 TrailingSpaceWidth(const RunGlyphRecord& record, UInt8 d, double h) noexcept {
  d &= 3;
  const DirectionStep step = DirectionVector(d);
  // Projects the gap onto direction `d`, so a run advancing against the axis still gives a
  // positive width: from 10 to 14 with dx 1 and `h` 2 gives 8.
  const Int64 along = (Int64{record.tx} - record.sx) * step.dx + (Int64{record.ty} - record.sy) * step.dy;
  return Round32(static_cast<double>(along) * h);
}

}  // namespace Layout
}  // namespace zel
