/*
 * Fills one static table of entry points through a chained look-up and hands out its address, or
 * null when the look-up fails.
 */
#include "Common/Crypto/OpenSSLLibrary.h"

#include <mutex>

#include "Common/LibraryLookup.h"

#ifndef ZEL_LIBCRYPTO_SONAME
#define ZEL_LIBCRYPTO_SONAME "libcrypto.so.3"
#endif

namespace zel {
namespace Common {

namespace {

const OpenSSLFunctions* Load() noexcept {
  static OpenSSLFunctions functions;
  LibraryLookup library(ZEL_LIBCRYPTO_SONAME);
  library.Get(functions.rand_bytes, "RAND_bytes")
      .Get(functions.provider_load, "OSSL_PROVIDER_load")
      .Get(functions.provider_unload, "OSSL_PROVIDER_unload");
  return library.Found() ? &functions : nullptr;
}

}  // namespace

const OpenSSLFunctions* GetOpenSSL() noexcept {
  // Initialisation of a static runs once even under racing threads, so callers get a finished
  // table.
  static const OpenSSLFunctions* functions = Load();
  return functions;
}

}  // namespace Common
}  // namespace zel
