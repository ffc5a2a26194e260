/*
 * Feeds the source's windows to the Brotli library and lets it write straight into the filter's
 * buffer. Process loops until the buffer is full or the data ends, because a window can be used up
 * without yielding a byte and a return of 0 would look like the end.
 */
#include "Filters/BrotliDecode.h"

#include <brotli/decode.h>

#include <algorithm>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

void BrotliDecode::StateDeleter::operator()(BrotliDecoderStateStruct* s) const noexcept {
  BrotliDecoderDestroyInstance(s);
}

BrotliDecode::BrotliDecode(Ptr source, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size, true),
      m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
  ZEL_VERIFY_T(Common::BadAllocException, m_state != nullptr, "Bad Allocation");
}

BrotliDecode::~BrotliDecode() = default;

UInt64 BrotliDecode::Process() {
  if (m_finished || m_buf_size == 0) return 0;
  Filter& src = *m_attached;
  UInt64 produced = 0;
  while (true) {
    const UInt64 window = src.Size();
    std::size_t avail_in = static_cast<std::size_t>(window);
    const uint8_t* next_in = src.Begin();
    std::size_t avail_out = static_cast<std::size_t>(m_buf_size - produced);
    uint8_t* next_out = mp_buf_begin + produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        m_state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // The decoder lowers avail_in to what it did not use, so bytes after the end of the stream
    // stay in the source.
    src.Consume(window - avail_in);
    produced = static_cast<UInt64>(next_out - mp_buf_begin);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      m_finished = true;
      return produced;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      Common::OnSoftAssertion("result != brotli::BROTLI_DECODER_RESULT_ERROR", __LINE__, __FILE__,
                              __func__, "Brotli error.");
      m_finished = true;
      return produced;
    }
    // Tested before the end of the source: output the decoder still holds is fetched by the next
    // call, even when no input is left.
    if (produced == m_buf_size) return produced;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && window == 0) {
      // The source ended inside the stream: keep what was decoded and end
      // rather than wait for input that cannot come.
      m_finished = true;
      return produced;
    }
  }
}

}  // namespace Filters
}  // namespace zel
