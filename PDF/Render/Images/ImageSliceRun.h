// Draws an image in horizontal slices through four stages: read (serial,
// in order), convert (serial, in order), mip levels (parallel) and render
// (parallel), on up to two oneTBB workers. Each slice in flight owns one
// token workspace (its row buffers) and one slice renderer, so slices drawn
// at the same time share nothing but the target; the boundary between two
// neighbouring slices is claimed by whichever of them renders first, and
// the two edge kinds it hands out make exactly one of them draw the device
// row the boundary crosses.
//
// A slice holds its own rows and a margin of its neighbours' rows on both
// sides, so that filters reaching past the slice read the image's real rows.
// Data that ends early reads as raw bytes of 255, data that fails to read
// as raw bytes of 207 from there on (a decode of tints: its fill pixel); the converter stage converts them like
// samples. One token runs the stages as a plain loop on
// the calling thread; two tokens give the same bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Filters/Filter.h"
#include "PDF/Image/ImageLevels.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"

namespace zel {
namespace PDF {

class PackedSampleExpansion;

// The cache block a decode run fills: the image's level reduced by whole
// box factors (1 × 1: the converted rows themselves), ceil(width / fx) ×
// ceil(height / fy) pixels of the run's components, rows packed.
struct SliceCacheBlock {
  Int64 fx = 1;
  Int64 fy = 1;
  Byte* data = nullptr;
  UInt64 bytes = 0;
};

struct SliceRunSpec {
  Int64 width = 0;  // level-0 samples
  Int64 height = 0;
  Int32 components = 1;  // bytes per converted sample (1 to kMaxRunComponents)
  // The format code of the converted samples (SliceFormat), carried in
  // each slice level's status for the renderers; slices of a code of
  // kSliceNotDrawn or more are not drawn.
  Int32 format = kSliceNoFormat;
  // Raw bytes of a source row (0: width × components, rows read converted)
  // and the conversion of one row into width × components bytes.
  Int64 raw_row_bytes = 0;
  std::function<void(const Byte* raw, Byte* out, Int64 width)> convert;
  // Set: raw rows are packed samples of 1, 2 or 4 bits (one component, a
  // row of at least RowBytes(width) bytes) that the converter stage expands
  // through this table, a byte at a time.
  const PackedSampleExpansion* packed = nullptr;
  Int32 first_level = 0;    // the level the slices are drawn at
  bool two_levels = false;  // with the next level too, weighted by fraction
  float fraction = 1.0f;
  // Level-0 rows per slice; 0: about 1 MiB of rows. A decode run's slices
  // (from the slice plan) are taken up to whole box rows while a box row is
  // at most 8 MiB; taller box rows are summed one slice after the other.
  UInt32 slice_rows = 0;
  UInt32 tokens = 1;      // 1 or 2
  // The built-in pyramid halves the levels of slices of up to four
  // components; off, or for more components, the levels come from the
  // cached images' level builder (BuildImageLevels).
  bool fast_mip = true;
  // The renderers read only each slice's own rows (the accumulation
  // renderer): slices carry no margin rows of their neighbours.
  bool own_rows_only = false;
  // Raw-row storage lent to each token (the slice plan's token buffers):
  // a slice whose new rows fit reads them there, others into storage of
  // the run's own. Null: none lent.
  Byte* lent_raw[2] = {nullptr, nullptr};
  Int64 lent_raw_bytes[2] = {0, 0};
  Common::Matrix2D m;     // the image's unit square to device space
  const Byte* abort = nullptr;
  // Set: a decode run (1 or 4 components, or tints of any count with
  // `fill_pixel`). The converter stage makes each
  // row (through `convert`, else `table`, else BGRA premultiplied by its
  // alpha, a `matte` taken out; `opaque`: rows whose every alpha is 255,
  // of which only the fill of missing data changes), the mip stage writes
  // each slice's rows, reduced by the block's box factors, into the block,
  // and no renderer is called: the block is drawn afterwards from the
  // level it holds. Data that ends takes every row left as one slice.
  SliceCacheBlock* cache_block = nullptr;
  // One byte a pixel: each row's bytes through this (after the converter
  // of `slice_converter`, when there is one).
  const Byte* table = nullptr;
  const Byte* matte = nullptr;
  // B, G and R tables (256 bytes each) a transfer function maps the pixels
  // read from the data through, before they are premultiplied.
  const Byte* transfer = nullptr;
  bool premultiply = false;
  bool opaque = false;
  // Set (a decode run over raw samples, raw_row_bytes a row): the
  // converter stage converts each slice's raw rows through the converter
  // this makes for the slice's rows.
  SliceConverterMaker slice_converter;
  // Bits of one raw pixel of such a run (bits per component × components);
  // set: pixels whose raw samples were not all read from the data read as
  // the run's fill (`fill_pixel`, else bytes of 255, or 207 after a read
  // error). 0: rows are taken as the converter makes them.
  Int32 raw_pixel_bits = 0;
  // Set (a decode run over rows taken as they come, or converted by
  // `slice_converter`): data that ends or fails to read reads as this pixel
  // (`components` bytes) repeated, in place of bytes of 255 and 207.
  const Byte* fill_pixel = nullptr;
  // Level-0 rows at the top whose level rows the block holds already (an
  // earlier decode of it was aborted): their slices are ready. Their raw
  // rows are read from the data and dropped; they are neither converted
  // nor reduced. Taken down to whole slices that begin and end on box rows.
  Int64 rows_ready = 0;
};

// The text of the run's failure for an image without data to read.
extern const char* const kNoSourceData;
// Throws "Image does not have any source data" when `source` is null.
void RequireSourceData(const Filters::Filter* source);

// The expansion table of packed samples of 1, 2 or 4 bits: 256 entries 16
// bytes apart, one per source byte, each beginning with the 8 / bits output
// bytes of that byte's samples, most significant first.
class PackedSampleExpansion {
 public:
  static constexpr size_t kEntryBytes = 16;
  // One-bit samples: a set bit gives `one`, a clear bit `zero`.
  PackedSampleExpansion(Byte zero, Byte one) noexcept;
  // Samples of `bits` bits (1, 2 or 4; any other count is taken as 1) to
  // their values, 0 to 2^bits - 1.
  explicit PackedSampleExpansion(UInt32 bits) noexcept;
  const Byte* Entry(Byte b) const noexcept { return m_table + kEntryBytes * b; }
  UInt32 Bits() const noexcept { return m_bits; }
  UInt32 PerByte() const noexcept { return 8 / m_bits; }
  // Bytes of a packed row of `width` samples.
  Int64 RowBytes(Int64 width) const noexcept { return (width * m_bits + 7) / 8; }

