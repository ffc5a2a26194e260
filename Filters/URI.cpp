#include "Filters/URI.h"

#include <string>
#include <unordered_map>

namespace zel {

namespace {

bool IsAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

URI::SchemeType LookupSchemeType(StringRef scheme) {
  // Built once, on first use; only read afterwards.
  static const std::unordered_map<std::string, URI::SchemeType> kTable = {
      {"file", URI::e_file}, {"http", URI::e_http}, {"https", URI::e_https},
      {"data", URI::e_data}, {"blob", URI::e_blob}};
  FlexStringStream<32> lower;
  const StringRef key = scheme.ToLower(lower);
  const auto it = kTable.find(key.ToStdString());
  return it == kTable.end() ? URI::e_unknown_scheme : it->second;
}

URI::URI(StringRef text, UInt32 flags) : m_text(text) {
  StringRef all = m_text.View();
  StringRef rest = all;
  const StringRef candidate = rest.BeforeAny(":/");
  bool has_scheme = rest.Consume(':');
  if (has_scheme && (flags & e_drive_letter_not_scheme) != 0 && candidate.size() == 1 &&
      IsAsciiLetter(candidate[0]))
    has_scheme = false;
  if (!has_scheme) {
    rest = all;
  } else {
    m_scheme = candidate;
    m_scheme_type = LookupSchemeType(candidate);
    if (rest.ConsumePrefix("//")) {
      if (!(m_scheme_type == e_file && (flags & e_file_path_after_slashes) != 0))
        m_authority = rest.UpToChar('/');
    }
  }
  StringRef path = rest.BeforeAny("?#");
  path = Unescape(path);
  if (m_scheme_type == e_file && (flags & e_trim_drive_slash) != 0 && path.size() > 2 &&
      path[0] == '/' && IsAsciiLetter(path[1]) && path[2] == ':')
    path.RemovePrefix(1);
  m_path = path;
}

StringRef URI::Unescape(StringRef view) {
  if (!view.Contains('%')) return view;
  m_decoded.emplace_back();
  return view.PercentDecode(m_decoded.back());
}

}  // namespace zel
