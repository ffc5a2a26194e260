#include "PDF/Render/PDFDraw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/HintBitWriter.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementReader.h"
#include "PDF/HybridReader.h"
#include "PDF/Render/BitmapConverter.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PageRenderIterator.h"
#include "PDF/Render/RastBegin.h"
#include "PDF/Render/RasterOutput.h"
#include "PDF/Render/RowPacking.h"
#include "PDF/Render/Scanline/RasterRoutines.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

bool HasArea(const Common::Rect& r) { return r.Width() != 0 && r.Height() != 0; }

// floor(v) as a 32-bit integer, saturating at the range ends.
Int32 FloorToInt(double v) { return SDF::SaturateToInt32(std::floor(v)); }
// Every pixel of a B, G, R, A bitmap outside `r` becomes `bgra`.
void PaintAround(Byte* buffer, Int32 w, Int32 h, Int64 stride, const ConversionRegion& r, const Byte bgra[4]) {
  const Int32 x0 = std::clamp(r.x, 0, w), x1 = std::clamp(r.x + r.width, x0, w);
  const Int32 y0 = std::clamp(r.y, 0, h), y1 = std::clamp(r.y + r.height, y0, h);
  const auto fill = [&](Byte* row, Int32 from, Int32 to) {
    for (Int32 x = from; x < to; ++x) std::memcpy(row + Int64{4} * x, bgra, 4);
  };
  for (Int32 y = 0; y < h; ++y) {
    Byte* row = buffer + y * stride;
    if (y < y0 || y >= y1) {
      fill(row, 0, w);
    } else {
      fill(row, 0, x0);
      fill(row, x1, w);
    }
  }
}

// The pixels a page extent of `v` device units touches: a part pixel at
// the far edge counts (so that the page's last strip is not cut off), but
// not a rounding-noise sliver of a thousandth.
Int32 PagePixels(double v) { return SDF::SaturateToInt32(std::ceil(v - 0.001)); }

// |v| rounded to an integer, held to 32 bits.
UInt32 RoundedMagnitude(double v) {
  const double r = std::round(std::fabs(v));
  if (!(r == r)) return 0;
  return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(r);
}

// A little-endian 16-bit header field of BMP files.
void Write16(Filters::FilterWriter& w, UInt32 v) {
  const Byte b[2] = {static_cast<Byte>(v), static_cast<Byte>(v >> 8)};
  w.WriteBuffer(b, 2);
}

constexpr UInt32 kBmpHeaderSize = 54;

}  // namespace

PDFDraw::PDFDraw(double dpi) noexcept : m_dpi(dpi) {}

PDFDraw::PDFDraw(bool caching_off, double dpi) noexcept
    : m_caching_off(caching_off), m_hybrid_in_use(!caching_off), m_dpi(dpi) {}

IPDFElementReader& PDFDraw::GetReader() {
  // The rasterizer front's reader, of the kind in use.
  Rasterizer();
  if (m_rasterizer->ReaderIsPlain() == m_hybrid_in_use) m_rasterizer->ReplaceReader(!m_hybrid_in_use);
  return m_rasterizer->Reader();
}

void PDFDraw::ReplaceReader(bool hybrid) {
  m_hybrid_in_use = hybrid;
  Rasterizer();
  m_rasterizer->ReplaceReader(!hybrid);
}

PDFDraw::ExportReaderGuard::ExportReaderGuard(PDFDraw& draw) : m_draw(draw), m_was_hybrid(draw.m_hybrid_in_use) {
  if (!m_was_hybrid) m_draw.ReplaceReader(true);
}

PDFDraw::ExportReaderGuard::~ExportReaderGuard() {
  if (m_draw.m_hybrid_in_use != m_was_hybrid) {
    try {
      m_draw.ReplaceReader(m_was_hybrid);
    } catch (...) {
      // Out of memory making the reader: the next walk makes it.
      m_draw.m_hybrid_in_use = m_was_hybrid;
    }
  }
}

