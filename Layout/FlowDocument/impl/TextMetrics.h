// Line metrics, script scale and baseline shift of the current text style:
// what the pagination core computes from a face's tables and the style's
// size. Lengths are 1/40 pt.
#pragma once

#include <utility>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// What a face offers the metric rules, in font units.
struct FaceMetrics {
  bool has_os2 = false;
  bool has_hhea = false;
  Int32 kind = 0;  // 7 keeps the Windows metrics as they are
  Int32 units_per_em = 0;
  Int32 ascender = 0, descender = 0, line_gap = 0;  // the face's own
  Int32 win_ascent = 0, win_descent = 0;
  Int32 typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
  UInt16 fs_selection = 0;
  UInt32 code_page_range1 = 0;
  Int32 hhea_ascender = 0, hhea_descender = 0, hhea_line_gap = 0;
  Int32 superscript_size = 0, superscript_offset = 0;
  Int32 subscript_size = 0, subscript_offset = 0;
  double vertical_size_26_6 = 0;  // the face's size as set, 26.6 points
};

struct LineMetrics {
  Int32 ascent = 0, descent = 0, gap = 0, above = 0, below = 0;
};

// The Windows-metric ascent and descent (font units).
std::pair<Int32, Int32> WindowsAscentDescent(const FaceMetrics& face);
// Line metrics of `size_points` text in `document_mode`; no face (null) or a
// face without units per em uses the size alone.
LineMetrics ComputeLineMetrics(const FaceMetrics* face, double size_points, Int32 document_mode);
// The size scale of superscript and subscript text.
double ScriptScale(const FaceMetrics* face, bool superscript, bool subscript, Int32 document_mode);
// The baseline shift (positive is down) of superscript or subscript text.
Int32 BaselineShift(const FaceMetrics* face, const LineMetrics& line, double size_points, bool superscript,
                    bool subscript, Int32 document_mode);

}  // namespace Layout
}  // namespace zel
