// Undoes TIFF horizontal differencing (Predictor 2): every sample after a
// row's first pixel is the difference to the same component of the pixel
// before it. Samples of 1 to 16 bits, most significant bit first; one row is
// decoded per Process.
#pragma once

#include "Filters/PredictorGeometry.h"
#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class TIFFPredictorDecode : public ReaderFilter {
 public:
  TIFFPredictorDecode(Ptr source, Int32 columns, Int32 colors = 1, Int32 bits_per_component = 8);

  const char* GetName() const override { return "TIFFPredictorDecode"; }
  UInt64 Process() override;

 private:
  PredictorGeometry m_geom;
  Int32 m_columns;
  Int32 m_colors;
  Int32 m_bpc;
  UInt32 m_sums[PredictorGeometry::kMaxColors] = {};
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
