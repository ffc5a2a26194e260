#include "Filters/JPEGCompress.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/JPEGCompress";
constexpr UInt64 kMaxWindowBytes = UInt64(1) << 30;

// The compressor and what its hooks reach through client_data. Destroying
// it releases the compressor, also when a row read throws.
struct Compressor {
  jpeg_compress_struct m_cinfo;
  jpeg_error_mgr m_jerr;
  jpeg_destination_mgr m_dest;
  std::jmp_buf m_jmp;
  Filter* m_out = nullptr;
  UInt64 m_window = 0;  // size of the output window handed to the library
  bool m_created = false;
  bool m_err = false;

  Compressor() {
    std::memset(&m_cinfo, 0, sizeof m_cinfo);
    std::memset(&m_jerr, 0, sizeof m_jerr);
    std::memset(&m_dest, 0, sizeof m_dest);
  }
  ~Compressor() {
    if (m_created) jpeg_destroy_compress(&m_cinfo);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  static Compressor& Of(j_common_ptr c) { return *static_cast<Compressor*>(c->client_data); }
  static Compressor& Of(j_compress_ptr c) { return *static_cast<Compressor*>(c->client_data); }

  [[noreturn]] void Abort() {
    m_err = true;
    std::longjmp(m_jmp, 1);
  }

  static void ErrorExit(j_common_ptr c) { Of(c).Abort(); }
  static void EmitMessage(j_common_ptr, int) {}
  static void OutputMessage(j_common_ptr) {}

  // Hands the library the output filter's next window; false when the
  // filter fails or offers no space (the library must never see 0 bytes).
  bool NextWindow() noexcept {
    try {
      const UInt64 n = m_out->Size();
      if (n == 0) return false;
      m_window = std::min(n, kMaxWindowBytes);
      m_dest.next_output_byte = m_out->Begin();
      m_dest.free_in_buffer = static_cast<std::size_t>(m_window);
      return true;
    } catch (...) {
    }
    return false;
  }
  bool Commit(UInt64 n) noexcept {
    try {
      if (n > 0) m_out->Consume(n);
      m_window = 0;
      return true;
    } catch (...) {
    }
    return false;
  }

  static void InitDestination(j_compress_ptr c) {
    Compressor& k = Of(c);
    if (!k.NextWindow()) k.Abort();
  }
  static boolean EmptyOutputBuffer(j_compress_ptr c) {
    Compressor& k = Of(c);
    if (!k.Commit(k.m_window) || !k.NextWindow()) k.Abort();
    return TRUE;
  }
  static void TermDestination(j_compress_ptr c) {
    Compressor& k = Of(c);
    if (!k.Commit(k.m_window - k.m_dest.free_in_buffer)) k.Abort();
  }
};

}  // namespace

namespace {

// Components and input colour space of a colour kind (0 and unknown for
// a kind the library cannot be given).
void DescribeInput(Int32 color_kind, int& components, J_COLOR_SPACE& space) noexcept {
  components = 0;
  space = JCS_UNKNOWN;
  switch (color_kind) {
    case 0: components = 1; space = JCS_GRAYSCALE; break;
    case 1: components = 3; space = JCS_RGB; break;
    case 2: components = 4; space = JCS_CMYK; break;
    case 3: components = 4; space = JCS_EXT_BGRX; break;
    default: break;
  }
}

// One compression: the compressor set up for the image, `write` handing it
// every row (it returns when the rows are written or a failure was
// recorded), then finished, destroyed and the output flushed. `write` must
// leave nothing to destroy when the library jumps out of it.
template <class Write>
void Encode(Filter& out, Int32 height, Int32 width, int components, J_COLOR_SPACE space, double resolution,
            Int32 quality, bool progressive, Write&& write) {
  auto k = std::make_unique<Compressor>();
  k->m_out = &out;
  jpeg_compress_struct& cinfo = k->m_cinfo;
  cinfo.err = jpeg_std_error(&k->m_jerr);
  k->m_jerr.trace_level = 0;
  k->m_jerr.error_exit = &Compressor::ErrorExit;
  k->m_jerr.emit_message = &Compressor::EmitMessage;
  k->m_jerr.output_message = &Compressor::OutputMessage;
  cinfo.client_data = k.get();

  if (setjmp(k->m_jmp) == 0) {
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    k->m_created = true;
    k->m_dest.init_destination = &Compressor::InitDestination;
    k->m_dest.empty_output_buffer = &Compressor::EmptyOutputBuffer;
    k->m_dest.term_destination = &Compressor::TermDestination;
    cinfo.dest = &k->m_dest;
    cinfo.image_width = static_cast<JDIMENSION>(width > 0 ? width : 0);
    cinfo.image_height = static_cast<JDIMENSION>(height > 0 ? height : 0);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    if (resolution > 0) {
      const double dpi = std::min(resolution, 65535.0);
      cinfo.density_unit = 1;
      cinfo.X_density = static_cast<UINT16>(dpi);
      cinfo.Y_density = static_cast<UINT16>(dpi);
    }
    if (quality >= 0) jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    write(cinfo, k->m_err);
    if (!k->m_err) jpeg_finish_compress(&cinfo);
  }
  const bool err = k->m_err;
  k.reset();
  ZEL_VERIFY_AT(!err, __LINE__, kSource, "JPEGCompress", "An error encountered during JPEG compression");
  FlushFilterChain(out);
}

}  // namespace

