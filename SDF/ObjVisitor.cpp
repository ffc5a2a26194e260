#include "SDF/ObjVisitor.h"

#include <vector>

#include "SDF/Objects.h"

namespace zel {
namespace SDF {

ObjVisitor::~ObjVisitor() = default;
void ObjVisitor::VisitObj(Obj&) {}
void ObjVisitor::VisitBool(Bool& obj) { VisitObj(obj); }
void ObjVisitor::VisitNumber(Number& obj) { VisitObj(obj); }
void ObjVisitor::VisitNull(Null& obj) { VisitObj(obj); }
void ObjVisitor::VisitStr(Str& obj) { VisitObj(obj); }
void ObjVisitor::VisitName(Name& obj) { VisitObj(obj); }
void ObjVisitor::VisitArray(Array& obj) { VisitObj(obj); }
void ObjVisitor::VisitDict(Dict& obj) { VisitObj(obj); }
void ObjVisitor::VisitStream(Stream& obj) { VisitObj(obj); }
void ObjVisitor::VisitIndirect(Indirect& obj) { obj.AcceptTarget(*this); }

void ContainerVisitor::VisitContainer(Obj&) {}

void ContainerVisitor::VisitArray(Array& obj) {
  VisitContainer(obj);
  for (UInt32 i = 0; i < obj.Size(); ++i) {
    if (Obj* item = obj.GetAt(i)) item->Accept(*this);
  }
}

void ContainerVisitor::VisitDict(Dict& obj) {
  VisitContainer(obj);
  for (auto it = obj.DictBegin(); it != obj.DictEnd(); ++it) {
    it->first->Accept(*this);
    if (it->second) it->second->Accept(*this);
  }
}

void ContainerVisitor::VisitStream(Stream& obj) {
  VisitContainer(obj);
  Dict& dict = obj.GetDict();
  for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) {
    it->first->Accept(*this);
    if (it->second) it->second->Accept(*this);
  }
}

void AssocIndirectVst::Bind(Obj* root) { BindToOwner(root, mp_owner); }

namespace {
bool IsContainer(const Obj& obj) {
  const Obj::Type type = obj.GetType();
  return type == Obj::e_array || type == Obj::e_dict || type == Obj::e_stream;
}

// The objects still to visit of one walk: most trees are small, so the
// first kInline wait on the caller's frame and only a deeper or wider tree
// takes heap memory.
class WorkStack {
 public:
  static constexpr std::size_t kInline = 48;
  bool Empty() const noexcept { return m_size == 0; }
  // Throws std::bad_alloc only when the heap part cannot grow.
  void Push(Obj* obj) {
    if (m_size < kInline) {
      m_inline[m_size++] = obj;
      return;
    }
    PushMore(obj);
  }
  Obj* Pop() noexcept {
    --m_size;
    if (m_size < kInline) return m_inline[m_size];
    Obj* obj = m_more.back();
    m_more.pop_back();
    return obj;
  }

 private:
  [[gnu::noinline]] void PushMore(Obj* obj) {
    m_more.push_back(obj);
    ++m_size;
  }

  Obj* m_inline[kInline];
  std::vector<Obj*> m_more;
  std::size_t m_size = 0;
};
}  // namespace

namespace {
// Links a member to its owner at once when it is a scalar, else queues it.
// References and the document's shared objects keep their own state.
void BindChild(Obj* member, Obj* owner, WorkStack& work) {
  if (!member || member->IsIndirect() || member->IsShared()) return;
  if (!IsContainer(*member)) {
    member->SetRefLink(owner);
    return;
  }
  work.Push(member);
}
}  // namespace

void BindToOwner(Obj* root, Obj* owner) {
  if (!root || root->IsIndirect() || root->IsShared()) return;
  // Most values bound are numbers, names and strings: no walk for them.
  if (!IsContainer(*root)) {
    root->SetRefLink(owner);
    return;
  }
  WorkStack work;
  work.Push(root);
  while (!work.Empty()) {
    Obj* obj = work.Pop();
    // References and the document's shared objects keep their own state.
    if (obj->IsIndirect() || obj->IsShared()) continue;
    obj->SetRefLink(owner);
    switch (obj->GetType()) {
      case Obj::e_array:
        for (Obj* item : static_cast<Array*>(obj)->Items()) BindChild(item, owner, work);
        break;
      case Obj::e_dict:
        for (const auto& [key, value] : static_cast<Dict*>(obj)->Entries()) {
          // Keys are the dictionary's own names, never references or shared.
          key->SetRefLink(owner);
          BindChild(value, owner, work);
        }
        break;
      case Obj::e_stream:
        work.Push(&static_cast<Stream*>(obj)->GetDict());
        break;
      default:
        break;
    }
  }
}

namespace {
// Queues a member that the container owns; shared members are detached.
void ReleaseMember(Obj* member, WorkStack& work) noexcept {
  if (!member || member->IsIndirect()) return;
  if (member->IsShared()) {
    member->SetRefLink(nullptr);
    return;
  }
  try {
    work.Push(member);
  } catch (...) {
    // Out of memory while queueing: free this subtree the plain way.
    delete member;
  }
}

// The same for a member of a container being emptied: a scalar member goes
// at once, without a trip through the queue (most members are numbers,
// names and strings).
void ReleaseChild(Obj* member, WorkStack& work) noexcept {
  if (!member || member->IsIndirect()) return;
  if (member->IsShared()) {
    member->SetRefLink(nullptr);
    return;
  }
  if (!IsContainer(*member)) {
    delete member;
    return;
  }
  try {
    work.Push(member);
  } catch (...) {
    delete member;
  }
}
}  // namespace

void DestroyTree(Obj* root) noexcept {
  if (!root) return;
  // A lone value that is neither a reference nor shared has no members to
  // queue: it goes at once.
  if (!root->IsIndirect() && !root->IsShared() && !IsContainer(*root)) {
    delete root;
    return;
  }
  WorkStack work;
  ReleaseMember(root, work);
  if (root->IsIndirect()) {
    delete root;
    return;
  }
  while (!work.Empty()) {
    Obj* obj = work.Pop();
    // Empty each container before deleting it, so its destructor has no
    // members left to walk.
    if (!obj->IsIndirect()) {
      switch (obj->GetType()) {
        case Obj::e_array: {
          auto& items = static_cast<Array*>(obj)->m_items;
          for (Obj* item : items) ReleaseChild(item, work);
          items.clear();
          break;
        }
        case Obj::e_dict: {
          auto& map = static_cast<Dict*>(obj)->m_map;
          for (auto& [key, value] : map) {
            // Keys are the dictionary's own names: nothing else holds them.
            delete key;
            ReleaseChild(value, work);
          }
          map.clear();
          break;
        }
        case Obj::e_stream: {
          auto* stream = static_cast<Stream*>(obj);
          ReleaseMember(stream->mp_dict, work);
          stream->mp_dict = nullptr;
          break;
        }
        default:
          break;
      }
    }
    delete obj;
  }
}

}  // namespace SDF
}  // namespace zel
