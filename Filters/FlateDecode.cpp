#include "Filters/FlateDecode.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr UInt64 kMaxZChunk = std::numeric_limits<uInt>::max();

// The zlib header as zlib itself judges it: a check value, deflate as the
// method, a window of at most 32 KiB.
bool GoodHeader(Byte cmf, Byte flg) noexcept {
  if (((UInt32{cmf} << 8) + flg) % 31 != 0) return false;
  if ((cmf & 0x0F) != Z_DEFLATED) return false;
  return (cmf >> 4) + 8 <= MAX_WBITS;
}

constexpr Byte kPresetDictionary = 0x20;

// Bounds of the decoding in one piece: streams whose whole data is larger
// go window by window, so that a reader that wants only their start (an
// image read row by row, a cut at a budget) pays no more than before.
constexpr UInt64 kMaxWholeInput = UInt64{256} << 10;
constexpr UInt64 kMaxWholeOutput = UInt64{4} << 20;
constexpr UInt64 kMinWholeGuess = UInt64{64} << 10;

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// One decompressor a thread, made when first needed; it holds no state
// from one stream to the next.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> t_decompressor(
      libdeflate_alloc_decompressor());
  return t_decompressor.get();
}
}  // namespace

FlateDecode::FlateDecode(Ptr source, UInt64 buf_size, bool raw)
    : BufFilter(std::move(source), buf_size, true),
      m_z(Detail::NewInflateState(-MAX_WBITS)),
      m_wrapped(!raw),
      m_stage(raw ? Stage::e_data : Stage::e_header) {}

void FlateDecode::ReportCorrupt() {
  Common::OnSoftAssertion("result == Z_OK", __LINE__, __FILE__, "Process", "Flate stream is corrupt.");
  m_finished = true;
}

UInt64 FlateDecode::TakeWrapper(const Byte* in, UInt64 n, bool& done) {
  const UInt32 wanted = m_stage == Stage::e_header ? 2 : 4;
  const UInt32 take = static_cast<UInt32>(std::min<UInt64>(n, wanted - m_have));
  std::copy(in, in + take, m_wrapper + m_have);
  m_have += take;
  done = m_have == wanted;
  return take;
}

bool FlateDecode::Step(UInt64& produced) {
  Filter& src = *m_attached;
  const UInt64 avail = src.Size();
  const Byte* in = src.Begin();
  UInt64 used = 0;
  bool done = false;
  if (m_stage == Stage::e_header || m_stage == Stage::e_dictionary) {
    used += TakeWrapper(in, avail, done);
    if (done && m_stage == Stage::e_header) {
      if (!GoodHeader(m_wrapper[0], m_wrapper[1])) {
        src.Consume(used);
        ReportCorrupt();
        return false;
      }
      m_have = 0;
      m_stage = (m_wrapper[1] & kPresetDictionary) ? Stage::e_dictionary : Stage::e_data;
      if (m_stage == Stage::e_dictionary) used += TakeWrapper(in + used, avail - used, done);
    }
    if (done && m_stage == Stage::e_dictionary) {
      // No dictionary is known to this reader: zlib asks for one, which is
      // an error here.
      src.Consume(used);
      ReportCorrupt();
      return false;
    }
  }
  if (m_stage == Stage::e_data && used < avail) {
    z_stream& z = *m_z;
    const uInt in_chunk = static_cast<uInt>(std::min(avail - used, kMaxZChunk));
    const uInt out_chunk = static_cast<uInt>(std::min(m_buf_size - produced, kMaxZChunk));
    Byte* const out = mp_buf_begin + produced;
    z.next_in = const_cast<Byte*>(in + used);
    z.avail_in = in_chunk;
    z.next_out = out;
    z.avail_out = out_chunk;
    const int result = inflate(&z, Z_NO_FLUSH);
    used += in_chunk - z.avail_in;
    const UInt64 made = out_chunk - z.avail_out;
    produced += made;
    if (m_wrapped && made) m_adler = static_cast<UInt32>(libdeflate_adler32(m_adler, out, made));
    if (result == Z_STREAM_END) {
      if (!m_wrapped) {
        src.Consume(used);
        m_finished = true;
        return false;
      }
      // The sum follows the data at once, in the same window when it is
      // there, whether or not the output has room left.
      m_stage = Stage::e_trailer;
      m_have = 0;
    } else if (result != Z_OK) {
      src.Consume(used);
      ReportCorrupt();
      return false;
    }
  }
  if (m_stage == Stage::e_trailer && used < avail) {
    used += TakeWrapper(in + used, avail - used, done);
    if (done) {
      src.Consume(used);
      const UInt32 sum = (UInt32{m_wrapper[0]} << 24) | (UInt32{m_wrapper[1]} << 16) |
                         (UInt32{m_wrapper[2]} << 8) | m_wrapper[3];
      if (sum != m_adler) ReportCorrupt();
      m_finished = true;
      return false;
    }
  }
  src.Consume(used);
  return true;
}

