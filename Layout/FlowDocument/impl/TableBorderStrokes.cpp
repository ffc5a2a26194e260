/*
 * Draws the borders of a placed table part as pen strokes over its backgrounds. DrawTablePart
 * paints the backgrounds and passes the same records to DrawBorderRuns, which cuts them into runs
 * of touching rows for StrokeTableBorders. There the visible grid edges become segments, which are
 * sorted, joined with equal neighbours and stroked line by line, with ExtendToCorner moving the
 * ends where borders of several lines cross. The handler takes relative moves, so PenState has to
 * see each line drawn, and a run ends by walking back to the point it started from.
 */
#include "Layout/FlowDocument/impl/TableBorderStrokes.h"

#include <algorithm>

#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/impl/SimpleTableStyle.h"
#include "Layout/FlowDocument/impl/TableBorders.h"
#include "Layout/FlowDocument/impl/TableSupport.h"

namespace zel {
namespace Layout {

namespace {

// One visible grid edge. The border is borrowed from the table's borders or styles and is not
// null, because a segment is added only after that test.
struct Segment {
  const iBorder* border = nullptr;
  UInt32 k = 0;  // record (vertical) or horizontal line
  UInt32 i = 0;  // vertical line or column
  bool vertical = false;
};

// Compares by value, so pieces whose borders are different objects can still join into one stroke.
bool SameLook(const iBorder& a, const iBorder& b) {
  return a.GetThickness() == b.GetThickness() && a.GetColor() == b.GetColor() && a.GetStyle() == b.GetStyle();
}

// The drawing state sent to the handler, to skip repeated values.
struct PenState {
  // The starting values below must equal what StrokeTableBorders sends just before it builds the
  // pen (color 0, width 0, no dashes). Otherwise the first border that uses such a value would be
  // skipped wrongly and drawn with the handler's old state.
  explicit PenState(iBasicContentHandler& handler) : out(handler) {}
  iBasicContentHandler& out;
  Int32 px = 0, py = 0;
  UInt32 color = 0;
  Int32 width = 0;
  std::vector<Int32> dash;

