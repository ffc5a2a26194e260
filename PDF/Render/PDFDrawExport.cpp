// PDFDraw's export: the page drawn into the draw buffer, brought into the
// layout the format needs (packed RGB, grey, bilevel, palette, CMYK) and
// written through the image writers of the filters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ChannelSelectedBitmapFilter.h"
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
#include "PDF/ElementReader.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PageRenderIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/RastBegin.h"
#include "PDF/Render/RasterOutput.h"
#include "PDF/Render/Scanline/SeparationPlates.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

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

// The export's codes are the lookup's.
static_assert(Int32{PDFDraw::e_png8} == Int32{Filters::e_export_png8}, "export format codes");
static_assert(Int32{PDFDraw::e_png} == Int32{Filters::e_export_png}, "export format codes");
static_assert(Int32{PDFDraw::e_jpeg} == Int32{Filters::e_export_jpeg}, "export format codes");
static_assert(Int32{PDFDraw::e_tiff8} == Int32{Filters::e_export_tiff8}, "export format codes");
static_assert(Int32{PDFDraw::e_tiff} == Int32{Filters::e_export_tiff}, "export format codes");
static_assert(Int32{PDFDraw::e_bmp} == Int32{Filters::e_export_bmp}, "export format codes");
static_assert(Int32{PDFDraw::e_raw} == Int32{Filters::e_export_raw}, "export format codes");

