#include "PDF/Render/Images/ImagePipeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Common/Exception.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/Images/ImageRenderChoice.h"

namespace zel {
namespace PDF {
namespace parallel_pipeline {

ImagePipelineTBB::ImagePipelineTBB(CachedImage* image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                                   const SliceRunSpec& spec, Filters::Filter* rows, const HeldImageLevels* held,
                                   Int32 fast_mip)
    : m_image(image), m_fast_mip(fast_mip), m_spec(spec), m_renderers(renderers), m_renderer_count(renderer_count) {
  ZEL_VERIFY(renderers != nullptr && renderer_count >= 1 && spec.width > 0 && spec.height > 0 &&
                 spec.first_level >= 0 && spec.first_level <= 24,
             "Bad Allocation");
  const bool released = image && (image->GetFlags() & ImageFlags::kReleased);
  if (!released) {
    m_rows = rows ? rows : image ? image->GetData().get() : nullptr;
  }
  if (!m_rows) {
    if (!held || !held->buffers.base) RequireSourceData(nullptr);
    m_held = *held;
  }
  m_spec.fast_mip = (fast_mip & 1) != 0;
  // Never more tokens than slices.
  const Int64 slices = ImageSliceCount(spec);
  m_spec.tokens = static_cast<UInt32>(std::clamp<Int64>(std::min<Int64>({spec.tokens, renderer_count, slices}), 1, 2));
  TakeRecordTables();
}

ImagePipelineTBB::ImagePipelineTBB(CachedImage* image, const SliceRunSpec& spec, Filters::Filter* rows,
                                   Int32 fast_mip)
    : m_image(image), m_fast_mip(fast_mip), m_spec(spec), m_renderers(nullptr), m_renderer_count(0) {
  ZEL_VERIFY(spec.cache_block != nullptr && spec.width > 0 && spec.height > 0, "Bad Allocation");
  m_rows = rows ? rows : image ? image->GetData().get() : nullptr;
  RequireSourceData(m_rows);
  m_spec.fast_mip = (fast_mip & 1) != 0;
  m_spec.tokens = std::clamp<UInt32>(spec.tokens, 1, 2);
  TakeRecordTables();
}

bool ImagePipelineTBB::Run() {
  m_error.clear();
  m_stats = SliceRunStats();
  m_rows_delivered = 0;
  if (!m_renderers) return RunImageSlices(*m_rows, m_spec, nullptr, 0, &m_error, &m_stats, &m_rows_delivered);
  if (!m_rows) return RenderHeldImageSlices(m_held, m_spec, m_renderers, m_renderer_count, &m_stats);
  return RunImageSlices(*m_rows, m_spec, m_renderers, m_renderer_count, &m_error, &m_stats);
}

ImagePipeline::ImagePipeline(CachedImage* image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                             const SliceRunSpec& spec, Filters::Filter* rows, const HeldImageLevels* held,
                             Int32 fast_mip)
    : m_fast_mip(fast_mip),
      m_inner(std::make_unique<ImagePipelineTBB>(image, renderers, renderer_count, spec, rows, held, fast_mip)),
      m_image(image) {}

ImagePipeline::~ImagePipeline() = default;

bool ImagePipeline::Run() { return m_inner ? m_inner->Run() : false; }

UInt32 ImagePipeline::GetTokenCount() const { return m_inner ? m_inner->GetTokenCount() : 0; }

}  // namespace parallel_pipeline

UInt64 DecodedLevelBytes(const ImageReduceSpec& spec) noexcept {
  if (spec.width <= 0 || spec.height <= 0 || spec.fx < 1 || spec.fy < 1) return 0;
  const UInt64 w = static_cast<UInt64>((spec.width + spec.fx - 1) / spec.fx);
  const UInt64 h = static_cast<UInt64>((spec.height + spec.fy - 1) / spec.fy);
  return w * h * static_cast<UInt64>(std::max(spec.in_step, 0));
}

namespace {

// The slice plan of a decode run (its record: the level's pixels, raw rows
// of the data's size, in a cache block): the run's slice rows and tokens,
// and the token buffers it takes from the caller's lender, whose raw rows
// each token reads into. A lender that runs dry shrinks the plan; a plan
// that cannot be had leaves the run its own slicing and storage.
void PlanDecodeSlices(const ImageReduceSpec& spec, SliceRunSpec& run) {
  SliceBuffers buffers;
  const Int64 raw_row = spec.converter || spec.packed ? spec.raw_row_bytes : spec.width * spec.in_step;
  if (spec.width > std::numeric_limits<Int32>::max() || spec.height > std::numeric_limits<Int32>::max() ||
      raw_row <= 0)
    return;
  ImageRecordInfo record;
  record.width = static_cast<Int32>(spec.width);
  record.height = static_cast<Int32>(spec.height);
  record.channels_per_pixel = spec.in_step;
  record.components = static_cast<Int32>(std::min<Int64>((raw_row + spec.width - 1) / spec.width, 1 << 20));
  record.has_cache_block = true;
  if (!spec.acquire) record.flags = ImageFlags::kReleased;  // nothing to lend: no buffers taken
  const SliceBufferSource take = [&](Int64 bytes) {
    Byte* p = spec.acquire ? spec.acquire(bytes) : nullptr;
    if (!p) throw Common::BadAllocException("buffer != 0", 0, "BufferPool", "Acquire", "Bad Allocation",
                                            Common::Exception::Code(0));
    return p;
  };
  // Without a placement the level's own size stands for the device size.
  const Common::Matrix2D m =
      spec.m.IsIdentity() ? Common::Matrix2D(static_cast<double>((spec.width + spec.fx - 1) / spec.fx), 0, 0,
                                             static_cast<double>((spec.height + spec.fy - 1) / spec.fy), 0, 0)
                          : spec.m;
  ImageSlicePlan plan;
  try {
    plan = PlanImageSliceBuffers(record, m, run.tokens, false, take, buffers);
  } catch (const Common::Exception&) {
    return;
  }
  run.slice_rows = plan.slice_rows;
  run.tokens = std::clamp<UInt32>(std::min(run.tokens, plan.tokens), 1, 2);
  // Two tokens: raw rows in each token's first buffer; one: its only one.
  for (UInt32 t = 0; t < run.tokens; ++t) {
    const size_t at = run.tokens == 2 ? 2 * t : 0;
    if (at >= buffers.tokens.size()) break;
    run.lent_raw[t] = buffers.tokens[at].data;
    run.lent_raw_bytes[t] = buffers.tokens[at].bytes;
  }
}

}  // namespace

bool DecodeImageLevel(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error,
                      Byte* into, Int64 rows_ready, Int64* rows_delivered) {
  const bool tints = spec.fill_pixel != nullptr;
  const bool steps = tints ? spec.in_step >= 1 && spec.in_step <= kMaxRunComponents &&
                                 spec.width * spec.in_step <= kMaxSourceWidth * 4
                           : (spec.in_step == 4 || spec.in_step == 1) && spec.width <= kMaxSourceWidth;
  const bool sane = spec.width > 0 && spec.height > 0 && steps && spec.fx >= 1 && spec.fy >= 1 &&
                    spec.fx <= spec.width && spec.fy <= spec.height;
  ZEL_VERIFY(sane, "Bad Allocation");
  BoxLevelShape shape;
  shape.width = spec.width;
  shape.height = spec.height;
  shape.channels = spec.in_step;
  shape.fx = spec.fx;
  shape.fy = spec.fy;
  const double bytes = static_cast<double>(shape.Width()) * static_cast<double>(shape.Height()) * spec.in_step;
  ZEL_VERIFY(bytes <= static_cast<double>(kMaxReducedBytes), "Bad Allocation");
  out.width = static_cast<Int32>(shape.Width());
  out.height = static_cast<Int32>(shape.Height());
  out.step = spec.in_step;
  // The run writes every byte of the level (an abort clears it below).
  out.pixels.clear();
  out.view = into;
  if (!into) out.pixels.resize(static_cast<size_t>(bytes));
  if (into && rows_ready >= spec.height) {
    // Every row is in the block already.
    if (rows_delivered) *rows_delivered = spec.height;
    return true;
  }
  SliceCacheBlock block;
  block.fx = spec.fx;
  block.fy = spec.fy;
  block.data = into ? into : out.pixels.data();
  block.bytes = static_cast<UInt64>(bytes);
  SliceRunSpec run;
  run.width = spec.width;
  run.height = spec.height;
  run.components = spec.in_step;
  // Tints are taken as they come.
  run.table = spec.in_step == 1 && !tints ? spec.table : nullptr;
  run.premultiply = spec.in_step == 4 && (!spec.converter || spec.straight_alpha) && !tints;
  run.slice_converter = spec.converter;
  // Packed bits are expanded in the converter stage (tints never are).
  run.packed = spec.packed && !spec.converter && !tints && spec.in_step == 1 ? spec.packed : nullptr;
  run.raw_row_bytes = spec.converter || run.packed ? spec.raw_row_bytes : 0;
  run.raw_pixel_bits = spec.converter ? spec.raw_pixel_bits : 0;
  run.matte = tints ? nullptr : spec.matte;
  run.fill_pixel = spec.fill_pixel;
  run.m = spec.m;
  run.opaque = spec.opaque;
  // One-sample boxes leave the mip stage nothing to do and the converter
  // stage is serial: a second token would only hand slices between threads.
  run.tokens = spec.tokens >= 2 && (spec.fx > 1 || spec.fy > 1) ? 2 : 1;
  run.abort = spec.abort;
  run.cache_block = &block;
  // The slices and each token's raw rows (in storage the caller lends)
  // from the slice plan.
  PlanDecodeSlices(spec, run);
  // Rows already in a caller's block only: fresh storage holds none.
  run.rows_ready = into ? rows_ready : 0;
  // Tints are taken as they come: no record tables.
  parallel_pipeline::ImagePipelineTBB pipe(tints ? nullptr : spec.record, run, &rows, 1);
  const bool done = pipe.Run();
  if (error && error->empty()) *error = pipe.GetReadError();
  if (rows_delivered) *rows_delivered = pipe.GetRowsDelivered();
  // What an abort leaves unmade reads as zeros, unless the caller keeps the
  // rows made for a later resumption.
  if (!done && !rows_delivered) std::memset(block.data, 0, static_cast<size_t>(block.bytes));
  return done;
}

bool DecodeTintLevel(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error,
                     ReducedImage* alpha) {
  const Int64 in = spec.in_step, k = alpha ? in - 1 : in;
  out.pixels.clear();
  out.view = nullptr;
  if (k < 1 || k > kMaxTintChannels || spec.width <= 0 || spec.height <= 0 || spec.width * in > kMaxSourceWidth * 4)
    return false;
  ImageReduceSpec run = spec;
  run.fx = std::clamp<Int64>(spec.fx, 1, spec.width);
  run.fy = std::clamp<Int64>(spec.fy, 1, spec.height);
  run.table = nullptr;
  run.matte = nullptr;
  run.record = nullptr;
  // Past the data: no ink, and opaque.
  Byte fill[kMaxRunComponents] = {};
  if (alpha) fill[k] = 255;
  run.fill_pixel = fill;
  if (!alpha) return DecodeImageLevel(rows, run, out, error);
  ReducedImage both;
  const bool done = DecodeImageLevel(rows, run, both, error);
  // The alpha (each pixel's last byte) goes apart.
  const size_t n = static_cast<size_t>(both.width) * static_cast<size_t>(both.height);
  out.width = alpha->width = both.width;
  out.height = alpha->height = both.height;
  out.step = static_cast<Int32>(k);
  alpha->step = 1;
  alpha->view = nullptr;
  out.pixels.resize(n * static_cast<size_t>(k));
  alpha->pixels.resize(n);
  const Byte* p = both.Data();
  Byte* t = out.pixels.data();
  for (size_t i = 0; i < n; ++i, p += in, t += k) {
    std::memcpy(t, p, static_cast<size_t>(k));
    alpha->pixels[i] = p[k];
  }
  return done;
}

}  // namespace PDF
}  // namespace zel
