// Two-way maps between enumeration values and the PDF names that stand for
// them (annotation subtypes, action kinds, line endings, icon names).
//
// Registries are filled once at start-up and only read afterwards; the read
// operations change nothing, so any thread may use a filled registry.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {

class EnumTypeRegistry {
 public:
  // The name given for a value that was never registered.
  static constexpr const char* kUnknownName = "Unknown";

  // Adds value -> name and name -> value; in each direction the first
  // registration wins. `name` must be static text: it is not copied for the
  // value-to-name direction.
  void Register(Int32 value, const char* name);

  // When the values are exactly 0 .. n-1, turns the value-to-name direction
  // into a table indexed by value. Throws std::logic_error on an empty
  // registry.
  void Compact();

  // The value of a registered name (exact bytes); an unregistered name gives
  // the largest registered value. Throws std::logic_error when empty.
  Int32 GetType(std::string_view name) const;

  // The name of a registered value, else kUnknownName. Throws
  // std::logic_error when empty.
  const char* GetName(Int32 value) const;

  bool IsCompact() const noexcept { return !m_dense.empty(); }

 private:
  void Expand();

  std::map<Int32, const char*> m_type2name;
  std::map<std::string, Int32, std::less<>> m_name2type;
  std::vector<const char*> m_dense;
};

}  // namespace zel
