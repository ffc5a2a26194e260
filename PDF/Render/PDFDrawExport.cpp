// PDFDraw's export: the page drawn into the draw buffer, brought into the
// layout the format needs (packed RGB, grey, bilevel, palette, CMYK) and
// written through the image writers of the filters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageQuantizer.h"
#include "Filters/JPEGCompress.h"
#include "Filters/PNGCompress.h"
#include "Filters/RasterExportHelpers.h"
#include "Filters/StdFile.h"
#include "Filters/TIFFCompress.h"
#include "PDF/Color/DeviceRGB.h"
#include "PDF/Render/AnnotDraw.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

namespace fs = std::filesystem;

constexpr UInt64 kFileBuffer = 65536;

// c x a / 255, rounded.
Byte Mul255(UInt32 c, UInt32 a) {
  const UInt32 t = c * a + 128;
  return static_cast<Byte>((t + (t >> 8)) >> 8);
}

UInt32 Round255(UInt32 v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

struct ExportHints {
  bool grey = false;
  bool cmyk = false;
  bool separation = false;
  bool bilevel = false;
  bool dither = false;
};

ExportHints ReadHints(SDF::Obj* hints) {
  ExportHints h;
  if (!hints || !hints->IsDict()) return h;
  if (SDF::Obj* cs = hints->FindObj(SDF::Name("ColorSpace")); cs && cs->IsName()) {
    const std::string name = cs->GetName();
    h.grey = name == "Gray";
    h.cmyk = name == "CMYK";
    h.separation = name == "Separation";
  }
  if (SDF::Obj* bpc = hints->FindObj(SDF::Name("BPC")); bpc && bpc->IsNumber() && bpc->GetNumber() == 1)
    h.bilevel = h.grey = true;
  if (SDF::Obj* dither = hints->FindObj(SDF::Name("Dither")); dither && dither->IsBool()) h.dither = dither->GetBool();
  return h;
}

// Rows of the buffer as an input filter.
struct Rows {
  Filters::ExtBufInputFilter filter;
  Filters::FilterReader reader;
  Rows(const Byte* data, Int64 stride, Int32 height)
      : filter(data, static_cast<UInt64>(stride) * static_cast<UInt64>(std::max(height, 0))), reader(filter) {}
};

}  // namespace

Int32 PDFDraw::FindExportFormat(const char* name) {
  if (!name) return -1;
  static const struct {
    const char* name;
    Int32 code;
  } kNames[] = {{"PNG8", e_png8}, {"png8", e_png8}, {"PNG", e_png},   {"png", e_png},   {"JPEG", e_jpeg},
                {"jpeg", e_jpeg}, {"JPG", e_jpeg},  {"jpg", e_jpeg},  {"TIFF8", e_tiff8}, {"tiff8", e_tiff8},
                {"TIF8", e_tiff8}, {"tif8", e_tiff8}, {"TIFF", e_tiff}, {"tiff", e_tiff}, {"TIF", e_tiff},
                {"tif", e_tiff},  {"BMP", e_bmp},   {"bmp", e_bmp},   {"RAW", e_raw},   {"raw", e_raw}};
  for (const auto& n : kNames)
    if (std::strcmp(name, n.name) == 0) return n.code;
  return -1;
}

Byte PDFDraw::GreyOfBGR(Byte b, Byte g, Byte r) noexcept {
  const UInt32 v = Round255(76u * r) + Round255(150u * g) + Round255(29u * b);
  return static_cast<Byte>(std::min<UInt32>(v, 255));
}

void PDFDraw::FillBGRABackground(Byte* buf, Int32 width, Int32 height, Int64 stride, const Byte rgba[4],
                                 bool transparent, bool premultiply, bool opaque) {
  if (!buf || width <= 0 || height <= 0) return;
  Byte px[4] = {rgba[2], rgba[1], rgba[0], 255};
  if (transparent && !opaque) {
    if (rgba[3] == 0) {
      for (Int32 y = 0; y < height; ++y) std::memset(buf + y * stride, 0, static_cast<size_t>(width) * 4);
      return;
    }
    px[3] = rgba[3];
    if (premultiply)
      for (int i = 0; i < 3; ++i) px[i] = Mul255(px[i], rgba[3]);
  }
  for (Int32 y = 0; y < height; ++y) {
    Byte* row = buf + y * stride;
    for (Int32 x = 0; x < width; ++x) std::memcpy(row + 4 * x, px, 4);
  }
}

