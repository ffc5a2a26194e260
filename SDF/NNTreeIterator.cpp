/*
 * Looks up, walks and inserts pairs in trees whose inner nodes hold a "Kids" array and whose
 * leaves hold a flat array of alternating keys and values. An iterator's place is a stack in three
 * parallel vectors: each level's array, the position in it, and whether it is a leaf array.
 * FindImpl fills the stack, Next moves its top, and Key and Value read it. Insertion goes down to
 * one leaf, noting the parents, then splits overfull arrays from there back towards the root.
 */
#include "SDF/NNTreeIterator.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

namespace {
constexpr const char* kNamesKey = "Names";
constexpr const char* kNumsKey = "Nums";
constexpr const char* kSource = "SDF/NNTreeIterator";

// The leaf array of a node without "Kids": its entry under the leaf key
// when that is an array.
Obj* LeafArrayOf(Obj* node, const char* leaf_key) {
  Obj* arr = node->FindObj(Name(leaf_key));
  return arr && arr->IsArray() ? arr : nullptr;
}

Obj* KidsOf(Obj* node) {
  Obj* kids = node->FindObj(Name("Kids"));
  return kids && kids->IsArray() ? kids : nullptr;
}

bool IsKeyOfKind(const Obj* key, bool name_tree) { return name_tree ? key->IsString() : key->IsNumber(); }

// False when the node's "Limits" tell that `key` lies outside; malformed
// limits do not prune.
bool WithinLimits(Obj* node, const Obj* key, bool name_tree) {
  Obj* limits = node->FindObj(Name("Limits"));
  if (!limits || !limits->IsArray() || limits->Size() < 2) return true;
  Obj* low = limits->GetAt(0);
  Obj* high = limits->GetAt(1);
  // CompareTreeKeys throws on a key of another kind, so both bounds are checked first.
  if (!low || !high || !IsKeyOfKind(low, name_tree) || !IsKeyOfKind(high, name_tree)) return true;
  return !(CompareTreeKeys(key, low) < 0 || CompareTreeKeys(high, key) < 0);
}
}  // namespace

