#include "Filters/JBIG2Decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jbig2.h>
}

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/JBIG2Decode";
constexpr std::size_t kReadStep = 2000;
// Bounds what the decoder may allocate for one image (page, regions,
// dictionaries), whatever sizes the segments claim.
constexpr std::size_t kMaxDecoderBytes = std::size_t(1) << 30;
// The decoder fills each region bit by bit however little data the segment
// holds, so its time grows with the regions' claimed sizes: a few dozen
// bytes claiming a region of gigapixels took minutes. Regions and
// dictionaries of real files stay within a few times the image itself, so
// one image's decoder gets sixteen times the image's bitmap, at least 16 MB.
constexpr std::size_t kMinDecoderBytes = std::size_t(16) << 20;
constexpr std::size_t kDecoderBytesPerImageByte = 16;

std::size_t DecoderByteLimit(UInt64 image_bytes) {
  if (image_bytes >= kMaxDecoderBytes / kDecoderBytesPerImageByte) return kMaxDecoderBytes;
  return std::max(kMinDecoderBytes, static_cast<std::size_t>(image_bytes) * kDecoderBytesPerImageByte);
}

// Zero-filling allocator hooks that count the bytes in use; each block
// carries its size in a 16-byte header.
struct CountingAllocator {
  Jbig2Allocator m_hooks;
  std::size_t m_limit = kMaxDecoderBytes;
  std::size_t m_in_use = 0;

  static constexpr std::size_t kHeader = 16;

  static CountingAllocator& Of(Jbig2Allocator* a) {
    return *reinterpret_cast<CountingAllocator*>(a);
  }
  static void* Alloc(Jbig2Allocator* a, std::size_t size) {
    CountingAllocator& c = Of(a);
    if (size > c.m_limit - c.m_in_use) return nullptr;
    Byte* p = static_cast<Byte*>(std::calloc(1, size + kHeader));
    if (p == nullptr) return nullptr;
    std::memcpy(p, &size, sizeof size);
    c.m_in_use += size;
    return p + kHeader;
  }
  static void Free(Jbig2Allocator* a, void* user) {
    if (user == nullptr) return;
    Byte* p = static_cast<Byte*>(user) - kHeader;
    std::size_t size;
    std::memcpy(&size, p, sizeof size);
    Of(a).m_in_use -= size;
    std::free(p);
  }
  static void* Realloc(Jbig2Allocator* a, void* user, std::size_t size) {
    if (user == nullptr) return Alloc(a, size);
    CountingAllocator& c = Of(a);
    Byte* p = static_cast<Byte*>(user) - kHeader;
    std::size_t old;
    std::memcpy(&old, p, sizeof old);
    if (size > old && size - old > c.m_limit - c.m_in_use) return nullptr;
    Byte* q = static_cast<Byte*>(std::realloc(p, size + kHeader));
    if (q == nullptr) return nullptr;
    std::memcpy(q, &size, sizeof size);
    c.m_in_use = c.m_in_use - old + size;
    return q + kHeader;
  }
};
static_assert(offsetof(CountingAllocator, m_hooks) == 0, "hooks first");

void IgnoreMessage(void*, const char*, Jbig2Severity, uint32_t) {}

// Appends the rest of `f` to `data`, 2000 bytes at a time.
void ReadAll(Filter& f, std::vector<Byte>& data) {
  FilterReader reader(f);
  for (;;) {
    const std::size_t at = data.size();
    data.resize(at + kReadStep);
    const std::size_t got = reader.Read(data.data() + at, kReadStep);
    data.resize(at + got);
    if (got < kReadStep) break;
  }
  reader.Commit();
}

