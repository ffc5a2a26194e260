/*
 * Makes indirect objects numbered beyond the cross-reference table and finds them again on later
 * requests. A direct object is looked up by its owner and path, while the default font is reused
 * until its identifier turns invalid. One shared routine attaches the dictionaries and puts the
 * change flags back. The methods of PlaceholderTable take no lock themselves; the free functions
 * that reach it lock the table mutex first.
 */
#include "SDF/Placeholders.h"

#include <mutex>

#include "Common/Exception.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/ObjPut.h"
#include "SDF/ObjVisitor.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

PlaceholderTable::PlaceholderTable(SDFDocImpl& doc) : m_doc(doc) {}

PlaceholderTable::~PlaceholderTable() {
  // The identifier was made from a placeholder in the list, so it goes while that placeholder
  // still exists.
  mp_default_font_id.reset();
  for (auto& p : m_list) p->UnloadRefObj();
  m_list.clear();
}

Indirect* PlaceholderTable::MakePlaceholder() {
  // Entries still waiting to join the table (the dummy page) count as
  // entries: a placeholder never takes the number of one.
  XRefTable& table = m_doc.GetXRef();
  // With 10 table entries, 1 pending and 2 placeholders, the next number is 13.
  const UInt64 num = m_list.size() + table.size() + table.GetPending().size();
  ZEL_VERIFY(num < 0xFFFFFFFFull, "No object number is left for a placeholder");
  m_list.push_back(std::make_unique<Indirect>(&m_doc, nullptr, 0, static_cast<UInt32>(num), 0,
                                              Indirect::e_free | Indirect::kDirty | Indirect::kChanged));
  // The list may reallocate, but each Indirect stays at its address, so the raw pointers in the
  // maps remain valid.
  return m_list.back().get();
}

Indirect* PlaceholderTable::GetDirectObjPlaceholder(Obj* obj) {
  ZEL_VERIFY(obj, "A placeholder needs an object to stand for");
  Indirect* owner = obj->GetOwnerIndirect();
  DirectPath path;
  if (!obj->IsIndirect()) FindDirectPath(owner, obj, path);
  Key key(owner, std::move(path));
  auto found = m_direct.find(key);
  if (found != m_direct.end()) return found->second;
  Indirect* p = MakePlaceholder();
  // The key is copied here and moved only into the second map; the other order would store an
  // emptied path.
  m_direct.emplace(key, p);
  m_reverse.emplace(p, std::move(key));
  return p;
}

template <typename Fill>
Obj* PlaceholderTable::FillWithDict(Indirect* placeholder, bool set_in_use, Fill fill) {
  if (Obj* loaded = placeholder->GetLoadedTarget()) return loaded;
  const bool was_dirty = placeholder->IsDirty();
  const bool was_changed = placeholder->IsChanged();
  if (set_in_use) {
    placeholder->SetEntryKind(Indirect::e_in_use);
    placeholder->SetMark(true);
  }
  auto* dict = new Dict();
  placeholder->SetRefObj(dict);
  fill(dict);
  // Flags are read again after the fill to keep the kind and mark set above; only bits that were
  // clear before are cleared.
  UInt32 flags = placeholder->GetFlags();
  if (!was_dirty) flags &= ~Indirect::kDirty;
  if (!was_changed) flags &= ~Indirect::kChanged;
  placeholder->SetFlags(flags);
  return dict;
}

Indirect* PlaceholderTable::GetDefaultFontObj() {
  // A replaced font stays in the list, so pointers already handed out remain valid.
  if (mp_default_font && mp_default_font_id && !mp_default_font_id->IsInvalid()) return mp_default_font;
  mp_default_font_id.reset();
  Indirect* p = MakePlaceholder();
  // In use like the other placeholders: a free entry reads as no object,
  // and text drawn with the font would be lost.
  FillWithDict(p, true, [](Obj* d) {
    PutName(d, "Type", "Font");
    PutName(d, "Subtype", "Type1");
    PutName(d, "BaseFont", "Helvetica");
    PutName(d, "Encoding", "WinAnsiEncoding");
  });
  mp_default_font = p;
  mp_default_font_id = std::make_unique<CacheIdentifier>(p);
  return p;
}

bool PlaceholderTable::Holds(const Indirect* ind) const {
  if (!ind) return false;
  if (ind == mp_default_font || m_reverse.count(ind)) return true;
  // Finds default fonts that were since replaced, which neither test above knows.
  for (const auto& p : m_list)
    if (p.get() == ind) return true;
  return false;
}

Indirect* XRefTable::GetDirectObjPlaceholder(Obj* obj) { return mp_doc->GetPlaceholders().GetDirectObjPlaceholder(obj); }

Indirect* GetFontDescriptorPlaceholder(SDFDocImpl& doc, Obj* font_dict) {
  ZEL_VERIFY(font_dict && font_dict->GetDoc(), "parent_obj && parent_obj->GetDoc()");
  std::lock_guard<std::mutex> lock(doc.GetXRef().GetMutex());
  PlaceholderTable& table = doc.GetPlaceholders();
  Indirect* p = table.GetDirectObjPlaceholder(font_dict);
  table.FillWithDict(p, true, [](Obj*) {});
  return p;
}

Indirect* GetDefaultFontObj(SDFDocImpl& doc) {
  std::lock_guard<std::mutex> lock(doc.GetXRef().GetMutex());
  return doc.GetPlaceholders().GetDefaultFontObj();
}

// Locks the non-recursive table mutex, so the caller must not hold it already.
bool IsPlaceholder(const Obj* obj) {
  if (!obj) return false;
  const Indirect* ind = obj->IsIndirect() ? static_cast<const Indirect*>(obj) : obj->GetOwnerIndirect();
  SDFDocImpl* doc = GetDocImplOf(obj);
  if (!ind || !doc) return false;
  std::lock_guard<std::mutex> lock(doc->GetXRef().GetMutex());
  return doc->GetPlaceholders().Holds(ind);
}

Indirect* GetDummyPage(SDFDocImpl& doc) { return doc.GetXRef().GetDummyPage(); }

}  // namespace SDF
}  // namespace zel
