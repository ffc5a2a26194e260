// What the render-through-clip drivers read and write of a page render: the
// main scan converter and the clip stack, the scanlines and span buffer
// every fill reuses, the pixel format with its plate state and its two
// renderers, the current colour, the abort byte, and the flattener's
// element verdicts. The page render context holds one of these.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "PDF/Render/ClipStack.h"
#include "PDF/Render/Scanline/PixFmt.h"
#include "PDF/Render/Scanline/Renderers.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace PDF {

struct ClipRenderContext {
  ClipRenderContext() = default;
  ClipRenderContext(const ClipRenderContext&) = delete;
  ClipRenderContext& operator=(const ClipRenderContext&) = delete;

  // Binds the pixel format and both renderers to a buffer of `channels`
  // colour channels (3 BGRA, 4 CMYKA) and resets the clip stack to the
  // buffer's rectangle.
  void Attach(AGG::RenderingBuffer* rbuf, UInt32 channels);

  AGG::ScanlineRasterizer ras;
  ClipStack clip;
  AGG::Scanline scanline;
  AGG::ScanlineBin scanline_bin;
  AGG::SpanAllocator span_allocator;
  PixFmt pixf;
  AGG::RendererBase renderer;
  AGG::RendererMultiClip renderer_multi;
  bool multi_clip = false;
  const Byte* abort_flag = nullptr;
  Byte render_color[kColorRecordBytes] = {};
  ColorPt color_scratch;
  bool antialias = true;

  // The flattener's element analysis: the verdict of each element by its z
  // id, the elements each one was painted over, and the clip-analysis mode.
  Int32 z_id = -1;
  std::vector<signed char> element_state;
  std::map<Int32, std::set<Int32>> element_below;
  bool clip_analysis = false;
  double clip_analysis_threshold = 0;
};

// Marks element z with `verdict` after marking -7 (painted over) down the
// chain of the elements beneath it; an element with a negative verdict
// keeps it. Only smaller z ids are followed, so the marking always ends.
void MarkElementVerdict(ClipRenderContext& ctx, Int32 z, signed char verdict);

}  // namespace PDF
}  // namespace zel
