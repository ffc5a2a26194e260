/*
 * Pins the exact bytes that a request turns into, and the URL and header rules behind them. Most
 * tests build a request_message from a URL, add headers and compare the whole serialized text, so
 * a change in order, spacing or line ends shows up as well as a wrong value. The remaining tests
 * call the port, header check, reference resolution and name comparison helpers directly. No
 * connection is opened.
 */
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Network/HttpMessage.h"

namespace zel {
namespace Network {
namespace {

// The two ones become the "HTTP/1.1" of the request line. A fresh string is passed in, so the
// result holds this request alone.
std::string Serialize(const request_message& request, const char* method = "GET") {
  std::string bytes;
  serialize_request(request, method, 1, 1, bytes);
  return bytes;
}

// Ends with the blank line that closes the header block, so a body can be appended straight after
// it. Tests that replace or suppress a default have to spell out their own tail.
const char kDefaults[] = "Accept: */*\r\nAccept-Encoding: identity;q=1.0, *;q=0\r\nConnection: Close\r\n\r\n";

TEST(HttpMessage, RequestBytesOfAPlainGet) {
  EXPECT_EQ(Serialize(request_message("http://example.test")),
            std::string("GET / HTTP/1.1\r\nHost: example.test\r\n") + kDefaults);
}

TEST(HttpMessage, RequestTargetAndHostLine) {
  // The port is printed as a number, so "080" comes out as 80, and a port equal to the scheme's
  // default would be left out. A percent sign survives only before two hex digits: "%41" stays,
  // while "%zz" becomes "%25zz".
  struct Case {
    const char* url;
    const char* request_line;
    const char* host_line;
  } cases[] = {
      {"http://h:8080/", "GET / HTTP/1.1", "Host: h:8080"},
      {"http://h/", "GET / HTTP/1.1", "Host: h"},
      {"https://h/x", "GET /x HTTP/1.1", "Host: h"},
      {"http://h:080/", "GET / HTTP/1.1", "Host: h:80"},
      // The fragment stays with the client.
      {"http://h/p?q=1#top", "GET /p?q=1 HTTP/1.1", "Host: h"},
      {"http://h?q", "GET /?q HTTP/1.1", "Host: h"},
      // Bytes a request target cannot hold are percent-encoded.
      {"http://h/a b", "GET /a%20b HTTP/1.1", "Host: h"},
      {"http://h/%zz\x7f", "GET /%25zz%7F HTTP/1.1", "Host: h"},
      {"http://h/%41", "GET /%41 HTTP/1.1", "Host: h"},
      {"http://h/\xc3\xa9", "GET /%C3%A9 HTTP/1.1", "Host: h"},
      {"http://[::1]:81/v6", "GET /v6 HTTP/1.1", "Host: [::1]:81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string bytes = Serialize(request_message(c.url));
    EXPECT_EQ(bytes, std::string(c.request_line) + "\r\n" + c.host_line + "\r\n" + kDefaults);
  }
}

TEST(HttpMessage, OwnHeadersComeInNameOrderBeforeTheDefaults) {
  request_message request("http://h/");
  add_header(request, "User-Agent", "t");
  add_header(request, "accept", "text/html");
  add_header(request, "Content-Type", "a/b");
  // The lower-case "accept" displaces the default Accept line, because defaults are matched
  // without regard to case.
  EXPECT_EQ(Serialize(request),
            "GET / HTTP/1.1\r\naccept: text/html\r\nContent-Type: a/b\r\nUser-Agent: t\r\nHost: h\r\n"
            "Accept-Encoding: identity;q=1.0, *;q=0\r\nConnection: Close\r\n\r\n");
}

TEST(HttpMessage, AnEmptyValueSuppressesTheHeaderAndItsDefault) {
  request_message request("http://h/");
  // An empty value is kept as an entry but writes no line, which is how a caller drops a default
  // altogether.
  add_header(request, "Accept", "");
  add_header(request, "connection", "keep-alive");
  add_header(request, "HOST", "other");
  EXPECT_EQ(Serialize(request),
            "GET / HTTP/1.1\r\nconnection: keep-alive\r\nHOST: other\r\n"
            "Accept-Encoding: identity;q=1.0, *;q=0\r\n\r\n");
}

TEST(HttpMessage, NamesDifferingInCaseKeepTheirOrderAndTheBodyFollows) {
  request_message request("http://h/");
  add_header(request, "X-A", "1");
  add_header(request, "x-a", "2");
  request.body = "hello";
  EXPECT_EQ(Serialize(request, "POST"),
            std::string("POST / HTTP/1.1\r\nX-A: 1\r\nx-a: 2\r\nHost: h\r\n") + kDefaults + "hello");
  // The lookup spelling matches neither stored name, yet both entries come back in the order they
  // were added.
  const auto range = find_headers(request, "X-a");
  std::vector<std::string> values;
  for (auto it = range.first; it != range.second; ++it) values.push_back(it->second);
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
}

TEST(HttpMessage, EffectivePort) {
  struct Case {
    const char* url;
    unsigned port;
  } cases[] = {{"https://h/", 443}, {"HtTpS://h/", 443}, {"http://h/", 80},
               {"ftp://h/", 80},     {"http://h:8080/", 8080}, {"https://h:1/", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(effective_port(request_message(c.url)), c.port);
  }
  // 70000 does not fit in 16 bits, so the conversion throws instead of wrapping.
  EXPECT_THROW(effective_port(request_message("http://h:70000/")), boost::bad_lexical_cast);
}

TEST(HttpMessage, LineBreaksAndNulAreRefused) {
  EXPECT_THROW(request_message("http://h/a\r\nX: y"), std::invalid_argument);
  EXPECT_THROW(request_message("http://h/a\nb"), std::invalid_argument);
  // The explicit length of 12 keeps the NUL and the "b" after it; a plain C string would end at
  // "a".
  EXPECT_THROW(request_message(StringRef("http://h/a\0b", 12)), std::invalid_argument);
  EXPECT_THROW(CheckHeaderSafe("X-Name\r\nEvil", "v"), std::invalid_argument);
  EXPECT_THROW(CheckHeaderSafe("X", "v\r\nEvil: 1"), std::invalid_argument);
  EXPECT_THROW(CheckHeaderSafe("X", StringRef("v\0", 2)), std::invalid_argument);
  EXPECT_NO_THROW(CheckHeaderSafe("X", "v\tw"));
  request_message request("http://h/");
  // Adding the header succeeds; the refusal comes when the request is serialized.
  add_header(request, "X", "a\rb");
  std::string bytes;
  EXPECT_THROW(serialize_request(request, "GET", 1, 1, bytes), std::invalid_argument);
}

TEST(HttpMessage, ReferencesResolveAgainstTheCurrentUrl) {
  // A relative path replaces what follows the last slash of the base, so "c" against "/a/b?x"
  // gives "/a/c". A bare query keeps the whole base path.
  struct Case {
    const char* base;
    const char* reference;
    const char* expected;
  } cases[] = {
      {"http://h:81/a/b?x", "c", "http://h:81/a/c"},
      {"http://h:81/a/b", "/top", "http://h:81/top"},
      {"http://h:81/a/b", "../up?q=1", "http://h:81/up?q=1"},
      {"http://h/a", "//other:82/p", "http://other:82/p"},
      {"http://h/a", "https://x.test/y", "https://x.test/y"},
      {"http://h/a", "?only", "http://h/a?only"},
      {"http://h/a", "sp ace", "http://h/sp%20ace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(ResolveReference(c.base, c.reference), c.expected);
  }
  EXPECT_THROW(ResolveReference("http://h/", StringRef("/a\0b", 4)), std::invalid_argument);
}

TEST(HttpMessage, HeaderNamesCompareIgnoringCase) {
  header_name_less less;
  // False in both directions means the two names are equivalent keys, which lets differently cased
  // headers be found together.
  EXPECT_FALSE(less("Content-Length", "content-length"));
  EXPECT_FALSE(less("content-length", "Content-Length"));
  EXPECT_TRUE(less("Date", "server"));
  // A name that is a prefix of another sorts first.
  EXPECT_TRUE(less("ab", "ABC"));
}

}  // namespace
}  // namespace Network
}  // namespace zel
