/*
 * Reads an object's value from its document when it is first asked for, then answers through that
 * value until it is replaced or unloaded. GetRefObj is the gate: the forwarding calls at the end
 * pass through it, so they can read the file and can throw. Loading and changing the target happen
 * under the document's object mutex, while a target already present is found without it. SetDirty
 * ties the object to the table's modified set and the cache invalidator. An object without a
 * document takes no lock and can answer only if it was given a target or is free.
 */
#include "SDF/Indirect.h"

#include <atomic>
#include <mutex>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Null.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

Indirect::Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_num, UInt32 flags)
    : mp_doc(doc), m_offset(offset), m_obj_num(obj_num), m_gen_num(gen_num), m_flags(flags) {
  mp_ref_obj = target;
  // A null target is allowed: it is loaded by the first GetRefObj.
  if (target) BindToOwner(target, this);
}

Indirect::Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_num, UInt32 flags,
                   bool is_new)
    : Indirect(doc, target, offset, obj_num, gen_num, flags) {
  // Sets the same bits as SetDirty and enters the modified set, but reports no change to the cache
  // invalidator. As kDirty is now set, a later SetDirty(true) does not add the object a second
  // time.
  if (is_new) {
    SetFlagBits(kDirty | kChanged | kSnapChanged);
    if (mp_doc) mp_doc->GetXRef().AddModified(this);
  }
}

namespace {

// The target is read without the object-load mutex once it is there: it is
// stored (under the mutex) only when it is complete and bound, with release
// order, and read with acquire order, so a reader on any thread sees it
// whole. Loading, replacing and dropping it still take the mutex.
Obj* LoadTarget(Obj* const& slot) noexcept {
  // atomic_ref needs a non-const object; the cast is only for that, as the slot is just read.
  return std::atomic_ref<Obj*>(const_cast<Obj*&>(slot)).load(std::memory_order_acquire);
}
void StoreTarget(Obj*& slot, Obj* target) noexcept {
  std::atomic_ref<Obj*>(slot).store(target, std::memory_order_release);
}

}  // namespace

Indirect::~Indirect() {
  // A non-null mp_doc must still be alive here, since the destructor calls into it.
  if (mp_doc && mp_doc->GetMissingObjRef() != this) mp_doc->GetCacheInvalidator().ObjectReleased(this);
}

Obj* Indirect::GetRefObj() const {
  // The usual path: once the target is there, no lock is taken.
  if (Obj* loaded = LoadTarget(mp_ref_obj)) return loaded;
  auto* self = const_cast<Indirect*>(this);
  std::unique_lock<std::recursive_mutex> lock;
  if (mp_doc) lock = std::unique_lock<std::recursive_mutex>(mp_doc->GetObjMutex());
  // Another thread may have finished loading while this one waited for the mutex.
  if (mp_ref_obj) return mp_ref_obj;
  if (IsFree()) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetRefObj", "Corrupt PDF. Attempt to load a free object");
    // Storing the null makes later calls take the quick path, so the assertion is raised once and
    // not on each read.
    StoreTarget(self->mp_ref_obj, mp_doc ? static_cast<Obj*>(mp_doc->GetSharedNull()) : new Null());
    return mp_ref_obj;
  }
  ZEL_VERIFY(mp_doc, "The object %u has no document to load it from", m_obj_num);
  // Both must agree: a scope open on this thread and the document's own setting. Otherwise a
  // failure reaches the caller.
  const bool as_null = UnreadableAsNullScope::Active() && mp_doc->GetParseState().unreadable_as_null;
  if (as_null && (Flags() & kUnreadable)) {
    UnreadableAsNullScope::CountNullRead();
    // The shared null is returned but not stored. A reader outside such a scope therefore still
    // finds no target and tries the file again.
    return mp_doc->GetSharedNull();
  }
  // The mutex is recursive, so it does not stop the loading thread from coming back for the same
  // object. If loading object 7 asks for object 7, the second call finds kLoading set and fails
  // here instead of recursing without end.
  ZEL_VERIFY(!(Flags() & kLoading), "Object %u refers to itself while it is being loaded", m_obj_num);
  self->SetFlagBits(kLoading);
  try {
    // LoadObj returns nothing: it has to store the target in the object itself, which is checked
    // after the flag is cleared.
    mp_doc->LoadObj(*self);
  } catch (const Common::Exception& e) {
    // Cleared on each way out; a bit left behind would make the next attempt look like a cycle.
    self->ClearFlagBits(kLoading);
    if (!as_null) throw;
    // An object stream can fail after it has given this object its value.
    if (mp_ref_obj) return mp_ref_obj;
    self->SetFlagBits(kUnreadable);
    const std::string text = "Corrupt PDF. Object " + std::to_string(m_obj_num) + " cannot be read: " + e.what();
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetRefObj", text.c_str());
    UnreadableAsNullScope::CountNullRead();
    return mp_doc->GetSharedNull();
  } catch (...) {
    // Failures of other types, such as running out of memory, are never turned into null, even
    // inside a scope.
    self->ClearFlagBits(kLoading);
    throw;
  }
  self->ClearFlagBits(kLoading);
  ZEL_VERIFY(mp_ref_obj, "Object %u could not be loaded", m_obj_num);
  return mp_ref_obj;
}

