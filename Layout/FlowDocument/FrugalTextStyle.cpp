/*
 * Carries writes on a style handle through to its shared content. A setter calls Edit, which has
 * the manager make this handle the one in edit, and then changes the content the handle holds from
 * there on; text renames go to the manager without that step. Parents are linked as handles, not
 * contents, so AddParent tests for cycles before it edits, and the "Bases" property (key 10) links
 * through AddParent to get the same test.
 */
#include "Layout/FlowDocument/FrugalTextStyle.h"

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/InheritableParagraphStyle.h"

namespace zel {
namespace Layout {

template <typename C, typename I>
FrugalStyleT<C, I>::~FrugalStyleT() = default;

template <typename C, typename I>
C& FrugalStyleT<C, I>::Edit() {
  // BeginEdit can point m_content at the scratch content, so m_content is read after the call. The
  // reference given back is for immediate use: once another style of this kind is edited, the
  // scratch is committed and may be shared.
  m_owner->BeginEdit(*this);
  return *m_content;
}

template <typename C, typename I>
bool FrugalStyleT<C, I>::EqualsTextProps(const iTextStyle& other) const {
  // PlainSourceOf knows text contents alone, so a paragraph handle compares through its content,
  // as does a text handle whose content has no plain source to stand for it.
  if constexpr (std::is_same_v<C, InheritableTextStyle>) {
    if (m_owner != nullptr) {
      if (const SimpleTextStyle* plain = m_owner->PlainSourceOf(m_content.get())) return TextPropsEqual(*plain, other);
    }
  }
  return m_content->EqualsTextProps(other);
}

template <typename C, typename I>
iBorder& FrugalStyleT<C, I>::GetTextBorderForEdit() { return Edit().GetTextBorderForEdit(); }

template <typename C, typename I>
iTextStyle& FrugalStyleT<C, I>::CopyFrom(const iTextStyle& other) {
  // Copying a handle onto itself returns before Edit, so it starts no edit and commits no other
  // style's scratch.
  if (&other == this) return *this;
  Edit().CopyFrom(other);
  return *this;
}

template <typename C, typename I>
bool FrugalStyleT<C, I>::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key != 10) return Edit().SetProperty(key, value, index);
  // "Bases" by name, linked through this handle so that naming the style
  // itself or a descendant is refused like any other cycle.
  if (value.tag != PropertyValue::kText) return true;
  // The parent list is cut at index before the name is looked up, so a name that matches no style
  // still drops the parents from there on.
  Edit().TruncateParents(index);
  iTextStyle* found = m_owner->ResolveTextStyle(m_owner->FindNamedTextStyle(value.AsText()));
  // Text styles are searched first; a paragraph style is taken when no text style of that name can
  // serve as a parent.
  if (found == nullptr || found->AsInheritable() == nullptr)
    found = m_owner->ResolveParagraphAsText(m_owner->FindNamedParagraphStyle(value.AsText()));
  // The position is the current parent count, so the new parent goes to the end of the shortened
  // list.
  if (found != nullptr && found->AsInheritable() != nullptr)
    AddParent(found->AsInheritable(), 1, m_content->ParentCount());
  return true;
}

template <typename C, typename I>
iSettableProperties* FrugalStyleT<C, I>::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == 10) {
    // A parent filled by the reader: made first, so that making it cannot
    // commit this style's scratch while this style still writes into it.
    const StyleHandle h = m_owner->CreateParagraphStyle();
    // The parent is a paragraph style even when this handle is a text style. The reader gets its
    // handle, not its content, so values read into it pass through that handle's own edit step.
    iParagraphStyle* parent = m_owner->GetParagraphStyle(h.index);
    AddParent(parent->AsInheritable(), 1, index);
    return parent;
  }
  return Edit().GetPropertySet(key, index);
}

template <typename C, typename I>
void FrugalStyleT<C, I>::AddParentStyle(const iTextStyle& parent, UInt32 flag, UInt32 position) {
  // A style that cannot take part in inheritance gives null here and is ignored without an edit.
  // The cast is needed because parent lists hold non-const pointers.
  const iInheritableStyle* inh = InheritableOf(parent);
  if (inh != nullptr) AddParent(const_cast<iInheritableStyle*>(inh), flag, position);
}

template <typename C, typename I>
void FrugalStyleT<C, I>::RemoveParentStyle(const iTextStyle& parent) {
  if (const iInheritableStyle* inh = InheritableOf(parent)) RemoveParent(inh);
}

// A name belongs to the shared content: every handle on it takes the new
// name, without a copy of its own.
template <typename C, typename I>
iTextStyle& FrugalStyleT<C, I>::SetName(const StringRef& name) {
  // A text name is changed by the manager in place; a paragraph name goes through Edit like other
  // values.
  if constexpr (std::is_same_v<C, InheritableTextStyle>) {
    m_owner->RenameTextContent(*this, name);
  } else {
    Edit().SetName(name);
  }
  return *this;
}

template <typename C, typename I>
void FrugalStyleT<C, I>::ClearProperty(UInt32 i) { Edit().ClearProperty(i); }
template <typename C, typename I>
void FrugalStyleT<C, I>::ClearProperties(UInt64 mask) { Edit().ClearProperties(mask); }

// Each setter returns the handle rather than the content, so chained calls go through Edit again
// instead of writing to a content that may have been committed meanwhile.
#define ZEL_FRUGAL_SET(Name, Arg)              \
  template <typename C, typename I>            \
  iTextStyle& FrugalStyleT<C, I>::Set##Name(Arg v) { \
    Edit().Set##Name(v);                       \
    return *this;                              \
  }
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

template <typename C, typename I>
void FrugalStyleT<C, I>::AddParent(iInheritableStyle* parent, UInt32 flag, UInt32 position) {
  // The handle is the identity children know, so the cycle test is made
  // against it rather than against the content.
  if (parent == nullptr || IsOrInheritsFrom(*parent, *this)) return;
  // Refused parents have returned by now, so they cost no copy. If A inherits from B,
  // B.AddParent(A) stops at the test because A already leads to B, and B.AddParent(B) stops
  // because a style counts as inheriting from itself.
  Edit().AddParent(parent, flag, position);
}

// This starts an edit even when the parent is not in the list.
template <typename C, typename I>
void FrugalStyleT<C, I>::RemoveParent(const iInheritableStyle* parent) { Edit().RemoveParent(parent); }
template <typename C, typename I>
void FrugalStyleT<C, I>::RemovePrimaryParent(UInt32 flag) { Edit().RemovePrimaryParent(flag); }

// The member templates are defined in this source file, so other sources link against these two
// instantiations; a further kind of handle needs its own line here.
template class FrugalStyleT<InheritableTextStyle, iTextStyle>;
template class FrugalStyleT<InheritableParagraphStyle, iParagraphStyle>;

}  // namespace Layout
}  // namespace zel
