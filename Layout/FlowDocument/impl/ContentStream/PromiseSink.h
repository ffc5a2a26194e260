// The pool of nestable buffers that content blocks hold content back in.
// Buffers are addressed by handle only: each lives in its own heap block,
// handles stay valid while the pool grows, and released buffers keep their
// storage and are handed out again, last released first.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/NestableContentBufferSink.h"

namespace zel {
namespace Layout {

class BufferPool {
 public:
  // Children of at most this many elements are copied into their parent.
  static constexpr UInt32 kInlineAdoptionLimit = 100;

  BufferPool() = default;
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // An empty buffer: the last released one, else a new one.
  BufferHandle GetNewBuffer();
  // None for the none handle or a handle the pool never gave out.
  NestableContentBufferSink* GetBuffer(BufferHandle handle) noexcept;
  const NestableContentBufferSink* GetBuffer(BufferHandle handle) const noexcept;
  // Gives the buffer and all its descendants back, children first; the none
  // handle is ignored.
  void ReleaseBuffer(BufferHandle handle);
  // Moves the child's content into the parent: a child of more than 100
  // elements as one nested-buffer record (it stays in the pool until the
  // parent is released), a smaller one copied, its own children moving up
  // to the parent, after which the child is released.
  void AdoptChildBuffer(NestableContentBufferSink& parent, BufferHandle child);

  UInt32 BufferCount() const noexcept { return static_cast<UInt32>(m_buffer_pool.size()); }
  UInt32 FreeCount() const noexcept { return static_cast<UInt32>(m_free.size()); }

 private:
  std::vector<std::unique_ptr<NestableContentBufferSink>> m_buffer_pool;
  std::vector<BufferHandle> m_free;  // a stack
};

}  // namespace Layout
}  // namespace zel
