// The kept level of an image decoded for drawing: its rows reduced by
// whole box factors into a premultiplied bitmap the renderers sample from,
// so an image is never held at its full size when it is drawn smaller.
// The slice run (ImageSliceRun.h) reads, converts and reduces the rows;
// this file holds what its converter and mip stages compute: the
// premultiplication, the box sums and the factors.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Filters/Filter.h"

namespace zel {
namespace PDF {

class CachedImage;
class PackedSampleExpansion;

// Makes the converter of one slice of a decode: `rows` raw rows of `width`
// samples read from `raw`, delivered as converted rows (SliceConverter.h
// makes them from the image record).
using SliceConverterMaker =
    std::function<std::unique_ptr<Filters::Filter>(UInt32 width, UInt32 rows, Filters::Filter::Ptr raw)>;

// The most bytes a pixel a decode takes: 32 tints and an alpha.
constexpr Int32 kMaxRunComponents = 33;
// The most tints a tint decode takes.
constexpr Int64 kMaxTintChannels = 32;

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

// A reduced image: `step` bytes per pixel, rows packed (the level a decode
// keeps in its cache block).
struct ReducedImage {
  Int32 width = 0;
  Int32 height = 0;
  Int32 step = 4;
  PixelBytes pixels;
  // Set: the pixels lie in a cache block held elsewhere (a display-list
  // record's), valid while its holder lives; `pixels` stays empty.
  const Byte* view = nullptr;
  const Byte* Data() const noexcept { return view ? view : pixels.data(); }
  size_t Size() const noexcept {
    return view ? static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(step) : pixels.size();
  }
  bool Empty() const noexcept { return Size() == 0; }
  // Copies viewed pixels into `pixels`, so the image outlives the block.
  void Own() {
    if (!view) return;
    pixels.assign(view, view + Size());
    view = nullptr;
  }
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
  // The record of the image the rows come from (null: none). The pipeline
  // builds from it the transfer function's tables (BGRA rows are mapped
  // through them before they are premultiplied, a gray table is remapped)
  // and, for a bilevel record, the value table of one-byte rows.
  CachedImage* record = nullptr;
  // Set: `rows` deliver the image's raw samples, `raw_row_bytes` a row, and
  // each slice's rows are converted by the converter this makes for it
  // into in_step bytes a pixel, not premultiplied.
  SliceConverterMaker converter;
  // Set (in_step 1, no converter): `rows` deliver packed samples of 1, 2
  // or 4 bits, `raw_row_bytes` a row, each byte expanded through this table
  // in the converter stage and the samples then looked up in `table`.
  const PackedSampleExpansion* packed = nullptr;
  Int64 raw_row_bytes = 0;
  // With `converter`: the bits of one raw pixel, so that pixels past the
  // data read as the fill (0: as converted); and whether the converter
  // makes BGRA with a straight alpha, premultiplied like unconverted rows.
  Int32 raw_pixel_bits = 0;
  bool straight_alpha = false;
  // Lends storage of `bytes` for one token's raw slice rows (the image
  // renderer's buffer pool, until the image ends); null, or a null answer:
  // the run's own storage.
  std::function<Byte*(Int64 bytes)> acquire;
  // Box factors, at least 1.
  Int64 fx = 1;
  Int64 fy = 1;
  // Pipeline tokens: 1 or 2.
  Int32 tokens = 1;
  const Byte* abort = nullptr;
  // The image's unit square to device space: what the slice plan cuts the
  // rows by.
  Common::Matrix2D m;
  // Set: rows of tints (in_step of 1 to kMaxRunComponents bytes a pixel),
  // taken as they come or made by `converter` (no table, matte, transfer or
  // premultiplication);
  // data that ends or fails reads as this pixel (in_step bytes) from there.
  const Byte* fill_pixel = nullptr;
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

// The level a box reduction builds: `width` × `height` source pixels of
// `channels` bytes (1 to kMaxRunComponents), reduced by fx × fy into Width() × Height()
// pixels, rows packed.
struct BoxLevelShape {
  Int64 width = 0;
  Int64 height = 0;
  Int32 channels = 4;
  Int64 fx = 1;
  Int64 fy = 1;
  Int64 Width() const noexcept;
  Int64 Height() const noexcept;
};

// The sums of the box row being built (kept between calls when a box row
// spans two of them), and scratch rows. Boxes of up to
// BoxDivisor::kMaxCount samples sum in `narrow`, larger ones in `acc`.
struct BoxLevelSums {
  std::vector<UInt16> columns;
  std::vector<UInt32> row;
  std::vector<UInt32> narrow;
  std::vector<UInt64> acc;
  Int64 acc_rows = 0;
};

// The rounded mean (sum + count / 2) / count of a box of `count` samples,
// by a multiply and a shift in place of a division: exact for every sum
// from 0 to 255 · count.
class BoxDivisor {
 public:
  static constexpr UInt32 kMaxCount = (UInt32{1} << 22) - 1;
  // `count`: 1 to kMaxCount.
  explicit BoxDivisor(UInt32 count) noexcept;
  UInt32 Mean(UInt32 sum) const noexcept {
    return static_cast<UInt32>((UInt64{sum + m_half} * m_mul) >> m_shift);
  }
  UInt32 Half() const noexcept { return m_half; }
  UInt32 Multiplier() const noexcept { return m_mul; }  // 1: a shift alone
  Int32 Shift() const noexcept { return m_shift; }

 private:
  UInt32 m_half = 0;
  UInt32 m_mul = 1;
  Int32 m_shift = 0;
};

// Adds source rows [first, first + n), `stride` bytes apart (0: every row
// is the one at `rows`), to the box sums, and writes each box row they
// complete (or the image's last one) into `level` as rounded means. Rows
// come in order; a box row started in one call ends in a later one.
void AddBoxRows(const BoxLevelShape& shape, Int64 first, Int64 n, const Byte* rows, Int64 stride, BoxLevelSums& sums,
                Byte* level);

}  // namespace PDF
}  // namespace zel
