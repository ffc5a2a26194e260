/*
 * Decodes JPEG data from the source filter with libjpeg, one scan line for each Process call. Work
 * is done on demand: ReadHeader runs once, Initialize fixes the scale and allocates the line
 * buffer, and Process reads lines until the image ends. The library pulls its input through the
 * callbacks in Impl, straight from the source's window. Errors leave the library by longjmp to the
 * method that called it, where Fail turns them into C++ exceptions; after a failure, later calls
 * report the same one.
 */
#include "Filters/DCTDecode.h"

#include <atomic>
#include <limits>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jpeglib.h>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/DCTDecode";
// The most of the source's window handed to the library at once.
constexpr UInt64 kMaxHandedBytes = UInt64(1) << 30;
// Bounds the library's whole-image buffers (progressive and multi-scan data);
// settable, 1 GiB by default.
std::atomic<UInt64> g_max_decoder_memory{UInt64(1) << 30};
// Progressive data with more scans than this is refused: each scan costs a
// pass over the whole image.
constexpr int kMaxScans = 1000;

}  // namespace

// The limit is capped at the largest long because the library stores it in one; the constructor's
// cast relies on this. It applies to decoders constructed afterwards.
void DCTDecode::SetMaxDecoderMemory(UInt64 bytes) noexcept {
  const UInt64 cap = static_cast<UInt64>(std::numeric_limits<long>::max());
  g_max_decoder_memory = bytes < cap ? bytes : cap;
}

UInt64 DCTDecode::GetMaxDecoderMemory() noexcept { return g_max_decoder_memory.load(); }

// The state shared with the library's callbacks, which reach it through client_data. m_jmp is
// valid only while the method that last called setjmp is still running, so each method sets it
// again before calling the library.
struct DCTDecode::Impl {
  jpeg_decompress_struct m_cinfo;
  jpeg_error_mgr m_jerr;
  jpeg_source_mgr m_src;
  jpeg_progress_mgr m_progress;
  std::jmp_buf m_jmp;
  char m_message[JMSG_LENGTH_MAX] = {};
  DCTDecode* m_owner = nullptr;
  UInt64 m_handed = 0;  // bytes of the source's window handed to the library
  Byte m_eoi[2] = {0xFF, 0xD9};
  bool m_created = false;
  bool m_failed = false;
  const char* m_failed_in = "";
  // An exception of the source filter, carried across the library's frames.
  std::exception_ptr m_pending;

  static Impl& Of(j_common_ptr c) { return *static_cast<Impl*>(c->client_data); }
  static Impl& Of(j_decompress_ptr c) { return *static_cast<Impl*>(c->client_data); }

  [[noreturn]] void Abort(const char* message) {
    std::snprintf(m_message, sizeof m_message, "%s", message);
    std::longjmp(m_jmp, 1);
  }

  static void ErrorExit(j_common_ptr c) {
    Impl& d = Of(c);
    (*c->err->format_message)(c, d.m_message);
    std::longjmp(d.m_jmp, 1);
  }
  // Warnings are dropped, so damaged data that the library can recover from goes on decoding.
  static void EmitMessage(j_common_ptr, int) {}
  static void OutputMessage(j_common_ptr) {}

  static void ProgressMonitor(j_common_ptr c) {
    if (!c->is_decompressor) return;
    j_decompress_ptr dc = reinterpret_cast<j_decompress_ptr>(c);
    if (dc->input_scan_number > kMaxScans) Of(c).Abort("JPEG data has too many scans");
  }

  static void InitSource(j_decompress_ptr) {}

  // Hands back what the library took of the last window and hands it the
  // next one, or an EOI marker when the source has no more data.
  bool Refill() noexcept {
    try {
      Filter* src = m_owner->m_attached.get();
      // Consumption is put off until now because the library reads directly from the source's
      // window, which has to stay in place until it has used the bytes.
      if (src != nullptr && m_handed > 0) src->Consume(m_handed);
      m_handed = 0;
      const UInt64 n = src != nullptr ? src->Size() : 0;
      if (n > 0) {
        m_handed = n < kMaxHandedBytes ? n : kMaxHandedBytes;
        m_src.next_input_byte = src->Begin();
        m_src.bytes_in_buffer = static_cast<std::size_t>(m_handed);
      } else {
        // The made-up end marker lets the library finish a truncated image instead of asking for
        // data for ever.
        m_src.next_input_byte = m_eoi;
        m_src.bytes_in_buffer = sizeof m_eoi;
      }
      return true;
    } catch (...) {
      m_pending = std::current_exception();
    }
    // Reports failure by return value, so that the caller's longjmp happens after the exception
    // handler has ended.
    return false;
  }

