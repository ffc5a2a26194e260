#include "CMS/LCMSLazyGrid.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace zel {
namespace CMS {

namespace {

// The innermost scope of this thread (null: the step is off).
thread_local LazyGridScope* t_scope = nullptr;

// Little CMS's default grids: 17 nodes a side for four input channels
// (CMYK), 33 for three (Lab); each node holds three 16-bit outputs (RGB),
// the first input varying slowest.
constexpr cmsUInt32Number kMaxInputs = 4;
constexpr cmsUInt32Number kOutputs = 3;
constexpr cmsUInt32Number kCMYKSide = 17;
constexpr cmsUInt32Number kLabSide = 33;

// Little CMS's rounding of a double to a 16-bit sample: add one half, clamp,
// then floor through the 16.16 fixed-point magic number (which rounds to
// the nearest 1/65536 before dropping the fraction).
cmsUInt16Number SaturateWord(double d) noexcept {
  d += 0.5;
  if (d <= 0) return 0;
  if (d >= 65535.0) return 0xffff;
  const double shifted = (d - 32767.0) + 68719476736.0 * 1.5;
  std::uint64_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  const std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  return static_cast<cmsUInt16Number>((low >> 16) + 32767);
}

// The input sample of node `i` of a side of `side` nodes.
cmsUInt16Number NodeSample(cmsUInt32Number i, cmsUInt32Number side) noexcept {
  return SaturateWord(static_cast<double>(i) * 65535.0 / static_cast<double>(side - 1));
}

// Little CMS's grid cell (lowest node) of a 16-bit input sample on a side
// of `side` nodes.
cmsUInt32Number CellOf(cmsUInt32Number sample, cmsUInt32Number side) noexcept {
  const cmsUInt32Number scaled = sample * (side - 1);
  const cmsUInt32Number low = (scaled + (scaled + 0x7fff) / 0xffff) >> 16;
  return low < side - 1 ? low : side - 1;
}

// CellOf for every sample, which rises with the sample: each run of equal
// cells is found by a binary search and filled at once.
void FillCellTable(unsigned char* table, cmsUInt32Number side) {
  cmsUInt32Number from = 0;
  for (cmsUInt32Number cell = 0; cell < side; ++cell) {
    // The first sample past this cell's run.
    cmsUInt32Number lo = from, hi = 65536;
    while (lo < hi) {
      const cmsUInt32Number mid = (lo + hi) / 2;
      if (CellOf(mid, side) > cell) hi = mid; else lo = mid + 1;
    }
    std::memset(table + from, static_cast<int>(cell), lo - from);
    from = lo;
  }
}

const unsigned char* CellTable(cmsUInt32Number side) {
  static unsigned char cmyk[65536], lab[65536];
  static std::once_flag cmyk_once, lab_once;
  if (side == kCMYKSide) {
    std::call_once(cmyk_once, [] { FillCellTable(cmyk, kCMYKSide); });
    return cmyk;
  }
  std::call_once(lab_once, [] { FillCellTable(lab, kLabSide); });
  return lab;
}

// What Little CMS sets up for a grid of `side` nodes along each input:
// node counts, the top node index and each input's stride in words, the
// last input varying fastest.
void SetGridShape(cmsInterpParams& params, cmsUInt32Number side) noexcept {
  for (cmsUInt32Number i = 0; i < params.nInputs; ++i) {
    params.nSamples[i] = side;
    params.Domain[i] = side - 1;
  }
  params.opta[0] = params.nOutputs;
  for (cmsUInt32Number i = 1; i < params.nInputs; ++i) params.opta[i] = params.opta[i - 1] * side;
}

}  // namespace

// The grid, the pipeline its nodes are sampled from and which nodes are
// filled. Nodes are filled under the mutex and published through the flag
// of their cell, so threads may share one transform.
struct LazyGrid {
  cmsPipeline* source = nullptr;
  // The interpolation of Little CMS's own grid of this shape, over `table`.
  cmsInterpParams params{};
  cmsUInt32Number inputs = 0;
  cmsUInt32Number side = 0;
  cmsUInt32Number nodes = 0;
  // One anonymous mapping holds the node table (three words a node), then
  // a byte per node (filled, guarded by the mutex), then a byte per cell
  // (all its nodes filled, read without the lock). The kernel hands out
  // zero pages on first touch, so a grid costs only the pages of the nodes
  // its colours need.
  void* mapping = nullptr;
  std::size_t mapping_bytes = 0;
  cmsUInt16Number* table = nullptr;
  unsigned char* filled = nullptr;
  unsigned char* ready = nullptr;
  const unsigned char* cells = nullptr;
  // Whether node 0 (white paper for CMYK) gets Little CMS's white fix-up.
  bool fix_white = false;
  std::mutex mutex;

