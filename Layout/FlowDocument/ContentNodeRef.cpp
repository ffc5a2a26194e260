/*
 * Counts the uses of styles kept by index. StyleReference owns a StyleTableHolder for one manager
 * and table, and its ContentNodeRef points at that holder; each Hold or Release on the reference
 * ends up as an add or release call on the manager. Because the reference points into the holder,
 * it must be reset before the holder is replaced.
 */
#include "Layout/FlowDocument/ContentNodeRef.h"

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

ContentNodeRef& ContentNodeRef::Assign(ContentNodeRef& target, const ContentNodeRef& source) {
  // Without this test, assigning an equal reference could release the last hold on the item before
  // Hold counts it again.
  if (target.m_holder == source.m_holder && target.m_index == source.m_index) return target;
  // Taken first: releasing may end the source when it is the target's own
  // item.
  iIndexedHolder* holder = source.m_holder;
  const UInt32 index = source.m_index;
  if (target.m_holder != nullptr) target.m_holder->Release(target.m_index);
  target.m_holder = holder;
  target.m_index = index;
  if (holder != nullptr) holder->Hold(index);
  return target;
}

void ContentNodeRef::Reset() noexcept {
  if (m_holder != nullptr) m_holder->Release(m_index);
  m_holder = nullptr;
  m_index = 0;
}

void StyleTableHolder::Hold(UInt32 index) {
  const Int32 i = static_cast<Int32>(index);
  switch (m_table) {
    case kTextStyles: m_manager.AddRefTextStyle(i); break;
    case kParagraphStyles: m_manager.AddRefParagraphStyle(i); break;
    case kListStyles: m_manager.AddRefListStyle(i); break;
  }
}

void StyleTableHolder::Release(UInt32 index) {
  const Int32 i = static_cast<Int32>(index);
  switch (m_table) {
    case kTextStyles: m_manager.ReleaseTextStyle(i); break;
    case kParagraphStyles: m_manager.ReleaseParagraphStyle(i); break;
    case kListStyles: m_manager.ReleaseListStyle(i); break;
  }
}

void* StyleTableHolder::Resolve(UInt32 index) {
  const Int32 i = static_cast<Int32>(index);
  switch (m_table) {
    case kTextStyles: return m_manager.GetTextStyle(i);
    case kParagraphStyles: return m_manager.GetParagraphStyle(i);
    case kListStyles: return m_manager.GetListStyle(i);
  }
  return nullptr;
}

void StyleReference::Assign(const StyleHandle& style) {
  if (style.IsEmpty()) {
    // The temporary is empty, so this only releases the old style; m_holder stays and serves the
    // next style of the same manager.
    ContentNodeRef::Assign(m_ref, ContentNodeRef());
    return;
  }
  if (!m_holder || &m_holder->Manager() != style.manager) {
    // The old style goes before its holder does.
    m_ref.Reset();
    m_holder.emplace(*style.manager, m_table);
  }
  // The temporary holds the new style before the old one is released, Assign adds a second hold,
  // and the temporary's end takes one back: +1 +1 -1 leaves one.
  ContentNodeRef::Assign(m_ref, ContentNodeRef(&*m_holder, static_cast<UInt32>(style.index)));
}

StyleHandle StyleReference::Handle() const noexcept {
  if (m_ref.IsEmpty() || !m_holder) return StyleHandle();
  return StyleHandle{&m_holder->Manager(), static_cast<Int32>(m_ref.Index())};
}

}  // namespace Layout
}  // namespace zel
