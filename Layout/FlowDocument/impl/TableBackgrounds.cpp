/*
 * Turns placed row records and column widths into background rectangles for a table part, in two
 * passes: DrawTableBackgrounds fills plain colours, and PaintCellFrames draws the backgrounds that
 * have a gradient or an image. Both split the records into a header and a body run, and map record
 * k of a run to table row k - b + s. Within a run one byte per grid position marks what is already
 * handled, so merged rectangles do not overlap. Plain fills merge across cells of equal colour,
 * while frames merge only within one cell.
 */
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowOutput/BoxBackground.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

// The first record keeps its own top, since no record lies above it to share spacing with; `k`
// must be a valid index.
Int32 RowTopEdge(const std::vector<PlacedRowRecord>& records, UInt32 k, Int32 spacing) {
  Int32 top = records[k].top;
  if (spacing > 0 && k != 0) top += spacing / 2;
  return top;
}

// Halves are truncated the same way here and in RowTopEdge, so touching records meet exactly. With
// spacing 10 and records 0-100 and 100-200, the first covers 0 to 105 and the second 105 to 210,
// the last one taking the whole spacing below it.
Int32 RowBottomEdge(const std::vector<PlacedRowRecord>& records, UInt32 k, Int32 spacing) {
  Int32 bottom = records[k].bottom;
  if (spacing > 0) bottom += (k + 1 == records.size()) ? spacing : spacing / 2;
  return bottom;
}

namespace {

Int32 FamilyStyle(Int32 style) { return style == 10 ? 11 : (style == 13 ? 14 : style); }

struct Fill {
  bool plain = false;
  UInt32 color = 0;
};

// Width of the part's first n columns.
Int64 ColumnsWidth(const TablePartGeometry& part, UInt32 n) {
  // Summed in 64 bits so that many wide columns cannot overflow; columns without a listed width
  // count as 0.
  Int64 sum = 0;
  for (UInt32 i = 0; i < n && i < part.column_widths.size(); ++i) sum += part.column_widths[i];
  return sum;
}

// Whether record k continues record k - 1 without a gap (one fill may span both).
bool ContinuesRecordAbove(const std::vector<PlacedRowRecord>& records, UInt32 k) {
  // Needs k >= 1. `across` must match too, because a merged rectangle has a single left edge.
  return records[k].top == records[k - 1].bottom && records[k].across == records[k - 1].across;
}

}  // namespace

bool SameBorderFamily(const iBorder& a, const iBorder& b) {
  return a.GetThickness() == b.GetThickness() && FamilyStyle(a.GetStyle()) == FamilyStyle(b.GetStyle());
}

// Styles outside the two pairs mirror to themselves, and mirroring twice gives the first style
// back.
Int32 MirrorBorderStyle(Int32 style) noexcept {
  switch (style) {
    case 10: return 11;
    case 11: return 10;
    case 13: return 14;
    case 14: return 13;
    default: return style;
  }
}

Int32 MaxCrossingWidth(const iBorder* a, const iBorder* b) {
  // A negative drawn width counts as 0, like an absent border.
  const Int32 wa = a ? std::max(DrawnWidth(*a), 0) : 0;
  const Int32 wb = b ? std::max(DrawnWidth(*b), 0) : 0;
  return std::max(wa, wb);
}

