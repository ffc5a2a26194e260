#include "PDF/Render/SoftMaskRender.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementReader.h"
#include "PDF/Function/Function.h"
#include "PDF/GState.h"
#include "PDF/Render/CompositingTools.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/SoftMask.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// A transfer function with one input and one output; anything else is the
// identity.
class Transfer {
 public:
  explicit Transfer(SDF::Obj* obj) {
    if (!obj || !(obj->IsDict() || obj->IsStream())) return;
    try {
      Function f(obj);
      if (f.IsValid() && f.GetInputCardinality() == 1 && f.GetOutputCardinality() == 1) m_fn = f;
    } catch (const std::exception&) {
      // An unreadable function is the identity.
    }
  }
  bool Active() const noexcept { return m_fn.IsValid(); }
  double Eval(double v) const {
    double out = v;
    m_fn.Eval(&v, &out);
    return std::isfinite(out) ? std::clamp(out, 0.0, 1.0) : 0.0;
  }
  // 255 TR(v / 255) rounded, for every byte value.
  void Table(Byte* t) const {
    for (int i = 0; i < 256; ++i) t[i] = static_cast<Byte>(std::floor(255 * Eval(i / 255.0) + 0.5));
  }

 private:
  Function m_fn;
};

Int32 NearestEven(double v) noexcept {
  const double r = std::nearbyint(v);
  return r < -1e9 ? -1000000000 : r > 1e9 ? 1000000000 : static_cast<Int32>(r);
}

