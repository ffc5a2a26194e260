// Reads the pixel rows of an image in slices and reduces them by whole
// box factors into a premultiplied bitmap the renderers sample from, so an
// image is never held at its full size when it is drawn smaller.
//
// Slices pass through three stages: read (serial, in order), convert and
// reduce each row across (parallel), and sum rows down (serial, in order).
// With two tokens the stages overlap on oneTBB workers; one token is a plain
// loop on the calling thread. Both give the same bytes. Data that ends
// early reads as bytes of 255, data that fails to read as bytes of 207.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace PDF {

// An allocator whose resize leaves new bytes as they come (no zero fill):
// the reductions write every byte they keep.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() noexcept = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelBytes = std::vector<Byte, UnfilledAllocator<Byte>>;

// A reduced image: `step` bytes per pixel, rows packed.
struct ReducedImage {
  Int32 width = 0;
  Int32 height = 0;
  Int32 step = 4;
  PixelBytes pixels;
};

// How source rows turn into reduced pixels.
struct ImageReduceSpec {
  // Source size in pixels; both positive, width at most kMaxSourceWidth.
  Int64 width = 0;
  Int64 height = 0;
  // 4: BGRA rows, made premultiplied; 1: one byte per pixel through `table`.
  Int32 in_step = 4;
  const Byte* table = nullptr;  // 256 entries, for in_step 1
  // BGRA rows whose colours were premultiplied with a matte colour (B, G,
  // R bytes) by their soft mask: taken back out. Null for none.
  const Byte* matte = nullptr;
  // BGRA rows whose every alpha is 255 (an image without a mask at its own
  // samples): only the fill of missing or failed data is premultiplied.
  bool opaque = false;
  // Box factors, at least 1.
  Int64 fx = 1;
  Int64 fy = 1;
  // Pipeline tokens: 1 or 2.
  Int32 tokens = 1;
  const Byte* abort = nullptr;
};

// The widest source row taken (bytes of one row must stay addressable).
constexpr Int64 kMaxSourceWidth = Int64{1} << 24;
// The largest reduced bitmap in bytes; the factors grow to keep under it.
constexpr Int64 kMaxReducedBytes = Int64{96} << 20;

// The box factor along one axis: the whole number of source samples per
// device pixel (at least 1, at most `samples`), from the device length of
// that image edge.
Int64 BoxFactor(Int64 samples, double device_length) noexcept;
// The JPEG decode-time reduction (1, 2, 4 or 8) for an image of `width` ×
// `height` drawn over device lengths `dev_w` × `dev_h`: the largest power of
// two up to 8 within both axes' box factors.
UInt32 JpegScaleDenominator(Int64 width, Int64 height, double dev_w, double dev_h) noexcept;
// Grows fx and fy (evenly) until the reduced bitmap of `step`-byte pixels
// fits in kMaxReducedBytes.
void FitReducedBudget(Int64 width, Int64 height, Int32 step, Int64& fx, Int64& fy) noexcept;

// The `count` BGRA pixels at `p` premultiplied in place by their alpha:
// each colour byte c becomes (c · a + 127) / 255; with `matte` (B, G, R
// bytes the colours were blended with by a soft mask) c - (m · (255 - a) +
// 127) / 255, held to [0, a]. Alphas stay.
void PremultiplyPixels(Byte* p, size_t count, const Byte* matte) noexcept;

// Reads `rows` (in_step bytes per source pixel) and fills `out`. Returns
// false when the abort byte stopped it (out then holds what was done; the
// rest reads as zeros). `error` gets the first read failure's text.
// Throws "Bad Allocation" for a spec whose sizes are out of range.
bool ReduceImageRows(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error);

}  // namespace PDF
}  // namespace zel
