// What the engine derives from a font dictionary and from font names: the
// kind code, the base name, the name shown to users and the name under
// which fonts are compared; and the character-level answers of a font
// (whether it shows a code, with the answers cached in the font).
#pragma once

#include <cstddef>
#include <memory>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"
#include "global/VokChars.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class Font;
class PDFDoc;
class VokFont;
}  // namespace PDF

enum QZFontKind : Int32 {
  kQZFontUnknown = 0,
  kQZFontType1 = 2,
  kQZFontCompact = 3,
  kQZFontType3 = 4,
  kQZFontTrueType = 5,
  kQZFontCIDType0 = 8,
  kQZFontCIDType2 = 16,
};

// Room of the engine's font-name texts; longer names are cut to 127 bytes.
inline constexpr std::size_t kQZFontNameRoom = 128;

Int32 qzFontClassify(SDF::Obj* font_dict);
Int32 qzFontClassify(PDF::VokFont* font);
Int32 qzFontGetKind(PDF::VokFont* font);
Int32 qzFontGetKindOrType1(PDF::VokFont* font);
Int32 qzFontIsEditFont(const PDF::VokFont* font);

// BaseFont (else Name) of the font dictionary as raw bytes, cut to room - 1
// and to 127 bytes; the length copied, 0 with an empty text when there is
// neither entry.
std::size_t qzFontGetBaseName(SDF::Obj* font_dict, char* out, std::size_t room);
std::size_t qzFontGetBaseName(PDF::VokFont* font, char* out, std::size_t room);

// The name shown to users (style words, subset tails, "MT" endings and
// punctuation removed) into out (kQZFontNameRoom bytes); stored as the
// font's display name when a font is given, and taken from it once stored.
void qzFontDisplayName(PDF::VokFont* font, char* out, const char* source);
// The name fonts are compared under into out_name (kQZFontNameRoom bytes),
// and the family text into out_family when given.
void qzFontMatchName(PDF::VokFont* font, char* out_name, const char* source, char* out_family, bool strip_family,
                     const char* style);
void qzFontMatchNameSimple(PDF::VokFont* font, char* out_name, const char* source, char* out_family,
                           bool strip_family);

// Character availability. Codes 0..255 keep a state byte; larger codes
// keep a list of at most 256 missing codes.
inline constexpr UInt32 kQZCharMissing = 73;
inline constexpr UInt32 kQZCharUnknown = 2;
// 0 when the library font has the glyph's outline, 73 when not, 2 for a
// code of 256 or more in a simple font.
UInt32 qzFontTestGlyph(PDF::VokFont* font, UInt32 code);
void qzFontRecordAvailability(PDF::VokFont* font, UInt32 code, Int32 available);
// 1 present, 0 missing, 2 cannot tell.
Int32 qzFontCharState(PDF::VokFont* font, UInt32 code);
// 0 present, 73 missing, 2 cannot tell.
UInt32 qzFontCheckChar(PDF::VokFont* font, UInt32 code);
// The glyph test's re-entry depth of the calling thread (a test seam).
Int32& qzFontGlyphTestDepth();

// With `is_unicode` the value is first turned into the font's code; a value
// without one records error 26 "Font has no raw Font" and returns 26.
UInt32 qzFontCheckChar(PDF::VokFont* font, UInt32 code, bool is_unicode);
// 0 when the font has a code for the value, else error 26 "No such
// character in font".
UInt32 qzFontRequireChar(PDF::VokFont* font, UInt32 value);
// The Unicode value of a code (32 for the placeholder and for control
// characters), cached per code.
UInt16 qzFontUnicodeOfCode(PDF::VokFont* font, UInt32 code);
// New heap strings of Unicode characters (raw codes and boxes kept), or
// null.
QZChars* qzFontTextToUnicode(PDF::VokFont* font, const QZChars* text);
// Through the engine's Unicode maps: none are installed, so null.
QZChars* qzFontMapTextThroughUnicodeMap(PDF::VokFont* font, const QZChars* text);
// The Unicode map's fallback for a code it lacks (`font` is the VokFont):
// the code through the font's character map when it has one, else marked
// when unavailable and expanded by the Unicode tables; a new istr or null.
UInt16* qzFontCodeTextCallback(UInt16 code, void* font);
// A new zero-terminated 16-bit text of the code's Unicode (heap; free
// with std::free): a space for the placeholder.
UInt16* qzFontUnicodeTextOfCode(PDF::VokFont* font, UInt32 code, bool keep_missing);
// Values the font cannot show become the placeholder U+E501.
void qzFontMarkMissing(PDF::VokFont* font, QZChars* text, bool keep_missing);
QZChars* qzFontCopyMarkingMissing(PDF::VokFont* font, const QZChars* text);
// The raw code for a Unicode value, cached in the font; -1 when none.
Int32 qzFontCodeForUnicode(PDF::VokFont* font, UInt32 value);
// Codes expanded through a character map: one character per value, a
// pair that is a composite character as that one, boxes split evenly.
QZChars* qzFontExpandCodes(struct QZCMap* map, PDF::VokFont* font, const QZChars* text);
// Each character's raw code through the library font's Unicode: one
// record per unit (a sequence that is a composite character as that one),
// private-use units keeping the source's value, unmapped codes dropped.
// As text (`as_text`), every unit stays as the font maps it: a ligature
// reads as its letters, a private-use value as itself.
QZChars* qzFontExpandToUnicode(PDF::VokFont* font, const QZChars* text, bool as_text = false);
// The advance of a code in thousandths; a no-break space without a width
// takes the space's.
float qzFontCharWidth(PDF::VokFont* font, UInt32 code, UInt32 value, Int32* missing, Int32* edit_font);
float qzFontCharAdvance(PDF::VokFont* font, Int32 code, Int32* missing);

}  // namespace zel