void PDFDraw::FillCMYKABackground(Byte* buf, Int32 width, Int32 height, Int64 stride, const Byte rgb[3]) {
  if (!buf || width <= 0 || height <= 0) return;
  Byte px[5] = {0, 0, 0, 0, 255};
  if (!(rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255)) Color::DeviceRGB(nullptr).Convert2CMYK(rgb, 3, px);
  px[4] = 255;
  for (Int32 y = 0; y < height; ++y) {
    Byte* row = buf + y * stride;
    for (Int32 x = 0; x < width; ++x) std::memcpy(row + 5 * x, px, 5);
  }
}

std::string PDFDraw::TileFileName(const std::string& path, UInt32 row, UInt32 column, Int32 digits) {
  const fs::path p(path);
  char numbers[48];
  digits = std::clamp(digits, 1, 10);
  std::snprintf(numbers, sizeof numbers, "_%0*u_%0*u", digits, row, digits, column);
  return (p.parent_path() / (p.stem().string() + numbers + p.extension().string())).string();
}

std::string PDFDraw::PlateFileName(const std::string& path, const std::string& colorant, Int32 index,
                                   const char* format) {
  // A colorant name comes from the document: only plain characters pass,
  // so that no name can reach another folder or hide the file.
  std::string name;
  for (const char c : colorant)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
        c == '-')
      name += c;
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) name = std::to_string(index);
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + "_" + name + "." + (format ? format : ""))).string();
}

