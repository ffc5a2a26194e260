#include "SDF/SecurityManager.h"

#include "SDF/DefaultSecurityHandler.h"

namespace zel {
namespace SDF {

SecurityManager::SecurityManager() {
  m_entries["Standard"] = Entry{"Standard Security", &DefaultSecurityHandler::Create};
}

SecurityManager& SecurityManager::Instance() {
  // Made once, thread-safely, on first use; lives until the process ends.
  static SecurityManager* instance = new SecurityManager();
  return *instance;
}

void SecurityManager::RegisterSecurityHandler(const std::string& name,
                                              const std::string& description, Factory factory) {
  m_entries.erase(name);
  m_entries.emplace(name, Entry{description, factory});
}

std::unique_ptr<SecurityHandler> SecurityManager::GetSecurityHandler(const std::string& name,
                                                                     const DocSecHdlrInfo& info,
                                                                     void* custom_data,
                                                                     bool std_only) {
  auto it = m_entries.find(name);
  if (it == m_entries.end())
    throw Common::Exception("false", __LINE__, "SDF/SecurityManager", "GetSecurityHandler",
                            "Requested security handler was not found.");
  if (std_only && it->second.m_factory != &DefaultSecurityHandler::Create) return nullptr;
  if (!it->second.m_factory) return nullptr;
  return std::unique_ptr<SecurityHandler>(it->second.m_factory(
      name.c_str(), info.m_key_length_bits, info.m_version, custom_data));
}

}  // namespace SDF
}  // namespace zel
