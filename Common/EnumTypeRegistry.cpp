#include "Common/EnumTypeRegistry.h"

#include <stdexcept>

namespace zel {

namespace {
constexpr const char* kNotInitialized = "EnumTypeRegistry not initialized.";
}  // namespace

void EnumTypeRegistry::Register(Int32 value, const char* name) {
  if (name == nullptr) name = "";
  // A registration after compaction goes back to the ordered map, so that
  // no value is lost and the first-wins rule still holds.
  if (!m_dense.empty()) Expand();
  m_type2name.emplace(value, name);
  m_name2type.emplace(std::string(name), value);
}

void EnumTypeRegistry::Compact() {
  if (m_type2name.empty()) {
    if (!m_dense.empty()) return;  // already compact
    throw std::logic_error(kNotInitialized);
  }
  Int32 expected = 0;
  for (const auto& [value, name] : m_type2name) {
    if (value != expected) return;
    ++expected;
  }
  m_dense.reserve(m_type2name.size());
  for (const auto& entry : m_type2name) m_dense.push_back(entry.second);
  m_type2name.clear();
}

void EnumTypeRegistry::Expand() {
  for (size_t i = 0; i < m_dense.size(); ++i) m_type2name.emplace(static_cast<Int32>(i), m_dense[i]);
  m_dense.clear();
}

Int32 EnumTypeRegistry::GetType(std::string_view name) const {
  if (m_name2type.empty()) throw std::logic_error(kNotInitialized);
  auto it = m_name2type.find(name);
  if (it != m_name2type.end()) return it->second;
  if (!m_type2name.empty()) return m_type2name.rbegin()->first;
  return static_cast<Int32>(m_dense.size()) - 1;
}

const char* EnumTypeRegistry::GetName(Int32 value) const {
  if (!m_dense.empty()) {
    if (value >= 0 && static_cast<size_t>(value) < m_dense.size()) return m_dense[value];
    return kUnknownName;
  }
  if (m_type2name.empty()) throw std::logic_error(kNotInitialized);
  auto it = m_type2name.find(value);
  return it != m_type2name.end() ? it->second : kUnknownName;
}

}  // namespace zel
