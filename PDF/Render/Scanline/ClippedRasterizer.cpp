/*
 * Rasterizes the part of an antialiased coverage quad that lies in one slice quad, row by row.
 * SetClipBox comes first because it clears all three rasterizers; the two quads follow, then
 * RewindScanlines, then SweepScanline until it returns false. The slice drives the rows: its spans
 * become a solid mask, pixels touched by bands along excluded edges are taken out, and the
 * remainder is intersected with the coverage row. Partial cover in the output therefore comes from
 * the coverage quad alone.
 */
#include "PDF/Render/Scanline/ClippedRasterizer.h"

#include <algorithm>
#include <cmath>

#include "PDF/Render/Scanline/ScanlineCombiners.h"

namespace zel {
namespace AGG {

namespace {

struct P {
  double x, y;
};

double Cross(P a, P b, P c) noexcept { return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x); }

Int32 FloorToInt(double v) noexcept { return RoundToInt32Even(std::floor(v)); }
Int32 CeilToInt(double v) noexcept { return RoundToInt32Even(std::ceil(v)); }

void AddContour(ScanlineRasterizer& ras, const P* q, int n) {
  ras.MoveTo(q[0].x, q[0].y);
  for (int i = 1; i < n; ++i) ras.LineTo(q[i].x, q[i].y);
  ras.ClosePolygon();
}

P Unit(P from, P to) noexcept {
  const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
  // Coinciding points give a zero vector instead of a division by zero; written this way, the test
  // also catches NaN.
  if (!(len > 0)) return P{0, 0};
  return P{dx / len, dy / len};
}

}  // namespace

void ClippedRasterizer::ResetScratch() {
  m_diff.Reset(m_x1, m_x2);
  m_bin_slice.Reset(m_x1, m_x2);
  m_bin_exclusion.Reset(m_x1, m_x2);
  m_coverage_row.Reset(m_x1, m_x2);
}

void ClippedRasterizer::SetClipBox(double x1, double y1, double x2, double y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The integer box grows outwards, so 10.3 to 20.2 becomes 10 to 21, while the rasterizers clip
  // to the exact values.
  m_x1 = FloorToInt(x1);
  m_y1 = FloorToInt(y1);
  m_x2 = CeilToInt(x2);
  m_y2 = CeilToInt(y2);
  m_box[0] = x1;
  m_box[1] = y1;
  m_box[2] = x2;
  m_box[3] = y2;
  for (ScanlineRasterizer* r : {&m_coverage, &m_slice, &m_exclusion}) {
    r->Reset();
    r->SetClipBox(x1, y1, x2, y2);
  }
  ResetScratch();
}

void ClippedRasterizer::Reset() {
  m_coverage.Reset();
  m_slice.Reset();
  m_exclusion.Reset();
  ResetScratch();
}

void ClippedRasterizer::SetCoverageQuad(const double* c) {
  m_coverage.Reset();
  const P p[4] = {{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}};
  if (Cross(p[0], p[1], p[2]) < 0) {
    AddContour(m_coverage, p, 4);
  } else {
    // This is the same quad walked the other way round, so the contour has one orientation
    // whichever way the caller ordered the corners.
    const P q[4] = {p[1], p[0], p[3], p[2]};
    AddContour(m_coverage, q, 4);
  }
  m_coverage.SortCells();
}

void ClippedRasterizer::SetSliceQuad(const double* c, const Int32* kinds_in) {
  m_slice.Reset();
  m_exclusion.Reset();
  P q[4] = {{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}};
  Int32 kinds[4] = {kinds_in[0], kinds_in[1], kinds_in[2], kinds_in[3]};

  // A slice without area yields nothing.
  const double a1 = Cross(q[0], q[1], q[2]);
  // The triangle on the other side of the diagonal from corner 0 to corner 2.
  const double a2 = (q[3].x - q[0].x) * (q[2].y - q[3].y) - (q[3].y - q[0].y) * (q[2].x - q[3].x);
  // The negated comparison also rejects NaN. Reset clears the coverage as well, so a later sweep
  // finds nothing.
  if (!((std::fabs(a1) + std::fabs(a2)) / 2 > 1.0 / 4294967296.0)) {
    Reset();
    return;
  }

  // One orientation for every slice: positive shoelace area.
  double area = 0;
  for (int i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
  if (area < 0) {
    // Reversed corner order; edge j of the new order is old edge 2 - j.
    const P r[4] = {q[3], q[2], q[1], q[0]};
    // kinds[j] belongs to the edge from corner j to corner j + 1. Edge 3 joins corners 0 and 3 in
    // either order and so keeps its kind.
    const Int32 rk[4] = {kinds[2], kinds[1], kinds[0], kinds[3]};
    for (int i = 0; i < 4; ++i) {
      q[i] = r[i];
      kinds[i] = rk[i];
    }
  }
  // Corners and kinds turn together, so each edge keeps its kind.
  const auto rotate = [&] {
    const P p0 = q[0];
    const Int32 k0 = kinds[0];
    for (int i = 0; i < 3; ++i) {
      q[i] = q[i + 1];
      kinds[i] = kinds[i + 1];
    }
    q[3] = p0;
    kinds[3] = k0;
  };
  // Turns until corner 0 has the smallest y; three turns are enough to try every corner.
  for (int turn = 0; turn < 3; ++turn) {
    const double min_y = std::min({q[1].y, q[2].y, q[3].y});
    if (q[0].y <= min_y) break;
    rotate();
  }

  // Near-equal coordinates become equal, so nearly straight edges are
  // exactly horizontal or vertical.
  constexpr double kSnap = 1.0 / 65536.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (std::fabs(q[i].x - q[j].x) < kSnap) q[j].x = q[i].x;
      if (std::fabs(q[i].y - q[j].y) < kSnap) q[j].y = q[i].y;
    }
  }
  // Of two top corners at one y, the leftmost becomes corner 0.
  if (q[3].y == q[0].y && q[3].x < q[0].x) {
    // Three turns forward equal one back, which makes corner 3 the new corner 0.
    rotate();
    rotate();
    rotate();
  } else if (q[1].y == q[0].y && q[1].x < q[0].x) {
    rotate();
  }

