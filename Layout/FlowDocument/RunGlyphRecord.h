// The glyph record of a laid-out text run on its line: the glyphs placed so
// far (their offsets moved to the run's pen), their UTF-8 text, the total
// advance along the line's direction, the total without trailing spaces,
// and the run's scaled extent per direction. The line builder fills one
// per span it fits and reads from it how much of the span is trailing
// space; it is cleared for every new line or span.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {

struct RunGlyphRecord {
  // At most this many glyphs (and bytes of text) are kept; more raise
  // StorageCapacityException.
  static constexpr std::size_t kMaxGlyphs = 178956800;
  static constexpr std::size_t kMaxTextBytes = 0xFFFFF000u;

  std::vector<GlyphEntry> glyphs;
  std::string text;
  // Advances summed along the unit vector of `direction` (0 left, 1 up,
  // 2 right, 3 down; y points down), unscaled.
  Int32 tx = 0, ty = 0;
  // The same without the advances of trailing spaces.
  Int32 sx = 0, sy = 0;
  // The scaled extent of the run toward each direction.
  Int32 extents[4] = {0, 0, 0, 0};
  UInt8 direction = 2;
  // The break class of the span being appended (0 spaces, 1 a word with
  // its one space, 2 a word, 4 hyphens, 5 to 7 CJK marks).
  UInt32 span_class = 2;
  // Units per shaped advance unit of the run's style.
  double horizontal_scale = 1.0;
};

// Clears the record for a new line along direction `d`; the storage is kept.
void ResetRunRecord(RunGlyphRecord& record, UInt8 d) noexcept;

// Appends `n` glyphs and their text. Each new glyph's offsets are moved by
// the totals before the batch (with `align_first`, less the first new
// glyph's own offset along the line), the totals grow by the advances, the
// extent along the direction follows them, and the trailing-free totals
// follow the rule of the current span class: in a span of spaces only
// spaces after a non-space of the batch are trailing; in a word with its
// space the one space at its start or end is; otherwise none.
void AppendGlyphs(RunGlyphRecord& record, const GlyphEntry* entries, std::size_t n, StringRef text, bool align_first);

// Adds an advance `a` (already scaled) along `d`: the totals take it
// unscaled (divided by the record's scale, rounded), the extent as it is.
// Answers the unscaled value.
Int32 AddAdvance(RunGlyphRecord& record, UInt8 d, Int32 a) noexcept;

// The adjustment stack of a pagination: lists of advances that run assembly
// takes from the top list's end.
using AdvanceAdjustmentStack = std::vector<std::vector<Int32>>;

// Takes the last value `a` off the stack's top list (0 when the stack or its
// top list is empty) and adds it as `AddAdvance` does; answers `a` and the
// unscaled value.
std::pair<Int32, Int32> AddPoppedAdvance(RunGlyphRecord& record, UInt8 d, AdvanceAdjustmentStack& stack) noexcept;

// The scaled width of the record's trailing spaces along `d`, at scale `h`.
Int32 TrailingSpaceWidth(const RunGlyphRecord& record, UInt8 d, double h) noexcept;

}  // namespace Layout
}  // namespace zel
