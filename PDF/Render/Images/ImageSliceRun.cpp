#include "PDF/Render/Images/ImageSliceRun.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/ImageLevels.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"
#include "PDF/Render/Images/ImagePipelineStage.h"
#include "PDF/Render/Scanline/ImageRowOps.h"

namespace zel {
namespace PDF {

namespace {

constexpr Int64 kSliceBytes = Int64{1} << 20;
// A decode run's slices begin on box rows (so that slices reduce apart, in
// parallel) while a box row of source rows takes at most this many bytes;
// taller boxes are summed across slices, one slice after the other.
constexpr Int64 kBoxAlignedSliceBytes = Int64{8} << 20;
constexpr Int64 kMaxRowBytes = Int64{1} << 28;
// Slices of more rows than this read the abort byte before each row, so
// that a long slice of a slow source does not hold an abort up.
constexpr Int64 kWatchedSliceRows = 128;

inline Int64 CeilShift(Int64 v, Int32 k) noexcept { return (v + (Int64{1} << k) - 1) >> k; }
inline Int64 Round16(Int64 v) noexcept { return (v + 15) & ~Int64{15}; }
inline Byte Avg(UInt32 a, UInt32 b) noexcept { return static_cast<Byte>((a + b + 1) >> 1); }

// One packed source row of `width` samples expanded through `t` into
// `out`, up to its last sample (its padding dropped).
inline void ExpandRow(const PackedSampleExpansion& t, const Byte* in, UInt32 width, Byte* out) {
  const Int32 bits = static_cast<Int32>(t.Bits());
  ExpandBitRows(SampleRows{1, width, 1, bits, t.RowBytes(width), const_cast<Byte*>(in)}, BitExpansion{t.Entry(0), true},
                SampleRows{1, width, 1, 8, Int64{width}, out});
}

void MergeStats(SliceRunStats* out, const SliceRunStats& in) noexcept {
  if (!out) return;
  for (Int32 i = 0; i < kSliceStages; ++i) out->stage[i].Merge(in.stage[i]);
}

// Seconds since `start`; a clock that has not moved is read once more.
double Elapsed(std::chrono::steady_clock::time_point start) noexcept {
  auto end = std::chrono::steady_clock::now();
  if (end == start) end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

// Adds the time from its construction to one stage's statistics, on every
// way out of the stage.
class StageTimer {
 public:
  explicit StageTimer(SliceStageStats& stats) noexcept : m_stats(stats), m_start(std::chrono::steady_clock::now()) {}
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;
  ~StageTimer() { m_stats.Add(Elapsed(m_start)); }

 private:
  SliceStageStats& m_stats;
  std::chrono::steady_clock::time_point m_start;
};

// Rows of one level in a buffer whose rows start on 16-byte boundaries.
struct LevelRows {
  Int64 width = 0;      // samples
  Int64 first_row = 0;  // in the level
  Int64 rows = 0;
  Int64 stride = 0;
  std::vector<Byte> store;
  Byte* data = nullptr;

  void Size(Int64 w, Int64 n, Int32 comps) {
    width = w;
    rows = n;
    stride = Round16(w * comps);
    const size_t want = static_cast<size_t>(stride * std::max<Int64>(n, 1) + 16);
    if (store.size() < want) store.resize(want);
    const uintptr_t p = reinterpret_cast<uintptr_t>(store.data());
    data = store.data() + ((16 - (p & 15)) & 15);
  }
  Byte* Row(Int64 r) const noexcept { return data + r * stride; }
};

// One token's workspace: the slice's level-0 rows and its mip levels.
struct Workspace {
  UInt32 slot = 0;
  Int64 slice = 0;
  Int64 first_row = 0;  // level-0 row of rows.Row(0)
  Int64 band_begin = 0, band_end = 0;  // level-0 rows the slice draws
  bool last = false;
  Int64 fresh_first = 0;  // first row read for this slice (earlier: carried)
  Int64 real_bytes = 0;   // bytes of the new rows read from the data (the rest is fill)
  bool uniform = false;   // a decode run's rows past the data: one fill row stands for all
  bool ready = false;     // a decode run's rows the block holds already
  BoxLevelSums box;       // the box sums of a decode run's slice
  std::vector<Byte> raw;
  Byte* raw_rows = nullptr;  // the slice's new raw rows: `raw` or the token's lent buffer
  LevelRows level0, levels[2], scratch;
  SliceRunStats stats;  // of the slices this workspace carried
  // Handed from stage to stage with release and acquire.
  std::atomic<UInt32> handover{0};
  void Take() const noexcept { (void)handover.load(std::memory_order_acquire); }
  void Give() noexcept { handover.fetch_add(1, std::memory_order_release); }
};

// `out` (ceil(w / 2) samples by ceil(n / 2) rows) from `in`: 2 × 2 boxes,
// a last odd column or row paired with itself.
void Halve(const LevelRows& in, LevelRows& out, Int32 comps) {
  const Int64 ow = CeilShift(in.width, 1), on = CeilShift(in.rows, 1);
  out.Size(ow, on, comps);
  out.first_row = in.first_row >> 1;
  const bool sse = SIMD::HasSSE() && comps <= 4;
  const Int64 per_block = comps == 1 ? 16 : comps == 2 ? 8 : comps == 3 ? 16 : 8;
  for (Int64 r = 0; r < on; ++r) {
    const Byte* u = in.Row(2 * r);
    const Byte* l = in.Row(std::min(2 * r + 1, in.rows - 1));
    Byte* o = out.Row(r);
    Int64 done = 0;
    // Whole blocks only where both source pixels of every output pixel exist.
    const Int64 full = in.width / 2;
    if (sse && full >= per_block) {
      const UInt32 blocks = static_cast<UInt32>(full / per_block);
      switch (comps) {
        case 1: SIMD::HalveRows1(u, l, o, blocks); break;
        case 2: SIMD::HalveRows2(u, l, o, blocks); break;
        case 3: SIMD::HalveRows3(u, l, o, blocks); break;
        default: SIMD::HalveRows4(u, l, o, blocks); break;
      }
      done = Int64{blocks} * per_block;
    }
    for (Int64 x = done; x < ow; ++x) {
      const Int64 x0 = 2 * x, x1 = std::min(2 * x + 1, in.width - 1);
      for (Int32 c = 0; c < comps; ++c) {
        const Byte a = Avg(u[x0 * comps + c], l[x0 * comps + c]);
        const Byte b = Avg(u[x1 * comps + c], l[x1 * comps + c]);
        o[x * comps + c] = Avg(a, b);
      }
    }
  }
}

// The record of slice rows [first_row, first_row + rows) of level `level`,
// `width` samples each, at `data`.
void DescribeLevel(const SliceRunSpec& spec, Int64 width, Int64 rows, Int64 first_row, Int64 stride,
                   const Byte* data, Int32 level, ImageSliceLevel& out) {
  out.rows = static_cast<UInt32>(rows);
  out.width = static_cast<UInt32>(width);
  out.components = static_cast<UInt32>(spec.components);
  out.bits_per_component = 8;
  out.stride = static_cast<UInt64>(stride);
  out.data = data;
  out.mip_level = static_cast<UInt32>(level);
  out.first_row = static_cast<UInt32>(first_row);
  out.reference_length = 1;
  out.status = static_cast<Byte>(std::clamp<Int32>(spec.format, 0, kSliceNotDrawn));
  // Slice pixel (u, r) at level `level`: level-0 sample (u 2^level,
  // (first_row + r) 2^level), at unit (x / W, 1 - y / H).
  const double f = static_cast<double>(Int64{1} << level);
  const double W = static_cast<double>(spec.width), H = static_cast<double>(spec.height);
  const Common::Matrix2D to_unit(f / W, 0, 0, -f / H, 0, 1.0 - static_cast<double>(first_row) * f / H);
  out.matrix = spec.m * to_unit;
}

// Level-0 rows per slice: a whole number of the coarsest level's row pairs,
// about 1 MiB of rows unless slice_rows asks for another count.
Int64 SliceRowsOf(const SliceRunSpec& spec, Int64 row_bytes) noexcept {
  const Int64 unit = Int64{1} << (spec.first_level + 1);
  Int64 s = spec.slice_rows ? spec.slice_rows : kSliceBytes / std::max<Int64>(row_bytes, 1);
  s = std::max<Int64>(unit, (s + unit - 1) / unit * unit);
  return std::min<Int64>(s, (spec.height + unit - 1) / unit * unit);
}

// The level-0 rows of a decode run's slices: the slice plan's rows (about
// 1 MiB of converted rows without a plan), taken up to whole box rows
// while a box row is at most 8 MiB; `serial` is set for taller box rows,
// which are summed across slices one slice after the other.
Int64 DecodeRows(const SliceRunSpec& spec, Int64 row_bytes, bool& serial) noexcept {
  const Int64 fy = std::max<Int64>(1, spec.cache_block->fy);
  Int64 rows = spec.slice_rows ? Int64{spec.slice_rows} : std::max<Int64>(1, kSliceBytes / std::max<Int64>(row_bytes, 1));
  serial = fy * row_bytes > kBoxAlignedSliceBytes;
  if (!serial) rows = (rows + fy - 1) / fy * fy;
  return std::min(rows, spec.height);
}

bool SaneBlock(const SliceRunSpec& spec) noexcept {
  const SliceCacheBlock* b = spec.cache_block;
  if (!b) return true;
  if (b->data == nullptr || b->fx < 1 || b->fy < 1 || b->fx > spec.width || b->fy > spec.height ||
      (spec.premultiply && spec.components != 4) || spec.first_level != 0)
    return false;
  const UInt64 w = static_cast<UInt64>((spec.width + b->fx - 1) / b->fx);
  const UInt64 h = static_cast<UInt64>((spec.height + b->fy - 1) / b->fy);
  return w * h * static_cast<UInt64>(spec.components) <= b->bytes;
}

bool SaneSpec(const SliceRunSpec& spec, UInt32 renderer_count) noexcept {
  return SaneBlock(spec) && spec.width > 0 && spec.height > 0 && spec.components >= 1 && spec.components <= kMaxRunComponents &&
         spec.width * spec.components <= kMaxRowBytes && spec.first_level >= 0 && spec.first_level <= 24 &&
         (spec.height >> spec.first_level) < (Int64{1} << 31) && spec.raw_row_bytes >= 0 &&
         spec.raw_row_bytes <= kMaxRowBytes && (renderer_count >= 1 || spec.cache_block) &&
         (spec.raw_row_bytes == 0 || spec.convert || spec.packed || spec.slice_converter) &&
         (!spec.packed || (spec.components == 1 && spec.raw_row_bytes >= spec.packed->RowBytes(spec.width))) &&
         (!spec.fill_pixel || spec.raw_row_bytes == 0 || spec.slice_converter) && spec.raw_pixel_bits >= 0 &&
         spec.raw_pixel_bits <= 16 * kMaxRunComponents;
}

// The device quads of a run's slices and the kinds of their edges. The
// boundary between two slices goes to whichever of them gets there second
// (the first claims it by compare-and-swap): the first stops d level-0 rows
// short of it, the second reaches d rows past it, so the band of ±d rows
// around the boundary, where the filter of the coarser level drawn reads
// rows on both sides, is drawn once, by the slice that arrived last.
// d = 2^upper × 0.51 - half the image rows a device pixel spans (none once a
// device pixel spans about a row of that level, nor for slices that carry
// only their own rows). d also leaves more than a device pixel's rows
// between the bands of a slice's two boundaries: a slice that gets to both
// first gives the pixels across each band edge to the neighbour there, and
// a pixel across both edges would be drawn by both neighbours, twice and in
// either order when they run at once.
class SliceBands {
 public:
  SliceBands(const SliceRunSpec& spec, Int64 slices, Int64 slice_rows)
      : m_spec(spec), m_pixel_rows(DevicePixelRows(spec.m, spec.height)) {
    // Slices without their neighbours' rows have nothing to draw past
    // their boundaries.
    const Int32 upper = spec.first_level + (spec.two_levels ? 1 : 0);
    m_d = spec.own_rows_only ? 0.0 : std::max(0.0, std::ldexp(0.51, upper) - 0.5 * m_pixel_rows);
    if (!std::isfinite(m_d)) m_d = 0;
    const double room = 0.5 * (static_cast<double>(slice_rows) - m_pixel_rows) - 1.0 / 64;
    m_d = std::clamp(m_d, 0.0, std::max(0.0, room));
    m_claims = std::make_unique<std::atomic<UInt32>[]>(static_cast<size_t>(std::max<Int64>(slices, 1)));
    for (Int64 i = 0; i < slices; ++i) m_claims[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
  }

  double Overlap() const noexcept { return m_d; }

  // Slice k of level-0 rows [begin, end): its quad (first-row edge from
  // corner 0 to 1) and edge kinds (top, side, bottom, side). False when
  // the slice covers no area and is not drawn.
  bool Band(Int64 k, Int64 begin, Int64 end, double q[8], Int32 edges[4]) noexcept {
    const Int64 h = m_spec.height;
    edges[0] = edges[1] = edges[2] = edges[3] = SliceEdge::kOuter;
    if (k > 0) edges[0] = Claim(k - 1);
    if (end != h) edges[2] = Claim(k);
    const double H = static_cast<double>(h);
    const double b = static_cast<double>(begin), e = static_cast<double>(end);
    const double y0 = std::clamp(edges[0] == SliceEdge::kShared ? b + m_d : b - m_d, 0.0, H);
    const double y1 = std::clamp(edges[2] == SliceEdge::kShared ? e - m_d : e + m_d, 0.0, H);
    if (edges[2] == SliceEdge::kOuter && edges[0] == SliceEdge::kShared &&
        y1 <= y0 - 0.5 * m_pixel_rows + std::ldexp(1.0, -24)) {
      std::fill(q, q + 8, 0.0);
      return false;
    }
    Corner(0, y0, q[0], q[1]);
    Corner(m_spec.width, y0, q[2], q[3]);
    Corner(m_spec.width, y1, q[4], q[5]);
    Corner(0, y1, q[6], q[7]);
    return !ZeroAreaQuad(q);
  }

 private:
  // The boundary below slice k: the first of its two slices to get here
  // leaves the band around it to the other.
  Int32 Claim(Int64 k) noexcept {
    UInt32 expected = 0;
    return m_claims[static_cast<size_t>(k)].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)
               ? SliceEdge::kShared
               : SliceEdge::kOwned;
  }

  void Corner(Int64 x, double y, double& dx, double& dy) const noexcept {
    dx = static_cast<double>(x) / static_cast<double>(m_spec.width);
    dy = 1.0 - y / static_cast<double>(m_spec.height);
    m_spec.m.Mult(dx, dy);
  }

  const SliceRunSpec& m_spec;
  double m_pixel_rows = 0;
  double m_d = 0;
  std::unique_ptr<std::atomic<UInt32>[]> m_claims;
};

class SliceRun {
 public:
  SliceRun(Filters::Filter& rows, const SliceRunSpec& spec, ImageSliceRenderer* const* renderers,
           std::string* error)
      : m_reader(rows), m_spec(spec), m_renderers(renderers), m_error(error) {
    m_comps = spec.components;
    m_row_bytes = spec.width * m_comps;
    m_raw_row_bytes = spec.raw_row_bytes > 0 ? spec.raw_row_bytes : m_row_bytes;
    m_slice_rows = SliceRowsOf(spec, m_row_bytes);
    m_margin = spec.own_rows_only ? 0 : SliceMargin(spec.first_level);
    if (const SliceCacheBlock* b = spec.cache_block) {
      // Slices of whole box rows reduce apart; a box row too tall for a
      // slice is summed across slices in order.
      m_margin = 0;
      m_box.width = spec.width;
      m_box.height = spec.height;
      m_box.channels = m_comps;
      m_box.fx = b->fx;
      m_box.fy = b->fy;
      m_slice_rows = DecodeRows(spec, m_row_bytes, m_serial_mip);
      // Ready rows: whole slices that end on a box row (so that no box row
      // is left half summed), or the whole image.
      const Int64 unit = m_serial_mip ? std::lcm(m_slice_rows, b->fy) : m_slice_rows;
      m_ready = spec.rows_ready >= spec.height ? spec.height : std::max<Int64>(0, spec.rows_ready) / unit * unit;
    }
    // One-bit samples looked up in a table: the table's two values go
    // into the expansion itself, so a row is expanded and looked up in
    // one pass.
    if (spec.packed && spec.table && spec.packed->Bits() == 1 && m_comps == 1)
      m_mapped_bits = std::make_unique<PackedSampleExpansion>(spec.table[spec.packed->Entry(0x00)[0]],
                                                              spec.table[spec.packed->Entry(0xFF)[0]]);
    m_slices = (spec.height + m_slice_rows - 1) / m_slice_rows;
    m_bands.emplace(spec, m_slices, m_slice_rows);
    m_carry.reserve(static_cast<size_t>(std::min(spec.height, 2 * m_margin) * m_row_bytes));
  }

  // Stage 1: the slice's new rows (raw), after the margin rows carried
  // from the slice before; false at the end or on abort.
  bool Read(Workspace& w) {
    if (m_next_slice >= m_slices) return false;
    const StageTimer timer(w.stats.stage[kInputStage]);
    // Set by another thread: read as an atomic byte.
    if (m_spec.abort && __atomic_load_n(m_spec.abort, __ATOMIC_ACQUIRE) != 0) {
      m_aborted = true;
      return false;
    }
    const Int64 k = m_next_slice++;
    w.slice = k;
    w.band_begin = k * m_slice_rows;
    w.band_end = std::min(m_spec.height, w.band_begin + m_slice_rows);
    w.uniform = false;
    w.ready = w.band_begin < m_ready;
    if (m_spec.cache_block && m_ended && !w.ready) {
      // Every row left reads as the fill: one slice, one row standing for
      // them all.
      w.band_end = m_spec.height;
      m_next_slice = m_slices;
      w.uniform = true;
      w.last = true;
      w.first_row = w.band_begin;
      w.raw.resize(static_cast<size_t>(m_raw_row_bytes));
      w.raw_rows = w.raw.data();
      Fill(w.raw_rows, 0, static_cast<size_t>(m_raw_row_bytes));
      w.real_bytes = 0;
      w.fresh_first = w.band_begin;
      m_read = m_spec.height;
      return true;
    }
    w.last = w.band_end == m_spec.height;
    w.first_row = std::max<Int64>(0, w.band_begin - m_margin);
    const Int64 end = std::min(m_spec.height, w.band_end + m_margin);
    // Rows below m_read are new; those above come from the carry.
    const Int64 fresh = std::max<Int64>(0, end - m_read);
    // The token's lent buffer when the new rows fit in it, else storage of
    // the workspace's own.
    const Int64 need = fresh * m_raw_row_bytes;
    const UInt32 t = w.slot < 2 ? w.slot : 0;
    if (m_spec.lent_raw[t] && need <= m_spec.lent_raw_bytes[t]) {
      w.raw_rows = m_spec.lent_raw[t];
    } else {
      w.raw.resize(static_cast<size_t>(need));
      w.raw_rows = w.raw.data();
    }
    // Row by row, so that a failing read loses only the row it was in. In
    // a slice of many rows the abort byte is read before each: a slice cut
    // short ends the run and is not passed on (nor counted delivered).
    const size_t row = static_cast<size_t>(m_raw_row_bytes);
    const bool watch = fresh > kWatchedSliceRows && m_spec.abort;
    w.real_bytes = 0;
    for (Int64 r = 0; r < fresh; ++r) {
      if (watch && __atomic_load_n(m_spec.abort, __ATOMIC_ACQUIRE) != 0) {
        m_aborted = true;
        return false;
      }
      Byte* dst = w.raw_rows + static_cast<size_t>(r) * row;
      size_t got = 0;
      if (!m_ended) {
        try {
          got = m_reader.Read(dst, row);
        } catch (const std::exception& e) {
          if (m_error && m_error->empty()) *m_error = e.what();
          m_fill = 207;
          got = 0;
        }
        if (got < row) m_ended = true;
      }
      w.real_bytes += static_cast<Int64>(got);
      if (got < row) Fill(dst, got, row - got);
    }
    w.fresh_first = m_read;
    m_read = end;
    return true;
  }

  // Stage 2: carried and new rows into the slice's level-0 rows.
  void Convert(Workspace& w) {
    const StageTimer timer(w.stats.stage[kConverterStage]);
    if (m_spec.cache_block) {
      ConvertForBlock(w);
      return;
    }
    const Int64 end = std::min(m_spec.height, w.band_end + m_margin);
    w.level0.Size(m_spec.width, end - w.first_row, m_comps);
    w.level0.first_row = w.first_row;
    // Carried rows: m_carry holds level-0 rows [m_carry_first, ...).
    Int64 r = w.first_row;
    for (; r < w.fresh_first; ++r)
      std::memcpy(w.level0.Row(r - w.first_row),
                  m_carry.data() + static_cast<size_t>((r - m_carry_first) * m_row_bytes),
                  static_cast<size_t>(m_row_bytes));
    for (; r < end; ++r) {
      const Byte* raw = w.raw_rows + static_cast<size_t>((r - w.fresh_first) * m_raw_row_bytes);
      Byte* out = w.level0.Row(r - w.first_row);
      // Rows past the data hold fill bytes, converted like samples; packed
      // samples that were not read from the data read as the fill.
      if (m_spec.packed) {
        ExpandPackedRowThroughTable(raw, PackedSamplesRead(w, r - w.fresh_first), out,
                                    static_cast<size_t>(m_spec.width));
      } else if (m_spec.convert)
        m_spec.convert(raw, out, m_spec.width);
      else if (const Byte* t = m_spec.table; t && m_comps == 1)
        for (Int64 x = 0; x < m_spec.width; ++x) out[x] = t[raw[x]];
      else
        std::memcpy(out, raw, static_cast<size_t>(m_row_bytes));
    }
    // The next slice's margin: the last rows of this one.
    const Int64 keep_from = std::max<Int64>(w.first_row, end - 2 * m_margin);
    m_carry.resize(static_cast<size_t>((end - keep_from) * m_row_bytes));
    for (Int64 k = keep_from; k < end; ++k)
      std::memcpy(m_carry.data() + static_cast<size_t>((k - keep_from) * m_row_bytes),
                  w.level0.Row(k - w.first_row), static_cast<size_t>(m_row_bytes));
    m_carry_first = keep_from;
  }

  // A decode run's converter stage: each new row made 1 or 4 bytes a
  // pixel; the rows past the data of an opaque source only where the fill
  // begins.
  void ConvertForBlock(Workspace& w) const {
    if (w.ready) return;
    const Int64 n = w.uniform ? 1 : w.band_end - w.band_begin;
    // Boxes of one sample: the converted rows are the level's rows, made in
    // the block itself.
    const bool direct = DirectLevel();
    const size_t out_bytes = static_cast<size_t>(m_row_bytes);
    Byte* const block_rows = m_spec.cache_block->data + static_cast<size_t>(w.band_begin) * out_bytes;
    if (!direct) {
      w.level0.Size(m_spec.width, n, m_comps);
      w.level0.first_row = w.band_begin;
    }
    const auto out_row = [&](Int64 r) {
      return direct ? block_rows + static_cast<size_t>(r) * out_bytes : w.level0.Row(r);
    };
    std::unique_ptr<Filters::Filter> converter;
    std::unique_ptr<Filters::FilterReader> converted;
    if (m_spec.slice_converter) {
      // The slice's converter over its raw rows (fill rows too, converted
      // like samples).
      converter = m_spec.slice_converter(
          static_cast<UInt32>(m_spec.width), static_cast<UInt32>(n),
          std::make_unique<Filters::ExtBufInputFilter>(w.raw_rows, static_cast<size_t>(n * m_raw_row_bytes)));
      ZEL_VERIFY(converter != nullptr, "The image's samples have no converter for the page");
      converted = std::make_unique<Filters::FilterReader>(*converter);
    }
    bool short_read = false;
    for (Int64 r = 0; r < n; ++r) {
      const Byte* raw = w.raw_rows + static_cast<size_t>(r * m_raw_row_bytes);
      Byte* out = out_row(r);
      Int64 converted_read = -1;  // set: the row's pixels converted from the data
      if (converted) {
        // A converter that stops short leaves the slice's rows from there
        // as missing data.
        const size_t got = short_read ? 0 : converted->Read(out, out_bytes);
        if (got < out_bytes) {
          short_read = true;
          std::memset(out + got, 255, out_bytes - got);
        }
        if (m_spec.raw_pixel_bits > 0) {
          // Pixels whose raw samples were not all read from the data (nor
          // converted) read as the run's fill, as unconverted rows do.
          const Int64 raw_read =
              w.uniform ? 0 : std::clamp<Int64>(w.real_bytes - r * m_raw_row_bytes, 0, m_raw_row_bytes);
          Int64 px = std::min<Int64>(m_spec.width, raw_read * 8 / m_spec.raw_pixel_bits);
          px = std::min<Int64>(px, static_cast<Int64>(got) / m_comps);
          Fill(out, static_cast<size_t>(px * m_comps), out_bytes - static_cast<size_t>(px * m_comps));
          converted_read = px;
        }
        // One byte a pixel: looked up once more.
        if (const Byte* t = m_spec.table; t && m_comps == 1)
          for (size_t x = 0; x < out_bytes; ++x) out[x] = t[out[x]];
      } else if (m_spec.packed) {
        // Packed samples expanded a byte at a time; pixels whose samples
        // were not read from the data read as the fill, then every byte
        // through the table.
        converted_read = PackedSamplesRead(w, r);
        ExpandPackedRowThroughTable(raw, converted_read, out, out_bytes);
      } else if (m_spec.convert) {
        m_spec.convert(raw, out, m_spec.width);
      } else if (m_spec.table) {
        const Byte* t = m_spec.table;
        for (size_t x = 0; x < out_bytes; ++x) out[x] = t[raw[x]];
      } else {
        std::memcpy(out, raw, out_bytes);
      }
      // Pixels wholly read from the data (the rest is fill).
      const Int64 read =
          converted_read >= 0
              ? converted_read
              : w.uniform ? 0 : std::clamp<Int64>(w.real_bytes - r * m_raw_row_bytes, 0, m_row_bytes) / m_comps;
      if (const Byte* t = m_spec.transfer; t && m_comps == 4) {
        for (Byte *p = out, *e = out + read * 4; p != e; p += 4) {
          p[0] = t[p[0]];
          p[1] = t[256 + p[1]];
          p[2] = t[512 + p[2]];
        }
      }
      if (m_spec.premultiply) {
        // An opaque source's pixels keep their bytes.
        const Int64 from = m_spec.opaque ? read : 0;
        if (from < m_spec.width)
          PremultiplyPixels(out + from * 4, static_cast<size_t>(m_spec.width - from), m_spec.matte);
      }
    }
    // A fill row stands for every row left.
    if (direct && w.uniform)
      for (Int64 r = 1; r < w.band_end - w.band_begin; ++r)
        std::memcpy(block_rows + static_cast<size_t>(r) * out_bytes, block_rows, out_bytes);
  }

  bool DirectLevel() const noexcept { return m_box.fx == 1 && m_box.fy == 1; }

  // Samples of the slice's new raw row `r` read from the data (the rest of
  // the row is fill).
  Int64 PackedSamplesRead(const Workspace& w, Int64 r) const noexcept {
    const Int64 raw_read = w.uniform ? 0 : std::clamp<Int64>(w.real_bytes - r * m_raw_row_bytes, 0, m_raw_row_bytes);
    return std::min<Int64>(m_spec.width, raw_read * m_spec.packed->PerByte());
  }

  // A packed raw row expanded into `out`; pixels from `read` on get the
  // run's fill.
  void ExpandPackedRow(const Byte* raw, Int64 read, Byte* out) const {
    ExpandRow(*m_spec.packed, raw, static_cast<UInt32>(m_spec.width), out);
    Fill(out, static_cast<size_t>(read), static_cast<size_t>(m_spec.width - read));
  }

  // The same, then the first `looked_up` bytes of the row through the
  // table when there is one: for one-bit samples of one component through
  // the expansion that holds the table's values, the fill looked up too.
  void ExpandPackedRowThroughTable(const Byte* raw, Int64 read, Byte* out, size_t looked_up) const {
    const Byte* t = m_spec.table;
    if (m_mapped_bits) {
      ExpandRow(*m_mapped_bits, raw, static_cast<UInt32>(m_spec.width), out);
      const size_t from = static_cast<size_t>(read), n = static_cast<size_t>(m_spec.width - read);
      std::memset(out + from, t[m_spec.fill_pixel ? m_spec.fill_pixel[0] : m_fill], n);
      return;
    }
    ExpandPackedRow(raw, read, out);
    if (t)
      for (size_t x = 0; x < looked_up; ++x) out[x] = t[out[x]];
  }

  // A decode run's mip stage: the slice's rows reduced into the block.
  void BoxLevel(Workspace& w) {
    const SliceCacheBlock& b = *m_spec.cache_block;
    if (DirectLevel() || w.ready) return;  // made by the converter stage, or earlier
    const Int64 n = w.band_end - w.band_begin;
    const Int64 stride = w.uniform ? 0 : w.level0.stride;
    if (m_serial_mip) {
      // Box rows span slices: the run's sums, one slice at a time in order.
      std::lock_guard<std::mutex> hold(m_box_lock);
      AddBoxRows(m_box, w.band_begin, n, w.level0.data, stride, m_box_sums, b.data);
      return;
    }
    AddBoxRows(m_box, w.band_begin, n, w.level0.data, stride, w.box, b.data);
  }

  bool SerialMip() const noexcept { return m_serial_mip; }

  // Level-0 rows from the top whose level rows are complete in the block:
  // every slice read has been through the mip stage when the run ends,
  // and a box row is complete once its last row is in.
  Int64 RowsDelivered() const noexcept {
    if (!m_spec.cache_block) return 0;
    const Int64 done = std::max(m_read, m_ready);
    return done >= m_spec.height ? m_spec.height : done / m_box.fy * m_box.fy;
  }

  // Stage 3: the levels the slice is drawn from.
  void Levels(Workspace& w) {
    const StageTimer timer(w.stats.stage[kMipStage]);
    if (m_spec.cache_block) {
      BoxLevel(w);
      return;
    }
    const Int32 L = m_spec.first_level;
    if (L == 0) {
      // Level 0 is drawn from the slice's rows themselves.
      LevelRows& l = w.levels[0];
      l.width = w.level0.width;
      l.rows = w.level0.rows;
      l.first_row = w.level0.first_row;
      l.stride = w.level0.stride;
      l.data = w.level0.data;
    }
    if ((L > 0 || m_spec.two_levels) && (!m_spec.fast_mip || m_comps > 4)) {
      BuildLevels(w);
      return;
    }
    const LevelRows* src = &w.level0;
    for (Int32 k = 0; k < L; ++k) {
      LevelRows& dst = k + 1 == L ? w.levels[0] : (k % 2 == 0 ? w.scratch : w.levels[1]);
      Halve(*src, dst, m_comps);
      src = &dst;
    }
    if (m_spec.two_levels) Halve(w.levels[0], w.levels[1], m_comps);
  }

  // The slice's levels through the generic level builder: its level-0 rows
  // (packed) reduced to the first level at once, the next one halved from
  // it. Slices begin on a whole number of the coarsest level's rows, so
  // each slice's levels are those rows of the image's levels.
  void BuildLevels(Workspace& w) const {
    const Int32 L = m_spec.first_level;
    const LevelRows& in = w.level0;
    const size_t row = static_cast<size_t>(in.width * m_comps);
    std::vector<Byte> packed(row * static_cast<size_t>(in.rows));
    for (Int64 r = 0; r < in.rows; ++r) std::memcpy(packed.data() + static_cast<size_t>(r) * row, in.Row(r), row);
    LevelBuildSpec spec;
    spec.width = static_cast<UInt32>(in.width);
    spec.height = static_cast<UInt32>(in.rows);
    spec.components = static_cast<UInt32>(m_comps);
    spec.first_level = L;
    spec.last_level = L + (m_spec.two_levels ? 1 : 0);
    auto source = std::make_unique<Filters::ExtBufInputFilter>(packed.data(), packed.size());
    const std::vector<std::vector<Byte>> built = BuildImageLevels(std::move(source), spec, spec.height);
    for (size_t k = 0; k < built.size() && k < 2; ++k) {
      const Int32 level = L + static_cast<Int32>(k);
      LevelRows& out = w.levels[k];
      out.Size(CeilShift(in.width, level), CeilShift(in.rows, level), m_comps);
      out.first_row = in.first_row >> level;
      const size_t stride = static_cast<size_t>(out.stride);
      const size_t rows = std::min(static_cast<size_t>(out.rows), built[k].size() / stride);
      for (size_t r = 0; r < rows; ++r) std::memcpy(out.Row(static_cast<Int64>(r)), built[k].data() + r * stride, stride);
    }
  }

  // Stage 4: the slice through its token's renderer.
  void Render(Workspace& w) {
    // A decode run's slices end in the block.
    if (m_spec.cache_block) return;
    const StageTimer timer(w.stats.stage[kRenderStage]);
    const Int32 L = m_spec.first_level;
    ImageSlice s;
    Describe(w.levels[0], L, s.first);
    if (m_spec.two_levels) Describe(w.levels[1], L + 1, s.second);
    s.level_fraction = m_spec.fraction;
    double q[8];
    Int32 edges[4];
    if (!m_bands->Band(w.slice, w.band_begin, w.band_end, q, edges) || !s.first.Drawn()) return;
    m_renderers[w.slot]->RenderSlice(s, q, edges, m_spec.fraction);
  }

  bool Aborted() const noexcept { return m_aborted; }

  // One token: the stages as a plain loop on the calling thread, slice
  // after slice. False when the abort byte ended it.
  bool RunSerial(SliceRunStats* stats, Int64* rows_delivered) {
    Workspace w;
    while (Read(w)) {
      Convert(w);
      Levels(w);
      Render(w);
    }
    MergeStats(stats, w.stats);
    if (rows_delivered) *rows_delivered = RowsDelivered();
    return !Aborted();
  }

 private:
  // Bytes [from, from + n) of a raw row past the data: the run's fill
  // pixel repeated (its bytes where they fall in the row's pixels), else
  // the fill byte.
  void Fill(Byte* row, size_t from, size_t n) const noexcept {
    if (!m_spec.fill_pixel) {
      std::memset(row + from, m_fill, n);
      return;
    }
    const size_t comps = static_cast<size_t>(m_comps);
    for (size_t i = from, end = from + n; i < end; ++i) row[i] = m_spec.fill_pixel[i % comps];
  }

  void Describe(const LevelRows& l, Int32 level, ImageSliceLevel& out) const {
    DescribeLevel(m_spec, l.width, l.rows, l.first_row, l.stride, l.data, level, out);
  }

  Filters::FilterReader m_reader;
  const SliceRunSpec& m_spec;
  ImageSliceRenderer* const* m_renderers;
  std::string* m_error;
  Int32 m_comps = 1;
  Int64 m_row_bytes = 0, m_raw_row_bytes = 0;
  Int64 m_slice_rows = 1, m_margin = 0, m_slices = 0;
  Int64 m_next_slice = 0;
  Int64 m_read = 0;  // level-0 rows read so far (or filled)
  bool m_ended = false;
  bool m_aborted = false;
  Byte m_fill = 255;
  std::unique_ptr<PackedSampleExpansion> m_mapped_bits;
  std::vector<Byte> m_carry;
  Int64 m_carry_first = 0;
  std::optional<SliceBands> m_bands;
  // A decode run's level.
  BoxLevelShape m_box;
  bool m_serial_mip = false;
  Int64 m_ready = 0;
  BoxLevelSums m_box_sums;
  std::mutex m_box_lock;
};

std::atomic<UInt32> g_run_published{0};
inline void Published() noexcept { (void)g_run_published.load(std::memory_order_acquire); }

}  // namespace

PackedSampleExpansion::PackedSampleExpansion(Byte zero, Byte one) noexcept {
  BuildBitExpansionTable(m_table, one, zero);
}

PackedSampleExpansion::PackedSampleExpansion(UInt32 bits) noexcept : m_bits(bits == 2 || bits == 4 ? bits : 1) {
  if (m_bits == 1) {
    BuildBitExpansionTable(m_table, 1, 0);
    return;
  }
  const UInt32 per = 8 / m_bits, top = (1u << m_bits) - 1;
  for (UInt32 b = 0; b < 256; ++b) {
    Byte* e = m_table + kEntryBytes * b;
    std::memset(e, 0, kEntryBytes);
    for (UInt32 i = 0; i < per; ++i) e[i] = static_cast<Byte>((b >> (8 - m_bits * (i + 1))) & top);
  }
}

const PackedSampleExpansion& PackedSampleValues(UInt32 bits) noexcept {
  // Each table is made when first asked for.
  if (bits == 4) {
    static const PackedSampleExpansion kFour(4);
    return kFour;
  }
  if (bits == 2) {
    static const PackedSampleExpansion kTwo(2);
    return kTwo;
  }
  static const PackedSampleExpansion kOne(1);
  return kOne;
}

ImageSliceLevel ExpandOneBitSlice(const PackedSampleExpansion& table, const ImageSliceLevel& level,
                                  std::vector<Byte>& buffer) {
  ImageSliceLevel out = level;
  out.components = 1;
  out.bits_per_component = 8;
  out.stride = (static_cast<UInt64>(level.width) + 15) / 16 * 16;
  const size_t need = static_cast<size_t>(out.stride * level.rows);
  if (buffer.size() != need) buffer.resize(need);
  ExpandBitRows(SampleRows{level.rows, level.width, 1, static_cast<Int32>(table.Bits()), static_cast<Int64>(level.stride),
                           const_cast<Byte*>(level.data)},
                BitExpansion{table.Entry(0), true},
                SampleRows{level.rows, level.width, 1, 8, static_cast<Int64>(out.stride), buffer.data()});
  out.data = buffer.data();
  return out;
}

const char* const kNoSourceData = "Image does not have any source data";

void RequireSourceData(const Filters::Filter* m_source_filter) {
  ZEL_VERIFY_AT(m_source_filter, 46, "ImageSliceInputFilter", "ImageSliceInputFilter", "%s", kNoSourceData);
}

void SliceStageStats::Add(double seconds) noexcept {
  if (count == 0) {
    count = 1;
    shortest = longest = total = seconds;
    return;
  }
  ++count;
  shortest = std::min(shortest, seconds);
  longest = std::max(longest, seconds);
  total += seconds;
}

void SliceStageStats::Merge(const SliceStageStats& other) noexcept {
  if (other.count == 0) return;
  if (count == 0) {
    *this = other;
    return;
  }
  count += other.count;
  shortest = std::min(shortest, other.shortest);
  longest = std::max(longest, other.longest);
  total += other.total;
}

bool ZeroAreaQuad(const double q[8]) noexcept {
  const double a = std::fabs((q[2] - q[0]) * (q[5] - q[3]) - (q[3] - q[1]) * (q[4] - q[2]));
  const double b = std::fabs((q[6] - q[0]) * (q[5] - q[7]) - (q[7] - q[1]) * (q[4] - q[6]));
  return (a + b) / 2 == 0;
}

Int64 SliceMargin(Int32 first_level) noexcept {
  // Three rows at the coarsest level used: a pixel the quad touches may
  // have its centre most of a row outside the slice, and the filters read
  // a row beyond that.
  return Int64{3} << (std::clamp(first_level, 0, 24) + 1);
}

Int64 ImageSliceCount(const SliceRunSpec& spec) noexcept {
  if (spec.height <= 0 || spec.first_level < 0 || spec.first_level > 24) return 0;
  const Int64 s = SliceRowsOf(spec, std::max<Int64>(spec.width, 1) * std::max(spec.components, 1));
  return (spec.height + s - 1) / s;
}

bool RunImageSlices(Filters::Filter& rows, const SliceRunSpec& spec, ImageSliceRenderer* const* renderers,
                    UInt32 renderer_count, std::string* error, SliceRunStats* stats, Int64* rows_delivered) {
  const UInt32 tokens = spec.tokens >= 2 && (renderer_count >= 2 || spec.cache_block) ? 2 : 1;
  ZEL_VERIFY(SaneSpec(spec, renderer_count), "Bad Allocation");
  SliceRun run(rows, spec, renderers, error);
  if (tokens == 1) return run.RunSerial(stats, rows_delivered);
  // Every slice in flight holds a workspace and the renderer of the same
  // slot; a slot goes back to the free list when its slice is drawn.
  std::vector<std::unique_ptr<Workspace>> slots;
  for (UInt32 i = 0; i < tokens; ++i) {
    slots.push_back(std::make_unique<Workspace>());
    slots.back()->slot = i;
  }
  std::vector<UInt32> free_slots = {1, 0};
  // On the heap: a checker forgets a freed lock, not one on the stack that
  // a later call reuses for another role.
  struct Locks {
    std::mutex slot, read, convert;
  };
  const auto locks = std::make_unique<Locks>();
  std::mutex& slot_lock = locks->slot;
  std::mutex& read_lock = locks->read;
  std::mutex& convert_lock = locks->convert;
  auto input = [&](oneapi::tbb::flow_control& fc) -> Workspace* {
    Published();
    std::lock_guard<std::mutex> hold(read_lock);
    Workspace* w;
    {
      std::lock_guard<std::mutex> s(slot_lock);
      w = slots[free_slots.back()].get();
      free_slots.pop_back();
    }
    w->Take();
    if (!run.Read(*w)) {
      std::lock_guard<std::mutex> s(slot_lock);
      free_slots.push_back(w->slot);
      fc.stop();
      return nullptr;
    }
    w->Give();
    return w;
  };
  auto convert = [&](Workspace* w) {
    Published();
    std::lock_guard<std::mutex> hold(convert_lock);
    w->Take();
    run.Convert(*w);
    w->Give();
    return w;
  };
  auto levels = [&](Workspace* w) {
    Published();
    w->Take();
    run.Levels(*w);
    w->Give();
    return w;
  };
  auto render = [&](Workspace* w) {
    Published();
    w->Take();
    run.Render(*w);
    w->Give();
    std::lock_guard<std::mutex> s(slot_lock);
    free_slots.push_back(w->slot);
  };
  g_run_published.fetch_add(1, std::memory_order_release);
  using oneapi::tbb::filter_mode;
  oneapi::tbb::parallel_pipeline(
      static_cast<size_t>(tokens),
      oneapi::tbb::make_filter<void, Workspace*>(filter_mode::serial_in_order, RefTo(input)) &
          oneapi::tbb::make_filter<Workspace*, Workspace*>(filter_mode::serial_in_order, RefTo(convert)) &
          oneapi::tbb::make_filter<Workspace*, Workspace*>(
              run.SerialMip() ? filter_mode::serial_in_order : filter_mode::parallel, RefTo(levels)) &
          oneapi::tbb::make_filter<Workspace*, void>(filter_mode::parallel, RefTo(render)));
  // What the workers did is ordered before the caller goes on (oneTBB's
  // own join is invisible to a checker).
  std::lock_guard<std::mutex> hold_in(read_lock);
  std::lock_guard<std::mutex> hold_conv(convert_lock);
  std::lock_guard<std::mutex> hold_slots(slot_lock);
  for (const auto& w : slots) {
    w->Take();
    MergeStats(stats, w->stats);
  }
  if (rows_delivered) *rows_delivered = run.RowsDelivered();
  return !run.Aborted();
}

namespace {

// The render stage alone over held rows.
class HeldSliceRun {
 public:
  HeldSliceRun(const HeldImageLevels& levels, const SliceRunSpec& spec, ImageSliceRenderer* const* renderers,
               UInt32 renderer_count)
      : m_levels(levels), m_spec(spec), m_renderers(renderers), m_count(renderer_count) {
    m_slice_rows = SliceRowsOf(spec, spec.width * spec.components);
    m_margin = SliceMargin(spec.first_level);
    m_slices = (spec.height + m_slice_rows - 1) / m_slice_rows;
    m_bands.emplace(spec, m_slices, m_slice_rows);
    m_free = std::make_unique<std::atomic<UInt32>[]>(m_count);
    m_stats = std::make_unique<SliceStageStats[]>(m_count);
    for (UInt32 i = 0; i < m_count; ++i) m_free[i].store(1, std::memory_order_relaxed);
    m_record.width = static_cast<UInt32>(spec.width);
    m_record.height = static_cast<UInt32>(spec.height);
    m_record.color_components = static_cast<UInt32>(spec.components);
  }

