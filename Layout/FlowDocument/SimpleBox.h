// Boxes: content nodes with an explicit size, inner padding, background,
// justification, gravity, scalability and an optional transformation of
// their content. Lengths are given in points and kept in 1/40 pt.
#pragma once

#include <memory>

#include "Common/Matrix2D.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/PaddingX4.h"

namespace zel {
namespace Layout {


// The numeric values index the name table in ContentAlignmentName, so a new entry needs its name
// at the same position there.
enum ContentAlignment : UInt8 {
  kAlignmentInvalid = 0,
  kAlignmentBegin = 1,
  kAlignmentMiddle = 2,
  kAlignmentEnd = 3,
  kAlignmentInside = 4,
  kAlignmentOutside = 5,
  kAlignmentNone = 6,
};

// Interface of a box's content transformation: a matrix with the alignment of its centre, two
// switches and a depth level. Setters return the object so that calls can be chained.
class iTransformation {
 public:
  // RemoveTransformation runs this destructor by hand through the interface, so it must stay
  // virtual for the implementation's members to be destroyed.
  virtual ~iTransformation();
  virtual void CopyFrom(const iTransformation& source) = 0;
  virtual void Serialize(iTreeSerializer& serializer) const = 0;
  virtual iTransformation& SetHorizontalCenterAlignment(UInt8 alignment) = 0;
  virtual UInt8 GetHorizontalCenterAlignment() const = 0;
  virtual iTransformation& SetVerticalCenterAlignment(UInt8 alignment) = 0;
  virtual UInt8 GetVerticalCenterAlignment() const = 0;
  virtual iTransformation& SetMatrix(const Common::Matrix2D& matrix) = 0;
  virtual const Common::Matrix2D& GetMatrix() const = 0;
  virtual iTransformation& SetAffectsResultBox(bool value) = 0;
  virtual bool GetAffectsResultBox() const = 0;
  virtual iTransformation& SetAdjustAllowedSpace(bool value) = 0;
  virtual bool GetAdjustAllowedSpace() const = 0;
  virtual iTransformation& SetDepthLevel(double level, bool relative) = 0;
  virtual double GetDepthLevel() const = 0;
  virtual bool GetDepthLevelIsRelative() const = 0;
  // The rotation by -degrees, applied before the current matrix.
  virtual iTransformation& Rotate(double degrees) = 0;
  // Scaling applied before the current matrix.
  virtual iTransformation& Scale(double sx, double sy) = 0;
  // The allocator the object itself lies in; whoever destroys it must read this first and free the
  // memory there.
  virtual BasicAllocator& Allocator() const = 0;
};

// Plain value holder behind SimpleBox's transformation. It is made by placement new in
// GetOrCreateTransformation, so plain delete must not be used on it.
class SimpleTransformation final : public iTransformation {
 public:
  explicit SimpleTransformation(BasicAllocator& allocator) noexcept : m_allocator(allocator) {}
  ~SimpleTransformation() override;
  void CopyFrom(const iTransformation& source) override;
  void Serialize(iTreeSerializer& serializer) const override;
  iTransformation& SetHorizontalCenterAlignment(UInt8 a) override {
    m_horizontal = a;
    return *this;
  }
  UInt8 GetHorizontalCenterAlignment() const override { return m_horizontal; }
  iTransformation& SetVerticalCenterAlignment(UInt8 a) override {
    m_vertical = a;
    return *this;
  }
  UInt8 GetVerticalCenterAlignment() const override { return m_vertical; }
  // Replaces the matrix outright, unlike Rotate and Scale, which build on it.
  iTransformation& SetMatrix(const Common::Matrix2D& m) override {
    m_matrix = m;
    return *this;
  }
  const Common::Matrix2D& GetMatrix() const override { return m_matrix; }
  iTransformation& SetAffectsResultBox(bool v) override {
    m_affects_result_box = v;
    return *this;
  }
  bool GetAffectsResultBox() const override { return m_affects_result_box; }
  iTransformation& SetAdjustAllowedSpace(bool v) override {
    m_adjust_allowed_space = v;
    return *this;
  }
  bool GetAdjustAllowedSpace() const override { return m_adjust_allowed_space; }
  // Sets level and kind together so that the two can't get out of step.
  iTransformation& SetDepthLevel(double level, bool relative) override {
    m_depth_level = level;
    m_depth_relative = relative;
    return *this;
  }
  double GetDepthLevel() const override { return m_depth_level; }
  bool GetDepthLevelIsRelative() const override { return m_depth_relative; }
  iTransformation& Rotate(double degrees) override;
  iTransformation& Scale(double sx, double sy) override;
  BasicAllocator& Allocator() const override { return m_allocator; }

