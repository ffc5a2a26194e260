/*
 * Keeps the children of a content node as a singly linked chain with first and last pointers, and
 * edits, counts, walks, copies, serializes and destroys that chain. Edits unlink or link elements
 * first, tell the owner document about unlinked ones, and end in ReportChange, which bumps the
 * owner's change counter. Elements are freed through DestroyElement, which hands them to the
 * owner's ReleaseElement; an element should be out of its chain by then, or ReleaseElement unlinks
 * it itself. Two thread-local values are shared between calls: the depth count of the guarded
 * recursive walks, and the work list that lets a deep subtree be destroyed in a loop.
 */
#include "Layout/FlowDocument/ContentNode.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/IndirectContentStream.h"

namespace zel {
namespace Layout {

namespace {

constexpr const char* kSource = "Layout/FlowDocument/ContentNode";

// One count serves the guarded walks together, so a walk started from inside another on the same
// thread adds to the same depth.
thread_local UInt32 t_nesting = 0;

// The elements waiting to be destroyed by the destruction loop running on
// this thread, last to be destroyed first; null when none runs.
thread_local std::vector<iContentElement*>* t_pending = nullptr;

// Positions travel in the same pointer argument as sibling references. In mode kInsertAtPosition
// the pointer is a number in disguise and must not be dereferenced; CopyChildrenInto passes
// PositionRef(-1) this way to mean the end.
Int32 PositionOf(const void* reference) noexcept {
  return static_cast<Int32>(reinterpret_cast<std::intptr_t>(reference));
}

bool NotOwned(const iContentElement* e) noexcept { return (e->Flags() & ElementFlags::kNotOwned) != 0; }

}  // namespace

NestingGuard::NestingGuard(const char* function) {
  // The test comes before the increment: when a constructor throws, its destructor does not run,
  // so a count raised earlier would stay raised on this thread. With a bound of 512, the 512th
  // nested guard succeeds and the 513th throws.
  if (t_nesting >= kMaxNesting)
    throw LayoutException("(depth < kMaxNesting)", __LINE__, kSource, function,
                          "the element tree is nested deeper than the walks allow");
  ++t_nesting;
}

NestingGuard::~NestingGuard() { --t_nesting; }

bool NestingGuard::AtLimit() noexcept { return t_nesting >= kMaxNesting; }

// ---------------------------------------------------------------------------
// Borders

iElementBorders::~iElementBorders() = default;

void iElementBorders::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  if (const iBoxBorder* border = ConstBorder()) border->Serialize(serializer, flags);
}

OptionalElementBorders::~OptionalElementBorders() = default;

iElementBorders& OptionalElementBorders::SetBorder(const iBoxBorder* source) {
  if (source != nullptr) EditBorder(source);
  return *this;
}

// The returned border belongs to this object and lives until DestroyBorder. Passing the own border
// as `source` is allowed and copies nothing.
iBoxBorder& OptionalElementBorders::EditBorder(const iBoxBorder* source) {
  if (m_border == nullptr) m_border = NewBoxBorder(Allocator());
  if (source != nullptr && source != m_border) m_border->CopyFrom(*source);
  return *m_border;
}

// Must run while the class that implements Allocator() is still alive, which is why
// ~iContentNodeBase calls it instead of ~OptionalElementBorders: by then the override would be
// gone.
void OptionalElementBorders::DestroyBorder() noexcept {
  if (m_border == nullptr) return;
  DeleteBoxBorder(m_border, Allocator());
  m_border = nullptr;
}

ElementStructureProps::~ElementStructureProps() = default;

// Answers false for a key other than Id and Alias and leaves the record unchanged.
bool ElementStructureProps::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  if (key == Key::Id) {
    m_id = value.AsInt32();
    return true;
  }
  if (key == Key::Alias) {
    m_alias = value.AsText();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Node part

iContentNodeBase::iContentNodeBase(iContentNodeBase* container) : m_owner(container->Owner()) {
  // The new node gets a style of its own rather than the container's handle, because each node
  // releases its handle in its destructor and a shared one would be released twice. When the
  // container has no own style the handle stays empty, and ChildParagraphStyle falls back to the
  // manager's default.
  const StyleHandle& own = container->m_child_paragraph_style;
  if (!own.IsEmpty()) {
    if (const iParagraphStyle* style = own.manager->GetParagraphStyle(own.index))
      m_child_paragraph_style = own.manager->CreateParagraphStyleFrom(*style);
  }
}

iContentNodeBase::~iContentNodeBase() {
  // Children go first, while the owner pointer and the border and style members are still intact.
  DestroyChildren();
  if (m_owner != nullptr) m_owner->BumpChangeCounter();
  DestroyBorder();
  if (!m_child_paragraph_style.IsEmpty())
    m_child_paragraph_style.manager->ReleaseParagraphStyle(m_child_paragraph_style.index);
  delete m_structure_props;
}

// Being noexcept, this ends the program if ReleaseElement throws, so destructors can call it
// without an exception escaping halfway through a teardown.
void iContentNodeBase::DestroyElement(iResourceProvider& owner, iContentElement* element) noexcept {
  owner.ReleaseElement(element);
}

void iResourceProvider::ReleaseElement(iContentElement* element) {
  if (element == nullptr) return;
  // Content nodes are left out because ~iContentNode sends the same notice; sending it here too
  // would announce them twice.
  if (!IsOfKind(element->TypeMask(), TypeMask::kContentNode)) NotifyElementDestroyed(element);
  // Still in a parent's chain (a caller releasing it directly): it leaves
  // the chain first, so that the parent never reaches freed memory.
  // An element nodes unlinked has no successor and is not the last child;
  // MoveChild leaves an element that is no child alone.
  iContentNodeBase* parent = element->Parent();
  // With no new parent, MoveChild just unlinks the element and tells the owner; it does not free
  // it.
  if (parent != nullptr && (element->NextElement() != nullptr || parent->ConstLastChild() == element))
    parent->MoveChild(element, nullptr, kInsertAtPosition, nullptr);
  // Read before the destructor runs, since the element's fields are gone afterwards. The element
  // part need not sit at the start of its block (a content node has another base before it), so
  // freeing the element pointer itself could pass the allocator a wrong address.
  void* start = element->AllocationStart();
  element->~iContentElement();
  GetAllocator().Free(start);
}

void iContentNodeBase::DestroyChildren() noexcept {
  iContentElement* first = m_first;
  // Cleared before a child is released, so that ReleaseElement does not find the child as this
  // node's last one and try to unlink it.
  m_first = m_last = nullptr;
  if (first == nullptr) return;
  // A loop already runs on this thread: hand the chain to it, first child
  // on top, so the subtree goes in document order without recursion.
  auto push_chain = [](std::vector<iContentElement*>& pending, iContentElement* e) {
    const size_t mark = pending.size();
    for (; e != nullptr; e = e->Next()) pending.push_back(e);
    // Reverses just the part added now. A chain A, B, C is pushed in that order and becomes C, B,
    // A, so pop_back yields A first. If A is a node with children a1 and a2, its destructor puts
    // them on top, and the order of destruction is A, a1, a2, B, C.
    for (size_t i = mark, j = pending.size(); i + 1 < j; ++i, --j) std::swap(pending[i], pending[j - 1]);
  };
  // Reached when a node is destroyed by the loop below. It queues its children and returns, so
  // call depth does not grow with the depth of the tree. The node's memory is freed before its
  // children are, hence the cleared parent links.
  if (t_pending != nullptr) {
    // This node is going: its children must not reach it any more.
    for (iContentElement* e = first; e != nullptr; e = e->Next()) e->SetParent(nullptr);
    push_chain(*t_pending, first);
    return;
  }
  std::vector<iContentElement*> pending;
  t_pending = &pending;
  push_chain(pending, first);
  while (!pending.empty()) {
    iContentElement* e = pending.back();
    pending.pop_back();
    // Without a successor, and with the parent's last pointer already null, the element looks
    // unlinked to ReleaseElement, which then goes straight to freeing it.
    e->SetNext(nullptr);
    DestroyElement(*m_owner, e);
  }
  // The list is a local variable, so the pointer must be reset before it goes out of scope; a
  // later teardown on this thread then starts a loop of its own.
  t_pending = nullptr;
}

void iContentNodeBase::AppendChild(iContentElement* child) {
  if (child == nullptr) return;
  if (m_last != nullptr) {
    m_last->InsertAfter(child);
  } else {
    child->SetNext(nullptr);
    m_first = child;
  }
  m_last = child;
  ReportChange();
}

iStyleManager* iContentNodeBase::StyleManager() { return m_owner != nullptr ? m_owner->GetStyleManager() : nullptr; }
iStyleManager* iContentNodeBase::StyleManager() const {
  return m_owner != nullptr ? m_owner->GetStyleManager() : nullptr;
}

const iParagraphStyle* iContentNodeBase::ChildParagraphStyle() const {
  if (!m_child_paragraph_style.IsEmpty())
    return m_child_paragraph_style.manager->GetParagraphStyle(m_child_paragraph_style.index);
  iStyleManager* manager = StyleManager();
  return manager != nullptr ? &manager->GetDefaultParagraphStyle() : nullptr;
}

// Creates the own style on first use. Without a style manager the returned handle is empty, so
// callers must test it.
StyleHandle iContentNodeBase::EditChildParagraphStyle() {
  if (m_child_paragraph_style.IsEmpty()) {
    if (iStyleManager* manager = StyleManager()) m_child_paragraph_style = manager->CreateParagraphStyle();
  }
  return m_child_paragraph_style;
}

std::vector<ElementStructureProps>& iContentNodeBase::EditStructureProps() {
  if (m_structure_props == nullptr) m_structure_props = new std::vector<ElementStructureProps>();
  return *m_structure_props;
}

// `previous` must be the true predecessor, or null for the first child; it is not checked here.
// RemoveChild looks it up, while MergeWithNext already knows it.
void iContentNodeBase::RemoveAfter(iContentElement* child, iContentElement* previous) {
  if (child == nullptr) return;
  iContentElement* next = child->Next();
  if (previous != nullptr) previous->SetNext(next);
  if (m_first == child) m_first = next;
  if (m_last == child) m_last = previous;
  // Clearing the link, after the last pointer has moved back, keeps ReleaseElement from unlinking
  // the child a second time.
  child->SetNext(nullptr);
  m_owner->NotifyElementUnlinked(child);
  if (NotOwned(child)) {
    child->SetParent(nullptr);
  } else {
    DestroyElement(*m_owner, child);
  }
  ReportChange();
}

void iContentNodeBase::RemoveChild(iContentElement* child) {
  if (child == nullptr || m_first == nullptr) return;
  iContentElement* previous = PreviousSibling(child);
  // An element that is not a child is left alone.
  if (previous == nullptr && m_first != child) return;
  RemoveAfter(child, previous);
}

// The child leaves its chain before the target position is worked out, which matters when moving
// within one node: in A, B, C, moving A to position 1 counts on B, C and gives B, A, C. With a
// null `new_parent` the child is unlinked and stays allocated, so the caller has to take care of
// it.
void iContentNodeBase::MoveChild(iContentElement* child, iContentNode* new_parent, Int32 mode, const void* reference) {
  if (child == nullptr || m_first == nullptr) return;
  iContentElement* previous = PreviousSibling(child);
  if (previous == nullptr && m_first != child) return;
  iContentElement* next = child->Next();
  if (previous != nullptr) previous->SetNext(next);
  if (m_first == child) m_first = next;
  if (m_last == child) m_last = previous;
  child->SetNext(nullptr);
  m_owner->NotifyElementUnlinked(child);
  if (NotOwned(child)) child->SetParent(nullptr);
  if (new_parent == nullptr) {
    ReportChange();
    return;
  }
  // Set here because InsertAt at position 0 and AppendChild on an empty chain link the child
  // without touching its parent.
  child->SetParent(new_parent);
  new_parent->InsertChild(child, mode, reference);
}

// Answers 0 for the first child and also for an element not found, so 0 does not prove membership.
// Suppressed siblings are skipped unless `count_all` is set: in A, B, C with B suppressed, C has
// index 1, or 2 when counting all.
Int32 iContentNodeBase::IndexOf(const iContentElement* child, bool count_all, iPaginationContext* context) const {
  if (m_first == nullptr || m_first == child) return 0;
  Int32 index = 0;
  for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement()) {
    if (e == child) return index;
    if (count_all || !e->IsSuppressed(context)) ++index;
  }
  return 0;
}

Int32 iContentNodeBase::ChildCount(bool count_all, iPaginationContext* context) const {
  Int32 count = 0;
  for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement())
    if (count_all || !e->IsSuppressed(context)) ++count;
  return count;
}

