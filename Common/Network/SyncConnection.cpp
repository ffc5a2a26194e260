#include "Common/Network/SyncConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <cerrno>
#include <stdexcept>

namespace zel {
namespace Network {

namespace {

constexpr double kConnectTimeOutMs = 15000.0;

boost::system::error_code LastSystemError() {
  return boost::system::error_code(errno, boost::system::system_category());
}

}  // namespace

std::vector<tcp::endpoint> resolve_host(tcp::resolver& resolver, const std::string& host,
                                        const std::string& port) {
  boost::system::error_code ec;
  const auto results = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec) throw boost::system::system_error(ec, "resolve");
  std::vector<tcp::endpoint> endpoints;
  for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  return endpoints;
}

sync_connection_base::sync_connection_base(tcp::resolver& resolver, resolve_function resolve)
    : m_socket(resolver.get_executor()), m_resolver(resolver), m_resolve(std::move(resolve)) {}

sync_connection_base::~sync_connection_base() = default;

bool sync_connection_base::wait_ready(bool for_write) {
  pollfd pfd{};
  pfd.fd = m_socket.native_handle();
  pfd.events = for_write ? POLLOUT : POLLIN;
  for (;;) {
    int timeout_ms = -1;
    if (m_deadline != Clock::time_point::max()) {
      const auto left = m_deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeout_ms = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    const int rc = ::poll(&pfd, 1, timeout_ms);
    if (rc > 0) return true;
    if (rc == 0) {
      if (Clock::now() >= m_deadline) return false;
      continue;
    }
    if (errno != EINTR) throw boost::system::system_error(LastSystemError(), "poll");
  }
}

void sync_connection_base::connect_socket(const std::string& host, const std::string& port) {
  connect_any(host, port);
}

void sync_connection_base::connect_any(const std::string& host, const std::string& port) {
  boost::system::error_code working = boost::asio::error::host_not_found;
  const std::vector<tcp::endpoint> endpoints = m_resolve(m_resolver, host, port);
  bool timed_out = false;
  const auto start = Clock::now();
  for (const tcp::endpoint& endpoint : endpoints) {
    if (!working || timed_out) break;
    if (m_socket.is_open()) {
      boost::system::error_code close_ec;
      m_socket.close(close_ec);
      if (close_ec) throw boost::system::system_error(close_ec, "close");
    }
    m_socket.open(endpoint.protocol(), working);
    if (working) continue;
    m_socket.non_blocking(true, working);
    if (working) continue;
    const int fd = m_socket.native_handle();
    if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) {
      working.clear();
      break;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
      working = LastSystemError();
      continue;
    }
    if (!wait_ready(true)) {
      timed_out = true;
      working = boost::asio::error::timed_out;
      break;
    }
    int so_error = 0;
    socklen_t len = sizeof(so_error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) so_error = errno;
    working = boost::system::error_code(so_error, boost::system::system_category());
  }
  const auto end = Clock::now();
  if (!working) return;
  boost::system::error_code ignored;
  m_socket.close(ignored);
  const double elapsed_ms = std::chrono::duration<double, std::milli>(end - start).count();
  if (timed_out || elapsed_ms > kConnectTimeOutMs)
    throw std::runtime_error("Time Out Error Code: 12002");
  throw boost::system::system_error(working);
}

void sync_connection_base::write_all(const char* data, size_t size, boost::system::error_code& ec) {
  ec.clear();
  const int fd = m_socket.native_handle();
  while (size != 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(true)) {
        ec = boost::asio::error::timed_out;
        return;
      }
      continue;
    }
    ec = LastSystemError();
    return;
  }
}

size_t sync_connection_base::ReadSome(char* data, size_t size, boost::system::error_code& ec) {
  ec.clear();
  const int fd = m_socket.native_handle();
  for (;;) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(false)) {
        ec = boost::asio::error::timed_out;
        return 0;
      }
      continue;
    }
    ec = LastSystemError();
    return 0;
  }
}

void sync_connection_base::transmit_request(const std::string& method, const request_message& request) {
  std::string bytes;
  serialize_request(request, method, 1, 1, bytes);
  boost::system::error_code ec;
  if (!m_socket.is_open()) throw boost::system::system_error(boost::asio::error::not_connected, "write");
  write_all(bytes.data(), bytes.size(), ec);
  if (ec) throw boost::system::system_error(ec, "write");
}

void sync_connection_base::receive_status(response_message& response, ReceiveBuffer& buffer) {
  Network::receive_status(*this, buffer, response, m_limits);
}

void sync_connection_base::receive_headers(response_message& response, ReceiveBuffer& buffer) {
  Network::receive_headers(*this, buffer, response, m_limits);
}

void sync_connection_base::receive_body(response_message& response, ReceiveBuffer& buffer,
                                        iBodySink* sink) {
  Network::receive_body(*this, buffer, response, m_limits, sink);
  if (asks_to_close(response)) shutdown_socket();
}

void sync_connection_base::shutdown_socket() noexcept {
  if (!m_socket.is_open()) return;
  boost::system::error_code ec;
  m_socket.shutdown(tcp::socket::shutdown_both, ec);
  // After a failed shutdown the descriptor stays until the next connect or
  // the destructor closes it.
  if (ec) return;
  m_socket.close(ec);
}

}  // namespace Network
}  // namespace zel
