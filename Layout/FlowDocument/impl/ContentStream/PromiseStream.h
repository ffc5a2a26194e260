// The root of the content-block machinery of one pagination run: a
// pass-through to the handler that finally receives the content, owning
// the store of content blocks and the pool of buffers they hold content
// back in. Blocks and buffers each live in their own heap block, so
// handles and pointers stay valid while the stores grow; released ones
// are reused, the last released first.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentBlock.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseSink.h"

namespace zel {
namespace Layout {

class PromiseStream final : public PassThroughContentHandler {
 public:
  // Something the pagination keeps with the stream, released with it.
  class Attachment {
   public:
    virtual ~Attachment();
  };

  static constexpr UInt32 kReservedBlocks = 32;

  PromiseStream(iContentHandler* output, iPaginationContext* context);
  ~PromiseStream() override;
  PromiseStream(const PromiseStream&) = delete;
  PromiseStream& operator=(const PromiseStream&) = delete;

  // Buffer pool.
  BufferHandle GetNewBuffer() { return m_buffer_pool.GetNewBuffer(); }
  NestableContentBufferSink* GetBuffer(BufferHandle h) noexcept { return m_buffer_pool.GetBuffer(h); }
  void ReleaseBuffer(BufferHandle h) { m_buffer_pool.ReleaseBuffer(h); }
  void AdoptChildBuffer(NestableContentBufferSink& parent, BufferHandle child) {
    m_buffer_pool.AdoptChildBuffer(parent, child);
  }
  BufferPool& Pool() noexcept { return m_buffer_pool; }

  // Block store: a vacant block, the last released first.
  BlockHandle AllocateBlock();
  ContentBlock* GetBlock(BlockHandle h) noexcept {
    return h.m_val < m_blocks.size() ? m_blocks[h.m_val].get() : nullptr;
  }
  // Called by a block that became vacant.
  void FreeBlock(BlockHandle h) { m_free_blocks.push_back(h); }
  // A new root block whose output is this stream, waiting on its pre-move.
  BlockHandle CreateRootBlock();
  UInt32 BlockCount() const noexcept { return static_cast<UInt32>(m_blocks.size()); }
  UInt32 NextSerial() noexcept { return ++m_serial; }

  iPaginationContext* GetContext() const noexcept { return mp_context; }
  iContentHandler* GetOutputHandler() const noexcept { return mp_output; }
  void SetAttachment(std::unique_ptr<Attachment> attachment) noexcept { m_attachment = std::move(attachment); }

 private:
  std::vector<std::unique_ptr<ContentBlock>> m_blocks;
  BufferPool m_buffer_pool;  // destroys its buffers the last first
  std::vector<BlockHandle> m_free_blocks;
  iPaginationContext* mp_context;
  iContentHandler* mp_output;
  std::unique_ptr<Attachment> m_attachment;
  UInt32 m_serial = 0;
};

}  // namespace Layout
}  // namespace zel