  // Draws the next slice; false when none is left or the abort byte is set.
  bool Step() {
    // Every call, however it ends, is ordered before Join.
    struct Done {
      std::atomic<UInt32>& calls;
      ~Done() { calls.fetch_add(1, std::memory_order_release); }
    } done{m_calls};
    if (m_spec.abort && __atomic_load_n(m_spec.abort, __ATOMIC_ACQUIRE) != 0) {
      m_aborted.store(true, std::memory_order_relaxed);
      return false;
    }
    const Int64 k = m_next.fetch_add(1, std::memory_order_relaxed);
    if (k >= m_slices) return false;
    const UInt32 slot = ClaimRenderer();
    struct Release {
      std::atomic<UInt32>& flag;
      ~Release() { flag.store(1, std::memory_order_release); }
    } release{m_free[slot]};
    const StageTimer timer(m_stats[slot]);
    Render(k, *m_renderers[slot]);
    return true;
  }

  bool Aborted() const noexcept { return m_aborted.load(std::memory_order_relaxed); }
  // The render stage's time over every renderer (after Join).
  void Stats(SliceRunStats* out) const noexcept {
    if (!out) return;
    for (UInt32 i = 0; i < m_count; ++i) out->stage[kRenderStage].Merge(m_stats[i]);
  }
  // One renderer: the claiming loop on the calling thread until no slice
  // is left. False when the abort byte ended it.
  bool RunSerial(SliceRunStats* stats) {
    while (Step()) {
    }
    Stats(stats);
    return !Aborted();
  }
  // Orders what the workers drew before the caller goes on.
  void Join() const noexcept {
    (void)m_calls.load(std::memory_order_acquire);
    for (UInt32 i = 0; i < m_count; ++i) (void)m_free[i].load(std::memory_order_acquire);
  }

