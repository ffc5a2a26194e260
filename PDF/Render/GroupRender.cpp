#include "PDF/Render/GroupRender.h"

#include <algorithm>
#include <bit>

#include <emmintrin.h>
#include <immintrin.h>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "PDF/ColorSpace.h"
#include "PDF/ElementWalker.h"
#include "PDF/FormXObj.h"
#include "PDF/GState.h"
#include "PDF/Render/ClipStack.h"
#include "PDF/Render/CompositingTools.h"
#include "PDF/Render/GroupLayer.h"
#include "PDF/Render/GroupPlates.h"
#include "PDF/Render/PageConsumer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/PatternPaint.h"
#include "PDF/Render/RasterOutput.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/Render/SoftMaskRender.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

UInt32 GroupOpacityByte(double a) noexcept {
  if (!(a >= 0)) return 0;
  if (a > 1) return 255;
  return static_cast<UInt32>(std::floor(a * 255 + 0.5));
}

bool IsTransparencyGroup(SDF::Obj* form) {
  if (!form || !(form->IsDict() || form->IsStream())) return false;
  bool isolated = false, knockout = false;
  return FormXObj(form).GetGroupAttributes(isolated, knockout);
}

bool GroupNeedsBitmap(SDF::Obj* form, GState* gs) {
  bool isolated = false, knockout = false;
  FormXObj(form).GetGroupAttributes(isolated, knockout);
  if (isolated || knockout) return true;
  if (!gs) return false;
  return GroupOpacityByte(gs->GetFillAlpha()) < 255 || gs->GetBlendMode() > 1 || gs->GetSoftMask() != nullptr;
}

namespace {

// The pixel size of an isolated group: 4 (BGRA) for a three-component
// colour space, 5 (CMYKA) for a four-component one, the page's for any
// other or none.
UInt32 GroupPixelBytes(SDF::Obj* form, UInt32 page_bytes) {
  if (page_bytes != 4 && page_bytes != 5) return page_bytes;
  SDF::Obj* group = form ? form->FindObj("Group") : nullptr;
  SDF::Obj* cs = group && group->IsDict() ? group->FindObj("CS") : nullptr;
  if (!cs) return page_bytes;
  try {
    const ColorSpace space(cs);
    if (!space.IsValid()) return page_bytes;
    const Int32 n = space.GetComponentNum();
    return n == 3 ? 4 : n == 4 ? 5 : page_bytes;
  } catch (const std::exception&) {
    return page_bytes;
  }
}

// Exchanges two clip stacks for a scope.
struct ClipSwap {
  ClipStack& a;
  ClipStack& b;
  ClipSwap(ClipStack& x, ClipStack& y) noexcept : a(x), b(y) { a.Swap(b); }
  ~ClipSwap() { a.Swap(b); }
  ClipSwap(const ClipSwap&) = delete;
  ClipSwap& operator=(const ClipSwap&) = delete;
};

// The group's clip from the page's: the page's current clip shape is
// serialized and read back moved to the group's origin (x0, y0) and cut to
// its w x h bitmap, then becomes the shape of the group's base level.
void AdoptParentClip(PageRenderContext& ctx, PageRenderContext& group, Int32 x0, Int32 y0, Int32 w, Int32 h) {
  ctx.clip.ResolveDeferredClips();
  std::vector<Byte> bytes;
  ctx.clip.ClipShape().Serialize(bytes);
  AGG::ScanlineStorage shape;
  ReplayShape(bytes.data(), bytes.size(), -x0, -y0, w, h, shape);
  group.clip.AdoptClipShape(std::move(shape), nullptr, group.clip.LevelCount() - 1);
  group.clip.ApplyCurrentRect(group.ras);
}

}  // namespace

