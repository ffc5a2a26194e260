// The TLS connection kind: the plain connection's wire logic with every byte
// going through an OpenSSL session over the socket.
#include <pthread.h>
#include <signal.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include <cerrno>
#include <climits>

#include "Common/Network/SyncConnection.h"
#include "Common/Network/TlsLibrary.h"

namespace zel {
namespace Network {

namespace {

// The TLS library writes to the socket with write(), which raises SIGPIPE
// when the peer has gone; the signal is held back on this thread for the
// length of one call and a pending one dropped.
class SigpipeGuard {
 public:
  SigpipeGuard() noexcept {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    m_was_pending = sigismember(&pending, SIGPIPE) == 1;
    m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
  }
  ~SigpipeGuard() {
    if (!m_blocked) return;
    if (!m_was_pending) {
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        while (sigtimedwait(&m_pipe, nullptr, &zero) == -1 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t m_pipe;
  sigset_t m_old;
  bool m_was_pending = false;
  bool m_blocked = false;
};

// The error of the last failed call, from the error queue, else errno.
boost::system::error_code QueueError(const TlsFunctions& tls) {
  const unsigned long code = tls.err_get_error();
  tls.err_clear_error();
  if (code != 0) return boost::system::error_code(static_cast<int>(code), tls_category());
  if (errno != 0) return boost::system::error_code(errno, boost::system::system_category());
  return boost::system::error_code(static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_EOF_WHILE_READING)),
                                   tls_category());
}

[[noreturn]] void ThrowContext(const TlsFunctions& tls, const char* context) {
  throw boost::system::system_error(QueueError(tls), context);
}

}  // namespace

https_sync_connection::https_sync_connection(tcp::resolver& resolver, resolve_function resolve,
                                             const tls_settings& settings)
    : sync_connection_base(resolver, std::move(resolve)) {
  const TlsFunctions& tls = GetTls();
  tls.err_clear_error();
  m_context = tls.ctx_new(tls.client_method());
  if (m_context == nullptr) ThrowContext(tls, "context");
  try {
    if (tls.ctx_ctrl(m_context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1)
      ThrowContext(tls, "context");
    if (settings.cipher_list && tls.ctx_set_cipher_list(m_context, settings.cipher_list->c_str()) != 1)
      ThrowContext(tls, "set_cipher_list");
    tls.ctx_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    if (settings.trust_file && tls.ctx_load_verify_file(m_context, settings.trust_file->c_str()) != 1)
      ThrowContext(tls, "load_verify_file");
    if (settings.trust_folder && tls.ctx_load_verify_dir(m_context, settings.trust_folder->c_str()) != 1)
      ThrowContext(tls, "add_verify_path");
    if (!settings.trust_file && !settings.trust_folder &&
        tls.ctx_set_default_verify_paths(m_context) != 1)
      ThrowContext(tls, "set_default_verify_paths");
    if (settings.certificate_file &&
        tls.ctx_use_certificate_file(m_context, settings.certificate_file->c_str(), SSL_FILETYPE_PEM) != 1)
      ThrowContext(tls, "use_certificate_file");
    if (settings.private_key_file &&
        tls.ctx_use_private_key_file(m_context, settings.private_key_file->c_str(), SSL_FILETYPE_PEM) != 1)
      ThrowContext(tls, "use_private_key_file");
  } catch (...) {
    tls.ctx_free(m_context);
    m_context = nullptr;
    throw;
  }
}

https_sync_connection::~https_sync_connection() {
  shutdown_socket();
  free_tls();
  if (m_context != nullptr) GetTls().ctx_free(m_context);
}

void https_sync_connection::free_tls() noexcept {
  if (m_tls != nullptr) {
    GetTls().ssl_free(m_tls);
    m_tls = nullptr;
  }
}

void https_sync_connection::connect_socket(const std::string& host, const std::string& port) {
  // Nothing of an earlier hop's session carries over.
  free_tls();
  sync_connection_base::connect_socket(host, port);
  const TlsFunctions& tls = GetTls();
  tls.err_clear_error();
  m_tls = tls.ssl_new(m_context);
  if (m_tls == nullptr) ThrowContext(tls, "engine");
  if (tls.set_fd(m_tls, m_socket.native_handle()) != 1) ThrowContext(tls, "engine");

  // The server name goes out for host names only; addresses are checked
  // against the certificate's address entries.
  boost::system::error_code not_address;
  boost::asio::ip::make_address(host, not_address);
  if (not_address) {
    if (tls.ssl_ctrl(m_tls, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(host.c_str())) != 1)
      ThrowContext(tls, "handshake");
    if (tls.set1_host(m_tls, host.c_str()) != 1) ThrowContext(tls, "handshake");
  } else if (tls.param_set1_ip_asc(tls.get0_param(m_tls), host.c_str()) != 1) {
    ThrowContext(tls, "handshake");
  }

  SigpipeGuard guard;
  for (;;) {
    errno = 0;
    tls.err_clear_error();
    const int rc = tls.connect(m_tls);
    if (rc == 1) return;
    const int error = tls.get_error(m_tls, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!wait_ready(error == SSL_ERROR_WANT_WRITE))
        throw boost::system::system_error(boost::asio::error::timed_out, "handshake");
      continue;
    }
    const long verify = tls.get_verify_result(m_tls);
    if (verify != X509_V_OK) {
      tls.err_clear_error();
      throw boost::system::system_error(
          boost::system::error_code(static_cast<int>(verify), tls_verify_category()), "handshake");
    }
    ThrowContext(tls, "handshake");
  }
}

void https_sync_connection::write_all(const char* data, size_t size, boost::system::error_code& ec) {
  ec.clear();
  if (m_tls == nullptr) {
    ec = boost::asio::error::not_connected;
    return;
  }
  const TlsFunctions& tls = GetTls();
  SigpipeGuard guard;
  while (size != 0) {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    errno = 0;
    tls.err_clear_error();
    const int rc = tls.write(m_tls, data, chunk);
    if (rc > 0) {
      data += rc;
      size -= static_cast<size_t>(rc);
      continue;
    }
    const int error = tls.get_error(m_tls, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!wait_ready(error == SSL_ERROR_WANT_WRITE)) {
        ec = boost::asio::error::timed_out;
        return;
      }
      continue;
    }
    ec = QueueError(tls);
    return;
  }
}

size_t https_sync_connection::ReadSome(char* data, size_t size, boost::system::error_code& ec) {
  ec.clear();
  if (m_tls == nullptr) {
    ec = boost::asio::error::not_connected;
    return 0;
  }
  const TlsFunctions& tls = GetTls();
  SigpipeGuard guard;
  const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  for (;;) {
    errno = 0;
    tls.err_clear_error();
    const int rc = tls.read(m_tls, data, chunk);
    if (rc > 0) return static_cast<size_t>(rc);
    const int error = tls.get_error(m_tls, rc);
    switch (error) {
      case SSL_ERROR_ZERO_RETURN:
        return 0;  // the peer's close alert
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        if (!wait_ready(error == SSL_ERROR_WANT_WRITE)) {
          ec = boost::asio::error::timed_out;
          return 0;
        }
        continue;
      case SSL_ERROR_SSL:
        if (ERR_GET_REASON(tls.err_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
          tls.err_clear_error();
          ec = make_error_code(stream_errc::truncated);
          return 0;
        }
        ec = QueueError(tls);
        return 0;
      case SSL_ERROR_SYSCALL:
        if (tls.err_peek_error() == 0 && errno == 0) {
          ec = make_error_code(stream_errc::truncated);
          return 0;
        }
        ec = QueueError(tls);
        return 0;
      default:
        ec = QueueError(tls);
        return 0;
    }
  }
}

void https_sync_connection::shutdown_socket() noexcept {
  // No close alert is sent; the TCP socket is shut down and closed.
  sync_connection_base::shutdown_socket();
  if (!m_socket.is_open()) free_tls();
}

}  // namespace Network
}  // namespace zel
