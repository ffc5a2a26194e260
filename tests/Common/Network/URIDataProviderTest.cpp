/*
 * Checks the layers above the HTTP client: fetching a URL into a buffer, reading one as a filter
 * stream, and downloading web fonts. A direct fetch throws on failure, whereas the stream route
 * gives an empty stream and the font route returns false. The last two also depend on global
 * switches that are off by default, so a test that turns one on has to turn it off again.
 */
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <stdexcept>
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/Network/BoostNetworkImpl.h"
#include "Common/Network/HttpMessage.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/URI.h"
#include "Filters/URIDataProvider.h"
#include "FontSupport/WebFontFetch.h"
#include "PDF/Morlex.h"
#include "support/LoopbackServer.h"

namespace zel {
namespace {

using testing_support::HttpResponse;
using testing_support::LoopbackServer;

// The prefix keeps an error apart from a body with the same text, so a single string comparison
// covers both outcomes.
std::string FetchText(const std::string& url) {
  AlignedBuffer buffer;
  try {
    URIDataProvider::FetchURL(url, buffer);
  } catch (const std::exception& e) {
    return std::string("throws: ") + e.what();
  }
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

std::string StreamText(const std::string& uri) {
  std::unique_ptr<Filters::Filter> filter = URIDataProvider::Global()->GetDataForPath(uri);
  // The reader works on the filter by reference, so the filter is declared first and is destroyed
  // after it.
  Filters::FilterReader reader(*filter);
  std::string out;
  char chunk[1024];
  // A read may return fewer bytes than asked for; only zero ends the loop.
  for (size_t n; (n = reader.Read(chunk, sizeof(chunk))) != 0;) out.append(chunk, n);
  return out;
}

class RemoteFetches : public ::testing::Test {
 protected:
  void SetUp() override { URIDataProvider::SetRemoteFetchesAllowed(true); }
  // Runs after a failed test as well. The switch is shared by the whole process, and leaving it on
  // would break the test that expects it to be off.
  void TearDown() override { URIDataProvider::SetRemoteFetchesAllowed(false); }
};

TEST(FetchURL, OnlyA200WithABodyFillsTheBuffer) {
  // A success code is not enough: 204 and 206 are refused like errors, and so is a 200 with an
  // empty body.
  LoopbackServer server({
      {"HTTP/1.1 204 No Content\r\n\r\n"},
      {HttpResponse("200 OK", "")},
      {HttpResponse("200 OK", "0123456789")},
      {HttpResponse("206 Partial", "01")},
  });
  EXPECT_EQ(FetchText(server.Url("/a")), "throws: HTTP error 204");
  EXPECT_EQ(FetchText(server.Url("/b")), "throws: Resource is empty");
  EXPECT_EQ(FetchText(server.Url("/c")), "0123456789");
  EXPECT_EQ(FetchText(server.Url("/d")), "throws: HTTP error 206");
  // Every fetch asks for a fresh copy and sends the whole URL but the fragment.
  EXPECT_NE(server.Requests().at(0).find("\r\nCache-Control: max-age=0\r\n"), std::string::npos);
}

TEST(FetchURL, TheBufferTakesExactlyTheBody) {
  LoopbackServer server({{HttpResponse("200 OK", "0123456789")}});
  AlignedBuffer buffer;
  // Starts with 100 bytes, so a fetch that only overwrote the front would leave the size wrong.
  buffer.Allocate(100);
  URIDataProvider::FetchURL(server.Url("/x?q=1#frag"), buffer);
  EXPECT_EQ(buffer.Size(), 10u);
  // The 20 characters run up to the carriage return, which shows that the query was sent and
  // "#frag" was not.
  EXPECT_EQ(server.Requests().at(0).substr(0, 20), "GET /x?q=1 HTTP/1.1\r");
}

TEST_F(RemoteFetches, FailedWebFetchesAreEmptyStreams) {
  LoopbackServer server({{HttpResponse("404 Not Found", "not this")}, {HttpResponse("200 OK", "payload")}});
  // The body of the 404 page must not be passed off as the resource.
  EXPECT_EQ(StreamText(server.Url("/missing")), "");
  EXPECT_EQ(StreamText(server.Url("/present")), "payload");
  // A closed loopback port.
  std::string unreachable;
  {
    // The server lives only in this block. Its URL is kept, but nothing should be listening there
    // once it is destroyed.
    LoopbackServer closed({});
    unreachable = closed.Url("/gone");
  }
  EXPECT_EQ(StreamText(unreachable), "");
}

TEST(URIDataProvider, RemoteFetchesAreOffUntilSwitchedOn) {
  LoopbackServer server({{HttpResponse("200 OK", "payload")}});
  EXPECT_FALSE(URIDataProvider::RemoteFetchesAllowed());
  EXPECT_EQ(StreamText(server.Url("/x")), "");
  // An empty stream alone could also mean a failed fetch; the count shows that no connection was
  // attempted.
  EXPECT_EQ(server.Accepted(), 0u);
}

// Both parsers see the same scheme, host and port in every URL the tests
// fetch: the provider's URI and the request's own.
TEST(URIDataProvider, BothParsersAgree) {
  struct Case {
    const char* url;
    const char* host;
    unsigned port;
  } cases[] = {
      {"http://127.0.0.1:8080/a?q=1#f", "127.0.0.1", 8080},
      {"http://localhost/x", "localhost", 80},
      {"https://localhost:8443/s", "localhost", 8443},
      {"HTTPS://LocalHost/", "LocalHost", 443},
      {"http://[::1]:81/v6", "[::1]", 81},
      {"http://127.0.0.1:5/dir/start", "127.0.0.1", 5},
      {"http://localhost:9/p?u=http://other/", "localhost", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    URI uri(c.url, URI::e_trim_drive_slash);
    Network::request_message request(c.url);
    EXPECT_TRUE(Network::EqualsIgnoreAsciiCase(uri.Scheme(), request.scheme()));
    const std::string authority = uri.Authority().ToStdString();
    const size_t colon = authority.rfind(':');
    // The last colon marks a port only if no closing bracket follows it. In "[::1]:81" it stands
    // after the bracket, while in a bare "[::1]" it belongs to the address.
    const bool has_port = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
    EXPECT_EQ(has_port ? authority.substr(0, colon) : authority, request.host());
    EXPECT_EQ(request.host(), c.host);
    EXPECT_EQ(Network::effective_port(request), c.port);
    // Compared only when the URL spells out a port; otherwise the scheme's default was already
    // checked through effective_port.
    if (has_port) EXPECT_EQ(authority.substr(colon + 1), request.port());
  }
}

TEST(WebFonts, TheRegisteredFetcherDownloadsOnlyWhileSwitchedOn) {
  PDF::Morlex::Initialize();
  LoopbackServer server({{HttpResponse("200 OK", "font bytes")}});
  AlignedBuffer out;
  ASSERT_FALSE(FontSupport::WebFontDownloadsAllowed());
  EXPECT_FALSE(FontSupport::Fetch(server.Url("/off.ttf"), out));
  EXPECT_EQ(server.Accepted(), 0u);
  FontSupport::SetWebFontDownloadsAllowed(true);
  const bool fetched = FontSupport::Fetch(server.Url("/on.ttf"), out);
  // Switched off before the assertion, because a failing ASSERT leaves the test at once and would
  // keep downloads enabled for later tests.
  FontSupport::SetWebFontDownloadsAllowed(false);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), "font bytes");
  // The first recorded request is the one for "/on.ttf", which confirms that the earlier attempt
  // sent nothing.
  EXPECT_EQ(server.Requests().at(0).substr(0, 17), "GET /on.ttf HTTP/");
}

}  // namespace
}  // namespace zel
