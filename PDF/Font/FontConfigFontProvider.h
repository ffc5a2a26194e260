// A font provider over the fonts that fontconfig knows. fontconfig's own
// configuration rewrites the request's pattern, but the choice is ours: every
// font of the global font set is scored for style, language, coverage and
// family-name likeness, and the best one's file is opened through the
// FreeType library's face cache.
#pragma once

#include <climits>
#include <memory>
#include <string>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/iFontProvider.h"

struct _FcPattern;
struct _FcCharSet;
struct _FcFontSet;
struct _FcLangSet;

namespace zel {
namespace FT {
class FreeTypeLibrary;
}  // namespace FT

namespace PDF {

class FontConfigFontProvider : public FontSupport::iFontProvider {
 public:
  // The cached provider is not owned; it lives as long as its library.
  explicit FontConfigFontProvider(FontSupport::CachedFontProvider* cached) noexcept : mp_cached(cached) {}
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  StringRef GetName() const override { return "FontConfigFontProvider"; }

 private:
  FontSupport::CachedFontProvider* mp_cached;
};

// Empty when the fontconfig set-up failed; while it runs, the provider is
// made and its first lookup waits.
std::shared_ptr<FontConfigFontProvider> CreateFontConfigFontProvider(FT::FreeTypeLibrary& library);

std::shared_ptr<FT::FreeTypeFace> LookUpFontConfigFace(FontSupport::CachedFontProvider& cached,
                                                       const FontSupport::FontRequest& request,
                                                       UInt32 char_size, UInt32 resolution);

// The file of the font that a request chooses, or "" (no face opened).
std::string FindFontConfigFile(const FontSupport::FontRequest& request);

// How a font that fontconfig lists at (file, index) is opened: the face
// number within a collection goes into the font data's face text, the
// named-instance number into the variation.
struct FontConfigFace {
  FontSupport::FontData data;
  FT::FaceVariation variation;
};
FontConfigFace FontConfigFaceOf(StringRef file, int index);

namespace fc_impl {

// A name-likeness score (Common::FuzzyMatchBoth) with its longest run.
struct FuzzyScore {
  int score = INT_MIN;
  int longest_run = 0;
};
// Family-name likeness, with the Helvetica and Arial look-alikes.
FuzzyScore NameSimilarity(StringRef family, StringRef name);
// Edit-distance term between two family names, softened by a common prefix.
int StrictNameDistance(StringRef family, StringRef name);
// Length of the longest word; words are split at " _-.,".
UInt32 LongestWordLength(StringRef text);
// "Wingdings", "Wingdings 2", "Wingdings 3", "Symbol", "Webdings", any case.
bool IsSymbolFontName(StringRef family);

}  // namespace fc_impl
}  // namespace PDF
}  // namespace zel
