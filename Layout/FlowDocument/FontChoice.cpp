#include "Layout/FlowDocument/FontChoice.h"

#include <cstring>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/WebFontProvider.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/Util/PaginationSupport.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"

namespace zel {
namespace Layout {

namespace {

bool IsMath(Int32 text_class) noexcept { return text_class >= 3 && text_class <= 8; }

void SetChineseScript(const iTextStyle& style, FontSupport::FontRequest& request) {
  const StringRef locale = style.GetLocale();
  if (locale.size() < 2 || std::memcmp(locale.Data(), "zh", 2) != 0) return;
  const StringRef rest(locale.Data() + 2, locale.size() - 2);
  const bool traditional = rest == StringRef("-HK") || rest == StringRef("-TW") || rest == StringRef("-MO");
  request.SetType(traditional ? 14 : 13);
}

// Answers the text class read.
Int32 SetWeightAndStyle(const iTextStyle& style, FontSupport::FontRequest& request, UInt32* key_bits) {
  const Int32 text_class = style.GetTextClass();
  const bool math = IsMath(text_class);
  if (math && key_bits == nullptr) return text_class;
  const bool bold = style.GetBold(), italic = style.GetItalic();
  if (key_bits != nullptr) {
    const UInt32 kind = text_class == 1 ? 1u : text_class == 2 ? 2u : math ? 3u : 0u;
    *key_bits = (bold ? 1u : 0u) | (italic ? 2u : 0u) | (kind << 2);
  }
  if (math) return text_class;
  if (bold) request.SetWeight(FontSupport::FontRequest::kWeightBold);
  if (italic) request.SetWeight(FontSupport::FontRequest::kItalic);
  return text_class;
}

iStyleManager* ManagerOf(iPaginationContext* context) {
  iResourceProvider* document = context != nullptr ? context->Document() : nullptr;
  return document != nullptr ? document->GetStyleManager() : nullptr;
}

}  // namespace

void FillFontRequestFromStyle(const iTextStyle& style, FontSupport::FontRequest& request, iPaginationContext* context,
                              UInt8 usage_flag) {
  FillFontRequestFromStyle(style, request, context, usage_flag, nullptr);
}

void FillFontRequestFromStyle(const iTextStyle& style, FontSupport::FontRequest& request, iPaginationContext* context,
                              UInt8 usage_flag, UInt32* key_bits) {
  request.SetFamilyName(style.GetFontFace());
  const Int32 text_class = SetWeightAndStyle(style, request, key_bits);
  if (usage_flag != 1 && context != nullptr && text_class != 1 && !style.GetFontFace().empty()) {
    if (iStyleManager* manager = ManagerOf(context)) {
      // The usage of the style's key in class 0, asked through a scratch
      // style: the manager's own store is not grown by a lookup.
      SimpleTextStyle plain;
      plain.SetFontFace(style.GetFontFace());
      plain.SetBold(style.GetBold());
      plain.SetItalic(style.GetItalic());
      plain.SetTextClass(0);
      if (const FontUsageEntry* usage = manager->GetFontUsage(plain)) {
        request.ClearCoverage();
        request.SetCoverage(usage->codes);
      }
    }
  }
  request.SetAllowNearestWeight();
  SetChineseScript(style, request);
}

Int32 RequestFontForStyle(iPaginationContext* context, const iTextStyle& style, Int32 mode, const std::string& font_key,
                          const void* hint) {
  // Family; bold and italic unless mathematical; nearest weight allowed;
  // the script of a Chinese locale; no monospace (nor any pitch).
  FontSupport::FontRequest request = BuildFontRequest(style);
  const void* use_hint = nullptr;
  if (mode != 1 && hint == nullptr && context != nullptr && style.GetTextClass() != 1)
    use_hint = context->FontCacheHint(StyleFontKey(style, false));
  if (hint != nullptr && mode != 1) use_hint = hint;
  if (context == nullptr) return -1;
  return context->ResolveFontRequest(request, use_hint, style, font_key);
}

bool TryCandidateFamilies(iTextStyle& scratch, const std::vector<std::string>& families, UInt8 flag,
                          const std::vector<std::string>& left_out, const FontSupport::CodepointRangeSet* coverage,
                          const SingleFamilyAttempt& attempt) {
  for (const std::string& family : families) {
    scratch.SetFontFace(StringRef(family.data(), static_cast<UInt32>(family.size())));
    if (attempt && attempt(scratch, flag, left_out, coverage)) return true;
  }
  return false;
}

void PreferBoxFonts(FontProviderChain& chain) {
  OrderFontProviders(chain.providers, [](const std::shared_ptr<FontSupport::iFontProvider>& p) {
    return p ? p->GetName() : StringRef();
  });
}

void SetWebFontUrl(FontProviderChain& chain, const StringRef& url) {
  for (auto& provider : chain.providers) {
    if (provider && provider->GetName() == StringRef("WebFontProvider")) {
      if (auto* web = dynamic_cast<FontSupport::iWebFontProvider*>(provider.get())) web->SetRootURL(url);
      return;
    }
  }
  for (auto& provider : chain.providers) {
    if (!provider || !(provider->GetName() == StringRef("CachedFontProvider"))) continue;
    auto* cached = dynamic_cast<FontSupport::CachedFontProvider*>(provider.get());
    if (cached == nullptr) continue;
    auto web = std::make_shared<FontSupport::WebFontProvider>(cached, StringRef(), nullptr);
    web->SetRootURL(url);
    chain.system_provider = web;
    chain.providers.push_back(web);
    const size_t n = chain.providers.size();
    if (n > 1 && chain.providers[n - 2] && chain.providers[n - 2]->GetName() == StringRef("BoxFontLibrary"))
      std::swap(chain.providers[n - 2], chain.providers[n - 1]);
    break;
  }
  if (chain.box_first) PreferBoxFonts(chain);
}

}  // namespace Layout
}  // namespace zel
