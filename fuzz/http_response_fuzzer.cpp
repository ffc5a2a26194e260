// Fuzzes the HTTP response reader: status line, header block and body read
// from one byte buffer handed out in windows of random size. Parameter
// bytes: window size, body limit, header limit, how the stream ends and
// whether the body goes to a sink.
#include <exception>

#include "Common/Network/ResponseReader.h"
#include "FuzzSupport.h"

namespace {

class WindowStream final : public zel::Network::iHttpStream {
 public:
  WindowStream(const uint8_t* data, size_t size, size_t piece, bool truncated)
      : m_data(data), m_size(size), m_piece(piece), m_truncated(truncated) {}

  size_t ReadSome(char* out, size_t room, boost::system::error_code& ec) override {
    ec.clear();
    const size_t n = std::min({room, m_piece, m_size - m_pos});
    if (n == 0) {
      // The end of the data: a clean end or a TLS peer gone without its alert.
      if (m_truncated) ec = zel::Network::make_error_code(zel::Network::stream_errc::truncated);
      return 0;
    }
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return n;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_piece;
  size_t m_pos = 0;
  bool m_truncated;
};

class CountingSink final : public zel::Network::iBodySink {
 public:
  void Write(const char*, size_t size) override { bytes += size; }
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const size_t piece = p.Piece();
  Network::ReceiveLimits limits;
  limits.max_body_bytes = 1 + UInt64{p.Word()} * 64;
  limits.max_header_bytes = 16 + UInt32{p.Word()} % 8192;
  const uint8_t mode = p.Byte();
  const bool truncated = (mode & 1) != 0;
  CountingSink sink;
  CountingSink* body_sink = (mode & 2) != 0 ? &sink : nullptr;
  WindowStream stream(p.Rest(), p.RestSize(), piece, truncated);
  Network::ReceiveBuffer buffer;
  Network::response_message response;
  try {
    Network::receive_status(stream, buffer, response, limits);
    Network::receive_headers(stream, buffer, response, limits);
    Network::receive_body(stream, buffer, response, limits, body_sink);
    if (response.body.size() > limits.max_body_bytes || sink.bytes > limits.max_body_bytes) __builtin_trap();
    if (body_sink != nullptr && !response.body.empty()) __builtin_trap();
  } catch (const std::exception&) {
    // Every refusal of a malformed or oversized response is a standard exception.
  }
  return 0;
}
