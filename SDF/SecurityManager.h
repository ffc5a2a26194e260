// The process-wide registry that creates security handlers by filter name.
// Its one built-in entry is "Standard" (DefaultSecurityHandler::Create);
// applications register their own factories before opening documents.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "SDF/SecurityHandler.h"

namespace zel {
namespace SDF {

// The encryption summary of a document: revision, V and key length in bits.
struct DocSecHdlrInfo {
  Int32 m_revision = 3;
  Int32 m_version = 2;
  Int32 m_key_length_bits = 128;
};

class SecurityManager {
 public:
  // Filter name, key length in bits, V, custom data; a new handler owned by
  // the caller.
  using Factory = SecurityHandler* (*)(const char* name, Int32 key_length_bits, Int32 version,
                                       void* custom_data);

  struct Entry {
    std::string m_description;
    Factory m_factory = nullptr;
  };

  static SecurityManager& Instance();

  // Replaces any entry of that name.
  void RegisterSecurityHandler(const std::string& name, const std::string& description,
                               Factory factory);
  // Null when `std_only` is set and the entry's factory is not the
  // standard one; throws "Requested security handler was not found." for
  // an unregistered name (byte-wise, letter case counts).
  std::unique_ptr<SecurityHandler> GetSecurityHandler(const std::string& name,
                                                      const DocSecHdlrInfo& info,
                                                      void* custom_data, bool std_only);
  bool IsRegistered(const std::string& name) const { return m_entries.count(name) != 0; }

 private:
  SecurityManager();
  std::map<std::string, Entry> m_entries;
};

}  // namespace SDF
}  // namespace zel
