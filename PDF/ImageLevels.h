// Reduction levels and band heights for drawing large images: level k keeps
// one sample of every 2^k, so a large image drawn small, or one too big
// for the memory budget, is decoded at a coarser level and in bands.
#pragma once

#include <utility>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace PDF {

// What the level choice reads of an image, and the levels it holds.
struct ImageLevelInfo {
  UInt32 width = 0, height = 0;
  Int32 components = 1;
  Int32 bits = 8;              // 1 or 8
  UInt32 stored_row_bytes = 0;  // the decoded row size, 0 when none yet
  Int32 lowest = 0, highest = 0;
  bool levels_ready = false;
};

// Bytes of one band or image level past which the levels are lowered.
constexpr Int64 kBandByteLimit = 104857600;

// Rows per band for an image of `bytes` bytes and `height` rows at level
// `level`: from the divisor when given, else from the byte measure, doubled
// towards about `limit` device rows (the matrix maps the unit square to the
// device) while two bands stay within kBandByteLimit.
UInt32 BandHeight(Int64 bytes, UInt32 height, Int32 level, Int64 divisor, const Common::Matrix2D& matrix,
                  double limit);

// The lowest and highest levels worth decoding. With `budget` the image
// must fit kBandByteLimit; without, the levels follow its device size too.
std::pair<Int32, Int32> MaxReductionLevels(const ImageLevelInfo& image, const Common::Matrix2D& matrix, bool budget);

// The levels for drawing through `matrix`: at most one apart.
std::pair<Int32, Int32> ReductionLevelRange(const ImageLevelInfo& image, const Common::Matrix2D& matrix);

// Records the levels for the next drawing; a level outside the ones held
// clears levels_ready.
void UpdateImageLevels(bool budget_mode, ImageLevelInfo& image, const Common::Matrix2D& matrix);

}  // namespace PDF
}  // namespace zel
