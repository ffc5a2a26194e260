// Reading an HTTP response from a byte stream: the status line, the header
// block and the body framed by Content-Length, chunked transfer or the end
// of the stream, each bounded by the caller's limits. The connections run
// it over a socket or a TLS stream; it needs nothing but the stream, so it
// also runs over memory.
#pragma once

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/Network/HttpMessage.h"

namespace zel {
namespace Network {

// A source of response bytes.
class iHttpStream {
 public:
  virtual ~iHttpStream() = default;
  // Reads up to `size` bytes and returns how many (at least one); 0 with
  // `ec` clear at the end of the stream, 0 with `ec` set on a failure.
  virtual size_t ReadSome(char* data, size_t size, boost::system::error_code& ec) = 0;
};

// Errors of the client's own streams.
enum class stream_errc {
  // The TLS peer closed the connection without its close alert.
  truncated = 1,
};
const boost::system::error_category& stream_category() noexcept;
boost::system::error_code make_error_code(stream_errc e) noexcept;

struct ReceiveLimits {
  static constexpr UInt32 kDefaultMaxHeaderBytes = 64 * 1024;
  static constexpr UInt64 kDefaultMaxBodyBytes = UInt64{256} * 1024 * 1024;
  // Status line and header lines together.
  UInt32 max_header_bytes = kDefaultMaxHeaderBytes;
  UInt64 max_body_bytes = kDefaultMaxBodyBytes;
};

// Bytes read from the stream and not yet consumed; one per exchange, passed
// from step to step, since each step may read past what it consumes.
class ReceiveBuffer {
 public:
  const char* data() const noexcept { return m_bytes.data() + m_begin; }
  size_t size() const noexcept { return m_bytes.size() - m_begin; }
  void consume(size_t n) noexcept;
  // One read from the stream appended to the buffer; the count read (0 at
  // the end of the stream or on failure, see iHttpStream).
  size_t fill(iHttpStream& stream, boost::system::error_code& ec);

 private:
  std::string m_bytes;
  size_t m_begin = 0;
};

// Reads the status line into version, status and status message. Throws
// boost::system::system_error ("read_until") on a read failure or an early
// end, std::runtime_error "Invalid response" for a line that is no status
// line, and a size error past the header limit.
void receive_status(iHttpStream& stream, ReceiveBuffer& buffer, response_message& response,
                    const ReceiveLimits& limits);

// Reads header lines up to the blank line. A line beginning with a space
// continues the previous header ("Malformed header: " when there is none);
// a line without ':' is skipped.
void receive_headers(iHttpStream& stream, ReceiveBuffer& buffer, response_message& response,
                     const ReceiveLimits& limits);

// Reads the body: until the end of the stream for HTTP/1.0, else by
// Content-Length, chunked Transfer-Encoding or the end of the stream. A body
// that ends before its declared length throws; so does one past the limit.
// With a sink the bytes go there as they arrive and the response's body
// stays empty.
void receive_body(iHttpStream& stream, ReceiveBuffer& buffer, response_message& response,
                  const ReceiveLimits& limits, iBodySink* sink = nullptr);

// Whether the response's first Connection value is "close", ignoring case.
bool asks_to_close(const response_message& response);

}  // namespace Network
}  // namespace zel

namespace boost {
namespace system {
template <>
struct is_error_code_enum<zel::Network::stream_errc> : std::true_type {};
}  // namespace system
}  // namespace boost