void PaintedBox(const Byte* pixels, Int32 width, Int32 height, Int64 stride, UInt32 bytes, Int32& x0, Int32& y0,
                Int32& x1, Int32& y1) noexcept {
  // Two four-byte pixels read as one word hold their alphas in the mask's
  // bytes on a little-endian machine.
  constexpr bool kLittleEndian = std::endian::native == std::endian::little;
  x0 = width, x1 = 0, y0 = height, y1 = 0;
  for (Int32 y = 0; y < height; ++y) {
    const Byte* row = pixels + static_cast<Int64>(y) * stride + (bytes - 1);
    Int32 first = 0;
    if (kLittleEndian && bytes == 4) {
      // Four-byte pixels: eight alphas at a time where they are all 0.
      const Byte* base = pixels + static_cast<Int64>(y) * stride;
      while (first + 8 <= width) {
        UInt64 v[4];
        std::memcpy(v, base + 4 * static_cast<size_t>(first), 32);
        if (((v[0] | v[1] | v[2] | v[3]) & 0xFF000000FF000000ull) != 0) break;
        first += 8;
      }
    }
    while (first < width && row[static_cast<size_t>(first) * bytes] == 0) ++first;
    if (first == width) continue;
    Int32 last = width - 1;
    if (kLittleEndian && bytes == 4) {
      const Byte* base = pixels + static_cast<Int64>(y) * stride;
      while (last - 8 >= first) {
        UInt64 v[4];
        std::memcpy(v, base + 4 * static_cast<size_t>(last - 7), 32);
        if (((v[0] | v[1] | v[2] | v[3]) & 0xFF000000FF000000ull) != 0) break;
        last -= 8;
      }
    }
    while (row[static_cast<size_t>(last) * bytes] == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
    if (y0 > y) y0 = y;
    y1 = y + 1;
  }
  if (x1 <= x0 || y1 <= y0) x0 = x1 = y0 = y1 = 0;
}

namespace {

// Whether the 64 bytes from p are all 0.
inline bool AllZero64(const Byte* p) noexcept {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

#if defined(__x86_64__) || defined(__i386__)
bool WideRegisters() noexcept {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Whether the 128 bytes from p are all 0, in 256-bit registers.
[[gnu::target("avx2")]] inline bool AllZero128(const Byte* p) noexcept {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96));
  const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  return _mm256_testz_si256(any, any) != 0;
}

// The first byte of [first, end) not in a block of 128 zero bytes
// counted from `first`, and the end of [first, end) less the blocks of
// 128 zero bytes before it.
[[gnu::target("avx2")]] size_t SkipZeroBlocks(const Byte* row, size_t first, size_t end) noexcept {
  while (first + 128 <= end && AllZero128(row + first)) first += 128;
  return first;
}
[[gnu::target("avx2")]] size_t TrimZeroBlocks(const Byte* row, size_t first, size_t end) noexcept {
  while (end >= first + 128 && AllZero128(row + end - 128)) end -= 128;
  return end;
}
#endif

}  // namespace

void TouchedBox(const Byte* pixels, Int32 width, Int32 height, Int64 stride, UInt32 bytes, Int32& x0, Int32& y0,
                Int32& x1, Int32& y1) noexcept {
  x0 = width, x1 = 0, y0 = height, y1 = 0;
  const size_t row_bytes = static_cast<size_t>(width) * bytes;
#if defined(__x86_64__) || defined(__i386__)
  // Blocks of 128 bytes in 256-bit registers where the processor has them,
  // then 64, then 8, then single bytes.
  const bool wide = WideRegisters();
#endif
  for (Int32 y = 0; y < height; ++y) {
    const Byte* row = pixels + static_cast<Int64>(y) * stride;
    // The first and last byte not 0, 64 and then eight bytes at a time
    // where all are.
    size_t first = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (wide) first = SkipZeroBlocks(row, 0, row_bytes);
#endif
    while (first + 64 <= row_bytes && AllZero64(row + first)) first += 64;
    for (UInt64 v; first + 8 <= row_bytes; first += 8) {
      std::memcpy(&v, row + first, 8);
      if (v != 0) break;
    }
    while (first < row_bytes && row[first] == 0) ++first;
    if (first == row_bytes) continue;
    size_t end = row_bytes;
#if defined(__x86_64__) || defined(__i386__)
    if (wide) end = TrimZeroBlocks(row, first, end);
#endif
    while (end >= first + 64 && AllZero64(row + end - 64)) end -= 64;
    for (UInt64 v; end >= first + 8; end -= 8) {
      std::memcpy(&v, row + end - 8, 8);
      if (v != 0) break;
    }
    while (row[end - 1] == 0) --end;
    x0 = std::min(x0, static_cast<Int32>(first / bytes));
    x1 = std::max(x1, static_cast<Int32>((end - 1) / bytes + 1));
    if (y0 > y) y0 = y;
    y1 = y + 1;
  }
  if (x1 <= x0 || y1 <= y0) x0 = x1 = y0 = y1 = 0;
}

namespace {

// Keeps `buffer` in `list`; over the count or the byte budget the smallest
// spares go first (a large buffer is the costly one to make again).
void KeepSpare(std::vector<std::vector<Byte>>& list, std::vector<Byte>&& buffer) {
  if (buffer.capacity() == 0) return;
  list.push_back(std::move(buffer));
  for (;;) {
    std::size_t bytes = 0;
    auto smallest = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
      bytes += it->capacity();
      if (it->capacity() < smallest->capacity()) smallest = it;
    }
    if (list.size() <= GroupBufferPool::kMaxBuffers && bytes <= GroupBufferPool::kMaxBytes) break;
    list.erase(smallest);
  }
}

// A buffer of at least `size` bytes: the spare of `list` best suited to them,
// taken out (the smallest whose size holds them, else the smallest whose
// storage does, grown in place), or new storage when none has room (the
// spares stay for later: a small one grown by moving would cost its copy and
// the new storage both).
std::vector<Byte> TakeSpare(std::vector<std::vector<Byte>>& list, std::size_t size) {
  auto best = list.end();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->capacity() < size) continue;
    if (best == list.end()) {
      best = it;
      continue;
    }
    const bool fits = it->size() >= size, best_fits = best->size() >= size;
    if (fits != best_fits ? fits : it->size() < best->size()) best = it;
  }
  std::vector<Byte> buffer;
  if (best != list.end()) {
    buffer.swap(*best);
    list.erase(best);
  }
  if (buffer.size() < size) {
    if (buffer.capacity() >= size)
      buffer.resize(size);
    else
      std::vector<Byte>(size).swap(buffer);
  }
  return buffer;
}

}  // namespace

