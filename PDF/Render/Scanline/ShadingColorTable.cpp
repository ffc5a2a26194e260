#include "PDF/Render/Scanline/ShadingColorTable.h"

#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

ShadingColorTable::ShadingColorTable(const Shading& shading, UInt32 size, SeparationPlates* plates, bool flag,
                                     double t0, double dt)
    : m_shading(shading), m_size(size), m_plates(plates), m_flag(flag), m_t0(t0), m_dt(dt) {
  if (m_shading.IsValid()) m_cs = m_shading.GetColorSpace();
  // The table holds one entry per step of the colour ramp; a size beyond
  // what a page can show is refused before anything is allocated.
  if (UInt64{size} + 1 > kMaxBufferBytes / kColorRecordBytes) AGG::ThrowBadAllocation();
  AGG::TranslateBadAlloc([&] {
    m_cache.assign((static_cast<size_t>(size) + 1) * kColorRecordBytes, 0);
    m_made.assign(static_cast<size_t>(size) + 1, false);
  });
}

const Byte* ShadingColorTable::Make(UInt32 i) {
  Byte* entry = m_cache.data() + static_cast<size_t>(i) * kColorRecordBytes;
  const double t = m_size ? double(i) * m_dt / m_size + m_t0 : m_t0;
  const ColorPt c = m_shading.GetColor(t);
  if (m_plates != nullptr) m_plates->ConvertColor(m_cs, c, m_scratch, entry, m_flag, 1.0, 1, nullptr, nullptr);
  m_made[i] = true;
  return entry;
}

}  // namespace PDF
}  // namespace zel
