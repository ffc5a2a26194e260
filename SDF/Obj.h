// The PDF object: one polymorphic interface over every kind of PDF value.
//
// Null, boolean, number, name, string, array, dictionary and stream values
// derive from Obj, and so does Indirect, the one object per object number
// that is both the object of a document and every reference to it. An
// operation that does not apply to a kind throws through
// IllegalFunctionException, so callers ask the kind first.
//
// Ownership: containers own their direct members and never their references
// (Indirect objects belong to the document's object table). A container
// owns a direct value from the moment it is handed over, also when the call
// is refused: the value is then released, so a throw never leaks it. The
// owning forms (ObjPtr arguments, PutNew, PushBackNew, InsertNew) show this
// in the signature. A direct object knows the Indirect whose value tree
// holds it through its owner link; the identity and dirty-state operations
// of a direct object ask that owner.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Filters/Filter.h"
#include "SDF/ObjPool.h"

namespace zel {
class UString;
namespace Common {
class KeyValueSerializerBase;
class WorkerVar;
}  // namespace Common
namespace Filters {
class FilterWriter;
class XmlWriter;
}  // namespace Filters

namespace SDF {

class Obj;
class Name;
class Indirect;
class SDFDoc;
class SDFDocImpl;
class ObjVisitor;
class ObjHasher;
class WriteContext;
struct HashVisitContext;
struct SerializeContext;
struct VariantOptions;
struct DeepCompareOptions;
struct ObjCompareOptions;
struct ObjExclusionSet;

// Deletes `obj` unless it is shared; a shared object only loses its owner link.
void DeleteObj(Obj* obj) noexcept;

// Owns an object through DeleteObj.
struct ObjDeleter {
  void operator()(Obj* obj) const noexcept { DeleteObj(obj); }
};
using ObjPtr = std::unique_ptr<Obj, ObjDeleter>;
// The same, keeping the object's own kind (converts to ObjPtr).
template <class T>
using ObjPtrOf = std::unique_ptr<T, ObjDeleter>;

// A new direct object owned by the caller.
template <class T, class... Args>
ObjPtrOf<T> MakeObj(Args&&... args) {
  return ObjPtrOf<T>(new T(std::forward<Args>(args)...));
}

// Orders dictionary keys by the bytes of their text (strcmp order).
//
// Every dictionary lookup runs this a few times, so the common answers are
// given inline: interned texts are shared, so equal keys usually share their
// pointer, and keys mostly differ in their first byte, which decides as
// strcmp would (bytes compared unsigned). The rest goes out of line. The
// operator is a template only so that its body needs the complete Name where
// a map operation is instantiated, not here.
struct NameLess {
  template <class N>
  bool operator()(const N* a, const N* b) const noexcept {
    const char* x = a->Text();
    const char* y = b->Text();
    if (x == y) return false;
    if (*x != *y) return static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y);
    return TextsLess(x, y);
  }
  // Two different texts of the same first byte.
  static bool TextsLess(const char* x, const char* y) noexcept;
};

using DictMap = std::map<Name*, Obj*, NameLess, NodeAllocator<std::pair<Name* const, Obj*>>>;
using DictIterator = DictMap::iterator;
using DictConstIterator = DictMap::const_iterator;

// The containers being written in XML form, to cut reference cycles.
using ObjInProgressSet = std::set<const Obj*>;

class Obj {
 public:
  enum Type : Int32 {
    e_null = 0,
    e_bool = 1,
    e_number = 2,
    e_name = 3,
    e_string = 4,
    e_dict = 5,
    e_array = 6,
    e_stream = 7,
  };

  // All ones: the answer of GetObjIndex for an object that is not a member.
  static constexpr UInt32 kNoIndex = 0xFFFFFFFFu;

  Obj() noexcept = default;
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;
  virtual ~Obj() = default;

  // Objects come from the pooled small blocks (SDF/ObjPool.h).
  static void* operator new(std::size_t size) { return AllocateNode(size); }
  static void operator delete(void* block, std::size_t size) noexcept { FreeNode(block, size); }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

