#include "Common/Network/TlsLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#ifndef ZEL_LIBSSL_SONAME
#define ZEL_LIBSSL_SONAME "libssl.so.3"
#endif

namespace zel {
namespace Network {

namespace {

template <class F>
bool Resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

const TlsFunctions* Load() noexcept {
  static TlsFunctions f;
  // The handle also finds the crypto library's entry points, which the TLS
  // library depends on.
  void* library = dlopen(ZEL_LIBSSL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  const bool ok =
      Resolve(library, "TLS_client_method", f.client_method) &&
      Resolve(library, "SSL_CTX_new", f.ctx_new) && Resolve(library, "SSL_CTX_free", f.ctx_free) &&
      Resolve(library, "SSL_CTX_ctrl", f.ctx_ctrl) &&
      Resolve(library, "SSL_CTX_set_verify", f.ctx_set_verify) &&
      Resolve(library, "SSL_CTX_set_default_verify_paths", f.ctx_set_default_verify_paths) &&
      Resolve(library, "SSL_CTX_load_verify_file", f.ctx_load_verify_file) &&
      Resolve(library, "SSL_CTX_load_verify_dir", f.ctx_load_verify_dir) &&
      Resolve(library, "SSL_CTX_use_certificate_file", f.ctx_use_certificate_file) &&
      Resolve(library, "SSL_CTX_use_PrivateKey_file", f.ctx_use_private_key_file) &&
      Resolve(library, "SSL_CTX_set_cipher_list", f.ctx_set_cipher_list) &&
      Resolve(library, "SSL_new", f.ssl_new) && Resolve(library, "SSL_free", f.ssl_free) &&
      Resolve(library, "SSL_set_fd", f.set_fd) && Resolve(library, "SSL_ctrl", f.ssl_ctrl) &&
      Resolve(library, "SSL_set1_host", f.set1_host) &&
      Resolve(library, "SSL_get0_param", f.get0_param) &&
      Resolve(library, "X509_VERIFY_PARAM_set1_ip_asc", f.param_set1_ip_asc) &&
      Resolve(library, "SSL_connect", f.connect) && Resolve(library, "SSL_read", f.read) &&
      Resolve(library, "SSL_write", f.write) && Resolve(library, "SSL_get_error", f.get_error) &&
      Resolve(library, "SSL_get_verify_result", f.get_verify_result) &&
      Resolve(library, "X509_verify_cert_error_string", f.verify_error_string) &&
      Resolve(library, "ERR_get_error", f.err_get_error) &&
      Resolve(library, "ERR_peek_error", f.err_peek_error) &&
      Resolve(library, "ERR_clear_error", f.err_clear_error) &&
      Resolve(library, "ERR_error_string_n", f.err_error_string_n);
  if (!ok) {
    dlclose(library);
    return nullptr;
  }
  return &f;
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