 private:
  // Held by reference, so the allocator must outlive the transformation. The reference also rules
  // out default copy assignment; CopyFrom carries the values over instead.
  BasicAllocator& m_allocator;
  UInt8 m_horizontal = kAlignmentMiddle;
  UInt8 m_vertical = kAlignmentMiddle;
  Common::Matrix2D m_matrix;
  bool m_affects_result_box = false;
  bool m_adjust_allowed_space = false;
  // Level 0 with the relative flag set is the neutral start; in SimpleBoxBorder's drawing the same
  // pair pushes no offset.
  double m_depth_level = 0;
  bool m_depth_relative = true;
};

// "eContentAlignmentInvalid", "AlignmentBegin", ... "AlignmentNone"; other
// values give the first.
const char* ContentAlignmentName(UInt8 alignment) noexcept;

// Interface for sized boxes. The double getters and setters speak points, while SizeInsets and
// InnerPaddingInsets expose the stored units, so a value must be converted before it passes from
// one to the other.
class iBox : public iContentNode {
 public:
  ~iBox() override;
  virtual double GetWidth() const = 0;
  virtual double GetHeight() const = 0;
  virtual iBox& SetWidth(double points) = 0;
  virtual iBox& SetHeight(double points) = 0;
  // May change the box itself: without an indirect stream as first child, SimpleBox calls
  // WrapInContentStream on it.
  virtual iBox& AddStreamContinuation(iContentNode& target) = 0;
  virtual iBox& CopyBoxProperties(const iBox& source) = 0;
  // Declared pure again, so a concrete box kind has to supply its own key handling.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override = 0;
  // Directions follow the side order of the borders: 0 left, 1 up, 2 right, 3 down.
  virtual double GetSize(UInt8 direction) const = 0;
  virtual iBox& SetSize(UInt8 direction, double points) = 0;
  virtual UInt8 GetHorizontalJustification() const = 0;
  virtual iBox& SetHorizontalJustification(UInt8 v) = 0;
  virtual UInt8 GetVerticalJustification() const = 0;
  virtual iBox& SetVerticalJustification(UInt8 v) = 0;
  virtual UInt8 GetHorizontalGravity() const = 0;
  virtual iBox& SetHorizontalGravity(UInt8 v) = 0;
  virtual UInt8 GetVerticalGravity() const = 0;
  virtual iBox& SetVerticalGravity(UInt8 v) = 0;
  virtual UInt8 GetHorizontalScalability() const = 0;
  virtual iBox& SetHorizontalScalability(UInt8 v) = 0;
  virtual UInt8 GetVerticalScalability() const = 0;
  virtual iBox& SetVerticalScalability(UInt8 v) = 0;
  virtual double GetInnerPadding(UInt8 direction) const = 0;
  virtual iBox& SetInnerPadding(UInt8 direction, double points) = 0;
  virtual UInt32 GetBackgroundColor() const = 0;
  virtual iBox& SetBackgroundColor(UInt32 argb) = 0;
  // May be null. The gradient belongs to the border, so don't hold the pointer across a change of
  // the background gradient.
  virtual const Gradient* GetBackgroundGradient() const = 0;
  virtual iBox& SetBackgroundGradient(const Gradient* gradient) = 0;
  virtual const ImageRecord* GetBackgroundImage() const = 0;
  virtual iBox& SetBackgroundImage(const ImageRecord* image) = 0;
  virtual iTransformation& GetOrCreateTransformation() = 0;
  virtual void RemoveTransformation() = 0;
  // Null until GetOrCreateTransformation has been called, and again after RemoveTransformation.
  virtual const iTransformation* Transformation() const = 0;
  virtual iTransformation* Transformation() = 0;
  virtual UInt16 SetBoxFlags(UInt16 mask) = 0;
  virtual UInt16 ClearBoxFlags(UInt16 mask) = 0;
  virtual bool TestBoxFlags(UInt16 mask) const = 0;
  // Gives write access to the stored insets in 1/40 pt, past the setters that convert from points.
  virtual PaddingX4& SizeInsets() = 0;
  virtual PaddingX4& InnerPaddingInsets() = 0;