Obj* Indirect::GetLoadedTarget() const { return LoadTarget(mp_ref_obj); }

void Indirect::ClearRefObj() {
  std::unique_lock<std::recursive_mutex> lock;
  if (mp_doc) lock = std::unique_lock<std::recursive_mutex>(mp_doc->GetObjMutex());
  StoreTarget(mp_ref_obj, nullptr);
}

void Indirect::SetRefObjNoBind(Obj* target) {
  std::unique_lock<std::recursive_mutex> lock;
  if (mp_doc) lock = std::unique_lock<std::recursive_mutex>(mp_doc->GetObjMutex());
  StoreTarget(mp_ref_obj, target);
}

void Indirect::SetRefObj(Obj* target) {
  std::unique_lock<std::recursive_mutex> lock;
  if (mp_doc) lock = std::unique_lock<std::recursive_mutex>(mp_doc->GetObjMutex());
  // The old target is deleted only after the new one is in the slot, so the slot never names a
  // deleted tree. Storing the same target again deletes nothing. Pointers that callers still hold
  // into the old tree end with it.
  Obj* old = mp_ref_obj;
  // Bound before it is published: a reader that finds it finds it whole.
  if (target) BindToOwner(target, this);
  StoreTarget(mp_ref_obj, target);
  if (old && old != target) DeleteObj(old);
}

void Indirect::SetRefObj(ObjPtr target, bool release_and_bind) {
  if (release_and_bind) {
    SetRefObj(target.release());
  } else {
    SetRefObjNoBind(target.release());
  }
}

void Indirect::AcceptTarget(ObjVisitor& visitor) { GetRefObj()->Accept(visitor); }

// The dirty bit is not consulted: changes made in the loaded tree are lost, and the next GetRefObj
// loads the object again. Call it only when the tree holds nothing that still has to be saved.
void Indirect::UnloadRefObj() {
  // The missing-object reference always answers the shared null.
  if (IsShared()) return;
  std::unique_lock<std::recursive_mutex> lock;
  if (mp_doc) lock = std::unique_lock<std::recursive_mutex>(mp_doc->GetObjMutex());
  Obj* target = mp_ref_obj;
  if (!target) return;
  StoreTarget(mp_ref_obj, nullptr);
  if (mp_doc) {
    // The records go by the target's address, so they must be dropped before the tree is deleted.
    mp_doc->ForgetSharedResources(target);
    mp_doc->GetCacheInvalidator().ObjectReleased(target);
  }
  DeleteObj(target);
}

Obj::Type Indirect::GetType() const { return GetRefObj()->GetType(); }
void Indirect::Accept(ObjVisitor& visitor) { visitor.VisitIndirect(*this); }
SDFDoc* Indirect::GetDoc() const { return mp_doc ? mp_doc->GetSDFDoc() : nullptr; }
// A reference is its own copy: a copied container that clones its members this way names the same
// object, not a second one.
Obj* Indirect::Clone() const { return const_cast<Indirect*>(this); }

// Writes the reference, never the value, and so loads nothing. Object 12 of generation 0 gives "12
// 0 R".
void Indirect::Write(Filters::FilterWriter& writer, WriteContext*) {
  writer.WriteUInt(m_obj_num);
  writer.WriteUChar(' ');
  writer.WriteUShort(GetGenNum());
  writer.WriteString(" R");
}

