// The platform's folders: the default resource folder, the folder of
// temporary files, the folder for persistent caches and the system font
// folder, behind one process-wide object.
#pragma once

#include <memory>

#include "Common/UString.h"

namespace zel {
namespace PDF {

class iClientInfoFetcher {
 public:
  virtual ~iClientInfoFetcher() = default;
  virtual UString GetResourcesFolder() = 0;
  virtual UString GetTempPath() = 0;
  virtual UString GetCacheFolder() = 0;
  virtual UString GetSystemFontFolder() = 0;
};

class DefaultInfoFetcher : public iClientInfoFetcher {
 public:
  // The resource folder that GetResourcesFolder reports.
  virtual UString GetDefaultResourcesFolder() = 0;
};

class LinuxInfoFetcher : public DefaultInfoFetcher {
 public:
  UString GetResourcesFolder() override { return GetDefaultResourcesFolder(); }
  // TMPDIR exactly as set (no slash added), else "/tmp/".
  UString GetTempPath() override;
  UString GetCacheFolder() override { return GetTempPath(); }
  UString GetSystemFontFolder() override;
  UString GetDefaultResourcesFolder() override { return UString(); }
};

// The holder of the process-wide platform information; the first call makes
// a LinuxInfoFetcher (thread-safe). Empty after DestroyPlatformInfo until
// CreatePlatformInfoIfEmpty.
std::unique_ptr<iClientInfoFetcher>& GetPlatformInfo();
void CreatePlatformInfoIfEmpty();
void DestroyPlatformInfo() noexcept;

}  // namespace PDF
}  // namespace zel
