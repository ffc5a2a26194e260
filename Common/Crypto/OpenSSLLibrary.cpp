#include "Common/Crypto/OpenSSLLibrary.h"

#include <dlfcn.h>

#include <mutex>

#ifndef ZEL_LIBCRYPTO_SONAME
#define ZEL_LIBCRYPTO_SONAME "libcrypto.so.3"
#endif

namespace zel {
namespace Common {

namespace {

template <class F>
bool Resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

const OpenSSLFunctions* Load() noexcept {
  static OpenSSLFunctions functions;
  void* library = dlopen(ZEL_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  if (!Resolve(library, "RAND_bytes", functions.rand_bytes) ||
      !Resolve(library, "OSSL_PROVIDER_load", functions.provider_load) ||
      !Resolve(library, "OSSL_PROVIDER_unload", functions.provider_unload)) {
    dlclose(library);
    return nullptr;
  }
  return &functions;
}

}  // namespace

const OpenSSLFunctions* GetOpenSSL() noexcept {
  static const OpenSSLFunctions* functions = Load();
  return functions;
}

}  // namespace Common
}  // namespace zel
