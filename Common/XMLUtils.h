// Text into XML-safe form and back: character references, UTF-8 that holds
// only characters XML allows, escaped element content and attribute values,
// decoding of entity and character references, and a visible-character
// test. Bad characters never fail a conversion: they are reported by a soft
// check and replaced.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {

class UString;

// Writes the reference (or the character itself) for cp into buffer, cut to
// length bytes including the terminating zero.
void XmlEscapeChar(UInt32 cp, char* buffer, Int32 length);
// Every UTF-16 unit escaped by itself.
std::string ConvertUStringToASCIIXML(const UString& text);
// As ConvertUStringToASCIIXML, with surrogate pairs joined into one reference.
std::string ConvertUStringToUTF16XML(const UString& text);
// UTF-8 in which every character XML forbids is replaced by a TAB.
std::string ConvertUStringToUTF8(const UString& text);
bool IsVisibleChar(UInt16 unit);
// Decodes &amp; &lt; &gt; &quot; and numeric character references.
std::string XmlUnescape(const std::string& text);
// Text for an attribute value.
std::string XmlEscapeAttribute(const std::string& text);
// Text for element content and names.
std::string XmlEscape(StringRef text);
inline std::string XmlEscape(const std::string& text) { return XmlEscape(StringRef(text)); }
// ConvertUStringToUTF8, then XmlEscape.
std::string XmlEscapeUString(const UString& text);

}  // namespace zel