Int32 iContentNodeBase::CountVisibleChildren() const { return ChildCount(false, nullptr); }

Int32 iContentNodeBase::IndexForPosition(Int32 mode, const void* reference, bool count_all,
                                         iPaginationContext* context) const {
  const auto* ref = static_cast<const iContentElement*>(reference);
  switch (mode) {
    case kInsertBefore:
      return IndexOf(ref, count_all, context);
    case kInsertAfter:
      if (ref == nullptr) return 0;
      // A suppressed reference takes up no index of its own, so the place after it has the same
      // index as the reference.
      return IndexOf(ref, count_all, context) + ((count_all || !ref->IsSuppressed(context)) ? 1 : 0);
    case kInsertAtPosition: {
      const Int32 position = PositionOf(reference);
      if (position >= 0) return position;
      // Negative positions count from the end, with -1 as the place after the last child: for
      // three children, -1 gives 3 and -2 gives 2.
      return ChildCount(count_all, context) + position + 1;
    }
    default:
      return 0;
  }
}

// Both sibling modes are reduced to inserting after an anchor, since the chain links forward only.
// An unknown mode inserts nothing and answers null, leaving the child with the caller.
iContentElement* iContentNodeBase::InsertChild(iContentElement* child, Int32 mode, const void* reference) {
  if (mode == kInsertAtPosition) return InsertAt(child, PositionOf(reference));
  if (mode != kInsertBefore && mode != kInsertAfter) return nullptr;
  const auto* ref = static_cast<const iContentElement*>(reference);
  iContentElement* anchor = mode == kInsertBefore ? PreviousSibling(ref) : const_cast<iContentElement*>(ref);
  // No anchor means the child goes to the front: the reference was the first child, was null, or,
  // in mode kInsertBefore, was not found.
  if (anchor == nullptr) return InsertAt(child, 0);
  anchor->InsertAfter(child);
  if (anchor == m_last) m_last = child;
  ReportChange();
  return child;
}