  static boolean FillInputBuffer(j_decompress_ptr c) {
    Impl& d = Of(c);
    if (!d.Refill()) d.Abort("The JPEG source failed");
    return TRUE;
  }

  // Skips across as many windows as needed: with 4 bytes left and 10 to skip, it drops the 4,
  // refills and moves 6 into the new window.
  static void SkipInputData(j_decompress_ptr c, long n) {
    if (n < 1) return;
    Impl& d = Of(c);
    jpeg_source_mgr& s = d.m_src;
    std::size_t left = static_cast<std::size_t>(n);
    while (left > s.bytes_in_buffer) {
      left -= s.bytes_in_buffer;
      s.bytes_in_buffer = 0;
      FillInputBuffer(c);
      if (s.next_input_byte == d.m_eoi) {
        // The source is exhausted: the skip ends within the EOI marker.
        if (left > sizeof d.m_eoi) left = sizeof d.m_eoi;
        break;
      }
    }
    s.next_input_byte += left;
    s.bytes_in_buffer -= left;
  }

  // Called by jpeg_finish_decompress. Consumes only what the library really used, leaving the
  // source just after the JPEG data: of 4096 bytes handed over with 96 unread, 4000 are consumed.
  static void TermSource(j_decompress_ptr c) {
    Impl& d = Of(c);
    if (d.m_handed == 0 || d.m_src.next_input_byte == d.m_eoi) return;
    bool ok = true;
    try {
      d.m_owner->m_attached->Consume(d.m_handed - d.m_src.bytes_in_buffer);
    } catch (...) {
      d.m_pending = std::current_exception();
      ok = false;
    }
    // Cleared so that the same bytes are not consumed a second time.
    d.m_handed = 0;
    d.m_src.bytes_in_buffer = 0;
    if (!ok) d.Abort("The JPEG source failed");
  }
};

DCTDecode::DCTDecode(Ptr source, Int32 color_transform)
    : BufFilter(std::move(source), 0, true), m_impl(std::make_unique<Impl>()),
      m_ColorTransform(color_transform) {
  Impl& d = *m_impl;
  std::memset(&d.m_cinfo, 0, sizeof d.m_cinfo);
  std::memset(&d.m_jerr, 0, sizeof d.m_jerr);
  std::memset(&d.m_src, 0, sizeof d.m_src);
  std::memset(&d.m_progress, 0, sizeof d.m_progress);
  d.m_owner = this;
  d.m_cinfo.err = jpeg_std_error(&d.m_jerr);
  d.m_jerr.trace_level = 0;
  d.m_jerr.error_exit = &Impl::ErrorExit;
  d.m_jerr.emit_message = &Impl::EmitMessage;
  d.m_jerr.output_message = &Impl::OutputMessage;
  // Set before the library is first called, because ErrorExit needs it to find m_jmp.
  d.m_cinfo.client_data = &d;
  d.m_src.init_source = &Impl::InitSource;
  d.m_src.fill_input_buffer = &Impl::FillInputBuffer;
  d.m_src.skip_input_data = &Impl::SkipInputData;
  d.m_src.resync_to_restart = &jpeg_resync_to_restart;
  d.m_src.term_source = &Impl::TermSource;
  d.m_progress.progress_monitor = &Impl::ProgressMonitor;

  if (setjmp(d.m_jmp) != 0) Fail("DCTDecode");
  jpeg_CreateDecompress(&d.m_cinfo, JPEG_LIB_VERSION, sizeof d.m_cinfo);
  d.m_created = true;
  // jpeg_CreateDecompress clears the structure except for err and client_data, so the source and
  // progress pointers can only be set after it.
  d.m_cinfo.src = &d.m_src;
  d.m_cinfo.progress = &d.m_progress;
  d.m_cinfo.mem->max_memory_to_use = static_cast<long>(g_max_decoder_memory.load());
}

DCTDecode::~DCTDecode() {
  if (m_impl && m_impl->m_created) jpeg_destroy_decompress(&m_impl->m_cinfo);
}

// Never returns. The first call records where the failure happened and destroys the decompressor;
// clearing m_created keeps later calls and the destructor from destroying it again. An exception
// of the source takes precedence over the library's message.
void DCTDecode::Fail(const char* function) {
  Impl& d = *m_impl;
  if (!d.m_failed) {
    d.m_failed = true;
    d.m_failed_in = function;
    // The decompressor's state after an error exit is not to be trusted.
    if (d.m_created) jpeg_destroy_decompress(&d.m_cinfo);
    d.m_created = false;
  }
  if (d.m_pending) std::rethrow_exception(d.m_pending);
  throw Common::Exception("false", __LINE__, kSource, d.m_failed_in, "%s", d.m_message);
}

