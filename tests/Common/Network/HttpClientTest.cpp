#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

#include "Common/Network/BoostNetworkImpl.h"
#include "Common/Network/SyncConnection.h"
#include "Common/TextHelpers.h"
#include "support/LoopbackServer.h"

namespace zel {
namespace {

using testing_support::HttpResponse;
using testing_support::LoopbackServer;
using testing_support::ServerExchange;
using End = ServerExchange::End;

// A loopback port that nothing listens on.
unsigned short ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t length = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string WhatOf(const RequestData& data, const client_settings& settings = {}) {
  try {
    BoostNetworkImpl::Request(data, settings);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(RequestData, Normalisation) {
  EXPECT_EQ(RequestData(RequestData::e_get, "h.test/p").m_url, "https://h.test/p");
  EXPECT_EQ(RequestData(RequestData::e_get, "http://h.test/p").m_url, "http://h.test/p");
  EXPECT_EQ(RequestData(RequestData::e_get, "h.test/p?u=http://x").m_url, "h.test/p?u=http://x");

  struct Case {
    const char* user;
    const char* password;
    const char* body;
    const char* type;
    HeaderList added;
  } cases[] = {
      {"", "", "", "", {}},
      {"Aladdin", "open sesame", "", "", {{"Authorization", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}}},
      {"user", "", "", "", {}},
      {"", "secret", "", "", {}},
      {"", "", "body", "text/plain", {{"Content-Type", "text/plain"}}},
      {"", "", "", "text/plain", {}},
      {"u", "p", "b", "t/t", {{"Content-Type", "t/t"}, {"Authorization", "Basic " + EncodeBase64("u:p", 3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "|" + c.password + "|" + c.body + "|" + c.type);
    const RequestData data(RequestData::e_post, "http://h/", c.user, c.password, c.body, {{"X", "1"}}, c.type);
    HeaderList expected = {{"X", "1"}};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(data.m_headers, expected);
  }
}

// The head of the one request a server received, without the defaults
// that every request carries.
std::string SentHead(const LoopbackServer& server) {
  const auto requests = server.Requests();
  return requests.empty() ? std::string("<none>") : requests[0];
}

TEST(HttpClient, BodyAndContentTypeRules) {
  struct Case {
    const char* name;
    RequestData::Method method;
    std::string body;
    HeaderList headers;
    std::string type;
    std::string expected_head;  // the caller's headers as written, then the body
  } cases[] = {
      {"body with type", RequestData::e_post, "hello", {}, "text/plain",
       "Content-Length: 5\r\nContent-Type: text/plain\r\n"},
      {"type without body", RequestData::e_post, "", {}, "text/plain", "Content-Type: text/plain\r\n"},
      {"neither", RequestData::e_post, "", {}, "", "Content-Type: x-application/octet-stream\r\n"},
      {"caller's length replaced", RequestData::e_put, "12345", {{"content-length", "99"}}, "",
       "Content-Length: 5\r\nContent-Type: x-application/octet-stream\r\n"},
      {"caller's type kept with a body", RequestData::e_post, "ab", {{"Content-Type", "a/b"}}, "",
       "Content-Length: 2\r\nContent-Type: a/b\r\n"},
      {"caller's types replaced without a body", RequestData::e_post, "",
       {{"Content-Type", "a/b"}, {"content-type", "c/d"}}, "e/f", "Content-Type: e/f\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({{HttpResponse("200 OK", "done")}});
    const RequestData data(c.method, server.Url("/p"), {}, {}, c.body, c.headers, c.type);
    const ResponseData response = BoostNetworkImpl::Request(data);
    EXPECT_EQ(response.m_status, 200);
    EXPECT_EQ(response.m_body, "done");
    const std::string method = c.method == RequestData::e_put ? "PUT" : "POST";
    EXPECT_EQ(SentHead(server), method + " /p HTTP/1.1\r\n" + c.expected_head + "Host: 127.0.0.1:" +
                                    std::to_string(server.Port()) +
                                    "\r\nAccept: */*\r\nAccept-Encoding: identity;q=1.0, *;q=0\r\n"
                                    "Connection: Close\r\n\r\n" + c.body);
  }
}

TEST(HttpClient, ResponsesComeBackWithStatusHeadersAndBody) {
  LoopbackServer server({
      {HttpResponse("404 Not Found", "missing", "Server: s\r\nDate: d\r\n")},
      {HttpResponse("200 OK", "ignored", "Server: s\r\n")},
  });
  ResponseData r = BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/a")));
  EXPECT_EQ(r.m_status, 404);
  EXPECT_EQ(r.m_status_message, "Not Found");
  EXPECT_EQ(r.m_body, "missing");
  EXPECT_EQ(r.m_headers, (HeaderList{{"Content-Length", "7"}, {"Date", "d"}, {"Server", "s"}}));

  r = BoostNetworkImpl::Request(RequestData(RequestData::e_head, server.Url("/a")));
  EXPECT_EQ(r.m_status, 200);
  EXPECT_TRUE(r.m_body.empty());
  EXPECT_EQ(SentHead(server).substr(0, 5), "GET /");
  EXPECT_EQ(server.Requests().at(1).substr(0, 8), "HEAD /a ");
}

TEST(HttpClient, AnUnknownMethodSendsNothing) {
  LoopbackServer server({{HttpResponse("200 OK", "x")}});
  RequestData data(RequestData::e_get, server.Url());
  data.m_method = static_cast<RequestData::Method>(5);
  const ResponseData r = BoostNetworkImpl::Request(data);
  EXPECT_EQ(r.m_status, 0);
  EXPECT_TRUE(r.m_headers.empty() && r.m_body.empty() && r.m_status_message.empty());
  EXPECT_EQ(server.Accepted(), 0u);
}

TEST(HttpClient, ServesOverIpv6Loopback) {
  LoopbackServer server({{HttpResponse("200 OK", "six")}}, "::1");
  EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/v6"))).m_body, "six");
  EXPECT_NE(SentHead(server).find("Host: [::1]:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
}

TEST(HttpClient, RelativeAndAbsoluteLocationsAreFollowed) {
  LoopbackServer target({{HttpResponse("200 OK", "absolute ok")}});
  LoopbackServer server({
      {HttpResponse("302 Found", "", "Location: next?x=1\r\n")},
      {HttpResponse("200 OK", "relative ok")},
      {HttpResponse("301 Moved", "", "Location: " + target.Url("/abs") + "\r\n")},
  });
  EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/dir/start"))).m_body,
            "relative ok");
  EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/dir/start"))).m_body,
            "absolute ok");
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Requests()[1].substr(0, 28), "GET /dir/next?x=1 HTTP/1.1\r\n");
  EXPECT_EQ(target.Requests().at(0).substr(0, 19), "GET /abs HTTP/1.1\r\n");
}

TEST(HttpClient, ASinkGetsOnlyTheFinalBody) {
  struct Sink final : Network::iBodySink {
    void Write(const char* data, size_t size) override { bytes.append(data, size); }
    std::string bytes;
  } sink;
  LoopbackServer server({{HttpResponse("302 Found", "redirect body", "Location: /final\r\n")},
                         {HttpResponse("200 OK", "final body")}});
  const ResponseData r =
      BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/start")), client_settings(), &sink);
  EXPECT_EQ(r.m_status, 200);
  EXPECT_TRUE(r.m_body.empty());
  EXPECT_EQ(sink.bytes, "final body");
}

TEST(HttpClient, WhichStatusesAreFollowed) {
  struct Case {
    const char* status;
    const char* location;
    int final_status;
  } cases[] = {
      {"300 Multiple", nullptr, 300}, {"300 Multiple", "/t", 200}, {"301 Moved", "/t", 200},
      {"302 Found", "/t", 200},      {"303 See Other", "/t", 200}, {"304 Not Modified", nullptr, 304},
      {"304 Not Modified", "/t", 304}, {"305 Use Proxy", "/t", 305}, {"306 Unused", "/t", 306},
      {"307 Temporary", "/t", 200},  {"308 Permanent", "/t", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string headers = c.location ? std::string("Location: ") + c.location + "\r\n" : "";
    LoopbackServer server({{HttpResponse(c.status, "", headers)}, {HttpResponse("200 OK", "t")}});
    EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/s"))).m_status,
              c.final_status);
  }
  LoopbackServer server({{HttpResponse("302 Found", "")}});
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, server.Url())),
            "Location header not defined in redirect response.");
  LoopbackServer unfollowed({{HttpResponse("302 Found", "", "Location: /t\r\n")}});
  client_settings settings;
  settings.follow_redirects = false;
  EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, unfollowed.Url()), settings).m_status, 302);
}

TEST(HttpClient, ARedirectLoopStopsAtTheHopCap) {
  std::vector<ServerExchange> script(11, {HttpResponse("302 Found", "", "Location: /loop\r\n")});
  LoopbackServer server(script);
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, server.Url("/loop"))), "Too many redirects.");
  EXPECT_EQ(server.Requests().size(), 11u);
}

