#include "PDF/Render/PDFDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "PDF/ElementReader.h"
#include "PDF/Render/BitmapConverter.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/RastBegin.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

bool HasArea(const Common::Rect& r) { return r.Width() != 0 && r.Height() != 0; }

// floor(v) as a 32-bit integer, saturating at the range ends.
Int32 FloorToInt(double v) { return SDF::SaturateToInt32(std::floor(v)); }

// |v| rounded to an integer, held to 32 bits.
UInt32 RoundedMagnitude(double v) {
  const double r = std::round(std::fabs(v));
  if (!(r == r)) return 0;
  return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(r);
}

void Put16(Byte* p, UInt32 v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}

void Put32(Byte* p, UInt32 v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

constexpr UInt32 kBmpHeaderSize = 54;

}  // namespace

PDFDraw::PDFDraw(double dpi) noexcept : m_dpi(dpi) {}

PDFDraw::~PDFDraw() { FreeBuffer(); }

PageRenderContext& PDFDraw::Context() {
  if (!m_context) {
    m_context = std::make_unique<PageRenderContext>();
    m_context->SetErrorCallback(m_error_callback, m_error_data);
  }
  return *m_context;
}

void PDFDraw::SetErrorCallback(RenderErrorCallback callback, void* data) noexcept {
  m_error_callback = callback;
  m_error_data = data;
  if (m_context) m_context->SetErrorCallback(callback, data);
}

void PDFDraw::SetAntiAliasing(bool on) { Context().SetAntiAliasing(on); }
void PDFDraw::SetGamma(double g) { Context().SetGamma(g); }
void PDFDraw::SetThinLineScale(double scale) { Context().SetThinLineScale(scale); }

void PDFDraw::SetPostProcessMode(Int32 mode, double p1, double p2, double p3) noexcept {
  m_post_process = mode;
  m_post_params[0] = p1, m_post_params[1] = p2, m_post_params[2] = p3;
}

void PDFDraw::SetColorMap(const UInt32* entries, UInt32 count) {
  m_color_map.assign(entries, entries + count);
  m_post_process = kPostProcessColorMap;
}

void PDFDraw::DrawPage(const Page& page, Int32 kind) {
  ZEL_VERIFY(kind == e_bgra || kind == e_rgb, "Unsupported buffer kind");
  const Common::Matrix2D m = CalcDevMtx(page);
  const Int32 w = m_out_width, h = m_out_height;
  const Int64 stride = Int64{w} * 4;
  m_needed_size = static_cast<UInt64>(stride) * static_cast<UInt64>(h);
  if (!AllocBuffer()) throw Common::Exception("buf", __LINE__, "PDF/Render/PDFDraw.cpp", "DrawPage",
                                              "unable to allocate render buffer");
  // The opaque background.
  Byte* row = mp_buffer;
  for (Int32 x = 0; x < w; ++x) {
    row[4 * x] = m_bg[2];
    row[4 * x + 1] = m_bg[1];
    row[4 * x + 2] = m_bg[0];
    row[4 * x + 3] = 255;
  }
  for (Int32 y = 1; y < h; ++y) std::memcpy(mp_buffer + y * stride, mp_buffer, static_cast<size_t>(stride));

  PageRenderContext& ctx = Context();
  try {
    RastSettings settings;
    settings.post_process_mode = m_post_process;
    settings.overprint_mode = m_overprint_mode;
    settings.box_kind = m_box_kind;
    settings.error_callback = m_error_callback;
    settings.error_data = m_error_data;
    RastSetup setup;
    const Common::Rect* clip = m_clip ? &*m_clip : nullptr;
    if (RastBegin(settings, page, mp_buffer, w, h, 4, false, clip, nullptr, m_overprint_active, setup) &&
        ctx.Initialize(mp_buffer, w, h, static_cast<Int32>(stride), m, setup.visible, m_abort,
                       page.GetSDFObj()->GetDoc())) {
      {
        ElementReader reader;
        reader.Begin(page.GetSDFObj(), nullptr);
        struct End {
          ElementReader& r;
          ~End() { r.End(); }
        } end{reader};
        ctx.RenderAll(reader);
      }
      DrawAnnots(page, ctx, m, w, h, stride);
      // Finishing the page: post-processing over the visible part.
      if (m_post_process != 0 && !(m_abort && *m_abort)) {
        BitmapView view;
        view.width = w;
        view.height = h;
        view.stride = static_cast<Int32>(stride);
        view.data = mp_buffer;
        ApplyBitmapConversion(m_post_process, m, &setup.visible, nullptr, view, m_color_map.data(),
                              static_cast<UInt32>(m_color_map.size()), m_post_params[0], m_post_params[1],
                              m_post_params[2]);
      }
    }
  } catch (const Common::Exception& e) {
    if (m_error_callback) m_error_callback(e.what(), m_error_data);
  }
  m_stride = stride;
  if (m_abort && *m_abort) return;
  if (kind == e_rgb) {
    // Packed in place: each row moves to its own, shorter place.
    const Int64 rgb_stride = (Int64{w} * 3 + 3) & ~Int64{3};
    for (Int32 y = 0; y < h; ++y) {
      const Byte* s = mp_buffer + y * stride;
      Byte* d = mp_buffer + y * rgb_stride;
      for (Int32 x = 0; x < w; ++x) {
        const Byte b = s[4 * x], g = s[4 * x + 1], r = s[4 * x + 2];
        d[3 * x] = r;
        d[3 * x + 1] = g;
        d[3 * x + 2] = b;
      }
      for (Int64 x = Int64{w} * 3; x < rgb_stride; ++x) d[x] = 0;
    }
    m_stride = rgb_stride;
  }
}

void PDFDraw::FreeBuffer() noexcept {
  if (mp_buffer) ::operator delete(mp_buffer, std::align_val_t(16));
  mp_buffer = nullptr;
  m_capacity = 0;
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

  Byte header[kBmpHeaderSize] = {'B', 'M'};
  Put32(header + 2, static_cast<UInt32>(file_size));
  Put32(header + 10, kBmpHeaderSize);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<UInt32>(width));
  Put32(header + 22, static_cast<UInt32>(height));
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  writer.WriteBuffer(header, sizeof header);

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