bool FlateDecode::DecodeWhole() {
  Filter& src = *m_attached;
  const UInt64 avail = src.Size();
  if (avail < 2 || avail > kMaxWholeInput) return false;
  libdeflate_decompressor* d = ThreadDecompressor();
  if (!d) return false;
  const Byte* in = src.Begin();
  // One guess of the size, room for what content and font data inflate
  // to: a stream that needs more goes the other road, having cost at most
  // this much.
  const UInt64 capacity = std::min(std::max(avail * 16, kMinWholeGuess), kMaxWholeOutput);
  std::unique_ptr<Byte, FreeDeleter> out(static_cast<Byte*>(std::malloc(static_cast<std::size_t>(capacity))));
  if (!out) return false;
  std::size_t in_used = 0, made = 0;
  const libdeflate_result result =
      m_wrapped ? libdeflate_zlib_decompress_ex(d, in, static_cast<std::size_t>(avail), out.get(),
                                                static_cast<std::size_t>(capacity), &in_used, &made)
                : libdeflate_deflate_decompress_ex(d, in, static_cast<std::size_t>(avail), out.get(),
                                                   static_cast<std::size_t>(capacity), &in_used, &made);
  // Damage, data that goes on past the window, or more than the room: the
  // window-by-window road decides what it holds.
  if (result != LIBDEFLATE_SUCCESS) return false;
  src.Consume(in_used);
  m_whole = std::move(out);
  m_whole_size = made;
  m_whole_pos = 0;
  m_finished = true;
  return true;
}

UInt64 FlateDecode::NextWholeWindow() noexcept {
  const UInt64 n = std::min(m_buf_size, m_whole_size - m_whole_pos);
  mp_buf_begin = m_whole.get() + m_whole_pos;
  mp_buf_end = mp_buf_begin + n;
  m_whole_pos += n;
  return n;
}

UInt64 FlateDecode::Process() {
  if (m_whole) return NextWholeWindow();
  if (m_finished || m_buf_size == 0) return 0;
  if (!m_tried_whole) {
    m_tried_whole = true;
    if ((m_stage == Stage::e_header || m_stage == Stage::e_data) && DecodeWhole()) return NextWholeWindow();
  }
  Filter& src = *m_attached;
  UInt64 produced = 0;
  while (src.Size() != 0) {
    if (!Step(produced)) return produced;
    if (produced == m_buf_size) return produced;
  }
  // The source ran dry: take what zlib still holds and end quietly, whether
  // or not the stream reached its end marker or its sum.
  if (m_stage == Stage::e_data) {
    z_stream& z = *m_z;
    const uInt out_chunk = static_cast<uInt>(std::min(m_buf_size - produced, kMaxZChunk));
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = mp_buf_begin + produced;
    z.avail_out = out_chunk;
    inflate(&z, Z_FINISH);
    produced += out_chunk - z.avail_out;
  }
  m_finished = true;
  return produced;
}

}  // namespace Filters
}  // namespace zel
