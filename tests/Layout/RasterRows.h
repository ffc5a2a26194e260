// The rows of a float raster as plain numbers, for tests that compare
// rasters: each row is (y, x, count, x, count ...).
#pragma once

#include <vector>

#include "Layout/Util/FloatRaster.h"

namespace zel {
namespace Layout {
namespace test_support {

inline std::vector<std::vector<Int32>> RasterRows(const ScanlineStorage& s) {
  std::vector<std::vector<Int32>> rows;
  ScanlineU read;
  read.Reset(s.MinX(), s.MaxX());
  while (s.SweepScanline(read)) {
    std::vector<Int32> row{read.Y()};
    for (UInt32 i = 0; i < read.NumSpans(); ++i) {
      row.push_back(read.SpanX(i));
      row.push_back(read.SpanCount(i));
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace test_support
}  // namespace Layout
}  // namespace zel
