/*
 * Converts a single tint by running it through the tint function and handing the result to the
 * alternate space. The colorant "All" bypasses both and is computed directly from the tint.
 * Separately, the colorant name is matched once against the four process colours, and the two
 * channel-map getters serve that cached result.
 */
#include "PDF/Color/Separation.h"

#include <cstring>

#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

Int32 ProcessColorIndex(const char* name) noexcept {
  static const char* const kProcess[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (Int32 i = 0; i < 4; ++i)
    if (!std::strcmp(name, kProcess[i])) return i;
  return -1;
}

Separation::Separation(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  m_tint = Function(obj->GetAt(3));
  m_alt = ColorSpace(obj->GetAt(2));
  m_colorant = obj->GetAt(1)->GetName();
  m_is_all = m_colorant == "All";
  m_is_none = m_colorant == "None";
}

void Separation::Tint(const ColorPt& in, ColorPt& out) const {
  // The output count is read from the alternate space on each call, so it follows a later
  // SetAlternateColorSpace.
  EvalTint(m_tint, in, 1, out, m_alt.GetComponentNum());
}

void Separation::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  if (m_is_all) {
    // Tint counts ink while gray counts light, hence the inversion: a tint of 0.25 gives gray
    // 0.75, and full tint gives black.
    out.Set(0, 1.0 - in.Get(0));
    return;
  }
  ColorPt alt;
  Tint(in, alt);
  m_alt.Convert2Gray(alt, out);
}

void Separation::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  if (m_is_all) {
    const double v = 1.0 - in.Get(0);
    out.Set(0, v);
    out.Set(1, v);
    out.Set(2, v);
    return;
  }
  ColorPt alt;
  Tint(in, alt);
  m_alt.Convert2RGB(alt, out);
}

void Separation::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  if (m_is_all) {
    const double t = in.Get(0);
    out.Set(t, t, t, t);
    return;
  }
  ColorPt alt;
  Tint(in, alt);
  m_alt.Convert2CMYK(alt, out);
}

void Separation::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  ConvertOneComponentBuffer(in, in_len, out, true);
}

void Separation::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  ConvertOneComponentBuffer(in, in_len, out, false);
}

void Separation::ComputeChannelMap() const {
  // The const getters may run on several threads, so the mutable map fields are filled exactly
  // once. "Yellow" sets m_cmyk_map to {0, 0, 1, 0} and m_channel to 2; a name that is no process
  // colour leaves m_map_count at 0, and both getters return null.
  std::call_once(m_map_once, [this] {
    const Int32 k = ProcessColorIndex(m_colorant.c_str());
    if (k >= 0) {
      m_cmyk_map[k] = 1;
      m_map_count = 1;
      m_channel = k;
    }
  });
}

const Int32* Separation::GetCmykChannelMap() const {
  ComputeChannelMap();
  return m_map_count ? m_cmyk_map : nullptr;
}

const Int32* Separation::GetChannelCmykMap() const {
  ComputeChannelMap();
  return m_map_count ? &m_channel : nullptr;
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
