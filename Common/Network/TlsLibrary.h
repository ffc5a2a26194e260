// OpenSSL's TLS library, opened when the first https connection is made
// rather than bound at every start of the program, and the error
// categories of its failures. Private to Common/Network.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/system/error_code.hpp>

namespace zel {
namespace Network {

struct TlsFunctions {
  decltype(&::TLS_client_method) client_method = nullptr;
  decltype(&::SSL_CTX_new) ctx_new = nullptr;
  decltype(&::SSL_CTX_free) ctx_free = nullptr;
  decltype(&::SSL_CTX_ctrl) ctx_ctrl = nullptr;
  decltype(&::SSL_CTX_set_verify) ctx_set_verify = nullptr;
  decltype(&::SSL_CTX_set_default_verify_paths) ctx_set_default_verify_paths = nullptr;
  decltype(&::SSL_CTX_load_verify_file) ctx_load_verify_file = nullptr;
  decltype(&::SSL_CTX_load_verify_dir) ctx_load_verify_dir = nullptr;
  decltype(&::SSL_CTX_use_certificate_file) ctx_use_certificate_file = nullptr;
  decltype(&::SSL_CTX_use_PrivateKey_file) ctx_use_private_key_file = nullptr;
  decltype(&::SSL_CTX_set_cipher_list) ctx_set_cipher_list = nullptr;
  decltype(&::SSL_new) ssl_new = nullptr;
  decltype(&::SSL_free) ssl_free = nullptr;
  decltype(&::SSL_set_fd) set_fd = nullptr;
  decltype(&::SSL_ctrl) ssl_ctrl = nullptr;
  decltype(&::SSL_set1_host) set1_host = nullptr;
  decltype(&::SSL_get0_param) get0_param = nullptr;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) param_set1_ip_asc = nullptr;
  decltype(&::SSL_connect) connect = nullptr;
  decltype(&::SSL_read) read = nullptr;
  decltype(&::SSL_write) write = nullptr;
  decltype(&::SSL_get_error) get_error = nullptr;
  decltype(&::SSL_get_verify_result) get_verify_result = nullptr;
  decltype(&::X509_verify_cert_error_string) verify_error_string = nullptr;
  decltype(&::ERR_get_error) err_get_error = nullptr;
  decltype(&::ERR_peek_error) err_peek_error = nullptr;
  decltype(&::ERR_clear_error) err_clear_error = nullptr;
  decltype(&::ERR_error_string_n) err_error_string_n = nullptr;
};

// The entry points; throws std::runtime_error when the library cannot be
// loaded. Thread-safe; the library stays loaded for the life of the process.
const TlsFunctions& GetTls();

// Failures that the TLS library's error queue describes (the value is the
// queue's packed code).
const boost::system::error_category& tls_category() noexcept;
// Certificate verification failures (the value is the verification result).
const boost::system::error_category& tls_verify_category() noexcept;

}  // namespace Network
}  // namespace zel