// Greedy merge: each unhandled position grows right along its record, then down while the full
// width still matches. With colours A A B in two touching records this gives one 2x2 rectangle for
// A and one 1x2 for B. `part.grid` must not be null.
void PaintCellBackgrounds(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records,
                          UInt32 s, UInt32 b, UInt32 e, iBasicContentHandler& out) {
  const TableGrid& grid = *part.grid;
  const UInt32 C = grid.NumCols();
  e = std::min<UInt32>(e, static_cast<UInt32>(records.size()));
  out.SetStrokeColor(0);
  // Leaving early here also keeps the unsigned `e - b` below from wrapping; the fill colour still
  // ends at 0.
  if (b >= e || C == 0) {
    out.SetFillColor(0);
    return;
  }
  std::vector<UInt8> painted(static_cast<std::size_t>(C) * (e - b), 0);
  auto bit = [&](UInt32 c, UInt32 k) -> UInt8& { return painted[static_cast<std::size_t>(k - b) * C + c]; };
  auto fill_at = [&](UInt32 c, UInt32 r) {
    Fill f;
    const iBoxBorder* box = nullptr;
    if (part.background) {
      box = part.background(c, r);
    } else if (const TableGridCell* cell = grid.FindCell(c, r)) {
      box = cell->ReadBorder();
    }
    if (!box) return f;
    f.color = box->GetBackground();
    // A colour whose top byte is 0 is not painted at all, and a gradient or image leaves the cell
    // to PaintCellFrames.
    f.plain = (f.color >> 24) != 0 && !box->GetBackgroundGradient() && !box->GetBackgroundImage();
    return f;
  };
  auto width_sum = [&](UInt32 n) { return ColumnsWidth(part, n); };
  auto continues = [&](UInt32 k) { return ContinuesRecordAbove(records, k); };
  const Int64 total = width_sum(C);
  for (UInt32 k = b; k < e; ++k) {
    const UInt32 r = k + s - b;
    for (UInt32 c = 0; c < C; ++c) {
      if (bit(c, k)) continue;
      bit(c, k) = 1;
      const Fill f = fill_at(c, r);
      if (!f.plain) continue;
      UInt32 n = 1;
      while (c + n < C && !bit(c + n, k)) {
        const Fill g = fill_at(c + n, r);
        if (!g.plain || g.color != f.color) break;
        bit(c + n, k) = 1;
        ++n;
      }
      UInt32 m = 1;
      // A record joins only if all n positions are free and share the colour; its bits are set
      // after the whole check, so a partial match leaves them available for later rectangles.
      while (k + m < e && continues(k + m)) {
        bool same = true;
        for (UInt32 j = c; j < c + n && same; ++j) {
          const Fill g = fill_at(j, r + m);
          same = !bit(j, k + m) && g.plain && g.color == f.color;
        }
        if (!same) break;
        for (UInt32 j = c; j < c + n; ++j) bit(j, k + m) = 1;
        ++m;
      }
      const Int64 x0 = width_sum(c), x1 = width_sum(c + n);
      const Int32 top = RowTopEdge(records, k, part.spacing_units);
      const Int32 bottom = RowBottomEdge(records, k + m - 1, part.spacing_units);
      // Right to left, column 0 sits at the far end: with widths 100, 200 and 300, its left edge
      // is 600 - 100 = 500.
      const Int64 x = records[k].across + (part.right_to_left ? total - x1 : x0);
      out.SetFillColor(f.color);
      out.Rect(static_cast<Int32>(x), top, static_cast<Int32>(std::llabs(x1 - x0)), std::abs(bottom - top));
      // A full-width rectangle uses up all m records, so the outer loop jumps to the last of them
      // and its own increment moves past it.
      if (c == 0 && n == C) {
        k += m - 1;
        break;
      }
      c += n - 1;
    }
  }
  out.SetFillColor(0);
}

void DrawTableBackgrounds(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records,
                          UInt32 header_records, UInt32 start_row, iBasicContentHandler& out) {
  const UInt32 R = static_cast<UInt32>(records.size());
  if (R == 0) return;
  // Header and body are painted by separate calls, so no fill spans the two. With 5 records, 2
  // header records and start_row 7, records 2 to 4 show rows 7 to 9.
  const UInt32 H = std::min(header_records, R);
  if (H > 0) PaintCellBackgrounds(part, records, 0, 0, H, out);
  PaintCellBackgrounds(part, records, start_row, H, R, out);
}

