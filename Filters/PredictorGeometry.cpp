/*
 * Checks the predictor parameters, then derives the row length and the distance between
 * corresponding bytes of neighbouring pixels.
 */
#include "Filters/PredictorGeometry.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

PredictorGeometry::PredictorGeometry(Int32 columns, Int32 colors, Int32 bpc) {
  ZEL_VERIFY(colors >= 1 && colors <= kMaxColors, "Predictor Colors %d is not 1 to 32", colors);
  ZEL_VERIFY(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16,
             "Predictor BitsPerComponent %d is not 1, 2, 4, 8 or 16", bpc);
  ZEL_VERIFY(columns >= 1, "Predictor Columns %d is not positive", columns);
  // Widened before multiplying, as the product can exceed 32 bits; the checks above rule out
  // negative values.
  const UInt64 bits = static_cast<UInt64>(columns) * static_cast<UInt64>(colors) *
                      static_cast<UInt64>(bpc);
  row_bytes = (bits + 7) / 8;
  ZEL_VERIFY(row_bytes <= kMaxRowBytes, "Predictor row of %llu bytes is too long",
             static_cast<unsigned long long>(row_bytes));
  // Pixels under a byte count as one: three 1-bit colours give 1.
  bytes_per_pixel = static_cast<UInt32>((colors * bpc + 7) / 8);
}

}  // namespace Filters
}  // namespace zel
