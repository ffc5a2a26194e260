// The indirect object: one per object number of a document, serving both as
// the object and as every reference to it. It holds the cross-reference
// facts (number, generation, where the object lies), loads its value (the
// target) on first use and forwards every value operation to it.
#pragma once

#include <atomic>

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Indirect : public Obj {
 public:
  // Entry kinds, as in cross-reference streams.
  enum EntryKind : UInt32 { e_free = 0, e_in_use = 1, e_compressed = 2 };
  // Flag bits.
  static constexpr UInt32 kKindMask = 0x3;
  static constexpr UInt32 kDirty = 0x4;
  static constexpr UInt32 kMark = 0x8;
  // Set with kDirty; kept when the dirty bit is cleared, cleared by saving.
  static constexpr UInt32 kChanged = 0x10;
  // Set while the target is being read, to catch an object whose loading
  // needs itself (a reference cycle through the file).
  static constexpr UInt32 kLoading = 0x20;
  // Set with kDirty; cleared when an undo snapshot records the object.
  static constexpr UInt32 kSnapChanged = 0x40;
  // Loading failed under an `UnreadableAsNullScope`: such scopes read the
  // object as null without trying again; other readers still try.
  static constexpr UInt32 kUnreadable = 0x80;

  // A given target is bound to this object (its direct tree gets the owner
  // link).
  Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_num, UInt32 flags);
  // With `is_new`, the object starts dirty and changed and enters the
  // document's modified set.
  Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_num, UInt32 flags,
           bool is_new);
  // Tells the cache invalidator the object goes; never deletes the target.
  ~Indirect() override;

  Type GetType() const override;
  void Accept(ObjVisitor& visitor) override;
  SDFDoc* GetDoc() const override;
  Obj* Clone() const override;
  // "<num> <gen> R".
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  bool IsEqual(const Obj* other) const override;
  Obj* Resolve(bool load = true) override;
  const Obj* Resolve(bool load = true) const override;
  Indirect* GetOwnerIndirect() override { return this; }
  const Indirect* GetOwnerIndirect() const override { return this; }

  bool IsBool() const override;
  bool GetBool() const override;
  void SetBool(bool value) override;
  bool IsNumber() const override;
  double GetNumber() const override;
  void SetNumber(double value) override;
  bool IsNull() const override;
  bool IsString() const override;
  const Byte* GetBuffer() const override;
  void GetAsPDFText(UString& out) const override;
  using Obj::GetAsPDFText;
  void SetString(const Byte* bytes, UInt32 count) override;
  void SetString(const UString& text) override;
  bool IsName() const override;
  const char* GetName() const override;
  void SetName(const char* text) override;
  bool IsIndirect() const override { return true; }
  UInt32 GetObjNum() const override { return m_obj_num; }
  // 0 for an object stored in an object stream.
  UInt16 GetGenNum() const override;
  UInt64 GetOffset() const override { return m_offset; }
  bool IsFree() const override { return GetEntryKind() == e_free; }
  void SetMark(bool mark) override;
  bool IsMarked() const override { return (Flags() & kMark) != 0; }
  bool IsLoaded() const override;
  bool IsContainer() const override;
  UInt32 Size() const override;

  DictIterator DictBegin() override;
  DictConstIterator DictBegin() const override;
  DictIterator DictEnd() override;
  DictConstIterator DictEnd() const override;
  bool IsDict() const override;
  DictIterator Find(const Name& key) override;
  Obj* FindObj(const Name& key) override;
  DictIterator Get(const Name& key) override;
  DictIterator Put(const Name& key, Obj* value) override;
  using Obj::Put;
  void Erase(const Name& key) override;
  void Erase(DictIterator pos) override;
  void Replace(DictIterator pos, Obj* value) override;
  DictIterator Rename(DictIterator pos, const char* new_key) override;
  DictIterator Rename(const char* old_key, const char* new_key) override;

  bool IsArray() const override;
  Obj* GetAt(UInt32 index) const override;
  Obj* Insert(UInt32 pos, Obj* obj) override;
  Obj* PushBack(Obj* obj) override;
  void EraseAt(UInt32 pos) override;
  void Replace(UInt32 pos, Obj* obj) override;
  using Obj::Insert;
  using Obj::PushBack;
  using Obj::Replace;

  bool IsStream() const override;
  bool IsNewStream() const override;
  UInt64 GetRawStreamLength() override;
  Filters::Filter::Ptr GetRawStream(bool decrypt) override;
  Filters::Filter::Ptr GetDecodedStream(bool all_but_last) override;
  Filters::Filter::Ptr GetDecodedStream() override;
  void SetStreamData(const Byte* data, UInt64 length, Filters::Filter::Ptr encoder) override;
  UInt32 GetObjIndex(const Obj* obj) const override;

  void SetDirty(bool dirty, Obj* changed = nullptr) override;
  bool IsDirty() const override { return (Flags() & kDirty) != 0; }
  UInt32 GetHash(HashVisitContext* ctx = nullptr) override;
  void HashFeed(ObjHasher& hasher) override;
  // True for the document's missing-object reference.
  bool IsShared() const override;

  // Loads the target when needed and answers it (never null). A free object
  // loads to the document's shared null.
  Obj* GetRefObj() const;
  // Forgets the target without deleting it.
  void ClearRefObj();
  // Stores a target without deleting the old one and without binding.
  void SetRefObjNoBind(Obj* target);
  // Releases the old target (DeleteObj), stores and binds the new one.
  void SetRefObj(Obj* target);
  // With `release_and_bind` as SetRefObj; otherwise as SetRefObjNoBind.
  void SetRefObj(ObjPtr target, bool release_and_bind);
  // Lets the (loaded) target accept the visitor.
  void AcceptTarget(ObjVisitor& visitor);
  // Drops the loaded target: forgets its shared-resource and cache records
  // and deletes its tree.
  void UnloadRefObj();
  // The loaded target or null, without loading.
  Obj* GetLoadedTarget() const;

  SDFDocImpl* GetDocImpl() const noexcept { return mp_doc; }
  void SetDocImpl(SDFDocImpl* doc) noexcept { mp_doc = doc; }
  EntryKind GetEntryKind() const noexcept { return static_cast<EntryKind>(Flags() & kKindMask); }
  // Replaces the kind bits in one step: a reader never sees a passing kind.
  void SetEntryKind(UInt32 kind) noexcept {
    UInt32 old = Flags();
    while (!m_flags.compare_exchange_weak(old, (old & ~kKindMask) | (kind & kKindMask), std::memory_order_relaxed)) {
    }
  }
  UInt32 GetFlags() const noexcept { return Flags(); }
  void SetFlags(UInt32 flags) noexcept { m_flags.store(flags, std::memory_order_relaxed); }
  bool IsChanged() const noexcept { return (Flags() & kChanged) != 0; }
  void ClearChanged() noexcept { ClearFlagBits(kChanged); }
  bool IsSnapChanged() const noexcept { return (Flags() & kSnapChanged) != 0; }
  void ClearSnapChanged() noexcept { ClearFlagBits(kSnapChanged); }
  void SetOffset(UInt64 offset) noexcept { m_offset = offset; }
  void SetObjNum(UInt32 num) noexcept { m_obj_num = num; }
  // The whole stored second number (generation, or index in the object
  // stream); GetGenNum answers its low 16 bits.
  UInt32 GetGenNumFull() const noexcept { return m_gen_num; }
  void SetGenNum(UInt32 gen) noexcept { m_gen_num = gen; }

 private:
  // The flags word is read on any thread (IsFree, GetEntryKind, IsDirty)
  // while a loading thread sets and clears kLoading under the object mutex,
  // so every access is atomic. No reader orders other memory by these bits
  // (the loaded target has its own acquire/release slot): relaxed order is
  // enough, and each bit change is one read-modify-write, so changes made on
  // two threads never undo each other.
  UInt32 Flags() const noexcept { return m_flags.load(std::memory_order_relaxed); }
  void SetFlagBits(UInt32 bits) noexcept { m_flags.fetch_or(bits, std::memory_order_relaxed); }
  void ClearFlagBits(UInt32 bits) noexcept { m_flags.fetch_and(~bits, std::memory_order_relaxed); }

  SDFDocImpl* mp_doc;
  UInt64 m_offset;
  UInt32 m_obj_num;
  UInt32 m_gen_num;
  std::atomic<UInt32> m_flags;
};