// Whether the 16 packed 4-byte pixels from s agree with the first in the
// bits `bits` of their little-endian words.
bool SixteenSame(const Byte* s, UInt32 bits) noexcept {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
  const __m128i first = _mm_shuffle_epi32(a, 0);
  const __m128i differ = _mm_or_si128(_mm_or_si128(_mm_xor_si128(a, first), _mm_xor_si128(b, first)),
                                      _mm_or_si128(_mm_xor_si128(c, first), _mm_xor_si128(d, first)));
  const __m128i wanted = _mm_and_si128(differ, _mm_set1_epi32(static_cast<int>(bits)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(wanted, _mm_setzero_si128())) == 0xFFFF;
}

// Masks drawn over the whole render buffer stay below this many pixels.
constexpr UInt64 kMaxWholeMaskPixels = UInt64{1} << 24;

// Luminosity of a CMYKA pixel of paper values (255 - ink), rounded: the
// three process paper values under the black one's, as red, green and blue.
UInt32 CmykMaskLuminosity(const Byte* p) noexcept {
  return MaskLuminosity(AGG::Mul8(p[2], p[3]), AGG::Mul8(p[1], p[3]), AGG::Mul8(p[0], p[3]));
}

// Whether a mask group in `cs` is drawn in BGRA: a DeviceRGB or three
// component ICC space; any other (or none) is drawn in CMYKA.
bool MaskDrawnInRgb(const ColorSpace& cs) {
  if (!cs.IsValid()) return false;
  const ColorSpace::Type t = cs.GetType();
  return t == ColorSpace::e_device_rgb || (t == ColorSpace::e_icc && cs.GetComponentNum() == 3);
}

// What drawing one mask needs: the group drawn by a private context over
// the backdrop into a BGRA or CMYKA buffer of a device rectangle, then
// reduced to one byte per pixel. `bd` is the backdrop as R, G, B or as
// C, M, Y, K.
struct MaskDraw {
  PageRenderContext& ctx;
  SDF::Obj& group;
  SDF::Obj* resources;
  const Common::Matrix2D& m;
  const double* bd;
  bool alpha;
  bool cmyk;
  const Transfer& transfer;

  std::shared_ptr<const SoftMaskBitmap> Render(Int32 x0, Int32 y0, Int32 x1, Int32 y1) const {
    const Int32 w = x1 - x0, h = y1 - y0;
    const Int32 n = cmyk ? 5 : 4;
    const Int32 stride = cmyk ? (w * n + 15) / 16 * 16 : w * 4;
    const UInt64 bytes = UInt64(stride) * UInt64(h);
    if (bytes > kMaxBufferBytes) AGG::ThrowBadAllocation();
    if (ctx.work_budget) ctx.work_budget->Charge(static_cast<double>(w) * h);
    // An alpha mask starts transparent; a luminosity mask from its
    // backdrop, the first row pixel by pixel, the others copied from it.
    std::unique_ptr<Byte[]> storage;
    AGG::TranslateBadAlloc([&] { storage.reset(new Byte[static_cast<size_t>(bytes)]); });
    Byte* const pixels = storage.get();
    if (alpha || h <= 0) std::memset(pixels, 0, static_cast<size_t>(bytes));
    if (!alpha && h > 0) {
      const auto byte = [&](int i) { return static_cast<Byte>(std::floor(255 * bd[i] + 0.5)); };
      Byte fill[5] = {byte(2), byte(1), byte(0), 255, 255};
      if (cmyk)
        for (int i = 0; i < 4; ++i) fill[i] = static_cast<Byte>(255 - byte(i));
      for (Int32 x = 0; x < w; ++x) std::memcpy(pixels + n * static_cast<size_t>(x), fill, static_cast<size_t>(n));
      for (Int32 y = 1; y < h; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(stride), pixels,
                    static_cast<size_t>(stride));
    }
    {
      PageRenderContext inner;
      inner.InheritSettings(ctx);
      const Common::Matrix2D to_buffer = Common::Matrix2D(1, 0, 0, 1, -x0, -y0) * m;
      // The region in the group's own space.
      Common::Rect region(x0, y0, x1, y1);
      if (std::fabs(m.Determinant()) > 0) {
        const Common::Matrix2D inv = m.Inverse();
        double q[8] = {region.x1, region.y1, region.x2, region.y1, region.x2, region.y2, region.x1, region.y2};
        for (int i = 0; i < 8; i += 2) inv.Mult(q[i], q[i + 1]);
        region = RectFromQuad(q);
        if (inner.Initialize(pixels, w, h, stride, to_buffer, region, ctx.abort_flag, nullptr, n)) {
          inner.in_progress = ctx.in_progress;
          inner.nesting = ctx.nesting;
          inner.pixf.m_smask_in_progress = true;
          inner.CopyRenderTfm(ctx);
          PageRenderContext::RenderTfmScope tfm(inner, to_buffer);
          const Int32 offset[2] = {x0, y0};
          inner.hinter->PushOffset(offset);
          struct Pop {
            PathHinter& h;
            ~Pop() { h.PopOffset(); }
          } pop{*inner.hinter};
          ElementReader reader;
          reader.Begin(&group, resources, nullptr, true);
          struct End {
            ElementReader& r;
            ~End() { r.End(); }
          } end{reader};
          inner.RenderAll(reader);
        }
      }
    }

    // One byte per pixel, rows of a multiple of 16 bytes.
    auto out = std::make_shared<SoftMaskBitmap>();
    out->x0 = x0;
    out->y0 = y0;
    out->width = w;
    out->height = h;
    out->stride = (w + 15) / 16 * 16;
    AGG::TranslateBadAlloc(
        [&] { out->bytes.reset(new Byte[static_cast<size_t>(out->stride) * static_cast<size_t>(h)]); });
    out->size = static_cast<size_t>(out->stride) * static_cast<size_t>(h);
    Byte table[256];
    const bool mapped = transfer.Active();
    if (mapped) transfer.Table(table);
    const auto value = [&](UInt32 v) { return mapped ? table[v > 255 ? 255 : v] : static_cast<Byte>(v > 255 ? 255 : v); };
    for (Int32 y = 0; y < h; ++y) {
      const Byte* s = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
      Byte* d = out->bytes.get() + static_cast<size_t>(y) * static_cast<size_t>(out->stride);
      // Every byte of the row is written: the padding 0.
      if (out->stride > w) std::memset(d + w, 0, static_cast<size_t>(out->stride - w));
      if (cmyk) {
        // Runs of one colour take their value once.
        Byte last_pixel[5] = {0, 0, 0, 0, 0};
        Byte last = value(alpha ? 0 : CmykMaskLuminosity(last_pixel));
        for (Int32 x = 0; x < w; ++x, s += 5) {
          if (std::memcmp(s, last_pixel, 5) != 0) {
            std::memcpy(last_pixel, s, 5);
            last = value(alpha ? s[4] : CmykMaskLuminosity(s));
          }
          d[x] = last;
        }
        continue;
      }
      if (alpha) {
        // Sixteen pixels of one alpha (a mask of runs: often all of it)
        // take its value at once.
        Int32 x = 0;
        if constexpr (std::endian::native == std::endian::little) {
          for (; x + 16 <= w; x += 16, s += 64) {
            if (SixteenSame(s, 0xFF000000u)) {
              std::memset(d + x, value(s[3]), 16);
              continue;
            }
            for (Int32 k = 0; k < 16; ++k) d[x + k] = value(s[4 * k + 3]);
          }
        }
        for (; x < w; ++x, s += 4) d[x] = value(s[3]);
        continue;
      }
      // Runs of one colour are common in a mask: its luminosity is
      // computed once per run.
      UInt32 last_colour = 0xFFFFFFFFu;
      Byte last = 0;
      const auto lum = [&](const Byte* q) {
        const UInt32 colour = UInt32{q[0]} | UInt32{q[1]} << 8 | UInt32{q[2]} << 16;
        if (colour != last_colour) {
          last_colour = colour;
          last = value(MaskLuminosity(q[0], q[1], q[2]));
        }
        return last;
      };
      Int32 x = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // Sixteen pixels of one colour at once.
        for (; x + 16 <= w; x += 16, s += 64) {
          if (SixteenSame(s, 0x00FFFFFFu)) {
            std::memset(d + x, lum(s), 16);
            continue;
          }
          for (Int32 k = 0; k < 16; ++k) d[x + k] = lum(s + 4 * k);
        }
      }
      for (; x < w; ++x, s += 4) d[x] = lum(s);
    }
    return out;
  }
};

}  // namespace