iContentElement* iContentNodeBase::InsertAt(iContentElement* child, Int32 position) {
  if (position == -1) {
    AppendChild(child);
    return child;
  }
  if (position < 0) {
    // With three children, none suppressed, -2 gives 3 - 2 + 1 = 2, so the new child lands before
    // the third. A position that reaches past the front, such as -6, gives -2 and is clamped to 0.
    const Int64 from_end = Int64{CountVisibleChildren()} + position + 1;
    position = from_end < 0 ? 0 : static_cast<Int32>(from_end);
  }
  if (position == 0) {
    child->SetNext(m_first);
    m_first = child;
    if (m_last == nullptr) m_last = child;
  } else {
    iContentElement* previous = m_first;
    // Stops at the child that will precede the new one: position 2 takes one step, to the second
    // child.
    for (Int32 i = 1; i < position && previous != nullptr; ++i) previous = previous->Next();
    // Past the end: appended.
    if (previous == nullptr) previous = m_last;
    previous->InsertAfter(child);
    if (previous == m_last) m_last = child;
  }
  ReportChange();
  return child;
}

iContentElement* iContentNodeBase::PreviousSibling(const iContentElement* child) const {
  // The null test matters: the last child's successor is null, so a null `child` would otherwise
  // match it and answer the last child.
  if (child == nullptr || m_first == child) return nullptr;
  for (iContentElement* e = m_first; e != nullptr; e = e->Next())
    if (e->NextElement() == child) return e;
  return nullptr;
}