 private:
  alignas(16) Byte m_table[256 * kEntryBytes];
  UInt32 m_bits = 1;
};

// The shared table of `bits`-bit samples (1, 2 or 4) to their values.
const PackedSampleExpansion& PackedSampleValues(UInt32 bits) noexcept;

// Expands a slice level of packed one-bit samples (one component; a row
// is ceil(width / 8) bytes) into one byte per sample through `table`: the
// result has the level's rows and width, 8 bits, a stride of the width
// rounded up to 16, and its data in `buffer` (resized to fit).
ImageSliceLevel ExpandOneBitSlice(const PackedSampleExpansion& table, const ImageSliceLevel& level,
                                  std::vector<Byte>& buffer);

// Time one stage of a run spent on its slices: how many it handled and the
// shortest, longest and total time of one, in seconds.
struct SliceStageStats {
  UInt32 count = 0;
  double shortest = 0;
  double longest = 0;
  double total = 0;
  void Add(double seconds) noexcept;
  void Merge(const SliceStageStats& other) noexcept;
};
enum SliceStage : Int32 { kInputStage = 0, kConverterStage = 1, kMipStage = 2, kRenderStage = 3, kSliceStages = 4 };
struct SliceRunStats {
  SliceStageStats stage[kSliceStages];
};

// True when the four device corners enclose no area (a line or a point):
// such a slice is not drawn and does not stop the run.
bool ZeroAreaQuad(const double q[8]) noexcept;

// Level-0 rows of margin a slice carries on each side.
Int64 SliceMargin(Int32 first_level) noexcept;
// The number of slices a run of `spec` cuts the image into.
Int64 ImageSliceCount(const SliceRunSpec& spec) noexcept;

// Runs the stages over `rows` with `renderers` (at least spec.tokens of
// them, none for a decode run; slice k in flight uses the renderer of its
// token). Returns false when the abort byte ended the run (the slices in
// flight are finished first). `error` gets the first read failure's text. Throws "Bad
// Allocation" for sizes out of range; a renderer's exception ends the run
// and reaches the caller.
// `stats`, when given, receives the time of each stage.
// `rows_delivered`, when given, receives for a decode run the level-0
// rows from the top whose level rows the block holds complete (all of
// them unless the run was aborted): what a later run takes as rows_ready.
bool RunImageSlices(Filters::Filter& rows, const SliceRunSpec& spec, ImageSliceRenderer* const* renderers,
                    UInt32 renderer_count, std::string* error, SliceRunStats* stats = nullptr,
                    Int64* rows_delivered = nullptr);

// The levels of an image whose rows are all held in memory: the level the
// slices are drawn at (spec.first_level) and, for two-level blends, the
// next one, each a whole level (ceil(W / 2^k) samples by ceil(H / 2^k) rows
// of spec.components bytes) at its stride, its buffer's byte count covering
// every row.
struct HeldImageLevels {
  // The base level is spec.first_level; the next one may be absent.
  ImageLevelBuffers buffers;
  UInt64 first_stride = 0;
  UInt64 second_stride = 0;
};

// The render-alone form: slices of held rows go straight to the renderers,
// with no read, convert or mip stage. Each call of the one parallel stage
// takes the next slice from a counter and a free renderer (scanning from
// the second and wrapping to the first), so with two tokens two slices draw
// at once. Slices, margins and edge kinds are those of RunImageSlices, so
// the bytes drawn are the same. Returns false when the abort byte ended it.
bool RenderHeldImageSlices(const HeldImageLevels& levels, const SliceRunSpec& spec,
                           ImageSliceRenderer* const* renderers, UInt32 renderer_count, SliceRunStats* stats = nullptr);

}  // namespace PDF
}  // namespace zel
