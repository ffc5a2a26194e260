// Content nodes: source elements that hold an ordered chain of children
// (sections, groups, boxes, floating boxes, paragraphs, references,
// indirect content streams, fixed content).
//
// A node is three layers: the optional box border (iElementBorders), the
// children with the owner document and the paragraph style for new child
// paragraphs (iContentNodeBase), and the node as an element of its own
// parent (iContentNode). Children are owned: removing one destroys it
// unless it carries flag 0x40; destroying a node destroys its subtree,
// without recursion, so any depth of nesting is torn down safely.
// Recursive walks (serialize, dump, copy, checks) refuse nesting deeper
// than kMaxNesting with LayoutException.
#pragma once

#include <vector>

#include "Common/Allocator.h"
#include "Common/StackBackedString.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class ElementIterator;

// Deepest nesting the recursive walks of the model accept.
inline constexpr UInt32 kMaxNesting = 512;

// Counts the nesting of one recursive walk on this thread.
class NestingGuard {
 public:
  explicit NestingGuard(const char* function);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  // Whether another level would pass the bound (for walks that must not throw).
  static bool AtLimit() noexcept;
};

// An optional box border, owned by the node.
class iElementBorders {
 public:
  virtual ~iElementBorders();
  virtual iBoxBorder* Border() = 0;
  virtual const iBoxBorder* ConstBorder() const = 0;
  // Makes the border a copy of `source` when it is given.
  virtual iElementBorders& SetBorder(const iBoxBorder* source) = 0;
  // The own border, created when missing; `source` is copied into it.
  virtual iBoxBorder& EditBorder(const iBoxBorder* source) = 0;
  virtual iBoxBorder& EnsureBorder() = 0;
  virtual BasicAllocator& Allocator() const = 0;
  // Writes the border only.
  virtual void Serialize(iTreeSerializer& serializer, UInt32 flags) const;
};

class OptionalElementBorders : public iElementBorders {
 public:
  ~OptionalElementBorders() override;
  iBoxBorder* Border() override { return m_border; }
  const iBoxBorder* ConstBorder() const override { return m_border; }
  iElementBorders& SetBorder(const iBoxBorder* source) override;
  iBoxBorder& EditBorder(const iBoxBorder* source) override;
  iBoxBorder& EnsureBorder() override { return EditBorder(nullptr); }

 protected:
  OptionalElementBorders() noexcept = default;
  void DestroyBorder() noexcept;

 private:
  iBoxBorder* m_border = nullptr;
};

// One structure property record of a node: an id and an alias.
class ElementStructureProps : public iSettableProperties {
 public:
  ElementStructureProps() noexcept = default;
  ElementStructureProps(const ElementStructureProps&) = default;
  ElementStructureProps& operator=(const ElementStructureProps&) = default;
  virtual ~ElementStructureProps();
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;

  Int32 m_id = 0;
  StackBackedString<16> m_alias;
};

class iContentNodeBase : public OptionalElementBorders {
 public:
  ~iContentNodeBase() override;

