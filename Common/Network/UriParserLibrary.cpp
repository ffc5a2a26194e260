#include "Common/Network/UriParserLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace zel {
namespace Network {

namespace {

template <class F>
bool Resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

const UriParserFunctions* Load() noexcept {
  static UriParserFunctions functions;
  void* library = dlopen("liburiparser.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  if (!Resolve(library, "uriParseSingleUriExA", functions.parse) ||
      !Resolve(library, "uriFreeUriMembersA", functions.free_members) ||
      !Resolve(library, "uriAddBaseUriA", functions.add_base) ||
      !Resolve(library, "uriToStringCharsRequiredA", functions.chars_required) ||
      !Resolve(library, "uriToStringA", functions.to_string)) {
    dlclose(library);
    return nullptr;
  }
  return &functions;
}

}  // namespace

const UriParserFunctions& GetUriParser() {
  static const UriParserFunctions* functions = Load();
  if (functions == nullptr) throw std::runtime_error("The URI parser library (liburiparser) cannot be loaded.");
  return *functions;
}

ParsedUri::~ParsedUri() {
  if (m_filled) GetUriParser().free_members(&m_uri);
}

bool ParsedUri::Parse(const char* first, const char* last) {
  const UriParserFunctions& lib = GetUriParser();
  const char* error = nullptr;
  const int rc = lib.parse(&m_uri, first, last, &error);
  // The parser frees what it built when it fails.
  if (rc != URI_SUCCESS) return false;
  m_filled = true;
  return true;
}

}  // namespace Network
}  // namespace zel
