#include "Filters/DeflateWhole.h"

#include <libdeflate.h>

#include <memory>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/DeflateWhole";

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
}  // namespace

std::vector<Byte> DeflateWhole(const Byte* data, UInt64 size, int level) {
  level = level < 0 ? 6 : level > 9 ? 9 : level;
  ZEL_VERIFY_AT(size <= kMaxBufferBytes, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(level));
  ZEL_VERIFY_AT(c != nullptr, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  const std::size_t n = static_cast<std::size_t>(size);
  // The bound wraps for sizes near the top of a 32-bit size_t.
  const std::size_t bound = libdeflate_zlib_compress_bound(c.get(), n);
  ZEL_VERIFY_AT(bound > n, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  // The bound is about the input's size and mostly unused: compressed into
  // untouched memory, only the written part is copied out.
  std::unique_ptr<Byte[]> scratch(new Byte[bound]);
  const Byte empty = 0;
  const std::size_t written = libdeflate_zlib_compress(c.get(), n ? data : &empty, n, scratch.get(), bound);
  ZEL_VERIFY_AT(written > 0, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  return std::vector<Byte>(scratch.get(), scratch.get() + written);
}

}  // namespace Filters
}  // namespace zel