 protected:
  using iContentNode::iContentNode;
};

// The concrete box. It owns its transformation through a raw pointer and keeps background data in
// the node's border, so it has no background members of its own.
class SimpleBox : public iBox {
 public:
  // Leaves both vertical scalability members at 1, so value and default agree from the start, as
  // Serialize expects.
  explicit SimpleBox(iContentNodeBase* container) : iBox(container) {}
  ~SimpleBox() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kBox; }
  double GetWidth() const override;
  double GetHeight() const override;
  iBox& SetWidth(double points) override;
  iBox& SetHeight(double points) override;
  iBox& AddStreamContinuation(iContentNode& target) override;
  iBox& CopyBoxProperties(const iBox& source) override;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  // Masked like SetSize, so getter and setter agree on which inset an index above 3 means.
  double GetSize(UInt8 direction) const override { return UnitsToPoints(m_size.Side(direction & 3)); }
  iBox& SetSize(UInt8 direction, double points) override;
  UInt8 GetHorizontalJustification() const override { return m_hjust; }
  iBox& SetHorizontalJustification(UInt8 v) override {
    m_hjust = v;
    return *this;
  }
  UInt8 GetVerticalJustification() const override { return m_vjust; }
  iBox& SetVerticalJustification(UInt8 v) override {
    m_vjust = v;
    return *this;
  }
  UInt8 GetHorizontalGravity() const override { return m_hgrav; }
  iBox& SetHorizontalGravity(UInt8 v) override {
    m_hgrav = v;
    return *this;
  }
  UInt8 GetVerticalGravity() const override { return m_vgrav; }
  iBox& SetVerticalGravity(UInt8 v) override {
    m_vgrav = v;
    return *this;
  }
  UInt8 GetHorizontalScalability() const override { return m_hscale; }
  iBox& SetHorizontalScalability(UInt8 v) override {
    m_hscale = v;
    return *this;
  }
  UInt8 GetVerticalScalability() const override { return m_vscale; }
  iBox& SetVerticalScalability(UInt8 v) override {
    m_vscale = v;
    return *this;
  }
  double GetInnerPadding(UInt8 direction) const override { return UnitsToPoints(m_inner.Side(direction & 3)); }
  iBox& SetInnerPadding(UInt8 direction, double points) override;
  UInt32 GetBackgroundColor() const override;
  iBox& SetBackgroundColor(UInt32 argb) override;
  const Gradient* GetBackgroundGradient() const override;
  iBox& SetBackgroundGradient(const Gradient* gradient) override;
  const ImageRecord* GetBackgroundImage() const override;
  iBox& SetBackgroundImage(const ImageRecord* image) override;
  iTransformation& GetOrCreateTransformation() override;
  void RemoveTransformation() override;
  const iTransformation* Transformation() const override { return m_transformation; }
  iTransformation* Transformation() override { return m_transformation; }
  UInt16 SetBoxFlags(UInt16 mask) override;
  UInt16 ClearBoxFlags(UInt16 mask) override;
  // Asks for all bits of mask: flags 0x5 pass 0x4 but fail 0x6, and a mask of 0 always passes.
  bool TestBoxFlags(UInt16 mask) const override { return (m_box_flags & mask) == mask; }
  PaddingX4& SizeInsets() override { return m_size; }
  PaddingX4& InnerPaddingInsets() override { return m_inner; }

  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 protected:
  // A box kind whose vertical scalability starts elsewhere than 1 (a table
  // cell starts at 9); serialization leaves out the kind's own default.
  SimpleBox(iContentNodeBase* container, UInt8 vertical_scalability)
      : iBox(container), m_vscale(vertical_scalability), m_vscale_default(vertical_scalability) {}

 private:
  // Four insets in 1/40 pt. SetWidth fills right and SetHeight fills up; left and down change
  // through SetSize, SizeInsets, the property set or a copy.
  PaddingX4 m_size;
  PaddingX4 m_inner;
  // Owned, but allocated from the node's allocator, so a smart pointer with plain delete would
  // release it to the wrong place. Free it only through RemoveTransformation.
  iTransformation* m_transformation = nullptr;
  // The initial codes below double as serialization defaults: Serialize tests against the same
  // numbers, so a change here needs the same change there.
  UInt8 m_hjust = 1;
  UInt8 m_vjust = 1;
  UInt8 m_hscale = 1;
  UInt8 m_vscale = 1;
  UInt8 m_hgrav = 3;
  UInt8 m_vgrav = 1;
  // Fixed by the constructor and not touched by SetVerticalScalability or CopyBoxProperties. A
  // cell value of 9 copied into a plain box is thus written out, since the default there is 1.
  UInt8 m_vscale_default = 1;
  // Separate from the flags word that CopyBoxProperties takes over, and so not carried to a copy.
  UInt16 m_box_flags = 0;
};

}  // namespace Layout
}  // namespace zel
