// The data every inheritable style shares: its parents in priority order
// (not owned), the primary parent, the manager that supplies the root
// style, and the mask of the property groups set on the style itself.
#pragma once

#include "Common/StackBackedStorage.h"
#include "Layout/FlowDocument/iInheritableStyle.h"

namespace zel {
namespace Layout {

class InheritableStyle : public iInheritableStyle {
 public:
  explicit InheritableStyle(iStyleManager* manager) noexcept : m_manager(manager) {}
  InheritableStyle(const InheritableStyle& other);
  InheritableStyle& operator=(const InheritableStyle& other);
  virtual ~InheritableStyle();

  const iInheritableStyle* FindStyleWithProperty(UInt32 set_index) const override;
  Parents GetParents() const override;
  iInheritableStyle* GetPrimaryParent(UInt32 flag) const override {
    return flag == 0 ? m_primary : nullptr;
  }
  StringRef GetParentName() const override;
  iStyleManager* GetStyleManager() const override { return m_manager; }
  bool IsSet(UInt32 set_index) const override {
    return set_index < 64 && (m_set_mask >> set_index & 1u) != 0;
  }
  void AddParent(iInheritableStyle* parent, UInt32 flag, UInt32 position) override;
  void RemoveParent(const iInheritableStyle* parent) override;
  // Removes the primary parent from the list and forgets it.
  void RemovePrimaryParent(UInt32 flag) override;
  UInt64 GetSetMask(bool with_parents) const override;

  UInt32 ParentCount() const noexcept { return m_parents.Size(); }
  void ClearParents() noexcept { m_parents.Clear(); }
  // Keeps the first `count` parents.
  void TruncateParents(UInt32 count);
  void SetPrimaryParentField(iInheritableStyle* p) noexcept { m_primary = p; }
  void SetSetMask(UInt64 mask) noexcept { m_set_mask = mask; }
  void MarkSet(UInt32 set_index) noexcept { m_set_mask |= UInt64{1} << set_index; }
  void ClearSet(UInt32 set_index) noexcept {
    if (set_index < 64) m_set_mask &= ~(UInt64{1} << set_index);
  }
  void ClearSetBits(UInt64 mask) noexcept { m_set_mask &= ~mask; }
  UInt64 OwnMask() const noexcept { return m_set_mask; }
  // Parents and primary parent of another style.
  void TakeInheritanceFrom(const InheritableStyle& other);

 private:
  StackBackedStorage<iInheritableStyle*, 1> m_parents;
  iInheritableStyle* m_primary = nullptr;
  iStyleManager* m_manager;
  UInt64 m_set_mask = 0;
};

}  // namespace Layout
}  // namespace zel