void PDFDraw::TimedDraw(const Page& page, Int32 kind) {
  const auto start = std::chrono::steady_clock::now();
  DrawPage(page, kind);
  m_last_draw_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool PDFDraw::Export(const Page& page, Filters::Filter& out, const char* format_name, SDF::Obj* hints) {
  const Int32 format = FindExportFormat(format_name);
  if (format < 0)
    throw Common::Exception(format_name ? format_name : "", __LINE__, __FILE__, "Export",
                            "The specified file format is not supported.");
  const ExportHints h = ReadHints(hints);
  // The draw gives no separation plates yet: refused rather than written
  // as a composite under a separation name.
  if (h.separation)
    throw Common::Exception("separations", __LINE__, __FILE__, "Export", "Separation plates cannot be exported yet.");
  const auto aborted = [this] { return m_abort && *m_abort; };
  Filters::FilterWriter writer(&out);
  m_last_draw_ms = 0;

  // Grey rows (width rounded up to 4 bytes) from the BGRA draw, in place.
  const auto draw_grey = [&] {
    TimedDraw(page, e_bgra);
    if (aborted()) return;
    const Int32 w = m_out_width, hgt = m_out_height;
    const Int64 src_stride = m_stride, dst_stride = (Int64{w} + 3) & ~Int64{3};
    for (Int32 y = 0; y < hgt; ++y) {
      const Byte* s = mp_buffer + y * src_stride;
      Byte* d = mp_buffer + y * dst_stride;
      for (Int32 x = 0; x < w; ++x) d[x] = GreyOfBGR(s[4 * x], s[4 * x + 1], s[4 * x + 2]);
      for (Int64 x = w; x < dst_stride; ++x) d[x] = 0;
    }
    m_stride = dst_stride;
  };
  // R, G, B, A rows of 4 x width bytes.
  const auto draw_rgba = [&] {
    TimedDraw(page, e_bgra);
    if (aborted()) return;
    const size_t n = static_cast<size_t>(m_stride) * static_cast<size_t>(m_out_height);
    for (size_t i = 0; i + 3 < n; i += 4) std::swap(mp_buffer[i], mp_buffer[i + 2]);
  };
  const auto draw_colour_or_grey = [&] {
    if (h.grey)
      draw_grey();
    else
      TimedDraw(page, e_rgb);
  };

  switch (format) {
    case e_png8:
    case e_tiff8: {
      if (format == e_png8 && h.grey) {
        draw_grey();
        if (aborted()) return false;
        Rows rows(mp_buffer, m_stride, m_out_height);
        Filters::PNGCompress(writer, rows.reader, m_out_height, m_out_width, static_cast<Int32>(m_stride), 0,
                             m_effective_dpi, 8, nullptr, nullptr, 0);
        return true;
      }
      draw_rgba();
      if (aborted()) return false;
      const Int32 w = m_out_width, hgt = m_out_height;
      if (format == e_png8) {
        ImageQuantizer q;
        q.Convert(mp_buffer, w, hgt, m_stride, h.dither);
        const Int32 count = q.GetPalCount();
        std::vector<Byte> palette(static_cast<size_t>(count) * 3);
        for (Int32 i = 0; i < count; ++i) std::memcpy(&palette[3 * i], q.GetPalEntry(i), 3);
        Rows rows(q.GetIndexes().data(), q.GetRowBytes(), hgt);
        Filters::PNGCompress(writer, rows.reader, hgt, w, q.GetRowBytes(), 4, m_effective_dpi, 8, palette.data(),
                             nullptr, count);
      } else {
        Filters::PixPtr pix = Filters::QuantizeToColormap(mp_buffer, w, hgt, static_cast<Int32>(m_stride), h.dither);
        const Int32 count = Filters::GetPaletteSize(pix);
        ZEL_VERIFY(count > 0, "Failed to quantize ouput image.");
        std::vector<Byte> palette(256 * 3, 0);
        Filters::GetPaletteRGB(pix, palette.data());
        const Filters::PixRows pr = Filters::GetPixRows(pix);
        Rows rows(pr.data, pr.row_bytes, pr.height);
        Filters::TIFFCompress(writer, rows.reader, hgt, w, pr.row_bytes, 5, m_effective_dpi, m_effective_dpi, 8,
                              palette.data());
      }
      return true;
    }
    case e_png:
    case e_tiff: {
      if (format == e_tiff && h.cmyk) {
        // CMYK from the drawn RGB through the device colour conversion.
        TimedDraw(page, e_rgb);
        if (aborted()) return false;
        const Int32 w = m_out_width, hgt = m_out_height;
        std::vector<Byte> all(static_cast<size_t>(w) * 4 * static_cast<size_t>(std::max(hgt, 0)));
        const Color::DeviceRGB rgb(nullptr);
        for (Int32 y = 0; y < hgt; ++y)
          rgb.Convert2CMYK(mp_buffer + y * m_stride, static_cast<UInt32>(w) * 3, all.data() + size_t(y) * w * 4);
        Rows rows(all.data(), Int64{w} * 4, hgt);
        Filters::TIFFCompress(writer, rows.reader, hgt, w, w * 4, 4, m_effective_dpi, m_effective_dpi, 8);
        return true;
      }
      if (h.bilevel) {
        draw_grey();
        if (aborted()) return false;
        Filters::PixPtr pix = Filters::ConvertToBilevel(mp_buffer, m_out_width, m_out_height,
                                                        static_cast<Int32>(m_stride), h.dither);
        ZEL_VERIFY(pix, "Failed to convert the page to one bit a pixel.");
        const Filters::PixRows pr = Filters::GetPixRows(pix);
        Rows rows(pr.data, pr.row_bytes, pr.height);
        if (format == e_png)
          Filters::PNGCompress(writer, rows.reader, pr.height, pr.width, pr.row_bytes, 0, m_effective_dpi, 1,
                               nullptr, nullptr, 0);
        else
          Filters::TIFFCompress(writer, rows.reader, pr.height, pr.width, pr.row_bytes, 0, m_effective_dpi,
                                m_effective_dpi, 1);
        return true;
      }
      draw_colour_or_grey();
      if (aborted()) return false;
      Rows rows(mp_buffer, m_stride, m_out_height);
      const Int32 kind = h.grey ? 0 : 2;
      if (format == e_png)
        Filters::PNGCompress(writer, rows.reader, m_out_height, m_out_width, static_cast<Int32>(m_stride), kind,
                             m_effective_dpi, 8, nullptr, nullptr, 0, -1, true);
      else
        Filters::TIFFCompress(writer, rows.reader, m_out_height, m_out_width, static_cast<Int32>(m_stride), kind,
                              m_effective_dpi, m_effective_dpi, 8);
      return true;
    }
    case e_jpeg: {
      draw_colour_or_grey();
      if (aborted()) return false;
      Rows rows(mp_buffer, m_stride, m_out_height);
      Filters::JPEGCompress(out, rows.reader, m_out_height, m_out_width, static_cast<UInt32>(m_stride),
                            h.grey ? 0 : 1, m_effective_dpi, 8, GetQualityHint(hints, 60), false);
      return true;
    }
    case e_bmp: {
      draw_colour_or_grey();
      if (aborted()) return false;
      WriteBMP(writer, mp_buffer, m_out_height, m_out_width, m_stride, h.grey ? 1 : 0);
      writer.FlushAll();
      return true;
    }
    case e_raw:
    default: {
      draw_colour_or_grey();
      if (aborted()) return false;
      const size_t row = static_cast<size_t>(m_out_width) * (h.grey ? 1 : 3);
      for (Int32 y = 0; y < m_out_height; ++y) writer.WriteBuffer(mp_buffer + y * m_stride, row);
      writer.FlushAll();
      return true;
    }
  }
}

bool PDFDraw::ExportTiles(const Page& page, const std::string& path, const char* format, UInt32 tile_w,
                          UInt32 tile_h, SDF::Obj* hints) {
  const auto saved_max = m_max_size;
  const Int32 saved_x = m_offset_x, saved_y = m_offset_y;
  struct Restore {
    PDFDraw& d;
    std::optional<std::pair<UInt32, UInt32>> max;
    Int32 x, y;
    ~Restore() {
      d.m_max_size = max;
      d.m_offset_x = x;
      d.m_offset_y = y;
    }
  } restore{*this, saved_max, saved_x, saved_y};
  CalcDevMtx(page);
  const UInt32 W = static_cast<UInt32>(m_out_width), H = static_cast<UInt32>(m_out_height);
  if (tile_w >= W && tile_h >= H) return false;
  if (tile_w == 0) tile_w = W;
  if (tile_h == 0) tile_h = H;
  const UInt32 columns = (W + tile_w - 1) / tile_w, rows = (H + tile_h - 1) / tile_h;
  const Int32 digits = static_cast<Int32>(std::max(std::log10(double(columns)), std::log10(double(rows)))) + 1;
  for (UInt32 r = 0; r < rows; ++r) {
    for (UInt32 c = 0; c < columns; ++c) {
      m_offset_x = saved_x + static_cast<Int32>(c * tile_w);
      m_offset_y = saved_y + static_cast<Int32>(r * tile_h);
      m_max_size = std::make_pair(std::min(tile_w, W - c * tile_w), std::min(tile_h, H - r * tile_h));
      ExportToStdFile(page, TileFileName(path, r, c, digits), format, hints);
      if (m_abort && *m_abort) return true;
    }
  }
  return true;
}

void PDFDraw::ExportToFile(const Page& page, const std::string& path, const char* format, SDF::Obj* hints) {
  if (const UInt64 tile = GetTileSizeHint(hints); tile != 0) {
    if (ExportTiles(page, path, format, static_cast<UInt32>(tile), static_cast<UInt32>(tile >> 32), hints)) return;
  }
  // The format and the hints are checked before the file is made.
  if (FindExportFormat(format) < 0)
    throw Common::Exception(format ? format : "", __LINE__, __FILE__, "Export",
                            "The specified file format is not supported.");
  if (ReadHints(hints).separation)
    throw Common::Exception("separations", __LINE__, __FILE__, "Export", "Separation plates cannot be exported yet.");
  ExportToStdFile(page, path, format, hints);
}

void PDFDraw::ExportToStdFile(const Page& page, const std::string& path, const char* format, SDF::Obj* hints) {
  Filters::StdFile file(path, Filters::StdFile::e_write_mode, kFileBuffer);
  // The file holds what was written also when the export fails.
  try {
    Export(page, file, format, hints);
  } catch (...) {
    try {
      file.Flush();
    } catch (...) {
    }
    throw;
  }
  file.Flush();
}

void PDFDraw::DrawAnnots(const Page& page, PageRenderContext& ctx, const Common::Matrix2D& device, Int32 width,
                         Int32 height, Int64 stride) {
  if (!m_draw_annots || (m_abort && *m_abort)) return;
  Common::Rect clip = SourceBox(page);
  clip.Normalize();
  if (m_clip) {
    Common::Rect c = *m_clip;
    c.Normalize();
    if (!clip.Intersect(clip, c)) return;
  }
  RenderPageAnnots(ctx, page, mp_buffer, width, height, static_cast<Int32>(stride), device, clip, m_abort,
                   m_print_mode);
}

}  // namespace PDF
}  // namespace zel
