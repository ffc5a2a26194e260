// Groups: the plain container node, with the directions its content runs
// in, its placement and its columns.
#pragma once

#include "Layout/FlowDocument/ContentNode.h"

namespace zel {
namespace Layout {

// The interface that CopyGroupProperties reads from, so groups can be copied without knowing the
// concrete class. Setters return the group itself, which lets calls be chained.
class iGroup : public iContentNode {
 public:
  ~iGroup() override;
  virtual iGroup& CopyGroupProperties(const iGroup& source) = 0;
  // Declared pure again although the base has an implementation, so a concrete group has to decide
  // which keys it handles and which it passes on.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override = 0;
  virtual UInt8 GetHorizontalDirection() const = 0;
  virtual iGroup& SetHorizontalDirection(UInt8 direction) = 0;
  virtual UInt8 GetVerticalDirection() const = 0;
  virtual iGroup& SetVerticalDirection(UInt8 direction) = 0;
  virtual Int32 GetHorizontalPlacement() const = 0;
  virtual iGroup& SetHorizontalPlacement(Int32 placement) = 0;
  virtual Int32 GetVerticalPlacement() const = 0;
  virtual iGroup& SetVerticalPlacement(Int32 placement) = 0;
  virtual Int32 GetNumColumns() const = 0;
  virtual iGroup& SetNumColumns(Int32 columns) = 0;
  virtual Int32 GetColumnSpacing() const = 0;
  virtual iGroup& SetColumnSpacing(Int32 spacing) = 0;
  virtual bool GetAdvancedParagraphBreakingEnabled() const = 0;
  virtual iGroup& SetAdvancedParagraphBreakingEnabled(bool enabled) = 0;

 protected:
  using iContentNode::iContentNode;
};

// Stores the settings as given: the setters check no range and do not touch the children. A
// changed value takes effect when CreateMutable or Serialize next reads the group.
class SimpleGroup : public iGroup {
 public:
  // A root group of a document, a comment or a reference target.
  explicit SimpleGroup(iResourceProvider* owner) noexcept;
  // A child group made by AddGroup under `container` (vertical placement 5).
  explicit SimpleGroup(iContentNodeBase* container);
  ~SimpleGroup() override;

  // Code that sorts elements by type mask recognizes a group by this bit without a cast.
  TypeMaskBits TypeMask() const override { return TypeMask::kGroup; }
  iGroup& CopyGroupProperties(const iGroup& source) override;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  UInt8 GetHorizontalDirection() const override { return m_horizontal_direction; }
  iGroup& SetHorizontalDirection(UInt8 d) override {
    m_horizontal_direction = d;
    return *this;
  }
  UInt8 GetVerticalDirection() const override { return m_vertical_direction; }
  iGroup& SetVerticalDirection(UInt8 d) override {
    m_vertical_direction = d;
    return *this;
  }
  Int32 GetHorizontalPlacement() const override { return m_horizontal_placement; }
  iGroup& SetHorizontalPlacement(Int32 p) override {
    m_horizontal_placement = p;
    return *this;
  }
  Int32 GetVerticalPlacement() const override { return m_vertical_placement; }
  iGroup& SetVerticalPlacement(Int32 p) override {
    m_vertical_placement = p;
    return *this;
  }
  Int32 GetNumColumns() const override { return m_num_columns; }
  // Takes the count unchecked, zero and negative values included; SetProperty converts its value
  // before it calls this.
  iGroup& SetNumColumns(Int32 n) override {
    m_num_columns = n;
    return *this;
  }
  Int32 GetColumnSpacing() const override { return m_column_spacing; }
  iGroup& SetColumnSpacing(Int32 s) override {
    m_column_spacing = s;
    return *this;
  }
  bool GetAdvancedParagraphBreakingEnabled() const override { return m_advanced_breaking; }
  iGroup& SetAdvancedParagraphBreakingEnabled(bool e) override {
    m_advanced_breaking = e;
    return *this;
  }

  // Returns null when the target could not create the child; otherwise the copy already belongs to
  // the target.
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  // Returns a null element where CreateNullMutable supplies one, and null when there is no context
  // to allocate from.
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  // The initial values from here down are repeated as literals in Serialize, which omits a field
  // equal to its default. Change both together, or a changed default would be left out or written
  // needlessly.
  Int32 m_horizontal_placement = 1;
  // Stays 1 for a root group; the constructor taking a container replaces it with 5.
  Int32 m_vertical_placement = 1;
  UInt8 m_horizontal_direction = kRight;
  UInt8 m_vertical_direction = kDown;
  Int32 m_num_columns = 1;
  Int32 m_column_spacing = 0;
  bool m_advanced_breaking = false;
};

}  // namespace Layout
}  // namespace zel
