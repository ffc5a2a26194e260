#include "Common/Network/ResponseReader.h"

#include <boost/asio/error.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/system/system_error.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Common/HexDigit.h"
#include "Common/PageAdvice.h"

namespace zel {
namespace Network {

namespace {

constexpr size_t kMinRead = 16 * 1024;
// Body bytes are read straight into the body in steps of at most this size.
constexpr size_t kBodyStep = 256 * 1024;

class StreamCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "zel.http.stream"; }
  std::string message(int ev) const override {
    if (ev == static_cast<int>(stream_errc::truncated))
      return "stream truncated: the peer closed the connection without a TLS close alert";
    return "unknown stream error";
  }
};

[[noreturn]] void ThrowHeaderTooLarge() {
  throw std::runtime_error("Response header block too large.");
}

[[noreturn]] void ThrowBodyTooLarge() { throw std::runtime_error("Response body too large."); }

inline bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

boost::system::error_code EofError() {
  return boost::asio::error::make_error_code(boost::asio::error::eof);
}

// Reads until the buffer holds a LF within `budget` bytes from its front and
// returns the line length with the LF. Throws "read_until" on failure and
// on an end of the stream before the LF.
size_t ReadLine(iHttpStream& stream, ReceiveBuffer& buffer, size_t budget) {
  size_t searched = 0;
  for (;;) {
    const size_t held = buffer.size();
    if (held > searched) {
      const void* lf = std::memchr(buffer.data() + searched, '\n', held - searched);
      if (lf != nullptr) {
        const size_t length = static_cast<const char*>(lf) - buffer.data() + 1;
        if (length > budget) ThrowHeaderTooLarge();
        return length;
      }
      searched = held;
    }
    if (searched >= budget) ThrowHeaderTooLarge();
    boost::system::error_code ec;
    if (buffer.fill(stream, ec) == 0)
      throw boost::system::system_error(ec ? ec : EofError(), "read_until");
  }
}

std::string TrimRight(const char* begin, const char* end) {
  while (end != begin && IsSpace(end[-1])) --end;
  return std::string(begin, end);
}

constexpr size_t kPopulateStep = 4 * 1024 * 1024;

void PopulateForWrite(char* begin, size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  // Advice only: a kernel without it leaves the faults to the reads.
  Common::AdviseWholePages(begin, size, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)size;
#endif
}

// Where body bytes go: into the response's body, growing it a step at a
// time with each new byte cleared once and reads landing behind the filled
// part, or to the caller's sink through one scratch block.
class BodyTarget {
 public:
  BodyTarget(std::string& body, iBodySink* sink) : m_body(body), m_sink(sink) {}
  ~BodyTarget() {
    if (m_sink == nullptr) m_body.resize(m_filled);
  }
  BodyTarget(const BodyTarget&) = delete;
  BodyTarget& operator=(const BodyTarget&) = delete;

  UInt64 total() const noexcept { return m_total; }

  void reserve(UInt64 n) {
    if (m_sink != nullptr) return;
    m_body.reserve(static_cast<size_t>(n));
    // A large body lands in fresh pages: mapping them a few MiB at a time,
    // just ahead of the bytes, costs less than taking their faults one by
    // one, and commits no memory that no byte has come for.
    m_populated = n >= kPopulateStep ? m_body.size() : m_body.capacity();
  }

  void append(const char* data, size_t n) {
    if (n == 0) return;
    if (m_sink != nullptr) {
      m_sink->Write(data, n);
    } else {
      m_body.resize(m_filled);
      m_body.append(data, n);
      m_filled += n;
    }
    m_total += n;
  }

  // One read of at most `count` bytes; 0 at the end of the stream or on a
  // failure (see iHttpStream).
  size_t read(iHttpStream& stream, UInt64 count, boost::system::error_code& ec) {
    const size_t want = static_cast<size_t>(std::min<UInt64>(count, kBodyStep));
    size_t n;
    if (m_sink != nullptr) {
      if (m_scratch.empty()) m_scratch.resize(kBodyStep);
      n = stream.ReadSome(m_scratch.data(), want, ec);
      if (n != 0) m_sink->Write(m_scratch.data(), n);
    } else {
      if (m_filled + want > m_populated && m_populated < m_body.capacity()) {
        const size_t step = std::min(kPopulateStep, m_body.capacity() - m_populated);
        PopulateForWrite(m_body.data() + m_populated, step);
        m_populated += step;
      }
      if (m_body.size() == m_filled) m_body.resize(m_filled + want);
      n = stream.ReadSome(&m_body[m_filled], std::min(want, m_body.size() - m_filled), ec);
      m_filled += n;
    }
    m_total += n;
    return n;
  }

