#include "Layout/FlowDocument/ContentNodeRef.h"

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

ContentNodeRef& ContentNodeRef::Assign(ContentNodeRef& target, const ContentNodeRef& source) {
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

void TextStyleHolder::Hold(UInt32 index) { m_manager.AddRefTextStyle(static_cast<Int32>(index)); }
void TextStyleHolder::Release(UInt32 index) { m_manager.ReleaseTextStyle(static_cast<Int32>(index)); }
void* TextStyleHolder::Resolve(UInt32 index) { return Style(index); }
iTextStyle* TextStyleHolder::Style(UInt32 index) { return m_manager.GetTextStyle(static_cast<Int32>(index)); }

}  // namespace Layout
}  // namespace zel
