#include "Filters/JBIG2Decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <jbig2.h>
}

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/JBIG2SegmentCheck.h"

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

// The decoder warns of every instance of a text region it cannot place; a
// region claiming hundreds of millions of instances over a few bytes of
// data (and no symbols) kept it busy for minutes. Real images give a few
// warnings; past this many the decoding is abandoned.
constexpr std::size_t kMaxDecoderMessages = 10000;

// Zero-filling allocator hooks that count the bytes in use and keep every
// live block on a list, so that a decoding that is abandoned midway can
// give back all it holds; each block carries a 32-byte header.
struct CountingAllocator {
  Jbig2Allocator m_hooks;
  std::size_t m_limit = kMaxDecoderBytes;
  std::size_t m_in_use = 0;

  struct Header {
    std::size_t size;
    Header* prev;
    Header* next;
  };
  static constexpr std::size_t kHeader = 32;
  static_assert(sizeof(Header) <= kHeader, "header fits");
  Header* m_live = nullptr;

  static CountingAllocator& Of(Jbig2Allocator* a) {
    return *reinterpret_cast<CountingAllocator*>(a);
  }
  void Link(Header* h) {
    h->prev = nullptr;
    h->next = m_live;
    if (m_live != nullptr) m_live->prev = h;
    m_live = h;
  }
  void Unlink(Header* h) {
    if (h->prev != nullptr) h->prev->next = h->next;
    else m_live = h->next;
    if (h->next != nullptr) h->next->prev = h->prev;
  }
  static void* Alloc(Jbig2Allocator* a, std::size_t size) {
    CountingAllocator& c = Of(a);
    if (size > c.m_limit - c.m_in_use) return nullptr;
    auto* h = static_cast<Header*>(std::calloc(1, size + kHeader));
    if (h == nullptr) return nullptr;
    h->size = size;
    c.Link(h);
    c.m_in_use += size;
    return reinterpret_cast<Byte*>(h) + kHeader;
  }
  static void Free(Jbig2Allocator* a, void* user) {
    if (user == nullptr) return;
    auto* h = reinterpret_cast<Header*>(static_cast<Byte*>(user) - kHeader);
    CountingAllocator& c = Of(a);
    c.m_in_use -= h->size;
    c.Unlink(h);
    std::free(h);
  }
  static void* Realloc(Jbig2Allocator* a, void* user, std::size_t size) {
    if (user == nullptr) return Alloc(a, size);
    CountingAllocator& c = Of(a);
    auto* h = reinterpret_cast<Header*>(static_cast<Byte*>(user) - kHeader);
    const std::size_t old = h->size;
    if (size > old && size - old > c.m_limit - c.m_in_use) return nullptr;
    c.Unlink(h);
    auto* q = static_cast<Header*>(std::realloc(h, size + kHeader));
    if (q == nullptr) {
      c.Link(h);
      return nullptr;
    }
    q->size = size;
    c.Link(q);
    c.m_in_use = c.m_in_use - old + size;
    return reinterpret_cast<Byte*>(q) + kHeader;
  }
  // Gives back every block still held (after an abandoned decoding, whose
  // context is never touched again).
  void FreeAll() {
    while (m_live != nullptr) {
      Header* h = m_live;
      m_live = h->next;
      std::free(h);
    }
    m_in_use = 0;
  }
};
static_assert(offsetof(CountingAllocator, m_hooks) == 0, "hooks first");

// One decoding's allocator and message budget. It lives on the heap, so
// that nothing the decoder changes sits in the frame it jumps back to.
struct DecodeSession {
  CountingAllocator alloc;
  std::size_t messages = 0;
  std::jmp_buf abandon;
};

// Counts the decoder's warnings (its notes on each segment do not count);
// past the budget the decoding is abandoned by jumping back to where it
// began (only the decoder's C frames lie in between).
void CountMessage(void* data, const char*, Jbig2Severity severity, uint32_t) {
  if (severity < JBIG2_SEVERITY_WARNING) return;
  auto* session = static_cast<DecodeSession*>(data);
  if (++session->messages > kMaxDecoderMessages) std::longjmp(session->abandon, 1);
}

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
  // Segments claiming more than their data can code would keep the
  // decoder looping over bits that are not there.
  if (!JBIG2CountsFitTheirData(data.data(), data.size())) return false;
  const auto session = std::make_unique<DecodeSession>();
  session->alloc.m_hooks = {&CountingAllocator::Alloc, &CountingAllocator::Free, &CountingAllocator::Realloc};
  session->alloc.m_limit = DecoderByteLimit(stride * height);
  Jbig2Ctx* ctx = jbig2_ctx_new(&session->alloc.m_hooks, JBIG2_OPTIONS_EMBEDDED, nullptr, &CountMessage,
                                session.get());
  if (ctx == nullptr) return false;
  if (setjmp(session->abandon) != 0) {
    // Too many messages: the context is left as it was and its memory given back.
    session->alloc.FreeAll();
    return false;
  }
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
