// The image pipeline objects one image render builds, runs once and
// destroys: `ImagePipelineTBB` runs an image's slices through the slice run
// (ImageSliceRun.h) — the four stages over the record's decoded data, or
// the render stage alone when the record's rows are held in memory (its
// kReleased flag), or, in its decode form, the four stages into the
// record's cache block — and `ImagePipeline` is the wrapper the mask render
// holds. Both answer the token count and whether they can run.
// `DecodeImageLevel` is the decode of an image for drawing: its rows
// through the decode form into the level the renderers sample from.
#pragma once

#include <memory>
#include <string>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"
#include "PDF/Render/Images/ImageSliceRun.h"

namespace zel {
namespace PDF {

class CachedImage;
class ImageTransferConverter;

namespace parallel_pipeline {

class AbstractImagePipeline {
 public:
  AbstractImagePipeline() = default;
  AbstractImagePipeline(const AbstractImagePipeline&) = delete;
  AbstractImagePipeline& operator=(const AbstractImagePipeline&) = delete;
  virtual ~AbstractImagePipeline() = default;
  // Draws the image; false when the abort byte ended it.
  virtual bool Run() = 0;
  virtual UInt32 GetTokenCount() const = 0;
  virtual bool IsUsable() const = 0;
};

// Both forms take from the image's record (when given) what its converter
// stage maps the rows through: the record's transfer function over its
// converter space (tables for BGRA rows; a gray table is remapped), and the
// value table of a bilevel record's one-byte rows.
class ImagePipelineTBB : public AbstractImagePipeline {
 public:
  // `rows` is where the streamed form reads (null: the record's data);
  // `held` the levels of the render-alone form, used when the record's rows
  // are held (kReleased) or there is no record and no `rows`. The renderers
  // (at least `renderer_count`) and what the pointers reach must outlive
  // the pipeline. Throws "Bad Allocation" for a spec out of range, and
  // "Image does not have any source data" when neither rows nor held
  // levels are there.
  ImagePipelineTBB(CachedImage* image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                   const SliceRunSpec& spec, Filters::Filter* rows, const HeldImageLevels* held, Int32 fast_mip);
  // The decode form: the four stages over `rows` (null: the record's
  // data) with the mip stage writing spec.cache_block; no renderer. Throws
  // "Image does not have any source data" without rows, and "Bad
  // Allocation" for a spec or block out of range.
  ImagePipelineTBB(CachedImage* image, const SliceRunSpec& spec, Filters::Filter* rows, Int32 fast_mip);

  bool Run() override;
  // At most 2, the renderers and the slices.
  UInt32 GetTokenCount() const override { return m_spec.tokens; }
  bool IsUsable() const override { return true; }
  bool IsRenderAlone() const noexcept { return m_rows == nullptr; }
  // The first read failure of the last run (empty: none).
  const std::string& GetReadError() const noexcept { return m_error; }
  // The time of each stage over the last run's slices.
  const SliceRunStats& GetStageStats() const noexcept { return m_stats; }
  // The decode form: level-0 rows from the top whose level rows the block
  // held complete when the last run ended.
  Int64 GetRowsDelivered() const noexcept { return m_rows_delivered; }
  // The record's transfer function the converter stage applies (null:
  // none).
  const ImageTransferConverter* GetTransfer() const noexcept { return m_transfer.get(); }

 private:
  // The converter stage's tables from the record (ImagePipelineRecord.cpp).
  void TakeRecordTables();

  CachedImage* m_image;
  [[maybe_unused]] Int32 m_fast_mip;
  SliceRunSpec m_spec;
  ImageSliceRenderer* const* m_renderers;
  UInt32 m_renderer_count;
  Filters::Filter* m_rows = nullptr;
  HeldImageLevels m_held;
  std::string m_error;
  SliceRunStats m_stats;
  Int64 m_rows_delivered = 0;
  std::shared_ptr<const ImageTransferConverter> m_transfer;
  Byte m_transfer_tables[3 * 256] = {};
  Byte m_table[256] = {};
};

class ImagePipeline : public AbstractImagePipeline {
 public:
  // Builds the inner pipeline with the same arguments.
  ImagePipeline(CachedImage* image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                const SliceRunSpec& spec, Filters::Filter* rows, const HeldImageLevels* held, Int32 fast_mip);
  ~ImagePipeline() override;

  bool Run() override;
  UInt32 GetTokenCount() const override;
  bool IsUsable() const override { return m_inner && m_inner->IsUsable(); }
  ImagePipelineTBB* Inner() const noexcept { return m_inner.get(); }

 private:
  [[maybe_unused]] Int32 m_fast_mip;
  std::unique_ptr<ImagePipelineTBB> m_inner;
  [[maybe_unused]] CachedImage* m_image;
};

}  // namespace parallel_pipeline

// The bytes of the level DecodeImageLevel makes of `spec`'s rows: Width()
// × Height() × in_step.
UInt64 DecodedLevelBytes(const ImageReduceSpec& spec) noexcept;

// Decodes `rows` (spec.in_step bytes a pixel) into `out`, the level
// reduced by spec's box factors, through the decode form of the pipeline;
// into the cache block `block` (DecodedLevelBytes of storage, `out` then
// views it) when given, else into out's own pixels. Returns false when the
// abort byte stopped it: the level then reads as zeros, unless
// `rows_delivered` is given, which receives the level-0 rows from the top
// that are complete in the block. A block whose top `rows_ready` rows were
// delivered so before is resumed: those rows are read and dropped, their
// level rows kept. `error` gets the first read failure's text. Throws "Bad
// Allocation" for a spec whose sizes are out of range.
bool DecodeImageLevel(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error,
                      Byte* block = nullptr, Int64 rows_ready = 0, Int64* rows_delivered = nullptr);

// Decodes rows of `spec.in_step` tint bytes a pixel (1 to 32; with `alpha`
// the last byte of each pixel is an alpha) through the same run into `out`
// (spec's box factors, the same bytes a pixel, each the rounded mean of its
// box); the alpha goes into `alpha` (one byte a pixel), not into `out`.
// Data that ends, or fails (its message in `error`), reads as no ink (and
// opaque) from there on. False when aborted or for sizes it does not take
// (more than 32 tints, rows over four times kMaxSourceWidth bytes).
bool DecodeTintLevel(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error,
                     ReducedImage* alpha = nullptr);
}  // namespace PDF
}  // namespace zel
