// Hooks through which the font layers take part in library start-up without
// this layer knowing them: font support registers the folder configuration
// of its global font provider, the PDF font layer registers the factory of
// its fontconfig start-up task. With nothing registered, both steps do
// nothing.
#pragma once

#include <memory>
#include <span>

#include "Common/BasicTypes.h"

namespace zel {

class iTask;
class UString;

namespace Common {

// Implemented by font support for its global font provider.
class iFontFolderConfigurator {
 public:
  virtual ~iFontFolderConfigurator() = default;
  // False when the global font provider does not exist (yet).
  virtual bool HasGlobalFontProvider() = 0;
  // Configures the provider's font lookup with these folders. May throw a
  // standard exception.
  virtual void ConfigureFontFolders(std::span<const UString> folders) = 0;
};

// Registers the configurator (null removes it). The object must outlive its
// registration.
void SetFontFolderConfigurator(iFontFolderConfigurator* configurator) noexcept;
iFontFolderConfigurator* GetFontFolderConfigurator() noexcept;

// Makes the fontconfig start-up task with copies of the folders.
using FontConfigTaskFactory = std::shared_ptr<iTask> (*)(std::span<const UString> folders);

// Registers the factory (null removes it).
void SetFontConfigTaskFactory(FontConfigTaskFactory factory) noexcept;

// Name of the background task that sets up fontconfig.
inline constexpr char kFontConfigTaskName[] = "FontConfig Setup";

// Starts the fontconfig start-up task in the background once per process.
// True when this call started it; later calls, and calls without a
// registered factory (or whose factory gives no task), do nothing and give
// false. A call without a factory does not use up the one start.
bool StartFontConfigTaskOnce(std::span<const UString> folders);

}  // namespace Common
}  // namespace zel
