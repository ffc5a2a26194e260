// The start-up and termination steps of the subsystems that live beside the
// document layer: the device colour spaces, the colour-management engine,
// the web-font provider, the standard fonts' width tables and their font
// cache, fontconfig's start-up and teardown, and the forms layer's
// open-time services. Later subsystems add theirs the same way.
#include "PDF/LibrarySteps.h"

#include "CMS/CMSBase.h"
#include "FontSupport/WebFontProvider.h"
#include "PDF/Color/DeviceColorSpaceCache.h"
#include "Common/FontSetupHooks.h"
#include "PDF/ConfigFile.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontConfigFontProvider.h"
#include "PDF/Font/FontConfigSetup.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontSubstPlugins.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNameMaps.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/LibraryHooks.h"

namespace zel {
// The text-editing engine's start-up (qzd/, which builds on this layer).
UInt32 qzdInit();

namespace PDF {
namespace {

// The engine's record is made once at the library's first start-up; its
// status is not needed, the library starts either way. Installed when the
// program loads, so a caller may replace the step before start-up.
void StartTextEngine() { (void)qzdInit(); }
const bool g_text_engine_step = (SetLibraryHook(LibraryHook::kTextEngine, &StartTextEngine, nullptr), true);

}  // namespace

void InstallDefaultLibrarySteps() {
  (void)g_text_engine_step;
  SetLibraryHook(LibraryHook::kDeviceColorSpaces, &Color::CreateDeviceColorSpaceCacheIfEmpty,
                 &Color::DestroyDeviceColorSpaceCache);
  SetLibraryHook(
      LibraryHook::kColorManagement, [] { CMS::SetColorManagement(CMS::e_little_cms); },
      &CMS::TerminateColorManagement);
  SetLibraryHook(
      LibraryHook::kFontSupportManager,
      [] {
        FontSupport::WebFontProvider::Register();
        Fnt::StartProcessFreeTypeLibrary();
      },
      &Fnt::ReleaseProcessFreeTypeLibrary);
  SetLibraryHook(LibraryHook::kEncodingTables, &Fnt::BuildStandardFontWidthTables, [] {
    Fnt::FreeStandardFontWidthTables();
    Fnt::ClearGlyphNameMaps();
  });
  SetLibraryHook(LibraryHook::kStandardFonts, nullptr, &Fnt::DeleteStandardFonts);
  // The configuration file's font entries reach substitution through the
  // registrar; termination forgets the files it registered.
  SetFontSubstituteRegistrar(&Fnt::RegisterFontFile);
  SetLibraryHook(LibraryHook::kSubstituteFontMap, nullptr, &Fnt::ClearSubstFontFileRegistry);
  // fontconfig is set up once per process, from the font folders that
  // start-up hands over, when a lookup first needs it; termination frees
  // what it built.
  Common::SetFontConfigTaskFactory(&MakeFontConfigStartupTask);
  SetLibraryHook(LibraryHook::kFontconfigState, nullptr, &ShutdownFontConfig);
  // The substitution chain asks installed fonts through the fontconfig
  // provider unless the set-up failed.
  InstalledFontHooks installed;
  installed.create = [](FontSupport::CachedFontProvider& cached) -> std::shared_ptr<FontSupport::iFontProvider> {
    return std::make_shared<FontConfigFontProvider>(&cached);
  };
  installed.setup_failed = &FontConfigSetupFailed;
  SetInstalledFontHooks(installed);
  // The forms layer: XFA datasets become pending field values at open, and
  // documents that ask for field appearances get them regenerated.
  InstallFormServices(true);
}

}  // namespace PDF
}  // namespace zel
