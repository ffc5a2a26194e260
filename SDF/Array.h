// The array object: an ordered list of owned direct objects and borrowed
// references, written between square brackets.
#pragma once

#include <vector>

#include "SDF/Container.h"

namespace zel {
namespace SDF {

// The elements of an array: short lists come from the pooled blocks.
using ObjList = std::vector<Obj*, NodeAllocator<Obj*>>;

class Array : public Container {
 public:
  Array() = default;
  explicit Array(UInt32 capacity);
  ~Array() override;

  Type GetType() const override { return e_array; }
  void Accept(ObjVisitor& visitor) override;
  // Direct elements are copied, references shared.
  Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  UInt32 Size() const override { return static_cast<UInt32>(m_items.size()); }
  bool IsArray() const override { return true; }
  Obj* GetAt(UInt32 index) const override;
  // A position at or past the end appends.
  Obj* Insert(UInt32 pos, Obj* obj) override;
  Obj* PushBack(Obj* obj) override;
  Obj* PushFront(Obj* obj) override;
  // PushBack for an array being built that belongs to nothing yet (the
  // parser's): with no owner there is no link to set, no document to
  // check against and no one to tell of the change. Takes `obj`.
  void AdoptBack(Obj* obj);
  void AdoptBack(ObjPtr obj) { AdoptBack(obj.release()); }
  // Past the end: nothing.
  void EraseAt(UInt32 pos) override;
  void Replace(UInt32 pos, Obj* obj) override;
  using Obj::Insert;
  using Obj::PushBack;
  using Obj::PushFront;
  using Obj::Replace;
  UInt32 GetObjIndex(const Obj* obj) const override;
  void HashFeedShallow(ObjHasher& hasher) override;
  void HashFeed(ObjHasher& hasher) override;

  // Releases every element by the ownership rules and empties the array.
  void Clear();
  // The elements, for walks that must not go through the virtual interface.
  const ObjList& Items() const noexcept { return m_items; }

 private:
  friend void DestroyTree(Obj* root) noexcept;
  void CheckInsertable(Obj* obj, const char* function, Int32 null_line, Int32 doc_line);
  ObjList m_items;
};

}  // namespace SDF
}  // namespace zel