// The atomic word keeps the object's size and layout on every target, i386
// included.
static_assert(sizeof(std::atomic<UInt32>) == sizeof(UInt32) && alignof(std::atomic<UInt32>) == alignof(UInt32));
static_assert(std::atomic<UInt32>::is_always_lock_free);

// While one is alive on a thread, an object of an opened document that
// cannot be read resolves to null instead of failing the reader, so one
// damaged object costs the drawing what uses it and not the whole page.
// The page drawers open one around each page and element; saving, the
// document information and font export keep the loader's failure and
// report it.
class UnreadableAsNullScope {
 public:
  UnreadableAsNullScope() noexcept { ++Depth(); }
  ~UnreadableAsNullScope() { --Depth(); }
  UnreadableAsNullScope(const UnreadableAsNullScope&) = delete;
  UnreadableAsNullScope& operator=(const UnreadableAsNullScope&) = delete;
  static bool Active() noexcept { return Depth() > 0; }
  // Objects read as null on this thread so far because they could not be read.
  static UInt64 NullReads() noexcept { return Reads(); }
  static void CountNullRead() noexcept { ++Reads(); }

 private:
  static int& Depth() noexcept {
    thread_local int depth = 0;
    return depth;
  }
  static UInt64& Reads() noexcept {
    thread_local UInt64 reads = 0;
    return reads;
  }
};

// The page placeholder: an Indirect that refuses SetDirty.
class DummyPage : public Indirect {
 public:
  using Indirect::Indirect;
  void SetDirty(bool dirty, Obj* changed = nullptr) override;
  bool IsDummyPage() const override { return true; }
};

}  // namespace SDF
}  // namespace zel
