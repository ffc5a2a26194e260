// The CMap programs that the library writes for fonts it creates or
// rebuilds: ToUnicode maps (glyph-to-Unicode for glyph-index fonts, the
// fixed identity map for Unicode-coded fonts, the map of a rebuilt font's
// used codes), the code-to-CID encoding of rebuilt fonts with long codes,
// the one-byte identity encoding, and the merge of recorded extra
// code-to-text pairs ("__toUnicodeSup") into an existing ToUnicode stream.
// Every stream is Flate-compressed; hexadecimal digits are upper-case.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

struct FT_FaceRec_;

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
class Indirect;
}  // namespace SDF
namespace PDF {
class Font;
namespace Fnt {

// Character code -> byte length (1 to 4), ascending.
using CodeMap = std::map<UInt32, UInt32>;

// Glyph index -> one UTF-16 unit (the lowest code that reaches the glyph).
using GlyphUnicodeMap = std::map<UInt16, UInt32>;  // glyph to code point

// Appends a code by the code-bytes rule: lengths 1 to 3 as that many bytes,
// length 4 as the UTF-16 form of a code point (two units). Throws "UTF32
// codepoint is out of range" above U+10FFFF.
void AppendCodeBytes(std::string& out, UInt32 code, UInt32 length);
// One codespace line "<first> <last>".
void WriteCodespaceRange(std::string& out, UInt32 first, UInt32 last, UInt32 length);

// Walks the face's selected cmap: every glyph keeps the lowest non-zero
// code that maps to it.
GlyphUnicodeMap CollectGlyphUnicodes(FT_FaceRec_* face);
// The ToUnicode text of a glyph-index font.
std::string GlyphToUnicodeText(const GlyphUnicodeMap& map, const std::string& font_name);
// The same as a new Flate-compressed stream.
SDF::Indirect* WriteGlyphToUnicodeCMap(SDF::SDFDoc& doc, FT_FaceRec_* face, const std::string& font_name);

// The fixed identity ToUnicode text (415 bytes) and its stream.
const std::string& IdentityToUnicodeText();
SDF::Indirect* WriteIdentityToUnicode(SDF::SDFDoc& doc);

// The ToUnicode text of a rebuilt font over its used codes; `needs_encoding`
// is set when the last run of codes is 3 or 4 bytes long.
std::string RegeneratedToUnicodeText(const CodeMap& codes, const Font& font, bool& needs_encoding);
SDF::Indirect* WriteRegeneratedToUnicode(SDF::SDFDoc& doc, const CodeMap& codes, const Font& font,
                                         bool& needs_encoding);

// The encoding CMap of a rebuilt font: `codes[0]` is a placeholder, the CID
// of a code is its index; codes from `first_long` on are four-byte codes.
std::string CIDEncodingCMapText(const std::vector<UInt32>& codes, Int64 first_long);
SDF::Indirect* WriteCIDEncodingCMap(SDF::SDFDoc& doc, const std::vector<UInt32>& codes, Int64 first_long);

// The built-in one-byte identity encoding (718 bytes of text), and its
// compressed resource written as a new Flate stream.
const std::string& BuiltInIdentityCMapText();
SDF::Indirect* WriteBuiltInIdentityCMap(SDF::SDFDoc& doc);

// Folds the supplement's pairs into the bfchar block of a ToUnicode text;
// false (text unchanged) when a bfchar count is malformed.
bool MergeToUnicodeSupplementText(const std::string& text, SDF::Obj* supplement, std::string& out);
// The same on a stream: its data is replaced by the merged text.
void MergeToUnicodeSupplement(SDF::Obj* to_unicode, SDF::Obj* supplement);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
