#include "CMS/LCMSLazyGrid.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace zel {
namespace CMS {

namespace {

// Little CMS's grid for four input channels: 17 nodes a side, each node
// holding three 16-bit outputs, the first input varying slowest.
constexpr cmsUInt32Number kInputs = 4;
constexpr cmsUInt32Number kOutputs = 3;
constexpr cmsUInt32Number kSide = 17;
constexpr cmsUInt32Number kNodes = kSide * kSide * kSide * kSide;

thread_local bool t_enabled = false;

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

// Little CMS's grid cell (lowest node) of a 16-bit input sample.
cmsUInt32Number CellOf(cmsUInt32Number sample) noexcept {
  const cmsUInt32Number scaled = sample * (kSide - 1);
  const cmsUInt32Number low = (scaled + (scaled + 0x7fff) / 0xffff) >> 16;
  return low < kSide - 1 ? low : kSide - 1;
}

// CellOf for every sample, which rises with the sample: each run of equal
// cells is found by a binary search and filled at once.
const unsigned char* CellTable() {
  static unsigned char table[65536];
  static std::once_flag once;
  std::call_once(once, [] {
    cmsUInt32Number from = 0;
    for (cmsUInt32Number cell = 0; cell < kSide; ++cell) {
      // The first sample past this cell's run.
      cmsUInt32Number lo = from, hi = 65536;
      while (lo < hi) {
        const cmsUInt32Number mid = (lo + hi) / 2;
        if (CellOf(mid) > cell) hi = mid; else lo = mid + 1;
      }
      std::memset(table + from, static_cast<int>(cell), lo - from);
      from = lo;
    }
  });
  return table;
}

// The grid, the pipeline its nodes are sampled from and which nodes are
// filled. Nodes are filled under the mutex and published through the flag
// of their cell, so threads may share one transform.
struct LazyGrid {
  cmsPipeline* source = nullptr;
  cmsStage* grid = nullptr;
  const _cmsStageCLutData* data = nullptr;
  // Per node: filled (guarded by the mutex); per cell: all its nodes filled.
  std::unique_ptr<bool[]> filled;
  std::unique_ptr<std::atomic<unsigned char>[]> ready;
  const unsigned char* cells = CellTable();
  bool fix_white = false;
  std::mutex mutex;

  ~LazyGrid() {
    if (grid) cmsStageFree(grid);
    if (source) cmsPipelineFree(source);
  }

  // Takes ownership of `pipeline`; false when memory ran out.
  bool Init(cmsContext context, cmsPipeline* pipeline, bool white) {
    source = pipeline;
    fix_white = white;
    grid = cmsStageAllocCLut16bit(context, kSide, kInputs, kOutputs, nullptr);
    if (!grid) return false;
    data = static_cast<const _cmsStageCLutData*>(cmsStageData(grid));
    filled.reset(new (std::nothrow) bool[kNodes]());
    ready.reset(new (std::nothrow) std::atomic<unsigned char>[kNodes]);
    if (!filled || !ready) return false;
    for (cmsUInt32Number i = 0; i < kNodes; ++i) ready[i].store(0, std::memory_order_relaxed);
    return true;
  }

  void Fill(cmsUInt32Number node) {
    cmsUInt32Number rest = node;
    cmsFloat32Number in[kInputs];
    for (cmsUInt32Number t = kInputs; t-- > 0;) {
      in[t] = static_cast<cmsFloat32Number>(NodeSample(rest % kSide, kSide) / 65535.0);
      rest /= kSide;
    }
    cmsFloat32Number out[kOutputs];
    cmsPipelineEvalFloat(in, out, source);
    cmsUInt16Number* entry = data->Tab.T + node * kOutputs;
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
    const cmsUInt32Number low[kInputs] = {cells[in[0]], cells[in[1]], cells[in[2]], cells[in[3]]};
    const cmsUInt32Number cell = ((low[0] * kSide + low[1]) * kSide + low[2]) * kSide + low[3];
    if (ready[cell].load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (ready[cell].load(std::memory_order_relaxed)) return;
    for (cmsUInt32Number corner = 0; corner < 16; ++corner) {
      cmsUInt32Number node = 0;
      for (cmsUInt32Number t = 0; t < kInputs; ++t) {
        const bool up = ((corner >> (kInputs - 1 - t)) & 1) && low[t] < kSide - 1;
        node = node * kSide + low[t] + (up ? 1 : 0);
      }
      if (filled[node]) continue;
      Fill(node);
      filled[node] = true;
    }
    ready[cell].store(1, std::memory_order_release);
  }
};

void Evaluate(const cmsUInt16Number in[], cmsUInt16Number out[], const void* opaque) {
  auto* grid = static_cast<LazyGrid*>(const_cast<void*>(opaque));
  grid->Prepare(in);
  grid->data->Params->Interpolation.Lerp16(in, out, grid->data->Params);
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
  if (!copy->Init(context, source, from->fix_white)) {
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
  if (!t_enabled || !lut || !*lut) return FALSE;
  if (T_FLOAT(*input_format) || T_FLOAT(*output_format)) return FALSE;
  if (T_COLORSPACE(*input_format) != PT_CMYK || T_COLORSPACE(*output_format) != PT_RGB) return FALSE;
  if (*flags & kOtherGridFlags) return FALSE;
  cmsPipeline* source = *lut;
  if (cmsPipelineInputChannels(source) != kInputs || cmsPipelineOutputChannels(source) != kOutputs) return FALSE;
  if (cmsPipelineStageCount(source) == 0) return FALSE;
  for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(source); stage; stage = cmsStageNext(stage))
    if (cmsStageType(stage) == cmsSigNamedColorElemType) return FALSE;

  const cmsContext context = cmsGetPipelineContextID(source);
  // The pipeline handed back holds a small grid of the right shape; the
  // evaluator set below never reads it.
  cmsPipeline* shell = cmsPipelineAlloc(context, kInputs, kOutputs);
  if (!shell) return FALSE;
  cmsStage* placeholder = cmsStageAllocCLut16bit(context, 2, kInputs, kOutputs, nullptr);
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
  if (!grid->Init(context, source, !(*flags & cmsFLAGS_NOWHITEONWHITEFIXUP))) {
    grid->source = nullptr;  // still owned by the caller
    delete grid;
    cmsPipelineFree(shell);
    return FALSE;
  }
  _cmsPipelineSetOptimizationParameters(shell, Evaluate, grid, FreeGrid, DuplicateGrid);
  *lut = shell;
  return TRUE;
}

cmsPluginOptimization g_plugin = {
    {cmsPluginMagicNumber, 2000, cmsPluginOptimizationSig, nullptr},
    Optimize,
};

}  // namespace

bool RegisterLazyGridStep() {
  static const bool registered = cmsPlugin(&g_plugin) != 0;
  return registered;
}

LazyGridScope::LazyGridScope() noexcept : m_previous(t_enabled) { t_enabled = true; }
LazyGridScope::~LazyGridScope() { t_enabled = m_previous; }

}  // namespace CMS
}  // namespace zel