TEST(HttpClient, A303TurnsPostIntoGetAnd307KeepsIt) {
  LoopbackServer server({
      {HttpResponse("303 See Other", "", "Location: /after\r\n")},
      {HttpResponse("200 OK", "got")},
      {HttpResponse("307 Temporary", "", "Location: /again\r\n")},
      {HttpResponse("200 OK", "posted")},
  });
  const RequestData post(RequestData::e_post, server.Url("/form"), {}, {}, "a=1", {}, "text/plain");
  EXPECT_EQ(BoostNetworkImpl::Request(post).m_body, "got");
  EXPECT_EQ(BoostNetworkImpl::Request(post).m_body, "posted");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].substr(0, 11), "POST /form ");
  EXPECT_EQ(requests[1].substr(0, 11), "GET /after ");
  EXPECT_EQ(requests[1].find("Content-"), std::string::npos);
  EXPECT_EQ(requests[1].substr(requests[1].size() - 4), "\r\n\r\n");
  EXPECT_EQ(requests[3].substr(0, 12), "POST /again ");
  EXPECT_EQ(requests[3].substr(requests[3].size() - 3), "a=1");
}

TEST(HttpClient, CredentialsStayWithTheirOrigin) {
  LoopbackServer other({{HttpResponse("200 OK", "other")}});
  LoopbackServer server({
      {HttpResponse("302 Found", "", "Location: /same\r\n")},
      {HttpResponse("302 Found", "", "Location: " + other.Url("/elsewhere") + "\r\n")},
  });
  const HeaderList headers = {{"Authorization", "Bearer t"}, {"Cookie", "c=1"},
                              {"Proxy-Authorization", "Basic x"}, {"X-Keep", "k"}};
  const RequestData data(RequestData::e_get, server.Url("/start"), {}, {}, {}, headers);
  EXPECT_EQ(BoostNetworkImpl::Request(data).m_body, "other");
  const std::string same = server.Requests().at(1);
  const std::string moved = other.Requests().at(0);
  for (const char* name : {"Authorization: ", "Cookie: ", "Proxy-Authorization: "}) {
    SCOPED_TRACE(name);
    EXPECT_NE(same.find(std::string("\r\n") + name), std::string::npos);
    EXPECT_EQ(moved.find(std::string("\r\n") + name), std::string::npos);
  }
  EXPECT_NE(moved.find("\r\nX-Keep: k\r\n"), std::string::npos);
}