void iContentNodeBase::WrapChildrenIn(iContentNode* node) {
  iContentElement* chain = m_first;
  iContentElement* element = node;
  element->SetNext(nullptr);
  m_first = m_last = element;
  while (chain != nullptr) {
    // Read before AppendChild, which relinks the element and would lose the rest of the old chain.
    iContentElement* next = chain->Next();
    node->AppendChild(chain);
    chain = next;
  }
  ReportChange();
}

bool iContentNodeBase::HasVisibleChild(bool count_all, iPaginationContext* context) const {
  if (m_first == nullptr) return false;
  if (count_all) return true;
  for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement())
    if (!e->IsSuppressed(context)) return true;
  return false;
}

iContentElement* iContentNodeBase::ChildAt(Int32 mode, const void* reference) {
  const auto* ref = static_cast<const iContentElement*>(reference);
  if (mode == kInsertAtPosition) {
    const Int32 position = PositionOf(reference);
    iContentElement* e = m_first;
    // Unlike InsertAt, a negative position does not count from the end; the loop does not run and
    // the first child is the answer. A position past the end gives null.
    for (Int32 i = 0; i < position && e != nullptr; ++i) e = e->Next();
    return e;
  }
  if (mode == kInsertAfter) return ref != nullptr ? const_cast<iContentElement*>(ref)->Next() : nullptr;
  return PreviousSibling(ref);
}

