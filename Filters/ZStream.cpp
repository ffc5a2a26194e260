/*
 * Creates and frees zlib stream states and drives deflate straight into the windows of a sink
 * filter. DeflateBytes is called for each piece of input and DeflateFinish once after the last,
 * because zlib may hold back output until it is told to finish. Both ask the sink for a new window
 * each round and report how much of it they filled.
 */
#include "Filters/ZStream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "Common/Exception.h"

namespace zel {
namespace Filters {
namespace Detail {

namespace {
// zlib counts in 32-bit units; larger windows are handed over in pieces.
constexpr UInt64 kMaxZChunk = std::numeric_limits<uInt>::max();
}  // namespace

void InflateStateDeleter::operator()(z_stream_s* z) const noexcept {
  // Must come before the delete: zlib reaches its own buffers through this struct.
  inflateEnd(z);
  delete z;
}

void DeflateStateDeleter::operator()(z_stream_s* z) const noexcept {
  deflateEnd(z);
  delete z;
}

InflateState NewInflateState(int window_bits) {
  // Zeroed members make zlib use its default allocator.
  InflateState z(new z_stream_s{});
  // A failed init leaves the state unusable; inflate then reports an error,
  // which the decoder treats as corrupt data.
  if (window_bits == MAX_WBITS)
    inflateInit(z.get());
  else
    inflateInit2(z.get(), window_bits);
  return z;
}

DeflateState NewDeflateState(int level, int window_bits) {
  DeflateState z(new z_stream_s{});
  if (window_bits == MAX_WBITS)
    deflateInit(z.get(), level);
  else
    deflateInit2(z.get(), level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  return z;
}

int ClampLevel(int level) noexcept {
  // So -5 gives zlib's default and 12 gives 9, while 0 stays 0, which is no compression.
  if (level < 0) return Z_DEFAULT_COMPRESSION;
  return std::min(level, 9);
}

void DeflateBytes(z_stream_s& z, Filter& sink, const Byte* data, UInt64 n, UInt32* crc,
                  const char* file, const char* function) {
  // Ends when zlib has taken all the input, not when all the output is out; with n of 0 deflate is
  // not called.
  while (n > 0) {
    const UInt64 avail_out = sink.Size();
    ZEL_VERIFY_AT(avail_out != 0, __LINE__, file, function, "The attached stream is corrupt");
    Byte* out = sink.Begin();
    const uInt in_chunk = static_cast<uInt>(std::min(n, kMaxZChunk));
    const uInt out_chunk = static_cast<uInt>(std::min(avail_out, kMaxZChunk));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = in_chunk;
    z.next_out = out;
    z.avail_out = out_chunk;
    const int result = deflate(&z, Z_NO_FLUSH);
    if (result != Z_OK) throw Common::Exception("false", __LINE__, file, function, "Error encoding a Flate stream");
    // deflate stops early when the window is full: with 1000 bytes offered and 300 left over, 700
    // were taken, and the rest is offered again next round.
    const uInt taken = in_chunk - z.avail_in;
    // Runs before data moves on, as it needs the start of the bytes just taken.
    if (crc != nullptr && taken > 0) *crc = static_cast<UInt32>(crc32(*crc, data, taken));
    sink.Consume(out_chunk - z.avail_out);
    data += taken;
    n -= taken;
  }
}

void DeflateFinish(z_stream_s& z, Filter& sink, const char* file, const char* function) {
  int result = Z_OK;
  do {
    const UInt64 avail_out = sink.Size();
    ZEL_VERIFY_AT(avail_out != 0, __LINE__, file, function, "The attached stream is corrupt");
    const uInt out_chunk = static_cast<uInt>(std::min(avail_out, kMaxZChunk));
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = sink.Begin();
    z.avail_out = out_chunk;
    result = deflate(&z, Z_FINISH);
    // Z_OK means the window filled up before the end, so another round follows; any result but
    // Z_STREAM_END then fails the check below.
    sink.Consume(out_chunk - z.avail_out);
  } while (result == Z_OK);
  ZEL_VERIFY_AT(result == Z_STREAM_END, __LINE__, file, function, "Error encoding a Flate stream");
}

}  // namespace Detail
}  // namespace Filters
}  // namespace zel
