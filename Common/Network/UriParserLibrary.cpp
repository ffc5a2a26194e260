/*
 * Opens liburiparser on the first call of GetUriParser, keeps its entry points in one static
 * table, and lets ParsedUri parse and free through that table. Parse sets m_filled only on
 * success, and the destructor frees the members only when it is set.
 */
#include "Common/Network/UriParserLibrary.h"

#include <stdexcept>

#include "Common/LibraryLookup.h"

namespace zel {
namespace Network {

namespace {

const UriParserFunctions* Load() noexcept {
  static UriParserFunctions functions;
  Common::LibraryLookup library("liburiparser.so.1");
  library.Get(functions.parse, "uriParseSingleUriExA")
      .Get(functions.free_members, "uriFreeUriMembersA")
      .Get(functions.add_base, "uriAddBaseUriA")
      .Get(functions.chars_required, "uriToStringCharsRequiredA")
      .Get(functions.to_string, "uriToStringA");
  return library.Found() ? &functions : nullptr;
}

}  // namespace

const UriParserFunctions& GetUriParser() {
  // The static is initialised once, so a failed load is remembered too: each later call throws
  // again without another attempt to open the library.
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
