/*
 * Keeps names and values in an ordered map and upholds its ownership rule: keys and direct values
 * belong to the dictionary, references are only borrowed. Find and FindObj hide null entries,
 * while Get, Put and Erase work on the raw map. Put, Replace and Rename hold what they take in an
 * ObjPtr until the map has it, so an exception frees it, and report the stored change through
 * SetDirty.
 */
#include "SDF/Dict.h"
#include "SDF/ObjTextHelpers.h"

#include <string>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/NestingGuard.h"
#include "SDF/Null.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

namespace {
constexpr const char* kSource = "SDF/Dict";

// Absence rule of lookups: a null value, or a reference to a free object,
// counts as no entry.
bool CountsAsAbsent(Obj* value) {
  // Object number 0 is exempt from the free test, so such a reference is judged by IsNull alone.
  if (value->IsIndirect() && value->IsFree() && value->GetObjNum() != 0) return true;
  return value->IsNull();
}
}  // namespace

Dict::~Dict() { Clear(); }

void Dict::ReleaseEntry(DictIterator pos) noexcept {
  DeleteObj(pos->first);
  DeleteIfDirect(pos->second);
}

void Dict::Clear() {
  // The entries move to a local map first, so the dictionary is already empty while its old values
  // are being destroyed.
  DictMap map;
  map.swap(m_map);
  for (auto it = map.begin(); it != map.end(); ++it) ReleaseEntry(it);
}

void Dict::Accept(ObjVisitor& visitor) { visitor.VisitDict(*this); }

Obj* Dict::Clone() const {
  NestingGuard guard("clone");
  ObjPtr copy(new Dict());
  auto* d = static_cast<Dict*>(copy.get());
  for (const auto& [key, value] : m_map) {
    ObjPtr k(key->Clone());
    ObjPtr v(value->Clone());
    if (!v) v.reset(new Null());  // a direct stream without owner has no copy
    // Both copies stay held until the map has taken them; if emplace throws, they are freed along
    // with the partial copy.
    d->m_map.emplace(static_cast<Name*>(k.get()), v.get());
    k.release();
    v.release();
  }
  return copy.release();
}

void Dict::Write(Filters::FilterWriter& writer, WriteContext* ctx) {
  NestingGuard guard("write");
  writer.WriteString("<<");
  for (auto& [key, value] : m_map) {
    key->Write(writer, ctx);
    // Values that do not start with a delimiter of their own need a space.
    if (value->IsIndirect() || value->IsNumber() || value->IsBool() || value->IsNull()) writer.WriteUChar(' ');
    value->Write(writer, ctx);
  }
  writer.WriteString(">>");
}

DictIterator Dict::Find(const Name& key) {
  auto it = m_map.find(const_cast<Name*>(&key));
  if (it == m_map.end()) return it;
  return CountsAsAbsent(it->second) ? m_map.end() : it;
}

Obj* Dict::FindObj(const Name& key) {
  auto it = Find(key);
  return it == m_map.end() ? nullptr : it->second;
}

DictIterator Dict::Get(const Name& key) {
  // Searches the raw map, so a key whose value is null is returned here although Find would report
  // it as missing.
  auto it = m_map.find(const_cast<Name*>(&key));
  if (it == m_map.end()) {
    throw Common::Exception("false", 149, kSource, "Get", "The dictionary does not contain required key: %s",
                            key.GetName());
  }
  return it;
}

DictIterator Dict::Put(const Name& key, Obj* value) {
  ZEL_VERIFY_AT(value, 156, kSource, "Put", "The value can't be NULL (0)");
  // Asked once: a reference is borrowed, any other value is owned (and
  // released if it cannot be stored).
  const bool indirect = value->IsIndirect();
  ObjPtr pending(indirect ? nullptr : value);
  if (indirect) {
    SDFDoc* this_doc = GetDoc();
    if (this_doc != nullptr) {
      ZEL_VERIFY_AT(this_doc == value->GetDoc(), 170, kSource, "Put",
                    "Objects cannot belong to different documents");
    }
  }
  // One descent finds both the entry of the key and the place of a new one.
  auto* probe = const_cast<Name*>(&key);
  // With keys A and C and a probe of B, lower_bound stops at C; B sorts before C, so the key is
  // new and C's position becomes the insertion hint. With a probe of C it stops at the same place,
  // and the key counts as found.
  auto it = m_map.lower_bound(probe);
  const bool found = it != m_map.end() && !m_map.key_comp()(probe, it->first);
  // Storing the value already held must not free it, so the hold is dropped; nothing changed, so
  // nothing is marked dirty.
  if (found && it->second == value) {
    pending.release();
    return it;
  }
  if (found) {
    // The entry keeps its key (an equal text, linked to this owner as a
    // new key would be); only the value is replaced.
    it->first->SetRefLink(mp_ref_obj);
    if (mp_ref_obj && !indirect) BindToOwner(value, mp_ref_obj);
    // The old value is deleted only after the new one is in place, so the entry does not point to
    // a destroyed object at any moment.
    Obj* old = it->second;
    it->second = value;
    pending.release();
    DeleteIfDirect(old);
    SetDirty(true, value);
    return it;
  }
  ObjPtr key_copy(new Name(key));
  auto* k = static_cast<Name*>(key_copy.get());
  if (mp_ref_obj) {
    k->SetRefLink(mp_ref_obj);
    if (!indirect) BindToOwner(value, mp_ref_obj);
  }
  auto inserted = m_map.emplace_hint(it, k, value);
  // The holds are dropped only now, because the insertion may still throw.
  key_copy.release();
  pending.release();
  SetDirty(true, value);
  return inserted;
}

