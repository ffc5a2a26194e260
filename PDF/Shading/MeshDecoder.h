// Reading of the packed vertex data of mesh shadings (types 4 to 7): the
// bit widths, the Decode ranges, the colour functions and the decoding of
// coordinates and colours. Every value that comes from the file is checked
// here, so the mesh builders can trust what they are given.
#pragma once

#include <vector>

#include "Common/ColorPt.h"
#include "Filters/BitStreamReader.h"
#include "PDF/ColorSpace.h"
#include "PDF/Function/Function.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Shd {

class MeshDecoder {
 public:
  static constexpr Int32 kMaxColorValues = 32;

  // Reads the entries of the mesh shading `obj` of ShadingType
  // `shading_type` with colour space `cs`. `decode_message` is the text of a
  // bad Decode array; `with_flag` reads BitsPerFlag.
  MeshDecoder(SDF::Obj* obj, const ColorSpace& cs, Int32 shading_type, const char* decode_message, bool with_flag);

  Int32 GetNumComps() const noexcept { return m_num_comps; }
  Int32 GetNumColorValues() const noexcept { return m_num_values; }
  bool IsIndexed() const noexcept { return m_indexed; }
  const ColorSpace& GetColorSpace() const noexcept { return m_cs; }
  const std::vector<Function>& GetFunctions() const noexcept { return m_functions; }

  UInt32 ReadFlag(Filters::BitStreamReader& r) const { return r.GetSample(m_bits_flag); }
  UInt32 ReadCoord(Filters::BitStreamReader& r) const { return r.GetSample(m_bits_coord); }
  double DecodeX(UInt32 raw) const noexcept { return m_xmin + raw * m_sx; }
  double DecodeY(UInt32 raw) const noexcept { return m_ymin + raw * m_sy; }
  // Reads the GetNumColorValues() raw colour values of one vertex.
  void ReadColor(Filters::BitStreamReader& r, UInt32* raw) const;
  // The colour of raw values, with GetNumComps() components, each within
  // the range of its colour-space component.
  void DecodeColor(const UInt32* raw, ColorPt& color) const;

 private:
  void Clamp(ColorPt& color) const;

  Int32 m_type;
  Int32 m_bits_coord = 0;
  Int32 m_bits_comp = 0;
  Int32 m_bits_flag = 0;
  double m_xmin = 0, m_ymin = 0, m_sx = 0, m_sy = 0;
  Int32 m_num_values = 0;
  double m_cmin[kMaxColorValues] = {};
  double m_cscale[kMaxColorValues] = {};
  ColorSpace m_cs;
  bool m_indexed = false;
  Int32 m_num_comps = 0;
  std::vector<Function> m_functions;
  bool m_single_function = false;
  std::vector<double> m_lows;
  std::vector<double> m_ranges;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