iMutableElement* iContentNodeBase::MutableFirstChild(iPaginationContext* context) {
  return m_first != nullptr ? m_first->CreateMutable(nullptr, context) : nullptr;
}

void iContentNodeBase::Dump(iTreeSerializer& serializer) const {
  NestingGuard guard("Dump");
  const StringRef type = TypeName();
  // A node without a type name adds no object of its own; its children appear directly at the
  // level of the enclosing node.
  if (type.size() == 0) {
    for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement()) e->Dump(serializer);
    return;
  }
  serializer.StartObject(StringRef());
  serializer.PutText("Type", type);
  const StringRef id = StructureId();
  if (id.size() != 0) serializer.PutText("StructureID", id);
  serializer.StartArray("Children");
  for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement()) e->Dump(serializer);
  serializer.EndArray();
  serializer.EndObject();
}

void iContentNodeBase::CopyChildrenInto(iContentNode* target, UInt32 copy_flags) const {
  // Copying a nested node can come back here through FinishCopy and CopyNodeProperties, so the
  // guard bounds that recursion.
  NestingGuard guard("CopyChildrenInto");
  for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement()) {
    if ((copy_flags & CopyFlags::kNoText) != 0 && IsOfKind(e->TypeMask(), TypeMask::kTextRun)) continue;
    e->CopyInto(target, copy_flags, kInsertAtPosition, PositionRef(-1));
  }
}

void iContentNodeBase::ReportChange() {
  if (m_owner != nullptr) m_owner->BumpChangeCounter();
}

void iContentNodeBase::ClearChildren() {
  // A mutable node does not own its children, so it drops the chain without touching the elements.
  if (OwnsChildren()) {
    iContentElement* e = m_first;
    m_first = m_last = nullptr;
    while (e != nullptr) {
      iContentElement* next = e->Next();
      e->SetNext(nullptr);
      if (NotOwned(e)) {
        // Not ours to free: it only leaves the node.
        e->SetParent(nullptr);
        m_owner->NotifyElementUnlinked(e);
      } else {
        DestroyElement(*m_owner, e);
      }
      e = next;
    }
  }
  m_first = m_last = nullptr;
  ReportChange();
}

// Does not unlink the child itself; if it is still in a chain, ReleaseElement takes it out before
// freeing it.
void iContentNodeBase::DestroyChild(iContentElement* child) {
  if (child != nullptr && !NotOwned(child)) DestroyElement(*m_owner, child);
}

void iContentNodeBase::SerializeNode(iTreeSerializer& serializer, UInt32 flags) const {
  NestingGuard guard("Serialize");
  if ((flags & SerializeFlags::kNoBorders) == 0) {
    if (const iBoxBorder* border = ConstBorder()) {
      serializer.BeginNode("Borders", static_cast<Int32>(Key::Borders));
      border->Serialize(serializer, flags);
      serializer.EndNode();
    } else if ((flags & SerializeFlags::kDefaults) != 0) {
      serializer.PutNull(static_cast<Int32>(Key::Borders));
    }
  }
  if (m_structure_props != nullptr) {
    serializer.BeginNode("StructPropArray", "NestedStructProps");
    serializer.StartArray("NestedStructProps");
    for (const ElementStructureProps& p : *m_structure_props) {
      serializer.StartObject(StringRef());
      serializer.PutUInt32(static_cast<Int32>(Key::Id), static_cast<UInt32>(p.m_id));
      if (p.m_alias.Length() != 0) serializer.PutText(static_cast<Int32>(Key::Alias), p.m_alias.View());
      serializer.EndObject();
    }
    serializer.EndArray();
    serializer.EndNode();
  }
  if ((flags & SerializeFlags::kNoChildren) == 0 && (m_first != nullptr || (flags & SerializeFlags::kDefaults) != 0)) {
    serializer.StartArray(static_cast<Int32>(Key::Children));
    for (const iContentElement* e = m_first; e != nullptr; e = e->NextElement()) {
      serializer.StartObject(StringRef());
      // The caller's flags shape this node alone: children are written with flags 0, so leaving
      // out borders here does not leave them out below.
      e->SerializeWithType(serializer, 0);
      serializer.EndObject();
    }
    serializer.EndArray();
  }
}

