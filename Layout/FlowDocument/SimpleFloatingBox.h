// Floating boxes: content taken out of the text flow and positioned
// relative to an area of the page, a column, a paragraph or a line, with
// the text flowing around it as its obstruction mode says. Pagination
// places them through their laid-out counterpart only.
#pragma once

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/Util/Polygons.h"

namespace zel {
namespace Layout {

// The width and height of a float's content, in 1/40 pt.
struct FloatContentSize {
  Int32 width = 0;
  Int32 height = 0;
};

// "ePageAreaInvalid", "Page", ... "TableCell"; other values give the first.
const char* PageAreaName(Int32 area) noexcept;

class SimpleFloatingBox final : public iContentNode {
 public:
  explicit SimpleFloatingBox(iContentNodeBase* container);
  ~SimpleFloatingBox() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kFloatingBox; }
  UInt32 Id() const { return m_id_num; }
  // The wrap outline, vertices in 1/40 pt; copied in, so the source may go.
  SimpleFloatingBox& SetBoundingPolygon(const iPolygon2D& polygon);
  SimpleFloatingBox& SetBoundingPolygon(PolygonVertexRange vertices);
  const SimplePolygon& GetBoundingPolygon() const { return m_polygon; }
  double GetExtraDouble() const { return m_extra_double; }
  SimpleFloatingBox& SetExtraDouble(double v) {
    m_extra_double = v;
    return *this;
  }
  SimpleFloatingBox& CopyFloatingBoxProperties(const SimpleFloatingBox& source);
  void SerializeFloatingBox(iTreeSerializer& serializer, UInt32 flags) const;

#define ZEL_FLOAT_SETTING(Type, Name, member) \
  Type Get##Name() const { return member; }  \
  SimpleFloatingBox& Set##Name(Type v) {      \
    member = v;                               \
    return *this;                             \
  }
  ZEL_FLOAT_SETTING(Int32, SpaceFillingMode, m_space_filling_mode)
  ZEL_FLOAT_SETTING(Int32, ZHeight, m_z_height)
  ZEL_FLOAT_SETTING(Int32, XPosition, m_x)
  ZEL_FLOAT_SETTING(Int32, YPosition, m_y)
  ZEL_FLOAT_SETTING(double, XRelativeOffset, m_x_offset)
  ZEL_FLOAT_SETTING(double, YRelativeOffset, m_y_offset)
  ZEL_FLOAT_SETTING(Int32, HorizontalRange, m_horizontal_range)
  ZEL_FLOAT_SETTING(Int32, VerticalRange, m_vertical_range)
  ZEL_FLOAT_SETTING(Int32, HorizontalSizeLimit, m_horizontal_limit)
  ZEL_FLOAT_SETTING(Int32, VerticalSizeLimit, m_vertical_limit)
  ZEL_FLOAT_SETTING(UInt8, HorizontalAlignment, m_horizontal_alignment)
  ZEL_FLOAT_SETTING(UInt8, VerticalAlignment, m_vertical_alignment)
  ZEL_FLOAT_SETTING(bool, IsBehindText, m_behind_text)
  ZEL_FLOAT_SETTING(bool, FirstExtraFlag, m_extra_flag1)
  ZEL_FLOAT_SETTING(bool, SecondExtraFlag, m_extra_flag2)
  // x in the low byte, y in the high byte.
  ZEL_FLOAT_SETTING(UInt16, ShouldConstrainToPage, m_constrain_to_page)
  ZEL_FLOAT_SETTING(UInt16, AllowsNegativeMovement, m_negative_movement)
  ZEL_FLOAT_SETTING(bool, IsPageSpanning, m_page_spanning)
  ZEL_FLOAT_SETTING(bool, PositionNestedFloatsLocally, m_nested_local)
  ZEL_FLOAT_SETTING(bool, ThirdExtraFlag, m_extra_flag3)
#undef ZEL_FLOAT_SETTING
  Int32 GetExtraOuterPadding(UInt8 direction) const { return m_padding.Side(direction & 3); }
  SimpleFloatingBox& SetExtraOuterPadding(UInt8 direction, Int32 v) {
    m_padding.Side(direction & 3) = v;
    return *this;
  }

  bool IsOutOfLine() const override { return true; }
  bool HasSpecialAnchor() const override { return m_horizontal_range == 6 || m_vertical_range == 6; }
  bool ContainsFloat() const override { return m_space_filling_mode != 1; }
  bool IsMutable() const override { return false; }
  // The source box is never placed itself.
  [[noreturn]] void PlaceContent() const;
  // The size of a first child that is a box, in 1/40 pt; else (0, 0).
  FloatContentSize ContentSize() const;
  bool CheckElement(ValidationMessages* errors) const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;

 private:
  Int32 m_x = 0;
  Int32 m_y = 0;
  double m_x_offset = 0;
  double m_y_offset = 0;
  PaddingX4 m_padding;
  Int32 m_horizontal_range = 1;
  Int32 m_vertical_range = 1;
  Int32 m_horizontal_limit = 1;
  Int32 m_vertical_limit = 1;
  UInt8 m_horizontal_alignment = 6;
  UInt8 m_vertical_alignment = 6;
  Int32 m_space_filling_mode = 1;
  SimplePolygon m_polygon;
  double m_extra_double = 0;
  Int32 m_z_height = 0;
  UInt32 m_id_num;
  UInt16 m_constrain_to_page = 0x0101;
  UInt16 m_negative_movement = 0x0101;
  bool m_behind_text = false;
  bool m_extra_flag1 = true;
  bool m_extra_flag2 = false;
  bool m_page_spanning = false;
  bool m_nested_local = false;
  bool m_extra_flag3 = true;
};

}  // namespace Layout
}  // namespace zel
