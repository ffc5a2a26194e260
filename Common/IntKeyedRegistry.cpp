/*
 * Keeps one entry per code in an ordered map; marking creates entries, looking up does not.
 */
#include "Common/IntKeyedRegistry.h"

namespace zel {
namespace Common {

void IntKeyedRegistry::MarkOrInsert(Int32 code) {
  auto it = m_entries.lower_bound(code);
  // lower_bound yields the entry or its insertion place, so the hint spares a second search. An
  // existing entry keeps its sets.
  if (it == m_entries.end() || it->first != code) it = m_entries.emplace_hint(it, code, IntKeyedEntry{});
  it->second.seen = true;
}

const IntKeyedEntry* IntKeyedRegistry::Find(Int32 code) const {
  const auto it = m_entries.find(code);
  return it == m_entries.end() ? nullptr : &it->second;
}

IntKeyedEntry* IntKeyedRegistry::Find(Int32 code) {
  const auto it = m_entries.find(code);
  return it == m_entries.end() ? nullptr : &it->second;
}

bool IntKeyedRegistry::IsMarked(Int32 code) const {
  const IntKeyedEntry* e = Find(code);
  return e && e->seen;
}

}  // namespace Common
}  // namespace zel
