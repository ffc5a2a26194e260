// A set of object pointers with a one-byte flag each, and a count of the
// members whose flag is clear: the document's set of changed objects.
#pragma once

#include "Common/HashTableProbing.h"

namespace zel {
namespace SDF {
class Obj;
}  // namespace SDF

class ObjHashSet {
 public:
  using Table = HashTableProbing<const SDF::Obj*, UInt8>;

  // Adds `obj` with its flag clear; a member keeps its flag.
  void Add(const SDF::Obj* obj) {
    UInt32 before = m_table.GetKeyCount();
    m_table.FindOrInsert(obj);
    if (m_table.GetKeyCount() != before) ++m_clear_count;
  }

  // Sets the flag of `obj`, adding it (flagged) when absent.
  void Mark(const SDF::Obj* obj) {
    if (UInt8* flag = m_table.Find(obj)) {
      if (*flag == 0) {
        *flag = 1;
        --m_clear_count;
      }
      return;
    }
    m_table.FindOrInsert(obj) = 1;
  }

  // Clears the flag of a marked member; anything else is left alone.
  void Unmark(const SDF::Obj* obj) noexcept {
    UInt8* flag = m_table.Find(obj);
    if (flag != nullptr && *flag != 0) {
      *flag = 0;
      ++m_clear_count;
    }
  }

  // Calls fn with every marked member, in table order.
  template <typename Fn>
  void ForEachMarked(Fn&& fn) const {
    const Table::Entry* e = m_table.Entries();
    for (UInt32 i = 0; i < m_table.GetTableSize(); ++i)
      if (e[i].key != Table::EmptyKey() && e[i].value != 0) fn(e[i].key);
  }

  bool Contains(const SDF::Obj* obj) const noexcept { return m_table.Find(obj) != nullptr; }
  bool IsMarked(const SDF::Obj* obj) const noexcept {
    const UInt8* flag = m_table.Find(obj);
    return flag != nullptr && *flag != 0;
  }
  UInt32 GetClearCount() const noexcept { return m_clear_count; }
  UInt32 Size() const noexcept { return m_table.GetKeyCount(); }
  UInt32 GetMarkedCount() const noexcept { return Size() - m_clear_count; }

  void Reserve(UInt32 keys) { m_table.Rehash(keys); }
  void Clear() noexcept {
    m_table.Clear();
    m_clear_count = 0;
  }

  const Table& GetTable() const noexcept { return m_table; }

 private:
  Table m_table;
  UInt32 m_clear_count = 0;
};

}  // namespace zel