std::vector<Byte> GroupBufferPool::Take(std::size_t size) {
  // A spare is handed out whole (its bytes are all 0 already); one grown
  // within its storage has only the new part written.
  return TakeSpare(m_spare, size);
}

void GroupBufferPool::Give(std::vector<Byte>&& buffer) { KeepSpare(m_spare, std::move(buffer)); }

std::vector<Byte> GroupBufferPool::TakeScratch(std::size_t size) {
  return TakeSpare(m_scratch, size);
}

void GroupBufferPool::GiveScratch(std::vector<Byte>&& buffer) { KeepSpare(m_scratch, std::move(buffer)); }

bool PageRenderContext::RemoveGroupBackdrop(Byte* group, Int64 group_stride, UInt32 bytes, Int32 x, Int32 y,
                                            Int32 width, Int32 height, const Byte* alpha, Int64 alpha_stride) {
  if (!pixf.m_rbuf || width <= 0 || height <= 0) return false;
  return CompositeKnockoutGroup(group, pixf.PixPtr(x, y), alpha, width, height, static_cast<Int32>(bytes),
                                static_cast<Int32>(group_stride), pixf.m_rbuf->stride,
                                static_cast<Int32>(alpha_stride));
}

namespace {

// The bitmap a group's content is drawn into, at (x0, y0) of the page's.
struct GroupTarget {
  Byte* pixels = nullptr;
  Int32 x0 = 0, y0 = 0, width = 0, height = 0, stride = 0;
  UInt32 bytes = 4;
  Byte* knockout_result = nullptr;
  Byte* group_alpha = nullptr;
  // The page has plates: the group's spot colours go onto plates of its
  // own.
  bool plates = false;
  // The page's clip shape goes into the group.
  bool clip = false;
};

// A bitmap of `src_bytes` pixels (BGRA or inverted CMYK with alpha) into
// one of `bytes` pixels, premultiplied as it is and without paper: an
// isolated group drawn in its own colour model, made the page's.
void ConvertBitmapPixels(Byte* dst, Int32 width, Int32 height, Int32 stride, UInt32 bytes, const Byte* src,
                         Int32 src_width, Int32 src_height, UInt32 src_bytes) {
  BlendPageWithPlates(dst, width, height, stride, static_cast<Int32>(bytes), Paper{}, src, src_width, src_height,
                      static_cast<Int32>(src_bytes), false, false, nullptr, nullptr, nullptr, true);
}

constexpr int kGroupDrew = 0;
constexpr int kGroupDrewNothing = 3;

// Draws a group's content into its bitmap through `group`, a context
// switched to that bitmap: the group's device matrix (the page's moved to
// the group's origin), its rectangle as the base clip with the page's clip
// shape read back into it, and the knockout result and group alpha bound.
// kGroupDrewNothing when no element inside painted (the group's layer,
// `depth` in `stack`, tells) or the group cannot be drawn.
int RenderGroupUtil(PageRenderContext& ctx, PageRenderContext& group, IPDFElementReader& reader, NestedContent& content,
                    const GroupTarget& t, const GroupStack& stack, size_t depth) {
  const Int32 x0 = t.x0, y0 = t.y0, x1 = t.x0 + t.width, y1 = t.y0 + t.height;
  group.InheritSettings(ctx);
  const Common::Matrix2D device = Common::Matrix2D(1, 0, 0, 1, -x0, -y0) * ctx.device;
  if (!(std::fabs(device.Determinant()) > 0)) return kGroupDrewNothing;
  // The group rectangle in page space, as the group's base clip.
  const Common::Matrix2D inv = ctx.device.Inverse();
  double q[8] = {double(x0), double(y0), double(x1), double(y0), double(x1), double(y1), double(x0), double(y1)};
  for (int i = 0; i < 8; i += 2) inv.Mult(q[i], q[i + 1]);
  // Spot colours of the group go onto plates of its own, merged into the
  // page's plates afterwards.
  group.overprint_active = t.plates;
  group.group_stack = ctx.group_stack;
  if (!group.Initialize(t.pixels, t.width, t.height, t.stride, device, RectFromQuad(q), ctx.abort_flag, nullptr,
                        static_cast<Int32>(t.bytes)))
    return kGroupDrewNothing;
  // The page's clip shape, read back at the group's origin, clips the
  // group's content: what it paints outside the shape is never shown.
  if (t.clip) AdoptParentClip(ctx, group, x0, y0, t.width, t.height);
  group.in_progress = ctx.in_progress;
  group.nesting = ctx.nesting;
  group.SetFlattenerMode(false);
  group.CopyRenderTfm(ctx);
  PageRenderContext::RenderTfmScope tfm(group, device);
  group.pixf.m_knockout_result = t.knockout_result;
  group.pixf.m_group_alpha = t.group_alpha;
  const Int32 offset[2] = {x0, y0};
  group.hinter->PushOffset(offset);
  struct Pop {
    PageRenderContext& g;
    IPDFElementReader* reader;
    ~Pop() {
      g.hinter->PopOffset();
      g.reader = reader;
      g.pixf.m_knockout_result = nullptr;
      g.pixf.m_group_alpha = nullptr;
    }
  } pop{group, group.reader};
  group.reader = &reader;
  try {
    group.RenderNestedElements(reader, content);
  } catch (const RenderAborted&) {
    // What was drawn is composited.
  }
  // Nested groups may have moved the layers: the group's is read by its
  // index.
  return stack.At(depth).painted ? kGroupDrew : kGroupDrewNothing;
}

}  // namespace