bool SoftMaskCache::Key::operator==(const Key& o) const noexcept {
  return mask == o.mask && m.m_a == o.m.m_a && m.m_b == o.m.m_b && m.m_c == o.m.m_c && m.m_d == o.m.m_d &&
         m.m_h == o.m.m_h && m.m_v == o.m.m_v && resources == o.resources && nesting == o.nesting &&
         in_progress == o.in_progress;
}

std::shared_ptr<const SoftMaskBitmap> SoftMaskCache::Find(const Key& key, Int32 x0, Int32 y0, Int32 x1, Int32 y1,
                                                          bool& seen) {
  seen = false;
  for (size_t i = m_items.size(); i-- > 0;) {
    if (!(m_items[i].key == key)) continue;
    seen = true;
    const SoftMaskBitmap& b = *m_items[i].mask;
    if (b.x0 > x0 || b.y0 > y0 || Int64{b.x0} + b.width < x1 || Int64{b.y0} + b.height < y1) continue;
    std::shared_ptr<const SoftMaskBitmap> found = m_items[i].mask;
    std::rotate(m_items.begin() + static_cast<std::ptrdiff_t>(i), m_items.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                m_items.end());
    return found;
  }
  return nullptr;
}

void SoftMaskCache::Store(const Key& key, std::shared_ptr<const SoftMaskBitmap> mask) {
  if (!mask || mask->size > kMaxBytes / 2) return;
  // A mask of the same key is replaced: the new one is drawn for a
  // rectangle the old one did not hold.
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].key == key) {
      m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  size_t bytes = mask->size;
  for (const Item& item : m_items) bytes += item.mask->size;
  while (!m_items.empty() && (m_items.size() >= kMaxItems || bytes > kMaxBytes)) {
    bytes -= m_items.front().mask->size;
    m_items.erase(m_items.begin());
  }
  m_items.push_back(Item{key, std::move(mask)});
}

UInt32 MaskLuminosity(UInt32 b, UInt32 g, UInt32 r) noexcept {
  return static_cast<UInt32>(std::trunc(0.3 * r + 0.59 * g + 0.11 * b + 0.5));
}

