// The object table of a document (XRefTable) and the table operations of
// SDFDocImpl: lookup, adding with reuse of free numbers, freeing, swapping.
#include <algorithm>
#include <mutex>

#include "Common/Exception.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/DeletingDirtCleaner.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefTable.h"

namespace zel {
namespace SDF {

// The number decides first and the items only break ties, so (3, [x]) sorts before (4, []).
bool ContentKey::operator<(const ContentKey& other) const {
  if (number != other.number) return number < other.number;
  // Variants compare by kind first, then by value: texts byte-wise
  // (std::string's order), numbers numerically; a prefix sorts first.
  return std::lexicographical_compare(items.begin(), items.end(), other.items.begin(), other.items.end());
}

XRefTable::XRefTable(SDFDocImpl* doc) : mp_doc(doc) { m_modified.Reserve(8); }

XRefTable::~XRefTable() { Clear(); }

// With a capacity of 100, a request for 101 reserves 200, while a request for 500 reserves 500.
void XRefTable::Reserve(UInt64 n) {
  // Growth doubles at least, so readers that reserve a little past each new
  // number (the rebuild) do not copy the table once per object.
  if (n > m_main.capacity()) m_main.reserve(static_cast<std::size_t>(std::max<UInt64>(n, 2 * m_main.capacity())));
}

void XRefTable::Resize(UInt64 n) {
  if (n > m_main.size()) {
    // Pending entries already own the numbers just past m_main, so they move in before null slots
    // are added; they alone may make the table long enough, hence the second test.
    Flush();
    if (n > m_main.size()) m_main.resize(static_cast<std::size_t>(n), nullptr);
  } else if (n < m_main.size()) {
    m_main.resize(static_cast<std::size_t>(n));
  }
}

// Flushing first keeps every pending entry at its own number: with 10 entries in m_main and 10 and
// 11 pending, the new entry lands at 12.
void XRefTable::Append(Indirect* entry) {
  Flush();
  m_main.push_back(entry);
}

// Numbers run through m_main and on into m_pending: with 10 entries in m_main, index 11 is
// m_pending[1]. The answer points into the container, so a slot of m_main must not be kept across
// a call that can grow the table, such as Append or Flush.
Indirect** XRefTable::GetEntry(UInt64 i) {
  if (i < m_main.size()) return &m_main[static_cast<std::size_t>(i)];
  std::lock_guard<std::mutex> lock(m_mutex);
  UInt64 p = i - m_main.size();
  ZEL_VERIFY(p < m_pending.size(), "Object table index %llu is out of range", static_cast<unsigned long long>(i));
  return &m_pending[static_cast<std::size_t>(p)];
}

void XRefTable::Flush() {
  if (!m_pending.empty()) {
    m_main.insert(m_main.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
  }
  // The stand-by object gets its identifier here and not when it is made; until then
  // GetDummyObject goes by the pointer alone.
  if (mp_dummy_object && !mp_dummy_identifier) {
    mp_dummy_identifier = std::make_unique<DummyObjectIdentifier>(mp_dummy_object);
  }
}

void XRefTable::Clear() {
  Flush();
  // All values are unloaded while every entry still exists, because a value may hold references to
  // other entries; the entries are deleted only afterwards.
  for (Indirect* e : m_main) {
    if (e) e->UnloadRefObj();
  }
  DeleteEntries();
  mp_dummy_identifier.reset();
}

// Deletes the entries but not through their values, which the caller has to release before.
// Everything that points at entries (modified set, placeholders, content index) is emptied with
// them, or it would dangle.
void XRefTable::DeleteEntries() {
  for (Indirect* e : m_main) delete e;
  m_main.clear();
  m_modified.Clear();
  mp_dummy_object = nullptr;
  mp_dummy_page = nullptr;
  m_content_index.clear();
  m_entry_keys.clear();
}

void XRefTable::ClearForTeardown() {
  // The stand-by object's identifier goes with the table anyway.
  mp_dummy_identifier.reset();
  // While the invalidator watches, values are released through Clear, entry by entry. Otherwise
  // the shorter way below deletes them directly.
  if (!mp_doc || mp_doc->GetCacheInvalidator().IsWatching()) {
    Clear();
    return;
  }
  Flush();
  for (Indirect* e : m_main) {
    if (!e || e->IsShared()) continue;
    Obj* target = e->GetLoadedTarget();
    // Detached first, so that neither the target's release nor the entry's
    // destruction reports to the document.
    e->SetDocImpl(nullptr);
    e->ClearRefObj();
    DeleteObj(target);
  }
  DeleteEntries();
}

// Deletes one entry and leaves its slot null, so the numbers of later entries do not shift. An
// empty slot is left as it is.
void XRefTable::RemoveEntry(UInt64 index) {
  Indirect** slot = GetEntry(index);
  Indirect* e = *slot;
  if (!e) return;
  // The two maps mirror each other, entry to key and key to index, so both lose the entry before
  // its pointer dies.
  auto key_it = m_entry_keys.find(e);
  if (key_it != m_entry_keys.end()) {
    m_content_index.erase(key_it->second);
    m_entry_keys.erase(key_it);
  }
  e->SetDirty(true, nullptr);
  // The entry goes: its member of the modified set stays, inactive.
  UnmarkModified(e);
  e->UnloadRefObj();
  if (e == mp_dummy_object) {
    mp_dummy_object = nullptr;
    mp_dummy_identifier.reset();
  }
  if (e == mp_dummy_page) mp_dummy_page = nullptr;
  delete e;
  *slot = nullptr;
}

// Makes a free, dirty entry numbered after all existing ones: with 10 in m_main and 2 pending it
// gets 12. It does not lock m_mutex itself, since GetDummyPage already holds it and a std::mutex
// cannot be locked twice by one thread. The table owns the answered entry.
Indirect* XRefTable::MakePendingEntry(bool dummy_page) {
  UInt64 num = m_main.size() + m_pending.size();
  ZEL_VERIFY(num < 0xFFFFFFFFull, "The object table is full");
  const UInt32 flags = Indirect::e_free | Indirect::kDirty | Indirect::kChanged;
  std::unique_ptr<Indirect> e;
  if (dummy_page) {
    e = std::make_unique<DummyPage>(mp_doc, nullptr, 0, static_cast<UInt32>(num), 0, flags);
  } else {
    e = std::make_unique<Indirect>(mp_doc, nullptr, 0, static_cast<UInt32>(num), 0, flags);
  }
  AddModified(e.get());
  m_pending.push_back(e.get());
  return e.release();
}

Indirect* XRefTable::GetDummyObject() {
  // An identifier that has turned invalid means the old stand-by object no longer serves, so a new
  // entry is made; otherwise the same one is answered each time.
  if (mp_dummy_identifier && mp_dummy_identifier->IsInvalid()) {
    mp_dummy_identifier.reset();
    mp_dummy_object = nullptr;
  } else if (mp_dummy_object) {
    return mp_dummy_object;
  }
  Indirect* e = MakePendingEntry(false);
  mp_dummy_identifier.reset();
  mp_dummy_object = e;
  return e;
}

Indirect* XRefTable::GetDummyPage() {
  // Held until the page is complete, so two threads cannot each make a placeholder. The object
  // mutex is taken inside this one; code that takes them in the opposite order could deadlock.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (mp_dummy_page) return mp_dummy_page;
  Indirect* e = MakePendingEntry(true);
  ObjPtr page(new Dict());
  page->PutNew<Name>(Name("Type"), "Page");
  auto* box = new Array(4);
  page->Put(Name("MediaBox"), box);
  for (double v : {0.0, 0.0, 612.0, 792.0}) box->PushBackNew<Number>(v);
  auto* res = new Dict();
  page->Put(Name("Resources"), res);
  auto* procset = new Array(5);
  res->Put(Name("ProcSet"), procset);
  for (const char* n : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) procset->PushBackNew<Name>(n);
  // The filled placeholder is an object in use, marked, so that a page walk
  // that falls back on it gets a blank letter page and not a free object.
  const UInt32 flags = (e->GetFlags() & ~Indirect::kKindMask) | Indirect::e_in_use | Indirect::kMark;
  {
    std::lock_guard<std::recursive_mutex> obj_lock(mp_doc->GetObjMutex());
    Obj* target = page.release();
    e->SetRefObjNoBind(target);
    BindToOwner(target, e);
  }
  e->SetFlags(flags);
  mp_dummy_page = e;
  return e;
}

void XRefTable::AddModified(Indirect* entry) { m_modified.Mark(entry); }

void XRefTable::UnmarkModified(Indirect* entry) { m_modified.Unmark(entry); }

bool XRefTable::IsModified(const Indirect* entry) const { return m_modified.IsMarked(entry); }

void XRefTable::ForEachModified(const std::function<void(Indirect*)>& fn) const {
  // Only entries of this table are ever marked.
  m_modified.ForEachMarked(
      [&fn](const Obj* obj) { fn(static_cast<Indirect*>(const_cast<Obj*>(obj))); });
}

UInt32 XRefTable::GetModifiedCount() const noexcept { return m_modified.GetMarkedCount(); }

void XRefTable::AppendField(UInt64 value, UInt32 width, std::vector<Byte>& out) {
  // Writes the value big-endian: 0x1234 at width 3 gives 00 12 34, and at width 1 only 34, the
  // high bytes being lost. Bytes above the eighth are written as zero because shifting a 64-bit
  // value by 64 or more is undefined.
  for (UInt32 i = width; i > 0; --i) out.push_back(i > 8 ? Byte(0) : static_cast<Byte>(value >> (8 * (i - 1))));
}

// Uses a work list instead of recursion, so deep nesting cannot exhaust the call stack. The
// caller's visited set ends reference loops and carries over between calls that share it.
void UnloadObjTree(Obj* obj, std::set<Obj*>& visited) {
  std::vector<Obj*> work;
  if (obj) work.push_back(obj);
  while (!work.empty()) {
    Obj* cur = work.back();
    work.pop_back();
    if (!visited.insert(cur).second) continue;
    if (cur->IsIndirect()) {
      auto* ind = static_cast<Indirect*>(cur);
      // Walk the loaded value first (its references are unloaded too), then
      // drop it; an unloaded object has nothing below it to unload.
      Obj* target = ind->GetLoadedTarget();
      std::vector<Obj*> below;
      if (target) below.push_back(target);
      // Kept apart from visited, so that visited holds no pointers to direct values that go away
      // with the unload below.
      std::set<Obj*> inner_seen;
      while (!below.empty()) {
        Obj* b = below.back();
        below.pop_back();
        if (!inner_seen.insert(b).second) continue;
        if (b->IsIndirect()) {
          work.push_back(b);
          continue;
        }
        if (b->IsArray()) {
          for (Obj* item : static_cast<Array*>(b)->Items()) below.push_back(item);
        } else if (b->IsDict()) {
          for (const auto& [k, v] : static_cast<Dict*>(b)->Entries()) below.push_back(v);
        } else if (b->IsStream()) {
          for (const auto& [k, v] : static_cast<Stream*>(b)->GetDict().Entries()) below.push_back(v);
        }
      }
      ind->UnloadRefObj();
      continue;
    }
    if (cur->IsArray()) {
      for (Obj* item : static_cast<Array*>(cur)->Items()) work.push_back(item);
    } else if (cur->IsDict()) {
      for (const auto& [k, v] : static_cast<Dict*>(cur)->Entries()) work.push_back(v);
    } else if (cur->IsStream()) {
      for (const auto& [k, v] : static_cast<Stream*>(cur)->GetDict().Entries()) work.push_back(v);
    }
  }
}

// Answers whether reading a compressed object would need that object itself. Say object 5 lies in
// stream 8 and the N of stream 8 is a reference to 5: the walk goes from 5 to holder 8, then to N,
// meets 5 again and answers true. Values that are direct, or entries that are not compressed, end
// the walk with false.
bool HasObjectStreamCycle(Obj* value, Obj* containing, SDFDocImpl& doc, std::set<Obj*>& visited) {
  if (!value || !value->IsIndirect()) return false;
  auto* ind = static_cast<Indirect*>(value);
  if (ind->GetEntryKind() != Indirect::e_compressed) return false;
  if (!visited.insert(value).second) return true;
  bool cycle = false;
  UInt64 holder = ind->GetOffset();
  if (holder < doc.GetXRef().size()) {
    Indirect* stm = *doc.GetXRef().GetEntry(holder);
    if (stm == ind) {
      cycle = true;
    } else if (stm && stm->GetEntryKind() == Indirect::e_compressed) {
      // The holder is itself stored in an object stream: follow its chain.
      cycle = HasObjectStreamCycle(stm, containing, doc, visited);
    } else if (stm && !stm->IsFree()) {
      Obj* target = stm->GetRefObj();
      if (target->IsStream()) {
        Dict& d = static_cast<Stream*>(target)->GetDict();
        Name n_key("N");
        Name first_key("First");
        auto n_it = d.Entries().find(&n_key);
        auto f_it = d.Entries().find(&first_key);
        if (n_it != d.Entries().end()) cycle = HasObjectStreamCycle(n_it->second, target, doc, visited);
        if (!cycle && f_it != d.Entries().end()) cycle = HasObjectStreamCycle(f_it->second, target, doc, visited);
      }
    }
  }
  // The set holds only the chain being followed, so N and First may both lead through the same
  // object without that counting as a cycle.
  visited.erase(value);
  return cycle;
}

// Frees the reached objects children first, with an explicit stack. The outermost call runs the
// loop; calls made from inside Accept only push a frame and return. If A refers to B, A is
// expanded, B is pushed above it and freed, and then A is freed. An object met again is skipped,
// which also ends loops.
void DeletingDirtCleaner::VisitIndirect(Indirect& obj) {
  if (!m_seen.insert(&obj).second) return;
  m_stack.push_back({&obj, false});
  if (m_running) return;
  m_running = true;
  try {
    while (!m_stack.empty()) {
      if (!m_stack.back().expanded) {
        // Set before Accept, which pushes frames, so that back() may be another object afterwards.
        // The next time this frame is on top its children are done.
        m_stack.back().expanded = true;
        Indirect* ind = m_stack.back().obj;
        // Children reached from here are pushed above this frame.
        ind->GetRefObj()->Accept(*this);
        continue;
      }
      Indirect* ind = m_stack.back().obj;
      m_stack.pop_back();
      m_doc.FreeObj(ind);
      // FreeObj marks the entry dirty, so the mark can only be cleared after it.
      ind->ClearDirty();
    }
  } catch (...) {
    m_running = false;
    m_stack.clear();
    throw;
  }
  m_running = false;
}

// ---- SDFDocImpl: the table operations ----

Indirect* SDFDocImpl::GetObj(UInt32 obj_num) {
  // A number past the end and a null slot both fall through to the shared missing-object
  // reference; only an empty table throws.
  if (obj_num < m_xref.size()) {
    Indirect* e = *m_xref.GetEntry(obj_num);
    if (e) return e;
  }
  ZEL_VERIFY(!m_xref.empty(), "Corrupt PDF");
  return m_missing_ref.get();
}

// Only creates the entry, with flags outside the kind mask dropped; putting it into the table is
// up to the caller.
Indirect* SDFDocImpl::NewEntry(UInt32 obj_num, UInt32 gen_num, UInt64 offset, UInt32 kind, bool is_new) {
  return new Indirect(this, nullptr, offset, obj_num, gen_num, kind & Indirect::kKindMask, is_new);
}

// Gives an object a number in this document. One that already belongs to it gets no second number:
// its own or its owning indirect object is answered. Otherwise a free number is used if the list
// offers one, or the table grows by one. A null obj makes an entry without a value.
Indirect* SDFDocImpl::AddObj(Obj* obj) {
  m_xref.Flush();
  if (obj) {
    SDFDoc* d = obj->GetDoc();
    bool is_doc_null = obj == m_shared_null.get();
    if (d != nullptr && !is_doc_null) {
      if (d == mp_handle && mp_handle != nullptr && obj->IsIndirect()) return static_cast<Indirect*>(obj);
      if (d == mp_handle && mp_handle != nullptr) {
        // A direct object already inside this document's value tree.
        return static_cast<Indirect*>(obj->GetOwnerIndirect());
      }
      ZEL_VERIFY(is_doc_null || d == NULL, "The object belongs to a different document");
    }
    if (obj->IsIndirect()) {
      // A reference of no document (or the missing-object reference).
      auto* ind = static_cast<Indirect*>(obj);
      ZEL_VERIFY(ind->GetDocImpl() == this || ind->GetDocImpl() == nullptr,
                 "The object belongs to a different document");
    }
  }

  // Reuse the head of the free list when it names a free slot.
  if (!m_xref.empty()) {
    Indirect* zero = *m_xref.GetEntry(0);
    // Entry 0's offset is the head of the free list, and a free entry's offset names the next one.
    // Zero means the list is empty.
    UInt64 head = zero ? zero->GetOffset() : 0;
    if (head != 0 && head < m_xref.size()) {
      Indirect** slot = m_xref.GetEntry(head);
      if (*slot == nullptr || (*slot)->IsFree()) {
        Indirect* e = *slot;
        if (!e) {
          e = new Indirect(this, nullptr, 0, static_cast<UInt32>(head), 0,
                           Indirect::e_in_use | Indirect::kDirty | Indirect::kChanged);
          *slot = e;
          m_xref.AddModified(e);
        } else {
          e->SetObjNum(static_cast<UInt32>(head));
        }
        // Takes the slot off the list: if entry 0 pointed to 7 and 7 to 3, entry 0 now points to
        // 3. This must come before the offset of the entry is cleared below. A slot that was null
        // has offset 0, which ends the list.
        zero->SetOffset(e->GetOffset());
        if (obj) {
          e->SetRefObj(obj);
        } else {
          std::lock_guard<std::recursive_mutex> lock(m_obj_mutex);
          Obj* old = e->GetLoadedTarget();
          e->SetRefObjNoBind(nullptr);
          // The shared null belongs to the document and is referred to from many places, so it is
          // not deleted with the entry.
          if (old && old != m_shared_null.get()) DeleteObj(old);
        }
        e->SetGenNum((e->GetGenNumFull() + 1) & 0xFFFF);
        e->SetEntryKind(Indirect::e_in_use);
        e->SetDirty(true, nullptr);
        e->SetOffset(0);
        return e;
      }
    }
  }

  const UInt64 num = m_xref.size();
  ZEL_VERIFY(num < 0xFFFFFFFFull, "The object table is full");
  auto entry = std::make_unique<Indirect>(this, obj, 0, static_cast<UInt32>(num), 0, Indirect::e_in_use);
  m_xref.Append(entry.get());
  Indirect* e = entry.release();
  e->SetDirty(true, nullptr);
  return e;
}

void SDFDocImpl::FreeObj(Indirect* entry) {
  ZEL_VERIFY(entry != nullptr, "No object to free");
  m_xref.Flush();
  entry->UnloadRefObj();
  entry->SetDirty(true, nullptr);
  entry->SetEntryKind(Indirect::e_free);
  Indirect* zero = m_xref.empty() ? nullptr : *m_xref.GetEntry(0);
  // Puts the entry at the head of the free list: with entry 0 pointing to 3, freeing 7 makes 7
  // point to 3 and entry 0 to 7. AddObj therefore reuses the number freed last first. Entry 0 is
  // not linked to itself.
  if (zero && zero != entry) {
    entry->SetOffset(zero->GetOffset());
    zero->SetOffset(entry->GetObjNum());
  }
}

// Exchanges what two numbers stand for while the entries keep their places in the table. A loaded
// value moves as an object; one not loaded yet moves as its kind and offset, so it is later read
// from the other's place.
void SDFDocImpl::Swap(Int32 a, Int32 b) {
  auto lookup = [this](Int32 n) -> Indirect* {
    if (n < 0 || static_cast<UInt64>(n) >= m_xref.size()) return nullptr;
    return *m_xref.GetEntry(static_cast<UInt64>(n));
  };
  Indirect* ind1 = lookup(a);
  Indirect* ind2 = lookup(b);
  ZEL_VERIFY(ind1 && ind2 && ind1->IsIndirect() && ind2->IsIndirect() && !ind1->IsFree() && !ind2->IsFree(),
             "Swap operation failed.");
  if (a == b) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_obj_mutex);
    Obj* obj_a = ind1->GetLoadedTarget();
    Obj* obj_b = ind2->GetLoadedTarget();
    // Both entries let go of their values first, so neither value is held by two entries at once.
    // The saved fields of the first are needed because it is overwritten before the second is
    // filled.
    ind1->SetRefObjNoBind(nullptr);
    ind2->SetRefObjNoBind(nullptr);
    const UInt64 offset_a = ind1->GetOffset();
    const UInt32 kind_a = ind1->GetEntryKind();
    const UInt32 gen_a = ind1->GetGenNumFull();
    if (obj_b) {
      ind1->SetRefObj(obj_b);
    } else {
      ind1->SetEntryKind(ind2->GetEntryKind());
      ind1->SetOffset(ind2->GetOffset());
      // An object-stream entry's second number is its index in the stream.
      if (ind2->GetEntryKind() == Indirect::e_compressed) ind1->SetGenNum(ind2->GetGenNumFull());
    }
    if (obj_a) {
      ind2->SetRefObj(obj_a);
    } else {
      ind2->SetEntryKind(kind_a);
      ind2->SetOffset(offset_a);
      if (kind_a == Indirect::e_compressed) ind2->SetGenNum(gen_a);
    }
  }
  ind1->SetDirty(true, nullptr);
  ind2->SetDirty(true, nullptr);
}

Indirect** SDFDocImpl::GetTrailer() {
  // The trailer sits in slot 0. While m_main is empty, number 0 is the first pending entry, read
  // under the table's mutex.
  if (!m_xref.empty()) return m_xref.GetEntry(0);
  std::lock_guard<std::mutex> lock(m_xref.GetMutex());
  auto& pending = m_xref.GetPending();
  ZEL_VERIFY(!pending.empty(), "The document has no trailer");
  return &pending[0];
}

}  // namespace SDF
}  // namespace zel
