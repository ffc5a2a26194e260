/*
 * Runs BoostNetworkImpl::Request over TLS against servers on the loopback interface, with
 * certificates from a test CA. Each server is given a list of exchanges, one per expected
 * connection, and plays them in order, so repeated requests to one URL can meet different answers.
 * Failures are told apart by the context word of the system error, which shows whether the
 * settings, the handshake or the body went wrong. Redirects between plain and secure servers come
 * last.
 */
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <cstdlib>
#include <string>

#include "Common/Network/BoostNetworkImpl.h"
#include "support/LoopbackServer.h"
#include "support/TestPki.h"

namespace zel {
namespace {

using testing_support::GetTestPki;
using testing_support::HttpResponse;
using testing_support::LoopbackServer;
using testing_support::ServerExchange;
using End = ServerExchange::End;

LoopbackServer::Tls ServerTls(const std::string& chain, const std::string& key) { return {chain, key}; }

// Only the trust file departs from the default settings, so the remaining defaults are exercised
// by every test that starts from here.
client_settings TrustingTestCa() {
  client_settings settings;
  settings.trust_file = GetTestPki().ca_file;
  return settings;
}

// The context word of the system error that the request throws; "" when it
// succeeds, the text of any other exception otherwise.
std::string FailureContext(const RequestData& data, const client_settings& settings) {
  // The text of a system error starts with its context, so "handshake: reason" is cut to
  // "handshake". Without a colon find gives npos and the whole text is returned, as with "stream
  // truncated". The handler for system_error must come first, because the general one would catch
  // it too.
  try {
    BoostNetworkImpl::Request(data, settings);
  } catch (const boost::system::system_error& e) {
    const std::string what = e.what();
    return what.substr(0, what.find(':'));
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return {};
}

TEST(TlsClient, AChainForTheHostSucceeds) {
  const auto& pki = GetTestPki();
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  // One certificate has to match a DNS name, an IPv4 address and an IPv6 address. The IPv6 host is
  // written in brackets in the URL but without them as the listening address.
  struct Case {
    const char* address;
    const char* host;
  } cases[] = {{"127.0.0.1", "localhost"}, {"127.0.0.1", "127.0.0.1"}, {"::1", "[::1]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    LoopbackServer server({{HttpResponse("200 OK", "secure")}}, c.address, &tls);
    const ResponseData r = BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/s", c.host)),
                                                     TrustingTestCa());
    EXPECT_EQ(r.m_body, "secure");
  }
}

TEST(TlsClient, TheServerSeesTheServerName) {
  const auto& pki = GetTestPki();
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  LoopbackServer server({{HttpResponse("200 OK", "a")}, {HttpResponse("200 OK", "b")}}, "127.0.0.1", &tls);
  BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/", "localhost")), TrustingTestCa());
  BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/", "127.0.0.1")), TrustingTestCa());
  // An address is never sent as a server name.
  EXPECT_EQ(server.ServerNames(), (std::vector<std::string>{"localhost", ""}));
}

TEST(TlsClient, UnverifiedServersFailAtTheHandshake) {
  const auto& pki = GetTestPki();
  // Two separate checks are covered: a certificate for another host, and a chain that does not
  // lead to the trusted CA. Each must stop the request.
  struct Case {
    const char* name;
    std::string chain, key;
  } cases[] = {
      {"wrong host", pki.wrong_host_chain, pki.wrong_host_key},
      {"untrusted", pki.untrusted_chain, pki.untrusted_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopbackServer::Tls tls = ServerTls(c.chain, c.key);
    LoopbackServer server({{HttpResponse("200 OK", "x")}}, "127.0.0.1", &tls);
    EXPECT_EQ(FailureContext(RequestData(RequestData::e_get, server.Url("/", "localhost")), TrustingTestCa()),
              "handshake");
    // The server has to finish its exchange before its records are read, otherwise the connection
    // might not be listed yet.
    server.WaitDone();
    ASSERT_EQ(server.Requests().size(), 1u);
    // The connection was made but no request arrived, so neither the path nor the headers reached
    // the unverified server.
    EXPECT_TRUE(server.Requests()[0].empty());
  }
  // The default trust locations do not hold the test CA either.
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  LoopbackServer server({{HttpResponse("200 OK", "x")}}, "127.0.0.1", &tls);
  EXPECT_EQ(FailureContext(RequestData(RequestData::e_get, server.Url("/", "localhost")), client_settings()),
            "handshake");
}

TEST(TlsClient, TheDefaultTrustFollowsSslCertFile) {
  const auto& pki = GetTestPki();
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  LoopbackServer server({{HttpResponse("200 OK", "env")}}, "127.0.0.1", &tls);
  const char* old = std::getenv("SSL_CERT_FILE");
  // Copies the old value, since the pointer from getenv may become invalid once setenv changes the
  // variable.
  const std::string saved = old ? old : "";
  setenv("SSL_CERT_FILE", pki.ca_file.c_str(), 1);
  std::string body;
  // Catching here makes sure the environment is restored below even when the request fails; the
  // error text then appears in the final comparison.
  try {
    // No settings are passed, so trust comes from the default locations, which OpenSSL lets this
    // variable override.
    body = BoostNetworkImpl::Request(RequestData(RequestData::e_get, server.Url("/", "localhost"))).m_body;
  } catch (const std::exception& e) {
    body = e.what();
  }
  if (old) setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(body, "env");
}

TEST(TlsClient, BodiesCutWithoutTheCloseAlert) {
  const auto& pki = GetTestPki();
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  // Three requests meet three answers. A complete body is accepted without the alert, 5 bytes of a
  // declared 20 are not, and neither are 3 bytes of a chunk whose hexadecimal size 10 means 16.
  LoopbackServer server(
      {
          {HttpResponse("200 OK", "complete"), End::kCloseWithoutAlert},
          {"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nshort", End::kCloseWithoutAlert},
          {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\ncut", End::kCloseWithoutAlert},
      },
      "127.0.0.1", &tls);
  const RequestData get(RequestData::e_get, server.Url("/", "localhost"));
  EXPECT_EQ(BoostNetworkImpl::Request(get, TrustingTestCa()).m_body, "complete");
  EXPECT_EQ(FailureContext(get, TrustingTestCa()), "other: Response body ended before its declared Content-Length.");
  // The chunked body meets the missing alert as a failure of its own.
  EXPECT_EQ(FailureContext(get, TrustingTestCa()), "stream truncated");
}

TEST(TlsClient, SettingsThatCannotBeAppliedFail) {
  const auto& pki = GetTestPki();
  // No server is started for this URL. The expected contexts name the setting at fault rather than
  // a connection step.
  const RequestData get(RequestData::e_get, "https://localhost:1/");
  client_settings settings;
  settings.trust_file = pki.ca_file + ".missing";
  EXPECT_EQ(FailureContext(get, settings), "load_verify_file");
  // Starts again from valid settings, so each check has a single faulty value.
  settings = TrustingTestCa();
  settings.cipher_list = "NO-SUCH-CIPHER";
  EXPECT_EQ(FailureContext(get, settings), "set_cipher_list");
  settings = TrustingTestCa();
  settings.certificate_file = pki.ca_file + ".missing";
  EXPECT_EQ(FailureContext(get, settings), "use_certificate_file");
}

TEST(TlsClient, RedirectsBetweenSecureServersAndDownToPlainHttp) {
  const auto& pki = GetTestPki();
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  // The targets have to exist before the first server, because their URLs, with the ports they
  // listen on, go into its Location headers.
  LoopbackServer plain({{HttpResponse("200 OK", "plain")}});
  LoopbackServer second({{HttpResponse("200 OK", "second hop")}}, "127.0.0.1", &tls);
  LoopbackServer first(
      {
          {HttpResponse("302 Found", "", "Location: " + second.Url("/2", "localhost") + "\r\n")},
          {HttpResponse("302 Found", "", "Location: " + plain.Url("/down") + "\r\n")},
      },
      "127.0.0.1", &tls);
  // The same request is sent twice: the first run is redirected to the second secure server, the
  // next one to the plain server.
  const RequestData get(RequestData::e_get, first.Url("/1", "localhost"));
  // Each hop makes its own handshake.
  EXPECT_EQ(BoostNetworkImpl::Request(get, TrustingTestCa()).m_body, "second hop");
  EXPECT_EQ(second.ServerNames(), (std::vector<std::string>{"localhost"}));
  EXPECT_EQ(FailureContext(get, TrustingTestCa()), "other: Redirect from https to http refused.");
  // The downgrade is refused before any connection to the plain server is made.
  EXPECT_EQ(plain.Accepted(), 0u);
}

TEST(TlsClient, ConnectionCloseAndPlainToSecureRedirect) {
  const auto& pki = GetTestPki();
  const LoopbackServer::Tls tls = ServerTls(pki.server_chain, pki.server_key);
  // Built first because the plain server's redirect needs its URL. Going from http to https is
  // allowed, unlike the opposite direction.
  LoopbackServer secure({{HttpResponse("200 OK", "upgraded", "Connection: close\r\n")}}, "127.0.0.1", &tls);
  LoopbackServer plain({{HttpResponse("301 Moved", "", "Location: " + secure.Url("/", "localhost") + "\r\n")}});
  // The kind of connection is chosen per hop.
  EXPECT_EQ(BoostNetworkImpl::Request(RequestData(RequestData::e_get, plain.Url()), TrustingTestCa()).m_body,
            "upgraded");
}

}  // namespace
}  // namespace zel
