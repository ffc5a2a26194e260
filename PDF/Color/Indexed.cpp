/*
 * Turns palette indices into colours by fetching an entry's bytes, scaling them to the base
 * space's component ranges and letting the base space convert the result. The constructor loads
 * the palette and caches those ranges, and GetBaseColor relies on both. Single colours go through
 * ConvertPoint and byte buffers through ConvertBuffer, and the two treat an index without a
 * palette entry differently.
 */
#include "PDF/Color/Indexed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

Indexed::Indexed(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  m_base = ColorSpace(obj->GetAt(1));
  const double hival = obj->GetAt(2)->GetNumber();
  // Written as a negated comparison so that NaN is rejected too. Fractions are truncated after the
  // checks, so 255.9 gives 255 and -0.5 gives 0.
  if (!(hival < 256.0))
    throw Common::Exception("m_highval<256", __LINE__, __FILE__, "Init", "Indexed hival can be no greater than 255");
  // A negative hival would size the palette below zero entries.
  if (!(hival > -1.0))
    throw Common::Exception("m_highval>=0", __LINE__, __FILE__, "Init", "Indexed hival can not be negative");
  m_highval = static_cast<Int32>(std::trunc(hival));
  m_base_comps = m_base.GetComponentNum();
  const std::size_t lookup_sz = static_cast<std::size_t>(m_base_comps) * static_cast<std::size_t>(m_highval + 1);
  // The zero fill matters when a lookup stream ends early: the missing entries then read as the
  // low end of each component's range. A string that is too short throws instead.
  m_lookup.assign(lookup_sz, 0);

  SDF::Obj* lookup = obj->GetAt(3);
  if (lookup->IsStream()) {
    Filters::Filter::Ptr data = lookup->GetDecodedStream();
    Filters::FilterReader reader(*data);
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for, so reading goes on until the palette is full
    // or the stream ends. Three base components with hival 255 need 768 bytes.
    while (got < lookup_sz) {
      const std::size_t n = reader.Read(m_lookup.data() + got, lookup_sz - got);
      if (n == 0) break;
      got += n;
    }
  } else {
    if (static_cast<std::size_t>(lookup->Size()) < lookup_sz)
      throw Common::Exception("(int)lookup->Size()>=lookup_sz", __LINE__, __FILE__, "Init",
                              "Lookup table string too short for Indexed ColorSpace");
    if (lookup_sz) std::memcpy(m_lookup.data(), lookup->GetBuffer(), lookup_sz);
  }
  m_base.InitComponentRanges(m_low, m_range);
}

void Indexed::InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const {
  lows.assign(1, 0.0);
  ranges.assign(1, static_cast<double>(m_highval));
}

void Indexed::GetBaseColor(Byte index, ColorPt& out) const {
  if (index > m_highval) return;
  if (m_base_comps > 4) out.SetColorantNum(m_base_comps);
  const Byte* entry = m_lookup.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(m_base_comps);
  for (Int32 k = 0; k < m_base_comps; ++k) {
    const double low = static_cast<std::size_t>(k) < m_low.size() ? m_low[k] : 0.0;
    const double range = static_cast<std::size_t>(k) < m_range.size() ? m_range[k] : 1.0;
    // Maps byte 0 to the low end and 255 to the high end. With low -100 and width 200, byte 128
    // becomes about 0.39.
    out.Set(k, entry[k] / 255.0 * range + low);
  }
}

void Indexed::ConvertPoint(const ColorPt& in, ColorPt& out, Target target) const {
  // Rounded to the nearest index, keeping the low 8 bits.
  const double v = in.Get(0) + 0.5;
  // The bounds keep the cast defined for huge values and send NaN to index 0. An input of 2.6
  // becomes 3.1 and then 3, while 257 gives 257, which the mask below wraps to entry 1.
  const Int64 i = (v > -1e15 && v < 1e15) ? static_cast<Int64>(v) : 0;
  ColorPt base_color(0, 0, 0, 0);
  // Sized for the base even when the index has no entry and stays zero.
  if (m_base_comps > 4) {
    base_color.SetColorantNum(m_base_comps);
    for (Int32 k = 0; k < m_base_comps; ++k) base_color.Set(k, 0.0);
  }
  GetBaseColor(static_cast<Byte>(i & 0xFF), base_color);
  switch (target) {
    case e_to_gray: m_base.Convert2Gray(base_color, out); break;
    case e_to_rgb: m_base.Convert2RGB(base_color, out); break;
    case e_to_cmyk: m_base.Convert2CMYK(base_color, out); break;
  }
}

void Indexed::Convert2Gray(const ColorPt& in, ColorPt& out) const { ConvertPoint(in, out, e_to_gray); }
void Indexed::Convert2RGB(const ColorPt& in, ColorPt& out) const { ConvertPoint(in, out, e_to_rgb); }
void Indexed::Convert2CMYK(const ColorPt& in, ColorPt& out) const { ConvertPoint(in, out, e_to_cmyk); }

void Indexed::ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, Target target) const {
  const int comps = target == e_to_rgb ? 3 : 4;
  // An index above hival repeats the previous pixel (black at the start).
  ColorPt result(0, 0, 0, 0);
  ColorPt base_color;
  // Writes `comps` bytes for each input byte, so `out` needs in_len * comps bytes. `result` must
  // outlive each pass, since a skipped index emits it again.
  for (UInt32 i = 0; i < in_len; ++i) {
    if (in[i] <= m_highval) {
      GetBaseColor(in[i], base_color);
      if (target == e_to_rgb)
        m_base.Convert2RGB(base_color, result);
      else
        m_base.Convert2CMYK(base_color, result);
    }
    for (int k = 0; k < comps; ++k) *out++ = ToByte(result.Get(k));
  }
}

void Indexed::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const { ConvertBuffer(in, in_len, out, e_to_rgb); }
void Indexed::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  ConvertBuffer(in, in_len, out, e_to_cmyk);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
