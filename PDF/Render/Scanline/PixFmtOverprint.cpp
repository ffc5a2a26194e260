// Overprint and separation-plane compositing of one pixel: colorant by
// colorant into the process channels and the plate planes.
#include <algorithm>

#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {

using AGG::Mul8;

namespace {

// Source value x over destination value y for source alpha sa.
inline UInt32 Over(UInt32 x, UInt32 y, UInt32 sa) noexcept { return std::min<UInt32>(255, Mul8(255 - sa, y) + x); }

}  // namespace

// The answer picks the arithmetic in BlendPixelOverprint: true means the source-over sums written
// out there, false means a call of the installed routine through Blend1. The listed codes count as
// simple whatever m_blend holds; for other codes the routine itself decides.
bool PixFmt::SimpleCode() const noexcept {
  switch (m_blend_code) {
    case 1:
    case 3:
    case 23:
    case 24:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
      return true;
    default:
      return m_blend == Rast::CompositeNormal3 || m_blend == Rast::CompositeNormal4;
  }
}

// Runs the routine on a one-channel pixel built on the stack, value first and alpha second, so the
// real pixel and its alpha stay untouched whatever the routine writes. Without a routine the
// destination value comes back unchanged.
UInt32 PixFmt::Blend1(UInt32 dv, UInt32 da, UInt32 sv, UInt32 sa) const noexcept {
  Byte dp[2] = {static_cast<Byte>(dv), static_cast<Byte>(da)};
  const Byte sp[2] = {static_cast<Byte>(sv), static_cast<Byte>(sa)};
  if (m_blend) m_blend(dp, sp, 1);
  return dp[0];
}

// Planes reached by plate number have rows of m_rbuf->width bytes without padding. Null covers a
// number past the table, a missing plane and a position outside the buffer, so callers need to
// test the pointer only.
Byte* PixFmt::PlanePixel(UInt32 plate, Int32 x, Int32 y) const noexcept {
  if (plate >= m_plate_planes.size()) return nullptr;
  Byte* plane = m_plate_planes[plate];
  if (plane == nullptr || x < 0 || y < 0 || static_cast<UInt32>(x) >= m_rbuf->width ||
      static_cast<UInt32>(y) >= m_rbuf->height)
    return nullptr;
  return plane + static_cast<size_t>(x) + static_cast<size_t>(y) * m_rbuf->width;
}

// Fades the plates at this pixel by the source alpha: a sample of 200 under sa 51 loses 40 and
// keeps 160. Bounds and row length come from the plate itself, not from the render buffer as in
// PlanePixel.
void PixFmt::KnockoutPlates(Byte* d, UInt32 sa) {
  if (m_plate_list == nullptr) return;
  Int32 x, y;
  PixelXY(d, x, y);
  for (UInt32 i = 0; i < m_plate_list->Count(); ++i) {
    SeparationPlate& plate = (*m_plate_list)[i];
    Byte* plane = plate.Plane();
    if (plane == nullptr || x < 0 || y < 0 || static_cast<UInt32>(x) >= plate.width ||
        static_cast<UInt32>(y) >= plate.height)
      continue;
    Byte& v = plane[static_cast<size_t>(x) + static_cast<size_t>(y) * plate.width];
    if (sa == 255)
      v = 0;
    else if (v != 0)
      v = static_cast<Byte>(v - Mul8(v, sa));
  }
}

