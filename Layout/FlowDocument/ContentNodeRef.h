// A reference to an item kept by index in a holder (the style tables of a
// document): the holder is told when a reference starts and stops naming
// an index, so that it can keep count.
#pragma once

#include <optional>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// What keeps items by index.
class iIndexedHolder {
 public:
  virtual ~iIndexedHolder() = default;
  virtual void Hold(UInt32 index) = 0;
  virtual void Release(UInt32 index) = 0;
  virtual void* Resolve(UInt32 index) = 0;
};

class ContentNodeRef {
 public:
  ContentNodeRef() noexcept = default;
  ContentNodeRef(iIndexedHolder* holder, UInt32 index) : m_holder(holder), m_index(index) {
    if (m_holder != nullptr) m_holder->Hold(m_index);
  }
  ContentNodeRef(const ContentNodeRef& other) : ContentNodeRef(other.m_holder, other.m_index) {}
  ContentNodeRef& operator=(const ContentNodeRef& other) { return Assign(*this, other); }
  ~ContentNodeRef() { Reset(); }

  // Makes `target` name what `source` names: the old index is released
  // before the new one is held; equal references change nothing.
  static ContentNodeRef& Assign(ContentNodeRef& target, const ContentNodeRef& source);

  void Reset() noexcept;
  bool IsEmpty() const noexcept { return m_holder == nullptr; }
  iIndexedHolder* Holder() const noexcept { return m_holder; }
  UInt32 Index() const noexcept { return m_index; }
  void* Resolve() const { return m_holder != nullptr ? m_holder->Resolve(m_index) : nullptr; }

 private:
  iIndexedHolder* m_holder = nullptr;
  UInt32 m_index = 0;
};

// One table of a style manager (its text, paragraph or list styles) as a
// holder: hold and release count through the manager, resolve gives the
// style at the index.
class StyleTableHolder final : public iIndexedHolder {
 public:
  enum Table : UInt8 { kTextStyles, kParagraphStyles, kListStyles };
  StyleTableHolder(iStyleManager& manager, Table table) noexcept : m_manager(manager), m_table(table) {}
  void Hold(UInt32 index) override;
  void Release(UInt32 index) override;
  void* Resolve(UInt32 index) override;
  iStyleManager& Manager() const noexcept { return m_manager; }

 private:
  iStyleManager& m_manager;
  Table m_table;
};

// A counted reference to one style of a manager's table, as template nodes
// and the markup readers keep them: naming another style releases the old
// one first, and the last hold goes with the reference.
class StyleReference {
 public:
  explicit StyleReference(StyleTableHolder::Table table) noexcept : m_table(table) {}
  StyleReference(StyleTableHolder::Table table, const StyleHandle& style) : m_table(table) { Assign(style); }
  StyleReference(const StyleReference&) = delete;
  StyleReference& operator=(const StyleReference&) = delete;
  ~StyleReference() { m_ref.Reset(); }

  // Names `style` (an empty handle: nothing).
  void Assign(const StyleHandle& style);
  StyleReference& operator=(const StyleHandle& style) {
    Assign(style);
    return *this;
  }
  StyleHandle Handle() const noexcept;
  bool IsEmpty() const noexcept { return m_ref.IsEmpty(); }

 private:
  StyleTableHolder::Table m_table;
  // The holder over the manager of the style named; made anew when a
  // style of another manager is named.
  std::optional<StyleTableHolder> m_holder;
  ContentNodeRef m_ref;
};

}  // namespace Layout
}  // namespace zel
