// Word-level rules of font names: weight and style words ("Bold",
// "SemiBold", "Oblique"), region marks ("ArialMT", "MS-Mincho"), typeface
// hints ("Sans", "Serif") and the suffix texts built back from a request.
#pragma once

#include <span>

#include "Common/StringRef.h"

namespace zel::FontSupport {

class FontRequest;

// Clears family and region tag, drops a subset tag ("ABCDEF+") and takes the
// region tag "MS" from names starting "MS-". Returns the shortened name.
StringRef BeginName(FontRequest& request, StringRef name);
// Applies the style words of a space-separated text.
void ParseStyleWords(FontRequest& request, StringRef style);
// Applies the style words of pieces already split apart.
void ParseStyleWordPieces(FontRequest& request, std::span<const StringRef> pieces);
// Moves a trailing run of capitals into an empty region tag; returns the
// text, shortened when a tag was taken.
StringRef ApplyRegionTag(FontRequest& request, StringRef text);
// Sets or clears the serif bit from words of the family name.
void ApplySerifWords(FontRequest& request);
bool IsPostScriptShaped(StringRef name) noexcept;
StringRef GetWeightSuffix(const FontRequest& request) noexcept;
StringRef GetItalicSuffix(const FontRequest& request) noexcept;
StringRef GetRegularSuffix(const FontRequest& request) noexcept;

}  // namespace zel::FontSupport