TEST(HttpClient, RedirectsToOtherSchemesAreRefused) {
  LoopbackServer server({{HttpResponse("302 Found", "", "Location: ftp://127.0.0.1/x\r\n")},
                         {HttpResponse("302 Found", "", "Location: file:///etc/passwd\r\n")}});
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, server.Url())),
            "Redirect to an unsupported scheme refused: 'ftp'.");
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, server.Url())),
            "Redirect to an unsupported scheme refused: 'file'.");
}

TEST(HttpClient, BadInputIsRefusedBeforeAByteIsSent) {
  LoopbackServer server({{HttpResponse("200 OK", "x")}});
  const std::string url = server.Url("/p");
  struct Case {
    const char* name;
    RequestData data;
  } cases[] = {
      {"CR LF in the URL", RequestData(RequestData::e_get, url + "\r\nX-Evil: 1")},
      {"NUL in the URL", RequestData(RequestData::e_get, url + std::string(1, '\0') + "x")},
      {"LF in a header name", RequestData(RequestData::e_get, url, {}, {}, {}, {{"X\nEvil", "v"}})},
      {"CR in a header value", RequestData(RequestData::e_get, url, {}, {}, {}, {{"X", "v\rEvil: 1"}})},
      {"NUL in a header value", RequestData(RequestData::e_get, url, {}, {}, {}, {{"X", std::string("v\0w", 3)}})},
      {"CR LF in the content type", RequestData(RequestData::e_post, url, {}, {}, "b", {}, "a/b\r\nX: 1")},
      {"another scheme", RequestData(RequestData::e_get, "ftp://127.0.0.1/x")},
      {"no host", RequestData(RequestData::e_get, "http:///x")},
      {"credentials over plain http", RequestData(RequestData::e_get, url, "user", "secret")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(WhatOf(c.data), "");
  }
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, url, "user", "secret")),
            "Basic credentials over plain http refused.");
  EXPECT_EQ(server.Accepted(), 0u);
  // With the explicit setting they go.
  client_settings settings;
  settings.allow_credentials_over_http = true;
  EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, url, "u", "p"), settings).m_status, 200);
  EXPECT_NE(SentHead(server).find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
}

