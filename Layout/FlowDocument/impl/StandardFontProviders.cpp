#include "Layout/FlowDocument/impl/StandardFontProviders.h"

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iWebFontProvider.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontConfigFontProvider.h"

namespace zel {
namespace Layout {

namespace {

// The process library's own web-font provider, or for another library a
// provider over that library's cache with the process provider's root.
std::shared_ptr<FontSupport::iFontProvider> WebFontProviderFor(FT::FreeTypeLibrary& library,
                                                               const std::shared_ptr<FT::FreeTypeLibrary>& process) {
  if (process.get() == &library) return library.GetWebFontProvider();
  const FontSupport::WebFontHooks hooks = FontSupport::GetWebFontHooks();
  std::shared_ptr<FontSupport::iWebFontProvider> configured = process->GetWebFontProvider();
  if (!hooks.create || !configured) return nullptr;
  const std::string folder = library.GetFontCacheFolder().ConvertToUtf8();
  std::shared_ptr<FontSupport::iWebFontProvider> web =
      hooks.create(library.GetCachedFontProvider(), StringRef(folder), nullptr);
  if (!web) return nullptr;
  web->SetRootURL(StringRef(configured->GetRootURL()));
  return web;
}

}  // namespace

void AddStandardFontProviders(PaginationContext& pagination) {
  const std::shared_ptr<FT::FreeTypeLibrary> library = pagination.FontLibrary();
  if (!library) return;
  const std::shared_ptr<FT::FreeTypeLibrary> process = FT::FreeTypeLibrary::GetInstance();
  // A library of its own drops its web-font state when the folder changes.
  if (process && process != library) library->SetFontCacheFolder(process->GetFontCacheFolder());
  // Asked in this order: the standard faces, whatever the machine holds,
  // then the machine's fonts, then web fonts.
  std::vector<std::shared_ptr<FontSupport::iFontProvider>> run;
  run.push_back(std::make_shared<PDF::Fnt::Base14FontProvider>(library.get()));
  if (auto system = PDF::CreateFontConfigFontProvider(*library)) run.push_back(std::move(system));
  if (process && process->HasWebFonts()) run.push_back(WebFontProviderFor(*library, process));
  pagination.Fonts().AddFontProviders(std::move(run));
}

}  // namespace Layout
}  // namespace zel
