/*
 * Keeps nested-buffer records and the child handle list of a pool buffer in step, and throws when
 * a caller asks for the raw stream without accepting such records. A child handle added for a
 * record is taken back if writing that record fails.
 */
#include "Layout/FlowDocument/impl/ContentStream/NestableContentBufferSink.h"

#include <cstring>

namespace zel {
namespace Layout {
namespace {

[[noreturn]] void RefuseFlatView() {
  throw LayoutAssertException("(allow_nested_buffers)", __LINE__,
                              "Layout/FlowDocument/impl/ContentStream/NestableContentBufferSink", "SavedStream",
                              "allow_nested_buffers");
}

}  // namespace

NestableContentBufferSink::~NestableContentBufferSink() = default;

ElementStream& NestableContentBufferSink::SavedStream(bool allow_nested_buffers) {
  if (!allow_nested_buffers) RefuseFlatView();
  return ContentBufferSink::SavedStream(true);
}

ElementListView NestableContentBufferSink::SavedStream(bool allow_nested_buffers) const {
  if (!allow_nested_buffers) RefuseFlatView();
  return ContentBufferSink::SavedStream(true);
}

void NestableContentBufferSink::AppendNestedBuffer(BufferHandle child) {
  // The handle goes in first so that a failed stream growth can take it back.
  m_children.PushBack(child);
  try {
    Append(1)->SetPair(eNestedBuffer, static_cast<Int32>(child.m_val));
  } catch (...) {
    m_children.PopBack();
    throw;
  }
}

// Handles named by nested-buffer records among the copied elements are not added to the child
// list; the caller must add them, as BufferPool::AdoptChildBuffer does.
void NestableContentBufferSink::AppendRaw(const uStreamContent* els, UInt32 count) {
  if (count == 0) return;
  std::memcpy(Append(count), els, size_t{count} * 8);
}

}  // namespace Layout
}  // namespace zel
