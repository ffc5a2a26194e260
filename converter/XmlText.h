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
// The same for UTF-8 text such as file names; bytes that are not UTF-8 are
// dropped.
std::string XmlTextFromUtf8(const std::string& utf8);

}  // namespace dravik
}  // namespace zel
