// The steps that library start-up and termination run in subsystems built
// above this layer or beside it (colour, fonts, the resource document, the
// security layer, the text-editing engine). Each subsystem registers its
// step; a step nobody registered does nothing.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

enum class LibraryHook : UInt32 {
  kDeviceColorSpaces,     // the device colour space cache
  kResourceDocument,      // the built-in resource document
  kColorManagement,       // colour-management engine and default conversions
  kFontSupportManager,    // the font-support manager
  kEncodingTables,        // glyph-name tables of the standard encodings
  kColorManagementMode,   // colour-management mode 0 and its conversions
  kSecuritySharedList,    // the security layer's shared object list
  kTextEngine,            // the text-editing engine's global record
  kSecurityRegistry,      // the registry of security handlers
  kStandardFonts,         // the cached standard fonts
  kSubstituteFontMap,     // the registered substitute font files
  kFontLookupCaches,      // the font lookup caches
  kFontconfigState,       // fontconfig's configuration and font lists
  kCount
};

using LibraryStepFn = void (*)();

// Registers what start-up (init) and full termination (term) run for the
// hook; either may be null. A later call replaces the earlier one.
void SetLibraryHook(LibraryHook hook, LibraryStepFn init, LibraryStepFn term) noexcept;
// Runs the registered step, if any.
void RunLibraryInit(LibraryHook hook);
void RunLibraryTerm(LibraryHook hook);

}  // namespace PDF
}  // namespace zel