Int32 PDFDraw::FindExportFormat(const char* name) {
  const Int32 code = Filters::LookupExportFormat(name, Filters::ExportNames::kPageExport);
  return code == Filters::e_export_unknown ? -1 : code;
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

void PDFDraw::TimedDraw(const Page& page, Int32 kind, bool premultiply, bool composite, bool opaque) {
  const auto start = std::chrono::steady_clock::now();
  DrawPage(page, kind, premultiply, composite, opaque);
  m_last_draw_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool PDFDraw::Export(const Page& page, Filters::Filter& out, const char* format_name, SDF::Obj* hints) {
  ExportReaderGuard reader_guard(*this);
  Int32 format = FindExportFormat(format_name);
  if (format < 0)
    throw Common::Exception(format_name ? format_name : "", __LINE__, __FILE__, "Export",
                            "The specified file format is not supported.");
  const ExportHints h = ReadHints(hints);
  m_last_draw_ms = 0;
  // Plates go only into a TIFF here; any other format is refused there
  // rather than written as a composite under a separation request.
  if (h.separation) return ExportSeparations(out, page, format, hints);
  const auto aborted = [this] { return m_abort && *m_abort; };
  Filters::FilterWriter writer(&out);
  // A grey palette PNG is a grey PNG.
  if (format == e_png8 && h.grey) format = e_png;
  // The kind of the colour choices: alpha kept for a transparent page.
  const bool see_through = m_transparent;
  const Int32 table_kind = h.grey ? (see_through ? e_gray_alpha : e_gray) : (see_through ? e_rgba : e_rgb);

  switch (format) {
    case e_png8:
    case e_tiff8: {
      TimedDraw(page, e_rgba, format == e_tiff8, false, true);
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
      const bool png = format == e_png;
      if (!png && h.cmyk) {
        // C, M, Y, K rows of the CMYK draw.
        TimedDraw(page, e_cmyk, true);
        if (aborted()) return false;
        Rows rows(mp_buffer, m_stride, m_out_height);
        Filters::TIFFCompress(writer, rows.reader, m_out_height, m_out_width, static_cast<Int32>(m_stride), 4,
                              m_effective_dpi, m_effective_dpi, 8);
        return true;
      }
      if (h.bilevel) {
        TimedDraw(page, e_gray, !png);
        if (aborted()) return false;
        Filters::PixPtr pix = Filters::ConvertToBilevel(mp_buffer, m_out_width, m_out_height,
                                                        static_cast<Int32>(m_stride), h.dither);
        ZEL_VERIFY(pix, "Failed to convert the page to one bit a pixel.");
        const Filters::PixRows pr = Filters::GetPixRows(pix);
        Rows rows(pr.data, pr.row_bytes, pr.height);
        if (png)
          Filters::PNGCompress(writer, rows.reader, pr.height, pr.width, pr.row_bytes, 0, m_effective_dpi, 1,
                               nullptr, nullptr, 0);
        else
          Filters::TIFFCompress(writer, rows.reader, pr.height, pr.width, pr.row_bytes, 0, m_effective_dpi,
                                m_effective_dpi, 1);
        return true;
      }
      if (png && table_kind == e_rgb) {
        // An opaque page: BGRA rows packed into RGB as the encoder takes
        // them, without a pass of its own over the page.
        TimedDraw(page, e_bgra, false, false);
        if (aborted()) return false;
        struct Packed final : Filters::PNGRowSource {
          const Byte* data;
          Int64 stride;
          Int32 width;
          Packed(const Byte* d, Int64 s, Int32 w) : data(d), stride(s), width(w) {}
          void GetRow(Int32 y, Byte* row, UInt64) override { PackRow(data + y * stride, row, width, true); }
        } packed(mp_buffer, m_stride, m_out_width);
        Filters::PNGCompress(writer, packed, m_out_height, m_out_width, m_out_width * 3, 2, m_effective_dpi, 8,
                             nullptr, nullptr, 0, -1, Filters::kPNGNoFilter);
        return true;
      }
      // PNG keeps straight alpha; TIFF is drawn premultiplied and its alpha
      // is marked as associated.
      TimedDraw(page, table_kind, !png, png && see_through);
      if (aborted()) return false;
      Rows rows(mp_buffer, m_stride, m_out_height);
      // Both writers number their kinds alike: grey, grey + alpha, RGB, RGBA.
      const Int32 kind = table_kind == e_gray ? 0 : table_kind == e_gray_alpha ? 1 : table_kind == e_rgb ? 2 : 3;
      if (png)
        Filters::PNGCompress(writer, rows.reader, m_out_height, m_out_width, static_cast<Int32>(m_stride), kind,
                             m_effective_dpi, 8, nullptr, nullptr, 0, -1, Filters::kPNGNoFilter);
      else
        Filters::TIFFCompress(writer, rows.reader, m_out_height, m_out_width, static_cast<Int32>(m_stride), kind,
                              m_effective_dpi, m_effective_dpi, 8);
      return true;
    }
    case e_jpeg: {
      // Colour goes to the encoder as the drawn rows, blue, green, red and
      // a full alpha (the background is opaque): the same image as packed
      // RGB without the packing pass.
      if (h.grey) {
        TimedDraw(page, e_gray);
      } else {
        struct Defer {
          bool& on;
          explicit Defer(bool& flag) : on(flag) { on = true; }
          ~Defer() { on = false; }
        } defer(m_defer_paper);
        TimedDraw(page, e_bgra, false, false, true);
      }
      if (aborted()) {
        // A stopped page still lies on its paper.
        if (m_paper_deferred) LayPageOnPaper(mp_buffer, m_out_width, m_out_height, m_stride, m_deferred_paper);
        m_paper_deferred = false;
        return false;
      }
      const Int32 quality = GetQualityHint(hints, 60);
      if (!m_paper_deferred) {
        Filters::JPEGCompressRows(out, mp_buffer, m_stride, m_out_height, m_out_width, h.grey ? 0 : 3, m_effective_dpi,
                                  quality, false);
        return true;
      }
      // The drawn page laid on its paper a band at a time as the encoder
      // takes it (the same bytes as laying it whole first), each band's
      // rows cleared behind it, so that the next page of this size starts
      // from a clear buffer without a pass of its own.
      m_paper_deferred = false;
      struct OnPaper final : Filters::JPEGRowBands {
        Byte* data;
        Int64 stride;
        Int32 width;
        const Byte* paper;
        std::vector<Byte> band;
        OnPaper(Byte* d, Int64 s, Int32 w, const Byte* p)
            : data(d), stride(s), width(w), paper(p), band(static_cast<size_t>(s) * kBandRows) {}
        void Fill(Int32 y, Int32 n, const Byte** rows) override {
          LayRowsOnPaper(data + y * stride, stride, band.data(), stride, width, n, paper, true);
          for (Int32 i = 0; i < n; ++i) rows[i] = band.data() + i * stride;
        }
      } on_paper(mp_buffer, m_stride, m_out_width, m_deferred_paper);
      Filters::JPEGCompressBands(out, on_paper, m_out_height, m_out_width, 3, m_effective_dpi, quality, false);
      // Every row was read and cleared.
      m_buffer_zero = true;
      return true;
    }
    case e_bmp: {
      TimedDraw(page, h.grey ? e_gray : e_rgb);
      if (aborted()) return false;
      WriteBMP(writer, mp_buffer, m_out_height, m_out_width, m_stride, h.grey ? 1 : 0);
      writer.FlushAll();
      return true;
    }
    case e_raw:
    default: {
      // Straight alpha, no composite: the rows as drawn, without padding.
      TimedDraw(page, table_kind);
      if (aborted()) return false;
      const size_t bytes = table_kind == e_rgba ? 4 : table_kind == e_rgb ? 3 : table_kind == e_gray_alpha ? 2 : 1;
      const size_t row = static_cast<size_t>(m_out_width) * bytes;
      for (Int32 y = 0; y < m_out_height; ++y) writer.WriteBuffer(mp_buffer + y * m_stride, row);
      writer.FlushAll();
      return true;
    }
  }
}

std::vector<PDFDraw::PlateImage> PDFDraw::RenderSeparations(const Page& page, const Common::Matrix2D& device,
                                                            std::vector<std::vector<Byte>>& buffers) {
  BuiltInRasterizer& rasterizer = Rasterizer();
  PageRenderContext& ctx = rasterizer.Context();
  // Overprint on for the draw, so that spot colours land on their plates.
  struct RestoreMode {
    BuiltInRasterizer& r;
    Int32 mode;
    ~RestoreMode() { r.SetOverprintMode(mode); }
  } restore{rasterizer, rasterizer.GetOverprintMode()};
  rasterizer.SetOverprintMode(1);
  // Plates are ink, never post-processed; the caller's mode comes back.
  struct RestorePostProcess {
    BuiltInRasterizer& r;
    Int32 mode;
    ~RestorePostProcess() { r.SetPostProcessMode(mode); }
  } restore_post{rasterizer, rasterizer.GetPostProcessMode()};

  const Int32 w = m_out_width, h = m_out_height;
  ZEL_VERIFY(w > 0 && h > 0, "Bad image dimensions");
  const Int64 stride = (Int64{w} * 5 + 15) & ~Int64{15};
  const UInt64 size = static_cast<UInt64>(stride) * static_cast<UInt64>(h);
  if (size > 4294967294ull || stride > 0x7FFFFFFF)
    throw Common::Exception("img_buf_sz <= UInt32_Max", __LINE__, __FILE__, "RenderSeparations",
                            "Requested output dimensions too high.");
  try {
    buffers.emplace_back(static_cast<size_t>(size), 0);  // no ink, alpha 0
  } catch (const std::bad_alloc&) {
    throw Common::Exception("buf", __LINE__, __FILE__, "RenderSeparations", "unable to allocate render buffer");
  }
  Byte* const buf = buffers.back().data();

  static const struct {
    const char* name;
    UInt32 color;
  } kProcess[] = {{"Cyan", 0xFFu}, {"Magenta", 0xFF00u}, {"Yellow", 0xFF0000u}, {"Black", 0xFF000000u}, {"Alpha", 0}};
  std::vector<PlateImage> plates;
  for (Int32 i = 0; i < 5; ++i) {
    PlateImage p;
    p.height = h;
    p.width = w;
    p.stride = stride;
    p.components = 5;
    p.data = buf + i;
    p.name = kProcess[i].name;
    p.color = kProcess[i].color;
    p.index = i;
    plates.push_back(std::move(p));
  }

  try {
    rasterizer.SetPostProcessMode(0);
    rasterizer.SetPageBox(m_box_kind);
    // No checkerboard under plates; the caller's choice comes back.
    struct RestoreChecker {
      BuiltInRasterizer& r;
      bool on;
      ~RestoreChecker() { r.SetCheckerboardPaper(on); }
    } restore_checker{rasterizer, rasterizer.GetCheckerboardPaper()};
    rasterizer.SetCheckerboardPaper(false);
    RasterRequest request;
    request.buffer = buf;
    request.width = w;
    request.height = h;
    request.stride = static_cast<Int32>(stride);
    request.components = 5;
    request.device = device;
    request.clip = m_clip ? &*m_clip : nullptr;
    request.abort = m_abort;
    request.resolution = 0;
    if (!page.IsValid())
      throw Common::Exception("doc", __LINE__, "PDF/ElementReaderImpl", "Begin", "The page is not valid");
    PageReader reader(*this);
    RasterJob job;
    job.Begin(rasterizer, reader.Get(), page, request);
    // Process-named plates go into their channels; spot plates are
    // collected, and the annotations land on the process plates.
    std::vector<SeparationBitmap> spots;
    while (job.Step(&spots, &buffers)) {
    }
    if (job.Bound() && !job.Aborted() && !(m_abort && *m_abort)) {
      ctx.Lock();
      struct Unlock {
        PageRenderContext& c;
        ~Unlock() { c.Unlock(); }
      } unlock{ctx};
      // The buffer holds premultiplied paper values (255 - ink under the
      // alpha); the process plates get straight ink amounts as the spot
      // plates have them.
      for (Int32 y = 0; y < h; ++y) {
        Byte* px = buf + y * stride;
        for (Int32 x = 0; x < w; ++x, px += 5) {
          const UInt32 a = px[4];
          for (int c = 0; c < 4; ++c) {
            const UInt32 ink = a - std::min<UInt32>(px[c], a);
            px[c] = a == 0 ? 0 : static_cast<Byte>(std::min<UInt32>(255, (255 * ink + a / 2) / a));
          }
        }
      }
      for (const SeparationBitmap& sep : spots) {
        PlateImage p;
        p.height = static_cast<Int32>(sep.height);
        p.width = static_cast<Int32>(sep.width);
        p.stride = sep.stride;
        p.components = 1;
        p.data = sep.samples;
        p.name = sep.name;
        p.color = sep.color_word;
        p.index = static_cast<Int32>(plates.size());
        plates.push_back(std::move(p));
      }
    }
  } catch (const Common::Exception& e) {
    ReportError(e.what());
  }
  return plates;
}

namespace {

// Restores the page-transparent flag on every exit.
struct TransparentFor {
  bool& flag;
  bool saved;
  explicit TransparentFor(bool& f) : flag(f), saved(f) { flag = true; }
  ~TransparentFor() { flag = saved; }
};

// A plate as a separation: its samples, `components` bytes apart.
Filters::TIFFSeparation SeparationOf(const PDFDraw::PlateImage& p) {
  Filters::TIFFSeparation s;
  s.height = p.height;
  s.width = p.width;
  s.sample_step = p.components;
  s.stride = p.stride;
  s.data = p.data;
  s.name = p.name;
  return s;
}

}  // namespace

bool PDFDraw::ExportSeparations(Filters::Filter& out, const Page& page, Int32 format, SDF::Obj* hints) {
  ExportReaderGuard reader_guard(*this);
  (void)hints;
  if (format != e_tiff)
    throw Common::Exception("format == PDFDraw::e_tiff", __LINE__, __FILE__, "ExportSeparations",
                            "Separations can only be exported in tiff format");
  TransparentFor transparent(m_transparent);
  FreeBuffer();
  const Common::Matrix2D m = CalcDevMtx(page);
  std::vector<std::vector<Byte>> buffers;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<PlateImage> plates = RenderSeparations(page, m, buffers);
  m_last_draw_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (m_abort && *m_abort) return false;
  // Resolution from the drawn box in points (turned with the page).
  Common::Rect box = SourceBox(page);
  box.Normalize();
  double pw = box.Width(), ph = box.Height();
  if (pw > 0 && ph > 0) {
    if (page.GetRotation() % 2 != 0) std::swap(pw, ph);
  } else {
    pw = page.GetPageWidth(m_box_kind);
    ph = page.GetPageHeight(m_box_kind);
  }
  std::vector<Filters::TIFFSeparation> seps;
  for (const PlateImage& p : plates) seps.push_back(SeparationOf(p));
  Filters::FilterWriter writer(&out);
  Filters::TIFFCompress(writer, seps, m_out_width * 72.0 / std::max(pw, 1.0), m_out_height * 72.0 / std::max(ph, 1.0));
  return true;
}

bool PDFDraw::ExportPlateFiles(const Page& page, const std::string& path, const char* format_name, Int32 format,
                               SDF::Obj* hints) {
  ExportReaderGuard reader_guard(*this);
  ZEL_VERIFY(format == e_png || format == e_jpeg || format == e_bmp, "Plate files are PNG, JPEG or BMP");
  TransparentFor transparent(m_transparent);
  FreeBuffer();
  const Common::Matrix2D m = CalcDevMtx(page);
  std::vector<std::vector<Byte>> buffers;
  const std::vector<PlateImage> plates = RenderSeparations(page, m, buffers);
  if (m_abort && *m_abort) return false;
  const Int32 quality = GetQualityHint(hints, 95);
  std::set<std::string> used;
  for (const PlateImage& p : plates) {
    // The plate's samples as rows of `width` bytes.
    Filters::ChannelSelectedBitmapFilter samples(SeparationOf(p));
    // Two colorants may reduce to one name: the later one gets its index
    // appended rather than replacing the earlier file.
    std::string name = p.name, file_name = PlateFileName(path, name, p.index, format_name);
    while (!used.insert(file_name).second) {
      name += "_" + std::to_string(p.index);
      file_name = PlateFileName(path, name, p.index, format_name);
    }
    Filters::StdFile file(file_name, Filters::StdFile::e_write_mode, kFileBuffer);
    Filters::FilterReader rows(samples);
    if (format == e_jpeg) {
      Filters::JPEGCompress(file, rows, p.height, p.width, static_cast<UInt32>(p.width), 0, m_effective_dpi, 8, quality,
                            false);
    } else {
      Filters::FilterWriter writer(&file);
      if (format == e_bmp) {
        std::vector<Byte> packed;
        rows.ReadAll(packed);
        packed.resize(static_cast<size_t>(std::max(p.width, 0)) * static_cast<size_t>(std::max(p.height, 0)));
        WriteBMP(writer, packed.data(), p.height, p.width, p.width, 1);
        writer.FlushAll();
      } else {
        Filters::PNGCompress(writer, rows, p.height, p.width, p.width, 0, m_effective_dpi, 8, nullptr, nullptr, 0);
      }
    }
    file.Flush();
  }
  return true;
}

bool PDFDraw::ExportTiles(const Page& page, const std::string& path, const char* format, UInt32 tile_w,
                          UInt32 tile_h, SDF::Obj* hints) {
  ExportReaderGuard reader_guard(*this);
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
  ExportReaderGuard reader_guard(*this);
  const Int32 code = FindExportFormat(format);
  const bool separation = ReadHints(hints).separation;
  // Plates of a PNG, JPEG or BMP request go into one file each.
  if (separation && (code == e_png || code == e_jpeg || code == e_bmp)) {
    ExportPlateFiles(page, path, format, code, hints);
    return;
  }
  if (const UInt64 tile = GetTileSizeHint(hints); tile != 0) {
    if (ExportTiles(page, path, format, static_cast<UInt32>(tile), static_cast<UInt32>(tile >> 32), hints)) return;
  }
  // The format and the hints are checked before the file is made.
  if (code < 0)
    throw Common::Exception(format ? format : "", __LINE__, __FILE__, "Export",
                            "The specified file format is not supported.");
  if (separation && code != e_tiff)
    throw Common::Exception("format == PDFDraw::e_tiff", __LINE__, __FILE__, "ExportSeparations",
                            "Separations can only be exported in tiff format");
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

}  // namespace PDF
}  // namespace zel
