// The colours of one Gouraud-shaded triangle: the three vertex colours
// (33-byte colour records, N plate bytes and the alpha) interpolated
// linearly across the triangle, edge by edge and then along each span, in
// 1/16 pixel positions and 14-bit fixed-point steps. Every one of the N + 1
// channels is interpolated. A generator lives for one triangle.
#pragma once

#include <emmintrin.h>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace AGG {

struct GouraudVertex {
  double x = 0;
  double y = 0;
  Byte color[PDF::kColorRecordBytes] = {};
};

class GouraudSpanGenerator {
 public:
  static constexpr Int32 kSubpixelShift = 4;
  static constexpr Int32 kSubpixelScale = 1 << kSubpixelShift;
  static constexpr Int32 kFractionShift = 14;

  GouraudSpanGenerator() = default;
  // The triangle's vertices in device pixels and the number of plates N
  // (channel N is alpha; N is at most 32, negative paints no channel).
  void SetTriangle(const GouraudVertex& a, const GouraudVertex& b, const GouraudVertex& c, Int32 plates) noexcept;

  // Orders the vertices by y (ties keep their order) and sets up the three
  // edges; the same result every time it is called.
  void ArrangeVertices() noexcept;

  // The triangle as a vertex source: move-to, line-to, line-to, stop.
  void Rewind() noexcept { m_vertex = 0; }
  UInt32 NextVertex(double* x, double* y) noexcept;

  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) noexcept;

  // Round to nearest with ties to even, saturated to 32 bits; NaN gives the
  // most negative value. Below the top of the range the vector unit's
  // conversion does exactly that (it rounds by the default mode and gives
  // the most negative value for anything it cannot represent).
  static Int32 RoundEven(double v) noexcept {
    if (v >= 2147483647.0) return 2147483647;
    return _mm_cvtsd_si32(_mm_set_sd(v));
  }

 private:
  template <Int32 kChannels>
  void GenerateChannels(Byte* colors, Int32 x, Int32 y, Int32 len) noexcept;

  // One edge of the triangle, evaluated at a row.
  struct Edge {
    double x1 = 0, y1 = 0, dx = 0, inv_dy = 0;
    Int32 c1[PDF::kColorRecordBytes] = {};
    Int32 dc[PDF::kColorRecordBytes] = {};
    Int32 c[PDF::kColorRecordBytes] = {};
    Int32 x = 0;
    Int32 channels = 0;

    void Init(const GouraudVertex& a, const GouraudVertex& b, Int32 channels) noexcept;
    void Calc(double v) noexcept;
  };

  GouraudVertex m_v[3];
  double m_x[8] = {};
  double m_y[8] = {};
  UInt32 m_cmd[8] = {};
  UInt32 m_vertex = 0;
  Int32 m_plates = 3;
  bool m_swap = false;
  Int32 m_y2 = 0;
  Edge m_e1, m_e2, m_e3;
};

}  // namespace AGG
}  // namespace zel