void DCTDecode::ReadHeader() {
  Impl& d = *m_impl;
  // Skip junk in front of the SOI marker, within the first window only.
  if (m_attached) {
    const UInt64 n = m_attached->Size();
    if (n > 0) {
      const Byte* p = m_attached->Begin();
      UInt64 i = 0;
      while (i + 1 < n && !(p[i] == 0xFF && p[i + 1] == 0xD8)) ++i;
      // Without a marker in the window, i stops at n - 1, and the last byte is kept because it may
      // be the 0xFF of a marker that continues in the next window.
      if (i > 0) m_attached->Consume(i);
    }
  }
  // The junk has been consumed already, so the first Refill must not consume anything more.
  d.m_handed = 0;
  jpeg_decompress_struct& cinfo = d.m_cinfo;
  if (setjmp(d.m_jmp) != 0) Fail("Initialize");
  jpeg_read_header(&cinfo, TRUE);
  // An Adobe marker states the colour transform itself, and the library's choice then stands.
  // Without one, a negative setting means the default: YCbCr for three components, no transform
  // for four. The colour space has to be changed before decompression starts.
  if (!cinfo.saw_Adobe_marker) {
    if (m_ColorTransform < 0) m_ColorTransform = cinfo.num_components == 3 ? 1 : 0;
    if (cinfo.num_components == 3)
      cinfo.jpeg_color_space = m_ColorTransform != 0 ? JCS_YCbCr : JCS_RGB;
    else if (cinfo.num_components == 4)
      cinfo.jpeg_color_space = m_ColorTransform != 0 ? JCS_YCCK : JCS_CMYK;
  }
  m_header_read = true;
}

void DCTDecode::GetHeaderSize(UInt32& width, UInt32& height) {
  if (m_impl->m_failed) Fail(m_impl->m_failed_in);
  if (!m_header_read) ReadHeader();
  width = m_impl->m_cinfo.image_width;
  height = m_impl->m_cinfo.image_height;
}

bool DCTDecode::SetScaleDenominator(UInt32 denominator) {
  if (m_initialized || m_finished) return false;
  // Rounds down to a power of two up to 8: 5 gives 4, 0 gives 1 and 100 gives 8.
  m_scale_denom = denominator >= 8 ? 8 : denominator >= 4 ? 4 : denominator >= 2 ? 2 : 1;
  return true;
}

void DCTDecode::GetOutputSize(UInt32& width, UInt32& height) {
  if (m_impl->m_failed) Fail(m_impl->m_failed_in);
  // The output size is known only once decompression has started, so asking for it fixes the
  // scale.
  if (!m_initialized) Initialize();
  width = m_impl->m_cinfo.output_width;
  height = m_impl->m_cinfo.output_height;
}

void DCTDecode::Initialize() {
  Impl& d = *m_impl;
  if (!m_header_read) ReadHeader();
  jpeg_decompress_struct& cinfo = d.m_cinfo;
  if (setjmp(d.m_jmp) != 0) Fail("Initialize");
  cinfo.scale_num = 1;
  cinfo.scale_denom = m_scale_denom;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);

  // A sample takes one byte, so this is also the size of the line buffer.
  const UInt64 line = UInt64(cinfo.output_width) * UInt64(cinfo.output_components);
  if (line == 0 || line > kMaxBufferBytes) {
    // Outside the library: release it ourselves before reporting.
    std::snprintf(d.m_message, sizeof d.m_message, "JPEG scan line of %llu bytes is not supported",
                  static_cast<unsigned long long>(line));
    Fail("Initialize");
  }
  m_line = std::make_unique<Byte[]>(static_cast<std::size_t>(line));
  SetBuffer(m_line.get(), line, 0);
  ResetBuffer();
  m_initialized = true;
}

Int32 DCTDecode::GetOutputComponents() {
  if (m_impl->m_failed) Fail(m_impl->m_failed_in);
  if (!m_initialized) Initialize();
  return m_impl->m_cinfo.output_components;
}

// Each call overwrites the line buffer with the next scan line and returns its full size.
UInt64 DCTDecode::Process() {
  Impl& d = *m_impl;
  if (d.m_failed) Fail(d.m_failed_in);
  if (m_finished) return 0;
  if (!m_initialized) Initialize();
  jpeg_decompress_struct& cinfo = d.m_cinfo;
  if (setjmp(d.m_jmp) != 0) Fail("Process");
  if (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = m_line.get();
    if (jpeg_read_scanlines(&cinfo, &row, 1) == 1) return m_buf_size;
  }
  // Reached after the last line. It calls TermSource, which gives unused input back to the source,
  // and m_finished keeps it from running twice.
  jpeg_finish_decompress(&cinfo);
  m_finished = true;
  return 0;
}

}  // namespace Filters
}  // namespace zel
