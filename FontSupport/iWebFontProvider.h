// The seam between the FreeType library and the web-font provider: the
// provider registers its factory and index check here at start-up, so the
// library creates and drives it without depending on its implementation.
#pragma once

#include <memory>
#include <string>

#include "FontSupport/iFontProvider.h"

namespace zel {

class iEventSource;

namespace Common {
class WorkerVar;
}  // namespace Common

namespace FontSupport {

class CachedFontProvider;

class iWebFontProvider : public iFontProvider {
 public:
  // Whether the provider's index lists any fonts.
  virtual bool HasFonts() = 0;
  // Its own root URL, or the built-in default.
  virtual std::string GetRootURL() const = 0;
  virtual void SetRootURL(StringRef url) = 0;
  // Where it announces finished downloads; null when it announces none.
  virtual iEventSource* GetEventSource() { return nullptr; }
};

struct WebFontHooks {
  // Makes a provider over the cached provider, the cache folder (UTF-8) and
  // the background task runner.
  std::shared_ptr<iWebFontProvider> (*create)(CachedFontProvider& cached, StringRef cache_folder,
                                              void* task_runner) = nullptr;
  // The process-wide download switch.
  bool (*downloads_allowed)() = nullptr;
  // Throws a standard exception when a parsed "fonts.json" index is not one
  // the font matcher accepts.
  void (*check_font_index)(const Common::WorkerVar& index) = nullptr;
};

void SetWebFontHooks(const WebFontHooks& hooks) noexcept;
WebFontHooks GetWebFontHooks() noexcept;

}  // namespace FontSupport
}  // namespace zel