  ~LazyGrid() {
    if (mapping) munmap(mapping, mapping_bytes);
    if (source) cmsPipelineFree(source);
  }

  // Takes ownership of `pipeline`, of `in` (3 or 4) inputs; false when
  // memory ran out.
  bool Init(cmsContext context, cmsPipeline* pipeline, cmsUInt32Number in, bool white) {
    source = pipeline;
    inputs = in;
    side = in == 4 ? kCMYKSide : kLabSide;
    nodes = side * side * side * (in == 4 ? side : 1);
    cells = CellTable(side);
    fix_white = white;
    // The interpolation routine depends on the shape alone; a grid of two
    // nodes a side yields it without the cost of a full one.
    cmsStage* shape = cmsStageAllocCLut16bit(context, 2, inputs, kOutputs, nullptr);
    if (!shape) return false;
    params = *static_cast<const _cmsStageCLutData*>(cmsStageData(shape))->Params;
    cmsStageFree(shape);
    SetGridShape(params, side);

    const std::size_t table_bytes = std::size_t{nodes} * kOutputs * sizeof(cmsUInt16Number);
    mapping_bytes = table_bytes + 2 * std::size_t{nodes};
    void* at = mmap(nullptr, mapping_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return false;
    mapping = at;
    table = static_cast<cmsUInt16Number*>(at);
    filled = static_cast<unsigned char*>(at) + table_bytes;
    ready = filled + nodes;
    params.Table = table;
    return true;
  }

  void Fill(cmsUInt32Number node) {
    cmsUInt32Number rest = node;
    cmsFloat32Number in[kMaxInputs];
    for (cmsUInt32Number t = inputs; t-- > 0;) {
      in[t] = static_cast<cmsFloat32Number>(NodeSample(rest % side, side) / 65535.0);
      rest /= side;
    }
    cmsFloat32Number out[kOutputs];
    cmsPipelineEvalFloat(in, out, source);
    cmsUInt16Number* entry = table + node * kOutputs;
    for (cmsUInt32Number t = 0; t < kOutputs; ++t) entry[t] = SaturateWord(out[t] * 65535.0);
    // The node of white input (all channels 0) is set to exact white unless
    // it already is, or one channel is so far off that the profile plainly
    // wants no white there.
    if (node == 0 && fix_white) {
      bool equal = true;
      for (cmsUInt32Number t = 0; t < kOutputs; ++t) {
        const int diff = static_cast<int>(entry[t]) - 0xffff;
        if (diff < -0xf000 || diff > 0xf000) break;
        if (diff != 0) {
          equal = false;
          break;
        }
      }
      if (!equal)
        for (cmsUInt32Number t = 0; t < kOutputs; ++t) entry[t] = 0xffff;
    }
  }

  // Fills the nodes of the cell `in` falls into. A cell is named by its
  // lowest node; once its nodes are all filled its flag is set, so a colour
  // in a ready cell costs one flag load.
  void Prepare(const cmsUInt16Number in[]) {
    cmsUInt32Number low[kMaxInputs];
    cmsUInt32Number cell = 0;
    for (cmsUInt32Number t = 0; t < inputs; ++t) {
      low[t] = cells[in[t]];
      cell = cell * side + low[t];
    }
    if (std::atomic_ref<unsigned char>(ready[cell]).load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::atomic_ref<unsigned char>(ready[cell]).load(std::memory_order_relaxed)) return;
    const cmsUInt32Number corners = 1u << inputs;
    for (cmsUInt32Number corner = 0; corner < corners; ++corner) {
      cmsUInt32Number node = 0;
      for (cmsUInt32Number t = 0; t < inputs; ++t) {
        const bool up = ((corner >> (inputs - 1 - t)) & 1) && low[t] < side - 1;
        node = node * side + low[t] + (up ? 1 : 0);
      }
      if (filled[node]) continue;
      Fill(node);
      filled[node] = true;
    }
    std::atomic_ref<unsigned char>(ready[cell]).store(1, std::memory_order_release);
  }
};

struct LazyGridScopeAccess {
  static void Record(LazyGridScope& scope, LazyGrid* grid) noexcept { scope.m_cmyk_bytes = grid; }
};

namespace {

void Evaluate(const cmsUInt16Number in[], cmsUInt16Number out[], const void* opaque) {
  auto* grid = static_cast<LazyGrid*>(const_cast<void*>(opaque));
  grid->Prepare(in);
  grid->params.Interpolation.Lerp16(in, out, &grid->params);
}

// A value taken modulo 2^32 as a signed 32-bit number: Little CMS's sums
// overflow for a profile whose neighbouring nodes lie far apart, and wrap.
inline std::int32_t Wrap(std::int64_t v) noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Little CMS's scaling of a sample times a top node index into 16.16 fixed
// point (so that the top sample lands exactly on the top node).
inline std::int32_t ToFixedDomain(std::int32_t a) noexcept {
  return Wrap(std::int64_t{a} + Wrap(std::int64_t{a} + 0x7fff) / 0xffff);
}

// One input of a colour on the CMYK grid: the table offset of its cell's
// lower node, the offset to the upper one (none at the top sample) and the
// 16-bit fraction between them.
struct GridAxis {
  std::uint32_t low, step, rest;
};

template <std::uint32_t kStride>
inline GridAxis AxisOf(cmsUInt16Number sample) noexcept {
  // ToFixedDomain on a value that is never negative.
  const std::uint32_t scaled = std::uint32_t{sample} * (kCMYKSide - 1);
  const std::uint32_t fixed = scaled + (scaled + 0x7fff) / 0xffff;
  return {kStride * (fixed >> 16), sample == 0xffff ? 0u : kStride, fixed & 0xffff};
}

constexpr std::uint32_t kStride3 = kOutputs, kStride2 = kStride3 * kCMYKSide;
constexpr std::uint32_t kStride1 = kStride2 * kCMYKSide, kStride0 = kStride1 * kCMYKSide;

// Whether the nodes of the cell of a colour with these axes are filled (the
// cell's lower node is its name).
inline bool CellReady(const LazyGrid& grid, const GridAxis& a0, const GridAxis& x, const GridAxis& y,
                      const GridAxis& z) noexcept {
  return std::atomic_ref<unsigned char>(grid.ready[(a0.low + x.low + y.low + z.low) / kOutputs])
      .load(std::memory_order_acquire);
}

// The CMYK grid's interpolation, with the arithmetic of Little CMS's own
// four-input routine: a tetrahedral interpolation over the last three
// inputs (magenta, yellow, black) in the two planes of the first input
// (cyan) around the colour, then a linear one between the planes. Little
// CMS picks the tetrahedron per output channel and reads the table through
// a loop over any number of outputs; here it is picked once and the three
// outputs are taken together. Products and sums wrap at 32 bits as they do
// there. The first input varies slowest in the table, the last fastest.
// The nodes of the colour's cell must be filled.
inline void InterpolateCMYK(const LazyGrid& grid, const GridAxis& a0, const GridAxis& x, const GridAxis& y,
                            const GridAxis& z, cmsUInt16Number out[]) noexcept {
  const std::uint32_t corner0 = x.low + y.low + z.low;

  // The tetrahedron's corners: from the cell's lower node one step along
  // each axis in turn, the axis of the largest fraction first (ties taken
  // in Little CMS's order).
  const GridAxis* first;
  const GridAxis* second;
  const GridAxis* third;
  if (x.rest >= y.rest && y.rest >= z.rest) {
    first = &x, second = &y, third = &z;
  } else if (x.rest >= z.rest && z.rest >= y.rest) {
    first = &x, second = &z, third = &y;
  } else if (z.rest >= x.rest && x.rest >= y.rest) {
    first = &z, second = &x, third = &y;
  } else if (y.rest >= x.rest && x.rest >= z.rest) {
    first = &y, second = &x, third = &z;
  } else if (y.rest >= z.rest && z.rest >= x.rest) {
    first = &y, second = &z, third = &x;
  } else {
    first = &z, second = &y, third = &x;
  }
  const std::uint32_t corner1 = corner0 + first->step;
  const std::uint32_t corner2 = corner1 + second->step;
  const std::uint32_t corner3 = corner2 + third->step;
  const std::uint32_t r1 = first->rest, r2 = second->rest, r3 = third->rest;

  const auto plane_value = [&](const cmsUInt16Number* t) -> std::uint32_t {
    const std::int32_t c0 = t[corner0], c1 = t[corner1], c2 = t[corner2], c3 = t[corner3];
    const std::uint32_t sum = static_cast<std::uint32_t>(c1 - c0) * r1 + static_cast<std::uint32_t>(c2 - c1) * r2 +
                              static_cast<std::uint32_t>(c3 - c2) * r3;
    const std::int32_t rest = ToFixedDomain(Wrap(sum));
    return static_cast<cmsUInt16Number>(c0 + (Wrap(std::int64_t{rest} + 0x8000) >> 16));
  };
  const cmsUInt16Number* lower = grid.table + a0.low;
  const cmsUInt16Number* upper = lower + a0.step;
  for (std::uint32_t o = 0; o < kOutputs; ++o) {
    const std::uint32_t lo = plane_value(lower + o), hi = plane_value(upper + o);
    out[o] = static_cast<cmsUInt16Number>((((hi - lo) * a0.rest + 0x8000) >> 16) + lo);
  }
}

void EvaluateCMYK(const cmsUInt16Number in[], cmsUInt16Number out[], const void* opaque) {
  auto* grid = static_cast<LazyGrid*>(const_cast<void*>(opaque));
  const GridAxis a0 = AxisOf<kStride0>(in[0]), x = AxisOf<kStride1>(in[1]);
  const GridAxis y = AxisOf<kStride2>(in[2]), z = AxisOf<kStride3>(in[3]);
  if (!CellReady(*grid, a0, x, y, z)) grid->Prepare(in);
  InterpolateCMYK(*grid, a0, x, y, z, out);
}

// Little CMS's widening of a byte sample to 16 bits (255 to 65535) and its
// rounding of a 16-bit sample to the nearest byte.
inline cmsUInt16Number WordOfByte(unsigned char b) noexcept { return static_cast<cmsUInt16Number>(b * 257u); }
inline unsigned char ByteOfWord(std::uint32_t w) noexcept {
  return static_cast<unsigned char>((w * 65281u + 8388608u) >> 24);
}

// The axes of each channel's 256 byte samples.
struct ByteAxes {
  GridAxis axis[4][256];
  ByteAxes() noexcept {
    for (std::uint32_t b = 0; b < 256; ++b) {
      const cmsUInt16Number w = WordOfByte(static_cast<unsigned char>(b));
      axis[0][b] = AxisOf<kStride0>(w);
      axis[1][b] = AxisOf<kStride1>(w);
      axis[2][b] = AxisOf<kStride2>(w);
      axis[3][b] = AxisOf<kStride3>(w);
    }
  }
};

const ByteAxes& AxesOfBytes() {
  static const ByteAxes axes;
  return axes;
}

void FreeGrid(cmsContext, void* opaque) { delete static_cast<LazyGrid*>(opaque); }

void* DuplicateGrid(cmsContext context, const void* opaque) {
  const auto* from = static_cast<const LazyGrid*>(opaque);
  cmsPipeline* source = cmsPipelineDup(from->source);
  if (!source) return nullptr;
  auto* copy = new (std::nothrow) LazyGrid;
  if (!copy) {
    cmsPipelineFree(source);
    return nullptr;
  }
  if (!copy->Init(context, source, from->inputs, from->fix_white)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// Flags that ask Little CMS for another grid or for extra stages.
constexpr cmsUInt32Number kOtherGridFlags = cmsFLAGS_FORCE_CLUT | cmsFLAGS_CLUT_POST_LINEARIZATION |
                                            cmsFLAGS_CLUT_PRE_LINEARIZATION | cmsFLAGS_HIGHRESPRECALC |
                                            cmsFLAGS_LOWRESPRECALC | cmsFLAGS_GAMUTCHECK |
                                            cmsFLAGS_SOFTPROOFING | cmsFLAGS_NULLTRANSFORM | 0x00FF0000u;

cmsBool Optimize(cmsPipeline** lut, cmsUInt32Number, cmsUInt32Number* input_format,
                 cmsUInt32Number* output_format, cmsUInt32Number* flags) {
  if (!t_scope || !lut || !*lut) return FALSE;
  if (T_FLOAT(*input_format) || T_FLOAT(*output_format)) return FALSE;
  // Only sources whose transforms Little CMS itself always resamples into
  // a grid: CMYK, and Lab (its other steps take curve, matrix or RGB input).
  const cmsUInt32Number space = T_COLORSPACE(*input_format);
  if ((space != PT_CMYK && space != PT_Lab) || T_COLORSPACE(*output_format) != PT_RGB) return FALSE;
  const cmsUInt32Number inputs = space == PT_CMYK ? 4 : 3;
  if (*flags & kOtherGridFlags) return FALSE;
  cmsPipeline* source = *lut;
  if (cmsPipelineInputChannels(source) != inputs || cmsPipelineOutputChannels(source) != kOutputs) return FALSE;
  if (cmsPipelineStageCount(source) == 0) return FALSE;
  for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(source); stage; stage = cmsStageNext(stage))
    if (cmsStageType(stage) == cmsSigNamedColorElemType) return FALSE;

  const cmsContext context = cmsGetPipelineContextID(source);
  // The pipeline handed back holds a small grid of the right shape; the
  // evaluator set below never reads it.
  cmsPipeline* shell = cmsPipelineAlloc(context, inputs, kOutputs);
  if (!shell) return FALSE;
  cmsStage* placeholder = cmsStageAllocCLut16bit(context, 2, inputs, kOutputs, nullptr);
  if (!placeholder || !cmsPipelineInsertStage(shell, cmsAT_END, placeholder)) {
    if (placeholder) cmsStageFree(placeholder);
    cmsPipelineFree(shell);
    return FALSE;
  }
  auto* grid = new (std::nothrow) LazyGrid;
  if (!grid) {
    cmsPipelineFree(shell);
    return FALSE;
  }
  // Little CMS mends white only on a grid node: CMYK paper (all zeros) is
  // node 0, Lab white (a and b at 0x8080) lies between nodes.
  const bool white = space == PT_CMYK && !(*flags & cmsFLAGS_NOWHITEONWHITEFIXUP);
  if (!grid->Init(context, source, inputs, white)) {
    grid->source = nullptr;  // still owned by the caller
    delete grid;
    cmsPipelineFree(shell);
    return FALSE;
  }
  _cmsPipelineSetOptimizationParameters(shell, inputs == 4 ? EvaluateCMYK : Evaluate, grid, FreeGrid, DuplicateGrid);
  *lut = shell;
  if (inputs == 4 && *input_format == TYPE_CMYK_8 && *output_format == TYPE_RGB_8)
    LazyGridScopeAccess::Record(*t_scope, grid);
  return TRUE;
}

cmsPluginOptimization g_plugin = {
    {cmsPluginMagicNumber, 2000, cmsPluginOptimizationSig, nullptr},
    Optimize,
};

}  // namespace

void ConvertCMYKBytes(LazyGrid& grid, const unsigned char* in, unsigned char* out, unsigned pixels) {
  const ByteAxes& axes = AxesOfBytes();
  // A pixel like the one before it takes that one's result.
  std::uint32_t last = 0;
  unsigned char last_out[kOutputs] = {};
  bool have_last = false;
  for (unsigned p = 0; p < pixels; ++p, in += 4, out += kOutputs) {
    std::uint32_t word;
    std::memcpy(&word, in, sizeof word);
    if (have_last && word == last) {
      out[0] = last_out[0], out[1] = last_out[1], out[2] = last_out[2];
      continue;
    }
    const GridAxis& a0 = axes.axis[0][in[0]];
    const GridAxis& x = axes.axis[1][in[1]];
    const GridAxis& y = axes.axis[2][in[2]];
    const GridAxis& z = axes.axis[3][in[3]];
    if (!CellReady(grid, a0, x, y, z)) {
      const cmsUInt16Number wide[4] = {WordOfByte(in[0]), WordOfByte(in[1]), WordOfByte(in[2]), WordOfByte(in[3])};
      grid.Prepare(wide);
    }
    cmsUInt16Number result[kOutputs];
    InterpolateCMYK(grid, a0, x, y, z, result);
    for (std::uint32_t o = 0; o < kOutputs; ++o) out[o] = last_out[o] = ByteOfWord(result[o]);
    last = word;
    have_last = true;
  }
}

bool RegisterLazyGridStep() {
  static const bool registered = cmsPlugin(&g_plugin) != 0;
  return registered;
}

LazyGridScope::LazyGridScope() noexcept : m_previous(t_scope) { t_scope = this; }
LazyGridScope::~LazyGridScope() { t_scope = m_previous; }

}  // namespace CMS
}  // namespace zel
