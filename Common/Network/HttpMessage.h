// The messages of the HTTP client: a request that the request layer fills
// and a connection writes, a response that a connection fills while it
// reads, and their shared header container, whose names compare ignoring
// case and whose entries of one name keep their arrival order.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Network {

// Orders header names ignoring ASCII case; equal names compare equal.
struct header_name_less {
  bool operator()(const std::string& a, const std::string& b) const noexcept;
};

// A multimap inserts after the entries of an equal name, so arrival order
// survives within one name while iteration follows the name order.
using header_map = std::multimap<std::string, std::string, header_name_less>;

struct message_base {
  header_map headers;
  std::string body;
  // In a response: the host the request went to.
  std::string source;
};

// The parts of an http or https URL. The text is made safe for the wire
// first: CR, LF and NUL are refused, bytes a request target cannot hold
// (spaces, controls, non-ASCII, a stray '%') are percent-encoded.
class request_message : public message_base {
 public:
  request_message() = default;
  // Parses `url`; throws std::invalid_argument when it holds CR, LF or NUL
  // or is no URI.
  explicit request_message(StringRef url);

  // Replaces the URL, keeping headers and body.
  void set_uri(StringRef url);

  const std::string& uri() const noexcept { return m_uri; }
  const std::string& scheme() const noexcept { return m_scheme; }
  // The host as written; an IPv6 address keeps its brackets.
  const std::string& host() const noexcept { return m_host; }
  // The host for name resolution: an IPv6 address without its brackets.
  std::string connect_host() const;
  const std::string& port() const noexcept { return m_port; }
  const std::string& path() const noexcept { return m_path; }
  const std::string& query() const noexcept { return m_query; }
  const std::string& fragment() const noexcept { return m_fragment; }
  bool is_https() const noexcept;

 private:
  std::string m_uri;
  std::string m_scheme;
  std::string m_host;
  std::string m_port;
  std::string m_path;
  std::string m_query;
  std::string m_fragment;
};

// Takes the bytes of a response body as they arrive, in order, in place of
// the body held in memory.
class iBodySink {
 public:
  virtual ~iBodySink() = default;
  virtual void Write(const char* data, size_t size) = 0;
};

struct response_message : message_base {
  std::string version;
  UInt16 status = 0;
  std::string status_message;
};

void add_header(message_base& message, StringRef name, StringRef value);

// All entries named `name` ignoring case, in arrival order.
std::pair<header_map::const_iterator, header_map::const_iterator> find_headers(
    const message_base& message, const std::string& name);
// The first entry's value, or null when the header is absent.
const std::string* find_first_header(const message_base& message, const std::string& name);
// Removes every entry named `name` ignoring case.
void remove_headers(message_base& message, const std::string& name);

// The explicit port, else 443 for https and 80 otherwise. A port text that
// is no 16-bit number throws boost::bad_lexical_cast.
UInt16 effective_port(const request_message& request);

// Whether the text holds a byte that would let it break out of its line.
bool HasLineBreakOrNul(StringRef text) noexcept;
// Throws std::invalid_argument when a header name or value holds CR, LF or NUL.
void CheckHeaderSafe(StringRef name, StringRef value);

// Appends the request's wire bytes: request line, the request's own headers
// (names in map order, empty values skipped), the defaults Host, Accept,
// Accept-Encoding and Connection that it lacks, a blank line and the body.
// The fragment is never sent.
void serialize_request(const request_message& request, StringRef method, unsigned major,
                       unsigned minor, std::string& sink);

// The absolute URL that `reference` (absolute, or relative as a redirect's
// Location may be) names against the absolute URL `base`. Throws
// std::invalid_argument for CR, LF or NUL or a text that is no URI.
std::string ResolveReference(const std::string& base, StringRef reference);

// Whether two texts are equal ignoring ASCII case.
bool EqualsIgnoreAsciiCase(StringRef a, StringRef b) noexcept;

}  // namespace Network
}  // namespace zel
