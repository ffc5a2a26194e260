#include "Filters/JPEGCompress.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/JPEGBlocks.h"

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
  // The coefficient arrays of the coefficient route: the library keeps
  // this address until compression ends.
  jvirt_barray_ptr m_arrays[MAX_COMPONENTS] = {};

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

// The baseline coding of grey or colour (YCbCr, chroma halved both ways)
// rows through the library's coefficient interface: the quantized
// coefficients are computed here (JPEGBlocks, equal to the library's own),
// blocks of one flat sample getting only their DC, and the library codes
// them with the tables, markers and settings it was given. Every object
// here is trivially destructible, as the library may jump out of it.
class BlockCoder {
 public:
  // Coefficient memory beyond which the scanline route is kept.
  static constexpr UInt64 kMaxCoefficientBytes = UInt64(64) << 20;

  // Whether the compressor's settings are ones this coder reproduces.
  static bool Fits(const jpeg_compress_struct& c) {
    if (c.image_width == 0 || c.image_height == 0 || c.image_width > JPEG_MAX_DIMENSION ||
        c.image_height > JPEG_MAX_DIMENSION)
      return false;
    if (c.num_scans != 0 || c.scan_info != nullptr || c.arith_code || c.optimize_coding || c.CCIR601_sampling ||
        c.smoothing_factor != 0 || c.restart_interval != 0 || c.restart_in_rows != 0 || c.dct_method != JDCT_ISLOW ||
        c.data_precision != 8 || c.comp_info == nullptr)
      return false;
    const bool grey = c.in_color_space == JCS_GRAYSCALE && c.input_components == 1 && c.num_components == 1 &&
                      c.jpeg_color_space == JCS_GRAYSCALE && Sampling(c.comp_info[0], 1, 0);
    const bool colour = (c.in_color_space == JCS_RGB || c.in_color_space == JCS_EXT_BGRX) &&
                        c.input_components == (c.in_color_space == JCS_RGB ? 3 : 4) && c.num_components == 3 &&
                        c.jpeg_color_space == JCS_YCbCr && Sampling(c.comp_info[0], 2, 0) &&
                        Sampling(c.comp_info[1], 1, 1) && Sampling(c.comp_info[2], 1, 1);
    if (!grey && !colour) return false;
    for (int ci = 0; ci < c.num_components; ++ci) {
      const JQUANT_TBL* t = c.quant_tbl_ptrs[c.comp_info[ci].quant_tbl_no];
      if (t == nullptr) return false;
      for (int i = 0; i < DCTSIZE2; ++i)
        if (t->quantval[i] == 0 || t->quantval[i] > 255) return false;
    }
    const UInt64 w = c.image_width, h = c.image_height;
    const UInt64 blocks = colour ? 4 * Up(w, 16) * Up(h, 16) + 2 * Up(w, 16) * Up(h, 16) : Up(w, 8) * Up(h, 8);
    return blocks * sizeof(JBLOCK) <= kMaxCoefficientBytes;
  }

  explicit BlockCoder(jpeg_compress_struct& c) : m_c(c) {}

