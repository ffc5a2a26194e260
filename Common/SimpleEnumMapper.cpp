/*
 * Forwards registration and lookups to a registry that exists only between Init and Release.
 * Registering or looking up without one throws, while Compact and Release then do nothing.
 */
#include "Common/SimpleEnumMapper.h"

#include <stdexcept>

namespace zel {

void SimpleEnumMapper::Init() {
  if (!m_registry) m_registry = std::make_unique<EnumTypeRegistry>();
}

void SimpleEnumMapper::Register(Int32 value, const char* name) {
  if (!m_registry)
    throw std::logic_error("SimpleEnumMapper::Register() called before initialization.");
  m_registry->Register(value, name);
}

void SimpleEnumMapper::Compact() {
  if (m_registry) m_registry->Compact();
}

void SimpleEnumMapper::InitWithNames(const char* const* names, Int32 count) {
  // A registry already held is kept, so these names are added to its entries.
  Init();
  for (Int32 i = 0; i < count; ++i) Register(i, names[i]);
  Compact();
}

Int32 SimpleEnumMapper::GetType(const char* name) const {
  if (!m_registry) throw std::logic_error("SimpleEnumMapper::GetType called before initialization.");
  // A string_view must not be built from a null pointer, so null is replaced first.
  return m_registry->GetType(name != nullptr ? std::string_view(name) : std::string_view());
}

const char* SimpleEnumMapper::GetName(Int32 value) const {
  // Both lookups report with the same text.
  if (!m_registry) throw std::logic_error("SimpleEnumMapper::GetType called before initialization.");
  return m_registry->GetName(value);
}

void SimpleEnumMapper::Release() noexcept { m_registry.reset(); }

}  // namespace zel