void JPEGCompress(Filter& out, FilterReader& rows, Int32 height, Int32 width, UInt32 bytes_per_row,
                  Int32 color_kind, double resolution, Int32 /*bits_per_component*/, Int32 quality,
                  bool progressive) {
  int components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  DescribeInput(color_kind, components, space);
  // The library reads width x components bytes per row, whatever the
  // caller's row length says: the buffer holds at least that.
  const UInt64 pixel_bytes = UInt64(width > 0 ? width : 0) * UInt64(components);
  const UInt64 row_bytes = std::max<UInt64>(bytes_per_row, pixel_bytes);
  ZEL_VERIFY_AT(row_bytes <= kMaxBufferBytes, __LINE__, kSource, "JPEGCompress",
                "An error encountered during JPEG compression");
  std::vector<Byte> row(static_cast<size_t>(row_bytes), 0);
  Encode(out, height, width, components, space, resolution, quality, progressive,
         [&](jpeg_compress_struct& cinfo, const bool& err) {
           while (!err && cinfo.next_scanline < cinfo.image_height) {
             rows.Read(row.data(), bytes_per_row);
             JSAMPROW p = row.data();
             jpeg_write_scanlines(&cinfo, &p, 1);
           }
         });
}

void JPEGCompressBands(Filter& out, JPEGRowBands& bands, Int32 height, Int32 width, Int32 color_kind, double resolution,
                       Int32 quality, bool progressive) {
  int components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  DescribeInput(color_kind, components, space);
  Encode(out, height, width, components, space, resolution, quality, progressive,
         [&](jpeg_compress_struct& cinfo, const bool& err) {
           JSAMPROW band[JPEGRowBands::kBandRows];
           while (!err && cinfo.next_scanline < cinfo.image_height) {
             const JDIMENSION y = cinfo.next_scanline;
             const JDIMENSION n = std::min<JDIMENSION>(JPEGRowBands::kBandRows, cinfo.image_height - y);
             const Byte* rows[JPEGRowBands::kBandRows] = {};
             bands.Fill(static_cast<Int32>(y), static_cast<Int32>(n), rows);
             for (JDIMENSION i = 0; i < n; ++i) band[i] = const_cast<JSAMPROW>(rows[i]);
             jpeg_write_scanlines(&cinfo, band, n);
           }
         });
}

void JPEGCompressRows(Filter& out, const Byte* data, Int64 stride, Int32 height, Int32 width, Int32 color_kind,
                      double resolution, Int32 quality, bool progressive) {
  int components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  DescribeInput(color_kind, components, space);
  const UInt64 pixel_bytes = UInt64(width > 0 ? width : 0) * UInt64(components);
  ZEL_VERIFY_AT(height <= 0 || (data != nullptr && stride >= 0 && static_cast<UInt64>(stride) >= pixel_bytes), __LINE__,
                kSource, "JPEGCompress", "An error encountered during JPEG compression");
  // The rows in place, a band at a time.
  struct InPlace final : JPEGRowBands {
    const Byte* data;
    Int64 stride;
    InPlace(const Byte* d, Int64 s) : data(d), stride(s) {}
    void Fill(Int32 y, Int32 n, const Byte** rows) override {
      for (Int32 i = 0; i < n; ++i) rows[i] = data + static_cast<Int64>(y + i) * stride;
    }
  } in_place(data, stride);
  JPEGCompressBands(out, in_place, height, width, color_kind, resolution, quality, progressive);
}

}  // namespace Filters
}  // namespace zel