bool Dict::AdoptIfFree(Name* key, Obj* value) {
  // Both arguments are held from the start, so every refusal below frees the key and a direct
  // value without further code.
  ObjPtr key_held(key);
  ObjPtr pending = HoldUntilStored(value);
  ZEL_VERIFY_AT(value, 156, kSource, "Put", "The value can't be NULL (0)");
  if (mp_ref_obj) {
    // An owned dictionary goes the general way.
    const auto it = m_map.find(key);
    // The reference test comes first: a stored reference keeps its place whatever it leads to, and
    // only a direct null gives way.
    if (it != m_map.end() && (it->second->IsIndirect() || !it->second->IsNull())) return false;
    // Put takes its own hold on the value, so this one must end first or the value would be freed
    // twice. The key stays held because Put stores a copy of it.
    pending.release();
    Put(*key, value);
    return true;
  }
  // Keys of a file's dictionary seldom repeat: one descent inserts.
  const auto [it, inserted] = m_map.emplace(key, value);
  if (inserted) {
    key_held.release();
    pending.release();
    return true;
  }
  // For a repeated key, 1 followed by 2 keeps 1, while null followed by 2 stores 2. In both cases
  // the map keeps its first key object and the duplicate is freed on return.
  if (it->second->IsIndirect() || !it->second->IsNull()) return false;
  Obj* old = it->second;
  it->second = value;
  pending.release();
  DeleteIfDirect(old);
  return true;
}

void Dict::Erase(const Name& key) {
  // Uses the raw map, so an entry holding null is removed too; a missing key is no error and
  // leaves the dictionary unmarked.
  auto it = m_map.find(const_cast<Name*>(&key));
  if (it == m_map.end()) return;
  Erase(it);
}

void Dict::Erase(DictIterator pos) {
  ZEL_VERIFY_AT(pos != m_map.end(), 254, kSource, "Erase",
                "Invalid iterator to erase. Please call HasNext to verify the iterator.");
  // The key object is gone before its node is. That works because erasing by iterator compares no
  // keys; erasing by key at this point would read freed memory.
  ReleaseEntry(pos);
  m_map.erase(pos);
  SetDirty(true, nullptr);
}

void Dict::Replace(DictIterator pos, Obj* value) {
  ZEL_VERIFY_AT(value, 208, kSource, "Replace", "The value can't be NULL (0)");
  ObjPtr pending = HoldUntilStored(value);
  if (value->IsIndirect()) {
    SDFDoc* this_doc = GetDoc();
    if (this_doc != nullptr) {
      ZEL_VERIFY_AT(this_doc == value->GetDoc(), 215, kSource, "Replace",
                    "Objects can't belong to different documents");
    }
  } else if (mp_ref_obj) {
    BindToOwner(value, mp_ref_obj);
  }
  ZEL_VERIFY(pos != m_map.end(), "Invalid iterator to replace.");
  Obj* old = pos->second;
  pos->second = value;
  pending.release();
  // Replacing a value by itself must not delete it, since the entry still points to it.
  if (old != value) DeleteIfDirect(old);
  SetDirty(true, value);
}

DictIterator Dict::Rename(DictIterator pos, const char* new_key) {
  ZEL_VERIFY(pos != m_map.end(), "Invalid iterator to rename.");
  ObjPtr key(new Name(new_key));
  auto* k = static_cast<Name*>(key.get());
  // Any entry under the new name blocks the renaming, even one holding null or the entry being
  // renamed itself. The end iterator tells the caller that nothing changed.
  if (m_map.find(k) != m_map.end()) return m_map.end();
  k->SetRefLink(mp_ref_obj);
  Obj* value = pos->second;
  Name* old_key = pos->first;
  auto inserted = m_map.emplace(k, value).first;
  key.release();
  // Only the node and the old key go; ReleaseEntry would also delete the value, which the new
  // entry now holds.
  m_map.erase(pos);
  DeleteObj(old_key);
  SetDirty(true, nullptr);
  return inserted;
}

DictIterator Dict::Rename(const char* old_key, const char* new_key) {
  // Goes through Find, so an entry that counts as absent is not renamed and gives the end
  // iterator.
  auto it = Find(Name(old_key));
  if (it == m_map.end()) return it;
  return Rename(it, new_key);
}

void Dict::HashFeedShallow(ObjHasher& hasher) { hasher.FeedUInt32(e_dict); }

void Dict::HashFeed(ObjHasher& hasher) {
  NestingGuard guard("hash");
  HashFeedShallow(hasher);
  // Map order follows the key texts, so the order in which entries were added does not affect the
  // hash.
  for (auto& [key, value] : m_map) {
    key->HashFeed(hasher);
    value->HashFeed(hasher);
  }
}

void ForEachValue(const DictEntrySetter& entry, const ValueCallback& callback) {
  Obj* value = entry.dict->FindObj(entry.key);
  if (!value) return;
  if (value->IsArray()) {
    // The count is read once, so elements the callback appends are not visited.
    const UInt32 n = value->Size();
    for (UInt32 i = 0; i < n; ++i) {
      // Captures the array and index by value, so a copied setter still works after the callback
      // returns, as long as the array lives and its elements do not shift.
      std::function<void(Obj*)> setter = [value, i](Obj* v) { value->Replace(i, v); };
      callback(value->GetAt(i), i, setter);
    }
    return;
  }
  callback(value, 0, entry.setter);
}

ObjPtr CreateEmptyDict() { return ObjPtr(new Dict()); }

}  // namespace SDF
}  // namespace zel