PDFDraw::PageReader::PageReader(PDFDraw& draw) : m_flag(draw.m_reader_busy), m_was(draw.m_reader_busy) {
  if (m_was) {
    m_own = std::make_unique<ElementReader>();
    m_reader = m_own.get();
  } else {
    m_reader = &draw.GetReader();
  }
  m_flag = true;
}

PDFDraw::PageReader::~PageReader() { m_flag = m_was; }

PDFDraw::~PDFDraw() { FreeBuffer(); }

BuiltInRasterizer& PDFDraw::Rasterizer() {
  if (!m_rasterizer) {
    m_rasterizer = std::make_unique<PDFRasterizer>(!m_hybrid_in_use);
    // A draw simulates overprint only when asked to.
    m_rasterizer->BuiltIn().SetOverprintMode(0);
  }
  return m_rasterizer->BuiltIn();
}

PageRenderContext& PDFDraw::Context() { return Rasterizer().Context(); }

void PDFDraw::HideAnnotation(SDF::Obj* annot) { Rasterizer().HideAnnotation(annot); }
void PDFDraw::ShowAnnotation(SDF::Obj* annot) { Rasterizer().ShowAnnotation(annot); }
void PDFDraw::SetAnnotationState(SDF::Obj* annot, Int32 state) { Rasterizer().SetAnnotationState(annot, state); }

void PDFDraw::SetErrorCallback(RenderErrorCallback callback, void* data) {
  Rasterizer().SetErrorCallback(callback, data);
}

void PDFDraw::ReportError(const char* text) {
  BuiltInRasterizer& r = Rasterizer();
  if (RenderErrorCallback callback = r.GetErrorCallback()) callback(text, r.GetErrorData());
}

void PDFDraw::SetOverprint(Int32 mode) { Rasterizer().SetOverprintMode(mode); }

void PDFDraw::SetBackgroundColor(Byte r, Byte g, Byte b) {
  BuiltInRasterizer& rasterizer = Rasterizer();
  const Byte bgra[4] = {b, g, r, rasterizer.GetBackgroundColor()[3]};
  rasterizer.SetBackgroundColor(bgra);
}

void PDFDraw::SetCheckerboard(bool on, Int32 x, Int32 y) {
  BuiltInRasterizer& r = Rasterizer();
  r.SetCheckerboardPaper(on);
  r.SetCheckerboardOrigin(x, y);
}

void PDFDraw::SetDrawAnnotations(bool on) { Rasterizer().SetDrawAnnotations(on); }
void PDFDraw::SetPrintMode(bool on) { Rasterizer().SetPrintMode(on); }
void PDFDraw::SetHighlightFields(bool on) { Rasterizer().SetHighlightFields(on); }
void PDFDraw::SetDrawDropDownArrows(bool on) { Rasterizer().SetFieldMarkerFlag(on); }
void PDFDraw::SetLinkAppearance(bool on) { Rasterizer().SetLinkAppearance(on); }
void PDFDraw::SetFieldColors(const ColorPt& field, const ColorPt& signature, const ColorPt& required) {
  Rasterizer().SetFieldColors(field, signature, required);
}
void PDFDraw::SetOCContext(OCG::Context* context) { Rasterizer().SetOCContext(context); }
void PDFDraw::SetOutputFileName(const std::string& name) { Rasterizer().SetOutputFileName(name); }

void PDFDraw::SetAntiAliasing(bool on) { Rasterizer().SetAntiAliasing(on); }
void PDFDraw::SetGamma(double g) { Rasterizer().SetGamma(g); }
void PDFDraw::SetThinLineScale(double scale) { Rasterizer().SetThinLineScale(scale); }
void PDFDraw::SetImageSmoothing(bool on, bool high_quality) { Rasterizer().SetImageSmoothing(on, high_quality); }
bool PDFDraw::SetRasterizerOption(const std::string& name, const std::string& value) {
  return Context().SetRasterizerOption(name, value);
}

void PDFDraw::SetPostProcessMode(Int32 mode, double p1, double p2, double p3) {
  BuiltInRasterizer& r = Rasterizer();
  r.SetPostProcessMode(mode);
  r.SetPostProcessParams(p1, p2, p3);
}

