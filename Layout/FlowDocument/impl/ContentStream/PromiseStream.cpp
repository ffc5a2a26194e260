/*
 * Sets up the stream and supplies its content blocks, reusing a released block before creating
 * one.
 */
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"

namespace zel {
namespace Layout {

PromiseStream::Attachment::~Attachment() = default;

// A null output makes the base forward to the shared null handler, while mp_output stays null. A
// later SetTarget does not change mp_output.
PromiseStream::PromiseStream(iContentHandler* output, iPaginationContext* context)
    : PassThroughContentHandler(output), mp_context(context), mp_output(output) {
  m_blocks.reserve(kReservedBlocks);
}

// Members go in reverse order: the attachment, the free lists, the buffer
// pool, then the blocks.
PromiseStream::~PromiseStream() = default;

BlockHandle PromiseStream::AllocateBlock() {
  if (!m_free_blocks.empty()) {
    const BlockHandle h = m_free_blocks.back();
    m_free_blocks.pop_back();
    return h;
  }
  // The handle is the index the block is about to get, which is what GetBlock looks up.
  const BlockHandle h{static_cast<UInt32>(m_blocks.size())};
  m_blocks.push_back(std::make_unique<ContentBlock>(this, h));
  return h;
}

BlockHandle PromiseStream::CreateRootBlock() {
  const BlockHandle h = AllocateBlock();
  ContentBlock& block = *GetBlock(h);
  // NextSerial increments first, so numbering starts at 1, and a reused block gets a fresh number.
  block.SetCreationNumber(static_cast<Int32>(NextSerial()));
  block.SetOutputStream(this);
  block.TransitionState(ContentBlock::eCreate);
  block.SetMaxTarget(ContentBlock::ePreBuffer);
  return h;
}

}  // namespace Layout
}  // namespace zel