  void Color(UInt32 c) {
    if (c != color) out.SetStrokeColor(color = c);
  }
  void Width(Int32 w) {
    if (w != width) out.SetLineWidth(width = w);
  }
  void Dash(const Int32* values, UInt32 count) {
    if (dash.size() == count && std::equal(dash.begin(), dash.end(), values)) return;
    // The values are copied because the caller's array is rewritten for the next line, while this
    // copy is what the next comparison needs.
    dash.assign(values, values + count);
    out.SetDashPattern(DashPattern{dash.empty() ? nullptr : dash.data(), static_cast<UInt32>(dash.size())});
  }
  void Line(Int32 x0, Int32 y0, Int32 dx, Int32 dy) {
    // The pen stands at the end of the last line, so the move is the difference. After a line from
    // (0, 0) to (100, 0), a line starting at (0, 20) is sent as a move by (-100, 20).
    out.MoveRelative(x0 - px, y0 - py);
    out.LineRelative(dx, dy);
    px = x0 + dx;
    py = y0 + dy;
  }
};

}  // namespace

namespace {

// Where line `line` of a border of several lines ends against the crossing
// borders before and after its end: the crossing border of its own family
// that the corner joins (the one before when only it is, or when asked for
// it; else the one after), and the line of it that this line meets (the
// same index before, the mirrored one after). Null when nothing joins.
const iBorder* CornerJoin(const iBorder& border, const iBorder* before, const iBorder* after, Int32 line,
                          bool prefer_before, Int32& index) {
  // A border of one line has no lines to match up, so its ends are left to the plain half-width
  // rules of the caller.
  if (border.GetLineCount() <= 1 || (before == nullptr && after == nullptr)) return nullptr;
  const bool before_joins = before != nullptr && SameBorderFamily(border, *before);
  const bool after_joins = after != nullptr && SameBorderFamily(border, *after);
  if (before_joins && (!after_joins || prefer_before)) {
    index = line;
    return before;
  }
  if (!after_joins) return nullptr;
  index = border.GetLineCount() - line - 1;
  return after;
}

bool ExtendToCorner(Int32& total, const iBorder& border, const iBorder* before, const iBorder* after, Int32 line,
                    bool prefer_before, bool add_half_width, bool mirror_crossing, Int32 half_sign) {
  Int32 index = 0;
  const iBorder* chosen = CornerJoin(border, before, after, line, prefer_before, index);
  // `total` is still untouched here, so the caller can apply its own adjustment when false comes
  // back.
  if (chosen == nullptr) return false;
  // A crossing border drawn with its sides swapped meets this line where
  // its swapped copy puts its lines.
  SimpleBorder mirrored;
  // `mirrored` is declared outside the branch because `chosen` may point to it until the end of
  // the function.
  const Int32 style = chosen->GetStyle();
  if (mirror_crossing && MirrorBorderStyle(style) != style) {
    mirrored.CopyFrom(*chosen);
    mirrored.SetStyle(MirrorBorderStyle(style));
    chosen = &mirrored;
  }
  Int64 moved = Int64{total};
  if (add_half_width) moved += DrawnWidth(*chosen) / 2;
  // The sign picks the side of the met line. With total 100, line offset 30 and line thickness 10,
  // a stroke's end goes to 135 and a stroke's start (sign -1) to 125. The sum is kept in 64 bits
  // and clamped, so extreme sizes cannot wrap.
  moved += Int64{chosen->GetLineOffset(index)} + half_sign * (chosen->GetLineThickness(index) / 2);
  total = static_cast<Int32>(std::clamp<Int64>(moved, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

bool BorderCornerExtension(Int32& total, const iBorder& border, const iBorder* before, const iBorder* after,
                           Int32 line, bool prefer_before, bool add_half_width, bool mirror_crossing) {
  return ExtendToCorner(total, border, before, after, line, prefer_before, add_half_width, mirror_crossing, 1);
}

bool BorderCornerExtensionReversed(Int32& total, const iBorder& border, const iBorder* before, const iBorder* after,
                                   Int32 line, bool prefer_before, bool add_half_width, bool mirror_crossing) {
  return ExtendToCorner(total, border, before, after, line, prefer_before, add_half_width, mirror_crossing, -1);
}

void StrokeTableBorders(const TableStrokeSettings& s, const std::vector<PlacedRowRecord>& records,
                        UInt32 header_records, UInt32 start_row, UInt32 b, UInt32 e, iBasicContentHandler& out) {
  // An empty or reversed run ends here. The test also guarantees that records[b], read further
  // down, exists.
  if (s.grid == nullptr || s.borders == nullptr || b >= e || e > records.size()) return;
  const UInt32 C = static_cast<UInt32>(s.column_widths.size());
  const UInt32 R = static_cast<UInt32>(records.size());
  const UInt32 H = header_records;
  const UInt32 rows = s.grid->NumRows();
  const bool separated = s.spacing_units > 0;
  const UInt32 run = e - b;
  std::vector<Int64> column_x(C + 1, 0);
  for (UInt32 c = 0; c < C; ++c) column_x[c + 1] = column_x[c] + s.column_widths[c];
  const Int64 T = column_x[C];
  // Header records show the first rows of the table, the rest count on from start_row. With one
  // header record and start_row 5, records 0, 1 and 2 show rows 0, 5 and 6.
  auto table_row = [&](UInt32 k) { return k < H ? k : start_row + k - H; };

  std::vector<Segment> segments;
  segments.reserve(static_cast<size_t>(run) * (C + 1) + static_cast<size_t>(run + 1) * C);
  // Both grids map an edge of the run to its index in `segments`, with -1 for no visible border. A
  // record has C + 1 vertical lines, and a run has one horizontal line more than it has records.
  std::vector<Int32> vgrid(static_cast<size_t>(run) * (C + 1), -1);
  std::vector<Int32> hgrid(static_cast<size_t>(run + 1) * C, -1);
  auto add = [&](const iBorder* border, UInt32 k, UInt32 i, bool vertical) {
    segments.push_back(Segment{border, k, i, vertical});
    const Int32 index = static_cast<Int32>(segments.size() - 1);
    if (vertical) vgrid[static_cast<size_t>(k - b) * (C + 1) + i] = index;
    else hgrid[static_cast<size_t>(k - b) * C + i] = index;
  };

  // Vertical pieces.
  for (UInt32 i = 0; i <= C; ++i) {
    // With spacing between the cells, borders do not collapse, and of the vertical lines just the
    // two sides of the frame are drawn here.
    if (separated && i != 0 && i != C) continue;
    for (UInt32 k = b; k < e; ++k) {
      const UInt32 r = table_row(k);
      if (r >= rows) continue;
      const iBorder* border = nullptr;
      if (separated) {
        const SimpleTableStyle* style = s.row_style ? s.row_style(r) : nullptr;
        border = style != nullptr ? style->GetBorder(i == 0 ? kLeft : kRight) : nullptr;
      } else {
        // Each inner line is asked for once, as the left edge of the column to its right. The last
        // line has no such column, so it is the right edge of the column before.
        border = i < C ? &s.borders->ResolvedEdgeBorder(i, r, kLeft, false, true)
                       : &s.borders->ResolvedEdgeBorder(i - 1, r, kRight, false, true);
      }
      if (border == nullptr || border->GetThickness() <= 0) continue;
      add(border, k, i, true);
    }
  }
  const size_t vertical_count = segments.size();
  // Horizontal pieces, lines b to e.
  for (UInt32 k = b; k <= e; ++k) {
    if (separated && k != 0 && k != R) continue;
    UInt32 r = k < H ? k : (H == R ? k : start_row + k - H);
    for (UInt32 i = 0; i < C; ++i) {
      const iBorder* border = nullptr;
      if (separated) {
        const SimpleTableStyle* style = s.row_style ? s.row_style(std::min(r, rows == 0 ? 0 : rows - 1)) : nullptr;
        border = style != nullptr ? style->GetBorder(k == 0 ? kUp : kDown) : nullptr;
      } else if (k == b && b != 0) {
        // A run that begins below a gap shows the top border of its own row. The row above does
        // not touch it, so it is not compared.
        if (r < rows) border = &s.borders->ResolvedEdgeBorder(i, r, kUp, false, false);
      } else if (k == e && e != R) {
        if (r >= 1 && r - 1 < rows) border = &s.borders->ResolvedEdgeBorder(i, r - 1, kDown, false, false);
      } else if (k > 0 && k < R && k == H) {
        if (r < rows) {
          // The last header row and the first body row need not be neighbours in the grid, so each
          // side is resolved by itself and the two results are compared here.
          const iBorder& above = s.borders->ResolvedEdgeBorder(i, k - 1, kDown, false, true);
          const iBorder& below = s.borders->ResolvedEdgeBorder(i, r, kUp, false, true);
          border = ComparePrecedence(above, below) == 0 ? &above : &below;
        }
      } else if (k < e) {
        if (r < rows) border = &s.borders->ResolvedEdgeBorder(i, r, kUp, k == 0, true);
      } else {
        if (r >= 1 && r - 1 < rows) border = &s.borders->ResolvedEdgeBorder(i, r - 1, kDown, k == R, true);
      }
      if (border == nullptr || border->GetThickness() < 1) continue;
      add(border, k, i, false);
    }
  }

  // Weaker borders first, each orientation on its own.
  std::vector<BorderSegment> order_v, order_h;
  // The vertical pieces come first in `segments`, so the index alone tells the orientation. They
  // are also drawn first, which puts the horizontal strokes on top.
  for (size_t n = 0; n < segments.size(); ++n)
    (n < vertical_count ? order_v : order_h).push_back(BorderSegment{segments[n].border, static_cast<Int32>(n)});
  SortBorderSegments(order_v);
  SortBorderSegments(order_h);
  std::vector<Int32> order;
  for (const BorderSegment& o : order_v) order.push_back(o.index);
  for (const BorderSegment& o : order_h) order.push_back(o.index);

  // The indexes are signed and wide so that callers can ask for the neighbour before the first
  // line. -1 is then refused and does not wrap to a large index.
  auto vseg = [&](Int64 i, Int64 k) -> const Segment* {
    if (i < 0 || i > C || k < b || k >= e) return nullptr;
    const Int32 n = vgrid[static_cast<size_t>(k - b) * (C + 1) + static_cast<size_t>(i)];
    return n < 0 ? nullptr : &segments[n];
  };
  auto hseg = [&](Int64 i, Int64 k) -> const Segment* {
    if (i < 0 || i >= C || k < b || k > e) return nullptr;
    const Int32 n = hgrid[static_cast<size_t>(k - b) * C + static_cast<size_t>(i)];
    return n < 0 ? nullptr : &segments[n];
  };
  auto border_of = [](const Segment* seg) { return seg != nullptr ? seg->border : nullptr; };

  out.SetFillColor(0);
  out.SetStrokeColor(0);
  out.SetLineWidth(0);
  out.SetDashPattern(DashPattern{});
  out.SetLineEndCap(2);
  // DrawBorderRuns starts a new run when the offset across changes, so the first record's offset
  // holds for the whole run.
  const Int32 across = records[b].across;
  out.MoveRelative(across, 0);
  PenState pen(out);

  size_t n = 0;
  while (n < order.size()) {
    const Segment& a = segments[order[n]];
    size_t last = n;
    // Joins following pieces into one stroke while they look alike and continue each other. Just
    // neighbours in the sorted order are compared, so two touching pieces with another one sorted
    // between them stay separate strokes.
    while (last + 1 < order.size()) {
      const Segment& prev = segments[order[last]];
      const Segment& next = segments[order[last + 1]];
      if (next.vertical != prev.vertical || !SameLook(*next.border, *prev.border)) break;
      if (next.vertical) {
        if (next.i != prev.i || next.k != prev.k + 1) break;
        const Segment* left = hseg(static_cast<Int64>(next.i) - 1, next.k);
        const Segment* right = hseg(next.i, next.k);
        // A crossing border of several lines needs the vertical stroke to end there, so that each
        // end can be moved to the line it meets.
        if ((left != nullptr && left->border->GetLineCount() > 1) || (right != nullptr && right->border->GetLineCount() > 1))
          break;
      } else {
        if (next.k != prev.k || next.i != prev.i + 1) break;
        if (next.border->GetLineCount() > 1) {
          const Segment* up = vseg(next.i, static_cast<Int64>(next.k) - 1);
          const Segment* down = vseg(next.i, next.k);
          if ((up != nullptr && SameBorderFamily(*next.border, *up->border)) ||
              (down != nullptr && SameBorderFamily(*next.border, *down->border)))
            break;
        }
      }
      ++last;
    }
    const Segment& z = segments[order[last]];
    n = last + 1;

    SimpleBorder mirrored;
    const iBorder* border = a.border;
    const Int32 style = border->GetStyle();
    // A right-to-left table draws x from the far side, which would swap the lines of these uneven
    // styles. Swapping the style as well keeps them in order.
    if (s.right_to_left && a.vertical && (style == 10 || style == 11 || style == 13 || style == 14)) {
      mirrored.CopyFrom(*border);
      mirrored.SetStyle(MirrorBorderStyle(style));
      border = &mirrored;
    }
    const UInt8 side = a.vertical ? (a.i == 0 ? 2 : 0) : (a.k == 0 ? 3 : 1);
    pen.Color(border->GetEdgeColor(side));
    const Int32 lines = std::max<Int32>(1, border->GetLineCount());
    for (Int32 j = 0; j < lines; ++j) {
      // At each end of a run of several lines, the crossing border "before"
      // is the one whose lines meet this border's line for line (right of a
      // top end, left of a bottom end, below a left end, above a right
      // end): the lines of nested frames meet, and a crossing frames every
      // cell. Lines before the middle one prefer it at their start, lines
      // after the middle one at their end.
      const bool first_half = 2 * j < lines - 1;
      const bool second_half = 2 * j > lines - 1;
      pen.Width(border->GetLineThickness(j));
      Int32 dash[6];
      const UInt32 dash_count = std::min<UInt32>(6, border->GetDashArray(dash, 6, j));
      pen.Dash(dash, dash_count);
      const Int32 o = border->GetLineOffset(j);
      // Horizontal lines of the legacy geometry lie half their drawn width
      // below the row edge, and the vertical lines of a right-to-left table
      // are drawn mirrored: line ends meet them where they are drawn.
      const bool legacy = s.layout_mode == 1;
      if (a.vertical) {
        const bool outer_line = a.i == 0 || a.i == C;
        Int32 top = RowTopEdge(records, a.k, s.spacing_units);
        const iBorder* tl = border_of(hseg(static_cast<Int64>(a.i) - 1, a.k));
        const iBorder* tr = border_of(hseg(a.i, a.k));
        if (!BorderCornerExtensionReversed(top, *border, tr, tl, j, first_half, legacy, false) && (s.layout_mode == 1 || !outer_line)) {
          const Int32 crossing = MaxCrossingWidth(tl, tr);
          // With no corner to join, the stroke starts clear of the horizontal border. For a
          // crossing width of 20, layout mode 1 moves it by 20, since its horizontal lines lie
          // wholly below the edge; otherwise an inner line moves by 10 and an outer one stays.
          top += s.layout_mode == 1 ? crossing : crossing / 2;
        }
        Int32 bottom = RowBottomEdge(records, z.k, s.spacing_units);
        const iBorder* bl = border_of(hseg(static_cast<Int64>(a.i) - 1, z.k + 1));
        const iBorder* br = border_of(hseg(a.i, z.k + 1));
        if (!BorderCornerExtension(bottom, *border, bl, br, j, second_half, legacy, false)) {
          const Int32 crossing = MaxCrossingWidth(bl, br);
          if (s.layout_mode == 1) {
            if (z.k + 1 != e && outer_line) bottom += crossing;
          } else if (!outer_line) {
            bottom -= crossing / 2;
          }
        }
        const Int64 sum = column_x[a.i];
        // Mirrored when right to left: in a table 300 wide, the edge at 100 with line offset 5 is
        // drawn at 195 and not at 105.
        const Int32 x = static_cast<Int32>(s.right_to_left ? T - sum - o : sum + o);
        pen.Line(x, top, 0, bottom - top);
      } else {
        const bool outer_line = a.k == b || a.k == e;
        Int32 left = static_cast<Int32>(column_x[a.i]);
        const iBorder* lu = border_of(vseg(a.i, static_cast<Int64>(a.k) - 1));
        const iBorder* ld = border_of(vseg(a.i, a.k));
        if (!BorderCornerExtensionReversed(left, *border, ld, lu, j, first_half, false, s.right_to_left)) {
          const Int32 half = MaxCrossingWidth(lu, ld) / 2;
          // The stroke reaches half the crossing border further out and so fills the corner. At
          // the table's left side an inner line goes the other way, inward, and does not cut
          // through the frame: for a half width of 10 it starts at 10 and not at -10.
          left -= (a.i == 0 && !outer_line) ? -half : half;
        }
        Int32 right = static_cast<Int32>(column_x[z.i + 1]);
        const iBorder* ru = border_of(vseg(z.i + 1, static_cast<Int64>(a.k) - 1));
        const iBorder* rd = border_of(vseg(z.i + 1, a.k));
        if (!BorderCornerExtension(right, *border, ru, rd, j, second_half, false, s.right_to_left)) {
          const Int32 half = MaxCrossingWidth(ru, rd) / 2;
          right += (z.i + 1 == C && !outer_line) ? -half : half;
        }
        if (s.right_to_left) {
          // The ends were worked out left to right and swap places when mirrored: 0 to 100 in a
          // table 300 wide becomes 200 to 300.
          const Int32 l = static_cast<Int32>(T - right), r = static_cast<Int32>(T - left);
          left = l;
          right = r;
        }
        // The line below the last record has no record of its own in the run, so it takes the
        // bottom edge of the record above.
        const Int32 y = o + (s.layout_mode == 1 ? DrawnWidth(*border) / 2 : 0) +
                        (a.k < e ? RowTopEdge(records, a.k, s.spacing_units) : RowBottomEdge(records, a.k - 1, s.spacing_units));
        pen.Line(left, y, right - left, 0);
      }
    }
  }
  // Undoes the offset across and the pen's travel, so the next run, which also draws with relative
  // moves, starts from the same origin.
  out.MoveRelative(-across, 0);
  out.MoveRelative(-pen.px, -pen.py);
  out.SetStrokeColor(0);
  out.SetLineWidth(0);
  out.SetDashPattern(DashPattern{});
}

void DrawBorderRuns(const TableStrokeSettings& s, const std::vector<PlacedRowRecord>& records, UInt32 header_records,
                    UInt32 start_row, iBasicContentHandler& out) {
  const UInt32 R = static_cast<UInt32>(records.size());
  if (R == 0) return;
  UInt32 first = 0;
  for (UInt32 i = 1; i < R; ++i) {
    // A gap between the rows or a change of the offset across closes the run. If one record ends
    // at 100 and the next begins at 120, the second starts a run of its own.
    if (records[i].top != records[i - 1].bottom || records[i].across != records[first].across) {
      StrokeTableBorders(s, records, header_records, start_row, first, i, out);
      first = i;
    }
  }
  // The loop strokes a run when the next one begins, so the last run is left for here.
  StrokeTableBorders(s, records, header_records, start_row, first, R, out);
}

void DrawTablePart(const TablePartGeometry& part, const TableStrokeSettings& s,
                   const std::vector<PlacedRowRecord>& records, UInt32 header_records, UInt32 start_row,
                   iBasicContentHandler& below, iBasicContentHandler& above) {
  // Without records neither the backgrounds nor the borders are drawn.
  if (records.empty()) return;
  DrawTableBackgrounds(part, records, header_records, start_row, below);
  DrawBorderRuns(s, records, header_records, start_row, above);
}

void DrawTablePart(const TablePartGeometry& part, const TableStrokeSettings& s,
                   const std::vector<PlacedRowRecord>& records, UInt32 header_records, UInt32 start_row,
                   iBasicContentHandler& out) {
  DrawTablePart(part, s, records, header_records, start_row, out, out);
}

}  // namespace Layout
}  // namespace zel
