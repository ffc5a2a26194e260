/*
 * Gives PDF values a default answer for most of the object interface, so that a kind overrides
 * only what applies to it. Kind questions answer false, and operations that need a particular kind
 * throw. Identity, mark and dirty calls on a direct value go through its owner link to the
 * Indirect whose tree holds it. The free functions at the end test possibly null or free objects
 * and settle who releases a value.
 */
#include "SDF/Obj.h"

#include <cstring>
#include <functional>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"
#include "SDF/PredefinedNames.h"

namespace zel {
namespace SDF {

namespace {
// A direct object's owner link is always an Indirect (or null).
Indirect* OwnerOf(const Obj* obj) noexcept { return static_cast<Indirect*>(obj->GetRefLink()); }
}  // namespace

// NameLess comes here once the first bytes match and the pointers differ, as for "Page" and
// "Pages". Either path below puts "Page" first, since its terminating zero is less than 's'.
bool NameLess::TextsLess(const char* x, const char* y) noexcept {
  // The table keeps its texts in byte order, so two of them compare by
  // address.
  if (IsPredefinedNamePointer(x) && IsPredefinedNamePointer(y)) return std::less<const char*>()(x, y);
  // One text from outside the table is enough to need the bytes. Equal texts at two addresses give
  // false both ways, which makes them the same map key.
  return std::strcmp(x, y) < 0;
}

bool Obj::NameCompare(const Name* a, const Name* b) noexcept { return NameLess()(a, b); }

// Does not return, so the value-returning defaults below can end in this call without a return
// statement.
void Obj::IllegalFunctionException(const Obj* obj, const char* operation) {
  throw Common::Exception("false", 930, "SDF/Obj", "IllegalFunctionException",
                          "%s() can't be invoked on Obj of this type.", operation);
}


// The base forms that use OwnerOf suit direct objects only: an Indirect keeps its target in the
// same slot, and the cast would take that target for an Indirect.
SDFDoc* Obj::GetDoc() const { return mp_ref_obj ? OwnerOf(this)->GetDoc() : nullptr; }


bool Obj::IsEqual(const Obj* other) const {
  if (other == this) return true;
  // Swapped so that Indirect's own rule decides, whichever side the reference is on. That rule
  // must not hand the question back here with the Indirect as argument, or the two would call each
  // other without end.
  if (other != nullptr && other->IsIndirect()) return other->IsEqual(this);
  return false;
}

Obj* Obj::Resolve(bool load) { return this; }
const Obj* Obj::Resolve(bool load) const { return this; }
Indirect* Obj::GetOwnerIndirect() { return OwnerOf(this); }
const Indirect* Obj::GetOwnerIndirect() const { return OwnerOf(this); }

bool Obj::IsBool() const { return false; }
bool Obj::GetBool() const { IllegalFunctionException(this, "GetBool"); }
void Obj::SetBool(bool) { IllegalFunctionException(this, "SetBool"); }
bool Obj::IsNumber() const { return false; }
double Obj::GetNumber() const { IllegalFunctionException(this, "GetNumber"); }
void Obj::SetNumber(double) { IllegalFunctionException(this, "SetNumber"); }
bool Obj::IsNull() const { return false; }
bool Obj::IsString() const { return false; }
const Byte* Obj::GetBuffer() const { IllegalFunctionException(this, "GetBuffer"); }
AlignedBuffer Obj::GetRawBuffer() const { IllegalFunctionException(this, "GetRawBuffer"); }
void Obj::GetAsPDFText(UString&) const { IllegalFunctionException(this, "GetAsPDFText"); }
std::string Obj::GetAsPDFText() const { IllegalFunctionException(this, "GetAsPDFText"); }
void Obj::SetString(const Byte*, UInt32) { IllegalFunctionException(this, "SetString"); }
void Obj::SetString(const UString&) { IllegalFunctionException(this, "SetString"); }
bool Obj::IsName() const { return false; }
const char* Obj::GetName() const { IllegalFunctionException(this, "GetName"); }
void Obj::SetName(const char*) { IllegalFunctionException(this, "SetName"); }
bool Obj::IsIndirect() const { return false; }

// A direct value answers with its holder's number: a string inside the tree of object 12 gives 12,
// so a result does not show that the object is itself a reference. With no owner this throws,
// while IsFree, IsMarked and IsDirty answer false.
UInt32 Obj::GetObjNum() const {
  if (!mp_ref_obj) IllegalFunctionException(this, "GetObjNum");
  return OwnerOf(this)->GetObjNum();
}

UInt16 Obj::GetGenNum() const {
  if (!mp_ref_obj) IllegalFunctionException(this, "GetGenNum");
  return OwnerOf(this)->GetGenNum();
}

UInt64 Obj::GetOffset() const {
  if (!mp_ref_obj) IllegalFunctionException(this, "GetOffset");
  return OwnerOf(this)->GetOffset();
}

bool Obj::IsFree() const { return mp_ref_obj ? OwnerOf(this)->IsFree() : false; }

// The mark belongs to the owner, so marking one value also marks its siblings under the same
// Indirect. Without an owner nothing happens.
void Obj::SetMark(bool mark) {
  if (mp_ref_obj) OwnerOf(this)->SetMark(mark);
}

bool Obj::IsMarked() const { return mp_ref_obj ? OwnerOf(this)->IsMarked() : false; }
bool Obj::IsLoaded() const { return true; }
bool Obj::IsContainer() const { return false; }
UInt32 Obj::Size() const { return 1; }

DictIterator Obj::DictBegin() { IllegalFunctionException(this, "DictBegin"); }
DictConstIterator Obj::DictBegin() const { IllegalFunctionException(this, "DictBegin"); }
DictIterator Obj::DictEnd() { IllegalFunctionException(this, "DictEnd"); }
DictConstIterator Obj::DictEnd() const { IllegalFunctionException(this, "DictEnd"); }
bool Obj::IsDict() const { return false; }
DictIterator Obj::Find(const Name&) { IllegalFunctionException(this, "Find"); }
Obj* Obj::FindObj(const Name&) { IllegalFunctionException(this, "FindObj"); }
DictIterator Obj::Get(const Name&) { IllegalFunctionException(this, "Get"); }
DictIterator Obj::Put(const Name&, Obj* value) {
  // Must come before the throw: unwinding destroys the holder, which releases the direct value the
  // caller has already given up.
  ObjPtr refused = HoldUntilStored(value);
  IllegalFunctionException(this, "Put");
}
void Obj::Erase(const Name&) { IllegalFunctionException(this, "Erase"); }
void Obj::Erase(DictIterator) { IllegalFunctionException(this, "Erase"); }
void Obj::Replace(DictIterator, Obj* value) {
  ObjPtr refused = HoldUntilStored(value);
  IllegalFunctionException(this, "Replace");
}
DictIterator Obj::Rename(DictIterator, const char*) { IllegalFunctionException(this, "Rename"); }
DictIterator Obj::Rename(const char*, const char*) { IllegalFunctionException(this, "Rename"); }

bool Obj::IsArray() const { return false; }
Obj* Obj::GetAt(UInt32) const { IllegalFunctionException(this, "GetAt"); }
Obj* Obj::Insert(UInt32, Obj* obj) {
  ObjPtr refused = HoldUntilStored(obj);
  IllegalFunctionException(this, "Insert");
}
Obj* Obj::PushBack(Obj* obj) {
  ObjPtr refused = HoldUntilStored(obj);
  IllegalFunctionException(this, "PushBack");
}
void Obj::EraseAt(UInt32) { IllegalFunctionException(this, "EraseAt"); }
void Obj::Replace(UInt32, Obj* obj) {
  ObjPtr refused = HoldUntilStored(obj);
  IllegalFunctionException(this, "Replace");
}

bool Obj::IsStream() const { return false; }
bool Obj::IsNewStream() const { IllegalFunctionException(this, "IsNewStream"); }
UInt64 Obj::GetRawStreamLength() { IllegalFunctionException(this, "GetRawStreamLength"); }
Filters::Filter::Ptr Obj::GetRawStream(bool) { IllegalFunctionException(this, "GetRawStream"); }
Filters::Filter::Ptr Obj::GetDecodedStream(bool) { IllegalFunctionException(this, "GetDecodedStream"); }
Filters::Filter::Ptr Obj::GetDecodedStream() { return GetDecodedStream(false); }
void Obj::SetStreamData(const Byte*, UInt64, Filters::Filter::Ptr) { IllegalFunctionException(this, "SetStreamData"); }
UInt32 Obj::GetObjIndex(const Obj*) const { IllegalFunctionException(this, "GetObjIndex"); }

// A value with no owner has nothing to mark, so a change made before it is stored in an indirect
// object's tree leaves no trace here.
void Obj::SetDirty(bool dirty, Obj* changed) {
  if (mp_ref_obj) OwnerOf(this)->SetDirty(dirty, changed ? changed : this);
}

void Obj::ClearDirty() { SetDirty(false, nullptr); }
bool Obj::IsDirty() const { return mp_ref_obj ? OwnerOf(this)->IsDirty() : false; }

UInt32 Obj::GetHash(HashVisitContext*) {
  ObjHasher hasher;
  HashFeed(hasher);
  return hasher.Digest();
}

UInt32 Obj::GetShallowHash() {
  ObjHasher hasher;
  HashFeedShallow(hasher);
  return hasher.Digest();
}

void Obj::HashFeedShallow(ObjHasher& hasher) { HashFeed(hasher); }


bool Obj::IsShared() const { return false; }
bool Obj::IsDummyPage() const { return false; }
void Obj::SetNumberNoSetDirty(double) { IllegalFunctionException(this, "SetNumberNoSetDirty"); }
Obj* Obj::PushFront(Obj* obj) {
  ObjPtr refused = HoldUntilStored(obj);
  IllegalFunctionException(this, "PushFront");
}

bool Obj::IsNumber(const Obj* obj) {
  if (!obj) return false;
  // IsFree is asked only of references, because a direct object would answer for its owner. A
  // direct number inside a freed object's tree still counts as a number.
  if (obj->IsIndirect() && obj->IsFree()) return false;
  return obj->IsNumber();
}

bool IsValidDict(const Obj* obj) {
  if (!obj) return false;
  if (obj->IsIndirect() && obj->IsFree()) return false;
  return obj->IsDict();
}

bool IsValidArray(const Obj* obj) {
  if (!obj) return false;
  if (obj->IsIndirect() && obj->IsFree()) return false;
  return obj->IsArray();
}

bool IsValidName(const Obj* obj) {
  if (!obj) return false;
  if (obj->IsIndirect() && obj->IsFree()) return false;
  return obj->IsName();
}

bool IsValidString(const Obj* obj) {
  if (!obj) return false;
  if (obj->IsIndirect() && obj->IsFree()) return false;
  return obj->IsString();
}

// A container that does store the value must then call release() on the holder, or the value is
// destroyed while the container still points to it.
ObjPtr HoldUntilStored(Obj* value) noexcept {
  return ObjPtr(value != nullptr && !value->IsIndirect() ? value : nullptr);
}

void DeleteObj(Obj* obj) noexcept {
  if (!obj) return;
  // A shared object outlives the container that drops it, so its link is cleared rather than left
  // pointing to an owner that may go away.
  if (obj->IsShared()) {
    // For an Indirect the link slot holds its target, which must stay.
    if (!obj->IsIndirect()) obj->SetRefLink(nullptr);
    return;
  }
  DestroyTree(obj);
}

}  // namespace SDF
}  // namespace zel
