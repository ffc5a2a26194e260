// The library environment singleton, as far as this layer needs it: the
// process-wide slot and the resource search paths with the environment's
// mutex that guards them. The document layer builds the rest of the
// library's initialisation on top of it.
#pragma once

#include <atomic>
#include <mutex>

#include "Common/ResourceSearchPaths.h"

namespace zel {
namespace PDF {

class SDKEnvironment {
 public:
  // The environment; the first call in the process creates it (thread-safe).
  // Null after Destroy until CreateIfEmpty.
  static SDKEnvironment* Instance();
  // The environment when it exists; never creates it.
  static SDKEnvironment* GetIfExists() noexcept;
  // For re-initialisation after Destroy: creates an environment when the
  // slot is empty and returns the slot's environment.
  static SDKEnvironment* CreateIfEmpty();
  // For termination: destroys the environment and leaves the slot empty.
  static void Destroy() noexcept;

  // A folder text with its own mutex: it is copied in and out under it.
  class Folder {
   public:
    UString Get() const {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_value;
    }
    void Set(const UString& value) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_value = value;
    }

   private:
    mutable std::mutex m_mutex;
    UString m_value;
  };

  Common::ResourceSearchPaths& GetResourceSearchPaths() noexcept { return m_resource_search_paths; }
  // The resource path, the folder of persistent caches, the configuration
  // folder and the folder of temporary files; all empty until set.
  Folder& GetResourcePath() noexcept { return m_resource_path; }
  Folder& GetCacheFolder() noexcept { return m_cache_folder; }
  Folder& GetConfigFolder() noexcept { return m_config_folder; }
  Folder& GetTempFolder() noexcept { return m_temp_folder; }
  // The folder against which the configuration file's font names are tried
  // again when they do not open as written; empty when the environment is
  // made, and nothing in the library sets it.
  Folder& GetFallback() noexcept { return m_fallback_folder; }
  // A copy of the fallback folder; empty while there is no environment
  // (before initialisation, after termination).
  static UString GetFallbackFolder();
  // Set by the one call that fills the empty folders from the platform.
  std::atomic<bool>& GetFilledFlag() noexcept { return m_filled; }
  std::mutex& GetMutex() noexcept { return m_mutex; }

  // Only the slot creates environments.
  class CreationKey {
    friend class SDKEnvironment;
    CreationKey() = default;
  };
  explicit SDKEnvironment(CreationKey);
  SDKEnvironment(const SDKEnvironment&) = delete;
  SDKEnvironment& operator=(const SDKEnvironment&) = delete;
  ~SDKEnvironment();

 private:

  Folder m_resource_path;
  Folder m_cache_folder;
  Folder m_config_folder;
  Folder m_temp_folder;
  Folder m_fallback_folder;
  std::mutex m_mutex;
  Common::ResourceSearchPaths m_resource_search_paths;
  std::atomic<bool> m_filled{false};
};

}  // namespace PDF
}  // namespace zel
