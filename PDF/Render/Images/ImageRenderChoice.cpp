/*
 * Turns an image's size, flags and matrix into the choices a render needs: the reduced levels to
 * draw from, the renderer type, and how many rows each slice holds in how large a buffer. A sample
 * scale from the image's corners picks the levels; the levels and the matrix then set the slice
 * rows, and those set the buffer sizes. Planning repeats with smaller settings while a plan is
 * over budget or, when buffers are taken as well, while they cannot be had. Nothing is kept
 * between calls: the retry state lives on the planner's stack, and buffers go into the caller's
 * list. Levels must be chosen before planning, since the plan reads first_level and last_level
 * from the record.
 */
#include "PDF/Render/Images/ImageRenderChoice.h"

#if defined(__i386__) || defined(__x86_64__)
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Image/ImageLevels.h"

namespace zel {
namespace PDF {

namespace {

// Hard ceiling for a plan's total, 4096 bytes below 2^32. The 20 MiB in PlanRows is only a goal
// that a plan may end above.
constexpr Int64 kMaxBytes = 0xFFFFF000;

bool BitDepthIsOk(Int32 bpc) noexcept { return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16; }

constexpr Int64 Round16(Int64 n) noexcept { return (n + 15) & ~Int64{15}; }
// Rounds up so that a partial last row still counts: 5 rows at level 1 give 3. The 64-bit one
// keeps the shift defined up to the level 30 used here.
constexpr Int64 CeilShift(Int64 n, Int32 level) noexcept { return (n + (Int64{1} << level) - 1) >> level; }

[[noreturn]] void BadAllocation(const char* condition) {
  throw Common::BadAllocException(condition, __LINE__, __FILE__, "", "Bad Allocation", Common::Exception::Code(0));
}

bool OneBit(const ImageRecordInfo& image) noexcept { return (image.flags & ImageFlags::kOneBit) != 0; }

double Dist2(const double* c, int p, int q) noexcept {
  const double dx = c[2 * p] - c[2 * q], dy = c[2 * p + 1] - c[2 * q + 1];
  return dx * dx + dy * dy;
}

// Corners are x, y pairs in order around the image. Comparison is exact, and sides 0-1 and 2-3
// must be horizontal, so an image turned by 90 degrees does not pass.
bool AxisAligned(const double* c) noexcept { return c[0] == c[6] && c[2] == c[4] && c[1] == c[3] && c[5] == c[7]; }

}  // namespace

// A mask returns before the depth check, so its depth is not looked at. An indexed space is
// replaced by its base before the gray test: one-bit indexed over device gray gets kIndexed, kGray
// and kOneBit together.
UInt32 ImageColorFlags(bool image_mask, Int32 bpc, Int32 kind, Int32 base_kind, bool none_colorant) {
  if (image_mask) return ImageFlags::kOneBit;
  ZEL_VERIFY_AT(BitDepthIsOk(bpc), __LINE__, "CachedImage", "SetColorFlags", "Disallowed bit depth");
  UInt32 flags = 0;
  if (kind == ColorSpace::e_indexed) {
    flags |= ImageFlags::kIndexed;
    kind = base_kind;
  }
  if (kind == ColorSpace::e_device_gray || kind == ColorSpace::e_cal_gray) {
    flags |= ImageFlags::kGray;
    if (bpc == 1) flags |= ImageFlags::kOneBit;
  }
  if ((kind == ColorSpace::e_separation || kind == ColorSpace::e_device_n) && none_colorant)
    flags |= ImageFlags::kNoneColorant;
  return flags;
}

Int32 ImageChannelsPerPixel(UInt32 flags, Int32 device_channels, Int32 spot_channels) noexcept {
  ImageLevelRecord record;
  record.flags = flags;
  record.color_components = static_cast<UInt32>(device_channels);
  record.separations = spot_channels;
  return static_cast<Int32>(record.GetComponentsPerPixel());
}

namespace {

// The level arithmetic of a record: its size, its channels, and whether
// level 0 is packed one-bit rows.
ImageLevelRecord LevelRecordOf(const ImageRecordInfo& image) noexcept {
  ImageLevelRecord record;
  record.width = static_cast<UInt32>(std::max(image.width, 0));
  record.height = static_cast<UInt32>(std::max(image.height, 0));
  // Only the one-bit flag is carried over, because channels_per_pixel is already the full count
  // for a pixel.
  record.flags = image.flags & ImageFlags::kOneBit;
  record.color_components = static_cast<UInt32>(std::max(image.channels_per_pixel, 0));
  return record;
}

}  // namespace

Int64 EstimateImageBytes(const ImageRecordInfo& image) {
  if (image.width <= 0 || image.height <= 0 || image.channels_per_pixel <= 0) BadAllocation("size > 0");
  const Int32 first = std::clamp(image.first_level, 0, 30), last = std::clamp(image.last_level, 0, 30);
  // The levels first..last lie back to back: the total is where a level
  // after the last would start.
  ImageLevelRecord record = LevelRecordOf(image);
  record.first_stored = static_cast<UInt32>(first);
  return record.GetLevelOffset(static_cast<UInt32>(last) + 1, 0);
}

// The result is 1.5 times the device pixels per sample along the more enlarged direction. An
// upright image 600 samples wide drawn 300 pixels wide, and reduced no less in height, gives 0.75.
double ComputeImageSampleScale(const double c[8], double w, double h) noexcept {
  if (AxisAligned(c)) {
    const double sx = std::max(std::fabs(c[0] - c[2]), std::fabs(c[6] - c[4])) / w;
    const double sy = std::max(std::fabs(c[1] - c[7]), std::fabs(c[3] - c[5])) / h;
    return 1.5 * std::max(sx, sy);
  }
  const double h2 = h * h, w2 = w * w;
  // Sides 1-2 and 0-3 run along the height and the other two along the width. The largest squared
  // ratio is picked first, so one square root is enough.
  return 1.5 * std::sqrt(std::max({Dist2(c, 1, 2) / h2, Dist2(c, 0, 3) / h2, Dist2(c, 2, 3) / w2, Dist2(c, 0, 1) / w2}));
}

// Above 2, interpolation prevents nearest sampling unless smoothing is off. At 2 or below, nearest
// needs all three: no interpolation, an upscaled bilevel gray image and smoothing off.
bool ImageSampledNearest(double x, bool interpolate, bool upscaled_bilevel_gray, bool smoothing_off) noexcept {
  if (x > 2) return !interpolate || smoothing_off;
  return !interpolate && upscaled_bilevel_gray && smoothing_off;
}

namespace {

// floor(log2(1 / s)) when that is at least 0, else 0; held to 30.
Int32 LevelFromScale(double s) noexcept {
  // Written as a negated test so that NaN also lands on level 0, along with zero, negative and
  // infinite scales.
  if (!(s > 0) || !std::isfinite(s)) return 0;
  const double l = std::log2(1 / s);
  if (!(l >= 0)) return 0;
  // The minimum is taken before the cast, so the infinity that a tiny scale's reciprocal can give
  // becomes 30. A scale of 0.3 gives log2(3.33) = 1.74, hence level 1.
  return static_cast<Int32>(std::min(30.0, std::floor(l)));
}

}  // namespace

void ChooseImageLevels(ImageRecordInfo& image, double s) noexcept {
  if (image.flags & ImageFlags::kSoftMask) {
    image.first_level = image.last_level = 0;
    return;
  }
  // No level smaller than one sample across the longer side.
  Int32 top = 0;
  while (top < 30 && (Int64{1} << (top + 1)) <= std::max(image.width, image.height)) ++top;
  // For 1000 by 600 samples top is 9, since 512 fits in 1000 and 1024 does not. A scale of 0.3
  // then keeps levels 1 and 2; at the top level both ends are the same level.
  const Int32 v = std::min(LevelFromScale(s), top);
  image.first_level = v;
  image.last_level = std::min(v + 1, top);
}

LevelChoice ChooseSampleLevels(double s, Int32 first, Int32 last) noexcept {
  LevelChoice c;
  const Int32 v = std::min(last, LevelFromScale(s));
  c.lower = std::max(v, first);
  c.upper = s < 1 ? std::min(last, c.lower + 1) : c.lower;
  // Applies when last is below first: lower was raised to first while upper was held to last.
  if (c.upper < c.lower) c.upper = c.lower;
  // The fraction is 1 at a scale of 2^-lower and falls to 0 at half that. With levels 1 to 2 and a
  // scale of 0.3, lower is 1, b is 0.25 and the fraction is 0.05 / 0.25 = 0.2.
  const double b = std::ldexp(1.0, -(c.lower + 1));
  const double f = (s - b) / b;
  c.fraction = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 1.0;
  return c;
}

Int32 GetRenderType(const ImageRenderChoiceInput& in) {
  const double* c = in.corners;
  // An image mirrored left to right is not a rectangle here and goes to a general renderer; a
  // vertical flip still passes.
  const bool is_rect = AxisAligned(c) && c[2] > c[0];
  const bool use_overprint = !in.is_mask && (in.image_flags & ImageFlags::kSpotOutput);
  const bool fancy_gray =
      (in.image_flags & ImageFlags::kGray) && in.has_color_space && in.color_space_kind != ColorSpace::e_device_gray;
  if (in.accumulation) {
    // A box filter only reduces: an enlarged image has no samples to sum
    // for some pixels.
    const bool enlarged = is_rect && in.image_width > 0 && in.image_height > 0 &&
                          (std::fabs(c[2] - c[0]) > static_cast<double>(in.image_width) ||
                           std::fabs(c[7] - c[1]) > static_cast<double>(in.image_height));
    // Accumulation is settled before the other conditions, so simple_allowed, resampling and
    // transfer have no say in it.
    ZEL_VERIFY_AT(!use_overprint && !fancy_gray && is_rect && !enlarged, 274, "ImageSliceRendererFactory", "GetRenderType",
                  "Accumulation rendering should only be enabled for grayscale imsges");
    return kAccumulation;
  }
  // Rows of 2^30 samples or more cannot be indexed by the scaled tables.
  const bool too_wide = in.image_width >= (Int64{1} << 30);
  if (!in.simple_allowed || !is_rect || in.has_aux_table || use_overprint || in.needs_resampling || fancy_gray ||
      in.has_transfer || too_wide)
    return in.is_mask ? kMaskRenderer : use_overprint ? kGenericPlates : kGenericRenderer;
  if (in.is_mask) return kScaledMask;
  const Int32 ch = in.image_channels, t = in.plate_channels, n = in.plate_process_channels;
  // The target's channel count decides between the two scaled renderers, as four-channel images
  // are taken by both. Three channels onto a five-channel target match neither and fall to the
  // generic renderer.
  if ((ch == 1 || ch == 3 || ch == 4) && t == 4 && n > 2) return kScaledBGRA;
  if ((ch == 1 || ch == 4 || ch == 5) && t == 5 && n > 2) return kScaledCMYKA;
  return kGenericRenderer;
}

Int64 RawRowBytes(const ImageRecordInfo& image) noexcept {
  // Samples are packed without gaps before rounding: 10 pixels of 3 one-bit components are 30
  // bits, so 4 bytes, stored as 16. The 64-bit first factor keeps the product from overflowing.
  const Int64 bits = Int64{std::max(image.bits_per_component, 0)} * std::max(image.components, 0) *
                     std::max(image.width, 0);
  return Round16((bits + 7) / 8);
}

Int64 ConvertedRowBytes(const ImageRecordInfo& image) noexcept {
  const Int64 w = std::max(image.width, 0);
  // A one-bit image takes a whole byte per pixel once converted, so 100 pixels need 112 bytes
  // whatever its channel count says.
  return Round16(OneBit(image) ? w : Int64{std::max(image.channels_per_pixel, 0)} * w);
}

Int64 LevelRowBytes(const ImageRecordInfo& image, Int32 level) noexcept {
  return LevelRecordOf(image).LevelRowBytes(static_cast<UInt32>(std::clamp(level, 0, 30)));
}

// Maps one device pixel back into the unit square and measures its height in image rows: 400 rows
// drawn upright over 100 pixels give 4. A result that is not finite is replaced by the full
// height.
double DevicePixelRows(const Common::Matrix2D& m, Int64 height) noexcept {
  const Common::Matrix2D inv = m.Inverse();
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  const double px[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& p : px) {
    double x = p[0], y = p[1];
    inv.Mult(x, y);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  const double rows = static_cast<double>(height) * (hi - lo);
  return std::isfinite(rows) ? rows : static_cast<double>(height);
}

namespace {

// What a plan is made again from after a shrink: the token count, the
// budget factor and the smallest plan seen over budget.
struct PlanState {
  UInt32 tokens = 1;
  // Caps how many device pixel rows a slice is grown to cover. Halving it gives smaller slices
  // only where the cap is what limits them.
  Int64 factor = 128;
  Int64 best = std::numeric_limits<Int64>::max();
};

// Slice rows, counts and buffer sizes of `image` for `state` (the plan's
// first level and accumulation mode set), shrinking the budget factor and
// the tokens while the plan passes 20 MiB.
void PlanRows(const ImageRecordInfo& image, const Common::Matrix2D& m, PlanState& state, ImageSlicePlan& plan) {
  const bool one_bit = OneBit(image);
  const Int64 height = image.height;
  const Int64 raw_row = RawRowBytes(image), conv_row = ConvertedRowBytes(image);
  const Int32 last = std::clamp(image.last_level, 0, 30), first = std::clamp(image.first_level, 0, 30);
  const double pixel_rows = DevicePixelRows(m, height);
  // Converted bytes of the whole image (in 64 bits: never wrapped).
  const Int64 s_bytes = LevelRowBytes(image, 0) * height;
  // The loop leaves by its break long before 64 rounds: the factor can halve five times at most,
  // from 128 to 4, and the tokens can drop to one once.
  for (int round = 0; round < 64; ++round) {
    Int64 rows;
    if (s_bytes < 32768) {
      rows = height;
    } else {
      // Aims at about 16 KiB of converted rows a slice. With 3,200,000 bytes in 1000 rows, k is
      // 196 and r is 5; if the last level is 2, r is rounded up to 8.
      const Int64 k = (s_bytes + 16383) / 16384;
      Int64 r = std::max<Int64>(1, height / k);
      const Int64 unit = Int64{1} << last;
      // Slices start on multiples of 2^last rows, so no row of a reduced level is split between
      // two slices. The doubling below keeps this.
      r = (r + unit - 1) / unit * unit;
      if (!plan.accumulation && r < height) {
        const double dy = std::fabs(m.m_b);
        // A slice should span at least two device pixel rows, and more as m_b grows, up to the
        // factor. With 4 image rows a pixel, m_b of 50 and factor 128, q is 200 and a slice of 8
        // rows doubles to 256, if the image is that tall.
        const double q = pixel_rows * std::min(std::max(2.0, dy), static_cast<double>(state.factor));
        while (r < height && static_cast<double>(r) < q) {
          // Stops the doubling once four times the slice's level 0 bytes would pass 100 MiB.
          if (2.0 * static_cast<double>(s_bytes / height) * 2.0 * static_cast<double>(r) > 104857600.0) break;
          r *= 2;
        }
      }
      rows = std::min(height, r);
    }
    plan.slice_rows = static_cast<UInt32>(rows);
    plan.slice_count = static_cast<UInt32>((height + rows - 1) / rows);
    plan.tokens = std::min(state.tokens, plan.slice_count);
    plan.raw_slice_bytes = raw_row * rows;
    plan.converted_slice_bytes = conv_row * rows;
    const Int64 s = plan.tokens == 1 ? 1 : 0;
    // One buffer must fit either the raw or the converted rows, so the wider row counts. A lone
    // token gets one extra row, and one-bit images double the size. Rows of 16 and 112 bytes, 8 to
    // a slice, with one token: 112 * 2 * 9 = 2016, rounded up to 2048.
    const Int64 h = (std::max(raw_row, conv_row) * (one_bit ? 2 * (rows + s) : rows + s) + 63) & ~Int64{63};
    plan.token_buffer_bytes = h;
    plan.mip_a_bytes = plan.mip_b_bytes = 0;
    if (!image.has_cache_block) {
      // At level 0 a one-bit image is sized by its converted rows of a byte a pixel, not by the
      // packed level rows.
      plan.mip_a_bytes = (first == 0 && one_bit) ? 2 * plan.converted_slice_bytes
                                                 : 2 * CeilShift(rows, first) * LevelRowBytes(image, first);
      if (first < last) plan.mip_b_bytes = 2 * CeilShift(rows, first + 1) * LevelRowBytes(image, first + 1);
    }
    // Must agree with what TakeBuffers acquires: one token buffer for a single token, four for
    // two. Multiplying the mip sizes by the tokens does no harm, because without a cache block
    // there is only one token.
    const Int64 j =
        Int64{plan.tokens} * (plan.mip_a_bytes + plan.mip_b_bytes + (plan.tokens < 2 ? 1 : 2) * plan.token_buffer_bytes);
    plan.total_bytes = j;
    if (j > 20971520 && state.factor > 4 && j < state.best) {
      state.best = j;
      state.factor /= 2;
      continue;
    }
    // Halving the factor no longer made the plan smaller, so the second token is given up. With
    // one token already, the plan stands even above 20 MiB.
    if (j >= state.best && plan.tokens > 1) {
      state.tokens = 1;
      continue;
    }
    break;
  }
}

PlanState FirstPlanState(const ImageRecordInfo& image, const Common::Matrix2D& m, UInt32 tokens) noexcept {
  PlanState st;
  // Two tokens are possible only with a cache block; a request for 0 counts as 1.
  st.tokens = image.has_cache_block ? std::clamp<UInt32>(tokens, 1, 2) : 1;
  st.factor = (std::fabs(m.m_a) < 0.005 || std::fabs(m.m_b) < 0.005) ? 16 : 128;
  return st;
}

[[noreturn]] void NoRenderBuffers(Int32 line) {
  throw Common::BadAllocException("image render buffers != 0", line, "ParallelImagePipelineImpl", "",
                                  "Bad Allocation", Common::Exception::Code(0));
}

// Takes the plan's buffers from `acquire` into `b`, those already there
// kept when large enough: token buffers until the list holds a full set, then the mip
// buffers the plan needs and does not have yet.
void TakeBuffers(const ImageSlicePlan& plan, const SliceBufferSource& acquire, SliceBuffers& b) {
  const size_t want = size_t{plan.tokens} * (plan.tokens < 2 ? 1 : 2);
  // A smaller plan may still want larger buffers (one token adds a row):
  // buffers too small for it are not counted (they go back with the
  // source's other loans).
  b.tokens.erase(std::remove_if(b.tokens.begin(), b.tokens.end(),
                                [&](const SliceBuffer& t) { return t.bytes < plan.token_buffer_bytes; }),
                 b.tokens.end());
  // A mip buffer that is too small is forgotten here so that the checks at the end acquire a
  // larger one.
  if (b.mip_a.bytes < plan.mip_a_bytes) b.mip_a = SliceBuffer{};
  if (b.mip_b.bytes < plan.mip_b_bytes) b.mip_b = SliceBuffer{};
  while (b.tokens.size() < want) {
    if (b.tokens.size() == b.tokens.capacity()) {
      const size_t grown = std::max<size_t>(8, 2 * b.tokens.capacity());
      if (grown > kMaxSliceBufferEntries)
        throw Common::Exception("new_size <= max capacity", 132, "StackBackedStorage", "GrowHeapArray",
                                "new_size is over the maximum capacity of AlignedBuffer.",
                                Common::Exception::Code(0));
      b.tokens.reserve(grown);
    }
    // Each buffer is listed as soon as it is acquired, so if a later one fails, those already
    // taken stay for the next, smaller plan.
    b.tokens.push_back(SliceBuffer{acquire(plan.token_buffer_bytes), plan.token_buffer_bytes});
  }
  if (plan.mip_a_bytes > 0 && !b.mip_a.data) b.mip_a = SliceBuffer{acquire(plan.mip_a_bytes), plan.mip_a_bytes};
  if (plan.mip_b_bytes > 0 && !b.mip_b.data) b.mip_b = SliceBuffer{acquire(plan.mip_b_bytes), plan.mip_b_bytes};
}

}  // namespace

ImageSlicePlan PlanImageSlices(const ImageRecordInfo& image, const Common::Matrix2D& m, UInt32 tokens,
                               bool accumulation) {
  if (image.width <= 0 || image.height <= 0 || image.channels_per_pixel <= 0) BadAllocation("size > 0");
  ImageSlicePlan plan;
  plan.first_level = image.first_level;
  plan.accumulation = accumulation;
  PlanState st = FirstPlanState(image, m, tokens);
  PlanRows(image, m, st, plan);
  if (plan.total_bytes > kMaxBytes) BadAllocation("image render buffers != 0");
  return plan;
}

// Read accumulation back from the returned plan: it can come back true though false was passed.
// For a released record the buffers are left untouched.
ImageSlicePlan PlanImageSliceBuffers(const ImageRecordInfo& image, const Common::Matrix2D& m, UInt32 tokens,
                                     bool accumulation, const SliceBufferSource& acquire, SliceBuffers& buffers) {
  if (image.width <= 0 || image.height <= 0 || image.channels_per_pixel <= 0) BadAllocation("size > 0");
  ImageSlicePlan plan;
  plan.first_level = image.first_level;
  plan.accumulation = accumulation;
  PlanState st = FirstPlanState(image, m, tokens);
  const bool mask_record = (image.flags & (ImageFlags::kImageMask | ImageFlags::kSoftMaskImage)) != 0;
  const bool unskewed = m.m_b == 0;
  Int64 last_fail = std::numeric_limits<Int64>::max();
  // Each failure shrinks the plan or ends it; a plan shrinks a bounded
  // number of times (two token counts, a factor of at most 128, one mode).
  for (;;) {
    PlanRows(image, m, st, plan);
    if (plan.total_bytes > kMaxBytes) BadAllocation("image render buffers != 0");
    // Rows held in memory need no slice buffers.
    if (image.flags & ImageFlags::kReleased) return plan;
    // Only a BadAllocException leads to another try; the capacity exception from TakeBuffers goes
    // straight to the caller.
    try {
      TakeBuffers(plan, acquire, buffers);
      return plan;
    } catch (const Common::BadAllocException&) {
      const Int64 j = plan.total_bytes;
      // False exactly while the switch to accumulation below is still open. In that state a total
      // that did not shrink does not end the attempts.
      const bool may_retry = !unskewed || !mask_record || plan.accumulation;
      if (j == 0 || (j >= last_fail && may_retry)) NoRenderBuffers(411);
      // Settings are given up in a fixed order: the second token, then the factor down to 4, then,
      // for a mask record with m_b zero, the normal mode in favour of accumulation. After that the
      // failure is final.
      if (plan.tokens > 1)
        st.tokens = 1;
      else if (st.factor > 4)
        st.factor /= 2;
      else if (mask_record && unskewed && !plan.accumulation)
        plan.accumulation = true;
      else
        NoRenderBuffers(430);
      // Storing the failed total in best makes the next PlanRows treat a plan of that size or more
      // as no progress.
      st.best = last_fail = j;
    }
  }
}

}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {

Int32 SliceFormatCode(UInt32 flags, Int32 spot_channels, Int32 channels_per_pixel) noexcept {
  // The record with the caller's channel count: a keyed pixel's colours
  // are the channels before its alpha; the one-bit flag would make it 1.
  ImageLevelRecord record;
  record.flags = flags & ~ImageFlags::kOneBit;
  // With a colour key, 4 channels are passed on as 3 colours, leaving the alpha to the flag.
  record.color_components =
      static_cast<UInt32>(channels_per_pixel) - ((flags & ImageFlags::kColorKey) ? 1u : 0u);
  record.separations = spot_channels;
  const Int32 code = record.GetPixelFormat();
  return code == -128 ? kSliceNotDrawn : code;
}

}  // namespace PDF
}  // namespace zel
