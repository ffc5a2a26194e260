// The slice record the image pipeline hands its renderers, and the small
// interface every slice-renderer kind implements. A slice carries the
// slice's rows at the mip level in use and, when the pipeline made one, the
// same rows at the next level, with the weight of the first when the two are
// blended. A renderer draws one slice onto its target inside the slice's
// device quadrilateral; the quad's edge kinds say which slice owns a device
// row that two slices share, so neighbouring slices never draw a pixel
// twice.
#pragma once

#include <cmath>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace PDF {

// The format code of a slice's samples, chosen once per image from its
// record (SliceFormatCode) and carried in each slice level's status, where
// the renderers read it: gray rows (one byte a sample, read through the
// renderer's colour table), colour rows with or without an alpha byte after
// their channels (the keyed codes carry one), or not drawn at all.
enum SliceFormat : Int32 {
  kSliceNoFormat = 0,
  kSliceBGR = 4,
  kSliceKeyedBGRA = 5,
  kSliceCMYK = 8,
  kSliceKeyedCMYKA = 9,
  kSliceSpots = 16,
  kSliceKeyedSpots = 17,
  kSliceGray = 32,
  kSliceNotDrawn = 0x80,
};

// Keyed formats carry an alpha byte after their colour channels.
constexpr bool SliceFormatHasAlpha(Int32 code) noexcept {
  return code == kSliceKeyedBGRA || code == kSliceKeyedCMYKA || code == kSliceKeyedSpots;
}

// The format code of rows held in memory, `step` bytes a pixel of which
// `colors` are colour channels (one byte: gray; a byte more than the
// colours: an alpha after them).
constexpr Int32 HeldRowsFormat(Int32 step, Int32 colors) noexcept {
  if (step == 1) return kSliceGray;
  const bool alpha = step > colors;
  switch (alpha ? step - 1 : step) {
    case 3: return alpha ? kSliceKeyedBGRA : kSliceBGR;
    case 4: return alpha ? kSliceKeyedCMYKA : kSliceCMYK;
    default: return alpha ? kSliceKeyedSpots : kSliceSpots;
  }
}

// One mip level of a slice.
struct ImageSliceLevel {
  UInt32 rows = 0;
  UInt32 width = 0;
  UInt32 components = 0;          // samples per pixel (1 for masks)
  UInt32 bits_per_component = 0;  // 1, 2, 4, 8 or 16; 0: no level
  UInt64 stride = 0;              // bytes from one row to the next
  const Byte* data = nullptr;
  Common::Matrix2D matrix;  // slice pixel space to device space
  UInt32 mip_level = 0;     // reduced by 2^mip_level both ways
  UInt32 first_row = 0;     // the slice's first row in the reduced image
  UInt32 reserved = 0;
  Int32 reference_length = 0;  // L of the interpolation steps
  Byte status = kSliceNoFormat;  // the format code (SliceFormat); bit 7: not to be used

  bool Usable() const noexcept { return bits_per_component != 0 && data != nullptr && status < kSliceNotDrawn; }
  bool Drawn() const noexcept { return status < kSliceNotDrawn; }
  bool Gray() const noexcept { return status == kSliceGray; }
  bool HasAlpha() const noexcept { return SliceFormatHasAlpha(status); }
  // The bit depth as the renderers take it: -16 for a depth they cannot read.
  Int32 CheckedDepth() const noexcept {
    const UInt32 b = bits_per_component;
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 16 ? static_cast<Int32>(b) : -16;
  }
};

struct ImageSlice {
  ImageSliceLevel first;
  ImageSliceLevel second;
  float level_fraction = 1.0f;  // weight of the first level, 0 to 1

  bool HasTwoLevels() const noexcept { return first.Usable() && second.Usable(); }
};

// Edge kinds of a slice quad (top, side, bottom, side).
namespace SliceEdge {
constexpr Int32 kShared = 2;  // the neighbouring slice draws the boundary row
constexpr Int32 kOuter = 4;   // the image's own edge
constexpr Int32 kOwned = 8;   // this slice draws the boundary row

// The device row an edge of the slice stops at: kOwned rounds away from the
// slice, kShared toward it, others give the renderer's own limit.
inline double EdgeRow(double e, Int32 kind, bool upper, Int32 limit) noexcept {
  if (kind == kOwned) return upper ? std::floor(e) : std::ceil(e);
  if (kind == kShared) return upper ? std::ceil(e) : std::floor(e);
  return limit;
}

// A device coordinate truncated toward zero into 32 bits (NaN as 0).
inline Int32 TruncInt(double v) noexcept {
  if (!(v > -2147483647.0)) return v != v ? 0 : -2147483647;
  if (!(v < 2147483647.0)) return 2147483647;
  return static_cast<Int32>(v);
}
}  // namespace SliceEdge

class ImageSliceRenderer {
 public:
  ImageSliceRenderer() = default;
  ImageSliceRenderer(const ImageSliceRenderer&) = default;
  ImageSliceRenderer& operator=(const ImageSliceRenderer&) = default;
  virtual ~ImageSliceRenderer() = default;

  // Frees what the renderer holds for the current image.
  virtual void ReleaseImageData() {}
  // Called once per image on every renderer before the first slice.
  virtual void PrepareImage() {}
  // Draws one slice: `quad` is its four device corners (first-row edge
  // from corner 0 to 1), `edges` the kinds of its four edges, `fraction`
  // the level weight. False when the slice had no device rows at all.
  virtual bool RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float fraction) = 0;
};

}  // namespace PDF
}  // namespace zel
