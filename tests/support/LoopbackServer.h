// A scripted HTTP(S) server for tests: it listens on a loopback address
// (127.0.0.1 or ::1) on a free port, serves one canned exchange per
// accepted connection in script order, records what each client sent, and
// stops after the last exchange, at destruction or after a bounded wait.
// Link OpenSSL's TLS library to use it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zel {
namespace testing_support {

struct ServerExchange {
  enum class End {
    kClose,              // answer, then close (TLS: with its close alert)
    kCloseWithoutAlert,  // answer, then close the TCP connection at once
    kSilent,             // read the request, answer nothing, wait for the client to go
  };
  std::string response;
  End end = End::kClose;
};

class LoopbackServer {
 public:
  struct Tls {
    std::string certificate_file;  // PEM chain, leaf first
    std::string key_file;
  };

  explicit LoopbackServer(std::vector<ServerExchange> script, const std::string& address = "127.0.0.1",
                          const Tls* tls = nullptr)
      : m_script(std::move(script)), m_address(address) {
    if (tls != nullptr) {
      m_context = SSL_CTX_new(TLS_server_method());
      if (m_context == nullptr ||
          SSL_CTX_use_certificate_chain_file(m_context, tls->certificate_file.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(m_context, tls->key_file.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test server: TLS set-up failed");
      SSL_CTX_set_tlsext_servername_callback(m_context, &LoopbackServer::OnServerName);
      SSL_CTX_set_tlsext_servername_arg(m_context, this);
    }
    Listen();
    m_thread = std::thread([this] { Run(); });
  }

  ~LoopbackServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
    if (m_context != nullptr) SSL_CTX_free(m_context);
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  unsigned short Port() const { return m_port; }
  // "<scheme>://<host>:<port><path>", the host as given (default: the
  // listening address, IPv6 in brackets).
  std::string Url(const std::string& path = "/", std::string host = {}) const {
    if (host.empty()) host = m_address.find(':') != std::string::npos ? "[" + m_address + "]" : m_address;
    return std::string(m_context ? "https" : "http") + "://" + host + ":" + std::to_string(m_port) + path;
  }

  // Waits until every exchange has been served (or the wait runs out).
  void WaitDone(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_done && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // The request bytes of each served connection, in order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  // The TLS server name each handshake carried ("" when none).
  std::vector<std::string> ServerNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_server_names;
  }
  size_t Accepted() const { return m_accepted; }

 private:
  static int OnServerName(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<LoopbackServer*>(arg);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_pending_name = name ? name : "";
    return SSL_TLSEXT_ERR_OK;
  }

  void Listen() {
    const bool v6 = m_address.find(':') != std::string::npos;
    m_listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0) throw std::runtime_error("test server: socket");
    sockaddr_storage storage{};
    socklen_t length;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      inet_pton(AF_INET6, m_address.c_str(), &a->sin6_addr);
      length = sizeof(*a);
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      inet_pton(AF_INET, m_address.c_str(), &a->sin_addr);
      length = sizeof(*a);
    }
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(m_listener, 16) != 0)
      throw std::runtime_error("test server: bind/listen on " + m_address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&storage), &length);
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  }

  // Waits for the descriptor; false once stopping or after `limit`.
  bool WaitReadable(int fd, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  // One read (plain or TLS); <= 0 at the end or on failure.
  int ReadOnce(int fd, SSL* ssl, char* buffer, int size) {
    for (;;) {
      if (ssl != nullptr && SSL_pending(ssl) > 0) return SSL_read(ssl, buffer, size);
      if (!WaitReadable(fd, std::chrono::seconds(10))) return -1;
      if (ssl == nullptr) return static_cast<int>(::recv(fd, buffer, static_cast<size_t>(size), 0));
      const int n = SSL_read(ssl, buffer, size);
      if (n <= 0 && SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ) continue;
      return n;
    }
  }

  // The head and the Content-Length body of one request.
  std::string ReadRequest(int fd, SSL* ssl) {
    std::string bytes;
    char buffer[16384];
    size_t need = std::string::npos;
    while (bytes.size() < need) {
      const int n = ReadOnce(fd, ssl, buffer, sizeof(buffer));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
      const size_t end = bytes.find("\r\n\r\n");
      if (end != std::string::npos && need == std::string::npos) {
        size_t length = 0;
        std::string head = bytes.substr(0, end);
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("\r\ncontent-length:");
        if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
        need = end + 4 + length;
      }
    }
    return bytes;
  }

  void WriteAll(int fd, SSL* ssl, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const int n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                        : static_cast<int>(::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Waits until the client closes its side (or the wait runs out).
  void DrainUntilClosed(int fd, std::chrono::milliseconds limit) {
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if (::recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
    }
  }

  void Serve(int fd, const ServerExchange& exchange) {
    SSL* ssl = nullptr;
    if (m_context != nullptr) {
      ssl = SSL_new(m_context);
      SSL_set_fd(ssl, fd);
      timeval tv{10, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      const int rc = SSL_accept(ssl);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_server_names.push_back(m_pending_name);
        m_pending_name.clear();
      }
      if (rc != 1) {
        ERR_clear_error();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.emplace_back();
        SSL_free(ssl);
        return;
      }
    }
    std::string request = ReadRequest(fd, ssl);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(std::move(request));
    }
    if (exchange.end == ServerExchange::End::kSilent) {
      DrainUntilClosed(fd, std::chrono::seconds(20));
    } else {
      WriteAll(fd, ssl, exchange.response);
      if (exchange.end == ServerExchange::End::kClose) {
        if (ssl != nullptr) SSL_shutdown(ssl);
        ::shutdown(fd, SHUT_WR);
        DrainUntilClosed(fd, std::chrono::seconds(5));
      }
    }
    if (ssl != nullptr) SSL_free(ssl);
  }

  void Run() {
    for (const ServerExchange& exchange : m_script) {
      if (!WaitReadable(m_listener, std::chrono::seconds(20))) break;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) break;
      ++m_accepted;
      Serve(fd, exchange);
      ::close(fd);
    }
    m_done = true;
  }

  std::vector<ServerExchange> m_script;
  std::string m_address;
  SSL_CTX* m_context = nullptr;
  int m_listener = -1;
  unsigned short m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<size_t> m_accepted{0};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::vector<std::string> m_server_names;
  std::string m_pending_name;
};

// An HTTP/1.1 response with the given status line text, extra header lines
// (each ended by CR LF) and a body framed by Content-Length.
inline std::string HttpResponse(const std::string& status, const std::string& body,
                                const std::string& headers = {}) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace testing_support
}  // namespace zel
