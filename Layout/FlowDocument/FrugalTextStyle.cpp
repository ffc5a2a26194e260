#include "Layout/FlowDocument/FrugalTextStyle.h"

#include "Layout/FlowDocument/FrugalStyleManager.h"

namespace zel {
namespace Layout {

FrugalTextStyle::~FrugalTextStyle() = default;

InheritableTextStyle& FrugalTextStyle::Edit() {
  m_owner->BeginTextEdit(*this);
  return *m_content;
}

iBorder& FrugalTextStyle::GetTextBorderForEdit() { return Edit().GetTextBorderForEdit(); }

iTextStyle& FrugalTextStyle::CopyFrom(const iTextStyle& other) {
  if (&other == this) return *this;
  Edit().CopyFrom(other);
  return *this;
}

bool FrugalTextStyle::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key != 10) return Edit().SetProperty(key, value, index);
  // "Bases" by name, linked through this handle so that naming the style
  // itself or a descendant is refused like any other cycle.
  if (value.tag != PropertyValue::kText) return true;
  Edit().TruncateParents(index);
  iTextStyle* found = m_owner->ResolveTextStyle(m_owner->FindNamedTextStyle(value.AsText()));
  if (found == nullptr || found->AsInheritable() == nullptr)
    found = m_owner->ResolveParagraphAsText(m_owner->FindNamedParagraphStyle(value.AsText()));
  if (found != nullptr && found->AsInheritable() != nullptr)
    AddParent(found->AsInheritable(), 1, m_content->ParentCount());
  return true;
}

iSettableProperties* FrugalTextStyle::GetPropertySet(PropertyKey key, UInt32 index) {
  return Edit().GetPropertySet(key, index);
}

void FrugalTextStyle::AddParentStyle(const iTextStyle& parent, UInt32 flag, UInt32 position) {
  const iInheritableStyle* inh = InheritableOf(parent);
  if (inh != nullptr) AddParent(const_cast<iInheritableStyle*>(inh), flag, position);
}

void FrugalTextStyle::RemoveParentStyle(const iTextStyle& parent) {
  if (const iInheritableStyle* inh = InheritableOf(parent)) RemoveParent(inh);
}

void FrugalTextStyle::ClearProperty(UInt32 i) { Edit().ClearProperty(i); }
void FrugalTextStyle::ClearProperties(UInt64 mask) { Edit().ClearProperties(mask); }

#define ZEL_FRUGAL_SET(Name, Arg)              \
  iTextStyle& FrugalTextStyle::Set##Name(Arg v) { \
    Edit().Set##Name(v);                       \
    return *this;                              \
  }
ZEL_FRUGAL_SET(Name, const StringRef&)
ZEL_FRUGAL_SET(FontSize, double)
ZEL_FRUGAL_SET(FontFace, const StringRef&)
ZEL_FRUGAL_SET(Color, const TextColor&)
ZEL_FRUGAL_SET(FlowDirection, UInt8)
ZEL_FRUGAL_SET(VerticalPositionAdjustment, double)
ZEL_FRUGAL_SET(Locale, const StringRef&)
ZEL_FRUGAL_SET(Strikethrough, bool)
ZEL_FRUGAL_SET(DoubleStrikethrough, bool)
ZEL_FRUGAL_SET(UsePreciseAscender, bool)
ZEL_FRUGAL_SET(UsePreciseDescender, bool)
ZEL_FRUGAL_SET(TextBorder, const iBorder&)
#define ZEL_FRUGAL_SET_SWITCH(Name, Bit, SetIdx, Key) ZEL_FRUGAL_SET(Name, bool)
ZEL_TEXT_SWITCHES(ZEL_FRUGAL_SET_SWITCH)
#undef ZEL_FRUGAL_SET_SWITCH
#define ZEL_FRUGAL_SET_SCALAR(Name, Type, SetIdx, Key) ZEL_FRUGAL_SET(Name, Type)
ZEL_TEXT_SCALARS(ZEL_FRUGAL_SET_SCALAR)
#undef ZEL_FRUGAL_SET_SCALAR
#undef ZEL_FRUGAL_SET

void FrugalTextStyle::AddParent(iInheritableStyle* parent, UInt32 flag, UInt32 position) {
  // The handle is the identity children know, so the cycle test is made
  // against it rather than against the content.
  if (parent == nullptr || IsOrInheritsFrom(*parent, *this)) return;
  Edit().AddParent(parent, flag, position);
}

void FrugalTextStyle::RemoveParent(const iInheritableStyle* parent) { Edit().RemoveParent(parent); }
void FrugalTextStyle::RemovePrimaryParent(UInt32 flag) { Edit().RemovePrimaryParent(flag); }

}  // namespace Layout
}  // namespace zel
