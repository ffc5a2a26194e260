// A reference to an item kept by index in a holder (the style tables of a
// document): the holder is told when a reference starts and stops naming
// an index, so that it can keep count.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class iStyleManager;
class iTextStyle;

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

// The text styles of a style manager as a holder: hold and release count
// through the manager, resolve gives the iTextStyle at the index.
class TextStyleHolder final : public iIndexedHolder {
 public:
  explicit TextStyleHolder(iStyleManager& manager) noexcept : m_manager(manager) {}
  void Hold(UInt32 index) override;
  void Release(UInt32 index) override;
  void* Resolve(UInt32 index) override;
  iTextStyle* Style(UInt32 index);

 private:
  iStyleManager& m_manager;
};

}  // namespace Layout
}  // namespace zel
