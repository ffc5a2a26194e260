/*
 * Implements the sized box node and the transformation object it may own, with their copying,
 * keyed property access, tree output and hand-over to pagination. Lengths arrive in points and are
 * stored in 1/40 pt, while background colour, gradient and image live in the node's border object
 * rather than in the box. Readers of the background therefore cope with a box that has no border,
 * and writers go through EnsureBorder. The transformation is made on first request from the node's
 * allocator and goes back to that allocator in RemoveTransformation, which the destructor also
 * calls.
 */
#include "Layout/FlowDocument/SimpleBox.h"

#include <cmath>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/IndirectContentStream.h"

namespace zel {
namespace Layout {

const char* ContentAlignmentName(UInt8 alignment) noexcept {
  static const char* const kNames[] = {"eContentAlignmentInvalid", "AlignmentBegin",  "AlignmentMiddle",
                                       "AlignmentEnd",             "AlignmentInside", "AlignmentOutside",
                                       "AlignmentNone"};
  // The table is indexed by the ContentAlignment values, so its order must follow the enum: 3
  // gives "AlignmentEnd", while 7 and above fall back to entry 0.
  return alignment < 7 ? kNames[alignment] : kNames[0];
}

iTransformation::~iTransformation() = default;
SimpleTransformation::~SimpleTransformation() = default;

// Works through the interface getters, so any iTransformation can be the source. The target keeps
// its own allocator, which RemoveTransformation later needs to free it.
void SimpleTransformation::CopyFrom(const iTransformation& source) {
  if (&source == this) return;
  SetHorizontalCenterAlignment(source.GetHorizontalCenterAlignment());
  SetVerticalCenterAlignment(source.GetVerticalCenterAlignment());
  SetMatrix(source.GetMatrix());
  SetAffectsResultBox(source.GetAffectsResultBox());
  SetAdjustAllowedSpace(source.GetAdjustAllowedSpace());
  SetDepthLevel(source.GetDepthLevel(), source.GetDepthLevelIsRelative());
}

void SimpleTransformation::Serialize(iTreeSerializer& s) const {
  s.PutText("HorizontalTransformationCenterAlignment", ContentAlignmentName(m_horizontal));
  s.PutText("VerticalTransformationCenterAlignment", ContentAlignmentName(m_vertical));
  // The text is kept in a local string because the StringRef passed below only points at its
  // characters.
  const std::string matrix = m_matrix.ToString();
  s.PutText("Matrix", StringRef(matrix));
  s.PutBool("AffectsResultBox", m_affects_result_box);
  s.PutBool("AdjustAllowedSpace", m_adjust_allowed_space);
  s.PutDouble("DepthLevel", m_depth_level);
  s.PutBool("DepthLevelIsRelative", m_depth_relative);
}

// Builds on the matrix already held, so repeated calls add up. Rotate(90) passes -90 to
// RotationDegrees.
iTransformation& SimpleTransformation::Rotate(double degrees) {
  m_matrix.Concat(Common::Matrix2D::RotationDegrees(-degrees));
  return *this;
}

iTransformation& SimpleTransformation::Scale(double sx, double sy) {
  m_matrix.Scale(sx, sy);
  return *this;
}

iBox::~iBox() = default;

// A virtual call inside a destructor reaches SimpleBox's own RemoveTransformation, even when the
// object was of a derived kind.
SimpleBox::~SimpleBox() { RemoveTransformation(); }

// The factor 0.025 is 1/40: a stored width of 2880 units reads back as 72 points.
double SimpleBox::GetWidth() const { return static_cast<double>(m_size.Width()) * 0.025; }
double SimpleBox::GetHeight() const { return static_cast<double>(m_size.Height()) * 0.025; }

// Writes the right inset and leaves the left one as it was; 72 points go in as 2880 units.
// SetHeight likewise writes only the up inset.
iBox& SimpleBox::SetWidth(double points) {
  m_size.right = PointsToUnits(points);
  return *this;
}

iBox& SimpleBox::SetHeight(double points) {
  m_size.up = PointsToUnits(points);
  return *this;
}

// The mask keeps the index within the four sides, so 6 addresses the same inset as 2.
iBox& SimpleBox::SetSize(UInt8 direction, double points) {
  m_size.Side(direction & 3) = PointsToUnits(points);
  return *this;
}

iBox& SimpleBox::SetInnerPadding(UInt8 direction, double points) {
  m_inner.Side(direction & 3) = PointsToUnits(points);
  return *this;
}

UInt32 SimpleBox::GetBackgroundColor() const {
  const iBoxBorder* border = ConstBorder();
  return border != nullptr ? border->GetBackground() : 0;
}

iBox& SimpleBox::SetBackgroundColor(UInt32 argb) {
  EnsureBorder().SetBackground(argb);
  return *this;
}

const Gradient* SimpleBox::GetBackgroundGradient() const {
  const iBoxBorder* border = ConstBorder();
  return border != nullptr ? border->GetBackgroundGradient() : nullptr;
}

iBox& SimpleBox::SetBackgroundGradient(const Gradient* gradient) {
  // Without a border there is no gradient to remove, and returning here keeps such a call away
  // from EnsureBorder.
  if (gradient == nullptr && ConstBorder() == nullptr) return *this;
  EnsureBorder().SetBackgroundGradient(gradient);
  return *this;
}

const ImageRecord* SimpleBox::GetBackgroundImage() const {
  const iBoxBorder* border = ConstBorder();
  return border != nullptr ? border->GetBackgroundImage() : nullptr;
}

iBox& SimpleBox::SetBackgroundImage(const ImageRecord* image) {
  if (image == nullptr && ConstBorder() == nullptr) return *this;
  EnsureBorder().SetBackgroundImage(image);
  return *this;
}

// Callers never get null: a failed allocation throws before m_transformation is touched.
iTransformation& SimpleBox::GetOrCreateTransformation() {
  if (m_transformation == nullptr) {
    BasicAllocator& allocator = Allocator();
    void* memory = allocator.Allocate(sizeof(SimpleTransformation));
    if (memory == nullptr)
      throw LayoutException("(memory)", __LINE__, "Layout/FlowDocument/SimpleBox", "GetOrCreateTransformation",
                            "Bad Allocation");
    m_transformation = new (memory) SimpleTransformation(allocator);
  }
  return *m_transformation;
}

void SimpleBox::RemoveTransformation() {
  if (m_transformation == nullptr) return;
  // The allocator is fetched first because it is reached through the object, which can't be asked
  // once its destructor has run.
  BasicAllocator& allocator = m_transformation->Allocator();
  m_transformation->~iTransformation();
  allocator.Free(m_transformation);
  m_transformation = nullptr;
}

// Adds the bits of mask and returns the resulting word: with 0x1 set, a mask of 0x6 gives 0x7. A
// mask of 0 just reads the flags.
UInt16 SimpleBox::SetBoxFlags(UInt16 mask) {
  if (mask != 0 && (m_box_flags & mask) != mask) m_box_flags = static_cast<UInt16>(m_box_flags | mask);
  return m_box_flags;
}

UInt16 SimpleBox::ClearBoxFlags(UInt16 mask) {
  m_box_flags = static_cast<UInt16>(m_box_flags & ~mask);
  return m_box_flags;
}

// Reuses the first child when it is already an indirect content stream and otherwise takes one
// from WrapInContentStream. Only the first child is examined, so a stream standing later isn't
// found.
iBox& SimpleBox::AddStreamContinuation(iContentNode& target) {
  iContentElement* first = FirstChild();
  IndirectContentStream* stream =
      first != nullptr && IsOfKind(first->TypeMask(), TypeMask::kIndirectContentStream)
          ? static_cast<IndirectContentStream*>(first->AsNode())
          : IndirectContentStream::WrapInContentStream(*this);
  IndirectContentStream::AddIndirectContentStream(target, *stream, kInsertAtPosition, PositionRef(-1));
  return *this;
}

// Leaves m_box_flags and the kind's own m_vscale_default alone. A source without a border or
// transformation leaves this box's as they are.
iBox& SimpleBox::CopyBoxProperties(const iBox& source) {
  SetFlagsWord(source.Flags());
  // The inset accessors exist only as non-const methods; the cast serves reading alone.
  auto& from = const_cast<iBox&>(source);
  m_size = from.SizeInsets();
  SetHorizontalJustification(source.GetHorizontalJustification());
  SetVerticalJustification(source.GetVerticalJustification());
  SetHorizontalGravity(source.GetHorizontalGravity());
  SetVerticalGravity(source.GetVerticalGravity());
  SetHorizontalScalability(source.GetHorizontalScalability());
  SetVerticalScalability(source.GetVerticalScalability());
  m_inner = from.InnerPaddingInsets();
  if (source.ConstBorder() != nullptr) {
    SetBackgroundColor(source.GetBackgroundColor());
    SetBackgroundGradient(source.GetBackgroundGradient());
  }
  if (const iTransformation* t = source.Transformation()) GetOrCreateTransformation().CopyFrom(*t);
  if (const iBoxBorder* border = source.ConstBorder()) {
    // The border copy brings the background image along; a box copy has none.
    EditBorder(border);
    // Must follow EditBorder, which would otherwise bring the image back.
    EnsureBorder().SetBackgroundImage(nullptr);
  }
  return *this;
}

// Handles the single-valued keys; size and inner padding are reached through GetPropertySet. For
// the gradient and the transformation the value isn't read: setting the key means removal.
bool SimpleBox::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::Background:
      SetBackgroundColor(value.AsUInt32Bits());
      return true;
    case Key::BackgroundGradient:
      SetBackgroundGradient(nullptr);
      return true;
    case Key::HorizontalJustification: SetHorizontalJustification(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::VerticalJustification: SetVerticalJustification(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::HorizontalScalability: SetHorizontalScalability(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::VerticalScalability: SetVerticalScalability(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::HorizontalGravity: SetHorizontalGravity(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::VerticalGravity: SetVerticalGravity(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::Transformation:
      RemoveTransformation();
      return true;
    default:
      return iContentElement::SetProperty(key, value, index);
  }
}

iSettableProperties* SimpleBox::GetPropertySet(PropertyKey key, UInt32 index) {
  switch (key) {
    case Key::Size: return &m_size;
    case Key::InnerPadding: return &m_inner;
    // Null ends the lookup here instead of passing these keys on to iContentNode.
    case Key::BackgroundGradient:
    case Key::Transformation: return nullptr;
    default: return iContentNode::GetPropertySet(key, index);
  }
}

// The new child takes the box values whatever copy_flags says; the flags only go to
// CopyNodeProperties.
iContentElement* SimpleBox::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                     const void* reference) const {
  SimpleBox* copy = target->AddChild<SimpleBox>(mode, reference);
  if (copy == nullptr) return nullptr;
  copy->CopyBoxProperties(*this);
  CopyNodeProperties(this, copy, copy_flags);
  return copy;
}

// An element from CreateNullMutable takes precedence and is returned even without a context; a
// laid-out box needs the context.
iMutableElement* SimpleBox::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolBox;
  request.previous = previous;
  request.source = this;
  iMutableElement* made = context->CreateLaidOut(request);
  if (made != nullptr) made->SetSibling(Sibling());
  return made;
}

namespace {

// With defaults left out, insets of 0, 0, 2880, 0 become an object with one number under Key::Left
// + 2, and four zeros write no object. The four side keys must be consecutive, in the order of
// Side().
void SerializeSides(iTreeSerializer& s, PropertyKey key, const PaddingX4& p, bool all) {
  if (!all && p.left == 0 && p.up == 0 && p.right == 0 && p.down == 0) return;
  s.StartObject(static_cast<Int32>(key));
  for (UInt32 side = 0; side < 4; ++side)
    if (all || p.Side(side) != 0) s.PutInt32(static_cast<Int32>(Key::Left + side), p.Side(side));
  s.EndObject();
}

}  // namespace

void SimpleBox::Serialize(iTreeSerializer& s, UInt32 flags) const {
  // Values equal to their defaults are left out unless kDefaults is set, so the constants compared
  // below must stay equal to the member initializers in the header.
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  SerializeSides(s, Key::Size, m_size, all);
  SerializeSides(s, Key::InnerPadding, m_inner, all);
  if (all || m_hjust != 1) s.PutInt32(static_cast<Int32>(Key::HorizontalJustification), m_hjust);
  if (all || m_vjust != 1) s.PutInt32(static_cast<Int32>(Key::VerticalJustification), m_vjust);
  if (all || m_hscale != 1) s.PutInt32(static_cast<Int32>(Key::HorizontalScalability), m_hscale);
  // Compared with the kind's own default: a cell that starts at 9 writes nothing for 9 but does
  // write 1.
  if (all || m_vscale != m_vscale_default) s.PutInt32(static_cast<Int32>(Key::VerticalScalability), m_vscale);
  if (all || m_hgrav != 3) s.PutInt32(static_cast<Int32>(Key::HorizontalGravity), m_hgrav);
  if (all || m_vgrav != 1) s.PutInt32(static_cast<Int32>(Key::VerticalGravity), m_vgrav);
  const UInt32 background = GetBackgroundColor();
  if (all || background != 0) s.PutUInt32(static_cast<Int32>(Key::Background), background);
  if (const Gradient* g = GetBackgroundGradient()) {
    s.StartObject(static_cast<Int32>(Key::BackgroundGradient));
    g->Serialize(s);
    s.EndObject();
  } else if (all) {
    s.PutNull(static_cast<Int32>(Key::BackgroundGradient));
  }
  if (m_transformation != nullptr) {
    s.StartObject(static_cast<Int32>(Key::Transformation));
    m_transformation->Serialize(s);
    s.EndObject();
  } else if (all) {
    s.PutNull(static_cast<Int32>(Key::Transformation));
  }
  SerializeNode(s, flags);
  SerializeTrackedChanges(s, flags);
}

}  // namespace Layout
}  // namespace zel
