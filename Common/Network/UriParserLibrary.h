// The URI parser library, opened when a request first needs it rather than
// bound at every start of the program. Private to Common/Network.
#pragma once

#include <uriparser/Uri.h>

namespace zel {
namespace Network {

struct UriParserFunctions {
  decltype(&::uriParseSingleUriExA) parse = nullptr;
  decltype(&::uriFreeUriMembersA) free_members = nullptr;
  decltype(&::uriAddBaseUriA) add_base = nullptr;
  decltype(&::uriToStringCharsRequiredA) chars_required = nullptr;
  decltype(&::uriToStringA) to_string = nullptr;
};

// The entry points; throws std::runtime_error when the library cannot be
// loaded. Thread-safe; the library stays loaded for the life of the process.
const UriParserFunctions& GetUriParser();

// Owns a parsed URI and frees its members on destruction.
class ParsedUri {
 public:
  ParsedUri() noexcept { m_uri = UriUriA(); }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  ~ParsedUri();

  // Parses [first, last); false when the text is no URI reference.
  bool Parse(const char* first, const char* last);
  UriUriA* Get() noexcept { return &m_uri; }
  const UriUriA* operator->() const noexcept { return &m_uri; }
  // Marks the URI as holding members to free (after the library filled it).
  void SetFilled() noexcept { m_filled = true; }

 private:
  UriUriA m_uri;
  bool m_filled = false;
};

}  // namespace Network
}  // namespace zel