  // `arrays` (MAX_COMPONENTS entries) must outlive the compression.
  void Run(JPEGRowBands& bands, jvirt_barray_ptr* arrays) {
    m_colour = m_c.num_components == 3;
    m_bpp = m_c.input_components;
    m_bgr = m_c.in_color_space == JCS_EXT_BGRX;
    m_width = m_c.image_width;
    m_height = m_c.image_height;
    for (int t = 0; t < 2; ++t) {
      const int ci = m_colour ? t : 0;
      m_div[t].Set(m_c.quant_tbl_ptrs[m_c.comp_info[ci].quant_tbl_no]->quantval);
    }
    // Blocks of each component: luma one per 8 pixels; chroma one per 16,
    // an MCU being 16 x 16 pixels. The arrays are whole MCUs high (as the
    // library reads them) and as wide.
    const JDIMENSION mcus_across = static_cast<JDIMENSION>(Up(m_width, m_colour ? 16 : 8));
    const JDIMENSION mcus_down = static_cast<JDIMENSION>(Up(m_height, m_colour ? 16 : 8));
    for (int ci = 0; ci < m_c.num_components; ++ci) {
      const int s = m_colour && ci == 0 ? 2 : 1;
      arrays[ci] = m_c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&m_c), JPOOL_IMAGE, FALSE,
                                                mcus_across * s, mcus_down * s,
                                                m_colour ? s : std::min<JDIMENSION>(2, mcus_down));
    }
    jpeg_write_coefficients(&m_c, arrays);
    const Int32 band_rows = JPEGRowBands::kBandRows;
    const Byte* rows[JPEGRowBands::kBandRows] = {};
    for (JDIMENSION y = 0; y < m_height; y += band_rows) {
      const int n = static_cast<int>(std::min<JDIMENSION>(band_rows, m_height - y));
      bands.Fill(static_cast<Int32>(y), n, rows);
      const JDIMENSION band = y / band_rows;
      if (m_colour) {
        JBLOCKARRAY luma = Access(arrays[0], 2 * band, 2);
        JBLOCKARRAY cb = Access(arrays[1], band, 1);
        JBLOCKARRAY cr = Access(arrays[2], band, 1);
        for (JDIMENSION m = 0; m < mcus_across; ++m) ColourMCU(rows, n, m, luma, cb[0], cr[0]);
      } else {
        const JDIMENSION first = 2 * band;
        const int nrows = n > 8 ? 2 : 1;
        JBLOCKARRAY grey = Access(arrays[0], first, static_cast<JDIMENSION>(nrows));
        for (int r = 0; r < nrows; ++r)
          for (JDIMENSION b = 0; b < mcus_across; ++b)
            GreyBlock(rows + 8 * r, std::min(8, n - 8 * r), b, grey[r][b]);
      }
    }
  }

 private:
  jpeg_compress_struct& m_c;
  JPEGBlocks::Divisors m_div[2];  // luma (or grey), chroma
  bool m_colour = false;
  bool m_bgr = false;
  int m_bpp = 1;
  JDIMENSION m_width = 0, m_height = 0;

  static bool Sampling(const jpeg_component_info& ci, int s, int table) {
    return ci.h_samp_factor == s && ci.v_samp_factor == s && ci.quant_tbl_no == table;
  }
  static UInt64 Up(UInt64 n, UInt64 d) { return (n + d - 1) / d; }

  JBLOCKARRAY Access(jvirt_barray_ptr a, JDIMENSION row, JDIMENSION n) {
    return m_c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&m_c), a, row, n, TRUE);
  }

  static void DCOnly(JBLOCKROW block, JCOEF dc) {
    std::memset(block, 0, sizeof(JBLOCK));
    (*block)[0] = dc;
  }
  // A block of centred samples, `stride` apart: only its DC when flat.
  static void Code(const Int16* samples, int stride, const JPEGBlocks::Divisors& div, JBLOCKROW block) {
    if (JPEGBlocks::FlatBlock(samples, stride))
      DCOnly(block, div.FlatDC(samples[0] + 128));
    else
      JPEGBlocks::TransformBlock(samples, stride, div, *block);
  }

  // Two blocks of centred samples, transformed together when neither is flat.
  static void CodePair(const Int16* a, const Int16* b, int stride, const JPEGBlocks::Divisors& div, JBLOCKROW out_a,
                       JBLOCKROW out_b) {
    const bool flat_a = JPEGBlocks::FlatBlock(a, stride), flat_b = JPEGBlocks::FlatBlock(b, stride);
    if (!flat_a && !flat_b) return JPEGBlocks::TransformPair(a, b, stride, div, *out_a, *out_b);
    if (flat_a)
      DCOnly(out_a, div.FlatDC(a[0] + 128));
    else
      JPEGBlocks::TransformBlock(a, stride, div, *out_a);
    if (flat_b)
      DCOnly(out_b, div.FlatDC(b[0] + 128));
    else
      JPEGBlocks::TransformBlock(b, stride, div, *out_b);
  }

  // The grey block `b` of the n (1 .. 8) rows; columns and rows past the
  // image repeat its last ones.
  void GreyBlock(const Byte* const* rows, int n, JDIMENSION b, JBLOCK& out) const {
    const JDIMENSION x0 = 8 * b;
    const int xs = static_cast<int>(std::min<JDIMENSION>(8, m_width - x0));
    const Byte v = rows[0][x0];
    unsigned diff = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < xs; ++c) diff |= unsigned(rows[r][x0 + c] ^ v);
    if (diff == 0) return DCOnly(&out, m_div[0].FlatDC(v));
    alignas(16) Int16 s[64];
    for (int r = 0; r < 8; ++r) {
      const Byte* p = rows[std::min(r, n - 1)] + x0;
      for (int c = 0; c < 8; ++c) s[r * 8 + c] = static_cast<Int16>(p[std::min(c, xs - 1)] - 128);
    }
    JPEGBlocks::TransformBlock(s, 8, m_div[0], out);
  }

  // MCU `m` of the band's n (1 .. 16) rows: four luma blocks and one of
  // each chroma. Past the image, columns repeat the last one; rows are
  // made up to an even count with the last one, halved, and the last
  // halved row repeats (the order in which the library pads).
  void ColourMCU(const Byte* const* rows, int n, JDIMENSION m, JBLOCKARRAY luma, JBLOCKROW cb, JBLOCKROW cr) const {
    const JDIMENSION x0 = 16 * m;
    const int xs = static_cast<int>(std::min<JDIMENSION>(16, m_width - x0));
    const int bpp = m_bpp;
    // The MCU's rows of 16 pixels as blue, green, red, x: in place when
    // they are so, else copied, the last column repeated.
    alignas(16) Byte px[16][16 * 4];
    const Byte* src[16] = {};
    const bool in_place = m_bgr && xs == 16;
    for (int r = 0; r < n; ++r) {
      const Byte* p = rows[r] + static_cast<size_t>(x0) * bpp;
      if (in_place) {
        src[r] = p;
        continue;
      }
      if (m_bgr) {
        std::memcpy(px[r], p, static_cast<size_t>(xs) * 4);
      } else {
        for (int c = 0; c < xs; ++c) {
          const Byte* q = p + 3 * c;
          px[r][4 * c] = q[2];
          px[r][4 * c + 1] = q[1];
          px[r][4 * c + 2] = q[0];
          px[r][4 * c + 3] = 0;
        }
      }
      for (int c = xs; c < 16; ++c) std::memcpy(px[r] + 4 * c, px[r] + 4 * (xs - 1), 4);
      src[r] = px[r];
    }
    UInt32 colour = 0;
    std::memcpy(&colour, src[0], 4);
    colour &= 0xFFFFFFu;
    if (JPEGBlocks::SameColour16(src, n, colour)) {
      int y = 0, u = 0, v = 0;
      JPEGBlocks::ToYCbCr(src[0][2], src[0][1], src[0][0], y, u, v);
      const JCOEF dy = m_div[0].FlatDC(y);
      for (int r = 0; r < 2; ++r)
        for (int b = 0; b < 2; ++b) DCOnly(&luma[r][2 * m + b], dy);
      DCOnly(&cb[m], m_div[1].FlatDC(u));
      DCOnly(&cr[m], m_div[1].FlatDC(v));
      return;
    }
    alignas(16) Int16 ys[16 * 16], us[16 * 16], vs[16 * 16];
    const int full = std::min(16, n + (n & 1));
    // An odd last row is taken twice.
    for (int r = n; r < full; ++r) src[r] = src[n - 1];
    JPEGBlocks::ConvertRows16(src, full, ys, us, vs);
    for (int r = full; r < 16; ++r) std::memcpy(ys + r * 16, ys + (full - 1) * 16, 16 * sizeof(Int16));
    alignas(16) Int16 u8[64], v8[64];
    const int half = full / 2;
    JPEGBlocks::HalveRows(us, half, u8);
    JPEGBlocks::HalveRows(vs, half, v8);
    for (int r = half; r < 8; ++r) {
      std::memcpy(u8 + r * 8, u8 + (half - 1) * 8, 8 * sizeof(Int16));
      std::memcpy(v8 + r * 8, v8 + (half - 1) * 8, 8 * sizeof(Int16));
    }
    for (int r = 0; r < 2; ++r) CodePair(ys + r * 8 * 16, ys + r * 8 * 16 + 8, 16, m_div[0], &luma[r][2 * m], &luma[r][2 * m + 1]);
    CodePair(u8, v8, 8, m_div[1], &cb[m], &cr[m]);
  }
};

// One compression: the compressor set up for the image, `write` handing it
// every row (it returns when the rows are written or a failure was
// recorded), then finished, destroyed and the output flushed. `write` must
// leave nothing to destroy when the library jumps out of it.
template <class Write>
void Encode(Filter& out, Int32 height, Int32 width, int components, J_COLOR_SPACE space, double resolution,
            Int32 quality, bool progressive, JPEGRowBands* bands, Write&& write) {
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
    if (bands != nullptr && BlockCoder::Fits(cinfo)) {
      // The same coefficients computed here, only entropy-coded by the
      // library.
      BlockCoder coder(cinfo);
      coder.Run(*bands, k->m_arrays);
    } else {
      jpeg_start_compress(&cinfo, TRUE);
      write(cinfo, k->m_err);
    }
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
  Encode(out, height, width, components, space, resolution, quality, progressive, nullptr,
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
  Encode(out, height, width, components, space, resolution, quality, progressive, &bands,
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