// ---------------------------------------------------------------------------
// The node as an element

iSplitObserver::~iSplitObserver() = default;

const iContentElement* iContentNode::ChildIterator::operator->() const {
  // The dereference and increment operators go through this one, so they throw at the end of the
  // chain as well.
  if (m_current == nullptr) throw LayoutAssertException("(m_current)", __LINE__, kSource, "operator->", "m_current");
  return m_current;
}

// Runs before the base destructors, so the listener still sees the node with its children in
// place.
iContentNode::~iContentNode() {
  if (Owner() != nullptr) Owner()->NotifyElementDestroyed(this);
}

bool iContentNode::CheckElement(ValidationMessages* errors) const {
  // Tested before the guard is made, so that a tree that is too deep yields a message and false
  // instead of an exception.
  if (NestingGuard::AtLimit()) {
    if (errors != nullptr) errors->Add("the element tree is nested too deeply");
    return false;
  }
  NestingGuard guard("CheckElement");
  bool ok = true;
  for (ChildIterator child(*this); !child.AtEnd(); ++child)
    if (!child->CheckElement(errors)) ok = false;
  return ok;
}

// Exchanges the child chains and the whole flags words, then repoints the parent links on both
// sides. Borders, child paragraph styles and structure properties stay where they are.
void iContentNode::SwapContents(iContentNode* other) {
  iContentElement* first = m_first;
  iContentElement* last = m_last;
  m_first = other->m_first;
  m_last = other->m_last;
  other->m_first = first;
  other->m_last = last;
  const UInt16 flags = Flags();
  SetFlagsWord(other->Flags());
  other->SetFlagsWord(flags);
  for (iContentElement* e = m_first; e != nullptr; e = e->Next()) e->SetParent(this);
  for (iContentElement* e = other->m_first; e != nullptr; e = e->Next()) e->SetParent(other);
  ReportChange();
}

void iContentNode::MergeWithNext(iContentNodeBase* parent) {
  iContentElement* sibling = Next();
  iContentNode* next = sibling != nullptr ? sibling->AsNode() : nullptr;
  if (next == nullptr || parent == nullptr) return;
  for (iContentElement* e = next->m_first; e != nullptr; e = e->Next()) e->SetParent(this);
  if (next->m_first != nullptr) {
    if (m_last != nullptr) {
      m_last->SetNext(next->m_first);
    } else {
      m_first = next->m_first;
    }
    m_last = next->m_last;
  }
  // The emptied sibling is destroyed by RemoveAfter unless it is marked as not owned; had it kept
  // its chain, its destructor would destroy the children just moved here.
  next->m_first = next->m_last = nullptr;
  ReportChange();
  parent->RemoveAfter(sibling, this);
}

iContentNode* iContentNode::ContentRoot() { return IndirectContentStream::ResolveContentRoot(this); }

UInt16 iContentNode::SetFlags(UInt16 bits) {
  const UInt16 old = Flags();
  const UInt16 word = static_cast<UInt16>(old | bits);
  if (word == old) return old;
  SetFlagsWord(word);
  if ((bits & ElementFlags::kReportMask) != 0) ReportChange();
  // Read again instead of returning `word`, because ReportChange may have added kChanged.
  return Flags();
}

UInt16 iContentNode::ClearFlags(UInt16 bits) {
  const UInt16 old = Flags();
  const UInt16 word = static_cast<UInt16>(old & ~bits);
  if (word == old) return old;
  SetFlagsWord(word);
  if ((bits & ElementFlags::kReportMask) != 0) ReportChange();
  return Flags();
}

bool iContentNode::ContainsFloat() const {
  NestingGuard guard("ContainsFloat");
  for (ChildIterator child(*this); !child.AtEnd(); ++child)
    if (child->ContainsFloat()) return true;
  return false;
}