namespace {

// Looks the border up as the plain fills do, but answers null unless it has a gradient or an
// image, so the two passes divide the cells between them.
const iBoxBorder* FramedBorder(const TablePartGeometry& part, UInt32 c, UInt32 r) {
  const iBoxBorder* box = nullptr;
  if (part.background) {
    box = part.background(c, r);
  } else if (const TableGridCell* cell = part.grid->FindCell(c, r)) {
    box = cell->ReadBorder();
  }
  if (box == nullptr || (box->GetBackgroundGradient() == nullptr && box->GetBackgroundImage() == nullptr)) return nullptr;
  return box;
}

// Records [b, e), whose first shows table row s.
void PaintFramesOf(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records, UInt32 s, UInt32 b,
                   UInt32 e, iBasicContentBuffer& out) {
  const TableGrid& grid = *part.grid;
  const UInt32 C = grid.NumCols();
  if (b >= e || C == 0) return;
  std::vector<UInt8> done(static_cast<std::size_t>(C) * (e - b), 0);
  auto bit = [&](UInt32 c, UInt32 k) -> UInt8& { return done[static_cast<std::size_t>(k - b) * C + c]; };
  auto width_sum = [&](UInt32 n) { return ColumnsWidth(part, n); };
  auto continues = [&](UInt32 k) { return ContinuesRecordAbove(records, k); };
  const Int64 total = width_sum(C);
  for (UInt32 k = b; k < e; ++k) {
    const UInt32 r = k + s - b;
    for (UInt32 c = 0; c < C; ++c) {
      if (bit(c, k)) continue;
      bit(c, k) = 1;
      const iBoxBorder* box = FramedBorder(part, c, r);
      if (box == nullptr) continue;
      // The positions of the same cell to the right and below.
      const TableGridCell* cell = grid.FindCell(c, r);
      UInt32 n = 1;
      // Merging goes by cell identity, not by equal looks: two neighbours with the same gradient
      // each get their own frame. A position without a grid cell stays a frame of one column and
      // one record.
      while (c + n < C && !bit(c + n, k) && cell != nullptr && grid.FindCell(c + n, r) == cell &&
             FramedBorder(part, c + n, r) == box) {
        bit(c + n, k) = 1;
        ++n;
      }
      UInt32 m = 1;
      // Going down, only column c is compared, which relies on the cell covering the same columns
      // in each of its rows. A gap between records ends the frame, and the rest of the cell starts
      // a new one below.
      while (k + m < e && cell != nullptr && continues(k + m) && grid.FindCell(c, r + m) == cell) {
        for (UInt32 j = c; j < c + n; ++j) bit(j, k + m) = 1;
        ++m;
      }
      const Int64 x0 = width_sum(c), x1 = width_sum(c + n);
      const Int32 top = RowTopEdge(records, k, part.spacing_units);
      const Int32 bottom = RowBottomEdge(records, k + m - 1, part.spacing_units);
      const Int32 x = static_cast<Int32>(records[k].across + (part.right_to_left ? total - x1 : x0));
      const Int32 w = static_cast<Int32>(std::min<Int64>(std::llabs(x1 - x0), INT32_MAX));
      const Int32 h = std::abs(bottom - top);
      BoxBackground background{box->GetBackground(), box->GetBackgroundGradient(), box->GetBackgroundImage(),
                               box->GetRelativeArcSize()};
      // The box is drawn from (0, 0), so the origin moves to the frame's corner and must be moved
      // back, or later frames would be displaced.
      out.MoveRelative(x, top);
      DrawBoxBackground(PaddingX4(0, 0, w, h), background, out);
      out.MoveRelative(-x, -top);
    }
  }
}

}  // namespace

void PaintCellFrames(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records,
                     UInt32 header_records, UInt32 start_row, iBasicContentBuffer& out) {
  const UInt32 R = static_cast<UInt32>(records.size());
  // PaintFramesOf dereferences the grid unchecked, so a null one has to stop here; the fill colour
  // is then left as it was.
  if (R == 0 || part.grid == nullptr) return;
  const UInt32 H = std::min(header_records, R);
  if (H > 0) PaintFramesOf(part, records, 0, 0, H, out);
  PaintFramesOf(part, records, start_row, H, R, out);
  out.SetFillColor(0);
}

}  // namespace Layout
}  // namespace zel
