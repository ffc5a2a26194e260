// Text for the converter's XML files: characters that XML 1.0 cannot hold
// at all (control characters other than tab, line feed and carriage return,
// lone surrogates, U+FFFE and U+FFFF) are dropped, the markup characters
// become entity references and everything outside printable ASCII becomes
// a hexadecimal character reference, so any inserted text keeps the file
// well-formed.
#pragma once

#include <string>

namespace zel {
class UString;
namespace dravik {

std::string XmlText(const UString& text);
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
