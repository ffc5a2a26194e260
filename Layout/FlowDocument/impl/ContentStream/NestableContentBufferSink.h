// A pool buffer: a recording sink whose stream may hold nested-buffer
// records (kind 39) that refer to other buffers of the same pool by
// handle. Its raw stream is handed out only to callers that can expand
// them (SavedStream(true)); it keeps the handles of the buffers it refers
// to, in stream order, and is replayed with ReplayNested.
#pragma once

#include "Common/FlexVector.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"

namespace zel {
namespace Layout {

// A buffer of the pool; 0xFFFFFFFF is none.
struct BufferHandle {
  static constexpr UInt32 kNone = 0xFFFFFFFFu;
  UInt32 m_val = kNone;
  bool IsValid() const noexcept { return m_val != kNone; }
  bool operator==(const BufferHandle&) const noexcept = default;
};

class NestableContentBufferSink final : public ContentBufferSink {
 public:
  NestableContentBufferSink() = default;
  ~NestableContentBufferSink() override;

  // Fails with "allow_nested_buffers" when the flag is false.
  ElementStream& SavedStream(bool allow_nested_buffers) override;
  ElementListView SavedStream(bool allow_nested_buffers) const override;
  bool IsNestable() const noexcept override { return true; }

  FlexVector<BufferHandle, 0u>& ChildHandles() noexcept { return m_children; }
  const FlexVector<BufferHandle, 0u>& ChildHandles() const noexcept { return m_children; }

  // Empties the stream and the child list, keeping their storage.
  void ResetContent() noexcept {
    m_stream.Clear();
    m_children.Clear();
  }
  // Appends one nested-buffer record for the child.
  void AppendNestedBuffer(BufferHandle child);
  // Appends elements verbatim.
  void AppendRaw(const uStreamContent* els, UInt32 count);

 private:
  FlexVector<BufferHandle, 0u> m_children;
};

}  // namespace Layout
}  // namespace zel
