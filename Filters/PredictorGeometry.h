// Row geometry of the PNG and TIFF predictor filters, checked before any
// buffer is sized from it.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

struct PredictorGeometry {
  // The longest row the predictors accept.
  static constexpr UInt64 kMaxRowBytes = UInt64{1} << 28;
  static constexpr Int32 kMaxColors = 32;

  // Throws for Columns below 1, Colors outside 1 to 32, bit depths other
  // than 1, 2, 4, 8 and 16, and rows longer than kMaxRowBytes.
  PredictorGeometry(Int32 columns, Int32 colors, Int32 bits_per_component);

  UInt64 row_bytes;
  UInt32 bytes_per_pixel;  // at least 1
};

}  // namespace Filters
}  // namespace zel
