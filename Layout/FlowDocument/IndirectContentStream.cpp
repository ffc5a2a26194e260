/*
 * Lets several containers share one body of content: a head stream owns the children, and
 * continuations point to it through m_head and hang on its m_next_stream list. Wrapping turns a
 * node's existing children into the content of a new head; adding a continuation clears the target
 * and appends another stream to the chain. A request for the content root is led from a
 * continuation to its head and on through leading groups, so insertions land in the shared body.
 * Constructors and destructor keep the list and the links back to the head in step.
 */
#include "Layout/FlowDocument/IndirectContentStream.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/SimpleGroup.h"

namespace zel {
namespace Layout {

namespace {

// Content roots deeper than this are taken as a loop.
constexpr UInt32 kMaxRootSteps = 1u << 20;

}  // namespace

IndirectContentStream::IndirectContentStream(iContentNodeBase* container)
    : iContentNode(container), m_stream_index(Owner()->NextIdFromZero()) {}

IndirectContentStream::IndirectContentStream(iContentNodeBase* container, IndirectContentStream* head)
    : iContentNode(container), m_head(head), m_stream_index(head->m_stream_index), m_order_or_count(head->m_order_or_count) {
  // The count starts at 1 for the head itself, so the first continuation takes place 1 and raises
  // it to 2, the second takes place 2 and raises it to 3.
  ++head->m_order_or_count;
  // Appended to the head's chain of continuations.
  IndirectContentStream* last = head;
  while (last->m_next_stream != nullptr) last = last->m_next_stream;
  last->m_next_stream = this;
}

IndirectContentStream::~IndirectContentStream() {
  if (m_head == nullptr) {
    // The continuations lose their head: they stand alone from now on.
    for (IndirectContentStream* c = m_next_stream; c != nullptr;) {
      // Read before the link is cleared, or the walk would end after one continuation.
      IndirectContentStream* next = c->m_next_stream;
      c->m_head = nullptr;
      c->m_next_stream = nullptr;
      c = next;
    }
  } else {
    // A continuation unlinks only itself: the stream before it takes over its successor. Places
    // already given out do not shift.
    for (IndirectContentStream* s = m_head; s != nullptr; s = s->m_next_stream) {
      if (s->m_next_stream == this) {
        s->m_next_stream = m_next_stream;
        break;
      }
    }
  }
  m_next_stream = nullptr;
}

// Each pass makes one hop. From a node whose first child is a continuation the walk goes to that
// continuation, to its head, then to the group that leads the head's children, and stops there
// unless the group itself begins with a stream.
iContentNode* IndirectContentStream::ResolveContentRoot(iContentNode* node) {
  for (UInt32 step = 0; step < kMaxRootSteps; ++step) {
    if (IsOfKind(node->TypeMask(), TypeMask::kIndirectContentStream)) {
      auto* stream = static_cast<IndirectContentStream*>(node);
      if (stream->m_head != nullptr) {
        node = stream->m_head;
        continue;
      }
      // A head that is empty or does not begin with a group is itself the root.
      iContentElement* first = stream->FirstChild();
      if (first == nullptr || !IsOfKind(first->TypeMask(), TypeMask::kGroup) || first->AsNode() == nullptr)
        return stream;
      node = first->AsNode();
      continue;
    }
    iContentElement* first = node->FirstChild();
    if (first == nullptr || !IsOfKind(first->TypeMask(), TypeMask::kIndirectContentStream) ||
        first->AsNode() == nullptr)
      return node;
    node = first->AsNode();
  }
  throw LayoutException("(steps < kMaxRootSteps)", __LINE__, "Layout/FlowDocument/IndirectContentStream",
                        "ContentRoot", "the content roots of a node form a loop");
}

iContentNode* IndirectContentStream::ContentRoot() { return ResolveContentRoot(this); }

IndirectContentStream* IndirectContentStream::WrapInContentStream(iContentNode& node) {
  iContentNode* root = node.ContentRoot();
  BasicAllocator& allocator = root->Owner()->GetAllocator();
  void* memory = allocator.Allocate(sizeof(IndirectContentStream));
  if (memory == nullptr)
    throw LayoutException("(memory)", __LINE__, "Layout/FlowDocument/IndirectContentStream", "WrapInContentStream",
                          "Bad Allocation");
  auto* stream = new (memory) IndirectContentStream(root);
  iContentElement* element = stream;
  // The element part need not begin where the allocated block does; the offset records the
  // distance, so the block can be found again from the element.
  element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<Byte*>(element) - static_cast<Byte*>(memory)));
  // The group has to be in the stream before the children move in. An empty root gets no group,
  // and the new stream then answers as its own content root.
  iContentElement* first = root->FirstChild();
  if (first != nullptr && !IsOfKind(first->TypeMask(), TypeMask::kGroup))
    stream->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
  root->WrapChildrenIn(stream);
  // The moved children now live in the stream; their parent links say so.
  for (iContentElement* e = stream->FirstChild(); e != nullptr; e = e->Next()) e->SetParent(stream);
  return stream;
}

IndirectContentStream* IndirectContentStream::AddIndirectContentStream(iContentNode& target,
                                                                       IndirectContentStream& stream, Int32 mode,
                                                                       const void* reference) {
  // Joining through a continuation means joining its head, which alone carries the count and the
  // start of the list.
  IndirectContentStream* head = stream.m_head != nullptr ? stream.m_head : &stream;
  iContentNode* root = target.ContentRoot();
  // Clearing a node that holds the head, or lies inside it, would free the
  // chain's own content.
  for (iContentNodeBase* n = root; n != nullptr;) {
    if (n == static_cast<iContentNodeBase*>(head)) return nullptr;
    auto* as_node = dynamic_cast<iContentNode*>(n);
    n = as_node != nullptr ? as_node->Parent() : nullptr;
  }
  for (iContentElement* e = root->FirstChild(); e != nullptr; e = e->Next())
    if (e == static_cast<iContentElement*>(head)) return nullptr;
  root->ClearChildren();
  return root->AddChild<IndirectContentStream>(mode, reference, head);
}

iContentElement* IndirectContentStream::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                                 const void* reference) const {
  // The copy changes the chain it joins, namely the head's count and the last link, hence the
  // cast.
  auto& self = const_cast<IndirectContentStream&>(*this);
  IndirectContentStream* copy = AddIndirectContentStream(*target, self, mode, reference);
  if (copy == nullptr) return nullptr;
  // The copy joins the chain; the content stays with the head.
  CopyNodeProperties(this, copy, copy_flags | CopyFlags::kNoChildren);
  return copy;
}

iMutableElement* IndirectContentStream::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolIndirectContentStream;
  request.previous = previous;
  request.source = this;
  return context->CreateLaidOut(request);
}

void IndirectContentStream::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  SerializeNode(serializer, flags);
  SerializeTrackedChanges(serializer, flags);
  // A head with two continuations writes order 0 and they write 1 and 2; all three write size 3
  // and the same stream index.
  serializer.PutUInt32("StreamIndex", m_stream_index);
  serializer.PutUInt32("ListOrder", m_head != nullptr ? m_order_or_count : 0);
  serializer.PutUInt32("ListSize", m_head != nullptr ? m_head->m_order_or_count : m_order_or_count);
  serializer.PutBool("HasHeadStream", m_head != nullptr);
}

}  // namespace Layout
}  // namespace zel