bool Indirect::IsEqual(const Obj* other) const {
  if (other == this) return true;
  // Two different indirect objects are never equal, even when their values are. A direct object is
  // compared with the target without loading it, so an unloaded target is passed as null.
  if (other == nullptr || other->IsIndirect()) return false;
  return other->IsEqual(Resolve(false));
}

// With `load` false the answer may be null; with it true the result is never null, but the call
// can throw.
Obj* Indirect::Resolve(bool load) {
  Obj* target = GetLoadedTarget();
  if (!target && load) target = GetRefObj();
  return target;
}

const Obj* Indirect::Resolve(bool load) const { return const_cast<Indirect*>(this)->Resolve(load); }

UInt16 Indirect::GetGenNum() const {
  // For a compressed entry the stored number is an index in the object stream, not a generation:
  // index 5 still gives 0. Otherwise the low 16 bits count, so 65535 stays 65535 and 65537 gives
  // 1.
  return GetEntryKind() == e_compressed ? 0 : static_cast<UInt16>(m_gen_num & 0xFFFF);
}

void Indirect::SetMark(bool mark) {
  if (mark) {
    SetFlagBits(kMark);
  } else {
    ClearFlagBits(kMark);
  }
}

bool Indirect::IsLoaded() const { return GetLoadedTarget() != nullptr; }

void Indirect::SetDirty(bool dirty, Obj* changed) {
  // The missing-object reference is no table entry: it is never saved.
  if (IsShared()) return;
  if (!dirty) {
    // kChanged and kSnapChanged stay set: clearing the dirty state does not say that the object
    // was never altered.
    ClearFlagBits(kDirty);
    if (mp_doc) mp_doc->GetXRef().UnmarkModified(this);
    return;
  }
  if (mp_doc) {
    // The object enters the modified set only on the step from clean to dirty, so the test must
    // come before the bits are set. The cache invalidator is told each time, because a further
    // change to a dirty object can make cached results stale too.
    if (!(Flags() & kDirty)) mp_doc->GetXRef().AddModified(this);
    mp_doc->GetCacheInvalidator().ObjectChanged(this, changed);
  }
  SetFlagBits(kDirty | kChanged | kSnapChanged);
}

UInt32 Indirect::GetHash(HashVisitContext*) {
  ObjHasher hasher;
  hasher.FeedUInt32(8);
  // A free object adds nothing; asking for its target would raise the soft assertion in GetRefObj.
  if (!IsFree()) GetRefObj()->HashFeed(hasher);
  return hasher.Digest();
}

// Inside another object's hash, a reference counts by its number alone. That ends reference cycles
// and avoids loading, but it also means a change in the referenced value leaves the outer hash as
// it was.
void Indirect::HashFeed(ObjHasher& hasher) { hasher.FeedUInt32(m_obj_num); }

bool Indirect::IsShared() const { return mp_doc && mp_doc->GetMissingObjRef() == this; }

// Everything below forwards to the (loaded) target.
bool Indirect::IsBool() const { return GetRefObj()->IsBool(); }
bool Indirect::GetBool() const { return GetRefObj()->GetBool(); }
void Indirect::SetBool(bool value) { GetRefObj()->SetBool(value); }
bool Indirect::IsNumber() const { return GetRefObj()->IsNumber(); }
double Indirect::GetNumber() const { return GetRefObj()->GetNumber(); }
void Indirect::SetNumber(double value) { GetRefObj()->SetNumber(value); }
bool Indirect::IsNull() const { return GetRefObj()->IsNull(); }
bool Indirect::IsString() const { return GetRefObj()->IsString(); }
const Byte* Indirect::GetBuffer() const { return GetRefObj()->GetBuffer(); }
void Indirect::GetAsPDFText(UString& out) const { GetRefObj()->GetAsPDFText(out); }
void Indirect::SetString(const Byte* bytes, UInt32 count) { GetRefObj()->SetString(bytes, count); }
void Indirect::SetString(const UString& text) { GetRefObj()->SetString(text); }
bool Indirect::IsName() const { return GetRefObj()->IsName(); }
const char* Indirect::GetName() const { return GetRefObj()->GetName(); }
void Indirect::SetName(const char* text) { GetRefObj()->SetName(text); }
bool Indirect::IsContainer() const { return GetRefObj()->IsContainer(); }
UInt32 Indirect::Size() const { return GetRefObj()->Size(); }
namespace {
// The loaded target that a call hands `value` to; when loading fails, a
// direct value is released as the target would have released it.
Obj* ReceiverOf(const Indirect& entry, Obj* value) {
  // The guard must exist before GetRefObj, which can throw, and let go after it: the target's own
  // call then takes over the value, and a guard still holding it would release it twice.
  ObjPtr pending = HoldUntilStored(value);
  Obj* target = entry.GetRefObj();
  pending.release();
  return target;
}
}  // namespace

