// Content that flows through several linked containers (chained text
// boxes): the head stream holds the content, each continuation refers to
// the head and knows its place in the chain. The head keeps the chain of
// its continuations, so that destroying it detaches them and none is left
// pointing at a freed head.
#pragma once

#include "Layout/FlowDocument/ContentNode.h"

namespace zel {
namespace Layout {

class IndirectContentStream final : public iContentNode {
 public:
  // A head made under `container`, with a fresh stream index.
  explicit IndirectContentStream(iContentNodeBase* container);
  // A continuation of `head` at the next place of its chain.
  IndirectContentStream(iContentNodeBase* container, IndirectContentStream* head);
  ~IndirectContentStream() override;

  // Moves the content of the node's content root into a new head stream,
  // which becomes the content root's only child (an empty group first when
  // the content does not start with a group).
  static IndirectContentStream* WrapInContentStream(iContentNode& node);
  // Clears the content root of `target` and continues the chain of
  // `stream` there. A chain cannot continue inside its own head: the
  // answer is null then and nothing changes.
  static IndirectContentStream* AddIndirectContentStream(iContentNode& target, IndirectContentStream& stream,
                                                         Int32 mode, const void* reference);

  TypeMaskBits TypeMask() const override { return TypeMask::kIndirectContentStream; }
  // A continuation answers its head's content root (itself once the head
  // is gone); a head its first child when that is a group, else itself.
  iContentNode* ContentRoot() override;
  bool OwnsChildren() const override { return true; }
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

  IndirectContentStream* Head() const noexcept { return m_head; }
  UInt32 StreamIndex() const noexcept { return m_stream_index; }
  // The chain's stream count on a head, the place on a continuation.
  UInt32 OrderOrCount() const noexcept { return m_order_or_count; }
  IndirectContentStream* NextStream() const noexcept { return m_next_stream; }
  // The content root that a node's insertions go to, without recursion.
  static iContentNode* ResolveContentRoot(iContentNode* node);

 private:
  IndirectContentStream* m_head = nullptr;
  UInt32 m_stream_index = 0;
  UInt32 m_order_or_count = 1;
  IndirectContentStream* m_next_stream = nullptr;
};

}  // namespace Layout
}  // namespace zel
