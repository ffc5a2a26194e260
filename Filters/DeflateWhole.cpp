#include "Filters/DeflateWhole.h"

#include <libdeflate.h>

#include <array>
#include <memory>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/DeflateWhole";

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Storage up to these sizes stays with the thread for its next call: the
// deflate's output storage, of which only the written part is touched, and
// the rows and samples of an image (larger ones are rare and would keep
// their memory from what follows).
constexpr std::size_t kKeptOutputBytes = std::size_t{32} << 20;
constexpr std::size_t kKeptImageBytes = std::size_t{16} << 20;

// What a thread keeps between calls: a compressor per level (a new one is
// hundreds of kilobytes of match tables, mapped and faulted in anew each
// time) and storage by slot. A compressor starts every call from the same
// state, so the output does not depend on what it compressed before.
struct ThreadState {
  std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 10> compressors;
  std::array<std::unique_ptr<Byte[]>, kKeptSlots> storage;
  std::array<std::size_t, kKeptSlots> storage_size{};
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}
}  // namespace

std::vector<Byte> DeflateWhole(const Byte* data, UInt64 size, int level) {
  level = level < 0 ? 6 : level > 9 ? 9 : level;
  ZEL_VERIFY_AT(size <= kMaxBufferBytes, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  ThreadState& state = State();
  auto& c = state.compressors[static_cast<std::size_t>(level)];
  if (!c) c.reset(libdeflate_alloc_compressor(level));
  ZEL_VERIFY_AT(c != nullptr, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  const std::size_t n = static_cast<std::size_t>(size);
  // The bound wraps for sizes near the top of a 32-bit size_t.
  const std::size_t bound = libdeflate_zlib_compress_bound(c.get(), n);
  ZEL_VERIFY_AT(bound > n, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  // The bound is about the input's size and mostly unused: compressed into
  // storage that is never cleared, only the written part is copied out.
  std::unique_ptr<Byte[]> own;
  Byte* out = KeptStorage(kDeflateOutput, bound, own);
  const Byte empty = 0;
  const std::size_t written = libdeflate_zlib_compress(c.get(), n ? data : &empty, n, out, bound);
  ZEL_VERIFY_AT(written > 0, __LINE__, kSource, "DeflateWhole", "Flate encoding failed");
  return std::vector<Byte>(out, out + written);
}

Byte* KeptStorage(KeptSlot slot, std::size_t bytes, std::unique_ptr<Byte[]>& own) {
  ZEL_VERIFY_AT(slot < kKeptSlots, __LINE__, kSource, "KeptStorage", "Bad storage slot");
  if (bytes == 0) bytes = 1;
  if (bytes > (slot == kDeflateOutput ? kKeptOutputBytes : kKeptImageBytes)) {
    own.reset(new Byte[bytes]);
    return own.get();
  }
  ThreadState& state = State();
  if (state.storage_size[slot] < bytes) {
    state.storage[slot].reset();
    state.storage_size[slot] = 0;
    state.storage[slot].reset(new Byte[bytes]);
    state.storage_size[slot] = bytes;
  }
  return state.storage[slot].get();
}

}  // namespace Filters
}  // namespace zel
