/*
 * Holds the settings of a box taken out of the text flow and turns them into laid-out elements,
 * serialized fields or a copy. Layout starts in CreateMutable, which lays out the first child,
 * wraps it in a floating element and can put a signal element ahead of it. The signal depends on
 * the id drawn from the owner at construction, which the context uses to tell which floats cannot
 * be placed. Copying creates a new child under the target, with an id of its own, and then
 * transfers the settings and the node properties.
 */
#include "Layout/FlowDocument/SimpleFloatingBox.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/SimpleBox.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kSource = "Layout/FlowDocument/impl/SimpleFloatingBox";

// Splits a packed pair: the low byte is x, the high byte y, and a nonzero byte counts as true.
// 0x0101 gives x and y true; 0x0100 gives x false and y true.
void PutPair(iTreeSerializer& s, const char* key, UInt16 word) {
  s.StartObject(key);
  s.PutBool("x", (word & 0xFF) != 0);
  s.PutBool("y", (word >> 8) != 0);
  s.EndObject();
}
}  // namespace

// The table position is the area value, so the order of the names must not change. The bound 14 is
// the table's length and has to grow with it; -1 and 14 both give "ePageAreaInvalid".
const char* PageAreaName(Int32 area) noexcept {
  static const char* const kNames[] = {
      "ePageAreaInvalid", "Page",           "Content",     "ContentAndHeaderFooter", "Column",
      "Line",             "LastElement",    "Paragraph",   "LeadingMargin",          "TrailingMargin",
      "InnerMargin",      "OuterMargin",    "ParentContainer", "TableCell"};
  return area >= 0 && area < 14 ? kNames[area] : kNames[0];
}

// The base is constructed before the members, so Owner() can already be asked for the id here.
SimpleFloatingBox::SimpleFloatingBox(iContentNodeBase* container)
    : iContentNode(container), m_id_num(Owner()->NextIdFromOne()) {
  // This one value is refused as an id; the throw leaves no constructed box behind.
  if (m_id_num == 0xCDCDCDCDu)
    throw LayoutAssertException("(m_id_num != 0xcdcdcdcd)", 51, kSource, "SimpleFloatingBox", "m_id_num != 0xcdcdcdcd");
}

SimpleFloatingBox::~SimpleFloatingBox() = default;

SimpleFloatingBox& SimpleFloatingBox::SetBoundingPolygon(const iPolygon2D& polygon) {
  m_polygon.Assign(polygon);
  return *this;
}

SimpleFloatingBox& SimpleFloatingBox::SetBoundingPolygon(PolygonVertexRange vertices) {
  m_polygon.SetVertices(vertices);
  return *this;
}

// Leaves m_id_num alone, so the receiving box keeps the id its own constructor drew and the two
// stay distinct for IsUnplaceableFloat.
SimpleFloatingBox& SimpleFloatingBox::CopyFloatingBoxProperties(const SimpleFloatingBox& s) {
  SetFlagsWord(s.Flags());
  SetSpaceFillingMode(s.m_space_filling_mode).SetZHeight(s.m_z_height).SetXPosition(s.m_x).SetYPosition(s.m_y);
  SetXRelativeOffset(s.m_x_offset).SetYRelativeOffset(s.m_y_offset);
  // GetExtraOuterPadding and SetExtraOuterPadding mask the side with 3, so the four passes reach
  // four different sides.
  for (UInt8 side = 0; side < 4; ++side) SetExtraOuterPadding(side, s.GetExtraOuterPadding(side));
  SetHorizontalRange(s.m_horizontal_range).SetVerticalRange(s.m_vertical_range);
  SetHorizontalSizeLimit(s.m_horizontal_limit).SetVerticalSizeLimit(s.m_vertical_limit);
  SetHorizontalAlignment(s.m_horizontal_alignment).SetVerticalAlignment(s.m_vertical_alignment);
  SetBoundingPolygon(s.m_polygon);
  SetIsBehindText(s.m_behind_text).SetShouldConstrainToPage(s.m_constrain_to_page);
  SetAllowsNegativeMovement(s.m_negative_movement).SetIsPageSpanning(s.m_page_spanning);
  SetPositionNestedFloatsLocally(s.m_nested_local).SetThirdExtraFlag(s.m_extra_flag3);
  return *this;
}

