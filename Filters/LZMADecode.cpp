#include "Filters/LZMADecode.h"

#include <LzmaDec.h>

#include <algorithm>

#include "Common/Allocator.h"
#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/LZMADecode";
}  // namespace

// The SDK calls its hooks with a pointer to the ISzAlloc, which is the first
// member, so the hooks find the allocator beside it.
struct LZMADecode::State {
  ISzAlloc hooks;
  BasicAllocator* allocator;
  ::Byte props[LZMA_PROPS_SIZE];
  CLzmaDec dec;
  bool allocated = false;
  bool finished = false;

  static void* Alloc(void* p, size_t size) { return static_cast<State*>(p)->allocator->Allocate(size); }
  static void Free(void* p, void* address) {
    if (address != nullptr) static_cast<State*>(p)->allocator->Free(address);
  }
};

LZMADecode::LZMADecode(Ptr source, UInt64 buf_size, BasicAllocator* allocator)
    : BufFilter(std::move(source), buf_size, true),
      m_allocator(allocator != nullptr ? allocator : &Mallocator::GetInstance()) {}

LZMADecode::~LZMADecode() {
  if (m_state && m_state->allocated) LzmaDec_Free(&m_state->dec, &m_state->hooks);
}

UInt64 LZMADecode::Process() {
  Filter& src = *m_attached;
  if (!m_state) {
    // The five property bytes may span windows of a sparse source; only a
    // source that ends before them is short of data.
    ::Byte props[LZMA_PROPS_SIZE];
    UInt64 have = 0;
    while (have < LZMA_PROPS_SIZE) {
      const UInt64 window = src.Size();
      if (window == 0) {
        const UInt64 avail = have;  // all the source held
        ZEL_VERIFY_AT(avail >= 5, __LINE__, kSource, "Process", "Not enough data to get lzma properties");
      }
      const UInt64 take = std::min<UInt64>(window, LZMA_PROPS_SIZE - have);
      std::copy(src.Begin(), src.Begin() + take, props + have);
      src.Consume(take);
      have += take;
    }
    const UInt32 dict = UInt32{props[1]} | (UInt32{props[2]} << 8) | (UInt32{props[3]} << 16) |
                        (UInt32{props[4]} << 24);
    ZEL_VERIFY_AT(dict <= kMaxDictionaryBytes, __LINE__, kSource, "Process",
                  "LZMA dictionary of %u bytes is larger than the %u bytes allowed", dict,
                  kMaxDictionaryBytes);
    auto state = std::make_unique<State>();
    state->hooks.Alloc = &State::Alloc;
    state->hooks.Free = &State::Free;
    state->allocator = m_allocator;
    std::copy(props, props + LZMA_PROPS_SIZE, state->props);
    LzmaDec_Construct(&state->dec);
    const SRes res = LzmaDec_Allocate(&state->dec, state->props, LZMA_PROPS_SIZE, &state->hooks);
    ZEL_VERIFY_AT(res == SZ_OK, __LINE__, kSource, "Process", "error in lzma decoding process");
    state->allocated = true;
    LzmaDec_Init(&state->dec);
    m_state = std::move(state);
  }
  UInt64 avail = src.Size();
  const Byte* in = src.Begin();
  State& st = *m_state;
  UInt64 produced = 0;
  // Input the decoder buffers without producing output (a few bytes at a
  // time from a sparse source) must not read as the end of data, so a call
  // goes on while it consumes input and has produced nothing yet.
  while (!st.finished && produced < m_buf_size) {
    SizeT out_len = static_cast<SizeT>(m_buf_size - produced);
    SizeT in_len = static_cast<SizeT>(avail);
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes res = LzmaDec_DecodeToBuf(&st.dec, mp_buf_begin + produced, &out_len, in, &in_len,
                                         LZMA_FINISH_ANY, &status);
    src.Consume(in_len);
    ZEL_VERIFY_AT(res == SZ_OK, __LINE__, kSource, "Process", "error in lzma decoding process");
    produced += out_len;
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) st.finished = true;
    if (produced > 0 || in_len == 0) break;
    avail = src.Size();
    in = src.Begin();
  }
  return produced;
}

}  // namespace Filters
}  // namespace zel
