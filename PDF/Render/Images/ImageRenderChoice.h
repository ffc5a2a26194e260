// What the image renderer decides before it draws an image: the colour
// flags of the image record and its channels per pixel, the memory estimate
// that decides whether the record gets a cache block, the spacing of the
// image's samples on the device, the slice-renderer kind, the mip levels to
// sample from, and the slice plan (rows per slice, tokens, buffer sizes).
// All of it is plain arithmetic over the record's numbers, so each rule is
// tested apart from the drawing.
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"

namespace zel {
namespace PDF {

// Colour flags of a cached image record.
namespace ImageFlags {
constexpr UInt32 kGray = 0x1;
constexpr UInt32 kOneBit = 0x2;
constexpr UInt32 kIndexed = 0x4;
constexpr UInt32 kColorKey = 0x8;
constexpr UInt32 kStencilMask = 0x10;
constexpr UInt32 kSoftMask = 0x20;
constexpr UInt32 kImageMask = 0x40;
constexpr UInt32 kSoftMaskImage = 0x80;
constexpr UInt32 kZeroMatte = 0x100;
constexpr UInt32 kSpotOutput = 0x200;
constexpr UInt32 kInterpolate = 0x400;
constexpr UInt32 kReleased = 0x800;
constexpr UInt32 kNoneColorant = 0x2000;
constexpr UInt32 kDctGray = 0x4000;
}  // namespace ImageFlags

// The numbers of an image record that the rules below read.
struct ImageRecordInfo {
  UInt32 flags = 0;
  Int32 width = 0;
  Int32 height = 0;
  Int32 components = 0;
  Int32 bits_per_component = 8;
  Int32 channels_per_pixel = 0;
  Int32 first_level = 0;
  Int32 last_level = 0;
  bool has_cache_block = false;
};

// The colour-flag bits that depend on the samples: an image mask is one-bit
// and nothing else; otherwise an Indexed space sets kIndexed and its base
// decides; gray bases set kGray (and kOneBit at 1 bit); Separation or
// DeviceN with colourant None set kNoneColorant. `kind` and `base_kind` are
// colour-space type codes (base_kind for Indexed only). Throws "Disallowed
// bit depth" for depths other than 1, 2, 4, 8 and 16.
UInt32 ImageColorFlags(bool image_mask, Int32 bits_per_component, Int32 kind, Int32 base_kind, bool none_colorant);

// Channels per pixel from the flags, the device channels and the spot
// channels.
Int32 ImageChannelsPerPixel(UInt32 flags, Int32 device_channels, Int32 spot_channels) noexcept;

// Bytes of the record's levels first..last (rows rounded up to 16 bytes,
// level 0 of a one-bit record packed). Sizes that are not positive, and
// totals above 0xFFFFF000, throw "Bad Allocation".
Int64 EstimateImageBytes(const ImageRecordInfo& image);
// Records estimated below this get a block of the image cache.
constexpr Int64 kImageCacheBlockLimit = Int64{256} << 20;

// 1.5 times the largest device distance between neighbouring samples, for
// corners P0..P3 (x0, y0, ..., x3, y3; P0-P1 along the width, P1-P2 along
// the height) of a w × h image.
double ComputeImageSampleScale(const double corners[8], double w, double h) noexcept;

// Whether an image is sampled nearest-neighbour rather than smoothed, from
// `x`, its device pixels per sample (the sample scale over 1.5): beyond 2, unless it asks for
// interpolation and smoothing is on; up to 2, only an upscaled bilevel gray
// image without interpolation while smoothing is off.
bool ImageSampledNearest(double x, bool interpolate, bool upscaled_bilevel_gray, bool smoothing_off) noexcept;

// The levels an image is decoded into: one level (0) for a soft-masked
// image; otherwise the levels from the sample scale, the last at most one
// above the first.
void ChooseImageLevels(ImageRecordInfo& image, double sample_scale) noexcept;

// The levels a slice is sampled from and the blend fraction between them.
struct LevelChoice {
  Int32 lower = 0;
  Int32 upper = 0;
  double fraction = 1;
};
LevelChoice ChooseSampleLevels(double sample_scale, Int32 first_level, Int32 last_level) noexcept;

// Slice-renderer kinds.
enum ImageRenderKind : Int32 {
  kScaledBGRA = 0,
  kScaledCMYKA = 1,
  kScaledMask = 2,
  kMaskRenderer = 3,
  kGenericRenderer = 4,
  kGenericPlates = 5,
  kAccumulation = 6,
  kNoRenderer = 7,
};

// What the renderer choice reads of an image drawn.
struct ImageRenderChoiceInput {
  double corners[8] = {};
  bool is_mask = false;
  UInt32 image_flags = 0;
  Int32 image_channels = 0;  // channels per pixel of the record
  Int64 image_width = 0;
  Int64 image_height = 0;  // 0: unknown (enlargement not checked)
  bool has_color_space = false;
  Int32 color_space_kind = 0;
  Int32 plate_channels = 4;          // output channels with alpha
  Int32 plate_process_channels = 3;  // process channels
  bool simple_allowed = true;        // the renderer's flag for the scaled kinds
  bool has_aux_table = false;        // clip scanlines to sample through
  bool needs_resampling = false;     // the sampling classification's filter bit
  bool has_transfer = false;         // a colour converter applies a transfer
  bool accumulation = false;         // the slice plan asks for accumulation
};

// The kind for an image; throws "Accumulation rendering should only be
// enabled for grayscale imsges" when accumulation is asked for an image that
// is not upright, is enlarged, uses spot output or needs a real gray
// conversion.
Int32 GetRenderType(const ImageRenderChoiceInput& in);

// The format code of a slice's samples, from the record's flags, its spot
// channels and channels per pixel, first match wins: colour-keyed records
// are keyed spots (17) with spot output and spot channels, else keyed BGRA
// (5) at 4 channels, keyed CMYKA (9) at 5, not drawn at 2, no format (0)
// otherwise; masks, grays and soft masks are gray (32); spot output with
// spot channels is spots (16); 3 channels BGR (4), 4 CMYK (8); anything
// else is not drawn. Codes of kSliceNotDrawn or more are not drawn.
Int32 SliceFormatCode(UInt32 flags, Int32 spot_channels, Int32 channels_per_pixel) noexcept;

// The slice plan.
struct ImageSlicePlan {
  UInt32 tokens = 0;
  UInt32 slice_rows = 0;
  UInt32 slice_count = 0;
  Int64 raw_slice_bytes = 0;
  Int64 converted_slice_bytes = 0;
  Int64 token_buffer_bytes = 0;
  Int64 mip_a_bytes = 0;
  Int64 mip_b_bytes = 0;
  Int64 total_bytes = 0;  // J: what the plan takes in all
  Int32 first_level = 0;
  bool accumulation = false;
};

// The vertical extent, in image rows, of one device pixel mapped back
// into an image of `height` rows placed by `m` (its unit square to device
// space); the height itself when the placement cannot be inverted.
double DevicePixelRows(const Common::Matrix2D& m, Int64 height) noexcept;

// Row sizes of the plan, rounded up to 16 bytes.
Int64 RawRowBytes(const ImageRecordInfo& image) noexcept;
Int64 ConvertedRowBytes(const ImageRecordInfo& image) noexcept;
Int64 LevelRowBytes(const ImageRecordInfo& image, Int32 level) noexcept;

// Plans the slices of `image` drawn through `m` with at most `tokens`
// tokens (fewer when the record has no cache block or the plan is large).
// `accumulation` starts the plan in accumulation mode.
ImageSlicePlan PlanImageSlices(const ImageRecordInfo& image, const Common::Matrix2D& m, UInt32 tokens,
                               bool accumulation);

// A buffer a slice plan borrows.
struct SliceBuffer {
  Byte* data = nullptr;
  Int64 bytes = 0;
};
// The buffers of a plan: one per token (two per token with two tokens:
// raw rows, then converted rows), and the two mip-level buffers of a
// record without a cache block (empty when not needed).
struct SliceBuffers {
  std::vector<SliceBuffer> tokens;
  SliceBuffer mip_a, mip_b;
};
// Lends `bytes` of scratch; throws Common::BadAllocException when it
// cannot.
using SliceBufferSource = std::function<Byte*(Int64 bytes)>;
// The most token buffers a plan's list takes.
constexpr size_t kMaxSliceBufferEntries = 0xFFFFF00;

// Plans as PlanImageSlices and takes the plan's buffers from `acquire`
// (none for a record whose data is released). When the source runs out of
// memory the plan shrinks and is made again, the buffers already taken
// kept: first to one token, then to half the budget factor, then (a mask
// record drawn without skew, m.m_b = 0) to accumulation. Throws "Bad
// Allocation" ("image render buffers != 0") when a plan no smaller than
// the last failed one, or an empty one, fails, or nothing is left to
// shrink.
ImageSlicePlan PlanImageSliceBuffers(const ImageRecordInfo& image, const Common::Matrix2D& m, UInt32 tokens,
                                     bool accumulation, const SliceBufferSource& acquire, SliceBuffers& buffers);

}  // namespace PDF
}  // namespace zel