// Writes the settings whether or not they hold their defaults, and ignores the flags argument.
// Areas and alignments go out as names, so an area outside 0 to 13 appears as "ePageAreaInvalid"
// and its number is lost.
void SimpleFloatingBox::SerializeFloatingBox(iTreeSerializer& s, UInt32) const {
  s.PutInt32("SpaceFillingMode", m_space_filling_mode);
  s.PutInt32("ZHeight", m_z_height);
  s.PutInt32("XPosition", m_x);
  s.PutInt32("YPosition", m_y);
  s.PutDouble("XRelativeOffset", m_x_offset);
  s.PutDouble("YRelativeOffset", m_y_offset);
  s.PutInt32("ExtraOuterPadding.left", m_padding.left);
  s.PutInt32("ExtraOuterPadding.up", m_padding.up);
  s.PutInt32("ExtraOuterPadding.right", m_padding.right);
  s.PutInt32("ExtraOuterPadding.down", m_padding.down);
  s.PutText("HorizontalRange", PageAreaName(m_horizontal_range));
  s.PutText("VerticalRange", PageAreaName(m_vertical_range));
  s.PutText("HorizontalSizeLimit", PageAreaName(m_horizontal_limit));
  s.PutText("VerticalSizeLimit", PageAreaName(m_vertical_limit));
  s.PutText("HorizontalAlignment", ContentAlignmentName(m_horizontal_alignment));
  s.PutText("VerticalAlignment", ContentAlignmentName(m_vertical_alignment));
  PutPair(s, "ShouldConstrainToPage", m_constrain_to_page);
  PutPair(s, "AllowsNegativeMovement", m_negative_movement);
  s.PutBool("IsPageSpanning", m_page_spanning);
  s.PutBool("PositionNestedFloatsLocally", m_nested_local);
  // "Type" "Polygon2D" and the "Vertices" as [x, y] pairs.
  s.StartObject("BoundingPolygon");
  m_polygon.Serialize(s);
  s.EndObject();
  s.PutBool("IsBehindText", m_behind_text);
  SerializeNode(s, 0);
  SerializeTrackedChanges(s, 0);
}

// Throws on every call: placement works on the element that CreateMutable returns.
void SimpleFloatingBox::PlaceContent() const {
  throw LayoutAssertException("(!\"don't do this\")", 270, kSource, "PlaceContent", "!\"don't do this\"");
}

FloatContentSize SimpleFloatingBox::ContentSize() const {
  const iContentElement* first = ConstFirstChild();
  // The type mask is tested before the cast, and a first child failing either test gives (0, 0),
  // as does a box without children. A child 72 pt wide and 10 pt high gives (2880, 400).
  if (first == nullptr || !IsOfKind(first->TypeMask(), TypeMask::kBox)) return {};
  const auto* box = dynamic_cast<const iBox*>(first);
  if (box == nullptr) return {};
  return FloatContentSize{PointsToUnits(box->GetWidth()), PointsToUnits(box->GetHeight())};
}

// Mode 0 is the one value rejected here; the default 1 passes. A null errors pointer still gets
// the verdict, without the message.
bool SimpleFloatingBox::CheckElement(ValidationMessages* errors) const {
  bool ok = true;
  if (m_space_filling_mode == 0) {
    if (errors != nullptr) errors->Add("invalid flow obstruction mode");
    ok = false;
  }
  // The base check stands left of &&, so it runs and can add its own messages even when the mode
  // has already failed.
  return iContentNode::CheckElement(errors) && ok;
}

iContentElement* SimpleFloatingBox::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                             const void* reference) const {
  SimpleFloatingBox* copy = target->AddChild<SimpleFloatingBox>(mode, reference);
  if (copy == nullptr) return nullptr;
  copy->CopyFloatingBoxProperties(*this);
  CopyNodeProperties(this, copy, copy_flags);
  return copy;
}

iMutableElement* SimpleFloatingBox::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (context == nullptr) return nullptr;
  // Bit 0x10 in either option byte replaces the float by a null element, and the child is not laid
  // out at all.
  if (((context->OptionByte(0) | context->OptionByte(1)) & 0x10) != 0) {
    LaidOutRequest none;
    none.kind = kPoolNullElement;
    none.previous = previous;
    none.source = this;
    iMutableElement* made = context->CreateLaidOut(none);
    if (made != nullptr) made->SetSibling(Sibling());
    return made;
  }
  const iContentElement* first = ConstFirstChild();
  // The content starts a chain of its own inside the float, hence the null previous element. A
  // float without children keeps a null first_child.
  iMutableElement* content = first != nullptr ? first->CreateMutable(nullptr, context) : nullptr;
  LaidOutRequest request;
  request.kind = kPoolFloatingBox;
  request.source = this;
  request.first_child = content;
  // An id of 0xFFFFFFFF skips the lookup; as Int32 it would be -1.
  if (m_id_num != 0xFFFFFFFFu && context->IsUnplaceableFloat(static_cast<Int32>(m_id_num))) {
    LaidOutRequest bad;
    bad.kind = kPoolSignal;
    bad.previous = previous;
    bad.source = this;
    bad.signal_type = 20;
    iMutableElement* signal = context->CreateLaidOut(bad);
    // The signal takes the place after previous and the float follows the signal. The result is
    // the head of that pair, so the caller reaches the float through the signal's sibling.
    request.previous = signal;
    iMutableElement* floating = context->CreateLaidOut(request);
    if (signal != nullptr && floating != nullptr) signal->SetSibling(floating);
    return signal;
  }
  request.previous = previous;
  return context->CreateLaidOut(request);
}

}  // namespace Layout
}  // namespace zel
