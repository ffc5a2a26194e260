// The converter of the image slice renderers: rows whose coverage is the
// anti-aliased coverage of a whole image's quadrilateral, limited to the
// pixels of one slice, so that adjacent slices tile the page without gaps
// and without painting a pixel twice.
//
// Edge kinds of a slice (edge j runs from corner j to corner j + 1): 0 keep
// (pixels the edge crosses belong to the slice), 2 exclude (they belong to
// the neighbouring slice), 4 snap (an axis-aligned slice's edge moves onto
// the integer clip box side it faces). Other values act as 0.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace AGG {

class ClippedRasterizer {
 public:
  enum EdgeKind : Int32 { kEdgeKeep = 0, kEdgeExclude = 2, kEdgeSnap = 4 };

  // The integer box becomes floor/ceil of the given one; all converters are
  // reset and clipped to it.
  void SetClipBox(double x1, double y1, double x2, double y2);
  // The whole image's quadrilateral (four corners, x and y alternating).
  void SetCoverageQuad(const double* corners);
  // One slice's parallelogram and the kinds of its four edges.
  void SetSliceQuad(const double* corners, const Int32* kinds);
  void Reset();

  bool RewindScanlines();
  // The next row with spans into `out` (reset by the caller for MinX..MaxX).
  bool SweepScanline(Scanline& out);

  Int32 MinX() const noexcept { return m_x1; }
  Int32 MaxX() const noexcept { return m_x2; }
  Int32 MinY() const noexcept { return m_y1; }
  Int32 MaxY() const noexcept { return m_y2; }

 private:
  void ResetScratch();

  Int32 m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  double m_box[4] = {0, 0, 0, 0};
  ScanlineRasterizer m_coverage;
  ScanlineRasterizer m_slice;
  Scanline m_diff;
  Scanline m_bin_slice;
  ScanlineRasterizer m_exclusion;
  Scanline m_bin_exclusion;
  Scanline m_coverage_row;
};

}  // namespace AGG
}  // namespace zel
