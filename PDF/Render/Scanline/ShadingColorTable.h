// The lazily filled colour table of axial and radial shadings: entry i is
// the shading's colour at t = i (t1 - t0) / n + t0, converted through the
// plate state into a 33-byte colour record on first use and kept.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Scanline/SeparationPlates.h"
#include "PDF/Shading.h"

namespace zel {
namespace PDF {

class ShadingColorTable {
 public:
  // `size` entries beyond the first (entries 0..size); `plates` converts
  // with `flag` (the conversion flag) and operation kind 1.
  ShadingColorTable(const Shading& shading, UInt32 size, SeparationPlates* plates, bool flag, double t0,
                    double dt);
  UInt32 Size() const noexcept { return m_size; }
  // Entry i (clamped to 0..size); conversion errors pass through.
  const Byte* GetSampleColor(UInt32 i) {
    if (i > m_size) i = m_size;
    if (m_made[i]) return m_cache.data() + static_cast<size_t>(i) * kColorRecordBytes;
    return Make(i);
  }
  bool Made(UInt32 i) const noexcept { return i <= m_size && m_made[i]; }

 private:
  // Converts entry i (at most size) into the table.
  const Byte* Make(UInt32 i);

  Shading m_shading;
  ColorSpace m_cs;
  UInt32 m_size;
  SeparationPlates* m_plates;
  bool m_flag;
  double m_t0;
  double m_dt;
  std::vector<Byte> m_cache;
  std::vector<bool> m_made;
  ColorPt m_scratch;
};

}  // namespace PDF
}  // namespace zel
