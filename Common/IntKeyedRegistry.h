// A log of the issue codes met while a document was read: per signed code
// one entry with two sets that the recording code fills, and a "seen" flag.
#pragma once

#include <map>
#include <set>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

struct IntKeyedEntry {
  std::set<UInt32> first;
  std::set<UInt32> second;
  bool seen = false;
};

class IntKeyedRegistry {
 public:
  // Sets the flag of the code's entry, entering the code first when new.
  void MarkOrInsert(Int32 code);

  // The entry of a code, or null.
  const IntKeyedEntry* Find(Int32 code) const;
  IntKeyedEntry* Find(Int32 code);
  bool IsMarked(Int32 code) const;
  void Clear() noexcept { m_entries.clear(); }
  std::size_t Size() const noexcept { return m_entries.size(); }
  const std::map<Int32, IntKeyedEntry>& Entries() const noexcept { return m_entries; }

  // When on, the lexer reads a name that breaks the document's UTF-8 rule
  // as the name "null". Off for every opened document; Clear keeps it.
  void SetNameRepair(bool on) noexcept { m_name_repair = on; }
  bool IsNameRepairOn() const noexcept { return m_name_repair; }

 private:
  std::map<Int32, IntKeyedEntry> m_entries;
  bool m_name_repair = false;
};

}  // namespace Common
}  // namespace zel