 private:
  std::string& m_body;
  iBodySink* m_sink;
  std::string m_scratch;
  size_t m_filled = m_body.size();
  // Pages up to this offset have been mapped ahead (or need not be).
  size_t m_populated = ~size_t{0};
  UInt64 m_total = 0;
};

// Delivers up to `count` bytes: what the buffer holds first, then straight
// from the stream. Returns the number delivered; fewer than `count` only at
// the end of the stream (ec clear) or on a failure (ec set).
UInt64 ReadInto(iHttpStream& stream, ReceiveBuffer& buffer, BodyTarget& body, UInt64 count,
                boost::system::error_code& ec) {
  UInt64 done = std::min<UInt64>(count, buffer.size());
  body.append(buffer.data(), static_cast<size_t>(done));
  buffer.consume(static_cast<size_t>(done));
  while (done < count) {
    const size_t n = body.read(stream, count - done, ec);
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Everything up to the end of the stream. The TLS peer's close without its
// alert ends the body as well, since a body framed by the close cannot tell
// the two apart; other failures throw.
void ReadUntilClose(iHttpStream& stream, ReceiveBuffer& buffer, BodyTarget& body,
                    const ReceiveLimits& limits) {
  if (buffer.size() > limits.max_body_bytes) ThrowBodyTooLarge();
  for (;;) {
    boost::system::error_code ec;
    const UInt64 room = limits.max_body_bytes - body.total();
    // One byte past the limit shows that the body is too large.
    const UInt64 want = std::min<UInt64>(room + 1, kBodyStep);
    const UInt64 got = ReadInto(stream, buffer, body, want, ec);
    if (body.total() > limits.max_body_bytes) ThrowBodyTooLarge();
    if (got < want) {
      if (!ec || ec == stream_errc::truncated) return;
      throw boost::system::system_error(ec, "read");
    }
  }
}

void ReadByLength(iHttpStream& stream, ReceiveBuffer& buffer, BodyTarget& body,
                  const std::string& length_text, const ReceiveLimits& limits) {
  const UInt64 length = boost::lexical_cast<UInt64>(length_text);
  if (length > limits.max_body_bytes) ThrowBodyTooLarge();
  body.reserve(length);
  boost::system::error_code ec;
  const UInt64 got = ReadInto(stream, buffer, body, length, ec);
  if (got == length) return;
  if (ec && ec != stream_errc::truncated) throw boost::system::system_error(ec, "read");
  throw std::runtime_error("Response body ended before its declared Content-Length.");
}

// A hexadecimal chunk size at the start of the line; 0 when none is there.
// Sizes past the body limit throw.
UInt64 ParseChunkSize(const char* p, const char* end, UInt64 limit) {
  while (p != end && IsSpace(*p) && *p != '\n') ++p;
  UInt64 size = 0;
  for (; p != end; ++p) {
    const int digit = Common::HexDigitValue(*p);
    if (digit < 0) break;
    size = size * 16 + static_cast<UInt64>(digit);
    if (size > limit) ThrowBodyTooLarge();
  }
  return size;
}

void ReadChunked(iHttpStream& stream, ReceiveBuffer& buffer, BodyTarget& body,
                 const ReceiveLimits& limits) {
  const size_t line_budget = limits.max_header_bytes;
  for (;;) {
    // The chunk-size line.
    size_t line_length;
    {
      size_t searched = 0;
      for (;;) {
        const void* lf = buffer.size() > searched
                             ? std::memchr(buffer.data() + searched, '\n', buffer.size() - searched)
                             : nullptr;
        if (lf != nullptr) {
          line_length = static_cast<const char*>(lf) - buffer.data() + 1;
          break;
        }
        searched = buffer.size();
        if (searched > line_budget) throw std::runtime_error("Chunk size line too long.");
        boost::system::error_code ec;
        if (buffer.fill(stream, ec) == 0) {
          // A TLS peer gone without its alert is reported as such.
          if (ec) throw boost::system::system_error(ec);
          throw std::runtime_error("Chunked response body ended before its last chunk.");
        }
      }
    }
    const UInt64 room = limits.max_body_bytes - body.total();
    const UInt64 size = ParseChunkSize(buffer.data(), buffer.data() + line_length, room);
    buffer.consume(line_length);

    if (size == 0) {
      // The line that ends the chunks; the end of the stream is fine here.
      for (;;) {
        const void* lf = std::memchr(buffer.data(), '\n', buffer.size());
        if (lf != nullptr) {
          buffer.consume(static_cast<const char*>(lf) - buffer.data() + 1);
          return;
        }
        if (buffer.size() > line_budget) return;
        boost::system::error_code ec;
        if (buffer.fill(stream, ec) == 0) {
          if (ec && ec != stream_errc::truncated) throw boost::system::system_error(ec);
          return;
        }
      }
    }

    boost::system::error_code ec;
    const UInt64 got = ReadInto(stream, buffer, body, size, ec);
    if (got < size) {
      if (ec) throw boost::system::system_error(ec);
      throw std::runtime_error(
          "Size mismatch between tranfer encoding chunk data size and declared chunk size.");
    }
    // The CR LF after the data, whatever the two bytes are.
    while (buffer.size() < 2) {
      if (buffer.fill(stream, ec) == 0) break;
    }
    buffer.consume(std::min<size_t>(2, buffer.size()));
  }
}

void ReadBody(iHttpStream& stream, ReceiveBuffer& buffer, const response_message& response,
              const ReceiveLimits& limits, BodyTarget& body) {
  if (response.version == "HTTP/1.0") {
    ReadUntilClose(stream, buffer, body, limits);
  } else if (const std::string* length = find_first_header(response, "Content-Length")) {
    ReadByLength(stream, buffer, body, *length, limits);
  } else if (const std::string* coding = find_first_header(response, "Transfer-Encoding")) {
    if (!EqualsIgnoreAsciiCase(*coding, "chunked"))
      throw std::runtime_error("Unsupported Transfer-Encoding.");
    ReadChunked(stream, buffer, body, limits);
  } else {
    ReadUntilClose(stream, buffer, body, limits);
  }
}

}  // namespace

const boost::system::error_category& stream_category() noexcept {
  static const StreamCategory category;
  return category;
}

boost::system::error_code make_error_code(stream_errc e) noexcept {
  return boost::system::error_code(static_cast<int>(e), stream_category());
}

void ReceiveBuffer::consume(size_t n) noexcept {
  m_begin += std::min(n, size());
  if (m_begin == m_bytes.size()) {
    m_bytes.clear();
    m_begin = 0;
  }
}

size_t ReceiveBuffer::fill(iHttpStream& stream, boost::system::error_code& ec) {
  if (m_begin != 0 && m_begin >= m_bytes.size() / 2) {
    m_bytes.erase(0, m_begin);
    m_begin = 0;
  }
  const size_t old = m_bytes.size();
  m_bytes.resize(old + kMinRead);
  const size_t n = stream.ReadSome(&m_bytes[old], kMinRead, ec);
  m_bytes.resize(old + n);
  return n;
}

void receive_status(iHttpStream& stream, ReceiveBuffer& buffer, response_message& response,
                    const ReceiveLimits& limits) {
  const size_t length = ReadLine(stream, buffer, limits.max_header_bytes);
  const char* p = buffer.data();
  const char* end = p + length - 1;  // at the LF
  auto skip_space = [&] {
    while (p != end && IsSpace(*p)) ++p;
  };
  skip_space();
  const char* word = p;
  while (p != end && !IsSpace(*p)) ++p;
  std::string version(word, p);
  skip_space();
  UInt64 status = 0;
  const char* digits = p;
  while (p != end && *p >= '0' && *p <= '9' && status <= 0xFFFFFFFFu) status = status * 10 + (*p++ - '0');
  const bool ok = !version.empty() && p != digits && status <= 0xFFFFFFFFu &&
                  version.compare(0, 5, "HTTP/") == 0;
  if (!ok) {
    buffer.consume(length);
    throw std::runtime_error("Invalid response");
  }
  skip_space();
  std::string message = TrimRight(p, end);
  buffer.consume(length);
  response.version = std::move(version);
  response.status = static_cast<UInt16>(status);
  response.status_message = std::move(message);
}

void receive_headers(iHttpStream& stream, ReceiveBuffer& buffer, response_message& response,
                     const ReceiveLimits& limits) {
  size_t budget = limits.max_header_bytes;
  std::string previous_name;
  bool have_name = false;
  for (;;) {
    const size_t length = ReadLine(stream, buffer, budget);
    budget -= length;
    const char* begin = buffer.data();
    // Only a bare line end closes the block; a line of blanks is skipped.
    const bool block_end = length == 1 || (length == 2 && begin[0] == '\r');
    std::string line = TrimRight(begin, begin + length);
    buffer.consume(length);
    if (block_end) return;
    if (line.empty()) continue;
    if (line[0] == ' ') {
      if (!have_name) throw std::runtime_error("Malformed header: " + line);
      const size_t first = line.find_first_not_of(" \t");
      add_header(response, previous_name, StringRef(line).SubStr(static_cast<int>(first)));
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    size_t value_start = colon + 1;
    while (value_start < line.size() && (line[value_start] == ' ' || line[value_start] == '\t'))
      ++value_start;
    add_header(response, name, StringRef(line).SubStr(static_cast<int>(value_start)));
    previous_name = std::move(name);
    have_name = true;
  }
}

void receive_body(iHttpStream& stream, ReceiveBuffer& buffer, response_message& response,
                  const ReceiveLimits& limits, iBodySink* sink) {
  std::string bytes;
  {
    BodyTarget body(bytes, sink);
    ReadBody(stream, buffer, response, limits, body);
  }
  response.body = std::move(bytes);
}

bool asks_to_close(const response_message& response) {
  const std::string* value = find_first_header(response, "Connection");
  return value != nullptr && EqualsIgnoreAsciiCase(*value, "close");
}

}  // namespace Network
}  // namespace zel
