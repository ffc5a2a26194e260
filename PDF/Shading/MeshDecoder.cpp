/*
 * Turns the packed bits of mesh vertices into coordinates and colours. The constructor does the
 * dictionary work once: it takes the bit widths first, because the Decode scales are divided by
 * the largest raw value they allow, then settles the component count that the function checks
 * need. After that the object isn't changed: ReadColor fetches raw integers from the caller's bit
 * stream, and DecodeColor maps them by one of three routes, a palette index, a function parameter
 * or one value per component. The last two end in Clamp.
 */
#include "PDF/Shading/MeshDecoder.h"

#include <cmath>

#include "Common/StringPrintf.h"
#include "PDF/Shading/ShadingErrors.h"
#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

// A bit width from the dictionary: 1 to 32 bits. Zero-width values would
// read nothing and never reach the end of the data.
Int32 ReadBits(SDF::Obj* obj, const char* key) {
  const double v = obj->Get(key)->second->GetNumber();
  // The upper test is below 33 because the cast drops the fraction: 32.5 passes and becomes 32. A
  // NaN fails the comparison too.
  ZEL_VERIFY(v >= 1 && v < 33, "%s of a mesh shading must be between 1 and 32", key);
  return static_cast<Int32>(v);
}

}  // namespace

MeshDecoder::MeshDecoder(SDF::Obj* obj, const ColorSpace& cs, Int32 shading_type, const char* decode_message,
                         bool with_flag)
    : m_type(shading_type), m_cs(cs) {
  m_bits_coord = ReadBits(obj, "BitsPerCoordinate");
  m_bits_comp = ReadBits(obj, "BitsPerComponent");
  if (with_flag) m_bits_flag = ReadBits(obj, "BitsPerFlag");

  SDF::Obj* dec = obj->Get("Decode")->second;
  const UInt32 dec_sz = dec->IsArray() ? dec->Size() : 0;
  ZEL_SHD_CHECK(dec->IsArray() && dec_sz >= 6, "dec->IsArray() && dec_sz>=6", decode_message);
  // Largest raw value of the width, 255 for 8 bits. At 32 bits it is 4294967295, which a shift of
  // a 32-bit integer couldn't form but a double holds exactly.
  const double coord_max = std::ldexp(1.0, m_bits_coord) - 1;
  const double comp_max = std::ldexp(1.0, m_bits_comp) - 1;
  m_xmin = dec->GetAt(0)->GetNumber();
  m_sx = (dec->GetAt(1)->GetNumber() - m_xmin) / coord_max;
  m_ymin = dec->GetAt(2)->GetNumber();
  m_sy = (dec->GetAt(3)->GetNumber() - m_ymin) / coord_max;
  // Four entries belong to x and y, and each further pair to one colour value: 6 entries give 1,
  // 10 give 3. An odd last entry is dropped by the division.
  m_num_values = static_cast<Int32>((dec_sz - 6) / 2 + 1);
  // The cap keeps the loop below within m_cmin and m_cscale, which have kMaxColorValues slots.
  if (m_num_values > kMaxColorValues) m_num_values = kMaxColorValues;
  for (Int32 k = 0; k < m_num_values; ++k) {
    m_cmin[k] = dec->GetAt(static_cast<UInt32>(4 + 2 * k))->GetNumber();
    m_cscale[k] = (dec->GetAt(static_cast<UInt32>(5 + 2 * k))->GetNumber() - m_cmin[k]) / comp_max;
  }

  m_indexed = m_cs.GetType() == ColorSpace::e_indexed;
  // For an indexed space the resulting colour is in the base space, so the count and the ranges
  // are those of the base, not of the single index.
  m_num_comps = m_indexed ? m_cs.GetBaseCompNum() : m_cs.GetComponentNum();
  ZEL_VERIFY(m_num_comps >= 1 && m_num_comps <= kMaxColorValues, "Unsupported color space in mesh shading");
  if (m_indexed)
    m_cs.GetBaseColorSpace().InitComponentRanges(m_lows, m_ranges);
  else
    m_cs.InitComponentRanges(m_lows, m_ranges);

  const std::string bad_function = StringPrintf("Bad Function entry in Type %d shading", shading_type);
  if (SDF::Obj* f = obj->FindObj("Function")) {
    const bool indexed_color = m_indexed;
    ZEL_SHD_CHECK(!indexed_color, "!indexed_color",
                  "Indexed color space is not allowed if evaluation function is present");
    if (!f->IsArray()) {
      Function funct(f);
      // The output count is tied to m_num_comps, which is at most kMaxColorValues, so the result
      // fits the buffer in DecodeColor.
      ZEL_SHD_CHECK(funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == m_num_comps,
                    "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == cs.GetComponentNum()",
                    bad_function.c_str());
      m_functions.push_back(funct);
      m_single_function = true;
    } else {
      // One function per component: more (or fewer) would not fit the colour.
      ZEL_SHD_CHECK(f->Size() == static_cast<UInt32>(m_num_comps), "funct_num == cs.GetComponentNum()",
                    bad_function.c_str());
      for (UInt32 i = 0; i < f->Size(); ++i) {
        Function funct(f->GetAt(i));
        ZEL_SHD_CHECK(funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == 1,
                      "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == 1",
                      bad_function.c_str());
        m_functions.push_back(funct);
      }
    }
  }
}