// ---- Face search through the font providers ----

namespace zel {
namespace FontSupport {
class FontRequest;
class iFontProvider;
}  // namespace FontSupport
namespace FT {
class FreeTypeFace;
}
struct QZDoc;

// A face request: name, style bytes and, instead of a name, a library font.
struct QZFontSpec {
  const char* name;
  Byte bold, italic, monospace, sans_serif;
  Byte extra[4];
  const PDF::Font* font;
};

// Registers the library's installed-font (fontconfig) provider; done at
// engine start and retried by a search while the font library was not up.
UInt32 qzFontProvidersInstallDefault();
void qzFontProvidersAdd(std::shared_ptr<FontSupport::iFontProvider> provider);
UInt32 qzFontProvidersCount();
void qzFontProvidersFree();
std::shared_ptr<FT::FreeTypeFace> qzFontProvidersFindFace(const FontSupport::FontRequest& request, UInt32 size,
                                                         UInt32 resolution);
// The name to search with (kQZFontNameRoom bytes): the substitution table's
// replacement of the name's matching form, else the forced name, else it.
void qzFontNameSubstitute(const char* name, char* out);
// The request for a name and a font description (QZFontSpec), with the
// attributes of the description's style bytes and of the name's style words.
void qzFontBuildRequest(FontSupport::FontRequest& out, const char* name, const QZFontSpec* spec);
std::shared_ptr<FT::FreeTypeFace> qzGetZELFontFileFace(const char* name, const QZFontSpec* spec, const char* text,
                                                       const char* folder);
PDF::VokFont* qzGetVokFontFromZelFont(QZDoc* doc, const QZFontSpec* spec, const char* text, const char* folder);
// The document's engine font for a font object, made (and marked with
// "Name" and "ZelFont") on first use.
PDF::VokFont* qzDocGetVokFontForObj(QZDoc* doc, SDF::Obj* font_obj);
// The same for a library font: its object's engine font.
PDF::VokFont* qzDocGetVokFont(QZDoc* doc, const PDF::Font& font);
PDF::VokFont* qzDocFindFontForText(QZDoc* doc, const char* name, bool bold, bool italic, const char* text_utf8,
                                   PDF::VokFont* font);
// The same for a zero-terminated 16-bit text, with italic off.
PDF::VokFont* qzDocFindFontForIstr(QZDoc* doc, const char* name, PDF::VokFont* font, const UInt16* text);
// The font the search finds for a text of the one character, starting
// from the given font.
PDF::VokFont* qzDocFontForChar(QZDoc* doc, PDF::VokFont* font, UInt32 value);
// Hands a folder of font files to the providers that take one (none of the
// library's own).
void qzFontProvidersSetFolder(const char* folder);
// The code a lookup found (the reference's value); 0 for none.
UInt32 qzFontFoundCode(PDF::VokFont* font, const UInt32* code);
// The library document the engine document reads (borrowed); none for none.
PDF::PDFDoc* qzDocGetLibraryDoc(const QZDoc* doc);
// Forgets the library document: its entries leave the engine's document
// map and the handle is cleared. The engine borrows the document, so the
// caller that opened it closes it.
void qzDocReleaseLibraryDoc(QZDoc* doc);
// "NotoSansRegular" through the search, cached process-wide until its
// document goes.
PDF::VokFont* qzDocFallbackFont(QZDoc* doc);
// Clears the cached fallback when it is one of the document's fonts.
void qzDocForgetFallbackFont(QZDoc* doc);

// The document's font cache: a font joins it once (keyed by its library
// font object, which it must have); the release destroys them all and
// then reports progress 1 with an empty text.
PDF::VokFont* qzDocAddFont(QZDoc* doc, std::unique_ptr<PDF::VokFont> font);
void qzDocFreeFonts(QZDoc* doc);

// The table of embedded fonts. Find compares names with any six-letter
// subset prefix skipped on both sides; *engine_mark becomes 1 only when the
// found font's dictionary holds the boolean "SelvoFont" set true. Lookup
// compares exactly.
struct QZEmbeddedFont;
UInt32 qzDocAddEmbeddedFont(QZDoc* doc, const char* name, PDF::VokFont* font, const char* temp_path);
PDF::VokFont* qzDocFindEmbeddedFont(QZDoc* doc, const char* name, Int32* engine_mark);
PDF::VokFont* qzDocLookupEmbeddedFont(QZDoc* doc, const char* name);
// Frees each entry's buffer and blocks, deletes its temporary font file
// when it exists, then frees the table.
void qzDocFreeEmbeddedFonts(QZEmbeddedFont* table, UInt32 count);

}  // namespace zel