  virtual Type GetType() const = 0;
  virtual void Accept(ObjVisitor& visitor) = 0;
  virtual SDFDoc* GetDoc() const;
  // A new object with the same value and no owner, owned by the caller
  // (references and streams answer their indirect object instead).
  virtual Obj* Clone() const = 0;
  // Writes the object in PDF syntax; `ctx` is the save context or null.
  virtual void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) = 0;
  virtual void ExportXML(Filters::XmlWriter& writer, const char* key, ObjInProgressSet& in_progress);
  // Identity: true only for the same object (or a reference and its loaded
  // target, as Indirect decides).
  virtual bool IsEqual(const Obj* other) const;
  // Same content: numbers within a tolerance, names and strings by text,
  // containers member by member, streams by decoded data and dictionary.
  // Without options references are compared by their targets.
  virtual bool IsDeepEqual(const Obj* other, const DeepCompareOptions* options = nullptr) const;
  // The deep comparison with values left out (`excluded`, may be null), a
  // cache of proven pairs in `options` and, with `resolve_refs` false,
  // references equal only to references of the same number.
  virtual bool IsEquivalent(const Obj* other, const ObjExclusionSet* excluded, bool resolve_refs,
                            ObjCompareOptions* options) const;
  // The object to work on: for an Indirect its target (loaded when `load`).
  virtual Obj* Resolve(bool load = true);
  virtual const Obj* Resolve(bool load = true) const;
  virtual Indirect* GetOwnerIndirect();
  virtual const Indirect* GetOwnerIndirect() const;

  virtual bool IsBool() const;
  virtual bool GetBool() const;
  virtual void SetBool(bool value);
  virtual bool IsNumber() const;
  virtual double GetNumber() const;
  virtual void SetNumber(double value);
  virtual bool IsNull() const;
  virtual bool IsString() const;
  virtual const Byte* GetBuffer() const;
  virtual AlignedBuffer GetRawBuffer() const;
  virtual void GetAsPDFText(UString& out) const;
  virtual std::string GetAsPDFText() const;
  virtual void SetString(const Byte* bytes, UInt32 count);
  virtual void SetString(const UString& text);
  virtual bool IsName() const;
  virtual const char* GetName() const;
  virtual void SetName(const char* text);
  virtual bool IsIndirect() const;
  virtual UInt32 GetObjNum() const;
  virtual UInt16 GetGenNum() const;
  virtual UInt64 GetOffset() const;
  virtual bool IsFree() const;
  virtual void SetMark(bool mark);
  virtual bool IsMarked() const;
  virtual bool IsLoaded() const;
  virtual bool IsContainer() const;
  // 1 for scalars; the byte count of a string; the member count of a container.
  virtual UInt32 Size() const;

  virtual DictIterator DictBegin();
  virtual DictConstIterator DictBegin() const;
  virtual DictIterator DictEnd();
  virtual DictConstIterator DictEnd() const;
  virtual bool IsDict() const;
  // DictEnd when the key is missing or its value is null or a free reference.
  virtual DictIterator Find(const Name& key);
  virtual Obj* FindObj(const Name& key);
  // Throws when the key is missing.
  virtual DictIterator Get(const Name& key);
  // Takes ownership of a direct `value` (released when the call throws); a
  // reference is borrowed. Stores a copy of `key`.
  virtual DictIterator Put(const Name& key, Obj* value);
  virtual void Erase(const Name& key);
  virtual void Erase(DictIterator pos);
  virtual void Replace(DictIterator pos, Obj* value);
  virtual DictIterator Rename(DictIterator pos, const char* new_key);
  virtual DictIterator Rename(const char* old_key, const char* new_key);

  virtual bool IsArray() const;
  virtual Obj* GetAt(UInt32 index) const;
  // Insert, PushBack, PushFront and both Replace forms own a direct value
  // as Put does.
  virtual Obj* Insert(UInt32 pos, Obj* obj);
  virtual Obj* PushBack(Obj* obj);
  virtual void EraseAt(UInt32 pos);
  virtual void Replace(UInt32 pos, Obj* obj);