// `stay` is the last child that remains here and `tail` the first that moves. For A, B, C, D,
// position 2, before C and after B all give stay B and tail C. A null `stay` means the cut is
// before the first child. Option bit 0x1 permits a cut that leaves one side empty; without it such
// a call changes nothing and answers this node.
iContentNode* iContentNode::Split(Int32 mode, const void* reference, iContentNode* target, UInt32 options,
                                  iSplitObserver* observer) {
  const auto* ref = static_cast<const iContentElement*>(reference);
  iContentElement* stay;
  if (mode == kInsertAtPosition) {
    iContentElement* at = ChildAt(kInsertAtPosition, reference);
    stay = at != nullptr ? PreviousSibling(at) : m_last;
  } else if (mode == kInsertAfter) {
    stay = const_cast<iContentElement*>(ref);
  } else {
    stay = ref != nullptr ? PreviousSibling(ref) : m_last;
  }
  const bool keep_empty = (options & 0x1) != 0;
  iContentElement* tail;
  if (stay != nullptr) {
    tail = stay->Next();
  } else {
    if (!keep_empty) return this;
    tail = m_first;
  }
  if (tail == nullptr && !keep_empty) return this;
  if (observer != nullptr) NotifySplit(*observer, mode, reference);
  // The copy is made without children before the chain is touched, so if no node comes back this
  // one is still whole.
  iContentElement* made = CopyInto(target, CopyFlags::kNoChildren, kInsertAfter, static_cast<iContentElement*>(this));
  iContentNode* copy = made != nullptr ? made->AsNode() : nullptr;
  if (copy == nullptr) return this;
  // Saved because m_last is about to move back to `stay`, and the old last child becomes the end
  // of the copy's chain.
  iContentElement* old_last = m_last;
  if (stay != nullptr) {
    m_last = stay;
    stay->SetNext(nullptr);
  } else {
    m_first = m_last = nullptr;
  }
  if (tail != nullptr) {
    copy->m_first = tail;
    copy->m_last = old_last;
    for (iContentElement* e = tail; e != nullptr; e = e->Next()) e->SetParent(copy);
  }
  ReportChange();
  copy->ReportChange();
  return copy;
}

iSettableProperties* iContentNode::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == Key::Borders) {
    iBoxBorder* border = Border();
    return border != nullptr ? static_cast<iSettableProperties*>(border) : nullptr;
  }
  return iContentElement::GetPropertySet(key, index);
}

void iContentNode::ReportChange() {
  iContentNodeBase::ReportChange();
  // Writes the flags word directly because SetFlags can itself call ReportChange. Parent nodes are
  // not marked.
  SetFlagsWord(static_cast<UInt16>(Flags() | ElementFlags::kChanged));
}

void iContentNode::Dump(iTreeSerializer& serializer) const {
  if (!ContainsTextRun(this)) return;
  iContentNodeBase::Dump(serializer);
}

void iContentNode::Serialize(iTreeSerializer& serializer, UInt32 flags) const { SerializeNode(serializer, flags); }

void iContentNode::CopyNodeProperties(const iContentNode* source, iContentNode* copy, UInt32 copy_flags) {
  if ((copy_flags & CopyFlags::kNoChildren) == 0) {
    // With kOneLevel, children are copied but told to leave out their own children, so
    // grandchildren are not copied.
    UInt32 child_flags = copy_flags | CopyFlags::kChildCopy;
    if ((child_flags & CopyFlags::kOneLevel) != 0)
      child_flags = (child_flags & ~CopyFlags::kOneLevel) | CopyFlags::kNoChildren;
    source->CopyChildrenInto(copy, child_flags);
  }
  if (iResourceProvider* owner = copy->Owner()) owner->NotifyElementCopied(source, copy);
}

void iContentNode::FinishCopy(iContentNode* copy, UInt32 copy_flags) const {
  CopyNodeProperties(this, copy, copy_flags);
  // Comes last because inserting children into the copy marks it as changed; this assignment
  // leaves it with exactly the source's flags.
  copy->SetFlagsWord(Flags());
}

// Uses a list of pending chains instead of recursion, so it needs no NestingGuard and depth does
// not make it throw. The search starts at `element` and includes its later siblings, not just its
// subtree; a null element gives false.
bool ContainsTextRun(const iContentElement* element) {
  std::vector<const iContentElement*> chains;
  chains.push_back(element);
  while (!chains.empty()) {
    const iContentElement* e = chains.back();
    chains.pop_back();
    for (; e != nullptr; e = e->NextElement()) {
      if (IsOfKind(e->TypeMask(), TypeMask::kTextRun)) return true;
      if (const iContentNode* node = e->AsConstNode()) {
        if (node->ConstFirstChild() != nullptr) chains.push_back(node->ConstFirstChild());
      }
    }
  }
  return false;
}

}  // namespace Layout
}  // namespace zel