void PDFDraw::SetColorMap(const UInt32* entries, UInt32 count) { Rasterizer().ColorMap(entries, count); }
void PDFDraw::ColorRamp(UInt32 a, UInt32 b) { Rasterizer().ColorRamp(a, b); }
ColorPt PDFDraw::PostProcess(const ColorPt& color) { return Rasterizer().PostProcess(color); }

namespace {

// x * y / 255 rounded, the product of the gray and background formulas.
inline UInt32 T(UInt32 v) noexcept { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// The row bytes of a buffer kind.
Int64 KindStride(Int32 kind, Int32 w) {
  switch (kind) {
    case PDFDraw::e_rgb:
    case PDFDraw::e_bgr: return (Int64{w} * 3 + 3) & ~Int64{3};
    case PDFDraw::e_gray: return (Int64{w} + 3) & ~Int64{3};
    case PDFDraw::e_gray_alpha: return (Int64{w} * 2 + 3) & ~Int64{3};
    default: return Int64{w} * 4;
  }
}

}  // namespace

void PDFDraw::DrawPage(const Page& page, Int32 kind, bool premultiply, bool composite, bool opaque) {
  ZEL_VERIFY(kind >= e_rgba && kind <= e_cmyk, "Unsupported buffer kind");
  const Common::Matrix2D m = CalcDevMtx(page);
  const Int32 w = m_out_width, h = m_out_height;
  // The page is drawn as BGRA rows of 4 x width bytes (CMYK: CMYKA rows of
  // 5 x width rounded up to 4) and converted in place.
  const bool cmyk = kind == e_cmyk;
  const Int64 stride = cmyk ? CMYKAStride(w) : Int64{w} * 4;
  m_needed_size = static_cast<UInt64>(stride) * static_cast<UInt64>(h);
  if (!AllocBuffer()) throw Common::Exception("buf", __LINE__, "PDF/Render/PDFDraw.cpp", "DrawPage",
                                              "unable to allocate render buffer");
  // The background: opaque unless the page is transparent, the kind keeps
  // alpha and the caller did not ask for opaque. It is kept premultiplied
  // while drawing.
  // A buffer kept from the last page may be known clear too.
  const bool zeroed = m_buffer_zero;
  m_buffer_zero = false;
  m_paper_deferred = false;
  const bool keeps_alpha = kind == e_rgba || kind == e_bgra || kind == e_gray_alpha;
  const bool see_through = m_transparent && keeps_alpha && !opaque;
  const UInt32 alpha = see_through ? m_bg_alpha : 255;
  BuiltInRasterizer& rasterizer = Rasterizer();
  PageRenderContext& ctx = rasterizer.Context();
  // The paper colour is the rasterizer's, with the alpha of this draw.
  const Byte* paper_bgra = rasterizer.GetBackgroundColor();
  const Byte paper_rgb[3] = {paper_bgra[2], paper_bgra[1], paper_bgra[0]};
  {
    const Byte with_alpha[4] = {paper_bgra[0], paper_bgra[1], paper_bgra[2], static_cast<Byte>(alpha)};
    rasterizer.SetBackgroundColor(with_alpha);
  }
  // The BGRA paper pixel, premultiplied, for laying a page drawn onto a
  // cleared buffer.
  Byte bg[4] = {paper_rgb[2], paper_rgb[1], paper_rgb[0], static_cast<Byte>(alpha)};
  if (alpha != 255)
    for (int i = 0; i < 3; ++i) bg[i] = static_cast<Byte>(T(UInt32{bg[i]} * alpha));
  const Int32 bpp = cmyk ? 5 : 4;
  const bool checkerboard = rasterizer.GetCheckerboardPaper();
  const Int32 checker_x = rasterizer.GetCheckerboardX(), checker_y = rasterizer.GetCheckerboardY();
  // The paper goes into the buffer only where the page is drawn onto it
  // (or not drawn at all); the plain road starts from a cleared buffer.
  bool paper_laid = false;
  const auto lay_paper = [&] {
    paper_laid = true;
    if (cmyk) {
      // The background's inks, opaque (white paper: no ink).
      FillCMYKABackground(mp_buffer, w, h, stride, paper_rgb);
    } else {
      // Kept premultiplied while drawing.
      const Byte rgba[4] = {paper_rgb[0], paper_rgb[1], paper_rgb[2], static_cast<Byte>(alpha)};
      FillBGRABackground(mp_buffer, w, h, stride, rgba, see_through, true, false);
    }
    if (checkerboard && !cmyk) {
      for (Int32 y = 0; y < h; ++y) {
        Byte* row = mp_buffer + y * stride;
        for (Int32 x = 0; x < w; ++x) {
          const Byte g = CheckerGray(x, y, checker_x, checker_y);
          row[4 * Int64{x}] = row[4 * Int64{x} + 1] = row[4 * Int64{x} + 2] = g;
          row[4 * Int64{x} + 3] = 255;
        }
      }
    }
  };
  (void)composite;  // drawing always composites onto the prepared background

  // Drawn onto a cleared buffer, the paper not laid under it yet; with
  // `defer` the encoder lays it as it takes the rows.
  bool plain = false;
  bool defer = false;
  try {
    if (!page.IsValid())
      throw Common::Exception("doc", __LINE__, "PDF/ElementReaderImpl", "Begin", "The page is not valid");
    rasterizer.SetPageBox(m_box_kind);
    RasterRequest request;
    request.buffer = mp_buffer;
    request.width = w;
    request.height = h;
    request.stride = static_cast<Int32>(stride);
    request.components = bpp;
    request.device = m;
    request.clip = m_clip ? &*m_clip : nullptr;
    request.abort = m_abort;
    request.resolution = m_effective_dpi > 0 ? m_effective_dpi : -1;
    request.fill_edge_pixels = true;
    request.target = [&](const RastSetup& setup) {
      RasterTarget t;
      // CMYK output, simulated overprint, a checkerboard and a raster file
      // go through a page buffer of the render components, composited onto
      // the background at the end.
      const bool general = cmyk || setup.overprint || checkerboard || !rasterizer.GetOutputFileName().empty();
      if (!general) {
        // The plain road draws onto a transparent buffer and lays it on the
        // paper at the end: the paper is no backdrop of the page's blending.
        if (!zeroed) std::memset(mp_buffer, 0, static_cast<size_t>(stride) * static_cast<size_t>(h));
        plain = true;
        paper_laid = true;  // under the page once drawn
        defer = m_defer_paper && rasterizer.GetPostProcessMode() == 0 && alpha == 255 && kind == e_bgra;
        t.lay_paper = !defer;
        std::memcpy(t.paper, bg, 4);
        return t;
      }
      lay_paper();
      const Int32 rc = cmyk ? 5 : setup.render_components;
      // Sizes in 64 bits: a page buffer past 32-bit sizes is refused.
      const Int64 target_stride = rc == 5 ? (Int64{w} * 5 + 3) & ~Int64{3} : Int64{w} * 4;
      const UInt64 size = static_cast<UInt64>(target_stride) * static_cast<UInt64>(h);
      if (size > 4294967294ull || target_stride > 0x7FFFFFFF)
        throw Common::Exception("img_buf_sz <= UInt32_Max", __LINE__, "PDF/Render/PDFDraw.cpp", "Initialize",
                                "Requested output dimensions too high.");
      try {
        m_page_buffer.assign(static_cast<size_t>(size), 0);
      } catch (const std::bad_alloc&) {
        throw Common::Exception("buf", __LINE__, "PDF/Render/PDFDraw.cpp", "DrawPage",
                                "unable to allocate render buffer");
      }
      t.buffer = m_page_buffer.data();
      t.stride = static_cast<Int32>(target_stride);
      t.components = rc;
      t.render_mode = 2;
      // The finished page into the output: the plates merged under the
      // plate lock, the annotations drawn onto the page buffer (so onto
      // CMYK output too), then the composite alone under the output mutex,
      // so that a reader of the buffer never sees half a composite.
      t.composite = true;
      PageRenderContext::OutputTarget out;
      out.buffer = mp_buffer;
      out.width = w;
      out.height = h;
      out.stride = static_cast<Int32>(stride);
      out.kind = bpp;
      out.paper[0] = paper_rgb[0], out.paper[1] = paper_rgb[1], out.paper[2] = paper_rgb[2];
      out.paper[3] = static_cast<Byte>(cmyk ? 255 : alpha);
      out.checkerboard = checkerboard;
      out.checker_x = checker_x, out.checker_y = checker_y;
      ctx.SetOutput(out);
      return t;
    };
    PageReader reader(*this);
    RasterJob job;
    job.Begin(rasterizer, reader.Get(), page, request);
    while (job.Step()) {
    }
    if (job.PaperLaid()) plain = false;
    const bool finished = job.Bound() && !job.Aborted() && !(m_abort && *m_abort);
    // Post-processing converts the page's part of the bitmap; the paper
    // around it (a page centred in a larger bitmap) takes the converted
    // paper colour, so that the bitmap shows one paper.
    if (finished && !cmyk && !checkerboard && alpha == 255 && rasterizer.GetPostProcessMode() != 0) {
      const ColorPt converted =
          rasterizer.PostProcess(ColorPt(paper_rgb[0] / 255.0, paper_rgb[1] / 255.0, paper_rgb[2] / 255.0));
      const auto to_byte = [](double v) { return static_cast<Byte>(std::clamp(std::nearbyint(v * 255), 0.0, 255.0)); };
      const Byte paper[4] = {to_byte(converted[2]), to_byte(converted[1]), to_byte(converted[0]), 255};
      BitmapView view;
      view.width = w;
      view.height = h;
      view.stride = static_cast<Int32>(stride);
      view.data = mp_buffer;
      std::vector<ConversionRegion> regions;
      BuildConversionRegions(regions, m, view, &job.Setup().visible, nullptr);
      PaintAround(mp_buffer, w, h, stride, regions.empty() ? ConversionRegion() : regions.front(), paper);
    }
    if (plain && defer && finished) {
      std::memcpy(m_deferred_paper, bg, 4);
      m_paper_deferred = true;
      plain = false;
    }
  } catch (const Common::Exception& e) {
    ReportError(e.what());
  }
  // A page that stopped half way still lies on its paper.
  if (plain)
    LayPageOnPaper(mp_buffer, w, h, stride, bg);
  else if (!paper_laid && !m_paper_deferred)
    lay_paper();
  m_stride = stride;
  if (m_abort && *m_abort) return;
  if (alpha != 255 && !premultiply) Unpremultiply(mp_buffer, w, h, static_cast<Int32>(stride), 4);
  ConvertBuffer(kind, w, h);
}

void PDFDraw::ConvertBuffer(Int32 kind, Int32 w, Int32 h) {
  const Int64 out_stride = KindStride(kind, w);
  if (kind == e_cmyk) {
    // CMYKA rows into C, M, Y, K rows: the alpha byte dropped.
    const Int64 stride = CMYKAStride(w);
    for (Int32 y = 0; y < h; ++y) {
      const Byte* s = mp_buffer + y * stride;
      Byte* d = mp_buffer + y * out_stride;
      for (Int32 x = 0; x < w; ++x) std::memmove(d + Int64{4} * x, s + Int64{5} * x, 4);
    }
    m_stride = out_stride;
    return;
  }
  BgraBitmap bitmap;
  bitmap.width = static_cast<UInt32>(w);
  bitmap.height = static_cast<UInt32>(h);
  bitmap.stride = static_cast<UInt32>(Int64{w} * 4);
  bitmap.bytes = mp_buffer;
  bitmap.byte_length = UInt64{bitmap.height} * bitmap.stride;
  ConvertBgraRows(bitmap, kind);
  m_stride = out_stride;
}

void PDFDraw::PackRow(const Byte* s, Byte* d, Int32 w, bool swap) noexcept {
  Int32 x = swap && w > 0 ? static_cast<Int32>(PackRgbRowWide(s, nullptr, d, static_cast<UInt32>(w))) : 0;
  if (swap && std::endian::native == std::endian::little) {
    // Four pixels at a time: 16 bytes read before 12 are written.
    for (; x + 4 <= w; x += 4) {
      UInt32 p[4];
      std::memcpy(p, s + 4 * Int64{x}, 16);
      // Each BGRA word (B lowest) becomes R, G, B in memory order.
      UInt32 q[4];
      for (int i = 0; i < 4; ++i) q[i] = ((p[i] >> 16) & 0xFF) | (p[i] & 0xFF00) | ((p[i] & 0xFF) << 16);
      const UInt32 out[3] = {q[0] | (q[1] << 24), (q[1] >> 8) | (q[2] << 16), (q[2] >> 16) | (q[3] << 8)};
      std::memcpy(d + 3 * Int64{x}, out, 12);
    }
  }
  for (; x < w; ++x) {
    const Byte b = s[4 * x], g = s[4 * x + 1], r = s[4 * x + 2];
    d[3 * x] = swap ? r : b;
    d[3 * x + 1] = g;
    d[3 * x + 2] = swap ? b : r;
  }
}

void PDFDraw::FreeBuffer() noexcept {
#ifdef __linux__
  if (mp_buffer && m_mapped_bytes) munmap(mp_buffer, static_cast<std::size_t>(m_mapped_bytes));
  else
#endif
  if (mp_buffer) ::operator delete(mp_buffer, std::align_val_t(16));
  mp_buffer = nullptr;
  m_capacity = 0;
  m_mapped_bytes = 0;
  m_buffer_zero = false;
}

void PDFDraw::SetImageSize(Int32 width, Int32 height, bool keep_aspect, bool fit) {
  m_dpi = -100;
  m_req_width = width;
  m_req_height = height;
  m_keep_aspect = keep_aspect;
  m_fit = fit;
  m_out_width = m_out_height = 0;
}

void PDFDraw::SetDPI(double dpi) noexcept {
  m_dpi = dpi;
  m_req_width.reset();
  m_req_height.reset();
}

Common::Rect PDFDraw::SourceBox(const Page& page) const {
  if (HasArea(m_explicit_box)) return m_explicit_box;
  return page.GetBox(m_box_kind);
}

Common::Matrix2D PDFDraw::BaseMatrix(const Page& page) const {
  if (m_custom_matrix) return *m_custom_matrix;
  return Page::DefaultMatrixForBox(SourceBox(page), (page.GetRotation() + m_view_rotation) % 4, m_flip);
}

Common::Rect PDFDraw::GetDeviceRegion(const Page& page) const {
  const Common::Rect box = SourceBox(page);
  Common::Rect region = box;
  if (m_clip) region.Intersect(region, *m_clip);
  region.TransformCorners(Page::DefaultMatrixForBox(box, page.GetRotation(), false));
  return region;
}

std::pair<double, double> PDFDraw::GetDeviceOffset(const Page& page, const Common::Matrix2D& m) const {
  Common::Rect box = SourceBox(page);
  Common::Rect clipped = box;
  if (m_clip) clipped.Intersect(clipped, *m_clip);
  box.TransformCorners(m);
  clipped.TransformCorners(m);
  box.Normalize();
  clipped.Normalize();
  return {box.x1 - clipped.x1 - m_offset_x, box.y1 - clipped.y1 - m_offset_y};
}

Common::Matrix2D PDFDraw::CalcDevMtxFromDPI(const Page& page, std::pair<Int32, Int32>& size, double dpi) {
  ZEL_VERIFY(dpi>0, "DPI must be larger than 0.");
  const double s = dpi / 72.0;
  const Common::Rect region = GetDeviceRegion(page);
  const double w = std::max(region.Width(), 1.0), h = std::max(region.Height(), 1.0);
  struct {
    Int32 x, y;
  } target_size;
  if (m_view_rotation == 1 || m_view_rotation == 3)
    target_size = {FloorToInt(h * s), FloorToInt(w * s)};
  else
    target_size = {FloorToInt(w * s), FloorToInt(h * s)};
  ZEL_VERIFY(target_size.x>0 && target_size.y>0, "Bad image dimensions");
  if (m_view_rotation == 1 || m_view_rotation == 3)
    target_size = {PagePixels(h * s), PagePixels(w * s)};
  else
    target_size = {PagePixels(w * s), PagePixels(h * s)};
  size = {target_size.x, target_size.y};
  Common::Matrix2D m = Common::Matrix2D(s, 0, 0, s, 0, 0) * BaseMatrix(page);
  const auto [dx, dy] = GetDeviceOffset(page, m);
  m.PostTranslate(dx, dy);
  return m;
}

Common::Matrix2D PDFDraw::CalcDevMtxFromSize(const Page& page, std::pair<Int32, Int32>& size, double& dpi) {
  const Common::Rect region = GetDeviceRegion(page);
  const double w_region = std::max(region.Width(), 1.0), h_region = std::max(region.Height(), 1.0);
  const bool turned = m_view_rotation == 1 || m_view_rotation == 3;
  // ex runs along the bitmap's x axis.
  const double ex = turned ? h_region : w_region;
  const double ey = turned ? w_region : h_region;
  Int32& w = size.first;
  Int32& h = size.second;
  double sy = h / ey, sx = w / ex;
  if (m_keep_aspect || w == 0 || h == 0) {
    if ((sy != 0 && sy < sx) || sx == 0) {
      const Int32 n = std::max(FloorToInt(sy * ex), 1);
      sx = n / ex;
      if (m_fit || w == 0) w = n;
    } else {
      const Int32 n = std::max(FloorToInt(sx * ey), 1);
      sy = n / ey;
      if (m_fit || h == 0) h = n;
    }
  }
  dpi = std::max(72.0 * sx, 72.0 * sy);
  // The page is centred in the bitmap.
  Common::Matrix2D m = Common::Matrix2D(sx, 0, 0, sy, (w - ex * sx) / 2, (h - ey * sy) / 2) * BaseMatrix(page);
  const auto [dx, dy] = GetDeviceOffset(page, m);
  m.PostTranslate(dx, dy);
  return m;
}

Common::Matrix2D PDFDraw::CalcDevMtx(const Page& page) {
  ZEL_VERIFY(page.GetSDFObj(), "Page was not specified.");
  m_out_width = m_out_height = 0;
  Common::Matrix2D m;
  double resolution = m_dpi;
  std::pair<Int32, Int32> size(0, 0);
  if (m_req_width || m_req_height) {
    size = {m_req_width ? *m_req_width : 0, m_req_width ? m_req_height.value_or(0) : *m_req_height};
    m = CalcDevMtxFromSize(page, size, resolution);
    if (m_custom_matrix) m = *m_custom_matrix;
  } else {
    m = CalcDevMtxFromDPI(page, size, resolution);
  }
  m_out_width = size.first;
  m_out_height = size.second;
  if (m_max_size) {
    if (static_cast<UInt32>(m_out_width) > m_max_size->first) m_out_width = static_cast<Int32>(m_max_size->first);
    if (static_cast<UInt32>(m_out_height) > m_max_size->second) m_out_height = static_cast<Int32>(m_max_size->second);
  }
  m_effective_dpi = resolution;
  return m;
}

Byte* PDFDraw::AllocBuffer() {
  if (m_capacity == m_needed_size) return mp_buffer;
  FreeBuffer();
  Byte* _buf = nullptr;
#ifdef __linux__
  // A page-sized buffer is mapped on its own: the mapping starts zeroed,
  // so the plain road need not clear it. (Huge pages were tried: on a busy
  // machine their faults compact memory and cost more than they save.)
  constexpr UInt64 kMapFrom = UInt64{4} << 20;
  if (m_needed_size >= kMapFrom && m_needed_size <= (UInt64{1} << 40)) {
    const std::size_t len = static_cast<std::size_t>(m_needed_size);
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      mp_buffer = static_cast<Byte*>(p);
      m_mapped_bytes = len;
      m_buffer_zero = true;
      m_capacity = m_needed_size;
      return mp_buffer;
    }
  }
#endif
  if (m_needed_size <= SIZE_MAX)
    _buf = static_cast<Byte*>(
        ::operator new(static_cast<std::size_t>(m_needed_size), std::align_val_t(16), std::nothrow));
  ZEL_VERIFY(_buf, "unable to allocate render buffer");
  mp_buffer = _buf;
  m_capacity = m_needed_size;
  return mp_buffer;
}

