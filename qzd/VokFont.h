// A library font with the engine's caches: the Unicode of each code and
// its advance, filled on first use. The engine document keeps one per
// font dictionary.
#pragma once

#include <unordered_map>
#include <vector>

#include "PDF/Font.h"

namespace zel {
namespace PDF {

class VokFont : public Font {
 public:
  explicit VokFont(SDF::Obj* font_dict);

  // The Unicode units of a code (empty when the font maps it to nothing).
  const std::vector<UInt16>& UnicodeOf(UInt32 code);
  // Advance in glyph space (scaled by the font matrix's a to text space).
  double AdvanceOf(UInt32 code);
  // The a entry of the font matrix (0.001 but for Type 3 fonts).
  double MatrixA() const noexcept { return m_matrix_a; }
  double MatrixD() const noexcept { return m_matrix_d; }
  // Advance of the space character in thousandths; 270 when the font has
  // no space or reports none.
  double SpaceWidth();

 private:
  std::unordered_map<UInt32, std::vector<UInt16>> m_unicode;
  std::unordered_map<UInt32, double> m_advance;
  double m_matrix_a = 0.001;
  double m_matrix_d = 0.001;
  double m_space = -1;
};

}  // namespace PDF
}  // namespace zel