  virtual bool IsStream() const;
  virtual bool IsNewStream() const;
  virtual UInt64 GetRawStreamLength();
  // A new chain over the stored bytes, owned by the caller.
  virtual Filters::Filter::Ptr GetRawStream(bool decrypt);
  // A new chain over the decoded bytes; with `all_but_last` the last filter
  // of the stream's Filter array is not applied.
  virtual Filters::Filter::Ptr GetDecodedStream(bool all_but_last);
  virtual Filters::Filter::Ptr GetDecodedStream();
  virtual void SetStreamData(const Byte* data, UInt64 length, Filters::Filter::Ptr encoder);
  virtual UInt32 GetObjIndex(const Obj* obj) const;

  // Marks the owning indirect object dirty (or clean); `changed` names the
  // value that changed, this object when null.
  virtual void SetDirty(bool dirty, Obj* changed = nullptr);
  virtual void ClearDirty();
  virtual bool IsDirty() const;

  virtual UInt32 GetHash(HashVisitContext* ctx = nullptr);
  virtual UInt32 GetShallowHash();
  virtual void HashFeedShallow(ObjHasher& hasher);
  virtual void HashFeed(ObjHasher& hasher) = 0;
  virtual void SerializeTo(Common::KeyValueSerializerBase& serializer, StringRef key, SerializeContext& ctx);
  // The entry point: a fresh context for one walk.
  void SerializeTo(Common::KeyValueSerializerBase& serializer, StringRef key);
  // Shared objects (the document's null, the missing-object reference) are
  // never deleted by a container.
  virtual bool IsShared() const;
  virtual bool IsDummyPage() const;
  virtual void ToVariant(Common::WorkerVar& out, const VariantOptions* options) const;
  virtual void FromVariant(const Common::WorkerVar& value);
  virtual void SetNumberNoSetDirty(double value);
  virtual Obj* PushFront(Obj* obj);

  // Owning forms of the container operations above.
  DictIterator Put(const Name& key, ObjPtr value) { return Put(key, value.release()); }
  void Replace(DictIterator pos, ObjPtr value) { Replace(pos, value.release()); }
  Obj* Insert(UInt32 pos, ObjPtr obj) { return Insert(pos, obj.release()); }
  Obj* PushBack(ObjPtr obj) { return PushBack(obj.release()); }
  Obj* PushFront(ObjPtr obj) { return PushFront(obj.release()); }
  void Replace(UInt32 pos, ObjPtr obj) { Replace(pos, obj.release()); }
  // A new T made from `args`, stored under `key` (or appended, or inserted
  // at `pos`); answers the stored object.
  template <class T, class... Args>
  T* PutNew(const Name& key, Args&&... args) {
    return static_cast<T*>(Put(key, ObjPtr(new T(std::forward<Args>(args)...)))->second);
  }
  template <class T, class... Args>
  T* PushBackNew(Args&&... args) {
    return static_cast<T*>(PushBack(ObjPtr(new T(std::forward<Args>(args)...))));
  }
  template <class T, class... Args>
  T* InsertNew(UInt32 pos, Args&&... args) {
    return static_cast<T*>(Insert(pos, ObjPtr(new T(std::forward<Args>(args)...))));
  }

  // Null-safe kind tests: false for null and for a free indirect object.
  static bool IsNumber(const Obj* obj);
  static bool NameCompare(const Name* a, const Name* b) noexcept;
  [[noreturn]] static void IllegalFunctionException(const Obj* obj, const char* operation);

  // The owner link of a direct object (an Indirect keeps its target here).
  Obj* GetRefLink() const noexcept { return mp_ref_obj; }
  void SetRefLink(Obj* link) noexcept { mp_ref_obj = link; }

 protected:
  // Direct objects: the owning Indirect. Indirect: the loaded target.
  Obj* mp_ref_obj = nullptr;
};

bool IsValidDict(const Obj* obj);
bool IsValidArray(const Obj* obj);
bool IsValidName(const Obj* obj);
bool IsValidString(const Obj* obj);
// Holds a value handed to a container until the container has stored it:
// a direct value is released if the call fails; a reference (or null) is
// not held.
ObjPtr HoldUntilStored(Obj* value) noexcept;

// Deletes `obj` (through DeleteObj) unless it is an indirect object or null:
// temporary direct objects go, references stay.
inline void DeleteIfDirect(Obj* obj) noexcept {
  if (obj && !obj->IsIndirect()) DeleteObj(obj);
}

}  // namespace SDF
}  // namespace zel
