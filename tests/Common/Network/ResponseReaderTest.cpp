/*
 * Feeds canned responses through the three receive steps and checks the status, headers and body
 * that come out, or the exact error text. MemoryStream stands in for the socket: it cuts the bytes
 * into small pieces, so lines and chunk sizes straddle reads, and it chooses how the connection
 * ends. The steps share one ReceiveBuffer and run in the order status, headers, body, since each
 * may read past its own part and leave the surplus for the next. The later tests cover size
 * limits, delivery to a sink and the Connection header.
 */
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Common/Network/ResponseReader.h"

namespace zel {
namespace Network {
namespace {

// Hands out the bytes in pieces, then ends cleanly, as a TLS peer without
// its close alert, or with a failure.
class MemoryStream final : public iHttpStream {
 public:
  enum class End { kClean, kTruncated, kReset };
  // The default of 7 bytes is shorter than "HTTP/1.1", so even the version is split between two
  // reads.
  MemoryStream(std::string bytes, size_t piece = 7, End end = End::kClean)
      : m_bytes(std::move(bytes)), m_piece(piece), m_end(end) {}

  // The ending is reported only by a call that has no bytes left to give. Data and an error are
  // therefore not returned together, and the reader sees the full input before the failure.
  size_t ReadSome(char* data, size_t size, boost::system::error_code& ec) override {
    ec.clear();
    ++reads;
    // Bounded by the caller's room, the piece size and what remains, so the copy stays inside both
    // buffers.
    const size_t n = std::min({size, m_piece, m_bytes.size() - m_pos});
    if (n == 0) {
      if (m_end == End::kTruncated) ec = make_error_code(stream_errc::truncated);
      if (m_end == End::kReset) ec = boost::system::errc::make_error_code(boost::system::errc::connection_reset);
      return 0;
    }
    std::memcpy(data, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
  }

  // Counts calls, including the one that reports the end.
  int reads = 0;

 private:
  std::string m_bytes;
  size_t m_piece;
  size_t m_pos = 0;
  End m_end;
};

// One buffer has to serve all three calls: bytes of the body that arrived with the headers are
// waiting in it, and a new buffer would lose them.
response_message ReadAll(MemoryStream& stream, const ReceiveLimits& limits = {}) {
  ReceiveBuffer buffer;
  response_message response;
  receive_status(stream, buffer, response, limits);
  receive_headers(stream, buffer, response, limits);
  receive_body(stream, buffer, response, limits);
  return response;
}

response_message ReadAll(const std::string& bytes, size_t piece = 7) {
  MemoryStream stream(bytes, piece);
  return ReadAll(stream);
}

// The text of what reading the response throws; empty when it succeeds.
std::string Failure(const std::string& bytes, MemoryStream::End end = MemoryStream::End::kClean,
                    const ReceiveLimits& limits = {}) {
  // Pieces of 5 bytes make the failure tests cross read boundaries too.
  MemoryStream stream(bytes, 5, end);
  try {
    ReadAll(stream, limits);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Flattens the headers in container order, so the expected strings check sorting and duplicates
// along with the values.
std::string Headers(const response_message& response) {
  std::string out;
  for (const auto& [name, value] : response.headers) out += name + "=" + value + ";";
  return out;
}

TEST(ResponseReader, StatusLines) {
  // Blanks before the status and the reason are skipped and trailing ones are cut, but those
  // inside the reason stay: "Moved  Permanently" keeps its two spaces. The reason may be missing,
  // and a lone line feed also ends the line. 65537 is reported as 1, its remainder modulo 65536.
  struct Case {
    const char* line;
    const char* version;
    unsigned status;
    const char* message;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", "HTTP/1.1", 200, "OK"},
      {"HTTP/1.1 404\r\n", "HTTP/1.1", 404, ""},
      {"HTTP/1.0   301   Moved  Permanently \t\r\n", "HTTP/1.0", 301, "Moved  Permanently"},
      {"HTTP/2 200 OK\n", "HTTP/2", 200, "OK"},
      {"HTTP/1.1 65537 Big\r\n", "HTTP/1.1", 1, "Big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The extra line end closes an empty header block, leaving a complete response without a body.
    const response_message r = ReadAll(std::string(c.line) + "\r\n");
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.status_message, c.message);
  }
  // The protocol name is case-sensitive and the status must be numeric; an empty line is no status
  // line either.
  for (const char* bad : {"http/1.1 200 OK\r\n\r\n", "HTTP/1.1 OK\r\n\r\n", "ICY 200 OK\r\n\r\n", "\r\n\r\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Failure(bad), "Invalid response");
  }
  // The server closes before the line ends.
  EXPECT_EQ(Failure("HTTP/1.1 200").rfind("read_until", 0), 0u);
}

TEST(ResponseReader, HeaderLines) {
  // A continuation line becomes a further entry under the previous name, so "A: 1" followed by "
  // more" yields A twice. A line without a colon is skipped. Names sort without regard to case,
  // while equal names keep their order of arrival, as in "X=1;x=2;X=3;".
  struct Case {
    const char* block;
    const char* headers;
  } cases[] = {
      {"Server: t\r\n", "Server=t;"},
      {"Empty:\r\n", "Empty=;"},
      {"Tight:value\r\n", "Tight=value;"},
      {"Tabs:\t \tv  \r\n", "Tabs=v;"},
      {"A: 1\r\n  more\r\n", "A=1;A=more;"},
      {"no colon here\r\nB: 2\r\n", "B=2;"},
      {"Server: s\r\ncontent-length: 0\r\nDate: d\r\n", "content-length=0;Date=d;Server=s;"},
      {"X: 1\r\nx: 2\r\nX: 3\r\n", "X=1;x=2;X=3;"},
      // A line of blanks neither ends the block nor continues a header.
      {"A: 1\r\n \t \r\nB: 2\r\n", "A=1;B=2;"},
      {" \r\nB: 2\r\n", "B=2;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const response_message r = ReadAll(std::string("HTTP/1.1 204 No Content\r\n") + c.block + "\r\n");
    EXPECT_EQ(Headers(r), c.headers);
  }
  // A continuation needs a header before it. The message keeps the two leading blanks of the line
  // and drops the trailing ones, hence three spaces after the colon.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\n  orphan  \r\n\r\n"), "Malformed header:   orphan");
}

TEST(ResponseReader, ABlankLineRightAfterTheStatusEndsTheHeaders) {
  // A piece of 64 bytes delivers the whole response at once, so "body" is already buffered when
  // the headers end.
  MemoryStream stream("HTTP/1.1 200 OK\r\n\r\nbody", 64);
  const response_message r = ReadAll(stream);
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(r.body, "body");
}

TEST(ResponseReader, Bodies) {
  // Framing is chosen in this order: an HTTP/1.0 response is read until close even when it
  // declares a length, then Content-Length counts, then chunked coding, and without either the
  // body runs to the end of the stream. Chunk sizes are hexadecimal, so "A" announces ten bytes,
  // and anything after a semicolon is ignored.
  struct Case {
    const char* name;
    std::string bytes;
    std::string body;
  } cases[] = {
      {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", "0123456789"},
      {"content-length cuts extra bytes", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "abc"},
      {"http/1.0 reads until close", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "abcdef"},
      {"no framing", "HTTP/1.1 200 OK\r\nServer: s\r\n\r\nuntil the end", "until the end"},
      {"no framing, no body", "HTTP/1.1 200 OK\r\nServer: s\r\n\r\n", ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", "Wiki"},
      {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n",
       "Wikipedia"},
      {"Chunked in capitals", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
       "0123456789"},
      {"chunked ends at the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n", "ok"},
      {"length wins over chunked", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nhi", "hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result must not depend on how the bytes are cut: one at a time, in threes, or all in one
    // read.
    for (size_t piece : {1u, 3u, 4096u}) EXPECT_EQ(ReadAll(c.bytes, piece).body, c.body);
  }
}

TEST(ResponseReader, ALargeBodyArrivesWhole) {
  // Past the size from which pages are mapped ahead of the bytes.
  std::string body(9 * 1024 * 1024 + 123, '\0');
  // Multiplying by 7 alone repeats every 256 bytes and would make all 4096-byte pages equal.
  // Adding the page number makes neighbouring pages differ, so a page that is shifted or swapped
  // with the next one is noticed.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
  MemoryStream stream("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                      100 * 1024);
  // Comparing inside EXPECT_TRUE keeps a failure from printing more than nine megabytes twice.
  EXPECT_TRUE(ReadAll(stream).body == body);
}

TEST(ResponseReader, ABodyHeldWithTheHeadersNeedsNoFurtherRead) {
  // The piece is larger than the response, so the first read brings everything. A second read on a
  // real connection that stays open could block, which is why the count matters.
  MemoryStream stream("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 4096);
  EXPECT_EQ(ReadAll(stream).body, "0123456789");
  EXPECT_EQ(stream.reads, 1);
}

TEST(ResponseReader, BadBodiesThrow) {
  using End = MemoryStream::End;
  // The texts are compared whole, so rewording an error in the reader fails here. In "chunk cut"
  // the size 10 is hexadecimal and promises 16 bytes, of which three arrive. The length 268435457
  // is one more than 256 MiB, the default cap, and is refused although no body follows. A length
  // of -1 is reported as too large, not as unreadable.
  struct Case {
    const char* name;
    std::string bytes;
    End end;
    const char* text;
  } cases[] = {
      {"short content-length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", End::kClean,
       "Response body ended before its declared Content-Length."},
      {"short content-length over tls", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", End::kTruncated,
       "Response body ended before its declared Content-Length."},
      {"chunk cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", End::kClean,
       "Size mismatch between tranfer encoding chunk data size and declared chunk size."},
      {"chunks end before the last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
       End::kClean, "Chunked response body ended before its last chunk."},
      {"gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", End::kClean, "Unsupported Transfer-Encoding."},
      {"length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n", End::kClean,
       "Response body too large."},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", End::kClean, "Response body too large."},
      {"chunk over the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffff\r\n",
       End::kClean, "Response body too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Failure(c.bytes, c.end), c.text);
  }
  // Digits followed by other characters do not count as a number.
  EXPECT_THROW(ReadAll("HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n"), boost::bad_lexical_cast);
  // A failure inside a chunked body is a system error of its own.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", End::kReset),
            boost::system::system_error(boost::system::errc::make_error_code(
                                            boost::system::errc::connection_reset)).what());
}

TEST(ResponseReader, UntilCloseBodiesEndQuietlyOnlyAtTheEnd) {
  using End = MemoryStream::End;
  // With neither a length nor chunks, the end of the stream is the only mark of the end of the
  // body.
  const std::string bytes = "HTTP/1.0 200 OK\r\n\r\nabc";
  {
    // A missing close alert is accepted as the end here, because no declared size contradicts it.
    MemoryStream stream(bytes, 2, End::kTruncated);
    EXPECT_EQ(ReadAll(stream).body, "abc");
  }
  // A reset is still an error, and it carries the "read" context that the chunked case lacks.
  EXPECT_EQ(Failure(bytes, End::kReset).rfind("read: ", 0), 0u);
}

TEST(ResponseReader, LimitsAreEnforced) {
  // Small caps let a few bytes reach each limit: 64 for the header block and 8 for the body.
  ReceiveLimits limits;
  limits.max_header_bytes = 64;
  limits.max_body_bytes = 8;
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a') + "\r\n\r\n", MemoryStream::End::kClean, limits),
            "Response header block too large.");
  // A header block without any line end is refused as soon as it passes the cap.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\n" + std::string(1000, 'a'), MemoryStream::End::kClean, limits),
            "Response header block too large.");
  // The declared length of 9 is already above the cap of 8.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n123456789", MemoryStream::End::kClean, limits),
            "Response body too large.");
  // Without a declared length the excess can only be found while reading.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\n\r\n123456789", MemoryStream::End::kClean, limits),
            "Response body too large.");
  // Each chunk fits by itself, but 5 and 4 add up to 9, so the cap applies to the running total.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n4\r\n1234\r\n0\r\n\r\n",
                    MemoryStream::End::kClean, limits),
            "Response body too large.");
  // A body of exactly 8 bytes passes: the cap is inclusive.
  EXPECT_EQ(Failure("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n12345678", MemoryStream::End::kClean, limits), "");
}

struct CollectingSink final : iBodySink {
  // Copies the bytes at once, so nothing depends on the pointer staying valid after the call.
  void Write(const char* data, size_t size) override {
    bytes.append(data, size);
    ++writes;
  }
  std::string bytes;
  int writes = 0;
};

TEST(ResponseReader, ASinkTakesTheBodyInsteadOfTheResponse) {
  // At 300 KiB against pieces of 4096 bytes, the body needs many reads and cannot be sitting in
  // the buffer after the headers.
  const std::string big(300 * 1024, 'z');
  struct Case {
    const char* name;
    std::string bytes;
    std::string body;
  } cases[] = {
      {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big, big},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", "Wiki"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\n" + big, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes, 4096);
    ReceiveBuffer buffer;
    response_message response;
    CollectingSink sink;
    receive_status(stream, buffer, response, {});
    receive_headers(stream, buffer, response, {});
    // With a sink given, response.body stays empty for every kind of framing, including chunked,
    // where the sink receives the decoded bytes without the size lines.
    receive_body(stream, buffer, response, {}, &sink);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(sink.bytes, c.body);
  }
  // The limit counts what went to the sink.
  ReceiveLimits limits;
  limits.max_body_bytes = 1000;
  MemoryStream stream("HTTP/1.0 200 OK\r\n\r\n" + big, 512);
  ReceiveBuffer buffer;
  response_message response;
  CollectingSink sink;
  receive_status(stream, buffer, response, limits);
  receive_headers(stream, buffer, response, limits);
  EXPECT_THROW(receive_body(stream, buffer, response, limits, &sink), std::runtime_error);
  // The sink may already hold part of the body when the exception comes, so a caller has to
  // discard it. The bound of 1001 allows a single byte beyond the cap of 1000.
  EXPECT_LE(sink.bytes.size(), 1001u);
}

// The value is compared as a whole and without regard to case: "CLOSE" matches, while "closed"
// does not, although it begins with the same letters.
TEST(ResponseReader, ConnectionClose) {
  EXPECT_TRUE(asks_to_close(ReadAll("HTTP/1.1 204 X\r\nConnection: CLOSE\r\n\r\n")));
  EXPECT_FALSE(asks_to_close(ReadAll("HTTP/1.1 204 X\r\nConnection: keep-alive\r\n\r\n")));
  EXPECT_FALSE(asks_to_close(ReadAll("HTTP/1.1 204 X\r\nConnection: closed\r\n\r\n")));
}

}  // namespace
}  // namespace Network
}  // namespace zel
