#include "Common/Network/TlsLibrary.h"

#include <stdexcept>
#include <string>

#include "Common/LibraryLookup.h"

#ifndef ZEL_LIBSSL_SONAME
#define ZEL_LIBSSL_SONAME "libssl.so.3"
#endif

namespace zel {
namespace Network {

namespace {

const TlsFunctions* Load() noexcept {
  static TlsFunctions f;
  // The handle also finds the crypto library's entry points, which the TLS
  // library depends on.
  Common::LibraryLookup library(ZEL_LIBSSL_SONAME);
  library
      .Get(f.client_method, "TLS_client_method")
      .Get(f.ctx_new, "SSL_CTX_new")
      .Get(f.ctx_free, "SSL_CTX_free")
      .Get(f.ctx_ctrl, "SSL_CTX_ctrl")
      .Get(f.ctx_set_verify, "SSL_CTX_set_verify")
      .Get(f.ctx_set_default_verify_paths, "SSL_CTX_set_default_verify_paths")
      .Get(f.ctx_load_verify_file, "SSL_CTX_load_verify_file")
      .Get(f.ctx_load_verify_dir, "SSL_CTX_load_verify_dir")
      .Get(f.ctx_use_certificate_file, "SSL_CTX_use_certificate_file")
      .Get(f.ctx_use_private_key_file, "SSL_CTX_use_PrivateKey_file")
      .Get(f.ctx_set_cipher_list, "SSL_CTX_set_cipher_list")
      .Get(f.ssl_new, "SSL_new")
      .Get(f.ssl_free, "SSL_free")
      .Get(f.set_fd, "SSL_set_fd")
      .Get(f.ssl_ctrl, "SSL_ctrl")
      .Get(f.set1_host, "SSL_set1_host")
      .Get(f.get0_param, "SSL_get0_param")
      .Get(f.param_set1_ip_asc, "X509_VERIFY_PARAM_set1_ip_asc")
      .Get(f.connect, "SSL_connect")
      .Get(f.read, "SSL_read")
      .Get(f.write, "SSL_write")
      .Get(f.get_error, "SSL_get_error")
      .Get(f.get_verify_result, "SSL_get_verify_result")
      .Get(f.verify_error_string, "X509_verify_cert_error_string")
      .Get(f.err_get_error, "ERR_get_error")
      .Get(f.err_peek_error, "ERR_peek_error")
      .Get(f.err_clear_error, "ERR_clear_error")
      .Get(f.err_error_string_n, "ERR_error_string_n");
  return library.Found() ? &f : nullptr;
}

const TlsFunctions* Loaded() noexcept {
  static const TlsFunctions* functions = Load();
  return functions;
}

class TlsCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "zel.tls"; }
  std::string message(int ev) const override {
    const TlsFunctions* tls = Loaded();
    if (tls == nullptr) return "TLS error " + std::to_string(ev);
    char text[256];
    tls->err_error_string_n(static_cast<unsigned long>(ev), text, sizeof(text));
    return text;
  }
};

class TlsVerifyCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "zel.tls.verify"; }
  std::string message(int ev) const override {
    const TlsFunctions* tls = Loaded();
    if (tls == nullptr) return "certificate verification failed (" + std::to_string(ev) + ")";
    return std::string("certificate verify failed: ") + tls->verify_error_string(ev);
  }
};

}  // namespace

const TlsFunctions& GetTls() {
  const TlsFunctions* functions = Loaded();
  if (functions == nullptr)
    throw std::runtime_error("The TLS library (" ZEL_LIBSSL_SONAME ") cannot be loaded.");
  return *functions;
}

const boost::system::error_category& tls_category() noexcept {
  static const TlsCategory category;
  return category;
}

const boost::system::error_category& tls_verify_category() noexcept {
  static const TlsVerifyCategory category;
  return category;
}

}  // namespace Network
}  // namespace zel