  // An axis-aligned rectangle: snapped edges move onto the integer box.
  bool rectangle = true;
  for (int i = 0; i < 4; ++i) {
    const P a = q[i], b = q[(i + 1) % 4];
    // Exact comparison works here because of the snapping above.
    if (a.x != b.x && a.y != b.y) rectangle = false;
  }
  if (rectangle) {
    const double top = std::min({q[0].y, q[1].y, q[2].y, q[3].y});
    const double bottom = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
    const double left = std::min({q[0].x, q[1].x, q[2].x, q[3].x});
    const double right = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
    // The moves go into a copy, so every edge is still compared with the original extremes after a
    // neighbour has moved a shared corner.
    P moved[4] = {q[0], q[1], q[2], q[3]};
    for (int j = 0; j < 4; ++j) {
      if (kinds[j] != kEdgeSnap) continue;
      const int k = (j + 1) % 4;
      const P a = q[j], b = q[k];
      if (a.y == b.y && a.y == top) moved[j].y = moved[k].y = m_y1;
      else if (a.y == b.y && a.y == bottom) moved[j].y = moved[k].y = m_y2;
      else if (a.x == b.x && a.x == left) moved[j].x = moved[k].x = m_x1;
      else if (a.x == b.x && a.x == right) moved[j].x = moved[k].x = m_x2;
    }
    for (int i = 0; i < 4; ++i) q[i] = moved[i];
  }

  AddContour(m_slice, q, 4);
  m_slice.SortCells();

  // A one-pixel band just outside every excluded edge.
  bool any = false;
  for (int j = 0; j < 4; ++j) {
    if (kinds[j] != kEdgeExclude) continue;
    const P qj = q[j], qj1 = q[(j + 1) % 4], qj2 = q[(j + 2) % 4], qjm = q[(j + 3) % 4];
    // Each unit vector runs along a neighbouring edge and out past the excluded one. For the edge
    // from (0,0) to (10,0) of a ten-pixel square both are (0,-1), so the band covers y from -1 to
    // 0. A top edge at y = 10.5 gives a band from 9.5 to 10.5, which touches row 10 and takes it
    // from the slice.
    const P u1 = Unit(qj2, qj1), u0 = Unit(qjm, qj);
    const P band[4] = {{qj1.x + u1.x, qj1.y + u1.y}, qj1, qj, {qj.x + u0.x, qj.y + u0.y}};
    AddContour(m_exclusion, band, 4);
    any = true;
  }
  if (any) m_exclusion.SortCells();
}

bool ClippedRasterizer::RewindScanlines() {
  // Only the slice's result counts for the rows; the other two are moved to each slice row during
  // the sweep.
  m_exclusion.RewindScanlines();
  m_coverage.RewindScanlines();
  if (!m_slice.RewindScanlines()) return false;
  return m_coverage.TotalCells() != 0;
}

bool ClippedRasterizer::SweepScanline(Scanline& out) {
  for (;;) {
    out.ResetSpans();
    if (!m_slice.SweepScanline(out)) return false;
    const Int32 y = out.Y();

    if (m_coverage.TotalCells() == 0 || y < m_coverage.MinY() || y > m_coverage.MaxY()) {
      // The slice starts above the coverage, so its rows are skipped until the two meet; past the
      // coverage's last row the sweep ends.
      if (m_coverage.MinY() > y) continue;  // the next slice row
      return false;
    }
    m_coverage.NavigateScanline(y);
    m_bin_slice.ResetSpans();
    // Span lengths may be negative, hence the absolute value. Cover 255 makes each pixel the slice
    // touches count in full.
    for (const Span& s : out) m_bin_slice.AddSpan(s.x, s.len < 0 ? -s.len : s.len, 255);
    m_bin_slice.Finalize(y);

    if (!m_coverage.SweepScanline(m_coverage_row)) return false;
    // The coverage has no spans in this row: nothing of the slice is drawn
    // here, and the next slice row is taken.
    if (m_coverage_row.Y() != y) continue;

    m_bin_exclusion.ResetSpans();
    if (m_exclusion.TotalCells() != 0 && y >= m_exclusion.MinY() && y <= m_exclusion.MaxY()) {
      m_exclusion.NavigateScanline(y);
      if (m_exclusion.SweepScanline(m_diff) && m_diff.Y() == y) {
        for (const Span& s : m_diff) m_bin_exclusion.AddSpan(s.x, s.len < 0 ? -s.len : s.len, 255);
      }
    }
    // The row is finalized even when empty, so the subtraction gets an operand for this y.
    m_bin_exclusion.Finalize(y);

    // m_diff held the exclusion row until now; its spans are already copied, so it can take the
    // result.
    SubtractScanlines(m_bin_slice, m_bin_exclusion, m_diff);
    IntersectBinaryWithCovers(m_diff, m_coverage_row, out);
    // Rows left empty are passed over, so a true return always carries at least one span.
    if (out.NumSpans()) {
      out.Finalize(m_coverage_row.Y());
      return true;
    }
  }
}

}  // namespace AGG
}  // namespace zel
