// The library environment singleton, as far as this layer needs it: the
// process-wide slot and the resource search paths with the environment's
// mutex that guards them. The document layer builds the rest of the
// library's initialisation on top of it.
#pragma once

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

  Common::ResourceSearchPaths& GetResourceSearchPaths() noexcept { return m_resource_search_paths; }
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

  std::mutex m_mutex;
  Common::ResourceSearchPaths m_resource_search_paths;
};

}  // namespace PDF
}  // namespace zel
