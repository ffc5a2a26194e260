// The object table of a low-level document: slot n holds the Indirect of
// object number n, or null. Slot 0 is always free and its loaded object is
// the trailer dictionary. Entries made while other threads may read the
// table (the dummy object, the dummy page) wait in a pending array until
// the next Flush appends them.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ObjHashSet.h"

namespace zel {
namespace SDF {

class Indirect;
class SDFDoc;
class SDFDocImpl;
class CacheIdentifier;
class Obj;
class ObjVisitor;

// The key under which the linearizer files an entry's content.
struct ContentKey {
  UInt64 number = 0;
  std::vector<std::variant<std::string, UInt64>> items;
  bool operator<(const ContentKey& other) const;
};

class XRefTable {
 public:
  explicit XRefTable(SDFDocImpl* doc);
  ~XRefTable();
  XRefTable(const XRefTable&) = delete;
  XRefTable& operator=(const XRefTable&) = delete;

  // The size of the main array.
  UInt64 size() const noexcept { return m_main.size(); }
  bool empty() const noexcept { return m_main.empty(); }
  void Reserve(UInt64 n);
  // Grows with empty slots (after a Flush) or shortens without deleting the
  // entries of the dropped slots.
  void Resize(UInt64 n);
  // Adds `entry` as the slot after the last one (after a Flush).
  void Append(Indirect* entry);
  // The slot for index i of the main array, or of the pending array beyond
  // it. The caller keeps i below the two sizes together.
  Indirect** GetEntry(UInt64 i);
  // Appends the pending entries to the main array.
  void Flush();
  // Deletes every entry and its loaded object, empties the modified set.
  void Clear();
  // The same for the document's destruction: when no cache identifier
  // watches the document, the entries go without telling the invalidator
  // or the shared-resource records (which have gone before) one by one.
  void ClearForTeardown();
  // Deletes the entry of slot `index` and its content-key records.
  void RemoveEntry(UInt64 index);
  // The stand-by object, made on demand as a pending entry; the caller holds
  // the table mutex.
  Indirect* GetDummyObject();
  // The page placeholder entry, made on demand (page dictionary with a
  // Letter media box); dirty and changed bits are kept as they were.
  Indirect* GetDummyPage();

  // The placeholder object standing for `obj` (see Placeholders.h); the
  // caller holds the table mutex.
  Indirect* GetDirectObjPlaceholder(Obj* obj);

  // The modified set: entries marked dirty since the last save.
  void AddModified(Indirect* entry);
  // Takes the entry out of the modified set; nothing when it is not in it.
  void UnmarkModified(Indirect* entry);
  bool IsModified(const Indirect* entry) const;
  // Entries whose dirty mark is still active, in no particular order.
  void ForEachModified(const std::function<void(Indirect*)>& fn) const;
  UInt32 GetModifiedCount() const noexcept;
  UInt32 GetClearedCount() const noexcept { return m_modified.GetClearCount(); }

  // The big-endian field of a cross-reference stream row.
  static void AppendField(UInt64 value, UInt32 width, std::vector<Byte>& out);

  std::mutex& GetMutex() noexcept { return m_mutex; }
  std::vector<Indirect*>& GetPending() noexcept { return m_pending; }

  // Offsets recorded at opening.
  UInt64 m_startxref = 0;
  UInt32 m_header_offset = 0;

  std::multimap<ContentKey, Indirect*> m_content_index;
  std::map<Indirect*, ContentKey> m_entry_keys;

 private:
  // Deletes every entry (objects already dealt with) and empties the
  // records kept beside them.
  void DeleteEntries();
  // A new entry numbered after the main and pending arrays, free with the
  // dirty and changed bits, appended to the pending array.
  Indirect* MakePendingEntry(bool dummy_page);

  std::mutex m_mutex;
  std::vector<Indirect*> m_pending;
  Indirect* mp_dummy_object = nullptr;
  Indirect* mp_dummy_page = nullptr;
  std::unique_ptr<CacheIdentifier> mp_dummy_identifier;
  SDFDocImpl* mp_doc;
  std::vector<Indirect*> m_main;
  ObjHashSet m_modified;
};

// Unloads every indirect object reachable from `obj` (not yet in `visited`)
// through direct containers and references.
void UnloadObjTree(Obj* obj, std::set<Obj*>& visited);

// True when the object-stream chain behind `value` (an entry stored in an
// object stream) leads back to itself.
bool HasObjectStreamCycle(Obj* value, Obj* containing, SDFDocImpl& doc, std::set<Obj*>& visited);

}  // namespace SDF
}  // namespace zel
