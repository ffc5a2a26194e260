// Private helpers of the zlib-based filters: the owned zlib stream state and
// the deflate loops shared by FlateEncode and GZIPEncode. zlib.h stays in the
// .cpp files; callers only see the forward-declared state.
#pragma once

#include <memory>

#include "Filters/Filter.h"

struct z_stream_s;

namespace zel {
namespace Filters {
namespace Detail {

// Ends the stream (inflateEnd or deflateEnd) and frees the state.
struct InflateStateDeleter {
  void operator()(z_stream_s* z) const noexcept;
};
struct DeflateStateDeleter {
  void operator()(z_stream_s* z) const noexcept;
};
using InflateState = std::unique_ptr<z_stream_s, InflateStateDeleter>;
using DeflateState = std::unique_ptr<z_stream_s, DeflateStateDeleter>;

// A zeroed inflate state; window_bits as for inflateInit2 (15 or -15).
InflateState NewInflateState(int window_bits);
// A deflate state at the given level (already clamped), window bits 15 or -15.
DeflateState NewDeflateState(int level, int window_bits);

// Negative levels mean zlib's default, levels above 9 mean 9.
int ClampLevel(int level) noexcept;

// Compresses n bytes into the sink's windows with Z_NO_FLUSH. When crc is
// given, every byte deflate takes is folded into it once. Throws with the
// given source file and function name.
void DeflateBytes(z_stream_s& z, Filter& sink, const Byte* data, UInt64 n, UInt32* crc,
                  const char* file, const char* function);
// Runs Z_FINISH into the sink's windows until the stream ends.
void DeflateFinish(z_stream_s& z, Filter& sink, const char* file, const char* function);

}  // namespace Detail
}  // namespace Filters
}  // namespace zel
