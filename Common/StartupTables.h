// Fixed texts and small tables that exist from before main() to process
// exit, shared by several subsystems. All of them are constexpr, built at
// compile time, so they are ready for other static initialisers in any
// link order.
//
// Subsystems keep their own process-wide objects (mutexes, maps, mappers)
// in function-local statics of their own .cpp files; built-in data blobs
// are registered by name in BuiltinData.h.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

// Separator used when output folders and file names are joined.
inline constexpr char kPathSeparator[] = "/";

// Ten four-byte slots of font weight tokens; a token's slot is its byte
// position divided by 4 (500 is slot 0, 100 slot 1, 550 slot 4, 1000 slot 9).
inline constexpr char kFontStyleTokens[] = "500I100I200I300I550I600I700I800I900I1000I";
inline constexpr int kFontStyleSlotCount = 10;

// The slot of a weight token ("550", "700I"): a trailing 'I' marks italic
// and is reported through `italic`. -1 when the token names no slot.
int FindFontStyleSlot(StringRef token, bool& italic) noexcept;
// The token text of a slot: its first three characters (four for slot 9),
// followed by 'I' when italic. Empty for a slot out of range.
std::string FontStyleSlotText(int slot, bool italic);

// UTF-8 form of U+FEFF.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Namespaces of the XFDF element classes: two empty entries, then the
// markup-compatibility and XFDF namespaces.
struct XmlNamespaceEntry {
  const char* prefix;
  const char* uri;
};
inline constexpr int kXmlNamespaceCount = 4;
inline constexpr XmlNamespaceEntry kXmlNamespaces[kXmlNamespaceCount] = {
    {"", ""},
    {"", ""},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"xfdf", "http://ns.adobe.com/xfdf/"},
};

// The opening of a rich-text body element, left open after its last
// attribute: the caller adds further attributes (after a blank) and '>'.
inline constexpr char kRichTextBodyStart[] =
    "<?xml version=\"1.0\"?>"
    "<body xmlns=\"http://www.w3.org/1999/xhtml\""
    " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\""
    " xfa:APIVersion=\"Acrobat:10.1.3\" xfa:spec=\"2.0.2\"";

// Names of the recently-used disk cache; its record file starts with the
// two header lines, and a record file whose first two lines differ is not
// read.
inline constexpr char kRecentlyUsedCacheFolder[] = "recently_used_cache";
inline constexpr char kRecentlyUsedRecordFile[] = "record.zel";
inline constexpr char kRecentlyUsedLockFile[] = ".lock.zel";
inline constexpr char kRecordFileHeaderLine1[] = "DT_50";
inline constexpr char kRecordFileHeaderLine2[] = "0.35";

// Initialisation mode that asks the library to skip its set-up.
inline constexpr char kInitModeNoInit[] = "noinit";

// The characters of the file-name pattern: ? % * : | " < > . blank
// backslash and slash.
inline constexpr char kFileNameSpecials[] = "?%*:|\"<>. \\/";
bool IsFileNameSpecial(char ch) noexcept;

// Replaces every maximal run of the file-name pattern's characters by one
// '_', so that a path becomes a safe flat name (/tmp/My File.pdf gives
// _tmp_My_File_pdf).
std::string ReplaceFileNameSpecials(StringRef text);

}  // namespace Common
}  // namespace zel
