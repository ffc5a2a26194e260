// The dictionary object: name keys (owned copies) mapped to values, kept in
// the byte order of the key texts.
#pragma once

#include <functional>

#include "SDF/Container.h"

namespace zel {
namespace SDF {

class Dict : public Container {
 public:
  Dict() = default;
  ~Dict() override;

  Type GetType() const override { return e_dict; }
  void Accept(ObjVisitor& visitor) override;
  Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  UInt32 Size() const override { return static_cast<UInt32>(m_map.size()); }
  DictIterator DictBegin() override { return m_map.begin(); }
  DictConstIterator DictBegin() const override { return m_map.begin(); }
  DictIterator DictEnd() override { return m_map.end(); }
  DictConstIterator DictEnd() const override { return m_map.end(); }
  bool IsDict() const override { return true; }
  DictIterator Find(const Name& key) override;
  Obj* FindObj(const Name& key) override;
  DictIterator Get(const Name& key) override;
  DictIterator Put(const Name& key, Obj* value) override;
  using Obj::Put;
  // For a dictionary being built that belongs to nothing yet (the
  // parser's), taking `key` and `value`: a key held already keeps its value
  // unless that is a direct null, which the new value replaces; the pair
  // not stored is released. Answers whether `value` was stored.
  bool AdoptIfFree(Name* key, Obj* value);
  void Erase(const Name& key) override;
  void Erase(DictIterator pos) override;
  void Replace(DictIterator pos, Obj* value) override;
  using Obj::Replace;
  DictIterator Rename(DictIterator pos, const char* new_key) override;
  DictIterator Rename(const char* old_key, const char* new_key) override;
  void HashFeedShallow(ObjHasher& hasher) override;
  void HashFeed(ObjHasher& hasher) override;

  // Releases every key and value by the ownership rules and empties the map.
  void Clear();
  const DictMap& Entries() const noexcept { return m_map; }

 private:
  friend void DestroyTree(Obj* root) noexcept;
  void ReleaseEntry(DictIterator pos) noexcept;
  DictMap m_map;
};

struct DictEntrySetter;
// The callback of ForEachValue: a value, its index and a setter for its place.
using ValueCallback = std::function<void(Obj* value, UInt32 index, const std::function<void(Obj*)>& setter)>;
// Calls `callback` for the value under the entry's key, or for each element
// when that value is an array; a single value gets the entry's own setter.
void ForEachValue(const DictEntrySetter& entry, const ValueCallback& callback);
// A new empty free-standing dictionary owned by the caller.
ObjPtr CreateEmptyDict();

}  // namespace SDF
}  // namespace zel