// Decodes the first page of the segment stream into `dest` (height rows of
// `stride` bytes), inverted so that 0 is black. False when the decoder
// rejects the data.
bool DecodePage(const std::vector<Byte>& data, Byte* dest, UInt32 width, UInt32 height,
                UInt64 stride) {
  CountingAllocator alloc{{&CountingAllocator::Alloc, &CountingAllocator::Free,
                           &CountingAllocator::Realloc},
                          DecoderByteLimit(stride * height)};
  Jbig2Ctx* ctx = jbig2_ctx_new(&alloc.m_hooks, JBIG2_OPTIONS_EMBEDDED, nullptr, &IgnoreMessage,
                                nullptr);
  if (ctx == nullptr) return false;
  bool ok = jbig2_data_in(ctx, data.data(), data.size()) >= 0;
  Jbig2Image* page = nullptr;
  if (ok) {
    // Embedded streams need not end their page.
    jbig2_complete_page(ctx);
    page = jbig2_page_out(ctx);
    ok = page != nullptr && page->data != nullptr;
  }
  if (ok) {
    const UInt64 row_bytes = (UInt64(width) + 7) / 8;
    std::memset(dest, 0xFF, static_cast<std::size_t>(stride * height));
    const UInt32 rows = std::min(height, page->height);
    const UInt32 cols = std::min(width, page->width);
    const UInt64 copy = std::min<UInt64>((UInt64(cols) + 7) / 8, row_bytes);
    for (UInt32 y = 0; y < rows; ++y) {
      const Byte* src = page->data + std::size_t(y) * page->stride;
      Byte* dst = dest + y * stride;
      for (UInt64 i = 0; i < copy; ++i) dst[i] = static_cast<Byte>(~src[i]);
      // Pixels right of the page are white.
      if (cols % 8 != 0 && copy > 0) dst[copy - 1] |= static_cast<Byte>(0xFF >> (cols % 8));
    }
    jbig2_release_page(ctx, page);
  }
  jbig2_ctx_free(ctx);
  return ok;
}

}  // namespace

JBIG2Decode::JBIG2Decode(Ptr source, Ptr globals, Int32 width, Int32 height)
    : Filter(std::move(source)), m_globals(std::move(globals)), m_width(width), m_height(height) {}

JBIG2Decode::~JBIG2Decode() {
  m_rows.reset();
  m_page_bitmap.Free();
  m_globals.reset();
}

void JBIG2Decode::Decode() {
  if (m_failed)
    ZEL_VERIFY_AT(m_dec_ok, __LINE__, kSource, "Process",
                  "An error occurred while decoding JBIG2 stream");
  if (!m_read) {
    // Read once: the globals first, then the page's segments after them.
    m_read = true;
    if (m_globals) {
      ReadAll(*m_globals, m_data);
      FlushFilterChain(*m_globals);
      m_globals.reset();
    }
    if (m_attached) ReadAll(*m_attached, m_data);
  }
  const UInt64 row_bytes = m_width > 0 ? (UInt64(m_width) + 7) / 8 : 0;
  const UInt64 stride = (row_bytes + 7) & ~UInt64(7);
  const bool sized = stride > 0 && m_height > 0;
  // The bitmap's size is a 32-bit quantity: refuse what it cannot hold.
  ZEL_VERIFY_AT(!sized || UInt64(m_height) * stride <= 2147483647, __LINE__, kSource, "Process",
                "JBIG2 image too large: %d x %d", static_cast<int>(m_width),
                static_cast<int>(m_height));
  bool ok = false;
  if (sized) {
    const UInt32 bytes = static_cast<UInt32>(UInt64(m_height) * stride);
    if (m_page_bitmap.Size() != bytes) m_page_bitmap.Allocate(bytes);
    ok = DecodePage(m_data, m_page_bitmap.Data(), static_cast<UInt32>(m_width),
                    static_cast<UInt32>(m_height), stride);
  }
  m_dec_ok = ok;
  if (!ok) {
    // The source is spent: every later call fails the same way.
    m_failed = true;
    m_data.clear();
    m_data.shrink_to_fit();
  }
  ZEL_VERIFY_AT(m_dec_ok, __LINE__, kSource, "Process",
                "An error occurred while decoding JBIG2 stream");
  m_data.clear();
  m_data.shrink_to_fit();
  m_rows = std::make_unique<StridedExtBufFilter>(nullptr, m_page_bitmap.Data(), stride, row_bytes,
                                                 m_height);
}

Byte* JBIG2Decode::Begin() {
  if (!m_dec_ok) Decode();
  return m_rows->Begin();
}

UInt64 JBIG2Decode::Size() {
  if (!m_dec_ok) Decode();
  return m_rows->Size();
}

void JBIG2Decode::Consume(UInt64 n) {
  if (m_rows) m_rows->Consume(n);
}

UInt64 JBIG2Decode::Count() { return m_rows ? m_rows->Count() : 0; }

UInt64 JBIG2Decode::SetCount(UInt64 new_count) {
  if (!m_dec_ok) Decode();
  return m_rows->SetCount(new_count);
}

UInt64 JBIG2Decode::Process() {
  if (!m_dec_ok) Decode();
  return m_rows->Size();
}

}  // namespace Filters
}  // namespace zel