TEST(HttpClient, OversizedResponsesAreRefused) {
  LoopbackServer server({{HttpResponse("200 OK", std::string(2000, 'b'))},
                         {"HTTP/1.1 200 OK\r\nX-Big: " + std::string(70 * 1024, 'h') + "\r\n\r\n"}});
  client_settings settings;
  settings.max_body_bytes = 1024;
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, server.Url()), settings), "Response body too large.");
  EXPECT_EQ(WhatOf(RequestData(RequestData::e_get, server.Url())), "Response header block too large.");
}

TEST(HttpClient, ASilentServerFailsWithinTheDeadline) {
  LoopbackServer server({{"", End::kSilent}});
  client_settings settings;
  settings.timeout_ms = 300;
  const auto start = std::chrono::steady_clock::now();
  try {
    BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url()), settings);
    ADD_FAILURE() << "no failure";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), boost::asio::error::timed_out);
    EXPECT_EQ(std::string(e.what()).rfind("read_until", 0), 0u);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST(HttpClient, AConnectThatNeverCompletesTimesOut) {
  // A listener whose accept queue is full drops further connection attempts,
  // so the next connect waits.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t length = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    fillers.push_back(c);
  }
  client_settings settings;
  settings.timeout_ms = 400;
  const auto start = std::chrono::steady_clock::now();
  const std::string what =
      WhatOf(RequestData(RequestData::e_get, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/"),
             settings);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  for (int c : fillers) ::close(c);
  ::close(fd);
  EXPECT_EQ(what, "Time Out Error Code: 12002");
  EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST(HttpClient, AClosedPortIsRefused) {
  try {
    BoostNetworkImpl::Request(
        RequestData(RequestData::e_get, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
    ADD_FAILURE() << "no failure";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), boost::system::errc::connection_refused);
  }
}

// Connection-level cases, with a resolve function of the test's own.
class Connection : public ::testing::Test {
 protected:
  boost::asio::io_context m_io;
  Network::tcp::resolver m_resolver{m_io};
};

TEST_F(Connection, TheFirstAddressRefusesTheSecondAccepts) {
  LoopbackServer server({{HttpResponse("200 OK", "second")}});
  const auto loopback = boost::asio::ip::make_address("127.0.0.1");
  const unsigned short closed = ClosedPort();
  const unsigned short open = server.Port();
  Network::http_sync_connection connection(
      m_resolver, [&](Network::tcp::resolver&, const std::string&, const std::string&) {
        return std::vector<Network::tcp::endpoint>{{loopback, closed}, {loopback, open}};
      });
  connection.connect_socket("127.0.0.1", "1");
  EXPECT_TRUE(connection.socket_is_open());
  connection.transmit_request("GET", Network::request_message(server.Url()));
  Network::response_message response;
  Network::ReceiveBuffer buffer;
  connection.receive_status(response, buffer);
  connection.receive_headers(response, buffer);
  connection.receive_body(response, buffer);
  EXPECT_EQ(response.body, "second");
  EXPECT_EQ(server.Accepted(), 1u);
}

TEST_F(Connection, NoEndpointIsHostNotFound) {
  Network::http_sync_connection connection(
      m_resolver, [](Network::tcp::resolver&, const std::string&, const std::string&) {
        return std::vector<Network::tcp::endpoint>{};
      });
  try {
    connection.connect_socket("nowhere", "80");
    ADD_FAILURE() << "no failure";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), boost::asio::error::host_not_found);
  }
}

TEST_F(Connection, ConnectionCloseClosesTheSocket) {
  struct Case {
    const char* value;
    bool open_after;
  } cases[] = {{"CLOSE", false}, {"close", false}, {"keep-alive", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LoopbackServer server({{HttpResponse("200 OK", "b", std::string("Connection: ") + c.value + "\r\n")}});
    Network::http_sync_connection connection(m_resolver, &Network::resolve_host);
    connection.connect_socket("127.0.0.1", std::to_string(server.Port()));
    connection.transmit_request("GET", Network::request_message(server.Url()));
    Network::response_message response;
    Network::ReceiveBuffer buffer;
    connection.receive_status(response, buffer);
    connection.receive_headers(response, buffer);
    connection.receive_body(response, buffer);
    EXPECT_EQ(connection.socket_is_open(), c.open_after);
  }
}

}  // namespace
}  // namespace zel