void PDFDraw::WriteBMP(Filters::FilterWriter& writer, const Byte* rows, Int32 height, Int32 width, Int64 stride,
                       Int32 mode) {
  ZEL_VERIFY(width >= 0 && height >= 0, "Bad image dimensions");
  ZEL_VERIFY(rows || width == 0 || height == 0, "No image rows");
  // Rows of 3 bytes a pixel are padded to a multiple of 4.
  const UInt64 padded = (3 * static_cast<UInt64>(width) + 3) & ~UInt64(3);
  const UInt64 file_size = static_cast<UInt64>(height) * padded + kBmpHeaderSize;
  // The header's sizes are 32-bit.
  ZEL_VERIFY(file_size <= 0xFFFFFFFFu, "Image too large for BMP");

  // File header: signature, file size, the reserved field, offset of the
  // rows.
  writer.WriteBuffer(reinterpret_cast<const Byte*>("BM"), 2);
  Filters::WriteUInt32LE(writer, static_cast<UInt32>(file_size));
  WriteZeroWord(writer);
  Filters::WriteUInt32LE(writer, kBmpHeaderSize);
  // Info header: its size, width, height, one plane, 24 bits a pixel; no
  // compression, image size, resolution or palette (zero words).
  Filters::WriteUInt32LE(writer, 40);
  Filters::WriteUInt32LE(writer, static_cast<UInt32>(width));
  Filters::WriteUInt32LE(writer, static_cast<UInt32>(height));
  Write16(writer, 1);
  Write16(writer, 24);
  for (int i = 0; i < 6; ++i) WriteZeroWord(writer);

  std::vector<Byte> out(static_cast<std::size_t>(padded), 0);
  for (Int64 y = static_cast<Int64>(height) - 1; y >= 0; --y) {
    const Byte* src = rows + y * stride;
    Byte* dst = out.data();
    if (mode == 1) {
      for (Int32 x = 0; x < width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = src[x];
    } else {
      for (Int32 x = 0; x < width; ++x, dst += 3, src += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
    writer.WriteBuffer(out.data(), out.size());
  }
}

Int32 PDFDraw::GetQualityHint(SDF::Obj* hints, Int32 default_quality) {
  if (!hints || !hints->IsDict()) return default_quality;
  SDF::Obj* quality = hints->FindObj(SDF::Name("Quality"));
  // A value of another type is no hint.
  if (!quality || !quality->IsNumber()) return default_quality;
  return std::clamp(SDF::SaturateToInt32(quality->GetNumber()), 10, 100);
}

UInt64 PDFDraw::GetTileSizeHint(SDF::Obj* hints) {
  if (!hints || !hints->IsDict()) return 0;
  SDF::Obj* tile = hints->FindObj(SDF::Name("TileSize"));
  if (!tile) return 0;
  UInt32 width = 0, height = 0;
  if (tile->IsNumber()) {
    width = height = RoundedMagnitude(tile->GetNumber());
  } else if (tile->IsArray() && tile->Size() > 0) {
    SDF::Obj* first = tile->GetAt(0);
    width = height = first && first->IsNumber() ? RoundedMagnitude(first->GetNumber()) : 0;
    if (tile->Size() >= 2) {
      SDF::Obj* second = tile->GetAt(1);
      if (second && second->IsNumber()) height = RoundedMagnitude(second->GetNumber());
    }
  }
  return static_cast<UInt64>(height) << 32 | width;
}

}  // namespace PDF
}  // namespace zel
