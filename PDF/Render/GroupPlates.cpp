/*
 * Carries the plates of a transparency group over into the plate list around it. MergeGroupPlates
 * checks the pixel layout, adjusts the parent's plates under the group, then takes the group's
 * plates from last to first: one with a namesake in the parent is merged byte by byte, another is
 * faded and added at the parent's size. Positions are group pixels, shifted by x0 and y0 to reach
 * the parent, and Sampler supplies the alphas and mask there. CutPlateCoverage works separately
 * and lowers plate bytes under a mask.
 */
#include "PDF/Render/GroupPlates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/CompositingTools.h"
#include "PDF/Render/Scanline/BlendKernels.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace PDF {

namespace {

// Product of two byte values divided by 255 and rounded: 128 and 255 give 128, 128 and 128 give
// 64.
inline UInt32 Mul(UInt32 x, UInt32 y) noexcept {
  const UInt32 t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// What the merge reads at a group pixel (x, y): the alphas and the mask.
class Sampler {
 public:
  explicit Sampler(const GroupPlateMerge& m) : m_m(m) {
    // A NaN or infinite opacity counts as 1; 0.5 becomes 128.
    const double o = std::isfinite(m.opacity) ? std::clamp(m.opacity, 0.0, 1.0) : 1.0;
    alpha = static_cast<UInt32>(std::floor(o * 255 + 0.5));
  }
  UInt32 alpha;
  bool HasMask() const noexcept { return m_m.mask && m_m.mask->data; }
  // The parent bitmap's alpha under group pixel (x, y); 0 outside it.
  UInt32 ParentAlpha(Int32 x, Int32 y) const noexcept {
    const Int64 px = Int64{x} + m_m.x0, py = Int64{y} + m_m.y0;
    const PixelImage& p = m_m.parent_bitmap;
    if (!p.data || px < 0 || py < 0 || px >= p.width || py >= p.height) return 0;
    return p.data[py * p.stride + px * m_m.parent_bytes + m_m.parent_bytes - 1];
  }
  UInt32 GroupBitmapAlpha(Int32 x, Int32 y) const noexcept {
    const PixelImage& g = m_m.group_bitmap;
    if (!g.data || x < 0 || y < 0 || UInt32(x) >= g.width || UInt32(y) >= g.height) return 0;
    return g.data[Int64{y} * g.stride + Int64{x} * m_m.group_bytes + m_m.group_bytes - 1];
  }
  UInt32 GroupAlpha(Int32 x, Int32 y) const noexcept {
    if (!m_m.group_alpha) return GroupBitmapAlpha(x, y);
    // No range test here: the plane holds one byte per group bitmap pixel, so callers must stay
    // inside the group rectangle, as the spans of OverlapWith do.
    return m_m.group_alpha[Int64{y} * m_m.group_bitmap.width + x];
  }
  UInt32 GroupAlphaCopy(Int32 x, Int32 y) const noexcept {
    if (!m_m.group_alpha_copy) return GroupAlpha(x, y);
    return m_m.group_alpha_copy[Int64{y} * m_m.group_bitmap.width + x];
  }
  // The soft mask under group pixel (x, y), the opacity outside the mask.
  UInt32 Mask(Int32 x, Int32 y) const noexcept {
    const PixelImage& k = *m_m.mask;
    // From group to parent to mask pixel: x 5 with x0 100 and mask_x 90 reads mask column 15.
    // Valid only when HasMask holds.
    const Int64 mx = Int64{x} + m_m.x0 - m_m.mask_x, my = Int64{y} + m_m.y0 - m_m.mask_y;
    if (mx < 0 || my < 0 || mx >= k.width || my >= k.height) return alpha;
    return k.data[my * k.stride + mx];
  }
  // The opacity at a pixel: the group's, under the mask when there is one.
  UInt32 Opacity(Int32 x, Int32 y) const noexcept { return HasMask() ? Mul(Mask(x, y), alpha) : alpha; }

 private:
  const GroupPlateMerge& m_m;
};

// The part of the group rectangle (group pixels) that lies on a parent
// plate of width x height.
struct Overlap {
  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // group pixels, x2 and y2 excluded
};

Overlap OverlapWith(const GroupPlateMerge& m, UInt32 width, UInt32 height) {
  Overlap o;
  // With x0 -10, a group 50 wide and a plate 30 wide, x1 is 10 and x2 is 40. Without overlap an
  // end does not pass its start, and the callers' loops do nothing.
  o.x1 = static_cast<Int32>(std::max<Int64>(0, -Int64{m.x0}));
  o.y1 = static_cast<Int32>(std::max<Int64>(0, -Int64{m.y0}));
  o.x2 = static_cast<Int32>(std::min<Int64>(m.group_bitmap.width, Int64{width} - m.x0));
  o.y2 = static_cast<Int32>(std::min<Int64>(m.group_bitmap.height, Int64{height} - m.y0));
  return o;
}

bool HasData(const SeparationPlate& p) noexcept { return p.has_plane && p.width != 0 && p.height != 0; }

Int32 FindWithData(const PlateList& list, const std::string& name) {
  if (name.empty()) return -1;
  for (UInt32 i = 0; i < list.Count(); ++i)
    if (list[i].name == name && HasData(list[i])) return static_cast<Int32>(i);
  return -1;
}

// One group plate byte S into the parent plate byte D.
Byte MergeByte(const GroupPlateMerge& m, const Sampler& s, Rast::BlendFn blend, Int32 x, Int32 y, UInt32 d,
               UInt32 src) {
  const UInt32 g = s.GroupAlpha(x, y), b = s.ParentAlpha(x, y);
  if (m.blend_code != Rast::kBlendGroupPlates) {
    const UInt32 e = s.Opacity(x, y);
    UInt32 mm = Mul(e, g);
    if (mm == 0) return static_cast<Byte>(d);
    const UInt32 o = Mul(e, 255 - src);
    if (b == 0) return static_cast<Byte>(255 - o);
    // Over a partly transparent parent, t is the parent's share showing through the group's own
    // transparency. It is taken off the source below, stopping at 0 so that the unsigned
    // difference cannot wrap.
    UInt32 t = 0;
    if (b == 255)
      mm = e;
    else
      t = Mul(255 - g, 255 - d);
    // An inverted plate byte followed by its alpha, for source and destination alike; the result
    // is inverted back on return.
    Byte dst[2] = {static_cast<Byte>(255 - d), static_cast<Byte>(b)};
    const Byte sp[2] = {static_cast<Byte>(o > t ? o - t : 0), static_cast<Byte>(mm)};
    blend(dst, sp, 1);
    return static_cast<Byte>(255 - dst[0]);
  }
  if (!s.HasMask() && s.alpha == 255) {
    if (b == 0) return static_cast<Byte>(g != 0 ? src : 0);
    if (g == b) return static_cast<Byte>(src);
    // The parent's share under the group's transparency is taken off the source, but h never falls
    // below g. With d 100, src 180, g 128 and b 255, h is 180 - 50 = 130 and v is 100 + 65 = 165.
    const Int32 h0 = static_cast<Int32>(src) - static_cast<Int32>(Mul(255 - g, d));
    const UInt32 h = static_cast<UInt32>(std::clamp<Int32>(std::max<Int32>(h0, static_cast<Int32>(g)), 0, 255));
    const UInt32 v = d + Mul(g, h);
    return static_cast<Byte>(v > 254 ? 255 : v);
  }
  const UInt32 e = s.HasMask() ? Mul(s.alpha, s.Mask(x, y)) : s.alpha;
  const UInt32 h = Mul(e, g);
  if (h == 0 || (g == src && d == 255)) return static_cast<Byte>(d);
  // The inner term is the smaller of g and the inverted source. With e 128, g 255, src 55, d 155
  // and a non-zero b, mm is 100, the parent adds 50 and the result is 105.
  UInt32 mm = Mul(e, 255 - std::max(255 - g, src));
  if (b != 0) {
    mm += Mul(255 - d, 255 - h);
    return static_cast<Byte>(255 - std::min<UInt32>(mm, 255));
  }
  return static_cast<Byte>(255 - std::min<UInt32>(mm, 255));
}

// A plate only the group has: faded by the opacity over what lies below.
void FadeGroupPlate(const GroupPlateMerge& m, const Sampler& s, SeparationPlate& p) {
  if (!HasData(p) || (!s.HasMask() && s.alpha == 255)) return;
  Byte* plane = p.Plane();
  for (UInt32 y = 0; y < p.height; ++y) {
    for (UInt32 x = 0; x < p.width; ++x) {
      Byte& q = plane[UInt64{y} * p.width + x];
      const UInt32 pv = q;
      if (pv == 0) continue;
      const Int32 gx = static_cast<Int32>(x), gy = static_cast<Int32>(y);
      // The loop runs over the plate's own size, so the alphas come from lookups that answer 0
      // outside their bitmap.
      const UInt32 a = s.GroupBitmapAlpha(gx, gy), b = s.ParentAlpha(gx, gy), e = s.Opacity(gx, gy);
      const UInt32 mm = Mul(e, a);
      // h is e times the smaller of a and the inverted byte. A byte of 200 with a and b at 255 and
      // e at 128 gives h 28, o 155 and a new byte of 100.
      const UInt32 h = 255 - pv >= a ? mm : Mul(e, 255 - pv);
      const UInt32 o = h + Mul(b, 255 - mm);
      q = static_cast<Byte>(b != 0 ? 255 - std::min<UInt32>(o, 255) : 255 - h);
    }
  }
}

// The group plate as a new parent plate of the parent's size, its plane
// placed at the group origin.
std::unique_ptr<SeparationPlate> GrownCopy(const GroupPlateMerge& m, const SeparationPlate& g) {
  auto p = std::make_unique<SeparationPlate>();
  p->channel = g.channel;
  p->value = g.value;
  p->colorspace = g.colorspace;
  p->colorspace2 = g.colorspace2;
  p->name = g.name;
  p->is_none = g.is_none;
  p->is_all = g.is_all;
  p->flag3 = g.flag3;
  p->one = g.one;
  p->use_tint_transform = g.use_tint_transform;
  p->width = m.parent_bitmap.width;
  p->height = m.parent_bitmap.height;
  const UInt64 bytes = UInt64{p->width} * p->height;
  if (bytes == 0) return p;
  if (bytes > 0xFFFFF000u) AGG::ThrowBadAllocation();
  p->plane.Allocate(static_cast<UInt32>(bytes));
  std::memset(p->plane.Data(), 0, static_cast<size_t>(bytes));
  p->has_plane = true;
  const Overlap o = OverlapWith(m, p->width, p->height);
  for (Int32 y = o.y1; y < o.y2 && static_cast<UInt32>(y) < g.height; ++y) {
    const Int32 x2 = std::min<Int32>(o.x2, static_cast<Int32>(g.width));
    // The span is the same for every row, so an empty one ends the copy; a negative length would
    // become a huge size_t.
    if (x2 <= o.x1) break;
    std::memcpy(p->plane.Data() + (Int64{y} + m.y0) * p->width + (Int64{o.x1} + m.x0),
                g.Plane() + Int64{y} * g.width + o.x1, static_cast<size_t>(x2 - o.x1));
  }
  return p;
}

}  // namespace

namespace {

// The merge reads group and page pixels of 4 or 5 bytes, alpha last, in
// rows of whole pixels: any other layout is refused before a byte is read.
void CheckGroupPixels(const GroupPlateMerge& m) {
  const auto refuse = [](const char* condition) {
    throw Common::Exception(condition, __LINE__, "GroupPlates", "RenderGroupUtil",
                            "Unable to interpret pixel format for group");
  };
  if (m.group_bytes != m.parent_bytes || (m.group_bytes != 4 && m.group_bytes != 5))
    refuse("m_pixf.get_pix_width() == 4");
  bool bitmaps_ok = true;
  for (const PixelImage* b : {&m.group_bitmap, &m.parent_bitmap}) {
    if (!b->data || b->width == 0) continue;
    if (b->width > 0x7FFFFFFFu) {
      bitmaps_ok = false;
      continue;
    }
    const Int32 w = static_cast<Int32>(b->width);
    if (m.group_bytes == 5)
      PlateRowView(b->data, w, b->stride, bitmaps_ok);
    else if (b->stride / w != 4 && b->stride / w != -4)
      bitmaps_ok = false;
  }
  if (!bitmaps_ok) refuse("bitmaps_ok");
}

}  // namespace

// True only when the parent list grew; merging into existing plates alone gives false. Apart from
// the special plate, process plates, plates without data and unnamed ones stay in the group list.
bool MergeGroupPlates(const GroupPlateMerge& m) {
  if (!m.parent || !m.group) return false;
  CheckGroupPixels(m);
  PlateList& parent = *m.parent;
  PlateList& group = *m.group;
  const UInt32 before = parent.Count();
  const Sampler s(m);
  Rast::BlendFn blend = Rast::SelectBlendCallback(m.blend_code, 1);
  if (!blend) blend = Rast::SelectBlendCallback(Rast::kBlendNormal, 1);

  // The first special ("All") plate of the group with data takes no part in
  // the merge: it is moved into the page list, as it is, at the end.
  Int32 special = -1;
  for (UInt32 k = 0; k < group.Count() && special < 0; ++k)
    if (group[k].is_all && HasData(group[k])) special = static_cast<Int32>(k);
  const auto find_in_group = [&](const std::string& name) {
    if (name.empty()) return -1;
    for (UInt32 k = 0; k < group.Count(); ++k)
      if (static_cast<Int32>(k) != special && group[k].name == name && HasData(group[k]))
        return static_cast<Int32>(k);
    return -1;
  };

  // Parent plates under the group.
  for (UInt32 i = 0; i < before; ++i) {
    SeparationPlate& p = parent[i];
    if (!HasData(p) || p.IsProcess()) continue;
    const Overlap o = OverlapWith(m, p.width, p.height);
    const bool in_group = find_in_group(p.name) >= 0;
    if (!in_group && m.blend_code != Rast::kBlendNormal && m.blend_code != Rast::kBlendGroupPlates) continue;
    for (Int32 y = o.y1; y < o.y2; ++y) {
      Byte* row = p.Plane() + (Int64{y} + m.y0) * p.width + m.x0;
      for (Int32 x = o.x1; x < o.x2; ++x) {
        const UInt32 b = s.ParentAlpha(x, y), pv = row[x];
        if (in_group) {
          // An empty byte where both alphas are set starts from the inverse of the parent's alpha:
          // it stays 0 for b 255 and becomes 155 for b 100.
          if (b != 0 && pv == 0 && s.GroupAlpha(x, y) != 0) row[x] = static_cast<Byte>(255 - b);
          continue;
        }
        const UInt32 c = s.GroupAlphaCopy(x, y);
        const UInt32 l = s.HasMask() ? Mul(s.Mask(x, y), Mul(s.alpha, c)) : Mul(c, s.alpha);
        // A plate the group lacks is thinned by the group's coverage: l 128 over a byte of 200
        // gives 255 - (128 + 27) = 100.
        if (l != 0 && b != 0 && pv != 0) row[x] = static_cast<Byte>(255 - (l + Mul(255 - l, 255 - pv)));
      }
    }
  }

  // Group plates, the last first.
  std::vector<bool> done(group.Count(), false);
  for (UInt32 k = group.Count(); k-- > 0;) {
    SeparationPlate& g = group[k];
    if (!HasData(g) || g.IsProcess() || static_cast<Int32>(k) == special) continue;
    // Plates added earlier in this loop are searched too, so a second group plate of the same name
    // can merge into the first.
    const Int32 found = FindWithData(parent, g.name);
    if (found >= 0) {
      SeparationPlate& p = parent[static_cast<UInt32>(found)];
      const Overlap o = OverlapWith(m, p.width, p.height);
      for (Int32 y = o.y1; y < o.y2 && static_cast<UInt32>(y) < g.height; ++y) {
        Byte* row = p.Plane() + (Int64{y} + m.y0) * p.width + m.x0;
        const Byte* src = g.Plane() + Int64{y} * g.width;
        for (Int32 x = o.x1; x < o.x2 && static_cast<UInt32>(x) < g.width; ++x)
          row[x] = MergeByte(m, s, blend, x, y, row[x], src[x]);
      }
      done[k] = true;
      continue;
    }
    if (g.name.empty()) continue;
    FadeGroupPlate(m, s, g);
    parent.Add(GrownCopy(m, g));
    done[k] = true;
  }
  if (special >= 0) {
    parent.Add(GrownCopy(m, group[static_cast<UInt32>(special)]));
    done[static_cast<size_t>(special)] = true;
  }
  group.RemoveIf(done);
  return parent.Count() != before;
}

// Multiplies each plate byte by the inverse of the mask: 255 clears it, 0 leaves it, 128 turns 200
// into 100. The mask's first pixel lies at (x, y) on the plates, and what falls beyond a plate is
// ignored. Process plates are cut as well.
void CutPlateCoverage(PlateList& plates, Int32 x, Int32 y, Int32 width, Int32 height, const Byte* mask,
                      Int64 mask_stride) {
  if (!mask || width <= 0 || height <= 0) return;
  for (UInt32 i = 0; i < plates.Count(); ++i) {
    SeparationPlate& p = plates[i];
    if (!HasData(p)) continue;
    const Int64 x1 = std::max<Int64>(x, 0), y1 = std::max<Int64>(y, 0);
    const Int64 x2 = std::min<Int64>(Int64{x} + width, p.width), y2 = std::min<Int64>(Int64{y} + height, p.height);
    for (Int64 py = y1; py < y2; ++py) {
      Byte* row = p.Plane() + py * p.width;
      const Byte* mrow = mask + (py - y) * mask_stride - x;
      for (Int64 px = x1; px < x2; ++px) row[px] = static_cast<Byte>(Mul(row[px], 255 - mrow[px]));
    }
  }
}

}  // namespace PDF
}  // namespace zel
