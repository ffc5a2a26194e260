// Text for the converter's XML files: characters that XML 1.0 cannot hold
// at all (control characters other than tab, line feed and carriage return,
// lone surrogates, U+FFFE and U+FFFF) are dropped, the markup characters
// become entity references and everything outside printable ASCII becomes
// a hexadecimal character reference, so any inserted text keeps the file
// well-formed.
#pragma once

#include <cstddef>
#include <string>

namespace zel {
class UString;
namespace dravik {

// The most the converter writes into one attribute value, one text node or
// one CDATA section. libxml2 with its default limits (and so every reader
// built on it) refuses a value, a text node or a whole start tag past
// 10,000,000 bytes; a tenth of that keeps a tag of several such values
// inside too, and no real page comes near it.
inline constexpr std::size_t kMaxXmlValueBytes = 1000000;
// A data URL cannot be cut: an embedded picture or font is kept in the page
// up to nine tenths of that limit, the rest being room for its tag. A larger
// one is written to a file beside the page instead.
inline constexpr std::size_t kMaxDataUrlBytes = 9000000;
// The bytes of `n` bytes written in base64.
inline constexpr std::size_t Base64Bytes(std::size_t n) { return 4 * ((n + 2) / 3); }

std::string XmlText(const UString& text);
// The same, cut after the last whole character that fits in `max_bytes`;
// `cut` tells whether anything was left out.
std::string XmlText(const UString& text, std::size_t max_bytes, bool& cut);
// The same for UTF-8 text; bytes that are not UTF-8 are dropped.
std::string XmlTextFromUtf8(const std::string& utf8);
// The same for names of files, which may hold any bytes: a byte that is
// not part of UTF-8 stands for the character of its own code (as in
// Latin-1), so the name shows instead of vanishing.
std::string XmlTextFromBytes(const std::string& bytes);
// A file name as a relative URL (a path segment): every byte but letters,
// digits and "-._~" becomes %XX, so "report #3.css" is "report%20%233.css".
// The result needs no further XML or CSS escaping.
std::string FileNameUrl(const std::string& file_name);

}  // namespace dravik
}  // namespace zel
