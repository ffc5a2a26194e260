/*
 * Holds a list of object pointers in which direct elements belong to the array and indirect ones
 * are only referenced. Insert and Replace keep the new object in a holder until their checks have
 * passed, then store it and mark the array dirty. Removal takes the pointer out of the list before
 * releasing the element. Cloning, writing and hashing recurse through the elements under a nesting
 * guard.
 */
#include "SDF/Array.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/NestingGuard.h"
#include "SDF/Null.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

namespace {
constexpr const char* kSource = "SDF/Array";
}  // namespace

Array::Array(UInt32 capacity) { m_items.reserve(capacity); }

Array::~Array() { Clear(); }

void Array::Clear() {
  // The list is emptied before anything is deleted, so an element's destructor cannot find
  // half-freed entries in it.
  ObjList items;
  items.swap(m_items);
  for (Obj* obj : items) DeleteIfDirect(obj);
}

void Array::Accept(ObjVisitor& visitor) { visitor.VisitArray(*this); }

Obj* Array::Clone() const {
  NestingGuard guard("clone");
  ObjPtr copy(new Array(static_cast<UInt32>(m_items.size())));
  auto* arr = static_cast<Array*>(copy.get());
  for (Obj* item : m_items) {
    ObjPtr c(item->Clone());
    // Null fills the gap so that later elements keep their index.
    if (!c) c.reset(new Null());  // a direct stream without owner has no copy
    arr->m_items.push_back(c.get());
    c.release();
  }
  return copy.release();
}

void Array::Write(Filters::FilterWriter& writer, WriteContext* ctx) {
  NestingGuard guard("write");
  writer.WriteUChar('[');
  UInt32 counter = 0;
  const std::size_t n = m_items.size();
  for (std::size_t i = 0; i < n; ++i) {
    m_items[i]->Write(writer, ctx);
    if (i + 1 == n) break;
    // A line break after the 51st element and every 50 after it keeps
    // lines of long arrays short.
    if (counter == 50) {
      writer.WriteUChar('\n');
      counter = 1;
    } else {
      writer.WriteUChar(' ');
      ++counter;
    }
  }
  writer.WriteUChar(']');
}

Obj* Array::GetAt(UInt32 index) const {
  ZEL_VERIFY_AT(index < m_items.size(), 91, kSource, "GetAt", "Array::GetAt - Index is out of range");
  return m_items[index];
}

// An indirect object must share the array's document if it has one; a direct object is bound to
// the array's owner, if any.
void Array::CheckInsertable(Obj* obj, const char* function, Int32 null_line, Int32 doc_line) {
  ZEL_VERIFY_AT(obj, null_line, kSource, function, "Obj can't be NULL (0)");
  if (obj->IsIndirect()) {
    SDFDoc* this_doc = GetDoc();
    if (this_doc != nullptr) {
      ZEL_VERIFY_AT(this_doc == obj->GetDoc(), doc_line, kSource, function,
                    "Objects cannot belong to different documents");
    }
  } else if (mp_ref_obj) {
    BindToOwner(obj, mp_ref_obj);
  }
}

Obj* Array::Insert(UInt32 pos, Obj* obj) {
  ObjPtr pending = HoldUntilStored(obj);
  CheckInsertable(obj, "Insert", 97, 102);
  // Most arrays of a file hold a handful of numbers (rectangles, colours,
  // matrices): room for four at once spares the first doublings.
  if (m_items.capacity() == 0) m_items.reserve(4);
  if (pos >= m_items.size()) {
    m_items.push_back(obj);
  } else {
    m_items.insert(m_items.begin() + pos, obj);
  }
  pending.release();
  SetDirty(true, nullptr);
  return obj;
}

// The largest UInt32 counts as past the end, so Insert appends.
Obj* Array::PushBack(Obj* obj) { return Insert(0xFFFFFFFFu, obj); }
Obj* Array::PushFront(Obj* obj) { return Insert(0, obj); }

void Array::AdoptBack(Obj* obj) {
  if (mp_ref_obj) {
    PushBack(obj);
    return;
  }
  ZEL_VERIFY_AT(obj, 97, kSource, "Insert", "Obj can't be NULL (0)");
  // With room reserved the append cannot fail.
  if (m_items.size() < m_items.capacity()) {
    m_items.push_back(obj);
    return;
  }
  // Growing the list may throw, so the object is held until it is stored.
  ObjPtr pending = HoldUntilStored(obj);
  m_items.push_back(obj);
  pending.release();
}

void Array::EraseAt(UInt32 pos) {
  if (pos >= m_items.size()) return;
  Obj* old = m_items[pos];
  m_items.erase(m_items.begin() + pos);
  DeleteIfDirect(old);
  SetDirty(true, nullptr);
}

void Array::Replace(UInt32 pos, Obj* obj) {
  ZEL_VERIFY_AT(obj, 127, kSource, "Replace", "Obj can't be NULL (0)");
  ObjPtr pending = HoldUntilStored(obj);
  if (obj->IsIndirect()) {
    SDFDoc* this_doc = GetDoc();
    if (this_doc != nullptr) {
      ZEL_VERIFY_AT(this_doc == obj->GetDoc(), 134, kSource, "Replace",
                    "Objects cannot belong to different documents");
    }
  } else if (mp_ref_obj) {
    BindToOwner(obj, mp_ref_obj);
  }
  ZEL_VERIFY_AT(pos < m_items.size(), 148, kSource, "Replace", "Array::Replace: Index is out of range");
  pending.release();
  // Storing a direct element over itself must stop here: the code below would delete the object
  // the slot still points to.
  if (m_items[pos] == obj) return;
  Obj* old = m_items[pos];
  m_items[pos] = obj;
  DeleteIfDirect(old);
  SetDirty(true, nullptr);
}

// Compares addresses, not values: an equal number in another object is not found, and a reference
// held twice gives its first index.
UInt32 Array::GetObjIndex(const Obj* obj) const {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i] == obj) return static_cast<UInt32>(i);
  }
  return kNoIndex;
}

// Feeds the type alone, so arrays with different elements feed the same here.
void Array::HashFeedShallow(ObjHasher& hasher) { hasher.FeedUInt32(e_array); }

void Array::HashFeed(ObjHasher& hasher) {
  NestingGuard guard("hash");
  HashFeedShallow(hasher);
  for (Obj* item : m_items) item->HashFeed(hasher);
}

}  // namespace SDF
}  // namespace zel