bool RenderSoftMask(PageRenderContext& ctx, GState& gs, const Common::Rect* area,
                    std::shared_ptr<const SoftMaskBitmap>& held, bool& bound) {
  bound = false;
  ISoftMask* mask = gs.GetSoftMask();
  if (!mask || !mask->IsValid()) return true;
  SDF::Obj* dict = mask->GetSDFObj();
  SoftMask* own = dynamic_cast<SoftMask*>(mask);
  SDF::Obj* group = own ? own->GetGroup() : (dict ? dict->FindObj("G") : nullptr);
  if (!dict || !group || !group->IsStream()) return true;
  PageRenderContext::InProgressScope progress(ctx, dict);
  if (!progress.Entered()) return true;

  PixFmt& p = ctx.pixf;

  const bool alpha = mask->IsAlpha();
  const Transfer transfer(mask->GetTransferFunction());
  // A luminosity mask's group is drawn in BGRA for an RGB colour space,
  // else in CMYKA. An alpha mask takes only the alpha, which both kinds
  // compose alike: it is drawn in BGRA, the faster of the two.
  const ColorSpace group_cs = mask->GetGroupColorSpace();
  const bool cmyk = !alpha && !MaskDrawnInRgb(group_cs);
  // The backdrop, as RGB or CMYK: in the group's colour space, or without
  // one in the space its size tells. Without a backdrop: black.
  double bd[4] = {0, 0, 0, 0};
  if (cmyk) bd[0] = bd[1] = bd[2] = bd[3] = 1;
  SDF::Obj* bc = dict->FindObj("BC");
  const bool has_backdrop = bc && bc->IsArray() && bc->Size() > 0;
  if (!alpha && has_backdrop) {
    ColorSpace cs = group_cs;
    ColorPt backdrop;
    // From the first value that is no number on, the backdrop is zero.
    try {
      if (cs.IsValid()) {
        mask->GetBackdropColor(backdrop);
      } else {
        // The mask's reader refuses a backdrop without a group colour space;
        // such files are common, so the array's size picks the space here.
        const UInt32 n = bc->Size();
        cs = n >= 4 ? ColorSpace::CreateDeviceCMYK() : n == 3 ? ColorSpace::CreateDeviceRGB()
                                                              : ColorSpace::CreateDeviceGray();
        ReadColorFromArray(bc, &cs, backdrop);
      }
    } catch (const Common::Exception&) {
    }
    ColorPt out;
    if (cmyk)
      cs.Convert2CMYK(backdrop, out);
    else
      cs.Convert2RGB(backdrop, out);
    for (int i = 0; i < (cmyk ? 4 : 3); ++i)
      bd[i] = std::isfinite(out.Get(i)) ? std::clamp(out.Get(i), 0.0, 1.0) : 0.0;
  }
  UInt32 outside;
  if (alpha) {
    outside = transfer.Active() ? static_cast<UInt32>(std::trunc(255 * transfer.Eval(0))) : 0;
  } else {
    const double k = 1 - bd[3];
    const double l = cmyk ? (1 - bd[0]) * 0.3 * k + (1 - bd[1]) * 0.59 * k + (1 - bd[2]) * 0.11 * k
                          : 0.3 * bd[0] + 0.59 * bd[1] + 0.11 * bd[2];
    outside = static_cast<UInt32>(std::floor((transfer.Active() ? transfer.Eval(l) : l) * 255 + 0.5));
  }

  // The mask matrix and the region it is needed for.
  const Common::Matrix2D m = ctx.device * gs.GetSoftMaskTransform() * mask->GetGroupMatrix();
  Common::Rect r = area ? *area : ctx.clip.CurrentRect();
  Common::Rect gb, gbox;
  const bool gb_known = mask->GetGroupBBox(gb);
  if (gb_known) {
    double q[8] = {gb.x1, gb.y1, gb.x2, gb.y1, gb.x2, gb.y2, gb.x1, gb.y2};
    for (int i = 0; i < 8; i += 2) m.Mult(q[i], q[i + 1]);
    gbox = RectFromQuad(q);
    r = Common::Rect(std::max(r.x1, gbox.x1), std::max(r.y1, gbox.y1), std::min(r.x2, gbox.x2),
                     std::min(r.y2, gbox.y2));
  }
  const Common::Rect& c = ctx.clip.CurrentRect();
  r = Common::Rect(std::max(r.x1, c.x1), std::max(r.y1, c.y1), std::min(r.x2, c.x2), std::min(r.y2, c.y2));
  const Int32 x0 = NearestEven(r.x1 - 0.5), y0 = NearestEven(r.y1 - 0.5);
  const Int32 x1 = NearestEven(r.x2 + 0.499999999999999), y1 = NearestEven(r.y2 + 0.499999999999999);
  const Int32 w = x1 - x0, h = y1 - y0;
  bound = true;
  if (!(std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2)) || w <= 0 ||
      h <= 0) {
    // Nothing of the mask is needed: every pixel takes the backdrop value.
    static const Byte kPlaceholder = 0;
    p.m_smask = &kPlaceholder;
    p.m_smask_width = p.m_smask_height = 0;
    p.m_smask_stride = 0;
    p.m_smask_outside = outside;
    return outside != 0 || has_backdrop;
  }

  SDF::Obj* resources = group->FindObj("Resources");
  if ((!resources || !resources->IsDict()) && ctx.reader) resources = ctx.reader->GetCurrentResources();
  SoftMaskCache::Key key;
  key.mask = dict;
  key.m = m;
  key.resources = resources;
  key.nesting = ctx.nesting;
  key.in_progress = ctx.in_progress;
  bool seen = false;
  if (ctx.mask_cache) held = ctx.mask_cache->Find(key, x0, y0, x1, y1, seen);
  if (!held) {
    const MaskDraw draw{ctx, *group, resources, m, bd, alpha, cmyk, transfer};
    // A mask met again for another rectangle is drawn once over all of the
    // render buffer it can reach.
    Common::Rect whole(0, 0, p.m_rbuf ? p.m_rbuf->width : 0, p.m_rbuf ? p.m_rbuf->height : 0);
    if (gb_known) whole = Common::Rect(std::max(whole.x1, gbox.x1), std::max(whole.y1, gbox.y1),
                                       std::min(whole.x2, gbox.x2), std::min(whole.y2, gbox.y2));
    const Int32 wx0 = NearestEven(whole.x1 - 0.5), wy0 = NearestEven(whole.y1 - 0.5);
    const Int32 wx1 = NearestEven(whole.x2 + 0.499999999999999), wy1 = NearestEven(whole.y2 + 0.499999999999999);
    const bool widen = seen && wx0 <= x0 && wy0 <= y0 && wx1 >= x1 && wy1 >= y1 &&
                       UInt64(wx1 - wx0) * UInt64(wy1 - wy0) <= kMaxWholeMaskPixels;
    held = widen ? draw.Render(wx0, wy0, wx1, wy1) : draw.Render(x0, y0, x1, y1);
    if (!(ctx.abort_flag && *ctx.abort_flag)) {
      if (!ctx.mask_cache) ctx.mask_cache = std::make_shared<SoftMaskCache>();
      ctx.mask_cache->Store(key, held);
    }
  }
  p.m_smask = held->bytes.get();
  p.m_smask_x = -held->x0;
  p.m_smask_y = -held->y0;
  p.m_smask_width = held->width;
  p.m_smask_height = held->height;
  p.m_smask_stride = static_cast<UInt64>(held->stride);
  p.m_smask_outside = outside;
  return true;
}