void PixFmt::OverprintCopy(Byte* d, const Byte* s) {
  if (m_plates_only) return;  // the first pass left nothing here
  const UInt32 n = m_alpha_index;
  switch (m_paint_kind) {
    case kPaintSinglePlate: {
      const UInt32 k = static_cast<UInt32>(m_source_components);
      const UInt32 sa = s[k];
      // Channels hold complemented values times alpha, so a value equal to the alpha means no ink.
      // The spot colour lays blank paper here first, and the loop below then puts in the inks it
      // names.
      for (UInt32 i = 0; i < std::min<UInt32>(n, 4); ++i) d[i] = static_cast<Byte>(sa);
      d[n] = static_cast<Byte>(sa);
      Int32 x, y;
      PixelXY(d, x, y);
      for (UInt32 i = 0; i < k && i < m_component_plate.size(); ++i) {
        const UInt32 p = static_cast<UInt32>(m_component_plate[i]);
        const Int32 o = p < m_plate_channel.size() ? m_plate_channel[p] : -1;
        if (o < 0 || m_pixel_bytes != 5) {
          Byte* v = PlanePixel(p, x, y);
          if (v == nullptr) continue;
          // A component equal to sa has no ink and leaves the plane as it was. Otherwise the
          // complement is stored, with the component capped by the alpha: sa 128 and s[i] 28 give
          // 227.
          if (sa == 255)
            *v = static_cast<Byte>(255 - s[i]);
          else if (s[i] != sa)
            *v = static_cast<Byte>(255 - std::min<UInt32>(sa, s[i]));
        } else if (o < 4) {
          d[o] = s[i];
        }
      }
      break;
    }
    case kPaintProcessBgra:
    case kPaintOther:
    case kPaintConvertedCmyk:
      CopyPixel(d, s);
      break;
    case kPaintNativeCmyk:
      if (m_overprint_mode == 0) {
        CopyPixel(d, s);
      } else {
        const UInt32 sa = s[n];
        for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(s[i] == 255 ? sa : s[i]);
        d[n] = static_cast<Byte>(sa);
      }
      break;
    default:
      break;
  }
}

// Composites the colour channels only. The old alpha is read from d[n], so this must run before
// the caller stores the new one there.
void PixFmt::OverprintProcess(Byte* d, const Byte* s) {
  const UInt32 n = m_alpha_index;
  const UInt32 da = d[n];
  const bool normal = m_blend_code == Rast::kBlendNormal || m_blend_code == Rast::kBlendGroupPlates;
  if (m_paint_kind == kPaintSinglePlate) {
    const UInt32 sa = s[m_source_components];
    // b is the area this paint newly covers, the only place where a spot colour adds paper to the
    // process channels. Over an opaque pixel b is 0; over an empty one with sa 128 the channels
    // become 128, no ink at that alpha.
    const UInt32 b = Mul8(255 - da, sa);
    if (normal) {
      for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(std::min<UInt32>(255, d[i] + b));
    } else {
      // For the other blend codes the backdrop stands in as the source colour, scaled to sa with
      // the paper of the new area added, and the routine blends that record onto the pixel.
      Byte t[kColorRecordBytes];
      for (UInt32 i = 0; i < n; ++i)
        t[i] = static_cast<Byte>(sa == 255 ? std::min<UInt32>(255, d[i] + b) : std::min<UInt32>(255, Mul8(d[i], sa) + b));
      t[n] = static_cast<Byte>(sa);
      if (m_blend) m_blend(d, t, n);
    }
    return;
  }
  const UInt32 sa = s[n];
  if (!normal) {
    for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(Blend1(d[i], da, s[i], sa));
    return;
  }
  if (m_overprint_mode == 1 && m_paint_kind == kPaintNativeCmyk) {
    for (UInt32 i = 0; i < n; ++i) {
      // In this mode a component equal to sa carries no ink and lets the ink below show. An opaque
      // pixel keeps the channel; otherwise only the new area is added: d[i] 50, da 128 and sa 255
      // give 50 + 127 = 177.
      if (da == 255) {
        if (s[i] != sa) d[i] = static_cast<Byte>(Over(s[i], d[i], sa));
      } else if (s[i] == sa) {
        d[i] = static_cast<Byte>(std::min<UInt32>(255, d[i] + Mul8(255 - da, sa)));
      } else {
        d[i] = static_cast<Byte>(Over(s[i], d[i], sa));
      }
    }
    return;
  }
  for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(Over(s[i], d[i], sa));
}

