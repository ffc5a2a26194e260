// OpenSSL's crypto library, loaded when it is first needed rather than with
// the program: binding it costs every run some thousands of symbol look-ups
// and pages, while only the random generator and the provider set-up of
// encryption use it.
#pragma once

struct ossl_lib_ctx_st;
struct ossl_provider_st;

namespace zel {
namespace Common {

// The entry points the library uses.
struct OpenSSLFunctions {
  int (*rand_bytes)(unsigned char* out, int count) = nullptr;
  ossl_provider_st* (*provider_load)(ossl_lib_ctx_st* context, const char* name) = nullptr;
  int (*provider_unload)(ossl_provider_st* provider) = nullptr;
};

// The entry points, loading the library on the first call; null when it
// cannot be loaded or lacks one of them (later calls answer the same).
// Thread-safe. The library stays loaded for the life of the process.
const OpenSSLFunctions* GetOpenSSL() noexcept;

}  // namespace Common
}  // namespace zel
