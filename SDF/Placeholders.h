// Placeholder indirect objects: objects numbered past the end of the
// object table that stand in where the document has none (the indirect
// form of a direct object, a missing font descriptor, the default font,
// the dummy page). They live as long as the document and are never part
// of the table, so saving never writes them; filling one never marks the
// document modified.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "SDF/DirectPath.h"

namespace zel {
namespace SDF {

class Obj;
class Indirect;
class SDFDocImpl;
class CacheIdentifier;

class PlaceholderTable {
 public:
  explicit PlaceholderTable(SDFDocImpl& doc);
  ~PlaceholderTable();
  PlaceholderTable(const PlaceholderTable&) = delete;
  PlaceholderTable& operator=(const PlaceholderTable&) = delete;

  // The placeholder standing for `obj` (keyed by its owner and its direct
  // path there); made on first use. The caller holds the table mutex.
  Indirect* GetDirectObjPlaceholder(Obj* obj);
  // The Helvetica Type 1 font placeholder; made afresh once it was changed.
  Indirect* GetDefaultFontObj();
  // Gives `placeholder` a new dictionary filled by `fill`, unless it has a
  // loaded object; restores its dirty state afterwards.
  template <typename Fill>
  Obj* FillWithDict(Indirect* placeholder, bool set_in_use, Fill fill);

  UInt32 GetCount() const noexcept { return static_cast<UInt32>(m_list.size()); }
  // True when `ind` is one of this table's placeholders. The caller holds
  // the table mutex.
  bool Holds(const Indirect* ind) const;

 private:
  Indirect* MakePlaceholder();
  using Key = std::pair<const Indirect*, DirectPath>;
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (a.first != b.first) return std::less<const Indirect*>()(a.first, b.first);
      return CompareDirectPaths(a.second, b.second) < 0;
    }
  };

  SDFDocImpl& m_doc;
  std::vector<std::unique_ptr<Indirect>> m_list;
  std::map<Key, Indirect*, KeyLess> m_direct;
  std::map<const Indirect*, Key> m_reverse;
  Indirect* mp_default_font = nullptr;
  std::unique_ptr<CacheIdentifier> mp_default_font_id;
};

// The placeholder for a font dictionary that has no FontDescriptor,
// holding an empty dictionary.
Indirect* GetFontDescriptorPlaceholder(SDFDocImpl& doc, Obj* font_dict);
// The default-font placeholder with its dictionary.
Indirect* GetDefaultFontObj(SDFDocImpl& doc);
// True when `obj` is a placeholder or is held inside one (the default
// font's dictionary, for example): an object that saving never writes and
// that other callers may share.
bool IsPlaceholder(const Obj* obj);
// The document's dummy page: a Letter-size page with the usual ProcSet.
Indirect* GetDummyPage(SDFDocImpl& doc);

}  // namespace SDF
}  // namespace zel
