// The connections of the HTTP client: one exchange at a time over one TCP
// socket, plain or through TLS, on the caller's thread. Every wait is bound
// by the request's deadline. Private to Common/Network (it brings in
// Boost.Asio).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Network/HttpMessage.h"
#include "Common/Network/ResponseReader.h"

struct ssl_ctx_st;
struct ssl_st;

namespace zel {
namespace Network {

using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Maps (resolver, host, port text) to the endpoints to try, in order.
using resolve_function =
    std::function<std::vector<tcp::endpoint>(tcp::resolver&, const std::string&, const std::string&)>;

// The platform resolver with a numeric port; "resolve" on failure.
std::vector<tcp::endpoint> resolve_host(tcp::resolver& resolver, const std::string& host,
                                        const std::string& port);

struct tls_settings {
  std::optional<std::string> trust_file;
  std::optional<std::string> trust_folder;
  std::optional<std::string> certificate_file;
  std::optional<std::string> private_key_file;
  std::optional<std::string> cipher_list;
};

// The interface of both connection kinds and their shared wire logic; the
// kinds differ in how bytes move (plain socket or TLS).
class sync_connection_base : protected iHttpStream {
 public:
  sync_connection_base(tcp::resolver& resolver, resolve_function resolve);
  ~sync_connection_base() override;
  sync_connection_base(const sync_connection_base&) = delete;
  sync_connection_base& operator=(const sync_connection_base&) = delete;

  // Every later wait ends at this point in time.
  void set_deadline(Clock::time_point deadline) noexcept { m_deadline = deadline; }
  void set_limits(const ReceiveLimits& limits) noexcept { m_limits = limits; }

  // Closes a socket of an earlier hop and connects to the first endpoint of
  // the host that accepts ("Time Out Error Code: 12002" past the deadline or
  // after more than 15 s of attempts).
  virtual void connect_socket(const std::string& host, const std::string& port);
  // Writes the request; "write" on failure.
  void transmit_request(const std::string& method, const request_message& request);
  void receive_status(response_message& response, ReceiveBuffer& buffer);
  void receive_headers(response_message& response, ReceiveBuffer& buffer);
  // Reads the body and closes the socket when the response asks for it.
  void receive_body(response_message& response, ReceiveBuffer& buffer, iBodySink* sink = nullptr);
  bool socket_is_open() const noexcept { return m_socket.is_open(); }
  virtual void shutdown_socket() noexcept;

 protected:
  // Waits until the socket is ready to read (or write); false past the
  // deadline. Other failures throw.
  bool wait_ready(bool for_write);
  // Writes every byte; `ec` is set on failure.
  virtual void write_all(const char* data, size_t size, boost::system::error_code& ec);
  size_t ReadSome(char* data, size_t size, boost::system::error_code& ec) override;

  tcp::socket m_socket;

 private:
  void connect_any(const std::string& host, const std::string& port);

  tcp::resolver& m_resolver;
  resolve_function m_resolve;
  Clock::time_point m_deadline = Clock::time_point::max();
  ReceiveLimits m_limits;
};

class http_sync_connection final : public sync_connection_base {
 public:
  using sync_connection_base::sync_connection_base;
};

class https_sync_connection final : public sync_connection_base {
 public:
  // Builds the TLS context: peer verification always on, trust from the
  // given file or folder, else the TLS library's default locations; at least
  // TLS 1.2. Throws system_error ("context", "load_verify_file",
  // "add_verify_path", "use_certificate_file", "use_private_key_file",
  // "set_cipher_list").
  https_sync_connection(tcp::resolver& resolver, resolve_function resolve,
                        const tls_settings& settings);
  ~https_sync_connection() override;

  // Connects, then performs the TLS handshake with a fresh TLS state,
  // sending the host as the server name and verifying the certificate
  // against it ("handshake" on failure).
  void connect_socket(const std::string& host, const std::string& port) override;
  void shutdown_socket() noexcept override;

 private:
  void write_all(const char* data, size_t size, boost::system::error_code& ec) override;
  size_t ReadSome(char* data, size_t size, boost::system::error_code& ec) override;
  void free_tls() noexcept;

  ::ssl_ctx_st* m_context = nullptr;
  ::ssl_st* m_tls = nullptr;
};

}  // namespace Network
}  // namespace zel