int CompareTreeKeys(const Obj* a, const Obj* b) {
  if (a->IsNumber()) {
    const double x = a->GetNumber();
    const double y = b->GetNumber();
    return x > y ? 1 : (x < y ? -1 : 0);
  }
  const UInt32 na = a->Size();
  const UInt32 nb = b->Size();
  const Byte* pa = a->GetBuffer();
  const Byte* pb = b->GetBuffer();
  if (!b->IsString()) Obj::IllegalFunctionException(b, "GetBuffer");
  // An empty string sorts first and is settled here, so memcmp never gets the buffer pointer of an
  // empty string.
  if (na == 0) return nb == 0 ? 0 : -1;
  if (nb == 0) return 1;
  const int c = std::memcmp(pa, pb, na < nb ? na : nb);
  if (c != 0) return c < 0 ? -1 : 1;
  // "ab" against "abc" is equal over two bytes; the lengths 2 and 3 then give -1.
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// ---- iterator ----

NNTreeIterator::NNTreeIterator(Obj* root, bool name_tree) : mp_leaf_key(name_tree ? kNamesKey : kNumsKey) {
  if (!FindImpl(root, nullptr)) Clear();
}

NNTreeIterator::NNTreeIterator(Obj* root, const Byte* key, UInt32 length) : mp_leaf_key(kNamesKey) {
  Str k(key, length);
  if (!FindImpl(root, &k)) Clear();
}

NNTreeIterator::NNTreeIterator(Obj* root, Int32 key) : mp_leaf_key(kNumsKey) {
  Number k(key);
  if (!FindImpl(root, &k)) Clear();
}

// Compares addresses, not text: mp_leaf_key is only ever one of the two constants or, in a
// default-made iterator, null.
bool NNTreeIterator::IsNameTree() const noexcept { return mp_leaf_key == kNamesKey; }

void NNTreeIterator::Clear() noexcept {
  m_pos.clear();
  m_arr.clear();
  m_names.clear();
}

// Checks the keys, at the even positions, one by one, so a lookup does not need them sorted. A
// miss leaves the stack untouched, and FindImpl goes on from its own levels.
bool NNTreeIterator::SearchLeaf(Obj* arr, const Obj* key) {
  const UInt32 sz = arr->Size();
  ZEL_VERIFY_AT((sz%2)== 0, __LINE__, kSource, "FindImpl",
                "The size of Names/Nums array in the name/number tree is not an even number");
  Int32 match = -1;
  if (key) {
    const bool is_name_tree = IsNameTree();
    for (UInt32 p = 0; p < sz; p += 2) {
      Obj* name = arr->GetAt(p);
      ZEL_VERIFY_AT(is_name_tree ? name->IsString() : name->IsNumber(), __LINE__, kSource, "FindImpl",
                    "Wrong type of the the key in the name/number tree");
      if (CompareTreeKeys(key, name) == 0) {
        match = static_cast<Int32>(p);
        break;
      }
    }
  } else if (sz >= 2) {
    match = 0;
  }
  if (match < 0) return false;
  Obj* value = arr->GetAt(static_cast<UInt32>(match) + 1);
  // A key whose value is null counts as absent, and FindImpl goes on to the kids not yet tried.
  if (!value || value->IsNull()) return false;
  m_pos.push_back(match);
  m_arr.push_back(arr);
  m_names.push_back(true);
  m_entered.insert(arr->Resolve());
  return true;
}

// Depth-first search with an explicit stack. On success the stack is the path from which Next
// continues: for the pair at position 4 in the leaf of the root's second kid, the positions are 1
// and 4, the leaf flags false and true.
bool NNTreeIterator::FindImpl(Obj* root, const Obj* key) {
  std::set<const Obj*> visited;
  const bool name_tree = IsNameTree();
  // Enters one node: true when it holds the pair; otherwise a node with
  // kids leaves its "Kids" level on the stack to be tried one by one.
  auto enter = [&](Obj* node) -> bool {
    if (!IsValidDict(node)) return false;
    if (!visited.insert(node->Resolve()).second) return false;
    if (key && !WithinLimits(node, key, name_tree)) return false;
    Obj* kids = KidsOf(node);
    if (!kids) {
      Obj* leaf = LeafArrayOf(node, mp_leaf_key);
      return leaf && SearchLeaf(leaf, key);
    }
    // Starts before the first kid, as the loop below adds 1 before it reads.
    m_pos.push_back(-1);
    m_arr.push_back(kids);
    m_names.push_back(false);
    m_entered.insert(kids->Resolve());
    return false;
  };
  if (!root) return false;
  if (enter(root)) return true;
  while (!m_arr.empty()) {
    Obj* kids = m_arr.back();
    const Int32 next = m_pos.back() + 1;
    if (next >= static_cast<Int32>(kids->Size())) {
      m_pos.pop_back();
      m_arr.pop_back();
      m_names.pop_back();
      continue;
    }
    // Stored before enter runs, because enter may push a level and the back would then be another
    // one.
    m_pos.back() = next;
    if (enter(kids->GetAt(static_cast<UInt32>(next)))) return true;
  }
  return false;
}

bool NNTreeIterator::operator==(const NNTreeIterator& other) const {
  if (m_arr.empty() && other.m_arr.empty()) return true;
  return m_arr == other.m_arr && m_pos == other.m_pos;
}

void NNTreeIterator::CheckValid(const char* function) const {
  ZEL_VERIFY_AT(!m_pos.empty() && !m_names.empty() && !m_arr.empty() && m_pos.size() == m_names.size() &&
                    m_pos.size() == m_arr.size(),
                __LINE__, kSource, function, "Dereferencing NULL Name/NumberTreeIterator");
  ZEL_VERIFY_AT(m_names.back(), __LINE__, kSource, function, "Name/NumberTreeIterator is corrupt");
  Obj* names_arr = m_arr.back();
  // Uses the array's present size: position 2 passes with 4 elements, since 3 < 4, but not with 2.
  ZEL_VERIFY_AT(m_pos.back()+1<int(names_arr->Size()), __LINE__, kSource, function,
                "Name/NumberTreeIterator is corrupt");
}

Obj* NNTreeIterator::Key() const {
  CheckValid("Key");
  return m_arr.back()->GetAt(static_cast<UInt32>(m_pos.back()));
}

Obj* NNTreeIterator::Value() const {
  CheckValid("Value");
  return m_arr.back()->GetAt(static_cast<UInt32>(m_pos.back()) + 1);
}

// Does nothing at the end. Unlike a search, it reads no limits and does not skip pairs whose value
// is null.
void NNTreeIterator::Next() {
  if (m_pos.empty() || m_arr.empty() || m_names.empty()) return;
  for (;;) {
    // Climb while the current level has nothing left.
    Int32 step = m_names.back() ? 2 : 1;
    // At position 4 of a 6-element leaf, 4 + 2 reaches the size and the level is dropped; at
    // position 1 of 3 kids, 1 + 1 does not, and the walk moves to kid 2.
    while (m_pos.back() + step >= static_cast<Int32>(m_arr.back()->Size())) {
      if (m_pos.size() == 1) {
        Clear();
        return;
      }
      m_pos.pop_back();
      m_arr.pop_back();
      m_names.pop_back();
      step = m_names.back() ? 2 : 1;
    }
    m_pos.back() += step;
    if (m_names.back()) return;
    // Descend to the first pair below the kid at the new position.
    for (;;) {
      Obj* kid = m_arr.back()->GetAt(static_cast<UInt32>(m_pos.back()));
      if (!IsValidDict(kid)) break;
      Obj* kids = kid->FindObj(Name("Kids"));
      const bool leaf = kids == nullptr;
      Obj* arr = leaf ? kid->Get(Name(mp_leaf_key))->second : kids;
      // A kid whose array is no array, or was entered before, is passed over.
      if (!arr || !arr->IsArray() || !m_entered.insert(arr->Resolve()).second) break;
      m_pos.push_back(0);
      m_arr.push_back(arr);
      m_names.push_back(leaf);
      // An empty array (or a leaf without a whole pair) is climbed out of.
      if (arr->Size() < (leaf ? 2u : 1u)) break;
      if (leaf) return;
    }
  }
}

// ---- insertion ----

namespace {

// Owns a direct value until the tree has taken it over.
class ValueGuard {
 public:
  // An indirect value is not held, so an exception leaves it alone; a direct one is deleted unless
  // Release was called.
  explicit ValueGuard(Obj* value) : mp_value(value && !value->IsIndirect() ? value : nullptr) {}
  ~ValueGuard() { DeleteObj(mp_value); }
  // Must come before the call that hands the value to an array; otherwise the destructor would
  // delete an object the tree holds.
  void Release() noexcept { mp_value = nullptr; }

 private:
  Obj* mp_value;
};

// Carries out one insertion. It borrows the key, which must live until Run returns. PutNode
// records the way down and RebalanceTree climbs back along it.
class TreeInserter {
 public:
  TreeInserter(Obj* root, const Obj* key, Obj* value, const char* leaf_key)
      : mp_root(root), mp_key(key), mp_value(value), mp_leaf_key(leaf_key), m_guard(value) {}

  void Run();

 private:
  SDFDoc& Doc() const {
    SDFDoc* doc = mp_root->GetDoc();
    ZEL_VERIFY(doc, "A name or number tree needs a document for its new nodes");
    return *doc;
  }
  Obj* Limits(Obj* node) const { return node->Get(Name("Limits"))->second; }
  Obj* KeyCopy() const { return mp_key->Clone(); }
  Obj* PutNode(Obj* node);
  void WidenLimits(Obj* node);
  void InsertSorted(Obj* arr);
  Obj* CreateFirstLeaf(Obj* kids);
  void RebalanceTree(Obj* leaf);
  Obj* ParentArrayInsert(Obj* parent, UInt32 pos, Obj* node);
  void SplitRootKids(Obj* sibling);
  void SetLimits(Obj* node, const Obj* low, const Obj* high) const;

  Obj* mp_root;
  const Obj* mp_key;
  Obj* mp_value;
  const char* mp_leaf_key;
  ValueGuard m_guard;
  // Parallel to m_positions: the node at each level passed and the index of the kid taken there.
  // Empty when the root itself is the leaf.
  std::vector<Obj*> m_parents;
  std::vector<UInt32> m_positions;
};

void TreeInserter::SetLimits(Obj* node, const Obj* low, const Obj* high) const {
  ObjPtr lo(low->Clone());
  ObjPtr hi(high->Clone());
  auto* arr = new Array(2);
  node->Put(Name("Limits"), arr);
  arr->PushBack(std::move(lo));
  arr->PushBack(std::move(hi));
}

void TreeInserter::Run() {
  Obj* leaf = nullptr;
  if (!mp_root->FindObj(Name("Kids")) && !mp_root->FindObj(Name(mp_leaf_key))) {
    auto* arr = new Array(2);
    mp_root->Put(Name(mp_leaf_key), arr);
    arr->PushBack(KeyCopy());
    m_guard.Release();
    arr->PushBack(mp_value);
    return;
  }
  leaf = PutNode(mp_root);
  // 40 elements are 20 pairs, so the 21st pair brings 42 and causes a split. Replacing a value
  // leaves the size as it was.
  if (leaf->FindObj(Name(mp_leaf_key))->Size() > 40) RebalanceTree(leaf);
}

Obj* TreeInserter::PutNode(Obj* node) {
  std::set<const Obj*> visited;
  for (;;) {
    ZEL_VERIFY_AT(visited.insert(node->Resolve()).second, __LINE__, kSource, "PutNode",
                  "The kids of the name/number tree form a cycle");
    Obj* kids = node->FindObj(Name("Kids"));
    if (!kids) {
      Obj* arr = node->Get(Name(mp_leaf_key))->second;
      const UInt32 sz = arr->Size();
      ZEL_VERIFY_AT((sz%2)== 0, __LINE__, kSource, "PutNode",
                    "The size of Names/Nums array in the name/number tree is not an even number");
      if (node->FindObj(Name("Limits"))) WidenLimits(node);
      InsertSorted(arr);
      return node;
    }
    if (kids->Size() == 0) return CreateFirstLeaf(kids);
    const UInt32 n = kids->Size();
    // Takes the first kid whose upper limit is not below the key, else the last. With upper limits
    // 10, 20 and 30, key 15 goes to kid 1 and key 35 to kid 2, which is then widened to 35.
    UInt32 chosen = n - 1;
    for (UInt32 i = 0; i < n; ++i) {
      if (CompareTreeKeys(Limits(kids->GetAt(i))->GetAt(1), mp_key) >= 0) {
        chosen = i;
        break;
      }
    }
    Obj* kid = kids->GetAt(chosen);
    WidenLimits(kid);
    m_parents.push_back(node);
    m_positions.push_back(chosen);
    node = kid;
  }
}

// For key 3, limits 5 to 20 become 3 to 20. Without this, WithinLimits would prune the node and
// the new pair would not be found.
void TreeInserter::WidenLimits(Obj* node) {
  Obj* limits = Limits(node);
  if (CompareTreeKeys(mp_key, limits->GetAt(0)) < 0) {
    limits->Replace(0, KeyCopy());
  } else if (CompareTreeKeys(limits->GetAt(1), mp_key) < 0) {
    limits->Replace(1, KeyCopy());
  }
}

// Relies on sorted keys. The value goes in first, then the key at the same index: key 2 with value
// v turns [1, a, 3, b] into [1, a, v, 3, b], then [1, a, 2, v, 3, b].
void TreeInserter::InsertSorted(Obj* arr) {
  const UInt32 sz = arr->Size();
  for (UInt32 i = 0; i < sz; i += 2) {
    const int c = CompareTreeKeys(mp_key, arr->GetAt(i));
    if (c < 0) {
      m_guard.Release();
      arr->Insert(i, mp_value);
      arr->Insert(i, KeyCopy());
      return;
    }
    if (c == 0) {
      m_guard.Release();
      arr->Replace(i + 1, mp_value);
      return;
    }
  }
  arr->PushBack(KeyCopy());
  m_guard.Release();
  arr->PushBack(mp_value);
}

// Serves a node whose kids array is empty. That node is not noted in m_parents; the new leaf has 2
// elements, so Run does not split it.
Obj* TreeInserter::CreateFirstLeaf(Obj* kids) {
  SDFDoc& doc = Doc();
  Indirect* leaf = doc.CreateIndirectDict();
  SetLimits(leaf, mp_key, mp_key);
  Indirect* arr = doc.CreateIndirectArray();
  leaf->Put(Name(mp_leaf_key), arr);
  arr->PushBack(KeyCopy());
  m_guard.Release();
  arr->PushBack(mp_value);
  kids->PushBack(leaf);
  return leaf;
}

void TreeInserter::RebalanceTree(Obj* leaf) {
  SDFDoc& doc = Doc();
  Obj* names = leaf->FindObj(Name(mp_leaf_key));
  const UInt32 n = names->Size();
  const UInt32 arr1_sz = 20;
  // With 42 elements, 20 stay (10 pairs) and 22 move (11 pairs).
  const UInt32 new_names_sz = n - 20;
  Indirect* sibling = doc.CreateIndirectDict();
  auto* new_names = new Array(new_names_sz);
  sibling->Put(Name(mp_leaf_key), new_names);
  for (UInt32 i = 0; i < new_names_sz / 2; ++i) {
    // Erasing twice at 20 slides the next pair into place, so the indices stay fixed.
    new_names->PushBack(names->GetAt(20)->Clone());
    new_names->PushBack(names->GetAt(21)->Clone());
    names->EraseAt(20);
    names->EraseAt(20);
  }
  ZEL_VERIFY_AT(names->Size() == arr1_sz && new_names->Size() == new_names_sz, __LINE__, kSource, "RebalanceTree",
                "An error occurred while rebalancing the name/number tree");
  // The last key sits just before the last value: with n = 42 the sibling has 22 elements and its
  // last key is at 20.
  SetLimits(sibling, new_names->GetAt(0), new_names->GetAt(n - 22));
  SetLimits(leaf, names->GetAt(0), names->GetAt(18));

  if (m_parents.empty()) {
    // The leaf is the root: push its pairs down one level so the root
    // object stays the root.
    Obj* root_names = mp_root->FindObj(Name(mp_leaf_key));
    ObjPtr names_copy(root_names->Clone());
    auto* root_kids = new Array(2);
    mp_root->Put(Name("Kids"), root_kids);
    Indirect* left = doc.CreateIndirectDict();
    root_kids->PushBack(left);
    root_kids->PushBack(sibling);
    Obj* left_names = left->Put(Name(mp_leaf_key), std::move(names_copy))->second;
    SetLimits(left, left_names->GetAt(0), left_names->GetAt(left_names->Size() - 2));
    // Drops the limits that SetLimits gave the leaf, which here is the root.
    mp_root->Erase(Name("Limits"));
    mp_root->Erase(Name(mp_leaf_key));
    return;
  }
  Obj* node = sibling;
  while (!m_parents.empty()) {
    // The new node goes right after the one it was split from. A null result means the parent had
    // room, and the climb ends.
    Obj* parent_sibling = ParentArrayInsert(m_parents.back(), m_positions.back(), node);
    if (!parent_sibling) return;
    if (m_parents.size() == 1) {
      SplitRootKids(parent_sibling);
      return;
    }
    m_parents.pop_back();
    m_positions.pop_back();
    node = parent_sibling;
  }
}

// Returns the sibling made when the parent overflowed, or null. 41 kids become 20 and 21.
Obj* TreeInserter::ParentArrayInsert(Obj* parent, UInt32 pos, Obj* node) {
  Obj* kids = parent->Get(Name("Kids"))->second;
  kids->Insert(pos + 1, node);
  const UInt32 k = kids->Size();
  if (k <= 40) return nullptr;
  SDFDoc& doc = Doc();
  const UInt32 arr1_sz = 20;
  const UInt32 new_kids_sz = k - 20;
  Indirect* sibling = doc.CreateIndirectDict();
  Indirect* new_kids = doc.CreateIndirectArray(new_kids_sz);
  sibling->Put(Name("Kids"), new_kids);
  while (kids->Size() > 20) {
    new_kids->PushBack(kids->GetAt(20));
    kids->EraseAt(20);
  }
  ZEL_VERIFY_AT(kids->Size() == arr1_sz && new_kids->Size() == new_kids_sz, __LINE__, kSource, "ParentArrayInsert",
                "An error occurred while rebalancing the name/number tree (2)");
  SetLimits(sibling, Limits(new_kids->GetAt(0))->GetAt(0), Limits(new_kids->GetAt(new_kids_sz - 1))->GetAt(1));
  if (!parent->FindObj(Name("Limits"))) {
    SetLimits(parent, Limits(kids->GetAt(0))->GetAt(0), Limits(kids->GetAt(19))->GetAt(1));
  } else {
    // The first kid stays, so the lower limit still holds and only the upper one moves down.
    Limits(parent)->Replace(1, Limits(kids->GetAt(19))->GetAt(1)->Clone());
  }
  return sibling;
}

// Adds a level: the root's kids, already cut to 20, move below a new left node, and the same root
// object is left with two kids.
void TreeInserter::SplitRootKids(Obj* sibling) {
  SDFDoc& doc = Doc();
  Obj* root_kids = mp_root->FindObj(Name("Kids"));
  Indirect* left = doc.CreateIndirectDict();
  Obj* left_kids = left->Put(Name("Kids"), root_kids->Clone())->second;
  auto* new_root_kids = new Array(2);
  mp_root->Put(Name("Kids"), new_root_kids);
  new_root_kids->PushBack(left);
  new_root_kids->PushBack(sibling);
  SetLimits(left, Limits(left_kids->GetAt(0))->GetAt(0), Limits(left_kids->GetAt(left_kids->Size() - 1))->GetAt(1));
  mp_root->Erase(Name("Limits"));
}

}  // namespace

void NameTreePut(Obj* root, const Byte* key, UInt32 length, Obj* value) {
  Str k(key, length);
  TreeInserter(root, &k, value, kNamesKey).Run();
}

void NumberTreePut(Obj* root, const Obj* key, Obj* value) { TreeInserter(root, key, value, kNumsKey).Run(); }

}  // namespace SDF
}  // namespace zel
