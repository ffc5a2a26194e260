// Font-name analysis for substitution: the font request of a PDF font
// (family, weight, style, script from its names and descriptor flags), the
// splitter of names such as "ABCDEF+Arial,BoldItalic", the registry of font
// files configured for family names, the recognisers of the standard 14
// fonts under their common aliases, and the test whether a face offered by a
// substitution back-end is the requested family or its metric twin.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"

namespace zel {
namespace PDF {
class Font;
class FontImpl;

namespace Fnt {

// The standard kind that names none of the 14 fonts.
constexpr Int32 kNoStandardKind = 14;

// The request that substitution searches with for a font.
FontSupport::FontRequest BuildFontRequest(FontImpl& font);
FontSupport::FontRequest BuildFontRequest(const Font& font);

// The longer (in UTF-16 units) of the descriptor's FontName and FontFamily,
// the family on a tie; the font's name without a descriptor.
UString GetDescriptorFamilyName(FontImpl& font);

// Splits "Family,Style" or "Family-Style" (after an optional six-letter
// subset prefix) and normalises the family into a compact CamelCase word of
// at most 31 bytes. The family keeps its style part unless the style names
// a weight or slant.
void SplitFontName(std::string& family, std::string& style, bool& bold, bool& italic);

// Byte index of the first case-insensitive occurrence of `needle`, -1 when
// none (and for an empty text); 0 for an empty needle.
Int32 FindIgnoringCase(StringRef text, StringRef needle);

// The process-wide registry of substitute font files: family (as
// SplitFontName leaves it) -> style ("Regular", "Bold", "Italic",
// "BoldItalic") -> file and face index.
void RegisterSubstFontFile(const std::string& family, const std::string& style, const UString& path,
                           Int32 face_index);
// Style name -> file and face index: the faces of one family.
using FontStyleTable = std::map<std::string, std::pair<UString, Int32>>;
// The table of a family met for the first time: its first face stands in
// as "Regular" until a regular face comes.
FontStyleTable MakeRegularStyleTable(const UString& path, Int32 face_index);
// Records a face of a configured font file: a family met for the first
// time starts from MakeRegularStyleTable.
void RegisterSubstFontFace(const std::string& family, const std::string& style, const UString& path,
                           Int32 face_index);
// Opens the font file and records each of its faces under its family and
// style, and under `font_name` (the configuration entry's name); false when
// the file holds no face. The configuration file's registrar.
bool RegisterFontFile(const char* font_name, const UString& path);
void ClearSubstFontFileRegistry();
// Finds the file registered for a font name, trying the name itself, then
// its split family with the nearest style.
bool LookupSubstFontFile(const std::string& name, UString& path, Int32& face_index);

// Font files configured for the CID collections: 0 "identity", 1 "japan1",
// 2 "japan2", 3 "gb1", 4 "cns1", 5 "korea1". Empty paths are unset.
constexpr Int32 kCollectionCount = 6;
void SetCollectionSubstFile(Int32 index, const UString& path);
UString GetCollectionSubstFile(Int32 index);
// The collection index of a configuration name ("japan1", ...), -1 when unknown.
Int32 CollectionIndexOfName(StringRef name);

// The standard kind 0..13 of a name such as "TimesNewRomanPS-BoldMT" or
// "Helvetica-Oblique" once the listed words are removed; 14 when none.
Int32 GetStandardFontKind(const char* name, std::initializer_list<const char*> words = {});
// The same for a BaseFont entry: subset prefix, spaces, hyphens and commas
// dropped, and the words "neue", "obl", "condensed", "cond", "medium",
// "regular" ignored.
Int32 GetStandardFontKindOfBaseFont(const char* name);
// Case-insensitive order of font names that skips punctuation after the
// first character: -1, 0 or 1.
int CompareFontNames(const char* a, const char* b);
// Removes the first occurrence of each word, in order (case-sensitive).
void RemoveWords(std::string& text, std::initializer_list<const char*> words);

// The standard kind a request names exactly (Times, Helvetica, Courier
// families), 14 when none.
Int32 ExactBase14Kind(const FontSupport::FontRequest& request);
// The standard kind whose family resembles the request's, 14 when none.
Int32 FamilyBase14Kind(const FontSupport::FontRequest& request);
// Family heuristics on a lower-case family name.
bool IsSerifFamily(StringRef lower);
bool IsSansFamily(StringRef lower);
// The Helvetica (4..7) and Courier (8..11) kinds for the request's style.
Int32 HelveticaVariant(const FontSupport::FontRequest& request);
Int32 CourierVariant(const FontSupport::FontRequest& request);
Int32 TimesVariant(const FontSupport::FontRequest& request);

// Whether a face of family `face_family` and style `face_style` serves a
// request for `requested`: the same name apart from spaces, underscores,
// hyphens and dots, or a known metric-compatible family.
bool FaceMatchesFamily(StringRef face_family, StringRef face_style, StringRef requested);

// Unicode lower-case of UTF-8 text; bytes that are no valid UTF-8 are
// lower-cased as ASCII.
std::string LowerCaseText(StringRef text);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