SoftMaskScope::SoftMaskScope(PageRenderContext& ctx, GState& gs, const Common::Rect* area) : m_ctx(ctx) {
  const PixFmt& p = ctx.pixf;
  m_saved_mask = p.m_smask;
  m_saved_x = p.m_smask_x;
  m_saved_y = p.m_smask_y;
  m_saved_w = p.m_smask_width;
  m_saved_h = p.m_smask_height;
  m_saved_stride = p.m_smask_stride;
  m_saved_outside = p.m_smask_outside;
  m_visible = RenderSoftMask(ctx, gs, area, m_mask, m_bound);
}

bool SoftMaskScope::HidesBox(Int32 x0, Int32 y0, Int32 x1, Int32 y1) const noexcept {
  if (!m_bound || x1 <= x0 || y1 <= y0) return false;
  const PixFmt& p = m_ctx.pixf;
  if (!p.m_smask) return false;
  // The box in mask pixels, and the part of it the mask covers; elsewhere
  // every pixel takes the outside value.
  const Int64 bx = Int64{x0} + p.m_smask_x, by = Int64{y0} + p.m_smask_y;
  if (bx < INT32_MIN || bx > INT32_MAX || by < INT32_MIN || by > INT32_MAX) return false;
  const IntRect box{static_cast<Int32>(bx), static_cast<Int32>(by), x1 - x0, y1 - y0};
  const IntRect cut = IntersectIntRects(box, IntRect{0, 0, p.m_smask_width, p.m_smask_height});
  const bool inside = cut.x == box.x && cut.y == box.y && cut.width == box.width && cut.height == box.height;
  if (!inside && p.m_smask_outside != 0) return false;
  if (cut.width == 0 || cut.height == 0) return true;
  const size_t len = static_cast<size_t>(cut.width);
  for (Int64 y = cut.y; y < Int64{cut.y} + cut.height; ++y) {
    const Byte* row = p.m_smask + static_cast<UInt64>(y) * p.m_smask_stride + static_cast<UInt64>(cut.x);
    size_t i = 0;
    for (UInt64 v; i + 8 <= len; i += 8) {
      std::memcpy(&v, row + i, 8);
      if (v != 0) return false;
    }
    for (; i < len; ++i)
      if (row[i] != 0) return false;
  }
  return true;
}

SoftMaskScope::~SoftMaskScope() {
  if (!m_bound) return;
  PixFmt& p = m_ctx.pixf;
  p.m_smask = m_saved_mask;
  p.m_smask_x = m_saved_x;
  p.m_smask_y = m_saved_y;
  p.m_smask_width = m_saved_w;
  p.m_smask_height = m_saved_h;
  p.m_smask_stride = m_saved_stride;
  p.m_smask_outside = m_saved_outside;
}

}  // namespace PDF
}  // namespace zel
