// Name trees and number trees: the balanced trees of dictionaries that map
// string keys (name trees, leaf arrays "Names") or number keys (number
// trees, leaf arrays "Nums") to objects. NNTreeIterator finds a key or the
// first pair and walks the pairs in key order; NameTreePut and
// NumberTreePut insert a pair, splitting nodes that pass 40 elements.
//
// Trees come from files and are not trusted: a search enters each node
// once, iteration never enters a node's arrays twice, and insertion stops
// with an exception at a "Kids" cycle, so malformed trees cannot loop.
#pragma once

#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;

class NNTreeIterator {
 public:
  // The end iterator.
  NNTreeIterator() = default;
  // At the first pair of the tree (`name_tree` tells the kind), or the end.
  NNTreeIterator(Obj* root, bool name_tree);
  // At the pair of a name tree whose key equals the bytes, or the end.
  NNTreeIterator(Obj* root, const Byte* key, UInt32 length);
  // At the pair of a number tree whose key equals `key`, or the end.
  NNTreeIterator(Obj* root, Int32 key);
  NNTreeIterator(const NNTreeIterator&) = default;
  NNTreeIterator& operator=(const NNTreeIterator&) = default;

  // Equal when both are at the end, or both stand on the same position of
  // the same arrays.
  bool operator==(const NNTreeIterator& other) const;
  bool operator!=(const NNTreeIterator& other) const { return !(*this == other); }
  bool IsEnd() const noexcept { return m_arr.empty(); }

  // The key and the value of the current pair (borrowed); throw at the end.
  Obj* Key() const;
  Obj* Value() const;
  // To the next pair in key order, or to the end.
  void Next();

  bool IsNameTree() const noexcept;

 private:
  void CheckValid(const char* function) const;
  // Searches from `root` for `key` (null: the first pair), filling the
  // three vectors with the way down; false when not found.
  bool FindImpl(Obj* root, const Obj* key);
  // Tries the pairs of one leaf array; pushes the position when found.
  bool SearchLeaf(Obj* leaf_array, const Obj* key);
  void Clear() noexcept;

  std::vector<Int32> m_pos;
  std::vector<Obj*> m_arr;
  std::vector<bool> m_names;
  const char* mp_leaf_key = nullptr;
  // Arrays entered on the way, so a "Kids" entry that leads back is passed over.
  std::set<const Obj*> m_entered;
};

// Three-way comparison of two tree keys: numbers by value, strings by bytes
// (unsigned, a prefix first). Keys of another kind raise the object's
// illegal-function exception.
int CompareTreeKeys(const Obj* a, const Obj* b);

// Puts the pair into a name tree (the key as a string of the bytes) or a
// number tree; an existing key gets the new value. The tree takes over a
// direct `value` (a reference is stored as it is); the key is copied.
void NameTreePut(Obj* root, const Byte* key, UInt32 length, Obj* value);
void NumberTreePut(Obj* root, const Obj* key, Obj* value);

}  // namespace SDF
}  // namespace zel
