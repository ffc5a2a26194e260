// The engine's font record over a library font: Unicode and advance caches.
#include "qzd/VokFont.h"

#include <exception>


namespace zel {
namespace PDF {

VokFont::VokFont(SDF::Obj* font_dict) : Font(font_dict) {
  if (IsValid() && GetType() == e_Type3) {
    const Common::Matrix2D m = GetType3FontMatrix();
    m_matrix_a = m.m_a;
    m_matrix_d = m.m_d;
  }
}

const std::vector<UInt16>& VokFont::UnicodeOf(UInt32 code) {
  auto it = m_unicode.find(code);
  if (it != m_unicode.end()) return it->second;
  std::vector<UInt16> units;
  if (IsValid()) {
    // The content reader's mapping: the font's ToUnicode first, then its
    // encoding; a code it cannot map stands for itself.
    Unicode buf[16];
    const Int32 count = MapToUnicode(code, buf, 16, true);
    for (Int32 i = 0; i < count && i < 16; ++i) units.push_back(static_cast<UInt16>(buf[i]));
  }
  return m_unicode.emplace(code, std::move(units)).first->second;
}

double VokFont::AdvanceOf(UInt32 code) {
  auto it = m_advance.find(code);
  if (it != m_advance.end()) return it->second;
  const double w = IsValid() ? GetWidth(code) : 0;
  m_advance.emplace(code, w);
  return w;
}

bool VokFont::IsVertical() {
  if (m_vertical == 2) {
    m_vertical = 0;
    try {
      if (!m_edit_font && IsValid() && !IsHorizontalMode()) m_vertical = 1;
    } catch (const std::exception&) {
    }
  }
  return m_vertical == 1;
}

VokFont::VerticalMetrics VokFont::VerticalMetricsOf(UInt32 code) {
  // Without metrics of its own a glyph hangs from the pen by the default
  // position vector, half its width across and 880 down, one em deep.
  VerticalMetrics m{-1000, AdvanceOf(code) / 2, 880};
  try {
    if (IsValid()) GetVerticalAdvance(code, m.w1, m.vx, m.vy);
  } catch (const std::exception&) {
  }
  return m;
}

}  // namespace PDF
}  // namespace zel