 private:
  // A free renderer, from the second on and wrapping to the first; there
  // are never more slices in flight than renderers.
  UInt32 ClaimRenderer() {
    for (UInt32 n = 0; n < m_count; ++n) {
      const UInt32 i = (n + 1) % m_count;
      UInt32 expected = 1;
      if (m_free[i].compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return i;
    }
    throw std::runtime_error("Abort image pipeline: ran out of slices (logic error: should never happen)");
  }

  void Render(Int64 k, ImageSliceRenderer& renderer) {
    const Int64 begin = k * m_slice_rows, end = std::min(m_spec.height, begin + m_slice_rows);
    const Int64 first0 = std::max<Int64>(0, begin - m_margin), end0 = std::min(m_spec.height, end + m_margin);
    const Int32 L = m_spec.first_level;
    ImageSlice s;
    // The rows of each held level that cover the slice and its margins; the
    // held rows are packed at their own strides.
    const auto describe = [&](Int32 level, UInt64 stride, ImageSliceLevel& out) {
      const ImageLevelView band = GetLevelBand(m_record, static_cast<UInt32>(level), Common::Matrix2D(),
                                               static_cast<double>(first0), static_cast<double>(end0));
      const Byte* rows = nullptr;
      UInt32 bytes = 0;
      m_levels.buffers.GetLevelBuffer(level, rows, bytes);
      DescribeLevel(m_spec, band.columns, band.rows, band.first_row, static_cast<Int64>(stride),
                    rows + UInt64{band.first_row} * stride, level, out);
    };
    describe(L, m_levels.first_stride, s.first);
    if (m_spec.two_levels && m_levels.buffers.next) describe(L + 1, m_levels.second_stride, s.second);
    s.level_fraction = m_spec.fraction;
    double q[8];
    Int32 edges[4];
    if (!m_bands->Band(k, begin, end, q, edges) || !s.first.Drawn()) return;
    renderer.RenderSlice(s, q, edges, m_spec.fraction);
  }

  const HeldImageLevels& m_levels;
  const SliceRunSpec& m_spec;
  ImageLevelRecord m_record;  // the level arithmetic of the held image
  ImageSliceRenderer* const* m_renderers;
  UInt32 m_count;
  Int64 m_slice_rows = 1, m_margin = 0, m_slices = 0;
  std::atomic<Int64> m_next{0};
  std::atomic<bool> m_aborted{false};
  std::atomic<UInt32> m_calls{0};
  std::optional<SliceBands> m_bands;
  std::unique_ptr<std::atomic<UInt32>[]> m_free;
  std::unique_ptr<SliceStageStats[]> m_stats;  // per renderer: one slice at a time each
};

}  // namespace

namespace {

// Whether a held level's buffer holds its rows: a stride of at least a row,
// and every row within the byte count (the last one needs its samples only).
bool HeldLevelFits(const SliceRunSpec& spec, Int32 level, const Byte* data, UInt32 bytes, UInt64 stride) noexcept {
  const UInt64 row = static_cast<UInt64>(CeilShift(spec.width, level) * spec.components);
  const UInt64 rows = static_cast<UInt64>(CeilShift(spec.height, level));
  return data != nullptr && stride >= row && (rows - 1) * stride + row <= bytes;
}

}  // namespace

bool RenderHeldImageSlices(const HeldImageLevels& levels, const SliceRunSpec& spec,
                           ImageSliceRenderer* const* renderers, UInt32 renderer_count, SliceRunStats* stats) {
  ZEL_VERIFY(SaneSpec(spec, renderer_count) && levels.buffers.base_level == spec.first_level &&
                 HeldLevelFits(spec, spec.first_level, levels.buffers.base, levels.buffers.base_bytes,
                               levels.first_stride) &&
                 (!spec.two_levels || !levels.buffers.next ||
                  HeldLevelFits(spec, spec.first_level + 1, levels.buffers.next, levels.buffers.next_bytes,
                                levels.second_stride)),
             "Bad Allocation");
  const UInt32 tokens = spec.tokens >= 2 && renderer_count >= 2 ? 2 : 1;
  HeldSliceRun run(levels, spec, renderers, tokens);
  if (tokens == 1) return run.RunSerial(stats);
  auto body = [&](oneapi::tbb::flow_control& fc) {
    Published();
    if (!run.Step()) fc.stop();
  };
  g_run_published.fetch_add(1, std::memory_order_release);
  oneapi::tbb::parallel_pipeline(
      static_cast<size_t>(tokens),
      oneapi::tbb::make_filter<void, void>(oneapi::tbb::filter_mode::parallel, RefTo(body)));
  run.Join();
  run.Stats(stats);
  return !run.Aborted();
}

}  // namespace PDF
}  // namespace zel