  // Appends to the chain; the child's parent link is the caller's business.
  virtual void AppendChild(iContentElement* child);
  virtual iResourceProvider* Owner() const { return m_owner; }
  virtual iStyleManager* StyleManager();
  virtual iStyleManager* StyleManager() const;
  // The own child paragraph style, else the manager's default (null
  // without a manager).
  virtual const iParagraphStyle* ChildParagraphStyle() const;
  virtual StyleHandle EditChildParagraphStyle();
  // Unlinks `child` (predecessor `previous`) and destroys it unless it
  // carries flag 0x40.
  virtual void RemoveAfter(iContentElement* child, iContentElement* previous);
  virtual void RemoveChild(iContentElement* child);
  virtual void MoveChild(iContentElement* child, iContentNode* new_parent, Int32 mode, const void* reference);
  virtual Int32 IndexOf(const iContentElement* child, bool count_all, iPaginationContext* context) const;
  virtual void WrapChildrenIn(iContentNode* node);
  virtual bool OwnsChildren() const { return true; }
  virtual iContentElement* FirstChild() { return m_first; }
  virtual bool HasVisibleChild(bool count_all, iPaginationContext* context) const;
  virtual const iContentElement* ConstFirstChild() const { return m_first; }
  // Mode 0: the child at a position (0 or less: the first); 2: the next
  // sibling of `reference`; other modes: its predecessor.
  virtual iContentElement* ChildAt(Int32 mode, const void* reference);
  virtual iContentElement* LastChild() { return m_last; }
  virtual const iContentElement* ConstLastChild() const { return m_last; }
  virtual iMutableElement* MutableFirstChild(iPaginationContext* context);
  virtual void Dump(iTreeSerializer& serializer) const;
  virtual StringRef TypeName() const { return StringRef(); }
  virtual StringRef StructureId() const { return StringRef(); }
  virtual void CopyChildrenInto(iContentNode* target, UInt32 copy_flags) const;
  virtual void ReportChange();

  BasicAllocator& Allocator() const override { return m_owner->GetAllocator(); }

  // Non-virtual chain operations.
  iContentElement* InsertChild(iContentElement* child, Int32 mode, const void* reference);
  iContentElement* InsertAt(iContentElement* child, Int32 position);
  iContentElement* PreviousSibling(const iContentElement* child) const;
  Int32 CountVisibleChildren() const;
  Int32 ChildCount(bool count_all, iPaginationContext* context) const;
  Int32 IndexForPosition(Int32 mode, const void* reference, bool count_all, iPaginationContext* context) const;
  // Destroys every child when the node owns them (flag 0x40 children are
  // only unlinked), then clears the chain.
  void ClearChildren();
  void DestroyChild(iContentElement* child);
  // The child chain, unlinked, for callers that take it over.
  iContentElement* TakeChain() noexcept {
    iContentElement* first = m_first;
    m_first = m_last = nullptr;
    return first;
  }

  const StyleHandle& ChildParagraphStyleLink() const { return m_child_paragraph_style; }
  std::vector<ElementStructureProps>* StructureProps() const { return m_structure_props; }
  std::vector<ElementStructureProps>& EditStructureProps();

  // Allocates T from the owner's allocator under the content root of this
  // node and inserts it; null when the allocator has no memory.
  template <class T, class... Args>
  T* AddChild(Int32 mode, const void* reference, Args&&... args);

  // Returns the allocation of an element to its document allocator after
  // announcing it (content nodes announce themselves as they go).
  static void DestroyElement(iResourceProvider& owner, iContentElement* element) noexcept;

 protected:
  // The node part of a node made under `container` (owner and a copy of its
  // own child paragraph style), or of a root made by a document.
  explicit iContentNodeBase(iContentNodeBase* container);
  explicit iContentNodeBase(iResourceProvider* owner) noexcept : m_owner(owner) {}
  void SetChain(iContentElement* first, iContentElement* last) noexcept {
    m_first = first;
    m_last = last;
  }
  // Destroys the subtree iteratively.
  void DestroyChildren() noexcept;
  virtual iContentNode* ContentRootNode() = 0;
  void SerializeNode(iTreeSerializer& serializer, UInt32 flags) const;

 private:
  friend class iContentNode;
  iContentElement* m_first = nullptr;
  iContentElement* m_last = nullptr;
  iResourceProvider* m_owner;
  std::vector<ElementStructureProps>* m_structure_props = nullptr;
  StyleHandle m_child_paragraph_style;
};

// Observer told of a split before the tail moves.
class iSplitObserver {
 public:
  virtual ~iSplitObserver();
  virtual const ElementPath* Path() const = 0;
  virtual void OnSplit(ElementIterator& at, Int32 index) = 0;
};

