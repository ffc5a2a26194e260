// The global holder of one enumeration registry. A mapper is a plain global
// that starts empty without any dynamic initialisation, so start-up code may
// fill it from any translation unit.
#pragma once

#include <memory>

#include "Common/EnumTypeRegistry.h"

namespace zel {

class SimpleEnumMapper {
 public:
  constexpr SimpleEnumMapper() noexcept = default;
  SimpleEnumMapper(const SimpleEnumMapper&) = delete;
  SimpleEnumMapper& operator=(const SimpleEnumMapper&) = delete;

  // Creates an empty registry unless the mapper already holds one.
  void Init();
  // Throws std::logic_error before Init.
  void Register(Int32 value, const char* name);
  // Does nothing before Init.
  void Compact();
  // Init, then names[i] registered as value i for each i below count, then
  // Compact.
  void InitWithNames(const char* const* names, Int32 count);
  // Lookups; both throw std::logic_error before Init and after Release.
  // A null name is looked up as the empty name.
  Int32 GetType(const char* name) const;
  const char* GetName(Int32 value) const;
  // Destroys the registry; the mapper is empty again.
  void Release() noexcept;

  bool IsInitialized() const noexcept { return m_registry != nullptr; }

 private:
  std::unique_ptr<EnumTypeRegistry> m_registry;
};

}  // namespace zel