void PixFmt::BlendPixelOverprint(Byte* d, const Byte* s) {
  const UInt32 n = m_alpha_index;
  // Kept in a local because d[n] is overwritten before the planes are done, and their sums still
  // need the old alpha.
  const UInt32 da = d[n];
  const bool simple = SimpleCode();
  const bool normal = m_blend_code == Rast::kBlendNormal || m_blend_code == Rast::kBlendGroupPlates;
  Int32 x, y;
  PixelXY(d, x, y);

  if (m_paint_kind != kPaintSinglePlate) {
    // An overprinting process colour: the planes keep their ink and gain
    // the newly covered area.
    const UInt32 sa = s[n];
    OverprintProcess(d, s);
    const UInt32 na = da + sa - Mul8(sa, da);
    d[n] = static_cast<Byte>(na);
    // Over an opaque pixel the new area is 0 and a source-over sum would return the plane samples
    // as they were.
    if (da == 255 && normal) return;
    if (m_plate_list == nullptr) return;
    for (UInt32 i = 0; i < m_plate_list->Count(); ++i) {
      SeparationPlate& plate = (*m_plate_list)[i];
      Byte* plane = plate.Plane();
      if (plane == nullptr || x < 0 || y < 0 || static_cast<UInt32>(x) >= plate.width ||
          static_cast<UInt32>(y) >= plate.height)
        continue;
      Byte& v = plane[static_cast<size_t>(x) + static_cast<size_t>(y) * plate.width];
      // A sample of 0 means nothing was laid yet and counts as no ink at the old alpha. On an
      // empty pixel with sa 128, comp is 0, r is 128 and the plane stores 127, which is the form
      // of no ink at alpha 128.
      const UInt32 comp = v != 0 ? 255u - v : da;
      const UInt32 r = simple ? std::min<UInt32>(255, Mul8(255 - da, sa) + comp) : Blend1(comp, da, sa, sa);
      v = static_cast<Byte>(255 - std::min(na, r));
    }
    return;
  }

  // A single-plate source.
  const UInt32 k = static_cast<UInt32>(m_source_components);
  const UInt32 sa = s[k];
  if (m_plates_only) {
    // The pixel and its planes already hold this paint without its spot
    // inks (a knocked-out plane keeps the paper the paint laid there): each
    // named plane gains the premultiplied tint sa - s[i].
    for (UInt32 i = 0; i < k && i < m_component_plate.size(); ++i) {
      const UInt32 p = static_cast<UInt32>(m_component_plate[i]);
      if (p >= m_plate_state.size() || m_plate_state[p] == kPlateNotRendered) continue;
      Byte* v = PlanePixel(p, x, y);
      const UInt32 tint = sa > s[i] ? sa - s[i] : 0;
      if (v == nullptr || tint == 0) continue;
      // An unpainted plane starts from no ink at the pixel's alpha, which already includes this
      // paint: da 128 gives a base of 127, and a tint of 100 makes it 227.
      const UInt32 base = *v != 0 ? *v : 255 - da;
      *v = static_cast<Byte>(std::min<UInt32>(255, base + tint));
    }
    return;
  }
  bool handled[4] = {false, false, false, false};

  // Process channels first.
  if (m_pixel_bytes == 4) {
    if (!m_overprint) {
      // Without overprint the spot colour knocks out the process colour: the channel moves toward
      // 255 in proportion to sa.
      for (UInt32 i = 0; i < 3; ++i) d[i] = static_cast<Byte>(std::min<UInt32>(255, d[i] + Mul8(255 - d[i], sa)));
    } else if (!normal || da != 255) {
      OverprintProcess(d, s);
    }
  }
  // na is the union of both alphas and the ceiling for the sums below, since a premultiplied
  // component may not exceed its alpha.
  const UInt32 na = da + sa - Mul8(sa, da);
  d[n] = static_cast<Byte>(na);

  // The plates the colour names.
  UInt32 tint = 0;
  // A flag is needed beside the value, because a tint of 0 is valid and means full ink.
  bool has_tint = false;
  for (UInt32 i = 0; i < k && i < m_component_plate.size(); ++i) {
    const UInt32 p = static_cast<UInt32>(m_component_plate[i]);
    if (p >= m_plate_state.size() || m_plate_state[p] == kPlateNotRendered) continue;
    const Int32 o = p < m_plate_channel.size() ? m_plate_channel[p] : -1;
    if (o < 0 || m_pixel_bytes != 5) {
      Byte* v = PlanePixel(p, x, y);
      if (v == nullptr) continue;
      const UInt32 comp = *v != 0 ? 255u - *v : da;
      const UInt32 r = simple ? Over(s[i], comp, sa) : Blend1(comp, da, s[i], sa);
      *v = static_cast<Byte>(255 - std::min(na, r));
      // The component given for a kPlateAll plate is remembered and laid on the plates the colour
      // does not name.
      if (m_plate_state[p] == kPlateAll) {
        tint = s[i];
        has_tint = true;
      }
    } else if (o < 4) {
      const UInt32 r = simple ? Over(s[i], d[o], sa) : Blend1(d[o], da, s[i], sa);
      d[o] = static_cast<Byte>(std::min(na, r));
      handled[o] = true;
    }
  }

  // The plates it does not name.
  const UInt32 plates = static_cast<UInt32>(std::min({m_plate_painted.size(), m_plate_state.size(), m_plate_channel.size()}));
  for (UInt32 p = 0; p < plates; ++p) {
    if (m_plate_painted[p] >= 1 || m_plate_state[p] == kPlateNotRendered) continue;
    const Int32 o = m_plate_channel[p];
    if (o >= 0 && o < 4 && m_pixel_bytes == 5) {
      UInt32 c = d[o];
      // With overprint an unnamed ink stays and gains only the new area, unless a tint for all
      // plates is laid over it. Without overprint it is knocked out: c 55 under sa 255 becomes
      // 255, no ink, or the tint.
      if (simple && m_overprint) {
        if (!(da == 255 && !has_tint))
          c = std::min(na, has_tint ? std::min<UInt32>(255, Mul8(255 - sa, c) + tint)
                                    : std::min<UInt32>(255, Mul8(255 - da, sa) + c));
      } else if (simple) {
        c = std::min(na, std::min<UInt32>(255, Mul8(255 - sa, c) + (has_tint ? tint : sa)));
      } else {
        // Passing sa as both value and alpha describes a source without ink.
        c = std::min(na, Blend1(c, da, sa, sa));
      }
      d[o] = static_cast<Byte>(c);
      handled[o] = true;
    } else if (o < 0 || m_pixel_bytes != 5) {
      // The sum would give the sample back unchanged here, so the plane is not touched.
      if (simple && m_overprint && da == 255 && !has_tint) continue;
      Byte* v = PlanePixel(p, x, y);
      if (v == nullptr) continue;
      const UInt32 comp = *v != 0 ? 255u - *v : da;
      UInt32 r;
      if (simple && m_overprint)
        r = has_tint ? std::min<UInt32>(255, Mul8(255 - sa, comp) + tint) : std::min<UInt32>(255, Mul8(255 - da, sa) + comp);
      else if (simple)
        r = std::min<UInt32>(255, Mul8(255 - sa, comp) + (has_tint ? tint : sa));
      else
        r = Blend1(comp, da, sa, sa);
      *v = static_cast<Byte>(255 - std::min(na, r));
    }
  }

  // The process channels of a CMYKA pixel that nothing handled.
  if (m_pixel_bytes != 5) return;
  // Channels that no plate entry led to are treated as unnamed inks, but a tint for all plates
  // does not reach them.
  for (UInt32 i = 0; i < 4; ++i) {
    if (handled[i]) continue;
    if (!simple) {
      d[i] = static_cast<Byte>(std::min(na, Blend1(d[i], da, sa, sa)));
    } else if (m_overprint) {
      if (da != 255) d[i] = static_cast<Byte>(std::min(na, std::min<UInt32>(255, Mul8(255 - da, sa) + d[i])));
    } else {
      d[i] = static_cast<Byte>(std::min(na, std::min<UInt32>(255, Mul8(255 - sa, d[i]) + sa)));
    }
  }
}

}  // namespace PDF
}  // namespace zel