class iContentNode : public iContentNodeBase, public iContentElement {
 public:
  // Walks a node's children in order; reaching past the last child is a
  // fault of the caller.
  class ChildIterator {
   public:
    explicit ChildIterator(const iContentNodeBase& node) noexcept : m_current(node.ConstFirstChild()) {}
    bool AtEnd() const noexcept { return m_current == nullptr; }
    const iContentElement* operator->() const;
    const iContentElement& operator*() const { return *operator->(); }
    ChildIterator& operator++() {
      m_current = operator->()->NextElement();
      return *this;
    }

   private:
    const iContentElement* m_current;
  };

  ~iContentNode() override;

  // Every child answers; true only when all do.
  bool CheckElement(ValidationMessages* errors) const override;
  const iBoxBorder* BoxBorder() const override { return ConstBorder(); }
  TypeMaskBits TypeMask() const override { return TypeMask::kContentNode; }
  iContentNode* AsNode() override { return this; }
  const iContentNode* AsConstNode() const override { return this; }
  virtual void SwapContents(iContentNode* other);
  // Moves the next sibling's children to the end of this node and removes
  // the emptied sibling from `parent`.
  virtual void MergeWithNext(iContentNodeBase* parent);
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override = 0;
  // The node that receives insertions: the content root of a first child
  // that is an indirect content stream, else this node.
  virtual iContentNode* ContentRoot();
  UInt16 SetFlags(UInt16 bits) override;
  UInt16 ClearFlags(UInt16 bits) override;
  bool ContainsFloat() const override;
  // Cuts the chain and moves the tail into a copy of this node placed
  // after it in `target`; answers the copy, or this node when nothing is cut.
  virtual iContentNode* Split(Int32 mode, const void* reference, iContentNode* target, UInt32 options,
                              iSplitObserver* observer);
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;

  bool OwnsChildren() const override { return !IsMutable(); }
  void ReportChange() override;
  // Nodes are dumped only when a text run follows in their subtree or in
  // later siblings.
  void Dump(iTreeSerializer& serializer) const override;
  // Border, structure properties and children (flags 0x1, 0x2, 0x4).
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

  iResourceProvider* OwnerDocument() const { return Owner(); }

  // The copy's node settings: its children (unless 0x2) and the copy notice.
  static void CopyNodeProperties(const iContentNode* source, iContentNode* copy, UInt32 copy_flags);

 protected:
  explicit iContentNode(iContentNodeBase* container)
      : iContentNodeBase(container), iContentElement(container) {}
  iContentNode(iResourceProvider* owner, iContentNodeBase* parent) noexcept
      : iContentNodeBase(owner), iContentElement(parent) {}
  iContentNode* ContentRootNode() override { return ContentRoot(); }
  // Finishes a copy: node properties, then the source's flags word.
  void FinishCopy(iContentNode* copy, UInt32 copy_flags) const;

 private:
  void NotifySplit(iSplitObserver& observer, Int32 mode, const void* reference);
};

// True when an element chain (from `element` along its following siblings,
// into the children of nodes) holds a text run.
bool ContainsTextRun(const iContentElement* element);

template <class T, class... Args>
T* iContentNodeBase::AddChild(Int32 mode, const void* reference, Args&&... args) {
  iContentNode* root = ContentRootNode();
  iContentNodeBase* container = root != nullptr ? static_cast<iContentNodeBase*>(root) : this;
  BasicAllocator& allocator = container->Owner()->GetAllocator();
  void* memory = allocator.Allocate(sizeof(T));
  if (memory == nullptr) return nullptr;
  T* element;
  try {
    element = new (memory) T(container, static_cast<Args&&>(args)...);
  } catch (...) {
    allocator.Free(memory);
    throw;
  }
  iContentElement* as_element = element;
  as_element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<Byte*>(as_element) - static_cast<Byte*>(memory)));
  container->InsertChild(as_element, mode, reference);
  return element;
}

}  // namespace Layout
}  // namespace zel