void RenderTransGroup(PageRenderContext& ctx, IPDFElementReader& reader, SDF::Obj* form, GState* gs,
                      NestedContent& content) {
  // The group covers the current clip rectangle, in whole pixels.
  const Common::Rect& c = ctx.clip.CurrentRect();
  if (!(c.x2 > c.x1 && c.y2 > c.y1) || !ctx.pixf.m_rbuf) return;
  const double bw = ctx.pixf.m_rbuf->width, bh = ctx.pixf.m_rbuf->height;
  const Int32 x0 = static_cast<Int32>(std::floor(std::clamp(c.x1, 0.0, bw)));
  const Int32 y0 = static_cast<Int32>(std::floor(std::clamp(c.y1, 0.0, bh)));
  const Int32 x1 = static_cast<Int32>(std::ceil(std::clamp(c.x2, 0.0, bw)));
  const Int32 y1 = static_cast<Int32>(std::ceil(std::clamp(c.y2, 0.0, bh)));
  const Int32 w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  const UInt32 page_bytes = ctx.pixf.m_pixel_bytes;
  // A knockout group paints every element over the group's empty start,
  // replacing what earlier elements left where it covers: the elements read
  // the untouched bitmap and write the result bitmap.
  // Both flags are read as off while the context ignores group isolation.
  bool group_isolated = false, group_knockout = false;
  if (!ctx.GroupIsolationIgnored()) FormXObj(form).GetGroupAttributes(group_isolated, group_knockout);
  const bool knockout = group_knockout && ctx.pixf.m_alpha_index <= 4;
  // A non-isolated group starts from the page below it and keeps its own
  // alpha apart, so the backdrop can be taken out again afterwards. In a
  // non-isolated knockout group every element meets that same backdrop.
  const bool isolated = group_isolated || (page_bytes != 4 && page_bytes != 5);
  // Only the painted box reaches the page without a knockout shape or
  // plates.
  PlateList* const parent_plates = ctx.pixf.GetPlateList();
  const bool boxed = parent_plates == nullptr && ctx.pixf.m_knockout_shape == nullptr;
  // An isolated group is drawn in the pixels of its own colour space (RGB
  // or CMYK) and converted into the page's before it is composited.
  const UInt32 bytes = isolated && boxed && !knockout ? GroupPixelBytes(form, page_bytes) : page_bytes;
  const Int32 stride = static_cast<Int32>((Int64{w} * bytes + 3) / 4 * 4);
  const UInt64 size = UInt64(stride) * UInt64(h);
  if (size > kMaxBufferBytes) AGG::ThrowBadAllocation();
  // Such a group, isolated and not knocking out, starts from a buffer of
  // the page's pool and gives it back with the part it touched cleared:
  // groups one after the other clear what they painted, not their whole
  // rectangle each. A non-isolated one copies the page below into all of
  // its bitmap, so any spare bitmap serves it as it is; its alpha plane
  // comes from the pool of cleared buffers.
  const bool pooled = boxed && isolated && !knockout;
  const bool scratch = boxed && !isolated && !knockout;
  if ((pooled || scratch) && !ctx.group_buffers) ctx.group_buffers = std::make_shared<GroupBufferPool>();
  GroupBufferPool* const pool = pooled || scratch ? ctx.group_buffers.get() : nullptr;
  const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<Byte> pixels, result, group_alpha;
  // Gives a buffer back on every way out once what it holds is known:
  // all 0 before the content is drawn, 0 outside the touched box after;
  // a spare of any content goes back whatever it holds.
  enum class Held { kClean, kDirty, kBoxed, kAny };
  struct GiveBack {
    std::vector<Byte>& buffer;
    GroupBufferPool* pool;
    Held held;
    // The pixels written, in the group's bitmap.
    DirtyRects dirty;
    Int64 stride = 0;
    UInt32 bytes = 0;
    // The box [bx0, bx1) x [by0, by1) of pixels written, rows of
    // `row_bytes` bytes.
    void Box(Int32 bx0, Int32 by0, Int32 bx1, Int32 by1, Int64 row_bytes, UInt32 pixel_bytes) {
      held = Held::kBoxed;
      if (bx1 > bx0 && by1 > by0) dirty.Add(bx0, by0, bx1 - 1, by1 - 1);
      stride = row_bytes;
      bytes = pixel_bytes;
    }
    ~GiveBack() {
      if (!pool || held == Held::kDirty || buffer.capacity() == 0) return;
      if (held == Held::kAny) {
        pool->GiveScratch(std::move(buffer));
        return;
      }
      if (held == Held::kBoxed)
        for (const DirtyRects::Box& r : dirty.Boxes())
          for (Int32 y = r.y1; y <= r.y2; ++y)
            std::memset(buffer.data() + static_cast<size_t>(y) * static_cast<size_t>(stride) +
                            static_cast<size_t>(r.x1) * bytes,
                        0, static_cast<size_t>(r.x2 - r.x1 + 1) * bytes);
      pool->Give(std::move(buffer));
    }
  };
  GiveBack give_back{pixels, pool, scratch ? Held::kAny : Held::kClean, DirtyRects(w, h)};
  GiveBack give_back_alpha{group_alpha, scratch ? pool : nullptr, Held::kClean, DirtyRects(w, h)};
  AGG::TranslateBadAlloc([&] {
    if (pooled)
      pixels = pool->Take(static_cast<size_t>(size));
    else if (scratch)
      pixels = pool->TakeScratch(static_cast<size_t>(size));
    else
      pixels.assign(static_cast<size_t>(size), 0);
  });
  if (knockout) AGG::TranslateBadAlloc([&] { result.assign(pixels.size(), 0); });
  if (knockout || !isolated)
    AGG::TranslateBadAlloc([&] {
      if (scratch)
        group_alpha = pool->Take(plane);
      else
        group_alpha.assign(plane, 0);
    });
  // The group's layer. A non-isolated group starts from the page below it
  // (and so does the knockout result): its pixels of alpha 0 come in as 0
  // when the first element inside the group paints.
  if (!ctx.group_stack) ctx.group_stack = std::make_shared<GroupStack>();
  GroupStack& stack = *ctx.group_stack;
  GroupLayer layer;
  layer.group = BitmapView{h, w, static_cast<Int32>(bytes), 8, stride, pixels.data()};
  if (knockout) layer.knockout_result = BitmapView{h, w, static_cast<Int32>(bytes), 8, stride, result.data()};
  if (!isolated) {
    layer.backdrop = BitmapView{h, w, static_cast<Int32>(bytes), 8, ctx.pixf.m_rbuf->stride, ctx.pixf.PixPtr(x0, y0)};
    layer.pending = true;
  }
  const size_t depth = stack.Push(layer);
  struct PopLayer {
    GroupStack& stack;
    ~PopLayer() { stack.Pop(); }
  } pop_layer{stack};
  // A clip shape of the page goes into the group (its content is then
  // clipped as it is drawn) unless the clip only tracks bounds.
  const bool carries_clip = ctx.clip.HasClipShape() && !ctx.clip.TrackBounds();
  bool drawn = false;
  // The box of the group's painted pixels, and of the pixels it touched at
  // all, in group pixels.
  Int32 bx0 = 0, by0 = 0, bx1 = w, by1 = h;
  Int32 tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
  // The group's soft mask: bound before the plates merge, which fades the
  // group's plates by it as the composite below fades its pixels.
  std::optional<SoftMaskScope> mask;
  {
    PageRenderContext group;
    if (pooled) give_back.held = Held::kDirty;
    give_back_alpha.held = Held::kDirty;
    GroupTarget target;
    target.pixels = pixels.data();
    target.x0 = x0;
    target.y0 = y0;
    target.width = w;
    target.height = h;
    target.stride = stride;
    target.bytes = bytes;
    target.knockout_result = knockout ? result.data() : nullptr;
    target.group_alpha = group_alpha.empty() ? nullptr : group_alpha.data();
    target.plates = parent_plates != nullptr;
    target.clip = carries_clip;
    if (RenderGroupUtil(ctx, group, reader, content, target, stack, depth) == kGroupDrewNothing) return;
    if (knockout) pixels.swap(result);
    if (scratch) {
      // The group's own share, where its alpha is not 0: what it holds
      // less the backdrop left showing through, with the group's alpha.
      // Those pixels are the painted ones; what lies outside their box
      // still holds the page below and is never read.
      TouchedBox(group_alpha.data(), w, h, w, 1, bx0, by0, bx1, by1);
      give_back_alpha.Box(bx0, by0, bx1, by1, w, 1);
      drawn =
          bx1 > bx0 && by1 > by0 &&
          ctx.RemoveGroupBackdrop(
              pixels.data() + static_cast<size_t>(by0) * static_cast<size_t>(stride) + static_cast<size_t>(bx0) * bytes,
              stride, bytes, x0 + bx0, y0 + by0, bx1 - bx0, by1 - by0,
              group_alpha.data() + static_cast<size_t>(by0) * static_cast<size_t>(w) + static_cast<size_t>(bx0), w);
    } else if (!isolated) {
      // The group's own share: what it holds less the backdrop left
      // showing through, with the group's alpha.
      ctx.RemoveGroupBackdrop(pixels.data(), stride, bytes, x0, y0, w, h, group_alpha.data(), w);
    }
    // Without a knockout shape or plates only the painted box reaches the
    // page: it is found here, and the group's soft mask is drawn for it
    // alone rather than for the whole group rectangle.
    if (scratch) {
      // Found above.
    } else if (boxed) {
      // Every pixel with alpha lies among those touched.
      TouchedBox(pixels.data(), w, h, stride, bytes, tx0, ty0, tx1, ty1);
      give_back.Box(tx0, ty0, tx1, ty1, stride, bytes);
      PaintedBox(pixels.data() + static_cast<size_t>(ty0) * static_cast<size_t>(stride) +
                     static_cast<size_t>(tx0) * bytes,
                 tx1 - tx0, ty1 - ty0, stride, bytes, bx0, by0, bx1, by1);
      drawn = bx1 > bx0 && by1 > by0;
      if (drawn) {
        bx0 += tx0, bx1 += tx0;
        by0 += ty0, by1 += ty0;
      }
    } else {
      for (size_t i = bytes - 1; i < pixels.size() && !drawn; i += bytes) drawn = pixels[i] != 0;
    }
    if (drawn && gs && gs->GetSoftMask()) {
      const Common::Rect area = boxed ? Common::Rect(x0 + bx0, y0 + by0, x0 + bx1, y0 + by1)
                                      : Common::Rect(x0, y0, x1, y1);
      mask.emplace(ctx, *gs, &area);
      if (!mask->Visible()) return;
      // A mask of 0 over all of the painted box lets no pixel of it
      // through: the composite would change nothing (nor anything that
      // tracks paints, which is off here).
      if (boxed && ctx.pixf.m_knockout_result == nullptr && ctx.pixf.m_z_buffer == nullptr &&
          ctx.pixf.m_span_tracking == nullptr && mask->HidesBox(x0 + bx0, y0 + by0, x0 + bx1, y0 + by1))
        return;
    }
    if (parent_plates != nullptr && drawn && !(ctx.abort_flag && *ctx.abort_flag)) {
      GroupPlateMerge merge;
      merge.parent = parent_plates;
      merge.group = &group.plates;
      const AGG::RenderingBuffer& page = *ctx.pixf.m_rbuf;
      merge.parent_bitmap = PixelImage{page.row0, page.width, page.height, page.stride};
      merge.parent_bytes = bytes;
      merge.group_bitmap = PixelImage{pixels.data(), static_cast<UInt32>(w), static_cast<UInt32>(h), stride};
      merge.group_bytes = bytes;
      if (!group_alpha.empty()) merge.group_alpha = merge.group_alpha_copy = group_alpha.data();
      merge.x0 = x0;
      merge.y0 = y0;
      merge.blend_code = gs ? Rast::BlendCodeOfMode(gs->GetBlendMode()) : Rast::kBlendNormal;
      merge.opacity = gs ? GroupOpacityByte(gs->GetFillAlpha()) / 255.0 : 1.0;
      PixelImage mask_image;
      if (mask && mask->Bound() && ctx.pixf.m_smask) {
        mask_image = PixelImage{const_cast<Byte*>(ctx.pixf.m_smask), static_cast<UInt32>(ctx.pixf.m_smask_width),
                                static_cast<UInt32>(ctx.pixf.m_smask_height),
                                static_cast<Int64>(ctx.pixf.m_smask_stride)};
        merge.mask = &mask_image;
        merge.mask_x = -ctx.pixf.m_smask_x;
        merge.mask_y = -ctx.pixf.m_smask_y;
      }
      if (MergeGroupPlates(merge) || parent_plates->Count() > 0) ctx.pixf.ClearPlateState();
    }
  }
  if (!drawn) return;

  // The group onto the page: its rectangle through the clip.
  ctx.SetBlendMode(gs ? gs->GetBlendMode() : 0);
  // With plates the merge above already placed the group's inks and took
  // the page's out under it: a normal composite must not erase them again.
  const UInt32 code = ctx.pixf.m_blend_code;
  const bool plates = ctx.pixf.GetPlateList() != nullptr && ctx.pixf.GetPlateList()->Count() != 0;
  if (plates && code == Rast::kBlendNormal) ctx.pixf.SetBlendCode(Rast::kBlendGroupPlates);
  ConstAlphaScope alpha(ctx.pixf, gs ? GroupOpacityByte(gs->GetFillAlpha()) / 255.0 : 1.0);
  // A group often paints a small part of its rectangle. A pixel of alpha 0
  // changes nothing on the page unless a knockout shape grows under it or
  // a plate takes its tint, so elsewhere only the painted box is swept.
  if (!boxed) {
    bx0 = 0, by0 = 0, bx1 = w, by1 = h;
    if (ctx.pixf.m_knockout_shape == nullptr && !plates)
      PaintedBox(pixels.data(), w, h, stride, bytes, bx0, by0, bx1, by1);
  }
  AGG::RenderingBuffer rbuf(pixels.data(), static_cast<UInt32>(w), static_cast<UInt32>(h), stride);
  std::vector<Byte> converted;
  if (bytes != page_bytes) {
    // Into the page's pixels: premultiplied as they are, no paper.
    const Int32 page_stride = static_cast<Int32>((Int64{w} * page_bytes + 3) / 4 * 4);
    AGG::TranslateBadAlloc([&] { converted.assign(static_cast<size_t>(page_stride) * static_cast<size_t>(h), 0); });
    ConvertBitmapPixels(converted.data(), w, h, page_stride, page_bytes, pixels.data(), w, h, bytes);
    rbuf = AGG::RenderingBuffer(converted.data(), static_cast<UInt32>(w), static_cast<UInt32>(h), page_stride);
  }
  {
    // The group's content already carries the clip shape, anti-aliased
    // edges included: composited through the clip rectangle alone, an edge
    // pixel is not covered twice.
    ClipStack rect_only;
    std::optional<ClipSwap> swap;
    if (carries_clip) {
      rect_only.ClipRect(ctx.ras, ctx.clip.CurrentRect());
      swap.emplace(ctx.clip, rect_only);
    }
    ctx.ras.Reset();
    ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
    ctx.ras.MoveTo(x0 + bx0, y0 + by0);
    ctx.ras.LineTo(x0 + bx1, y0 + by0);
    ctx.ras.LineTo(x0 + bx1, y0 + by1);
    ctx.ras.LineTo(x0 + bx0, y0 + by1);
    ctx.ras.ClosePolygon();
    CompositeGroupBitmap(ctx, rbuf, static_cast<Int32>(ctx.pixf.m_alpha_index), x0, y0);
  }
  ctx.ras.Reset();
  ctx.pixf.SetBlendCode(code);
}

}  // namespace PDF
}  // namespace zel
