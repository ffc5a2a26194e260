// Functions of a shared library opened at run time rather than linked:
// libraries that few runs need are opened on their first use, so that
// every other run is spared their loading and symbol binding.
#pragma once

#include <dlfcn.h>

namespace zel {
namespace Common {

// Opens the library `soname`; Get then looks its functions up one by one,
// and Found says whether it opened and every one was there, closing it
// again when not. A library found whole stays open for the process's life.
class LibraryLookup {
 public:
  explicit LibraryLookup(const char* soname) noexcept
      : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), m_found(m_handle != nullptr) {}
  LibraryLookup(const LibraryLookup&) = delete;
  LibraryLookup& operator=(const LibraryLookup&) = delete;

  // Sets `out` to the symbol `name` (null when it is missing).
  template <class T>
  LibraryLookup& Get(T& out, const char* name) noexcept {
    out = m_handle != nullptr ? reinterpret_cast<T>(dlsym(m_handle, name)) : nullptr;
    m_found = m_found && out != nullptr;
    return *this;
  }

  bool Found() noexcept {
    if (!m_found && m_handle != nullptr) {
      dlclose(m_handle);
      m_handle = nullptr;
    }
    return m_found;
  }

 private:
  void* m_handle;
  bool m_found;
};

}  // namespace Common
}  // namespace zel