// ---- The engine font record ----

namespace zel {

inline constexpr Int32 kQZVokKindEdit = 130;

// The edit-control font of a document: no library font, its own
// dictionary (Type1 "EditControl", "Selvo-Unifont"), codes standing for
// themselves. Owned by the caller.
std::unique_ptr<PDF::VokFont> qzVokFontMakeEdit(QZDoc* doc);
// The document's own edit-control font, made on first use.
PDF::VokFont* qzDocGetEditFont(QZDoc* doc);
// 130 for the edit-control font; 2 simple, 4 Type 3, 24 Type 0, 8 and 16
// CID fonts.
Int32 qzVokFontKind(PDF::VokFont* font);
double qzVokFontDefaultWidth(PDF::VokFont* font);
// The code for a Unicode value: the value itself for the edit font.
bool qzVokFontCodeFor(PDF::VokFont* font, UInt32 value, UInt32* code);
// Sets the table entry for a value, growing the table to 256 or a
// doubling of it; a code above 256 does not replace another one.
void qzMappedUnicodeLutSet(PDF::VokFont* font, UInt32 value, UInt32 code);
UInt32 qzVokFontLutSize(PDF::VokFont* font);
UInt32 qzVokFontLutGet(PDF::VokFont* font, UInt32 value);
// The code for a Unicode value: simple fonts through their encoding, others
// through the table, filled once from every usable code; -1 when none.
Int32 qzVokFontCodeForUnicode(PDF::VokFont* font, UInt32 value);
// Whether the font can show the character; its code into *code.
bool qzVokFontCanShow(PDF::VokFont* font, UInt32 value, Int32* code);
// Width of a code; 0 with the flag set for 256 and above on a simple font.
float qzVokFontWidthChecked(PDF::VokFont* font, UInt32 code, Int32* flag);
// The box of a Type 3 font (x1, y1, x2, y2), computed on first use.
const double* qzVokFontType3BBox(PDF::VokFont* font);

// The box the edit-control font reports (x1, y1, x2, y2).
inline constexpr double kQZEditFontBox[4] = {-150, -250, 1000, 850};
// Accessors hiding the edit-control font: its dictionary, the box above,
// width 0, simple and embedded, glyph index = code.
Int32 qzVokFontIsEdit(const PDF::VokFont* font);
SDF::Obj* qzVokFontDict(const PDF::VokFont* font);
Common::Rect qzVokFontBBox(const PDF::VokFont* font);
double qzVokFontWidth(const PDF::VokFont* font, UInt32 code);
bool qzVokFontIsSimple(const PDF::VokFont* font);
bool qzVokFontIsEmbedded(const PDF::VokFont* font);
bool qzVokFontGlyphIndex(const PDF::VokFont* font, UInt32 code, UInt32* index);
// A Type 3 glyph needs a stream that is not empty; other fonts an outline
// with at least one operator. False for the edit-control font.
bool qzVokFontHasGlyph(PDF::VokFont* font, UInt32 code);
// Frees the Unicode-to-code table.
void qzVokFontFreeLut(PDF::VokFont* font);

// 1 when the names are equal in their matching form.
Int32 vokSameFontName(const char* a, const char* b);

}  // namespace zel
