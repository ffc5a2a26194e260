// Helpers over the core string types: the UTF-8 validity class of a byte
// view and the flat file key of a path (a safe file name or table key).
// The UString/UTF-8 bridges and the set search and left trim of UStringRef
// are declared with their classes and defined beside these.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {

class UString;

namespace Common {

// Results of StringRef::ClassifyUtf8.
inline constexpr Int32 kUtf8WellFormed = 1;
inline constexpr Int32 kUtf8Malformed = 10;

// True for the classes of well-formed UTF-8 (values below 2).
inline bool IsUtf8Class(Int32 utf8_class) noexcept { return utf8_class < 2; }

// A file name as text: its UTF-8, or one character per byte (Latin-1) when
// the bytes are not UTF-8, since a file system holds names of any bytes and
// such a name must still show and open. Never throws for bad bytes.
UString FileNameText(const std::string& bytes);

// The absolute path (canonical when the path exists, else made absolute
// against the current folder) with every run of ? % * : | " < > . blank
// backslash and slash replaced by one '_': /tmp/My File.pdf gives
// _tmp_My_File_pdf. Errors of the status query and of the absolute-path
// step pass through (boost::filesystem::filesystem_error); a failure of
// the canonical step is ignored.
UString FlattenPath(const std::string& path);

// Flat keys longer than this many code units are replaced by their hash.
inline constexpr int kFileKeyMaxUnits = 100;

// A flat key of a path that can name a file or index a table: FlattenPath
// of it, or 16 upper-case hexadecimal digits of a 64-bit hash of that when
// it is longer than kFileKeyMaxUnits units.
UString MakeFileKey(const UString& path);

// Looks `key` up in a list of key/value pairs, in order: at the first entry
// whose key has the same bytes its value goes to `value` and the answer is
// true; false (with `value` untouched) when no key matches.
bool FindInStringList(const StringPair* entries, UInt32 count, const StringRef& key, StringRef& value) noexcept;

}  // namespace Common
}  // namespace zel