void MeshDecoder::ReadColor(Filters::BitStreamReader& r, UInt32* raw) const {
  for (Int32 k = 0; k < m_num_values; ++k) raw[k] = r.GetSample(m_bits_comp);
}

void MeshDecoder::DecodeColor(const UInt32* raw, ColorPt& color) const {
  const std::string bad_param = StringPrintf("Invalid parameter in type %d shading", m_type);
  const Int32 comps = m_num_values;
  if (m_indexed) {
    ZEL_SHD_CHECK(comps == 1, "comps==1", bad_param.c_str());
    const double value = m_cmin[0] + raw[0] * m_cscale[0];
    // Truncated toward zero, then its low 8 bits; out-of-range values wrap.
    const double bounded = std::isfinite(value) ? std::fmod(std::trunc(value), 256.0) : 0.0;
    // fmod leaves a value between -255 and 255, so the cast can't overflow. The mask then gives
    // 257.9 index 1 and -1 index 255.
    const Int32 index = static_cast<Int32>(bounded) & 0xFF;
    color.SetColorantNum(m_num_comps);
    m_cs.GetBaseColor(static_cast<Byte>(index), color);
    color.SetColorantNum(m_num_comps);
    return;
  }
  if (!m_functions.empty()) {
    // The functions take one parameter t and make the whole colour.
    ZEL_SHD_CHECK(comps == 1, "comps==1", bad_param.c_str());
    const double t = m_cmin[0] + raw[0] * m_cscale[0];
    double out[kMaxColorValues] = {};
    if (m_single_function) {
      m_functions.front().Eval(&t, 1, out, kMaxColorValues);
    } else {
      for (std::size_t i = 0; i < m_functions.size(); ++i) m_functions[i].Eval(&t, 1, &out[i], 1);
    }
    color.SetColorantNum(m_num_comps);
    for (Int32 i = 0; i < m_num_comps; ++i) color.Set(i, out[i]);
    Clamp(color);
    return;
  }
  // Without functions each component has its own Decode range; a count
  // that differs from the colour space's would leave the colour malformed.
  ZEL_SHD_CHECK(comps == m_num_comps, "comps==cs.GetComponentNum()", bad_param.c_str());
  color.SetColorantNum(m_num_comps);
  for (Int32 k = 0; k < comps; ++k) color.Set(k, m_cmin[k] + raw[k] * m_cscale[k]);
  Clamp(color);
}

void MeshDecoder::Clamp(ColorPt& color) const {
  const Int32 n = m_num_comps;
  for (Int32 k = 0; k < n; ++k) {
    double v = color.Get(k);
    // The range 0 to 1 is used when the colour space gave no range for this component.
    double lo = 0, hi = 1;
    if (static_cast<std::size_t>(k) < m_lows.size() && static_cast<std::size_t>(k) < m_ranges.size()) {
      lo = m_lows[static_cast<std::size_t>(k)];
      hi = lo + m_ranges[static_cast<std::size_t>(k)];
    }
    if (!(v >= lo)) v = lo;  // also maps NaN to the low end
    if (v > hi) v = hi;
    color.Set(k, v);
  }
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
