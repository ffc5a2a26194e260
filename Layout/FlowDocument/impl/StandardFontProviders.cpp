#include "Layout/FlowDocument/impl/StandardFontProviders.h"

#include <memory>

#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iWebFontProvider.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontConfigFontProvider.h"

namespace zel {
namespace Layout {

void AddStandardFontProviders(PaginationContext& pagination) {
  const std::shared_ptr<FT::FreeTypeLibrary> library = pagination.FontLibrary();
  if (!library) return;
  const std::shared_ptr<FT::FreeTypeLibrary> process = FT::FreeTypeLibrary::GetInstance();
  // A library of its own drops its web-font state when the folder changes.
  if (process && process != library) library->SetFontCacheFolder(process->GetFontCacheFolder());
  FontContext& fonts = pagination.Fonts();
  fonts.AddFontProvider(std::make_shared<PDF::Fnt::Base14FontProvider>(library.get()));
  if (auto system = PDF::CreateFontConfigFontProvider(*library)) fonts.AddFontProvider(std::move(system));
  if (!process || !process->HasWebFonts()) return;
  if (process == library) {
    fonts.AddFontProvider(library->GetWebFontProvider());
    return;
  }
  // Another library: a provider over its own cache, with the process-wide
  // provider's root.
  const FontSupport::WebFontHooks hooks = FontSupport::GetWebFontHooks();
  std::shared_ptr<FontSupport::iWebFontProvider> configured = process->GetWebFontProvider();
  if (!hooks.create || !configured) return;
  const std::string folder = library->GetFontCacheFolder().ConvertToUtf8();
  std::shared_ptr<FontSupport::iWebFontProvider> web =
      hooks.create(library->GetCachedFontProvider(), StringRef(folder), nullptr);
  if (!web) return;
  web->SetRootURL(StringRef(configured->GetRootURL()));
  fonts.AddFontProvider(std::move(web));
}

}  // namespace Layout
}  // namespace zel