DictIterator Indirect::DictBegin() { return GetRefObj()->DictBegin(); }
// The cast selects the const overload; GetRefObj returns a non-const pointer even from a const
// object.
DictConstIterator Indirect::DictBegin() const { return static_cast<const Obj*>(GetRefObj())->DictBegin(); }
DictIterator Indirect::DictEnd() { return GetRefObj()->DictEnd(); }
DictConstIterator Indirect::DictEnd() const { return static_cast<const Obj*>(GetRefObj())->DictEnd(); }
bool Indirect::IsDict() const { return GetRefObj()->IsDict(); }
DictIterator Indirect::Find(const Name& key) { return GetRefObj()->Find(key); }
Obj* Indirect::FindObj(const Name& key) { return GetRefObj()->FindObj(key); }
DictIterator Indirect::Get(const Name& key) { return GetRefObj()->Get(key); }
DictIterator Indirect::Put(const Name& key, Obj* value) { return ReceiverOf(*this, value)->Put(key, value); }
void Indirect::Erase(const Name& key) { GetRefObj()->Erase(key); }
void Indirect::Erase(DictIterator pos) { GetRefObj()->Erase(pos); }
void Indirect::Replace(DictIterator pos, Obj* value) { ReceiverOf(*this, value)->Replace(pos, value); }
DictIterator Indirect::Rename(DictIterator pos, const char* new_key) { return GetRefObj()->Rename(pos, new_key); }
DictIterator Indirect::Rename(const char* old_key, const char* new_key) {
  return GetRefObj()->Rename(old_key, new_key);
}
bool Indirect::IsArray() const { return GetRefObj()->IsArray(); }
Obj* Indirect::GetAt(UInt32 index) const { return GetRefObj()->GetAt(index); }
Obj* Indirect::Insert(UInt32 pos, Obj* obj) { return ReceiverOf(*this, obj)->Insert(pos, obj); }
Obj* Indirect::PushBack(Obj* obj) { return ReceiverOf(*this, obj)->PushBack(obj); }
void Indirect::EraseAt(UInt32 pos) { GetRefObj()->EraseAt(pos); }
void Indirect::Replace(UInt32 pos, Obj* obj) { ReceiverOf(*this, obj)->Replace(pos, obj); }
bool Indirect::IsStream() const { return GetRefObj()->IsStream(); }
bool Indirect::IsNewStream() const { return GetRefObj()->IsNewStream(); }
UInt64 Indirect::GetRawStreamLength() { return GetRefObj()->GetRawStreamLength(); }
Filters::Filter::Ptr Indirect::GetRawStream(bool decrypt) { return GetRefObj()->GetRawStream(decrypt); }
Filters::Filter::Ptr Indirect::GetDecodedStream(bool all_but_last) {
  return GetRefObj()->GetDecodedStream(all_but_last);
}
Filters::Filter::Ptr Indirect::GetDecodedStream() { return GetRefObj()->GetDecodedStream(); }
void Indirect::SetStreamData(const Byte* data, UInt64 length, Filters::Filter::Ptr encoder) {
  GetRefObj()->SetStreamData(data, length, std::move(encoder));
}
UInt32 Indirect::GetObjIndex(const Obj* obj) const { return GetRefObj()->GetObjIndex(obj); }

// Refuses clearing as well as setting. The inherited constructor with `is_new` sets the bits
// directly and does not come through here.
void DummyPage::SetDirty(bool, Obj*) { IllegalFunctionException(this, "SetDirty"); }

}  // namespace SDF
}  // namespace zel
