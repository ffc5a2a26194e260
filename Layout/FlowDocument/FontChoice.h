// The steps between text styles and the font providers: the request of a
// style with the document's coverage, the font lookup of a style through
// the context's cache, trying candidate families, connecting a web-font
// server to a provider chain, and the lazily sorted map the font-face
// lookup keeps its outcomes in.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/LazySortedMap.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace FontSupport {
class iFontProvider;
}
namespace Layout {

// The request for a style: family; bold and italic unless mathematical;
// with `usage_flag` not 1, a context and a text class other than 1, the
// coverage of every character the document draws in the style; flag bit 1;
// the script of a Chinese locale.
void FillFontRequestFromStyle(const iTextStyle& style, FontSupport::FontRequest& request, iPaginationContext* context,
                              UInt8 usage_flag);
// The same, also answering the parts of the style's font key that the
// request does not carry: bold (1) and italic (2), which a mathematical
// request drops, and the key's class (0, 1 plain fallback, 2 symbol, 3
// mathematical) shifted up by 2.
void FillFontRequestFromStyle(const iTextStyle& style, FontSupport::FontRequest& request, iPaginationContext* context,
                              UInt8 usage_flag, UInt32* key_bits);

// The font index of a style: the request of BuildFontRequest, the context's
// cached hint for the style's font key unless `mode` is 1, the text class is
// 1 or a hint is given (a given hint is passed on unless `mode` is 1), and
// the context's matcher with `font_key`; -1 without a context.
Int32 RequestFontForStyle(iPaginationContext* context, const iTextStyle& style, Int32 mode, const std::string& font_key,
                          const void* hint);

// One family tried on a style: (style, flag, providers left out, coverage).
using SingleFamilyAttempt = std::function<bool(const iTextStyle&, UInt8, const std::vector<std::string>&,
                                               const FontSupport::CodepointRangeSet*)>;
// Sets each candidate on the scratch (plain) style in turn until the attempt
// succeeds; false when none does (the style keeps the last name tried).
bool TryCandidateFamilies(iTextStyle& scratch, const std::vector<std::string>& families, UInt8 flag,
                          const std::vector<std::string>& left_out, const FontSupport::CodepointRangeSet* coverage,
                          const SingleFamilyAttempt& attempt);

// The font providers of a pagination run, in the order they are asked.
struct FontProviderChain {
  std::vector<std::shared_ptr<FontSupport::iFontProvider>> providers;
  // The slot a system provider (fontconfig, or the web provider made here)
  // fills.
  std::shared_ptr<FontSupport::iFontProvider> system_provider;
  // The box-font library is asked before web fonts.
  bool box_first = false;
};

// When the last web-font provider comes before the last box-font library,
// the two change places.
void PreferBoxFonts(FontProviderChain& chain);
// Gives the first web-font provider the URL; else wraps the first cached
// provider in a new web-font provider with the URL, appended before a
// trailing box-font library; nothing without either.
void SetWebFontUrl(FontProviderChain& chain, const StringRef& url);

}  // namespace Layout
}  // namespace zel
