// The colour side of separation plates: the full-tint colours and tint
// caches of a plate, the colour the plates give a composite pixel, the
// merge of plates into the page buffer, the interleaved plate channels of
// separated groups and the gray images of the export.
#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

namespace {

inline UInt32 Mul(UInt32 a, UInt32 b) noexcept { return AGG::Mul8(a, b); }

// A tint under a composite alpha below 255 brought back to full strength;
// false when nothing of the plate remains.
inline bool UnpremultiplyTint(UInt32& d, UInt32 a) noexcept {
  // Plane samples are stored as 255 minus the component times alpha. With d 191 and a 128, 64 *
  // 255 / 128 is 127 and d becomes 128. A sample of 127 at the same alpha gives 255, which is no
  // ink, so the result is false and d keeps its value.
  if (a == 255) return true;
  if (a == 0) return false;
  const UInt32 back = std::min<UInt32>(255 - d, a) * 255 / a;
  if (back >= 255) return false;
  d = 255 - back;
  return true;
}

// Spot plates with these names are merged into a CMYKA page even when MergePlates is asked to keep
// plates. The match is exact, including case.
bool IsMergedName(const std::string& name) {
  static const char* const kNames[] = {"Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "Blue"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// One plate

void PlateList::RemoveIf(const std::vector<bool>& remove) {
  // Kept plates retain their order but move to lower indices, and removed ones are destroyed when
  // the list is replaced. Plates past the end of `remove` are kept. The spot count is rebuilt from
  // the plates without a process channel.
  std::vector<std::unique_ptr<SeparationPlate>> kept;
  UInt32 spots = 0;
  for (size_t i = 0; i < m_plates.size(); ++i) {
    if (i < remove.size() && remove[i]) continue;
    if (m_plates[i]->channel < 0) ++spots;
    kept.push_back(std::move(m_plates[i]));
  }
  m_plates = std::move(kept);
  m_spots = spots;
}

// Sets up the full-tint colours and empties both caches, whose entries depend on the mode and the
// flag. The last byte of a cache entry marks it as filled. A plate without a plane or with a
// negative value returns early and keeps its old colours.
void SeparationPlate::PrepareColor(Int32 m, bool flag) {
  if (!has_plane || value < 0) return;
  mode = m;
  use_tint_transform = flag;
  std::memset(rgb_cache, 0, sizeof rgb_cache);
  std::memset(cmyk_cache, 0, sizeof cmyk_cache);
  const Int32 n = colorspace.IsValid() ? colorspace.GetComponentNum() : 1;
  const UInt32 count = static_cast<UInt32>(std::clamp<Int32>(n, 1, static_cast<Int32>(kMaxColorChannels)));
  tint_input.assign(count, 0);
  // The input describes full strength of this plate's colorant alone, with the other components at
  // 0.
  if (static_cast<UInt32>(value) < count) tint_input[static_cast<UInt32>(value)] = 255;
  cmyk_cache[4] = 255;  // tint 0: no ink
  if (colorspace.IsValid()) colorspace.Convert2CMYK(tint_input.data(), count, full_cmyk);
  if (mode != kModeRGB) return;
  rgb_cache[0] = rgb_cache[1] = rgb_cache[2] = rgb_cache[3] = 255;  // tint 0: white
  if (flag) {
    // With the flag set, RGB is derived from the CMYK result, so full_cmyk has to be computed
    // before this even in RGB mode.
    colorspace2 = ColorSpace::CreateDeviceCMYK();
    colorspace2.Convert2RGB(full_cmyk, 4, full_rgb);
  } else if (colorspace.IsValid()) {
    colorspace.Convert2RGB(tint_input.data(), count, full_rgb);
  }
}

// Writes five bytes in CMYK mode and four in RGB mode, the last one 255. An entry is computed at
// the first request for its tint and copied afterwards. PrepareColor must have run for the wanted
// mode.
void SeparationPlate::GetColor(Byte* out, Byte t) {
  if (mode != kModeRGB) {
    Byte* e = cmyk_cache + UInt32{t} * 5;
    if (e[4] == 0) {
      // Ink grows in proportion to the tint: a full ink of 200 at tint 51 gives 40.
      for (UInt32 i = 0; i < 4; ++i) e[i] = static_cast<Byte>(Mul(full_cmyk[i], t));
      e[4] = 255;
    }
    std::memcpy(out, e, 4);
    out[4] = 255;
    return;
  }
  Byte* e = rgb_cache + UInt32{t} * 4;
  if (e[3] == 0) {
    if (use_tint_transform && colorspace.IsValid() && !tint_input.empty()) {
      // The shared input holds tint t only during the conversion and goes back to full strength,
      // the state later calls expect.
      if (static_cast<UInt32>(value) < tint_input.size()) tint_input[static_cast<UInt32>(value)] = t;
      colorspace.Convert2RGB(tint_input.data(), static_cast<UInt32>(tint_input.size()), e);
      if (static_cast<UInt32>(value) < tint_input.size()) tint_input[static_cast<UInt32>(value)] = 255;
    } else if (t == 255) {
      std::memcpy(e, full_rgb, 3);
    } else {
      // Fades from white to the full colour: a full value of 55 at tint 51 gives 255 - 40 = 215.
      for (UInt32 i = 0; i < 3; ++i) e[i] = static_cast<Byte>(255 - Mul(255 - full_rgb[i], t));
    }
    e[3] = 255;
  }
  std::memcpy(out, e, 3);
  out[3] = 255;
}

// Packs the full-tint CMYK with its first byte lowest. It shares the cache entry of tint 255 with
// GetColor, so it is meaningful only after PrepareColor.
UInt32 SeparationPlate::ColorWord() {
  Byte* e = cmyk_cache + 255 * 5;
  if (e[4] != 255) {
    std::memcpy(e, full_cmyk, 4);
    e[4] = 255;
  }
  return UInt32{e[0]} | UInt32{e[1]} << 8 | UInt32{e[2]} << 16 | UInt32{e[3]} << 24;
}

// True only for differing valid spaces where this plate's alternate has one component and the
// other's has several. An exception while asking counts as false.
bool SeparationPlate::NeedsOwnAlternate(const ColorSpace& cs) const {
  if (!cs.IsValid() || !colorspace.IsValid()) return false;
  try {
    if (cs.IsSame(colorspace)) return false;
    const ColorSpace mine = colorspace.GetAlternateColorSpace();
    const ColorSpace theirs = cs.GetAlternateColorSpace();
    return mine.IsValid() && theirs.IsValid() && mine.GetComponentNum() == 1 && theirs.GetComponentNum() > 1;
  } catch (const Common::Exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// The plates of a page

bool SeparationPlates::PreparePlates(Int32 mode) {
  if (m_plate_list == nullptr) return false;
  bool any = false;
  for (UInt32 i = 0; i < m_plate_list->Count(); ++i) {
    SeparationPlate& p = (*m_plate_list)[i];
    if (!p.has_plane || p.value < 0) continue;
    p.PrepareColor(mode, m_separations);
    any = true;
  }
  // GetPlateColor takes its output layout from this mode, so it changes only when at least one
  // plate was prepared for it.
  if (any) m_prepared_mode = mode;
  return any;
}

// Combines the spot plates at one pixel, `index` counting pixels row by row in the plate. The
// output starts as blank paper, 255 in RGB and 0 in CMYK, and still holds that when false is
// returned with a plate list present.
bool SeparationPlates::GetPlateColor(Byte* out, UInt64 index, UInt32 a) {
  if (m_plate_list == nullptr) return false;
  const bool rgb = m_prepared_mode == SeparationPlate::kModeRGB;
  if (rgb) {
    out[0] = out[1] = out[2] = out[3] = 255;
  } else {
    out[0] = out[1] = out[2] = out[3] = 0;
    out[4] = 255;
  }
  bool any = false;
  Byte colour[5];
  for (UInt32 i = 0; i < m_plate_list->Count(); ++i) {
    SeparationPlate& p = (*m_plate_list)[i];
    if (!p.IsSpotWithData() || index >= UInt64{p.width} * p.height) continue;
    UInt32 d = p.Plane()[index];
    if (d == 0 || !UnpremultiplyTint(d, a)) continue;
    p.GetColor(colour, static_cast<Byte>(d));
    any = true;
    if (rgb) {
      // Light passes through the inks one after another, so their RGB values multiply.
      for (UInt32 c = 0; c < 3; ++c) out[c] = static_cast<Byte>(Mul(out[c], colour[c]));
    } else {
      // Inks of several plates add, saturating.
      for (UInt32 c = 0; c < 4; ++c) out[c] = static_cast<Byte>(AGG::Min255(UInt32{out[c]} + colour[c]));
    }
  }
  if (any && a != 255) {
    const UInt32 n = rgb ? 3 : 4;
    // Brings the colour to the composite alpha in the complemented form of the planes: at alpha 51
    // a value of 0 becomes 204 and 255 stays 255.
    for (UInt32 c = 0; c < n; ++c) out[c] = static_cast<Byte>(255 - Mul(255 - out[c], a));
  }
  return any;
}

// Lays spot plates into `target`, or into the render buffer when no target with data is given, and
// then drops them from the list. The pixel layout follows m_pixel_bytes in both cases.
void SeparationPlates::MergePlates(const PixelImage* target, bool keep) {
  if (m_plate_list == nullptr || m_plate_list->Count() == 0) return;
  PixelImage t;
  if (target != nullptr && target->data != nullptr) {
    t = *target;
  } else if (m_rbuf != nullptr) {
    t = PixelImage{m_rbuf->row0, m_rbuf->width, m_rbuf->height, m_rbuf->stride};
  }
  PlateList& list = *m_plate_list;
  std::vector<bool> remove(list.Count(), false);
  Byte colour[5];
  const bool cmyk = m_pixel_bytes == 5;
  for (UInt32 i = 0; i < list.Count(); ++i) {
    SeparationPlate& p = list[i];
    if (cmyk) {
      // On a CMYKA page process plates leave the list without being merged. With `keep`, spot
      // plates outside the names of IsMergedName stay as plates.
      if (p.IsProcess()) {
        remove[i] = true;
        continue;
      }
      if (keep && !IsMergedName(p.name)) continue;
      remove[i] = true;
    } else if (p.IsProcess()) {
      continue;
    } else {
      remove[i] = true;  // merged once, never again
    }
    // The plate was marked for removal before this test, so one without data is dropped too.
    if (!p.IsSpotWithData() || t.data == nullptr) continue;
    // The caches are rebuilt because the plate may have been prepared for the other layout or with
    // the flag set.
    p.PrepareColor(cmyk ? 4 : SeparationPlate::kModeRGB, false);
    const UInt32 w = std::min(p.width, t.width), h = std::min(p.height, t.height);
    for (UInt32 y = 0; y < h; ++y) {
      const Byte* tint = p.Plane() + UInt64{y} * p.width;
      Byte* row = t.data + static_cast<Int64>(y) * t.stride;
      for (UInt32 x = 0; x < w; ++x) {
        UInt32 g = tint[x];
        Byte* d = row + UInt64{x} * m_pixel_bytes;
        const UInt32 m = d[m_pixel_bytes - 1];
        if (g == 0 || m == 0 || !UnpremultiplyTint(g, m)) continue;
        p.GetColor(colour, static_cast<Byte>(g));
        if (!cmyk) {
          // GetColor gives red first while the pixel stores blue first, hence the crossed indices.
          d[0] = static_cast<Byte>(Mul(d[0], colour[2]));
          d[1] = static_cast<Byte>(Mul(d[1], colour[1]));
          d[2] = static_cast<Byte>(Mul(d[2], colour[0]));
          continue;
        }
        const Int32 u = m == 255 ? 255 : static_cast<Int32>(m);
        for (UInt32 c = 0; c < 4; ++c) {
          // Channels are complemented, so ink is subtracted. With m 255, a channel of 200 and an
          // ink of 60 leave 140. With m 51 and no ink, k is 204, equal to 255 - m, and the channel
          // is unchanged.
          const Int32 k = m == 255 ? colour[c] : 255 - static_cast<Int32>(Mul(255 - colour[c], m));
          const Int32 v = std::max(0, static_cast<Int32>(d[c]) + (255 - static_cast<Int32>(m)) - k);
          d[c] = static_cast<Byte>(std::min(u, v));
        }
      }
    }
  }
  // Without `keep` the whole list goes, including process plates that the loop skipped on a BGRA
  // page.
  if (!keep || std::all_of(remove.begin(), remove.end(), [](bool r) { return r; })) {
    list.Clear();
  } else {
    list.RemoveIf(remove);
  }
  ClearPlateState();
}

void SeparationPlates::BuildPlateChannels(const PixelImage& page, std::vector<Byte>& out, PixelImage& desc) const {
  const UInt32 n = m_plate_list ? std::min<UInt32>(m_plate_list->Count(), kMaxColorChannels) : 0;
  // A pixel is n plate bytes and one alpha byte, with rows padded to a multiple of 4: two plates
  // at width 5 need 15 bytes and take 16.
  const UInt64 row_bytes = (UInt64{n + 1} * page.width + 3) & ~UInt64{3};
  const UInt64 size = row_bytes * page.height;
  if (size > kMaxBufferBytes) AGG::ThrowBadAllocation();
  AGG::TranslateBadAlloc([&] {
    // Memory of the right size is reused, but it is cleared either way, because plates without a
    // sample at a pixel leave their byte at 0.
    if (out.size() != size) out.assign(static_cast<size_t>(size), 0);
    else std::fill(out.begin(), out.end(), 0);
  });
  // desc points into `out` and holds only until that vector is resized or destroyed.
  desc = PixelImage{out.data(), page.width, page.height, static_cast<Int64>(row_bytes)};
  if (page.data == nullptr) return;
  for (UInt32 y = 0; y < page.height; ++y) {
    const Byte* src = page.data + static_cast<Int64>(y) * page.stride;
    Byte* dst = out.data() + row_bytes * y;
    for (UInt32 x = 0; x < page.width; ++x, dst += n + 1) {
      const UInt32 a = src[UInt64{x} * m_pixel_bytes + m_alpha_index];
      for (UInt32 j = 0; j < n; ++j) {
        const SeparationPlate& p = (*m_plate_list)[j];
        if (!p.has_plane || x >= p.width || y >= p.height) continue;
        const UInt32 cov = p.Plane()[UInt64{y} * p.width + x];
        // Scales the complement by the page alpha: a sample of 55 at alpha 51 becomes 255 - 40 =
        // 215.
        dst[j] = static_cast<Byte>(255 - Mul(255 - cov, a));
      }
      dst[n] = static_cast<Byte>(a);
    }
  }
}

// ---------------------------------------------------------------------------
// Separations of the export

std::vector<SeparationBitmap> CollectSeparations(PlateList& plates, std::vector<std::vector<Byte>>& buffers,
                                                 const PixelImage& alpha, const PixelImage* mask, Int32 mx,
                                                 Int32 my) {
  // Takes the planes of plates that are unused, not skipped and still have one, and turns them
  // into plain tints. The bitmaps point into `buffers`, which must outlive them; growing that
  // vector moves the inner vectors but not their samples.
  std::vector<SeparationBitmap> result;
  for (UInt32 i = 0; i < plates.Count(); ++i) {
    SeparationPlate& p = plates[i];
    if (p.use_count > 0 || p.skip || !p.has_plane) continue;
    std::vector<Byte> samples(UInt64{p.width} * p.height);
    std::memcpy(samples.data(), p.Plane(), samples.size());
    for (UInt32 y = 0; y < p.height; ++y) {
      Byte* row = samples.data() + UInt64{y} * p.width;
      const Byte* arow = alpha.data && y < alpha.height ? alpha.data + static_cast<Int64>(y) * alpha.stride : nullptr;
      for (UInt32 x = 0; x < p.width; ++x) {
        // The alpha is the fifth byte of a 5-byte pixel. Plate pixels beyond the alpha image count
        // as transparent and export no ink.
        const UInt32 a = arow && x < alpha.width ? arow[UInt64{x} * 5 + 4] : 0;
        const UInt32 d = row[x];
        // Clamped: a plate sample may claim more than its alpha covers.
        row[x] = a != 0 && d != 0 ? static_cast<Byte>(255 - std::min<UInt32>(255, 255 * (255 - d) / a)) : 0;
      }
    }
    if (mask != nullptr && mask->data != nullptr && mx >= 0 && my >= 0) {
      const UInt32 x0 = static_cast<UInt32>(mx), y0 = static_cast<UInt32>(my);
      for (UInt32 y = y0; y < p.height && y - y0 < mask->height; ++y) {
        Byte* row = samples.data() + UInt64{y} * p.width;
        const Byte* mrow = mask->data + static_cast<Int64>(y - y0) * mask->stride;
        for (UInt32 x = x0; x < p.width && x - x0 < mask->width; ++x) {
          // Adds the mask at half strength, with a rounded division by 255: an empty sample under
          // a mask byte of 255 becomes 127, and a full sample stays 255. A negative mask offset
          // turns this step off.
          const UInt32 t = (255 - row[x]) * (255 - (mrow[x - x0] >> 1)) + 128;
          row[x] = static_cast<Byte>(255 - ((t + (t >> 8)) >> 8));
        }
      }
    }
    buffers.push_back(std::move(samples));
    // Must come before has_plane is cleared below, since PrepareColor does nothing without a
    // plane, and before ColorWord, which reads its result.
    p.PrepareColor(4, true);
    SeparationBitmap b;
    b.height = p.height;
    b.width = p.width;
    b.stride = p.width;
    b.samples = buffers.back().data();
    b.name = p.name;
    std::replace(b.name.begin(), b.name.end(), '\\', '+');
    b.color_word = p.ColorWord();
    result.push_back(std::move(b));
    // The plate now counts as having no plane, so a second call does not export it again.
    p.has_plane = false;
    p.width = p.height = 0;
  }
  return result;
}

}  // namespace PDF
}  // namespace zel
