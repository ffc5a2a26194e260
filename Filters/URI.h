// A URI text parsed into scheme, scheme type, authority and percent-decoded
// path. The object owns the text and every decoded copy that its views
// point into, so it is neither copied nor moved.
#pragma once

#include <deque>

#include "Common/StringRef.h"
#include "Common/StringStream.h"

namespace zel {

class URI {
 public:
  enum SchemeType : Int32 {
    e_unknown_scheme = 0,
    e_file = 1,
    e_http = 2,
    e_https = 3,
    e_data = 4,
    e_blob = 5,
  };

  enum ParseFlags : UInt32 {
    // In a file URI, "/C:..." loses its leading '/'.
    e_trim_drive_slash = 1,
    // In a file URI, the "//" after the scheme begins the path; no authority.
    e_file_path_after_slashes = 2,
    // A one-letter scheme is a drive letter: no scheme, the text is the path.
    e_drive_letter_not_scheme = 4,
  };

  // Accepts any text; throws only for a scheme that is not valid UTF-8
  // (Uni::UnicodeException) and on exhausted storage.
  explicit URI(StringRef text, UInt32 flags = 0);
  URI(const URI&) = delete;
  URI& operator=(const URI&) = delete;

  // The scheme as written (empty when there is none).
  StringRef Scheme() const noexcept { return m_scheme; }
  SchemeType GetSchemeType() const noexcept { return m_scheme_type; }
  // Host with user information and port, undivided; empty when absent.
  StringRef Authority() const noexcept { return m_authority; }
  // The path without query and fragment, percent-decoded; empty after a
  // malformed escape.
  StringRef Path() const noexcept { return m_path; }
  // The whole text as given.
  StringRef Text() const noexcept { return m_text.View(); }

  // A view of the percent-decoded text, stored in this URI; the view itself
  // when it holds no '%', empty when an escape is malformed.
  StringRef Unescape(StringRef view);

 private:
  FlexStringStream<128> m_text;
  StringRef m_scheme;
  SchemeType m_scheme_type = e_unknown_scheme;
  StringRef m_authority;
  StringRef m_path;
  // A deque never moves its items, so views into them stay valid.
  std::deque<FlexStringStream<128>> m_decoded;
};

// The type of a scheme, compared ignoring case (Unicode simple lower case).
URI::SchemeType LookupSchemeType(StringRef scheme);

}  // namespace zel
